// pytest's terminal report as the Tests surface reads it: the result
// rows ("<node id> PASSED"), the durations and the failure locations, and a
// partial run's rows merged into the last results. The output comes from
// running the user's tests, so any text is possible. Every row names a test
// (a node id with "::"), a failure line is a line number, and a merge keeps
// one row per selected id that the rows hold and every row no selection covers.
#include "CorvelFuzzInput.h"
#include "CorvelTestReports.h"
#include "CorvelTestStates.h"

#include <algorithm>
#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CorvelFuzzInput input(data, size);
    const std::uint8_t choice = input.byte();
    const QString earlier = QString::fromUtf8(input.until('\0'));
    const QString output = input.restAsText();

    const QList<CorvelTestCaseResult> results = CorvelTestReports::parseTestResults(output);
    for (const CorvelTestCaseResult& result : results) {
        CORVEL_FUZZ_CHECK(result.id.contains(QStringLiteral("::")));
        CORVEL_FUZZ_CHECK(result.id.startsWith(result.relativePath));
        CORVEL_FUZZ_CHECK(!result.status.isEmpty());
        if (result.line) {
            CORVEL_FUZZ_CHECK(*result.line >= 0);
            CORVEL_FUZZ_CHECK(result.status == QLatin1String("FAILED") || result.status == QLatin1String("ERROR"));
        }
        if (result.duration) {
            CORVEL_FUZZ_CHECK(!std::isnan(*result.duration));
        }
    }
    const QHash<QString, qint64> locations = CorvelTestReports::testFailureLocations(output);
    for (auto it = locations.cbegin(); it != locations.cend(); ++it) {
        CORVEL_FUZZ_CHECK(!it.key().isEmpty() && *it >= 0);
    }

    // A rerun of some of the tests: the selected rows replace theirs.
    const QList<CorvelTestCaseResult> current = CorvelTestReports::parseTestResults(earlier);
    QSet<QString> selection;
    for (qsizetype i = 0; i < results.size(); ++i) {
        if ((choice >> (i % 8)) & 1) {
            selection.insert(results.at(i).id);
        }
    }
    const QList<CorvelTestCaseResult> merged = CorvelTestReports::mergeTestResults(current, results, selection);
    for (const CorvelTestCaseResult& row : results) {
        if (selection.contains(row.id)) {
            CORVEL_FUZZ_CHECK(std::any_of(merged.cbegin(), merged.cend(),
                                          [&](const CorvelTestCaseResult& kept) { return kept.id == row.id; }));
        }
    }
    // A row no selected item covers stays as it was (a selected class or
    // file covers the rows below it, which the run's rows replace).
    for (const CorvelTestCaseResult& row : current) {
        const bool covered = std::any_of(selection.cbegin(), selection.cend(), [&](const QString& item) {
            return CorvelTestStates::selectionCovers(item, row.id);
        });
        if (!covered) {
            CORVEL_FUZZ_CHECK(merged.contains(row));
        }
    }
    return 0;
}
