/*
 * Derives the words, colours and multi-line details shown for a finished task from its record, and
 * builds that record from a helper result. The text and colour functions keep no state and read
 * only the record, so the same record gives the same outcome in each of them. Two rules are shared
 * throughout: a stop outranks success or failure, and a diagnostic that is neither an error nor a
 * warning counts as info. makeRecord() sets which optional fields are present, and the text
 * functions leave out lines for absent ones.
 */
#include "CorvelProjectTaskRecordValues.h"

#include "CorvelProjectStore.h"
#include "CorvelProjectTaskValues.h"
#include "CorvelShellArguments.h"

#include <QFileInfo>
#include <QLocale>

namespace CorvelProjectTaskRecordValues {

namespace {

enum class Severity { error, warning, info };

// Matches the whole word without regard to case, so "ERROR" is an error while "hint", an empty
// text or any other word becomes info. The counts, labels and colours below all go through this
// function and so agree with each other.
Severity severity(const CorvelProjectDiagnostic& diagnostic)
{
    const QString text = diagnostic.severity.toLower();
    if (text == QLatin1String("error")) {
        return Severity::error;
    }
    if (text == QLatin1String("warning")) {
        return Severity::warning;
    }
    return Severity::info;
}

// The stop is tested first because a stopped run also carries an ok flag, which would otherwise
// decide the word. A record without the stopped flag counts as not stopped.
QString outcomeWord(const CorvelProjectTaskRecord& record)
{
    if (record.stopped.value_or(false)) {
        return QStringLiteral("Stopped");
    }
    return record.ok ? QStringLiteral("OK") : QStringLiteral("Failed");
}

// Adds "s" only when the noun takes a plural and the count is not 1: "1 error", "2 errors", but "3
// info".
QString counted(qsizetype count, const QString& noun, bool plural)
{
    return QString::number(count) + QLatin1Char(' ') + noun + (plural && count != 1 ? QStringLiteral("s") : QString());
}

}  // namespace

QString finishTimeText(const QDateTime& finishedAt)
{
    // The time is converted to the local zone before the date is dropped, so a time stored in UTC
    // reads as the user's clock. The result has no date, so runs from different days can show the
    // same text.
    return QLocale().toString(finishedAt.toLocalTime().time(), QLocale::ShortFormat);
}

// Joins the parts with commas and skips the duration when there is none: "Test OK, exit 0, " is
// then followed directly by the finish time.
QString summaryText(const CorvelProjectTaskRecord& record)
{
    QString text = CorvelProjectTaskValues::shortTitle(record.task) + QLatin1Char(' ') + outcomeWord(record) +
                   QStringLiteral(", exit ") + QString::number(record.exitCode);
    if (record.duration) {
        text += QStringLiteral(", ") + formatDuration(*record.duration);
    }
    return text + QStringLiteral(", ") + finishTimeText(record.finishedAt);
}

QString detailText(const CorvelProjectTaskRecord& record)
{
    // Starts from "failed" and applies the same precedence as outcomeWord(), with other words
    // because this one ends a sentence such as "Run Tests completed".
    QString outcome = QStringLiteral("failed");
    if (record.stopped.value_or(false)) {
        outcome = QStringLiteral("stopped");
    } else if (record.ok) {
        outcome = QStringLiteral("completed");
    }
    QStringList lines{
        CorvelProjectTaskValues::title(record.task) + QLatin1Char(' ') + outcome,
        QStringLiteral("Exit code: ") + QString::number(record.exitCode),
        QStringLiteral("Finished: ") + finishTimeText(record.finishedAt),
    };
    if (record.duration) {
        lines.append(QStringLiteral("Duration: ") + formatDuration(*record.duration));
    }
    if (record.pythonExecutable) {
        lines.append(QStringLiteral("Python: ") + *record.pythonExecutable);
    }
    if (record.virtualEnvironment) {
        lines.append(QStringLiteral(".venv: ") + *record.virtualEnvironment);
    }
    // makeRecord() stores the extra arguments even when there are none, so the list being present
    // is not enough; the empty test avoids a bare "Arguments: " line.
    if (record.arguments && !record.arguments->isEmpty()) {
        lines.append(QStringLiteral("Arguments: ") + quoteShellArguments(*record.arguments));
    }
    if (record.commandLine) {
        lines.append(QStringLiteral("Command: ") + *record.commandLine);
    }
    if (record.stdoutPreview) {
        // The leading line break adds to the one from the join below, which leaves a blank line
        // before each output block.
        lines.append(QStringLiteral("\nstdout:\n") + *record.stdoutPreview);
    }
    if (record.stderrPreview) {
        lines.append(QStringLiteral("\nstderr:\n") + *record.stderrPreview);
    }
    return lines.join(QLatin1Char('\n'));
}

// Uses the same precedence as outcomeWord(), so the colour and the word cannot disagree.
Tint resultColor(const CorvelProjectTaskRecord& record)
{
    if (record.stopped.value_or(false)) {
        return Tint::orange;
    }
    return record.ok ? Tint::green : Tint::red;
}

QString diagnosticSummary(const CorvelProjectTaskRecord& record)
{
    if (!record.diagnostics || record.diagnostics->isEmpty()) {
        return QStringLiteral("No diagnostics");
    }
    qsizetype errors = 0;
    qsizetype warnings = 0;
    for (const CorvelProjectDiagnostic& diagnostic : *record.diagnostics) {
        const Severity level = severity(diagnostic);
        errors += level == Severity::error ? 1 : 0;
        warnings += level == Severity::warning ? 1 : 0;
    }
    // Info is what remains after the other two counts. With 4 diagnostics, 1 of them an error and
    // none a warning, it is 4 - 1 - 0 = 3 and the text becomes "1 error, 3 info". Since the list
    // is not empty here, at least one part is added.
    const qsizetype infos = record.diagnostics->size() - errors - warnings;
    QStringList parts;
    if (errors != 0) {
        parts.append(counted(errors, QStringLiteral("error"), true));
    }
    if (warnings != 0) {
        parts.append(counted(warnings, QStringLiteral("warning"), true));
    }
    if (infos != 0) {
        parts.append(counted(infos, QStringLiteral("info"), false));
    }
    return parts.join(QStringLiteral(", "));
}

QString diagnosticDetailText(const CorvelProjectTaskRecord& record)
{
    if (!record.diagnostics || record.diagnostics->isEmpty()) {
        return QStringLiteral("No diagnostics.");
    }
    constexpr qsizetype kShown = 8;
    QStringList lines;
    // mid() stops at the end of a shorter list, so fewer than eight diagnostics need no check of
    // their own. They are taken in list order, not by severity, so an error in ninth place is
    // counted only in the last line.
    for (const CorvelProjectDiagnostic& diagnostic : record.diagnostics->mid(0, kShown)) {
        QString label = QStringLiteral("Info");
        switch (severity(diagnostic)) {
        case Severity::error:
            label = QStringLiteral("Error");
            break;
        case Severity::warning:
            label = QStringLiteral("Warning");
            break;
        case Severity::info:
            break;
        }
        const QString location = diagnostic.relativePath.value_or(QFileInfo(diagnostic.filePath).fileName()) +
                                 QLatin1Char(':') + QString::number(diagnostic.line) + QLatin1Char(':') +
                                 QString::number(diagnostic.column);
        QString message = diagnostic.message;
        if (diagnostic.rule && !diagnostic.rule->isEmpty()) {
            message += QStringLiteral(" (") + *diagnostic.rule + QLatin1Char(')');
        }
        lines.append(label + QStringLiteral(": ") + location + QLatin1Char(' ') + message);
    }
    // With 11 diagnostics the last line is "+3 more"; with exactly 8 there is none.
    if (record.diagnostics->size() > kShown) {
        lines.append(QLatin1Char('+') + QString::number(record.diagnostics->size() - kShown) + QStringLiteral(" more"));
    }
    return lines.join(QLatin1Char('\n'));
}

// One error is enough for red and ends the search. Warnings, info, an empty list and an absent
// list all give orange, so callers decide first whether there is anything to colour.
Tint diagnosticColor(const CorvelProjectTaskRecord& record)
{
    if (record.diagnostics) {
        for (const CorvelProjectDiagnostic& diagnostic : *record.diagnostics) {
            if (severity(diagnostic) == Severity::error) {
                return Tint::red;
            }
        }
    }
    return Tint::orange;
}

CorvelProjectTaskRecord makeRecord(CorvelProjectTask task, const QStringList& extraArguments,
                                   const CorvelExternalHelperClient::ProjectTaskResult& result,
                                   const QDateTime& finishedAt, std::optional<double> duration,
                                   std::optional<QList<CorvelProjectDiagnostic>> diagnostics)
{
    CorvelProjectTaskRecord record;
    record.task = task;
    record.ok = result.ok;
    record.exitCode = result.exitCode;
    record.finishedAt = finishedAt;
    record.pythonExecutable = result.pythonExecutable;
    record.virtualEnvironment = result.virtualEnvironment;
    // Holds only what was added to the task. For ruff without extra arguments this list is empty,
    // while the command below still contains the "." that was filled in.
    record.arguments = extraArguments;
    // The line starts with the plain word "python" rather than the interpreter's path, which is
    // kept apart in pythonExecutable. The arguments are computed again from the task, so the text
    // follows any change in interpreterArguments().
    record.commandLine =
        QStringLiteral("python ") + quoteShellArguments(CorvelProjectTaskValues::interpreterArguments(task, extraArguments));
    record.duration = duration;
    record.stdoutPreview = CorvelProjectStore::outputPreview(result.stdoutText);
    record.stderrPreview = CorvelProjectStore::outputPreview(result.stderrText);
    // The list is taken by value and moved, which spares a copy when the caller hands over a
    // temporary.
    record.diagnostics = std::move(diagnostics);
    record.stopped = result.wasStopped;
    return record;
}

}  // namespace CorvelProjectTaskRecordValues
