// The testing controller on its own: what its entries publish, when it
// announces a change, how a selection's run keeps the other rows, and when
// the editor's coverage marks are shown; the profiler rows' decoding.
#include "CorvelTest.h"
#include "CorvelTestingController.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace {

// Fills in three fields and leaves the others at their defaults, so whole results can be compared
// with one another. relativePath is the part of the id before the first "::": "t.py::a" gives
// "t.py".
CorvelTestCaseResult row(const QString& id, const QString& status)
{
    CorvelTestCaseResult result;
    result.id = id;
    result.relativePath = id.section(QStringLiteral("::"), 0, 0);
    result.status = status;
    return result;
}

using Rows = QList<CorvelTestCaseResult>;
using Step = std::function<void(CorvelTestingController&)>;

const QUrl kProject = QUrl::fromLocalFile(QStringLiteral("/work/project"));

// A controller whose window is `project` at the editor revision `revision`.
struct Controller {
    int revision = 1;
    // The second lambda captures this and reads revision each time it is called, so a test that
    // raises revision afterwards changes what the controller sees, as an edit in the window would.
    CorvelTestingController controller{{[] { return kProject; }, [this] { return revision; }}};
};

}  // namespace

// Lets QVariant hold a Step, which the data table's column and QFETCH rely on. The macro has to
// stand outside any namespace, hence its place after the unnamed one.
Q_DECLARE_METATYPE(Step)

class TestTestingController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each entry, given the same input twice, announces one change; an
    // entry that changes nothing announces none.
    void changedOnlyOnARealChange_data()
    {
        QTest::addColumn<Step>("step");
        // The total number of signals expected after the first call. The second call must leave
        // that total as it is, so the column never holds 2.
        QTest::addColumn<int>("changes");
        const QHash<QString, CorvelCoverageLineData> marks{{QStringLiteral("a.py"), {{1}, {2}, {}}}};
        QTest::newRow("test output") << Step([](auto& c) { c.reportTestOutput(QStringLiteral("Stopping tests…")); })
                                     << 1;
        QTest::newRow("a run begins") << Step([](auto& c) { c.beginTestRun(false); }) << 1;
        QTest::newRow("a run fails") << Step([](auto& c) { c.failTestRun(QStringLiteral("no pytest")); }) << 1;
        QTest::newRow("a run reports")
            << Step([](auto& c) { c.finishTestRun(1, QStringLiteral("out"), {row("t.py::a", "FAILED")}, {}); }) << 1;
        // marks is captured by value because the step runs after this data function has returned,
        // when a reference to the local would dangle. The last argument is the editor revision the
        // marks belong to.
        QTest::newRow("coverage reports") << Step([marks](auto& c) {
            c.finishCoverageRun(0, QStringLiteral("report"), {{QStringLiteral("a.py"), 2, 1, 50, QStringLiteral("2")}},
                                marks, 1);
        }) << 1;
        QTest::newRow("coverage stopped") << Step([](auto& c) { c.finishStoppedCoverageRun(); }) << 1;
        QTest::newRow("marks switched on") << Step([](auto& c) { c.setShowCoverageInEditor(true); }) << 1;
        // The switch starts off in a new controller, so turning it off again changes nothing, and
        // even the first call stays silent.
        QTest::newRow("marks left off") << Step([](auto& c) { c.setShowCoverageInEditor(false); }) << 0;
        QTest::newRow("profiler begins") << Step([](auto& c) { c.beginProfilerRun(QStringLiteral("main.py")); }) << 1;
        QTest::newRow("nothing to clear") << Step([](auto& c) { c.clearProfilerResults(); }) << 0;
        QTest::newRow("empty output over empty output") << Step([](auto& c) { c.reportProfilerOutput({}); }) << 0;
    }
    void changedOnlyOnARealChange()
    {
        QFETCH(Step, step);
        QFETCH(int, changes);
        Controller window;
        QSignalSpy changed(&window.controller, &CorvelTestingController::changed);
        step(window.controller);
        QCOMPARE(changed.count(), changes);
        // A copy, not a reference: the comparison at the end must hold the state after the first
        // call against the state after the second, not the state against itself.
        const CorvelWorkspaceTestingState once = window.controller.state();
        step(window.controller);
        // The spy's count is cumulative, so the same number as before means that the repeated call
        // announced nothing.
        QCOMPARE(changed.count(), changes);
        QCOMPARE(window.controller.state(), once);
    }

    // A run of a selection keeps every row while it runs and replaces only
    // the rows it reported on; a run of the whole project starts afresh.
    void selectionRunMergesRows()
    {
        Controller window;
        CorvelTestingController& testing = window.controller;
        const Rows first{row("t.py::a", "FAILED"), row("t.py::b", "PASSED"), row("u.py::c", "FAILED")};
        testing.beginTestRun(false);
        testing.finishTestRun(1, QStringLiteral("first"), first, {});
        QCOMPARE(testing.state().testResults, first);

        testing.beginTestRun(true);
        QVERIFY(testing.state().testsRunning);
        QCOMPARE(testing.state().testOutput, QStringLiteral("Running selected tests…"));
        QCOMPARE(testing.state().testResults, first);
        // The first run ended with exit code 1. Beginning the next one clears it, so no stale code
        // stands beside a run still in progress.
        QVERIFY(!testing.state().testExitCode);
        // The last argument names the selection that ran. Only t.py::a is replaced, at its old
        // place in the list; the two other rows come from the first run.
        testing.finishTestRun(0, QStringLiteral("again"), {row("t.py::a", "PASSED")}, {QStringLiteral("t.py::a")});
        QCOMPARE(testing.state().testResults,
                 (Rows{row("t.py::a", "PASSED"), row("t.py::b", "PASSED"), row("u.py::c", "FAILED")}));
        QCOMPARE(testing.state().testExitCode, std::optional<qint64>(0));
        QVERIFY(!testing.state().testsRunning);
        // Still true although this run exited with 0: the answer comes from the merged rows, and
        // u.py::c failed in the first run and was not selected here.
        QVERIFY(testing.hasFailedTests());

        // A stopped selection has no exit code and still merges what it reported.
        testing.beginTestRun(true);
        // The selection is a file and not a test id, yet it covers u.py::c. With that row now
        // passing, no failed row is left in the merged list.
        testing.finishTestRun(std::nullopt, QStringLiteral("stopped"), {row("u.py::c", "PASSED")},
                              {QStringLiteral("u.py")});
        QVERIFY(!testing.state().testExitCode);
        QVERIFY(!testing.hasFailedTests());
        QCOMPARE(testing.state().testResults.size(), qsizetype(3));

        testing.beginTestRun(false);
        QCOMPARE(testing.state().testOutput, QStringLiteral("Discovering tests…"));
        // A whole-project run drops the old rows when it begins, not when it finishes, unlike the
        // selection above, which keeps them on show.
        QVERIFY(testing.state().testResults.isEmpty());
        testing.finishTestRun(0, QStringLiteral("whole"), {row("v.py::d", "PASSED")}, {});
        QCOMPARE(testing.state().testResults, (Rows{row("v.py::d", "PASSED")}));
    }

    // The marks are there for the views the change wakes, only on the text
    // they were measured on, and gone as soon as another run begins or a run
    // ends without them.
    void coverageMarksFollowTheMeasuredText()
    {
        Controller window;
        CorvelTestingController& testing = window.controller;
        // The path takes a detour through "..", while the marks are keyed "app/core.py". The
        // lookup must therefore normalise the path before it makes it relative to the project.
        const QUrl file = QUrl::fromLocalFile(QStringLiteral("/work/project/app/../app/core.py"));
        const QHash<QString, CorvelCoverageLineData> marks{{QStringLiteral("app/core.py"), {{1, 3}, {4}, {2}}}};
        testing.setShowCoverageInEditor(true);
        // window is captured by reference, so each call stamps the marks with the revision of that
        // moment: 1 at first, 2 after the edit below.
        const auto finish = [&] { testing.finishCoverageRun(0, QStringLiteral("report"), {}, marks, window.revision); };

        QSet<qint64> seenOnChange;
        // The slot overwrites seenOnChange at each signal, so the value left is the one from the
        // last change. It can be {4} only if the marks were stored before the signal went out.
        const QMetaObject::Connection seen = connect(&testing, &CorvelTestingController::changed, this, [&] {
            seenOnChange = testing.coverageLineData(file).uncovered;
        });
        testing.beginCoverageRun(true);
        finish();
        disconnect(seen);
        QCOMPARE(seenOnChange, QSet<qint64>{4});
        QCOMPARE(testing.coverageEditorRevision(), std::optional<int>(1));
        QCOMPARE(testing.coverageLineData(file).partial, QSet<qint64>{2});
        // A file outside the project has none.
        QCOMPARE(testing.coverageLineData(QUrl::fromLocalFile(QStringLiteral("/work/projectx/app/core.py"))),
                 CorvelCoverageLineData{});

        testing.setShowCoverageInEditor(false);
        QCOMPARE(testing.coverageLineData(file), CorvelCoverageLineData{});
        testing.setShowCoverageInEditor(true);

        ++window.revision;  // an edit
        // The marks were measured at revision 1 and the window is now at 2, so they are withheld
        // although no run has begun or ended.
        QCOMPARE(testing.coverageLineData(file), CorvelCoverageLineData{});
        finish();
        QCOMPARE(testing.coverageLineData(file).covered, (QSet<qint64>{1, 3}));

        // false asks for the current file only, which the state reports as coverageIsCurrentFile.
        // The revision has not moved since the last finish, so it is the beginning itself that
        // removes the marks.
        testing.beginCoverageRun(false);
        QVERIFY(testing.state().coverageIsCurrentFile);
        QCOMPARE(testing.coverageLineData(file), CorvelCoverageLineData{});
        // Puts marks back, so that the failure on the next line has something to remove; the same
        // is done again before the stop.
        finish();
        testing.failCoverageRun(QStringLiteral("coverage is not installed"));
        QCOMPARE(testing.coverageLineData(file), CorvelCoverageLineData{});
        QVERIFY(!testing.coverageEditorRevision());
        finish();
        testing.finishStoppedCoverageRun();
        QCOMPARE(testing.coverageLineData(file), CorvelCoverageLineData{});
        QCOMPARE(testing.state().coverageOutput, QStringLiteral("Coverage stopped."));
    }

    void profilerEntriesNeedEveryKey()
    {
        QJsonObject row{{QStringLiteral("file"), QStringLiteral("a.py")}, {QStringLiteral("line"), 3},
                        {QStringLiteral("function"), QStringLiteral("f")}, {QStringLiteral("calls"), 2},
                        {QStringLiteral("primitiveCalls"), 2}, {QStringLiteral("totalTime"), 0.5},
                        {QStringLiteral("cumulativeTime"), 1.25}};
        const auto entry = CorvelProfilerEntry::fromJson(row);
        QCOMPARE(entry->id(), QStringLiteral("a.py:3:f"));
        QCOMPARE(entry->cumulativeTime, 1.25);
        // The six other keys are still there: one missing key is enough to reject the entry,
        // rather than have it read as zero.
        row.remove(QStringLiteral("primitiveCalls"));
        QVERIFY(!CorvelProfilerEntry::fromJson(row));
    }

    // Without runs installed every action does nothing and a stop completes.
    void actionsWithoutRuns()
    {
        Controller window;
        CorvelTestingController& testing = window.controller;
        QSignalSpy changed(&testing, &CorvelTestingController::changed);
        testing.runProjectTests();
        testing.runSingleTest(QStringLiteral("t.py::a"));
        testing.runCoverage(true);
        testing.runProfiler();
        // Each stop returns a future that is already finished, so a caller that waits for it
        // before going on is not held up when nothing runs.
        QVERIFY(testing.stopTests().isReady());
        QVERIFY(testing.stopCoverage().isReady());
        QVERIFY(testing.stopProfiler().isReady());
        QCOMPARE(changed.count(), 0);
    }
};

CORVEL_TEST_CLASS(TestTestingController)
#include "tst_testing_controller.moc"
