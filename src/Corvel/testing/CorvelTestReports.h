#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

#include "CorvelTestingState.h"

// What the Tests and Coverage surfaces read from the tools' output: pytest's
// terminal report and coverage.py's text and JSON reports. Pure functions of
// their input (but the line counts of `coverageLineDataInProject`); they
// never fail: what they do not recognise is skipped. The output comes from
// running the user's code, so any text is possible.
namespace CorvelTestReports {

// ---- pytest ----------------------------------------------------------------

// The result rows ("<node id> PASSED"), each with its duration (setup,
// call and teardown added up) and, for a failure, its line.
QList<CorvelTestCaseResult> parseTestResults(const QString& output);
// Where the failures are: the first "<file>.py:<line>:" of each file, and
// the last of each failure section by "<file>::<test>".
QHash<QString, qint64> testFailureLocations(const QString& output);
// The rows of a partial run merged into `current`
// (`CorvelTestStates::merge`): a selected item the run reported on
// replaces every row it covers by node id (file, class, function,
// parameters); rows no item covers are dropped; other entries stay.
QList<CorvelTestCaseResult> mergeTestResults(QList<CorvelTestCaseResult> current,
                                             const QList<CorvelTestCaseResult>& rows, const QSet<QString>& selection);

// ---- coverage.py -------------------------------------------------------------

// The most run output the Coverage surface keeps, in grapheme clusters.
inline constexpr qsizetype coverageOutputLimit = 120000;
inline const QString coverageOutputOmittedPrefix =
    QStringLiteral("Earlier coverage output was omitted to keep the workspace responsive.\n\n");
// Output over the limit: the prefix and its last `coverageOutputLimit`
// grapheme clusters (never split); otherwise unchanged.
QString capCoverageOutput(const QString& output);

// One row of the text report, with or without the branch columns.
std::optional<CorvelCoverageEntry> parseCoverageRow(const QString& line);
// A reported file's path relative to the project; none for a file outside
// it, one that climbs out of it, or one in an environment or build folder.
std::optional<QString> coverageRelativePath(const QString& path, const QUrl& projectURL);
// The text report's rows of the project's files and a total of them (the
// report's own total is never used).
QList<CorvelCoverageEntry> parseCoverageReport(const QString& report, const QUrl& projectURL);
// The JSON report's marks per project file; none when it does not decode.
std::optional<QHash<QString, CorvelCoverageLineData>> decodeCoverageLineData(const std::optional<QString>& json,
                                                                              const QUrl& projectURL);
// Missing-line ranges of the text report. A range is cut at the line
// count `lineCount` gives for the entry's file; a file it gives none for
// (one that cannot be read) gets no marks.
using LineCounter = std::function<std::optional<qint64>(const QString& relativePath)>;
QHash<QString, CorvelCoverageLineData> coverageLineDataFromReport(const QList<CorvelCoverageEntry>& entries,
                                                                  const LineCounter& lineCount);
// The same with the lines of the project's own files (regular files only).
QHash<QString, CorvelCoverageLineData> coverageLineDataInProject(const QList<CorvelCoverageEntry>& entries,
                                                                 const QUrl& projectURL);

}  // namespace CorvelTestReports
