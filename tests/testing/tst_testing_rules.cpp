// The rules of the test and coverage results that need no run: merging a
// partial run, the failed-test rerun, the coverage output cap and the
// coverage table's rows with branch columns.
#include "CorvelTest.h"
#include "CorvelControllerTestAccess.h"
#include "CorvelTestReports.h"
#include "WorkspaceTestSupport.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Sets only the id and the status. The rows given and the rows expected are built alike, so the
// comparisons below turn on these two fields and on the order of the list.
CorvelTestCaseResult row(const QString& id, const QString& status)
{
    CorvelTestCaseResult result;
    result.id = id;
    result.status = status;
    return result;
}

using Rows = QList<CorvelTestCaseResult>;

}  // namespace

class TestTestingRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the results on show, those a run reported, the ids it was asked to run and
    // the list expected. Reported rows count only if the selection covers them; they take the
    // place of the covered rows, or go to the end if there were none.
    void mergeRules_data()
    {
        QTest::addColumn<Rows>("current");
        QTest::addColumn<Rows>("parsed");
        QTest::addColumn<QSet<QString>>("selection");
        QTest::addColumn<Rows>("merged");
        const Rows three{row("t.py::a", "PASSED"), row("t.py::b", "FAILED"), row("t.py::c", "PASSED")};
        QTest::newRow("a selected row replaces its entry in place")
            << three << Rows{row("t.py::b", "PASSED")} << QSet<QString>{"t.py::b"}
            << Rows{row("t.py::a", "PASSED"), row("t.py::b", "PASSED"), row("t.py::c", "PASSED")};
        QTest::newRow("an unknown selected row is appended")
            << three << Rows{row("t.py::d", "SKIPPED")} << QSet<QString>{"t.py::d"}
            << (three + Rows{row("t.py::d", "SKIPPED")});
        // The run reports t.py::a as FAILED, but only t.py::b was selected, so t.py::a stays
        // PASSED. A run cannot alter rows outside its selection.
        QTest::newRow("rows that were not selected are dropped")
            << three << Rows{row("t.py::a", "FAILED"), row("t.py::b", "PASSED")} << QSet<QString>{"t.py::b"}
            << Rows{row("t.py::a", "PASSED"), row("t.py::b", "PASSED"), row("t.py::c", "PASSED")};
        QTest::newRow("a selected test the run did not report keeps its row")
            << three << Rows{} << QSet<QString>{"t.py::b"} << three;
        // Both reports of a test (its call, then its teardown), as a run of
        // all tests shows them.
        QTest::newRow("a test reported twice keeps both reports")
            << three << Rows{row("t.py::a", "PASSED"), row("t.py::a", "ERROR")} << QSet<QString>{"t.py::a"}
            << Rows{row("t.py::a", "PASSED"), row("t.py::a", "ERROR"), row("t.py::b", "FAILED"), row("t.py::c", "PASSED")};
        // "T.py::a" differs from "t.py::a" only in case, so it counts as a new test and is
        // appended, and the old row is left alone.
        QTest::newRow("ids compare exactly")
            << three << Rows{row("T.py::a", "FAILED")} << QSet<QString>{"T.py::a"}
            << (three + Rows{row("T.py::a", "FAILED")});
        // Two old rows give way to one new row. Reports are replaced as a group for each test, not
        // paired off one by one, which would leave the old ERROR behind.
        QTest::newRow("a rerun replaces both earlier reports of a test")
            << Rows{row("t.py::a", "PASSED"), row("t.py::a", "ERROR")} << Rows{row("t.py::a", "FAILED")}
            << QSet<QString>{"t.py::a"} << Rows{row("t.py::a", "FAILED")};

        const Rows parametrised{row("t.py::first", "PASSED"), row("t.py::classify[1-one]", "FAILED"),
                                row("t.py::classify[2-two]", "FAILED"), row("t.py::classify[3-three]", "FAILED"),
                                row("t.py::last", "PASSED")};
        // Four sets against the three on show: the new [4-four] must land beside its siblings,
        // before t.py::last, and not at the end of the list.
        const Rows fixed{row("t.py::classify[1-one]", "PASSED"), row("t.py::classify[2-two]", "PASSED"),
                         row("t.py::classify[3-three]", "PASSED"), row("t.py::classify[4-four]", "PASSED")};
        QTest::newRow("a function's run replaces all its parameter sets")
            << parametrised << fixed << QSet<QString>{"t.py::classify"}
            << (Rows{row("t.py::first", "PASSED")} + fixed + Rows{row("t.py::last", "PASSED")});
        // The selected function did report, so its unreported sets [2-two] and [3-three] are
        // removed. Compare the selected test above that reported nothing at all and keeps its row.
        QTest::newRow("a parameter set dropped from the code goes")
            << parametrised << Rows{row("t.py::classify[1-one]", "PASSED")} << QSet<QString>{"t.py::classify"}
            << Rows{row("t.py::first", "PASSED"), row("t.py::classify[1-one]", "PASSED"), row("t.py::last", "PASSED")};
        // With the brackets in the selected id, only that set is covered, and its siblings keep
        // their FAILED rows. Without them, as in the two cases above, the whole function is.
        QTest::newRow("one parameter set replaces only itself")
            << parametrised << Rows{row("t.py::classify[2-two]", "PASSED")} << QSet<QString>{"t.py::classify[2-two]"}
            << Rows{row("t.py::first", "PASSED"), row("t.py::classify[1-one]", "FAILED"),
                    row("t.py::classify[2-two]", "PASSED"), row("t.py::classify[3-three]", "FAILED"),
                    row("t.py::last", "PASSED")};
        // "t.py::classify" is a prefix of "t.py::classify_all", so a match must end at a boundary
        // such as "[" or "::". The reported PASSED for classify_all is dropped as not selected.
        QTest::newRow("a function does not cover another that begins alike")
            << Rows{row("t.py::classify", "FAILED"), row("t.py::classify_all", "FAILED")}
            << Rows{row("t.py::classify", "PASSED"), row("t.py::classify_all", "PASSED")} << QSet<QString>{"t.py::classify"}
            << Rows{row("t.py::classify", "PASSED"), row("t.py::classify_all", "FAILED")};
        // The class reaches its methods and their parameter sets through "::", while TestShopping,
        // which merely starts with the same letters, keeps its FAILED row.
        QTest::newRow("a class covers its methods")
            << Rows{row("t.py::TestShop::test_buy", "FAILED"), row("t.py::TestShop::test_sell[x]", "FAILED"),
                    row("t.py::TestShopping::test_pay", "FAILED")}
            << Rows{row("t.py::TestShop::test_buy", "PASSED"), row("t.py::TestShop::test_sell[x]", "PASSED")}
            << QSet<QString>{"t.py::TestShop"}
            << Rows{row("t.py::TestShop::test_buy", "PASSED"), row("t.py::TestShop::test_sell[x]", "PASSED"),
                    row("t.py::TestShopping::test_pay", "FAILED")};
        QTest::newRow("a file covers its tests, not another file's")
            << Rows{row("tests/a.py::x", "FAILED"), row("tests/ab.py::y", "FAILED")}
            << Rows{row("tests/a.py::x", "PASSED")} << QSet<QString>{"tests/a.py"}
            << Rows{row("tests/a.py::x", "PASSED"), row("tests/ab.py::y", "FAILED")};
        // The folder needs a "/" after its name: "tests" covers "tests/a.py::x" but not
        // "testsuite/b.py::y".
        QTest::newRow("a folder covers the files below it")
            << Rows{row("tests/a.py::x", "FAILED"), row("testsuite/b.py::y", "FAILED")}
            << Rows{row("tests/a.py::x", "PASSED")} << QSet<QString>{"tests"}
            << Rows{row("tests/a.py::x", "PASSED"), row("testsuite/b.py::y", "FAILED")};
        // The "::" inside the brackets belongs to the parameter. Cutting the id at its last "::"
        // would tear "f[a::b]" apart and miss the row.
        QTest::newRow("brackets keep their own colons")
            << Rows{row("t.py::f[a::b]", "FAILED"), row("t.py::f[c]", "FAILED")}
            << Rows{row("t.py::f[a::b]", "PASSED")} << QSet<QString>{"t.py::f[a::b]"}
            << Rows{row("t.py::f[a::b]", "PASSED"), row("t.py::f[c]", "FAILED")};
        // Two selected items cover classify[1-one], yet it appears once. The file t.py also covers
        // [2-two] and [3-three], which the run did not report, so those rows go.
        QTest::newRow("a wider and a narrower item of one run")
            << parametrised
            << Rows{row("t.py::first", "FAILED"), row("t.py::classify[1-one]", "PASSED"), row("t.py::last", "FAILED")}
            << QSet<QString>{"t.py", "t.py::classify[1-one]"}
            << Rows{row("t.py::first", "FAILED"), row("t.py::classify[1-one]", "PASSED"), row("t.py::last", "FAILED")};
    }
    void mergeRules()
    {
        QFETCH(Rows, current);
        QFETCH(Rows, parsed);
        QFETCH(QSet<QString>, selection);
        QFETCH(Rows, merged);
        QCOMPARE(CorvelTestReports::mergeTestResults(current, parsed, selection), merged);
    }

    void rerunFailedTests_data()
    {
        QTest::addColumn<Rows>("results");
        QTest::addColumn<bool>("hasFailed");
        QTest::addColumn<QSet<QString>>("rerun");
        // t.py::a failed twice but is asked for once, since the rerun is a set of ids. ERROR
        // counts as a failure just as FAILED does.
        QTest::newRow("failed and erroring, duplicates collapse")
            << Rows{row("t.py::a", "FAILED"), row("t.py::b", "PASSED"), row("t.py::c", "ERROR"), row("t.py::a", "FAILED")}
            << true << QSet<QString>{"t.py::a", "t.py::c"};
        QTest::newRow("lower-case words do not count")
            << Rows{row("t.py::a", "failed"), row("t.py::b", "error"), row("t.py::c", "XPASS")} << false << QSet<QString>{};
        QTest::newRow("no results") << Rows{} << false << QSet<QString>{};
    }
    void rerunFailedTests()
    {
        QFETCH(Rows, results);
        QFETCH(bool, hasFailed);
        QFETCH(QSet<QString>, rerun);
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        // Writes the results straight into the model's state, so no run has to take place first
        // and the fixture's list of runs starts empty.
        updateTesting(*model, [&](CorvelWorkspaceTestingState& testing) { testing.testResults = results; });
        QCOMPARE(model->testing().hasFailedTests(), hasFailed);
        model->testing().rerunFailedTests();
        // With nothing failed, no run may start at all. An empty selection is what a project run
        // passes, so starting one here would not mean "run nothing".
        if (rerun.isEmpty()) {
            QVERIFY(fixture.tests->runs.isEmpty());
            return;
        }
        QCOMPARE(fixture.tests->runs.size(), qsizetype(1));
        // These are a project run's arguments with --last-failed in front. The ids travel
        // separately, as the second half of the recorded pair.
        QCOMPARE(fixture.tests->runs.first().first,
                 (QStringList{"--last-failed", "-vv", "--tb=short", "--durations=0"}));
        QCOMPARE(fixture.tests->runs.first().second, rerun);
    }

    void projectRunArguments()
    {
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        model->testing().runProjectTests();
        QCOMPARE(fixture.tests->runs.size(), qsizetype(1));
        QCOMPARE(fixture.tests->runs.first().first, (QStringList{"-vv", "--tb=short", "--durations=0"}));
        // The empty set stands for the whole project; no list of ids is made up for it.
        QVERIFY(fixture.tests->runs.first().second.isEmpty());
    }

    void coverageOutputCap_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("published");
        const qsizetype limit = CorvelTestReports::coverageOutputLimit;
        const QString prefix = CorvelTestReports::coverageOutputOmittedPrefix;
        // The rows below are built from these two constants and would follow any change to them,
        // so their values are pinned here.
        QCOMPARE(limit, qsizetype(120000));
        QCOMPARE(prefix, QStringLiteral("Earlier coverage output was omitted to keep the workspace responsive.\n\n"));
        // 119,999 times "x" and one "y", 120,000 in all. The "y" marks the end, which is the part
        // that has to survive a cut.
        const QString exact = QString(limit - 1, u'x') + u'y';
        QTest::newRow("exactly the limit") << exact << exact;
        // One character over the limit: the leading "a" goes and the last 120,000 stay. The prefix
        // comes on top, so what is published is longer than the limit itself.
        QTest::newRow("one more keeps the end") << (u'a' + exact) << (prefix + exact);
        QTest::newRow("empty") << QString() << QString();
        // "e" and a combining acute accent: one character the user sees, two units.
        const QString accent = QStringLiteral("e\u0301");
        const QString clusters = accent.repeated(limit);
        // The limit counts characters as the user sees them, not UTF-16 units: this text has
        // 240,000 units but 120,000 clusters, and so passes uncut.
        QTest::newRow("clusters, exactly the limit") << clusters << clusters;
        QTest::newRow("clusters, one more, never split") << (QStringLiteral("a\u0301") + clusters) << (prefix + clusters);
        const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");  // a flag: four units, one cluster
        // One "z", one flag and 119,999 "x" make 120,001 clusters, so only the "z" goes. Counting
        // units from the end would cut into the flag.
        QTest::newRow("a cluster at the cut stays whole")
            << (QStringLiteral("z") + flag + QString(limit - 1, u'x')) << (prefix + flag + QString(limit - 1, u'x'));
    }
    void coverageOutputCap()
    {
        QFETCH(QString, output);
        QFETCH(QString, published);
        QCOMPARE(CorvelTestReports::capCoverageOutput(output), published);
    }

    void coverageRows_data()
    {
        QTest::addColumn<QString>("line");
        // An empty optional means that the line is not a coverage row; the parser reports this
        // instead of returning an entry with zeros in it.
        QTest::addColumn<std::optional<CorvelCoverageEntry>>("entry");
        using Entry = std::optional<CorvelCoverageEntry>;
        QTest::newRow("plain") << "calc.py 5 1 80% 4" << Entry(CorvelCoverageEntry{"calc.py", 5, 1, 80, "4"});
        QTest::newRow("plain, nothing missing") << "calc.py 5 0 100%" << Entry(CorvelCoverageEntry{"calc.py", 5, 0, 100, ""});
        // The branch counts 2 and 1 are read past and not stored. The percentage is the one
        // printed, which includes branches: (5 + 1) / (5 + 2) is 86%, though no statement was
        // missed.
        QTest::newRow("branch columns")
            << "pkg/calc.py      5      0      2      1    86%   3->5"
            << Entry(CorvelCoverageEntry{"pkg/calc.py", 5, 0, 86, "3->5"});
        // The Missing column has spaces of its own, so everything after the percentage belongs to
        // it and must come back as one text.
        QTest::newRow("branch columns, lines and arcs")
            << "app.py 40 3 12 2 89% 7, 22->24, 30-31"
            << Entry(CorvelCoverageEntry{"app.py", 40, 3, 89, "7, 22->24, 30-31"});
        QTest::newRow("branch columns, nothing missing") << "app.py 4 0 2 0 100%"
                                                         << Entry(CorvelCoverageEntry{"app.py", 4, 0, 100, ""});
        QTest::newRow("branch header") << "Name Stmts Miss Branch BrPart Cover Missing" << Entry();
        // The percent sign is what shows which column holds the coverage. Without it the line is
        // refused, even though its last field is a number.
        QTest::newRow("branch columns without percent") << "app.py 4 0 2 0 100" << Entry();
        QTest::newRow("branch count not a number") << "app.py 4 0 two 0 100%" << Entry();
        // Five fields would be enough for a plain row, but the fourth, "2", has no percent sign,
        // and a branch row needs a sixth field for its percentage.
        QTest::newRow("too short for branch columns") << "app.py 4 0 2 0" << Entry();
    }
    void coverageRows()
    {
        QFETCH(QString, line);
        QFETCH(std::optional<CorvelCoverageEntry>, entry);
        QCOMPARE(CorvelTestReports::parseCoverageRow(line), entry);
    }

    // A whole branch report becomes rows and a total; the arc in Missing
    // makes no missed-line mark.
    void branchReport()
    {
        const QString report = QStringLiteral(
            "Name                Stmts   Miss Branch BrPart  Cover   Missing\n"
            "---------------------------------------------------------------\n"
            "calc.py                 5      0      2      1    86%   3->5\n"
            "tests/test_x.py        10      2      0      0    80%   8-9\n"
            "---------------------------------------------------------------\n"
            "TOTAL                  15      2      2      1    84%\n");
        const QList<CorvelCoverageEntry> entries =
            CorvelTestReports::parseCoverageReport(report, QUrl::fromLocalFile(QStringLiteral("/p")));
        // The header and the dashed lines give no entries. The total shows 87 and not the printed
        // 84%: with 2 of 15 statements missed, 13 / 15 is 86.7%, which leaves the branches out.
        QCOMPARE(entries, (QList<CorvelCoverageEntry>{{"calc.py", 5, 0, 86, "3->5"},
                                                      {"tests/test_x.py", 10, 2, 80, "8-9"},
                                                      {"TOTAL", 15, 2, 87, ""}}));
        const auto lines = CorvelTestReports::coverageLineDataFromReport(
            entries, [](const QString&) { return std::optional<qint64>(100); });
        QCOMPARE(lines.value("calc.py").uncovered, QSet<qint64>{});
        // A range includes both its ends, so "8-9" marks two lines, which agrees with the 2 missed
        // statements in that row.
        QCOMPARE(lines.value("tests/test_x.py").uncovered, (QSet<qint64>{8, 9}));
    }

    void showCoverageInEditor()
    {
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        QSignalSpy changed(&model->testing(), &CorvelTestingController::changed);
        model->testing().setShowCoverageInEditor(true);
        QVERIFY(model->testing().state().showCoverageInEditor);
        QCOMPARE(changed.count(), qsizetype(1));
        // Setting the value it already has must not announce again, so the count stays at 1 and
        // views are not woken for nothing.
        model->testing().setShowCoverageInEditor(true);
        QCOMPARE(changed.count(), qsizetype(1));
    }
};

CORVEL_TEST_CLASS(TestTestingRules)
#include "tst_testing_rules.moc"
