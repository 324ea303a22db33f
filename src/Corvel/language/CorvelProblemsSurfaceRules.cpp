/*
 * Turns raw diagnostics and task state into what the problems surface shows, without touching
 * widgets or keeping state between calls. The surface passes its inputs through state to pick a
 * page and through problemFiles to get sorted groups; the remaining functions supply texts and
 * colours for rows, tooltips and messages. Severities arrive as text and are mapped by severity in
 * one place, so that counts, words and colours agree.
 */
#include "CorvelProblemsSurfaceRules.h"

#include <QRegularExpression>

#include <QCollator>
#include <QFileInfo>
#include <QHash>

#include "CorvelProjectSearchEngine.h"

#include <algorithm>
#include <vector>

namespace CorvelProblemsSurfaceRules {

// The order of the tests is the precedence: a running analysis hides an earlier error, and an
// error hides the files. Another running task, such as one that is not analyze, does not count as
// running here.
State state(const StateInputs& inputs)
{
    if (inputs.runningProjectTask == CorvelProjectTask::analyze) {
        return State::running;
    }
    if (inputs.analysisError) {
        return State::failed;
    }
    if (inputs.hasProblemFiles) {
        return State::problems;
    }
    return inputs.hasProjectNeed ? State::notReady : State::nothingFound;
}

// Case is ignored, and any text other than error or warning, including an empty one, counts as
// information: "Warning" is a warning, "hint" is information.
Severity severity(const QString& text)
{
    const QString lowered = text.toLower();
    if (lowered == QLatin1String("error")) {
        return Severity::error;
    }
    return lowered == QLatin1String("warning") ? Severity::warning : Severity::information;
}

QString severityWord(Severity severity)
{
    switch (severity) {
    case Severity::error:
        return QStringLiteral("Error");
    case Severity::warning:
        return QStringLiteral("Warning");
    case Severity::information:
        break;
    }
    return QStringLiteral("Info");
}

QColor errorRed()
{
    return QColor::fromRgbF(229.0f / 255.0f, 115.0f / 255.0f, 90.0f / 255.0f, 1.0f);
}

QColor severityColour(Severity severity, const CorvelInk& ink)
{
    switch (severity) {
    case Severity::error:
        return errorRed();
    case Severity::warning:
        return ink.palette.gold;
    case Severity::information:
        break;
    }
    return CorvelWhite::at(CorvelWhite::secondary);
}

QString displayMessage(const CorvelProjectDiagnostic& diagnostic)
{
    return diagnostic.displayMessage();
}

// Makes a message fit one row: it splits at runs of line breaks, trims the pieces, drops blank
// ones and joins the rest with single spaces. "Type mismatch\r\n  int expected\n" becomes "Type
// mismatch int expected". Spaces inside a line stay as they are.
QString rowMessage(const QString& message)
{
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}\\x{0085}]+"));
    QStringList lines;
    for (const QString& line : message.split(lineBreaks, Qt::SkipEmptyParts)) {
        if (const QString trimmed = line.trimmed(); !trimmed.isEmpty()) {
            lines.append(trimmed);
        }
    }
    return lines.join(u' ');
}

QString locationText(const CorvelProjectDiagnostic& diagnostic)
{
    return diagnostic.locationText();
}

// Groups by exact file path, sorts inside each group, then sorts the groups by relative path. An
// empty input gives an empty list.
QList<ProblemFile> problemFiles(const QList<CorvelProjectDiagnostic>& diagnostics)
{
    QList<ProblemFile> files;
    QHash<QString, qsizetype> indexByPath;
    for (const CorvelProjectDiagnostic& diagnostic : diagnostics) {
        const auto found = indexByPath.constFind(diagnostic.filePath);
        if (found != indexByPath.cend()) {
            files[*found].items.append(diagnostic);
            continue;
        }
        ProblemFile file;
        file.id = diagnostic.filePath;
        file.url = QUrl::fromLocalFile(diagnostic.filePath);
        file.name = QFileInfo(diagnostic.filePath).fileName();
        file.relativePath = diagnostic.relativePath ? *diagnostic.relativePath : diagnostic.filePath;
        file.items.append(diagnostic);
        // The size before the append is the index the new file will get. These indexes hold
        // because files are just appended while grouping and get sorted afterwards.
        indexByPath.insert(diagnostic.filePath, files.size());
        files.append(file);
    }
    for (ProblemFile& file : files) {
        std::stable_sort(file.items.begin(), file.items.end(),
                         [](const CorvelProjectDiagnostic& a, const CorvelProjectDiagnostic& b) {
                             // By line, then by column, as numbers: 3:2 comes before 3:10, and
                             // both before 12:1. The stable sort keeps diagnostics at the same
                             // place in the order they came in.
                             return a.line != b.line ? a.line < b.line : a.column < b.column;
                         });
    }
    // File-browser order; each path's key is made once.
    const QCollator collator = CorvelProjectSearchEngine::fileBrowserCollator();
    std::vector<std::pair<QCollatorSortKey, ProblemFile>> keyed;
    keyed.reserve(files.size());
    for (ProblemFile& file : files) {
        // The move is safe beside the key: std::move is just a cast, and the file's content is
        // taken inside emplace_back, after the key has been made from its path.
        keyed.emplace_back(collator.sortKey(file.relativePath), std::move(file));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    QList<ProblemFile> sorted;
    sorted.reserve(qsizetype(keyed.size()));
    for (auto& entry : keyed) {
        sorted.append(std::move(entry.second));
    }
    return sorted;
}

// Information entries are not counted, so a file with nothing else shows its path alone. One error
// and two warnings in src/a.py give "src/a.py — 1 error · 2 warnings".
QString fileHelpText(const ProblemFile& file)
{
    qsizetype errors = 0;
    qsizetype warnings = 0;
    for (const CorvelProjectDiagnostic& diagnostic : file.items) {
        const Severity kind = severity(diagnostic.severity);
        // The comparison adds 1 when true and 0 when false.
        errors += kind == Severity::error;
        warnings += kind == Severity::warning;
    }
    QStringList parts;
    if (errors > 0) {
        parts.append(QString::number(errors) + (errors == 1 ? QStringLiteral(" error") : QStringLiteral(" errors")));
    }
    if (warnings > 0) {
        parts.append(QString::number(warnings) +
                     (warnings == 1 ? QStringLiteral(" warning") : QStringLiteral(" warnings")));
    }
    if (parts.isEmpty()) {
        return file.relativePath;
    }
    return file.relativePath + QStringLiteral(" \u2014 ") + parts.join(QStringLiteral(" \u00b7 "));
}

// The first line holds severity and place, the message follows below it; the list's tooltip turns
// the line break into markup.
QString diagnosticHelpText(const CorvelProjectDiagnostic& diagnostic)
{
    return severityWord(severity(diagnostic.severity)) + QStringLiteral(" \u00b7 ") + locationText(diagnostic) + u'\n' +
           displayMessage(diagnostic);
}

QColor fileIconColour(const QUrl& url, const CorvelInk& ink)
{
    // The suffix is what follows the last dot, compared without case: main.PY gets the gold tint,
    // main.pyi does not.
    if (QFileInfo(url.path()).suffix().toLower() == QLatin1String("py")) {
        return corvelFaded(ink.palette.gold, 0.8);
    }
    return CorvelWhite::at(CorvelWhite::secondary);
}

QString runningTitle(const QString& projectName)
{
    return QStringLiteral("Analyzing ") + projectName + QStringLiteral("\u2026");
}

QString failedText(const QString& failure)
{
    return QStringLiteral("Analysis failed: ") + failure;
}

// An empty lastTask equals no task, so a project without a recorded result gets the second set of
// texts, as does one whose last result came from a different task.
EmptyContent emptyContent(const QString& projectName, const std::optional<CorvelProjectTask>& lastTask)
{
    if (lastTask == CorvelProjectTask::analyze) {
        return {QStringLiteral("No problems found in ") + projectName + u'.', QStringLiteral("Analyze Again"),
                QStringLiteral("Result from the latest analysis. The complete output remains available in Run.")};
    }
    return {QStringLiteral("The ") + projectName + QStringLiteral(" project has not been analyzed yet."),
            QStringLiteral("Analyze Now"),
            QStringLiteral("Pyright will check the project and publish errors and warnings here.")};
}

}  // namespace CorvelProblemsSurfaceRules
