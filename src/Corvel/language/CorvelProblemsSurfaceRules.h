#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

#include "CorvelInk.h"
#include "CorvelProjectDiagnostic.h"
#include "CorvelProjectTask.h"

// What the problems surface shows, as pure functions of the workspace's
// diagnostics and analysis state: the state, the files with their sorted
// diagnostics, the texts and the colours.
namespace CorvelProblemsSurfaceRules {

enum class State { running, failed, problems, notReady, nothingFound };

// The inputs of the state, in the order they decide.
struct StateInputs {
    std::optional<CorvelProjectTask> runningProjectTask;
    std::optional<QString> analysisError;
    bool hasProblemFiles = false;
    bool hasProjectNeed = false;  // for analyze, without a failure text
};
State state(const StateInputs& inputs);

enum class Severity { error, warning, information };
// Lower-cased "error" or "warning"; anything else is information.
Severity severity(const QString& text);
QString severityWord(Severity severity);  // "Error", "Warning", "Info"
// Error red, `gold`, or white at 50%.
QColor severityColour(Severity severity, const CorvelInk& ink);
QColor errorRed();

// The message with " (rule)" when the diagnostic has a rule.
QString displayMessage(const CorvelProjectDiagnostic& diagnostic);
// The message as a row shows it, on one line: each of its lines trimmed,
// joined by a space (the row elides the tail).
QString rowMessage(const QString& message);
// The relative path (else the file name), ":", line, ":", column.
QString locationText(const CorvelProjectDiagnostic& diagnostic);

struct ProblemFile {
    QString id;  // the diagnostics' "filePath"
    QUrl url;
    QString name;
    QString relativePath;
    QList<CorvelProjectDiagnostic> items;  // by line, then column; ties keep the model's order
    bool operator==(const ProblemFile&) const = default;
};
// Grouped by "filePath" (exact text), sorted by relative path in file-browser
// order (numbers by value, letter case ignored).
QList<ProblemFile> problemFiles(const QList<CorvelProjectDiagnostic>& diagnostics);

// "app/main.py — 2 errors · 1 warning", or only the path.
QString fileHelpText(const ProblemFile& file);
// "Warning · app/main.py:3:2", a line break, the display message.
QString diagnosticHelpText(const CorvelProjectDiagnostic& diagnostic);
// The file icon's colour: `gold` at 80% for Python, white 50% otherwise.
QColor fileIconColour(const QUrl& url, const CorvelInk& ink);

QString runningTitle(const QString& projectName);  // "Analyzing <name>…"
QString failedText(const QString& failure);        // "Analysis failed: <failure>"

// The nothing-found state: message, action title and footnote.
struct EmptyContent {
    QString message;
    QString actionTitle;
    QString footnote;
    bool operator==(const EmptyContent&) const = default;
};
// `lastTask`: the task of the project's last task result, if any.
EmptyContent emptyContent(const QString& projectName, const std::optional<CorvelProjectTask>& lastTask);

}  // namespace CorvelProblemsSurfaceRules
