#pragma once

// Shared by the runner's tests: the process's interpreter, started once with
// known folders, and a piped or capture run that records what reached its
// callbacks.
#include "CRVTExe.h"
#include "KoLogger.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace RunTestSupport {

struct StartRecord {
    CorvelEmbeddedPythonFolders folders;
    QList<KoLogEntry> log;
    // What a run asked for right after the start found loaded of the
    // preloaded packages (their names, space-separated).
    QString loadedAtFirstRun;
};

// Starts CRVTExe::shared() once; later calls return the record of that start.
// The launch environment it simulates has PYTHONIOENCODING=latin-1,
// PYTHONUTF8=0, MPLBACKEND=TkAgg and no PYTHONHOME or PYTHONPATH.
const StartRecord& ensureInterpreter();

struct Delivered {
    QString text;
    bool isStderr = false;
    bool operator==(const Delivered&) const = default;
};

struct Run {
    tl::expected<CorvelReplResult, CorvelEmbeddedRunError> result = tl::make_unexpected(CorvelEmbeddedRunError());
    QList<Delivered> delivered;
    QStringList prompts;
    // For each prompt, how many pieces of output had been delivered before it.
    QList<qsizetype> deliveredBeforePrompt;
    // The delivered pieces with neighbours of one stream joined: what was
    // shown in which order, however it was cut into pieces.
    QList<Delivered> deliveredJoined() const;
    QString deliveredStdout() const;
    QString deliveredStderr() const;
};

// Runs `code` and waits for it; `answers` are typed, one per prompt.
Run run(const QString& code, bool piped = true, std::optional<QString> scriptName = std::nullopt,
        std::optional<CorvelReplRunConfiguration> configuration = std::nullopt, QStringList answers = {});

// The standard output of `code` run in capture mode ("" on failure).
QString captured(const QString& code);

}  // namespace RunTestSupport
