#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace CorvelSingleInstance {
class Claim;
}

// The start of a `corvel` process up to the point where it either ends or
// is the instance: needs nothing beyond Qt Core, so the small `corvel`
// program that every start runs loads little before it hands over.
namespace CorvelInstanceLaunch {

// Before any window or the interpreter, with no application object yet:
// `corvel --intent …` and `corvel --list-projects` are answered by the
// running instance (started when none runs) and end the process with their
// status; another start hands its arguments to the running instance and
// ends with 0 once acknowledged. None: this process is the instance (or runs
// on its own), and `startClaim()` holds its claim.
std::optional<int> handOver(int argc, char** argv);
CorvelSingleInstance::Claim* startClaim();

// The request of a later start: its arguments (paths made absolute against
// `workingDirectory`, "corvel:" links as they are).
QStringList handedOverArguments(const QStringList& arguments, const QString& workingDirectory);

// `corvel --intent "<title>" [--project <id or name>] [--file-name <name>]`
// and `corvel --list-projects` as a request; none for other command lines.
// `error` is set for a malformed one.
std::optional<QJsonObject> intentRequest(const QStringList& arguments, QString& error);

}  // namespace CorvelInstanceLaunch
