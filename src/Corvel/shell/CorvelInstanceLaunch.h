#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace CorvelSingleInstance {
class Claim;
}

// The start of a corvel-handover (or corvel-app) process up to the point
// where it either ends or is the instance: needs nothing beyond Qt Core, so
// corvel-handover loads little before it hands over.
namespace CorvelInstanceLaunch {

// Before any window or the interpreter, with no application object yet:
// `--help` and `--version` print and end with 0, a command line that cannot
// be read ends with its error and `CorvelCommandLine::kUsageStatus`;
// `corvel --intent …` and `corvel --list-projects` are answered by the
// running instance (started when none runs) and end the process with their
// status; another start hands its arguments to the running instance and
// ends with 0 once acknowledged. None: this process is the instance (or runs
// on its own), and `startClaim()` holds its claim.
std::optional<int> handOver(int argc, char** argv);
CorvelSingleInstance::Claim* startClaim();

// The files, folders and links of a command line (`CorvelCommandLine::
// Parsed::items`) as a later start hands them over: paths made absolute
// against `workingDirectory`, "file:" URLs as paths, "corvel:" links as they are.
QStringList handedOverArguments(const QStringList& items, const QString& workingDirectory);

}  // namespace CorvelInstanceLaunch
