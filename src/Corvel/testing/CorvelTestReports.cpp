// pytest's terminal report and coverage.py's reports, read for the Tests
// and Coverage surfaces.
#include "CorvelTestReports.h"

#include "CorvelDocumentDirtyTracker.h"
#include "CorvelNativeText.h"
#include "CorvelTestStates.h"
#include "CorvelWorkspaceValueTypes.h"
#include "KoJsonable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// This name both recognises the text report's own sum row, which parseCoverageReport drops, and
// labels the sum row that function appends. coverageLineDataFromReport skips it too, so no line
// count is asked for it.
const QString kTotal = QStringLiteral("TOTAL");

// Each entry is compared with whole path components at any depth, case-sensitively: "build/gen.py"
// and "src/build/gen.py" are excluded, "builder/gen.py" is kept.
const QStringList kExcludedCoverageFolders{
    QStringLiteral(".venv"),         QStringLiteral("venv"),          QStringLiteral(".env"),
    QStringLiteral("env"),           QStringLiteral(".corvel-packages"), QStringLiteral(".corvel-run"),
    QStringLiteral("site-packages"), QStringLiteral("dist-packages"), QStringLiteral(".tox"),
    QStringLiteral(".nox"),          QStringLiteral("build"),         QStringLiteral("dist"),
    QStringLiteral("__pycache__")};

// Without the spaces and tabs (any space separator) at either end.
QString trimmed(const QString& text)
{
    // The trim gives a view into `text`; toString makes an owned copy, so the result may outlive
    // the argument.
    return CorvelNativeText::trimWhitespace(text).toString();
}

// The runs of a line between its spaces, as views into it: a report of
// thousands of lines is not copied character by character.
QVarLengthArray<QStringView, 16> whitespaceFieldViews(QStringView line)
{
    // The views point into the caller's buffer, which must outlive them. A `start` of -1 means the
    // scan is between fields, so a run of several spaces yields no empty field.
    QVarLengthArray<QStringView, 16> fields;
    qsizetype start = -1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i].isSpace()) {
            if (start >= 0) {
                fields.append(line.sliced(start, i - start));
                start = -1;
            }
        } else if (start < 0) {
            start = i;
        }
    }
    // A field that reaches the end of the line has no space after it to close it, so it is added
    // here.
    if (start >= 0) {
        fields.append(line.sliced(start));
    }
    return fields;
}

// Owned copies of the fields, for callers that keep them or join them again.
QStringList whitespaceFields(const QString& line)
{
    QStringList fields;
    for (const QStringView field : whitespaceFieldViews(line)) {
        fields.append(field.toString());
    }
    return fields;
}

// Whether `line` holds ".py:" and an ASCII digit, as every failure location
// that reads as a number does: the other lines of a report need no
// regular expression.
bool mayHoldLocation(QStringView line)
{
    // The search resumes one character after each hit, so "a.py:b.py:12" is still found through
    // its second ".py:".
    for (qsizetype at = line.indexOf(u".py:"); at >= 0; at = line.indexOf(u".py:", at + 1)) {
        if (at + 4 < line.size() && line[at + 4] >= u'0' && line[at + 4] <= u'9') {
            return true;
        }
    }
    return false;
}

// A decimal integer with an optional sign; none on anything else and on
// values that do not fit in 64 bits.
std::optional<qint64> parseDecimal(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        // Only one sign is taken: "+-5" then fails at the digit check, and a lone "-" leaves
        // nothing and is refused below.
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty()) {
        return std::nullopt;
    }
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        const int digit = c.unicode() - u'0';
        // Accumulated as a negative number so the lowest value fits too.
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_sub_overflow(value, digit, &value)) {
            return std::nullopt;
        }
    }
    if (!negative) {
        // The digits 9223372036854775808 fit only as a negative number. With a minus sign that
        // value is returned as it is; without one it has no positive counterpart and negating it
        // would overflow.
        if (value == std::numeric_limits<qint64>::min()) {
            return std::nullopt;
        }
        value = -value;
    }
    return value;
}

// An absent or null value reads as an empty list, so a report may omit the field. None means a
// malformed value: something other than an array, or an array with even one entry that is not an
// integer.
std::optional<QList<qint64>> integerArray(const QJsonValue& value)
{
    if (value.isUndefined() || value.isNull()) {
        return QList<qint64>();
    }
    if (!value.isArray()) {
        return std::nullopt;
    }
    QList<qint64> numbers;
    for (const QJsonValue& entry : value.toArray()) {
        const auto number = corvelJsonInteger(entry);
        if (!number) {
            return std::nullopt;
        }
        numbers.append(*number);
    }
    return numbers;
}

// The failure locations of a report split into its lines.
QHash<QString, qint64> failureLocations(const QStringList& lines)
{
    // The lazy path stops at the first ".py:" that is followed by digits, an optional column and a
    // closing colon. "pkg/test_a.py:12: AssertionError" and "pkg/test_a.py:12:5: note" both give
    // "pkg/test_a.py" and 12.
    static const QRegularExpression kLocation(QStringLiteral("^(.+?\\.py):(\\d+)(?::\\d+)?:"));
    QHash<QString, qint64> locations;
    // Carried from a section header to the location lines below it, until the next header replaces
    // it.
    std::optional<QString> currentTest;
    for (const QString& raw : lines) {
        const QStringView line = CorvelNativeText::trimWhitespace(raw);
        // A failure section opens with a header such as "____ TestA.test_b ____", which is
        // stripped here to "TestA.test_b". The "_ _ _ _" rules between traceback entries also pass
        // this test but strip to nothing, so they leave the current test in place.
        if (line.startsWith(u'_') && line.endsWith(u'_')) {
            qsizetype begin = 0;
            qsizetype end = line.size();
            while (begin < end && (line.at(begin) == u'_' || line.at(begin) == u' ')) {
                ++begin;
            }
            while (end > begin && (line.at(end - 1) == u'_' || line.at(end - 1) == u' ')) {
                --end;
            }
            if (end > begin) {
                currentTest = line.mid(begin, end - begin).toString();
            }
        }
        // This shortcut has to come after the header check: a header holds no location, so
        // skipping it earlier would lose the name of the test.
        if (!mayHoldLocation(line)) {
            continue;
        }
        const QRegularExpressionMatch match = kLocation.match(line.toString());
        if (!match.hasMatch()) {
            continue;
        }
        const QString path = match.captured(1);
        const auto number = parseDecimal(match.capturedView(2));
        if (path.isEmpty() || !number) {
            continue;
        }
        if (!locations.contains(path)) {
            locations.insert(path, *number);  // the first location of a file wins
        }
        if (currentTest) {
            locations.insert(path + QStringLiteral("::") + *currentTest, *number);
            if (currentTest->contains(u'.')) {
                // The header writes a method as "TestA.test_b" while its node id has
                // "TestA::test_b", so the location is stored under both spellings. Only the first
                // dot is replaced, which keeps a dot inside parameters: "TestA.test_b[1.5]"
                // becomes "TestA::test_b[1.5]".
                QString nested = *currentTest;
                nested.replace(nested.indexOf(u'.'), 1, QStringLiteral("::"));
                locations.insert(path + QStringLiteral("::") + nested, *number);
            }
        }
    }
    return locations;
}

}  // namespace

namespace CorvelTestReports {

// ---- Tests -----------------------------------------------------------------

QHash<QString, qint64> testFailureLocations(const QString& output)
{
    return failureLocations(CorvelNativeText::splitLinesAtNewlineCharacters(output));
}

QList<CorvelTestCaseResult> parseTestResults(const QString& output)
{
    // The lines are split once and shared by the passes for durations, failure locations and
    // results. The first two must be complete before the rows are read, as a result row can come
    // before both in the output.
    const QStringList lines = CorvelNativeText::splitLinesAtNewlineCharacters(output);
    QHash<QString, double> durations;
    for (const QString& line : lines) {
        const auto fields = whitespaceFieldViews(line);
        // A duration row looks like "0.12s call tests/test_a.py::test_x". The trailing "s" is only
        // a quick filter: an ordinary word such as "tests" passes it, but then fails the
        // conversion to a number.
        if (fields.size() <= 2 || !fields.first().endsWith(u's')) {
            continue;
        }
        bool ok = false;
        const double seconds = fields.first().chopped(1).toDouble(&ok);
        if (!ok) {
            continue;
        }
        // The node id stands at the end of the row, so the search runs backwards and takes the
        // first field with "::". Rows of 0.01s and 0.20s for the same id give 0.21.
        for (qsizetype i = fields.size() - 1; i >= 0; --i) {
            if (fields.at(i).contains(u"::")) {
                durations[fields.at(i).toString()] += seconds;  // setup, call and teardown add up
                break;
            }
        }
    }
    const QHash<QString, qint64> locations = failureLocations(lines);

    // " PASSED", " FAILED", …: made once, not once a line.
    QStringList needles;
    for (const CorvelTestState& state : CorvelTestStates::all()) {
        needles.append(u' ' + state.word);
    }
    QList<CorvelTestCaseResult> results;
    for (const QString& line : lines) {
        for (qsizetype index = 0; index < needles.size(); ++index) {
            // The needles were built from this same list in the same order, so one index serves
            // both.
            const CorvelTestState& state = CorvelTestStates::all().at(index);
            const QString& status = state.word;
            // The space in the needle keeps a word from matching as the tail of a longer one, as
            // "PASSED" would in "XPASSED". It also passes over a status word that opens the line,
            // as in the summary row "FAILED tests/test_a.py::test_x".
            const qsizetype at = line.indexOf(needles.at(index));
            if (at < 0) {
                continue;
            }
            // Everything before the status word is the candidate id, so "tests/test_a.py::test_x
            // PASSED [ 50%]" gives "tests/test_a.py::test_x". Without "::" it is ordinary text and
            // yields no result.
            const QString id = trimmed(line.left(at));
            if (id.contains(QStringLiteral("::"))) {
                const QStringList parts = id.split(QStringLiteral("::"));
                CorvelTestCaseResult result;
                result.id = id;
                result.relativePath = parts.first();
                // For "tests/test_a.py::TestA::test_b" the path is "tests/test_a.py" and the name
                // is "TestA › test_b".
                result.name = parts.mid(1).join(QStringLiteral(" › "));
                result.status = status;
                if (durations.contains(id)) {
                    result.duration = durations.value(id);
                }
                // The location stored under the exact node id is preferred. Failing that, the
                // first location of the test's file is used, and with neither the line stays
                // unset.
                if (state.outcome == CorvelTestOutcome::failed) {
                    if (locations.contains(id)) {
                        result.line = locations.value(id);
                    } else if (locations.contains(result.relativePath)) {
                        result.line = locations.value(result.relativePath);
                    }
                }
                results.append(result);
            }
            // The first state whose word is found settles the line, even when the text before it
            // was no node id. A line therefore gives at most one result, and the order of the
            // states decides when several words occur.
            break;
        }
    }
    return results;
}

// `current` is taken by value and moved on, so a caller that moves its list in avoids a copy.
QList<CorvelTestCaseResult> mergeTestResults(QList<CorvelTestCaseResult> current,
                                                                         const QList<CorvelTestCaseResult>& rows,
                                                                         const QSet<QString>& selection)
{
    return CorvelTestStates::merge(std::move(current), rows, selection);
}

// The prefix comes on top of the limit, so a capped text is longer than `coverageOutputLimit`.
// Capping it again gives the same text, because its last clusters are exactly the tail kept
// before.
QString capCoverageOutput(const QString& output)
{
    // Most outputs are far shorter in UTF-16 units than the limit, and a
    // cluster is at least one unit: no need to walk them.
    if (output.size() <= coverageOutputLimit) {
        return output;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, output);
    finder.toEnd();
    qsizetype clusters = 0;
    qsizetype start = output.size();
    // From the end: the start of the last `coverageOutputLimit` clusters.
    while (clusters < coverageOutputLimit && finder.toPreviousBoundary() >= 0) {
        ++clusters;
        start = finder.position();
    }
    // Both conditions mean that nothing would be cut. Either the text ran out before the limit, as
    // when 130000 units form only 70000 clusters, or it holds exactly the limit and the walk ended
    // at its start.
    if (clusters < coverageOutputLimit || start == 0) {
        return output;
    }
    return coverageOutputOmittedPrefix + output.mid(start);
}

// ---- Coverage --------------------------------------------------------------

std::optional<CorvelCoverageEntry> parseCoverageRow(const QString& line)
{
    // "src/a.py 10 2 80% 4-5" gives 10 statements, 2 missed, 80 percent and the ranges "4-5". The
    // table's heading is refused because "Stmts" is no number, and its dashed rules because they
    // have too few fields.
    const QStringList fields = whitespaceFields(line);
    if (fields.size() < 4) {
        return std::nullopt;
    }
    const auto statements = parseDecimal(fields.at(1));
    const auto missed = parseDecimal(fields.at(2));
    if (!statements || !missed) {
        return std::nullopt;
    }
    // With branch measurement the table has Branch and BrPart before the
    // percent: "name stmts miss branch brpart cover% missing…".
    qsizetype percentIndex = 3;
    if (!fields.at(3).endsWith(u'%')) {
        // In "src/a.py 10 2 4 1 75% 4-5" the percent is the sixth field. The two branch counts
        // must be numbers for the row to be accepted, but they are not kept in the entry.
        if (fields.size() < 6 || !parseDecimal(fields.at(3)) || !parseDecimal(fields.at(4))) {
            return std::nullopt;
        }
        percentIndex = 5;
    }
    const QString& percentField = fields.at(percentIndex);
    if (!percentField.endsWith(u'%')) {
        return std::nullopt;
    }
    const auto percent = parseDecimal(QStringView(percentField).chopped(1));
    if (!percent) {
        return std::nullopt;
    }
    // The ranges were split at their spaces and are joined again with single ones: "4-5," and "8"
    // become "4-5, 8". A row with nothing after the percent gets an empty string.
    return CorvelCoverageEntry{fields.first(), *statements, *missed, *percent,
                               fields.mid(percentIndex + 1).join(u' ')};
}

std::optional<QString> coverageRelativePath(const QString& path, const QUrl& projectURL)
{
    QString relative = path;
    if (path.startsWith(u'/')) {
        const QString absolute = QDir::cleanPath(path);
        // The closing slash stops a sibling folder from matching: with the project at "/work/app",
        // "/work/app2/x.py" is outside. The path is cleaned before the comparison, so ".." parts
        // cannot make an outside file look as if it were inside.
        const QString prefix = CorvelDocumentDirtyTracker::standardized(projectURL).toLocalFile() + u'/';
        if (!absolute.startsWith(prefix)) {
            return std::nullopt;
        }
        relative = absolute.mid(prefix.size());
    }
    // This gives "./src/a.py" and "src/a.py" the same name.
    if (relative.startsWith(QLatin1String("./"))) {
        relative.remove(0, 2);
    }
    // The project's files are read by this name (their lines counted), so
    // it must not climb out of the project anywhere along it ("a/../../x"),
    // nor be absolute after all (".//../x").
    const QString cleaned = QDir::cleanPath(relative);
    if (relative.isEmpty() || relative.startsWith(u'/') || cleaned == QLatin1String("..") ||
        cleaned.startsWith(QLatin1String("../"))) {
        return std::nullopt;
    }
    for (const QString& piece : relative.split(u'/', Qt::SkipEmptyParts)) {
        if (kExcludedCoverageFolders.contains(piece)) {
            return std::nullopt;
        }
    }
    // The cleaned form serves only the check above. A relative path is returned as the report
    // spelled it, apart from a leading "./".
    return relative;
}

QList<CorvelCoverageEntry> parseCoverageReport(const QString& report, const QUrl& projectURL)
{
    QList<CorvelCoverageEntry> rows;
    qint64 statements = 0;
    qint64 missed = 0;
    for (const QString& line : CorvelNativeText::splitLinesAtNewlineCharacters(report)) {
        auto row = parseCoverageRow(line);
        if (!row || row->name == kTotal) {
            continue;  // the report's own total is never used
        }
        const auto relative = coverageRelativePath(row->name, projectURL);
        if (!relative) {
            continue;
        }
        // decodeCoverageLineData gets its keys from the same conversion, so a row and its JSON
        // marks can be matched by name.
        row->name = *relative;
        // A row whose counts would overflow the total is left out whole,
        // so the total stays the sum of the rows shown.
        qint64 nextStatements = 0;
        qint64 nextMissed = 0;
        if (__builtin_add_overflow(statements, row->statements, &nextStatements) ||
            __builtin_add_overflow(missed, row->missed, &nextMissed)) {
            continue;
        }
        // Both sums are stored only after both additions succeeded. Otherwise a row refused for
        // its missed count would already have raised the statements.
        statements = nextStatements;
        missed = nextMissed;
        rows.append(*row);
    }
    // Without any usable row there is no total either, so an empty list means that the report held
    // nothing for this project.
    if (rows.isEmpty()) {
        return rows;
    }
    // In doubles and clamped: counts the report got wrong (more missed than
    // statements, negative numbers) must not overflow the arithmetic.
    const qint64 percent = statements == 0
        ? 100
        : qint64(std::clamp(std::round((double(statements) - double(missed)) * 100.0 / double(statements)), 0.0, 100.0));
    // The percent is computed from the sums, not averaged over the rows, and halves round up: 200
    // statements with 3 missed are 98.5, shown as 99. A value of 100 does not prove that nothing
    // was missed, since 1 of 1000 gives 99.9. Zero statements count as 100.
    rows.append(CorvelCoverageEntry{kTotal, statements, missed, percent, QString()});
    return rows;
}

// None means that the JSON is absent or malformed, while an empty map means a valid report without
// files of this project. Each entry is checked before its path, so a malformed entry rejects the
// whole report even when its file lies outside the project.
std::optional<QHash<QString, CorvelCoverageLineData>> decodeCoverageLineData(
    const std::optional<QString>& json, const QUrl& projectURL)
{
    if (!json) {
        return std::nullopt;
    }
    const auto parsed = KoJson::parse(json->toUtf8());
    if (!parsed || !parsed->isObject() || !parsed->toObject().value(QStringLiteral("files")).isObject()) {
        return std::nullopt;
    }
    const QJsonObject files = parsed->toObject().value(QStringLiteral("files")).toObject();
    QHash<QString, CorvelCoverageLineData> lineData;
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (!it.value().isObject()) {
            return std::nullopt;
        }
        const QJsonObject report = it.value().toObject();
        const auto executed = integerArray(report.value(QStringLiteral("executed_lines")));
        const auto missing = integerArray(report.value(QStringLiteral("missing_lines")));
        const QJsonValue branchesValue = report.value(QStringLiteral("missing_branches"));
        if (!executed || !missing || !(branchesValue.isUndefined() || branchesValue.isNull() || branchesValue.isArray())) {
            return std::nullopt;
        }
        QSet<qint64> partial;
        // An absent or null value converts to an empty array here, so a report made without branch
        // measurement leaves no partial lines.
        for (const QJsonValue& pair : branchesValue.toArray()) {
            const auto numbers = integerArray(pair);
            if (!numbers) {
                return std::nullopt;
            }
            if (!numbers->isEmpty()) {
                partial.insert(numbers->first());
            }
        }
        const auto relative = coverageRelativePath(it.key(), projectURL);
        if (!relative) {
            continue;
        }
        CorvelCoverageLineData data;
        data.partial = partial;
        // Partial wins over the other two marks, so a partial line is in neither of those sets.
        // Executed 1, 2, 3 and missing 4 with the branch [2, 4] give partial 2, covered 1 and 3,
        // and uncovered 4.
        data.covered = QSet<qint64>(executed->begin(), executed->end()) - partial;
        data.uncovered = QSet<qint64>(missing->begin(), missing->end()) - partial;
        lineData.insert(*relative, data);
    }
    return lineData;
}

// The text report names only what was missed, so just the uncovered set is filled; covered and
// partial stay empty.
QHash<QString, CorvelCoverageLineData> coverageLineDataFromReport(
    const QList<CorvelCoverageEntry>& entries, const LineCounter& lineCount)
{
    QHash<QString, CorvelCoverageLineData> lineData;
    for (const CorvelCoverageEntry& entry : entries) {
        if (entry.name == kTotal) {
            continue;
        }
        // A range can name no line past the end of its file: "1-2000000000"
        // must not expand into two billion marks. A file whose lines cannot
        // be counted gets no marks at all.
        CorvelCoverageLineData data;
        const std::optional<qint64> counted = lineCount(entry.name);
        if (!counted) {
            // The file still gets an entry, with empty sets, so it can be told apart from a file
            // that was not in the report.
            lineData.insert(entry.name, data);
            continue;
        }
        const qint64 lastLine = *counted;
        for (const QString& rawPiece : entry.missingLines.split(u',', Qt::SkipEmptyParts)) {
            const QString piece = trimmed(rawPiece);
            if (piece.contains(QStringLiteral("->"))) {
                continue;  // a branch arc, not a line
            }
            const qsizetype dash = piece.indexOf(u'-');
            QStringList parts = dash < 0 ? QStringList{piece} : QStringList{piece.left(dash), piece.mid(dash + 1)};
            parts.removeAll(QString());
            QList<qint64> numbers;
            for (const QString& part : parts) {
                if (const auto number = parseDecimal(trimmed(part))) {
                    numbers.append(*number);
                }
            }
            if (numbers.isEmpty()) {
                continue;
            }
            const qint64 lower = numbers.first();
            // A lone number is a range of one line, and the upper end is cut at the file's last
            // line. In a file of 40 lines "38-45" marks 38 to 40, while "50" gets an upper end of
            // 40, below its start, and is dropped by the next check.
            const qint64 upper = std::min(numbers.size() > 1 ? numbers.at(1) : numbers.first(), lastLine);
            if (lower <= 0 || lower > upper) {
                continue;
            }
            for (qint64 line = lower; line <= upper; ++line) {
                data.uncovered.insert(line);
            }
        }
        lineData.insert(entry.name, data);
    }
    return lineData;
}

QHash<QString, CorvelCoverageLineData> coverageLineDataInProject(const QList<CorvelCoverageEntry>& entries,
                                                                 const QUrl& projectURL)
{
    const QString root = projectURL.toLocalFile();
    return coverageLineDataFromReport(entries, [root](const QString& relativePath) -> std::optional<qint64> {
        // The name is joined to the root without a check. Entries from parseCoverageReport have
        // already passed coverageRelativePath; a caller that builds its own must ensure the same.
        const QString path = root + u'/' + relativePath;
        // Only a regular file is read: opening a FIFO would wait for a writer.
        if (!QFileInfo(path).isFile()) {
            return std::nullopt;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        // Starting at 1 counts a last line that has no newline. A file that ends in a newline
        // counts one too many, which is harmless because the number serves only as an upper bound
        // for ranges.
        qint64 lines = 1;
        char buffer[65536];
        // Reading in blocks keeps a large file from being held in memory whole. The loop ends on 0
        // at the end of the file and on a negative result from a failed read.
        for (qint64 n = 0; (n = file.read(buffer, sizeof buffer)) > 0;) {
            lines += std::count(buffer, buffer + n, '\n');
        }
        return lines;
    });
}

}  // namespace CorvelTestReports
