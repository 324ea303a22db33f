// Test, coverage and profiler runs of a project window, for real: the
// toolchain's pytest and coverage.py in embedded mode, and a .venv made from
// the system's python3 through the built corvel-helper; then the stop rules
// against a stand-in helper.
#include "CorvelTest.h"
#include "CorvelControllerTestAccess.h"

#include "CorvelExternalHelperClient.h"
#include "CorvelProjectToolExecutor.h"
#include "CorvelTestStates.h"
#include "CorvelWorkspaceProjectStatus.h"
#include "CorvelWorkspaceTestRuns.h"
#include "FakeHelper.h"
#include "HelperProgramFixture.h"
#include "TestingFixture.h"
#include "ToolsTestSupport.h"
#include "WorkspaceTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace TestingFixture;

namespace {

// In milliseconds, so three minutes. It is a ceiling for the waits on real pytest, coverage and
// profiler processes; QTRY_VERIFY_WITH_TIMEOUT goes on as soon as its condition holds, so a quick
// run costs no extra time.
constexpr int kRunTimeout = 180000;
// The command line expected in the task record of a whole-project run. stopAndCheck compares it
// for the embedded interpreter and for the .venv alike, so the recorded text must not depend on
// which interpreter ran.
const QString kProjectCommand = QStringLiteral("python -m pytest -vv --tb=short --durations=0");

// New models of the fixture get the real runs, through `client`.
void installRuns(CorvelExternalHelperClient* client)
{
    // The factory is process-wide and stays in place for later models until another test replaces
    // it or cleanupTestCase resets it. It keeps the bare `client` pointer, so the client has to
    // outlive the models built through it.
    CorvelWorkspaceSubsystems::installed().tests = [client](CorvelNativeWorkspaceModel& model) {
        return std::make_unique<CorvelWorkspaceTestRuns>(model, client);
    };
}

// Gives access to the run ids and the cancellation that the controller's interface does not show.
// The cast result is dereferenced unchecked, so the model must have been made after installRuns().
CorvelWorkspaceTestRuns& runsOf(CorvelNativeWorkspaceModel& model)
{
    return *dynamic_cast<CorvelWorkspaceTestRuns*>(model.testing().runs());
}

// A body that is not a JSON object comes back as an empty object. Looking up a key then gives an
// empty string or false, and the comparison in the test fails instead of the test crashing.
QJsonObject bodyOf(const CorvelXPCRequestFrame& frame)
{
    return QJsonDocument::fromJson(frame.body).object();
}

// Flattens the result rows to "name=STATUS" in the order the model holds them, so comparing two of
// these lists checks the order of the rows as well as their outcome.
QStringList statuses(const CorvelNativeWorkspaceModel& model)
{
    QStringList words;
    for (const CorvelTestCaseResult& row : model.testing().state().testResults) {
        words.append(row.name + u'=' + row.status);
    }
    return words;
}

// One row for each outcome the sample project produces, in row order. test_sleep passes here
// because the full runs are made before a test writes tests/SLEEP, the file that makes it wait.
const QStringList kAllStatuses{QStringLiteral("test_pass=PASSED"),  QStringLiteral("test_fail=FAILED"),
                               QStringLiteral("test_skip=SKIPPED"), QStringLiteral("test_error=ERROR"),
                               QStringLiteral("test_xfail=XFAIL"),  QStringLiteral("test_sleep=PASSED")};

}  // namespace

// One real helper process and its client are shared by the slots, while each slot builds its own
// fixture, project and model. Ids left active or stopped in the shared client would carry over
// into later slots, and stopsInTwoWindows() checks that none remain.
class TestTestRuns : public QObject {
    Q_OBJECT

    std::unique_ptr<HelperProgram> m_helper;
    // Connected to the real helper. It tracks a single active run, whichever window started it,
    // which is why the windows have to stop their runs by request id.
    std::unique_ptr<CorvelExternalHelperClient> m_client;
    // Points at a socket path inside m_nowhere where nothing listens, so a run that succeeds with
    // this client must have been made as a local process.
    std::unique_ptr<CorvelExternalHelperClient> m_noHelper;
    QTemporaryDir m_nowhere;

    // The fixture's model with the project written, its runs through `client`.
    std::unique_ptr<CorvelNativeWorkspaceModel> makeModel(WorkspaceFixture& fixture, CorvelExternalHelperClient* client)
    {
        // Order matters: the files are on disk before the model first reads the project, and the
        // factory is installed before the model is made, since a model made earlier would not get
        // these runs.
        writeProject(fixture.projectPath());
        installRuns(client);
        return fixture.makeModel();
    }

    // A model of the fixture's project in its .venv through the real helper.
    std::unique_ptr<CorvelNativeWorkspaceModel> makeHelperModel(WorkspaceFixture& fixture)
    {
        writeProject(fixture.projectPath());
        if (!makeVirtualEnvironment(fixture.projectPath())) {
            qWarning("the .venv could not be made");
            // A null result leaves the failure to the caller's QVERIFY. The macro cannot be used
            // here itself, because on failure it returns without a value and this function has to
            // return a pointer.
            return nullptr;
        }
        auto model = makeModel(fixture, m_client.get());
        useHelperEnvironment(*model);
        return model;
    }

    // A project window in a .venv whose interpreter is only a link, with a
    // stand-in helper that runs nothing; none when it cannot be set up.
    struct StandInWindow {
        FakeHelper fake;
        std::unique_ptr<CorvelExternalHelperClient> client;
        WorkspaceFixture fixture;
        std::unique_ptr<CorvelNativeWorkspaceModel> model;
    };
    std::unique_ptr<StandInWindow> standIn()
    {
        auto window = std::make_unique<StandInWindow>();
        if (!window->fake.listen()) {
            return nullptr;
        }
        window->client = std::make_unique<CorvelExternalHelperClient>(window->fake.socketPath());
        window->model = makeModel(window->fixture, window->client.get());
        // The folder has to exist first, as QFile::link creates the link but not its parents. The
        // project folder itself was written by makeModel() above.
        QDir().mkpath(window->fixture.path(QStringLiteral(".venv/bin")));
        if (!QFile::link(QStringLiteral("/usr/bin/python3"), window->fixture.path(QStringLiteral(".venv/bin/python")))) {
            return nullptr;
        }
        // Comes last, when the .venv it switches the window to has its interpreter in place.
        useHelperEnvironment(*window->model);
        return window;
    }

    // Finishes a test run, checking the published end state of a full run.
    static void checkFullRun(const CorvelNativeWorkspaceModel& model)
    {
        // A failed QCOMPARE returns from this function only; the calling slot goes on, though the
        // test is already marked as failed. With the rows compared first, a missing row leaves
        // here before the lookups below dereference its pointer.
        QCOMPARE(statuses(model), kAllStatuses);
        // pytest exits with 1 when the tests ran and some did not succeed, so this is the normal
        // end of the sample project and not a failure of the run itself.
        QCOMPARE(model.testing().state().testExitCode, std::optional<qint64>(1));
        const CorvelTestCaseResult* failed = result(model, QStringLiteral("test_fail"));
        QCOMPARE(failed->line, std::optional<qint64>(kFailingLine));
        QCOMPARE(failed->relativePath, QStringLiteral("tests/test_sample.py"));
        // A passing row has a duration but no line; the line number belongs to the place where a
        // failing test broke.
        QVERIFY(result(model, QStringLiteral("test_pass"))->duration.has_value());
        QVERIFY(!result(model, QStringLiteral("test_pass"))->line);
        // The two passes are test_pass and test_sleep; each of the other four sample tests
        // accounts for one of the remaining counts.
        QVERIFY(model.testing().state().testOutput.contains(QStringLiteral("1 failed, 2 passed, 1 skipped, 1 xfailed, 1 error")));
    }

    // Stops the project run under way and checks what a stopped run shows.
    static void stopAndCheck(CorvelNativeWorkspaceModel& model)
    {
        // Waits for the stop request only, not for the run. The process may still be ending when
        // this returns, so the running flag is polled separately before the final state is
        // checked.
        QCoro::waitFor(model.testing().stopTests());
        QTRY_VERIFY_WITH_TIMEOUT(!model.testing().state().testsRunning, 30000);
        // Only the end is compared: the output collected before the stop is kept and the notice is
        // appended to it.
        QVERIFY2(model.testing().state().testOutput.endsWith(QStringLiteral("\nTest run stopped.")),
                 qPrintable(model.testing().state().testOutput));
        // A stopped run shows no exit code, whatever its process returned. The record is where the
        // stop can be told apart from a failure, through `stopped`.
        QVERIFY(!model.testing().state().testExitCode);
        QCOMPARE(model.projectStore().project.lastTaskResult->stopped, std::optional(true));
        QCOMPARE(model.projectStore().project.lastTaskResult->commandLine, std::optional(kProjectCommand));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A failed check in initTestCase makes Qt Test skip the test slots, so none of them runs
        // with a null m_helper or m_client.
        ToolsTest::ensureInterpreter();
        m_helper = std::make_unique<HelperProgram>(QStringLiteral("testing"));
        QVERIFY2(m_helper->start(), qPrintable(m_helper->log()));
        m_client = std::make_unique<CorvelExternalHelperClient>(m_helper->socketPath());
        // The temporary folder is real but this file is never created in it, so connecting fails
        // at once on any machine.
        m_noHelper = std::make_unique<CorvelExternalHelperClient>(m_nowhere.filePath(QStringLiteral("no-helper.sock")));
    }
    void cleanupTestCase()
    {
        // Torn down in reverse order of use: first the factory that holds a bare client pointer,
        // then the client, then the helper process behind its socket.
        CorvelWorkspaceSubsystems::installed() = CorvelWorkspaceSubsystems{};
        m_client.reset();
        m_helper.reset();
    }

    // Embedded mode: the toolchain's pytest as a local process.
    void localRunsMergesAndStop()
    {
        WorkspaceFixture fixture;
        auto model = makeModel(fixture, m_noHelper.get());
        QCOMPARE(model->projectStore().project.interpreterMode, CorvelInterpreterMode::embedded);
        model->testing().runProjectTests();
        // No event loop has run since the start, so this and the next three checks prove that the
        // flag, the first text, the cancellation and the shown panel are set inside
        // runProjectTests() itself.
        QVERIFY(model->testing().state().testsRunning);
        QCOMPARE(model->testing().state().testOutput, QStringLiteral("Discovering tests…"));
        // A local run is stopped through this cancellation. A run in the helper has none and is
        // stopped by request id instead, as helperRunAndStop() checks.
        QVERIFY(runsOf(*model).testProcessCancellation());
        QCOMPARE(model->layout().resultsSurface, std::optional(CorvelResultsSurface::tests));
        // A second start changes nothing, not even the output.
        model->testing().runTests({QStringLiteral("-q")}, {});
        QCOMPARE(model->testing().state().testOutput, QStringLiteral("Discovering tests…"));
        QTRY_VERIFY_WITH_TIMEOUT(!model->testing().state().testsRunning, kRunTimeout);
        checkFullRun(*model);
        // Both handles are gone once the run has ended, so a later stop has no finished run to act
        // on.
        QVERIFY(!runsOf(*model).testRunID() && !runsOf(*model).testProcessCancellation());
        const auto record = model->projectStore().project.lastTaskResult;
        QVERIFY(record);
        QCOMPARE(record->task, CorvelProjectTask::test);
        QCOMPARE(record->commandLine, std::optional(kProjectCommand));
        QCOMPARE(record->exitCode, qint64(1));
        // `ok` follows the exit code: tests ran to the end, yet the record counts as not ok
        // because of the 1. `stopped` is present and false, which tells a run that ended by itself
        // from a stopped one.
        QVERIFY(!record->ok);
        QCOMPARE(record->stopped, std::optional(false));
        QCOMPARE(record->pythonExecutable, std::optional(CorvelProjectToolExecutor::kBundledPython));

        // "Run test_fail" once it passes: only its row changes.
        const QList<CorvelTestCaseResult> before = model->testing().state().testResults;
        // Edits the sample in place without adding or removing a line, so the positions of the
        // other tests stay as they were in the first run.
        write(fixture.path(QStringLiteral("tests/test_sample.py")),
              QByteArray(kTests).replace("value = 3", "value = 4"));
        const QString failing = QStringLiteral("tests/test_sample.py::test_fail");
        model->testing().runSingleTest(failing);
        QCOMPARE(model->testing().state().testOutput, QStringLiteral("Running selected tests…"));
        // A run of selected tests keeps the earlier rows on show while it works. A whole-project
        // run empties them instead, as helperRunAndStop() checks.
        QCOMPARE(model->testing().state().testResults, before);
        QTRY_VERIFY_WITH_TIMEOUT(!model->testing().state().testsRunning, kRunTimeout);
        QList<CorvelTestCaseResult> expected = before;
        QCOMPARE(model->testing().state().testResults.size(), expected.size());
        // Rows are matched by position and picked by id, so the merge must keep the order. Rows
        // outside the selection are compared as a whole and keep the data of the earlier run.
        for (qsizetype i = 0; i < expected.size(); ++i) {
            if (expected[i].id == failing) {
                QCOMPARE(model->testing().state().testResults[i].status, QStringLiteral("PASSED"));
                QVERIFY(!model->testing().state().testResults[i].line);
            } else {
                QCOMPARE(model->testing().state().testResults[i], expected[i]);
            }
        }
        // The exit code is that of the latest run alone: 0 for the one selected test, even though
        // the test_error row from the run before still shows ERROR.
        QCOMPARE(model->testing().state().testExitCode, std::optional<qint64>(0));

        // "Rerun Failed": the erroring test again with --last-failed.
        QVERIFY(model->testing().hasFailedTests());
        // test_fail has just passed, so the ERROR row is the only unsuccessful one left; it is
        // enough for the check above and for a rerun.
        model->testing().rerunFailedTests();
        QTRY_VERIFY_WITH_TIMEOUT(!model->testing().state().testsRunning, kRunTimeout);
        // The selection comes from pytest's own cache of failures and not from a list of ids. The
        // single run took test_fail out of that cache, and test_error stayed in because it was not
        // run again.
        QCOMPARE(model->projectStore().project.lastTaskResult->arguments,
                 std::optional(QStringList{"--last-failed", "-vv", "--tb=short", "--durations=0"}));
        QCOMPARE(result(*model, QStringLiteral("test_error"))->status, QStringLiteral("ERROR"));
        // The rerun reports one test, but the table keeps its size: the result is merged into the
        // old rows instead of replacing them.
        QCOMPARE(model->testing().state().testResults.size(), expected.size());
        QVERIFY2(model->testing().state().testOutput.contains(QStringLiteral("1 error")), qPrintable(model->testing().state().testOutput));
        QVERIFY(!model->testing().state().testOutput.contains(QStringLiteral("test_pass")));

        // Stop: the whole run reaches the sleeping test, which the stop ends.
        write(fixture.path(QStringLiteral("tests/SLEEP")), "");
        // The file written above makes test_sleep wait, which gives the stop a run that is certain
        // to be still going.
        model->testing().runProjectTests();
        // With -vv pytest prints a test's name before running it, so seeing the name means the run
        // has reached the sleeping test and not merely collected it.
        QTRY_VERIFY_WITH_TIMEOUT(model->testing().state().testOutput.contains(QStringLiteral("test_sleep")), kRunTimeout);
        QVERIFY(model->testing().state().testsRunning);
        stopAndCheck(*model);
    }

    // A .venv through the helper: the same results, the output growing live,
    // and a stop through the helper with this run's own request id.
    void helperRunAndStop()
    {
        WorkspaceFixture fixture;
        auto model = makeHelperModel(fixture);
        QVERIFY(model);
        model->testing().runProjectTests();
        // A run in the helper has no local process to cancel.
        QVERIFY(!runsOf(*model).testProcessCancellation());
        QTRY_VERIFY_WITH_TIMEOUT(!model->testing().state().testsRunning, kRunTimeout);
        checkFullRun(*model);
        const auto record = model->projectStore().project.lastTaskResult;
        // Embedded runs are recorded by their bundled interpreter; here the record names the .venv
        // folder the tests ran in.
        QCOMPARE(record->virtualEnvironment, std::optional(fixture.path(QStringLiteral(".venv"))));

        write(fixture.path(QStringLiteral("tests/SLEEP")), "");
        QStringList seen;
        // Connected before the start so that no text is missed. A copy is taken at every change
        // signal, whatever part of the state changed, so equal neighbours in the list are normal.
        connect(&model->testing(), &CorvelTestingController::changed, this,
                [&] { seen.append(model->testing().state().testOutput); });
        model->testing().runProjectTests();
        // Copied while the run is alive, so that it can still be looked up in the client after the
        // stop.
        const auto requestID = runsOf(*model).testRequestID();
        QVERIFY(requestID);
        // The live output shows the tests that ran before the sleeping one.
        QTRY_VERIFY_WITH_TIMEOUT(model->testing().state().testOutput.contains(QStringLiteral("test_xfail XFAIL")), kRunTimeout);
        QVERIFY(model->testing().state().testsRunning);
        // The output grows while the tests run, but the rows are filled only when the run has
        // ended.
        QVERIFY(model->testing().state().testResults.isEmpty());
        stopAndCheck(*model);
        // The client remembers a stopped id just until that run's end has been handled; nothing
        // may be left behind for later runs.
        QVERIFY(!m_client->stoppedRunIDs().contains(*requestID));
        // Live texts came before the stop.
        QStringList live;
        // Keeps the texts that already show test lines. This leaves out the opening text,
        // "Stopping tests…" and the final text with the stop notice, none of which has to continue
        // the text before it.
        for (const QString& text : seen) {
            if (text.contains(QStringLiteral("::test_")) && !text.contains(QStringLiteral("Test run stopped."))) {
                live.append(text);
            }
        }
        QVERIFY2(!live.isEmpty(), qPrintable(seen.join(QStringLiteral("\n----\n"))));
        // Each live text goes on from the one before, with nothing given twice.
        for (qsizetype i = 1; i < live.size(); ++i) {
            // An unchanged text passes too, since a string starts with itself; only lost,
            // reordered or rewritten output fails.
            QVERIFY2(live[i].startsWith(live[i - 1]), qPrintable(live[i]));
        }
        // The prefix check alone would accept a chunk appended twice, because the longer text
        // still starts with the shorter one. Counting a known line catches that.
        QCOMPARE(live.last().count(QStringLiteral("test_xfail XFAIL")), 1);
        // Counts list entries equal to this text, not texts containing it: while stopping, the
        // notice stands alone in place of the output.
        QCOMPARE(seen.count(QStringLiteral("Stopping tests…")), 1);
    }

    // Runs from the editor's gutter of a parametrised function and of a
    // class: the rows they cover take the run's outcome, and the summary
    // counts what the rows show.
    void gutterRunsOfParametrisedTestsAndClasses()
    {
        WorkspaceFixture fixture;
        const QByteArray tests = R"(import pytest

LIMIT = 0


def classify(n):
    return "small" if n < LIMIT else "large"


@pytest.mark.parametrize("n, word", [(1, "small"), (2, "small"), (3, "small"), (20, "large")])
def test_classify(n, word):
    assert classify(n) == word


class TestLimit:
    def test_positive(self):
        assert LIMIT > 0

    def test_above_five(self):
        assert LIMIT > 5


@pytest.mark.xfail(reason="was broken", strict=False)
def test_lucky():
    assert True
)";
        // With LIMIT = 0 no number is below the limit, so classify() answers "large" throughout.
        // The sets 1, 2 and 3 expect "small" and fail, and 20 expects "large" and passes. Both
        // class tests fail as well, since 0 is neither above 0 nor above 5.
        write(fixture.path(QStringLiteral("tests/test_calc.py")), tests);
        write(fixture.path(QStringLiteral("conftest.py")), "");
        QVERIFY(makeVirtualEnvironment(fixture.projectPath()));
        // This slot writes its own project, so it repeats the steps of makeHelperModel() in the
        // same order: files, .venv, factory, model, environment.
        installRuns(m_client.get());
        auto model = fixture.makeModel();
        useHelperEnvironment(*model);
        // Counts the rows anew at each call, adding each predicate's true as 1. Rows that are
        // neither passed nor failed add to neither number.
        const auto counts = [&] {
            int passed = 0;
            int failed = 0;
            for (const CorvelTestCaseResult& row : model->testing().state().testResults) {
                passed += CorvelTestStates::isPassed(row.status);
                failed += CorvelTestStates::isFailed(row.status);
            }
            return std::pair{passed, failed};
        };
        const QString file = QStringLiteral("tests/test_calc.py::");
        model->testing().runProjectTests();
        QTRY_VERIFY_WITH_TIMEOUT(!model->testing().state().testsRunning, kRunTimeout);
        // The indexes matter below: 0 to 3 are the parameter sets, 4 and 5 the class's methods, 6
        // the test that passes although marked xfail.
        const QStringList allRun{"test_classify[1-small]=FAILED", "test_classify[2-small]=FAILED",
                                 "test_classify[3-small]=FAILED", "test_classify[20-large]=PASSED",
                                 "TestLimit › test_positive=FAILED", "TestLimit › test_above_five=FAILED",
                                 "test_lucky=XPASS"};
        QCOMPARE(statuses(*model), allRun);
        // Two passes are test_classify[20-large] and the XPASS row; the five failures are three
        // parameter sets and the two class methods.
        QCOMPARE(counts(), (std::pair{2, 5}));

        // Starts from the original text each time, as replace() works on a copy. With LIMIT = 10
        // the sets 1, 2 and 3 become "small" and 20 stays "large", so all four pass.
        write(fixture.path(QStringLiteral("tests/test_calc.py")), QByteArray(tests).replace("LIMIT = 0", "LIMIT = 10"));
        // The id has no parameter part, so it covers four rows whose own ids go on with a bracket.
        // Matching rows by equal id alone would update none of them.
        model->testing().runSingleTest(file + QStringLiteral("test_classify"));
        QTRY_VERIFY_WITH_TIMEOUT(!model->testing().state().testsRunning, kRunTimeout);
        QVERIFY2(model->testing().state().testOutput.contains(QStringLiteral("4 passed")), qPrintable(model->testing().state().testOutput));
        QStringList afterFunction = allRun;
        // Only the first three rows change. The class tests would pass with the new limit too, but
        // they were not run and have to keep their FAILED.
        for (int i = 0; i < 3; ++i) {
            afterFunction[i].replace(QStringLiteral("FAILED"), QStringLiteral("PASSED"));
        }
        QCOMPARE(statuses(*model), afterFunction);
        // Three rows moved from failed to passed: 2 + 3 = 5 and 5 - 3 = 2.
        QCOMPARE(counts(), (std::pair{5, 2}));
        QCOMPARE(model->testing().state().testExitCode, std::optional<qint64>(0));

        // A class id covers its methods, here rows 4 and 5, and leaves the function's rows alone.
        model->testing().runSingleTest(file + QStringLiteral("TestLimit"));
        QTRY_VERIFY_WITH_TIMEOUT(!model->testing().state().testsRunning, kRunTimeout);
        QStringList afterClass = afterFunction;
        afterClass[4].replace(QStringLiteral("FAILED"), QStringLiteral("PASSED"));
        afterClass[5].replace(QStringLiteral("FAILED"), QStringLiteral("PASSED"));
        QCOMPARE(statuses(*model), afterClass);
        QCOMPARE(counts(), (std::pair{7, 0}));
        // The XPASS row does not count as failed, as the mark in the sample is not strict, so
        // there is nothing left to rerun.
        QVERIFY(!model->testing().hasFailedTests());

        // One parameter set dropped from the code: its row goes with the
        // function's next run.
        write(fixture.path(QStringLiteral("tests/test_calc.py")),
              QByteArray(tests).replace("LIMIT = 0", "LIMIT = 10").replace(", (20, \"large\")", ""));
        model->testing().runSingleTest(file + QStringLiteral("test_classify"));
        QTRY_VERIFY_WITH_TIMEOUT(!model->testing().state().testsRunning, kRunTimeout);
        // Index 3 is test_classify[20-large]. The run reports only three sets, and a covered row
        // it does not report is removed, while the class's rows and test_lucky, which it does not
        // cover, stay.
        afterClass.removeAt(3);
        QCOMPARE(statuses(*model), afterClass);
    }

    void coverageThroughTheHelper()
    {
        WorkspaceFixture fixture;
        auto model = makeHelperModel(fixture);
        QVERIFY(model);
        const QUrl calc = fixture.url(QStringLiteral("calc.py"));
        // The editor holds the same text as the file, so the marks read back below belong to an
        // unchanged document.
        WorkspaceFixture::openLoaded(*model, calc, QString::fromUtf8(kCalc));
        model->testing().setShowCoverageInEditor(true);
        model->testing().runCoverage(true);
        // Checked before any event loop runs: the text, the flag and the panel are set by the
        // start itself.
        QCOMPARE(model->testing().state().coverageOutput, QStringLiteral("Running coverage…"));
        QVERIFY(model->testing().state().coverageRunning);
        QCOMPARE(model->layout().resultsSurface, std::optional(CorvelResultsSurface::coverage));
        QTRY_VERIFY_WITH_TIMEOUT(!model->testing().state().coverageRunning, kRunTimeout);
        const auto& testing = model->testing().state();
        // The reference stays valid for the checks below because the run has ended; the output is
        // printed on failure to show why no table was read.
        QVERIFY2(!testing.coverageEntries.isEmpty(), qPrintable(testing.coverageOutput));
        QCOMPARE(testing.coverageExitCode, std::optional<qint64>(1));  // a test fails
        QCOMPARE(testing.coverageEntries.last().name, QStringLiteral("TOTAL"));
        const auto calcRow = std::find_if(testing.coverageEntries.cbegin(), testing.coverageEntries.cend(),
                                          [](const CorvelCoverageEntry& entry) { return entry.name == "calc.py"; });
        QVERIFY(calcRow != testing.coverageEntries.cend());
        // Every line ran, one branch did not: the branch columns were read.
        QCOMPARE(calcRow->missed, qint64(0));
        // No statement was missed, so a percentage below 100 can only come from the branch counts.
        QVERIFY2(calcRow->percent < 100, qPrintable(testing.coverageOutput));
        QCOMPARE(calcRow->missingLines, QStringLiteral("3->5"));
        // This notice is added when only the text table could be read. Its absence shows that the
        // detailed data arrived.
        QVERIFY(!testing.coverageOutput.contains(QStringLiteral("Detailed coverage data was unavailable")));
        const CorvelCoverageLineData marks = model->testing().coverageLineData(calc);
        QCOMPARE(marks.partial, QSet<qint64>{3});
        QCOMPARE(marks.covered, (QSet<qint64>{1, 2, 4, 5}));
        QVERIFY(marks.uncovered.isEmpty());
        // A keystroke hides the marks; the table stays.
        model->editorContentDidChange(QString::fromUtf8(kCalc) + u'\n', calc);
        // Compared with a default-made value, so covered and partial marks have to vanish too, not
        // just the uncovered ones.
        QCOMPARE(model->testing().coverageLineData(calc), CorvelCoverageLineData());
        QVERIFY(!model->testing().state().coverageEntries.isEmpty());
    }

    void coverageInEmbeddedMode()
    {
        WorkspaceFixture fixture;
        auto model = makeModel(fixture, m_noHelper.get());
        // The window is told that the tools are there. No .venv is made in this test; the run uses
        // the embedded interpreter.
        markTestToolsInstalled(*model);
        model->testing().runCoverage(true);
        QTRY_VERIFY_WITH_TIMEOUT(!model->testing().state().coverageRunning, kRunTimeout);
        const auto& testing = model->testing().state();
        QVERIFY2(!testing.coverageEntries.isEmpty(), qPrintable(testing.coverageOutput));
        // Line data is kept by path relative to the project, the same text as the name in the
        // table.
        QCOMPARE(testing.coverageLineData.value(QStringLiteral("calc.py")).partial, QSet<qint64>{3});
        const auto calcRow = std::find_if(testing.coverageEntries.cbegin(), testing.coverageEntries.cend(),
                                          [](const CorvelCoverageEntry& entry) { return entry.name == "calc.py"; });
        QVERIFY(calcRow != testing.coverageEntries.cend());
        QCOMPARE(calcRow->missingLines, QStringLiteral("3->5"));
    }

    void profilerThroughTheHelper()
    {
        WorkspaceFixture fixture;
        writeProject(fixture.projectPath());
        QVERIFY(makeVirtualEnvironment(fixture.projectPath()));
        // Installed before showFile() below, which makes the model.
        installRuns(m_client.get());
        // main.py open with an unsaved edit: the profile saves it first.
        const QString edited = QString::fromUtf8(kMain).replace(QStringLiteral("fact(12)"), QStringLiteral("fact(9)"));
        ShownFile shown = showFile(fixture, QStringLiteral("main.py"), kMain, edited);
        CorvelNativeWorkspaceModel& model = *shown.model;
        useHelperEnvironment(model);
        // Proves that the edit is really unsaved before the run; without it the check of the file
        // on disk further down would show nothing.
        QVERIFY(model.isDirty());
        model.testing().runProfiler();
        QCOMPARE(model.testing().state().profilerOutput, QStringLiteral("Profiling main.py…"));
        QVERIFY(model.testing().state().profilerRunning);
        QCOMPARE(model.layout().resultsSurface, std::optional(CorvelResultsSurface::profiler));
        model.testing().runProfiler();  // a second start changes nothing
        QCOMPARE(model.testing().state().profilerOutput, QStringLiteral("Profiling main.py…"));
        QTRY_VERIFY_WITH_TIMEOUT(!model.testing().state().profilerRunning, kRunTimeout);
        // The profiler runs the file from disk, so the editor's text has to be written first. The
        // output confirms it: 362880 is 9!, while the old text would have printed 12!, 479001600.
        QCOMPARE(fixture.read(QStringLiteral("main.py")), edited.toUtf8());
        const auto& testing = model.testing().state();
        QCOMPARE(testing.profilerOutput, QStringLiteral("362880"));
        QCOMPARE(testing.profilerExitCode, std::optional<qint64>(0));
        QVERIFY(testing.profilerDuration && *testing.profilerDuration >= 0);
        // The total counts every call, the primitive count leaves out recursive ones. They differ
        // only because fact() calls itself.
        QVERIFY(testing.profilerTotalCalls > testing.profilerPrimitiveCalls);
        QVERIFY(!testing.profilerEntries.isEmpty());
        // Each row is compared with its neighbour, which proves the whole table is sorted by
        // falling cumulative time; equal times are allowed.
        for (qsizetype i = 1; i < testing.profilerEntries.size(); ++i) {
            QVERIFY(testing.profilerEntries[i - 1].cumulativeTime >= testing.profilerEntries[i].cumulativeTime);
        }
        const auto fact = std::find_if(testing.profilerEntries.cbegin(), testing.profilerEntries.cend(),
                                       [](const CorvelProfilerEntry& entry) { return entry.function == "fact"; });
        QVERIFY(fact != testing.profilerEntries.cend());
        // fact(9) enters the function nine times: once from outside, which is the one primitive
        // call, and eight times through recursion.
        QCOMPARE(fact->calls, qint64(9));
        QCOMPARE(fact->primitiveCalls, qint64(1));
        QCOMPARE(fact->line, qint64(1));
        QVERIFY(fact->file.endsWith(QStringLiteral("main.py")));

        // Clearing empties everything but the running flag.
        model.testing().clearProfilerResults();
        QVERIFY(model.testing().state().profilerEntries.isEmpty());
        QVERIFY(model.testing().state().profilerOutput.isEmpty());
        QVERIFY(!model.testing().state().profilerDuration);
    }

    void profilerWithoutTarget()
    {
        WorkspaceFixture fixture;
        installRuns(m_client.get());
        auto model = fixture.makeModel();  // an empty project: nothing to profile
        const CorvelProfilerEntry kept{"/x.py", 1, "f", 1, 1, 0.5, 0.5};
        // Puts a row from an earlier profile in place. A refused start must leave it alone,
        // whereas a start that goes ahead has new results to show.
        updateTesting(*model, [&](CorvelWorkspaceTestingState& testing) { testing.profilerEntries = {kept}; });
        model->testing().runProfiler();
        // The panel opens even though nothing runs, since that is where the message is shown.
        QCOMPARE(model->layout().resultsSurface, std::optional(CorvelResultsSurface::profiler));
        QCOMPARE(model->testing().state().profilerOutput, QStringLiteral("Choose a Python script in the active run configuration."));
        QCOMPARE(model->testing().state().profilerEntries, QList<CorvelProfilerEntry>{kept});
        QVERIFY(!model->testing().state().profilerRunning);
    }

    // Coverage in one window and a profile in another, both in the helper:
    // each window's Stop ends its own run only.
    void stopsInTwoWindows()
    {
        WorkspaceFixture fixture;
        auto coverageWindow = makeHelperModel(fixture);
        QVERIFY(coverageWindow);
        // Makes the sample's test_sleep wait, so the coverage run cannot end by itself before it
        // is stopped.
        write(fixture.path(QStringLiteral("tests/SLEEP")), "");

        QTemporaryDir other;
        write(other.filePath(QStringLiteral("slow.py")), "import time\nprint('started', flush=True)\ntime.sleep(120)\n");
        QVERIFY(makeVirtualEnvironment(other.path()));
        auto profileWindow = std::make_unique<CorvelNativeWorkspaceModel>(QUrl::fromLocalFile(other.path()));
        // Waits until the new window has loaded its tree and made its first helper check, so that
        // the environment set next is not mixed up with work of its start.
        QTRY_VERIFY(!profileWindow->isTreeReloading() && profileWindow->helper().helperStatusChecked);
        useHelperEnvironment(*profileWindow);
        // The same text as in the file, so the profile starts without an unsaved edit.
        WorkspaceFixture::openLoaded(*profileWindow, QUrl::fromLocalFile(other.filePath(QStringLiteral("slow.py"))),
                                     QStringLiteral("import time\nprint('started', flush=True)\ntime.sleep(120)\n"));

        coverageWindow->testing().runCoverage(true);
        QVERIFY(coverageWindow->testing().state().coverageRunning);
        // Copied while the run is alive: the comparisons below need the id itself, not what the
        // window holds later.
        const QString coverageID = *runsOf(*coverageWindow).coverageRequestID();
        // The client takes up the run after the start has returned. Waiting here fixes the order,
        // so that the profile is certainly the later of the two.
        QTRY_COMPARE_WITH_TIMEOUT(m_client->activeRunID(), std::optional(coverageID), 30000);
        // The profile, started later, takes the client's single active run.
        profileWindow->testing().runProfiler();
        QVERIFY2(profileWindow->testing().state().profilerRunning, qPrintable(profileWindow->testing().state().profilerOutput));
        const QString profileID = *runsOf(*profileWindow).profilerRequestID();
        QCOMPARE(m_client->activeRunID(), std::optional(profileID));

        // The coverage window's Stop ends the coverage run, not the active
        // profile (asked again until the helper has started its process).
        QTRY_VERIFY_WITH_TIMEOUT((QCoro::waitFor(coverageWindow->testing().stopCoverage()),
                                  coverageWindow->testing().state().coverageOutput != "Coverage could not be stopped."),
                                 60000);
        // A confirmed stop does not end the run at once; the flag falls when the run's own answer
        // has come back.
        QTRY_VERIFY_WITH_TIMEOUT(!coverageWindow->testing().state().coverageRunning, 60000);
        QCOMPARE(coverageWindow->testing().state().coverageOutput, QStringLiteral("Coverage stopped."));
        QVERIFY(coverageWindow->testing().state().coverageEntries.isEmpty());
        QVERIFY(!coverageWindow->testing().state().coverageExitCode);
        // The other window's run and the client's active id are untouched, which shows that the
        // stop went by id and not to whatever was active.
        QVERIFY(profileWindow->testing().state().profilerRunning);
        QCOMPARE(m_client->activeRunID(), std::optional(profileID));

        // The macro evaluates its condition again at each poll, and the comma operator sends a
        // stop before looking at the text. So the request is repeated until the helper accepts it.
        QTRY_VERIFY_WITH_TIMEOUT((QCoro::waitFor(profileWindow->testing().stopProfiler()),
                                  profileWindow->testing().state().profilerOutput != "The profiler could not be stopped."),
                                 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!profileWindow->testing().state().profilerRunning, 60000);
        QVERIFY(profileWindow->testing().state().profilerEntries.isEmpty());
        QVERIFY(!m_client->activeRunID());
        // Both ids were noted as stopped along the way and dropped again when their runs ended.
        QVERIFY(m_client->stoppedRunIDs().isEmpty());
    }

    // The coverage rules around the helper's answers: a report without JSON,
    // a stop the helper does not confirm, then one it does, and the ids.
    void coverageStopsAndFallback()
    {
        const auto window = standIn();
        QVERIFY(window);
        // The package names arrive in mixed case here and in lower case in coverageRequestEdges();
        // the run has to start with both.
        const QByteArray environment =
            jsonText({{"ok", true}, {"projectPath", window->fixture.projectPath()}, {"pythonExecutable", "/venv/bin/python"},
                      {"venvExists", true}, {"installedPackages", QJsonArray{"Coverage", "PyTest"}}});
        // A text table with no JSON part. "ok" is false and the exit code is 1, as with failing
        // tests, but the table still has to be read.
        const QByteArray report = jsonText(
            {{"ok", false},
             {"exitCode", 1},
             {"stdout", "Name Stmts Miss Branch BrPart Cover Missing\ncalc.py 5 1 2 1 71% 4, 3->5\nTOTAL 5 1 2 1 71%\n"},
             {"stderr", ""}});
        // The handler reads both flags by reference at each request, so the test changes the
        // answers between steps by setting them.
        bool holdCoverage = false;
        bool confirmStop = false;
        window->fake.setHandler([&](const CorvelXPCRequestFrame& frame) -> std::optional<FakeReply> {
            if (frame.path.endsWith(QStringLiteral("v1/status"))) {
                return FakeReply{200, R"({"ok":true,"authenticated":true,"version":"1"})"};
            }
            if (frame.path.endsWith(QStringLiteral("v1/project/environment"))) {
                return FakeReply{200, environment};
            }
            if (frame.path.endsWith(QStringLiteral("v1/project/coverage"))) {
                return holdCoverage ? std::nullopt : std::optional(FakeReply{200, report});
            }
            if (frame.path.endsWith(QStringLiteral("v1/process/stop"))) {
                return FakeReply{200, confirmStop ? R"({"ok":true,"stopped":true,"message":"terminated"})"
                                                  : R"({"ok":true,"stopped":false,"message":"no such run"})"};
            }
            return FakeReply{404, {}};
        });

        window->model->testing().runCoverage(true);
        QTRY_VERIFY_WITH_TIMEOUT(!window->model->testing().state().coverageRunning, 30000);
        QVERIFY2(!window->model->testing().state().coverageEntries.isEmpty(), qPrintable(window->model->testing().state().coverageOutput));
        // The calc.py row keeps the table's 71, which counts branches: (4 + 1) of (5 + 2). The
        // expected TOTAL of 80 follows from statements alone: (5 - 1) of 5.
        QCOMPARE(window->model->testing().state().coverageEntries,
                 (QList<CorvelCoverageEntry>{{"calc.py", 5, 1, 71, "4, 3->5"}, {"TOTAL", 5, 1, 80, ""}}));
        QVERIFY(window->model->testing().state().coverageOutput.endsWith(
            QStringLiteral("\n\nDetailed coverage data was unavailable; the editor is showing missing lines only.")));
        // From "4, 3->5" only the plain number becomes an uncovered line; the branch entry names a
        // jump, not a line that was missed.
        QCOMPARE(window->model->testing().state().coverageLineData.value("calc.py").uncovered, QSet<qint64>{4});
        QCOMPARE(window->model->testing().state().coverageExitCode, std::optional<qint64>(1));

        holdCoverage = true;
        window->model->testing().runCoverage(true);
        // The rows and marks of the first run are cleared at the start, before the helper has
        // answered anything.
        QVERIFY(window->model->testing().state().coverageEntries.isEmpty());
        QVERIFY(window->model->testing().state().coverageLineData.isEmpty());
        // Once the request is held it is also the newest one received, so last() below is the
        // coverage request and not the environment query before it.
        QTRY_VERIFY(window->fake.heldCount() == 1);
        const QString requestID = bodyOf(window->fake.received().last()).value("requestID").toString();
        QCOMPARE(std::optional(requestID), runsOf(*window->model).coverageRequestID());
        QCoro::waitFor(window->model->testing().stopCoverage());
        // The helper answered but did not stop anything, so the window says so, keeps the run
        // going and does not note its id as stopped.
        QCOMPARE(window->model->testing().state().coverageOutput, QStringLiteral("Coverage could not be stopped."));
        QCOMPARE(bodyOf(window->fake.received().last()), (QJsonObject{{"requestID", requestID}}));
        QVERIFY(window->model->testing().state().coverageRunning);
        QVERIFY(!window->client->stoppedRunIDs().contains(requestID));

        confirmStop = true;
        QCoro::waitFor(window->model->testing().stopCoverage());
        QCOMPARE(window->model->testing().state().coverageOutput, QStringLiteral("Stopping coverage…"));
        QVERIFY(window->client->stoppedRunIDs().contains(requestID));
        // The answer is a full report with rows and an exit code. Because the id was noted as
        // stopped, the checks below expect all of it to be dropped.
        window->fake.answerHeld(0, 200, report);
        QTRY_VERIFY_WITH_TIMEOUT(!window->model->testing().state().coverageRunning, 30000);
        QCOMPARE(window->model->testing().state().coverageOutput, QStringLiteral("Coverage stopped."));
        QVERIFY(window->model->testing().state().coverageEntries.isEmpty());
        QVERIFY(!window->model->testing().state().coverageExitCode);
        QVERIFY(window->client->stoppedRunIDs().isEmpty());
    }

    // A helper-side test run whose stop the helper does not confirm goes on
    // under "Tests could not be stopped."; a confirmed stop ends it.
    void helperTestStopNotConfirmed()
    {
        const auto window = standIn();
        QVERIFY(window);
        // Two flags, because a confirmed stop does not end the run directly: the stop handler sets
        // `finished`, and the next read then reports that the run is over.
        bool confirmStop = false;
        bool finished = false;
        window->fake.setHandler([&](const CorvelXPCRequestFrame& frame) -> std::optional<FakeReply> {
            if (frame.path.endsWith(QStringLiteral("v1/status"))) {
                return FakeReply{200, R"({"ok":true,"authenticated":true,"version":"1"})"};
            }
            if (frame.path.endsWith(QStringLiteral("v1/python/run/start"))) {
                return FakeReply{200, R"({"ok":true,"runID":"R-1"})"};
            }
            if (frame.path.endsWith(QStringLiteral("v1/python/run/read"))) {
                return FakeReply{200, finished ? R"({"ok":true,"running":false,"exitCode":-15,"stdout":"","stderr":""})"
                                               : R"({"ok":true,"running":true,"stdout":"","stderr":""})"};
            }
            if (frame.path.endsWith(QStringLiteral("v1/process/stop"))) {
                finished = confirmStop;
                return FakeReply{200, confirmStop ? R"({"ok":true,"stopped":true,"message":"terminated"})"
                                                  : R"({"ok":true,"stopped":false,"message":"no such run"})"};
            }
            // Other requests get a bare success, so they do not get in the way of the run.
            return FakeReply{200, R"({"ok":true})"};
        });
        window->model->testing().runProjectTests();
        const auto requestID = runsOf(*window->model).testRequestID();
        QVERIFY(requestID);
        // Waits for the first read, which shows that the helper-side run has started. A stop sent
        // earlier would meet a run without an answer to its start.
        QTRY_VERIFY(window->fake.receivedPaths().join(u' ').contains(QStringLiteral("v1/python/run/read")));
        QCoro::waitFor(window->model->testing().stopTests());
        QCOMPARE(window->model->testing().state().testOutput, QStringLiteral("Tests could not be stopped."));
        QVERIFY(window->model->testing().state().testsRunning);
        // Collects the stop requests from everything received so far. The list grows over the
        // whole test, hence one entry here and two after the second stop.
        const auto stops = [&] {
            QList<QJsonObject> bodies;
            for (const CorvelXPCRequestFrame& frame : window->fake.received()) {
                if (frame.path.endsWith(QStringLiteral("v1/process/stop"))) {
                    bodies.append(bodyOf(frame));
                }
            }
            return bodies;
        };
        // The stop names the request id chosen on the window's side, not the "R-1" the helper gave
        // the run.
        QCOMPARE(stops(), (QList<QJsonObject>{{{"requestID", *requestID}}}));

        confirmStop = true;
        QCoro::waitFor(window->model->testing().stopTests());
        QTRY_VERIFY_WITH_TIMEOUT(!window->model->testing().state().testsRunning, 30000);
        // The run printed nothing, so the final text is the notice with its leading line break.
        // The earlier message about the failed stop is replaced, not kept in front of it.
        QCOMPARE(window->model->testing().state().testOutput, QStringLiteral("\nTest run stopped."));
        // The read answered with -15, which is not shown as the exit code of a stopped run.
        QVERIFY(!window->model->testing().state().testExitCode);
        QCOMPARE(window->model->projectStore().project.lastTaskResult->stopped, std::optional(true));
        QCOMPARE(stops().size(), qsizetype(2));
        // Stop with nothing running does nothing.
        QCoro::waitFor(window->model->testing().stopTests());
        QCOMPARE(stops().size(), qsizetype(2));
    }

    // The status strip's Stop of a project task it started through the
    // window's host: the helper is asked to stop that task's request alone;
    // an unconfirmed stop says so and the task goes on, a confirmed one
    // ends it as stopped. Nothing running: nothing is asked.
    void projectTaskStopThroughTheHost()
    {
        const auto window = standIn();
        QVERIFY(window);
        // The .venv here is only a link with no tools in it, so the window's snapshot is marked as
        // having mypy before the task is started.
        window->model->updateProject([](CorvelWorkspaceProjectState& project) {
            project.projectNeedSnapshot->projectToolStatus.mypyAvailable = true;
        });
        bool confirmStop = false;
        window->fake.setHandler([&](const CorvelXPCRequestFrame& frame) -> std::optional<FakeReply> {
            if (frame.path.endsWith(QStringLiteral("v1/status"))) {
                return FakeReply{200, R"({"ok":true,"authenticated":true,"version":"1"})"};
            }
            if (frame.path.endsWith(QStringLiteral("v1/project/task"))) {
                return std::nullopt;  // held until the test answers
            }
            if (frame.path.endsWith(QStringLiteral("v1/process/stop"))) {
                return FakeReply{200, confirmStop ? R"({"ok":true,"stopped":true,"message":"terminated"})"
                                                  : R"({"ok":true,"stopped":false,"message":"no such run"})"};
            }
            return FakeReply{200, R"({"ok":true})"};
        });
        const auto stops = [&] {
            QList<QJsonObject> bodies;
            for (const CorvelXPCRequestFrame& frame : window->fake.received()) {
                if (frame.path.endsWith(QStringLiteral("v1/process/stop"))) {
                    bodies.append(bodyOf(frame));
                }
            }
            return bodies;
        };
        CorvelWorkspaceProjectStatusHost host(*window->model);
        // Nothing is running yet: the answer is false and, as the next line checks, no request
        // goes to the helper.
        QVERIFY(!QCoro::waitFor(host.stopProjectTask()));
        QVERIFY(stops().isEmpty());

        // Not awaited here, because the helper's answer is held back and waiting would never end.
        // The task already runs up to its first wait, so the next line can see it as running, and
        // its outcome is fetched at the end.
        auto running = host.performProjectTask(CorvelProjectTask::mypy);
        QCOMPARE(window->model->diagnostics().runningProjectTask, std::optional(CorvelProjectTask::mypy));
        QTRY_COMPARE(window->fake.heldCount(), 1);
        const QString requestID = bodyOf(window->fake.received().last()).value("requestID").toString();
        QVERIFY(!requestID.isEmpty());
        // The id on the wire is the one the window keeps for the task, and it is separate from the
        // test run's: no tests count as running.
        QCOMPARE(std::optional(requestID), runsOf(*window->model).projectTaskRequestID());
        QVERIFY(!window->model->testing().state().testsRunning);

        // False means that the helper did not confirm. The request was sent all the same, and the
        // task stays the running one.
        QVERIFY(!QCoro::waitFor(host.stopProjectTask()));
        QCOMPARE(stops(), (QList<QJsonObject>{{{"requestID", requestID}}}));
        QCOMPARE(window->model->diagnostics().runningProjectTask, std::optional(CorvelProjectTask::mypy));

        confirmStop = true;
        // True comes back while the task's own request is still open; the task ends only with the
        // answer given below.
        QVERIFY(QCoro::waitFor(host.stopProjectTask()));
        QCOMPARE(stops().size(), qsizetype(2));
        QCOMPARE(stops().last(), (QJsonObject{{"requestID", requestID}}));
        window->fake.answerHeld(0, 200, jsonText({{"ok", false}, {"exitCode", -15}, {"stdout", ""}, {"stderr", ""}}));
        // The task object can only be moved, so it is handed over to the wait and not used again.
        const auto outcome = QCoro::waitFor(std::move(running));
        QVERIFY(outcome);
        QVERIFY(!window->model->diagnostics().runningProjectTask);
        QCOMPARE(window->model->projectStore().project.lastTaskResult->task, CorvelProjectTask::mypy);
        // The held answer itself says nothing about a stop, only a failure with an exit code. The
        // record is marked as stopped because of the confirmed stop before it.
        QCOMPARE(window->model->projectStore().project.lastTaskResult->stopped, std::optional(true));
        QVERIFY(!runsOf(*window->model).projectTaskRequestID());
        // With the task's id cleared, a further stop is again false and the number of requests
        // stays at two.
        QVERIFY(!QCoro::waitFor(host.stopProjectTask()));
        QCOMPARE(stops().size(), qsizetype(2));
    }

    // The profile's rows against a stand-in helper: equal cumulative times
    // keep the report's order, a stop the helper does not confirm says so,
    // and clearing during a run leaves the run to fill the table again.
    void profilerRulesWithStandIn()
    {
        const auto window = standIn();
        QVERIFY(window);
        WorkspaceFixture::openLoaded(*window->model, window->fixture.url(QStringLiteral("main.py")), QString::fromUtf8(kMain));
        // "first" and "second" share a cumulative time of 0.1 and stand on either side of "top"
        // with 0.2, so both the sorting and the order of equal rows can be seen in the result.
        const QJsonObject report{
            {"duration", 0.25},
            {"totalCalls", 7},
            {"primitiveCalls", 5},
            {"exitCode", 0},
            {"entries", QJsonArray{QJsonObject{{"file", "/p/a.py"}, {"line", 1}, {"function", "first"}, {"calls", 1},
                                               {"primitiveCalls", 1}, {"totalTime", 0.1}, {"cumulativeTime", 0.1}},
                                   QJsonObject{{"file", "/p/a.py"}, {"line", 5}, {"function", "top"}, {"calls", 1},
                                               {"primitiveCalls", 1}, {"totalTime", 0.0}, {"cumulativeTime", 0.2}},
                                   QJsonObject{{"file", "/p/a.py"}, {"line", 9}, {"function", "second"}, {"calls", 5},
                                               {"primitiveCalls", 3}, {"totalTime", 0.1}, {"cumulativeTime", 0.1}}}}};
        // The report travels in the program's standard output between two markers, after the
        // "hello" the program printed itself. The two have to be separated again.
        const QByteArray reply = jsonText({{"ok", true},
                                           {"exitCode", 0},
                                           {"stdout", QStringLiteral("hello\n__CORVEL_PROFILE_BEGIN__") +
                                                          QString::fromUtf8(QJsonDocument(report).toJson()) +
                                                          QStringLiteral("__CORVEL_PROFILE_END__\n")},
                                           {"stderr", ""}});
        window->fake.setHandler([&](const CorvelXPCRequestFrame& frame) -> std::optional<FakeReply> {
            if (frame.path.endsWith(QStringLiteral("v1/python/run"))) {
                return std::nullopt;  // held until the test answers
            }
            if (frame.path.endsWith(QStringLiteral("v1/process/stop"))) {
                return FakeReply{200, R"({"ok":true,"stopped":false,"message":"no such run"})"};
            }
            // One answer for the other paths, with the fields a status request needs.
            return FakeReply{200, R"({"ok":true,"authenticated":true,"version":"1"})"};
        });
        window->model->testing().runProfiler();
        QTRY_COMPARE(window->fake.heldCount(), 1);
        QCOMPARE(bodyOf(window->fake.received().last()).value("requestID").toString(), *runsOf(*window->model).profilerRequestID());
        QCoro::waitFor(window->model->testing().stopProfiler());
        QCOMPARE(window->model->testing().state().profilerOutput, QStringLiteral("The profiler could not be stopped."));
        QVERIFY(window->model->testing().state().profilerRunning);
        // Clearing during a run empties what is shown but leaves the running flag, so the answer
        // that follows is still taken up.
        window->model->testing().clearProfilerResults();
        QVERIFY(window->model->testing().state().profilerOutput.isEmpty());
        QVERIFY(window->model->testing().state().profilerRunning);
        window->fake.answerHeld(0, 200, reply);
        QTRY_VERIFY(!window->model->testing().state().profilerRunning);
        QStringList order;
        for (const CorvelProfilerEntry& entry : window->model->testing().state().profilerEntries) {
            order.append(entry.function);
        }
        // "top" moves to the front and the two equal rows stay as reported. A sort that is not
        // stable could swap "first" and "second".
        QCOMPARE(order, (QStringList{"top", "first", "second"}));
        // Markers, JSON and the trailing line break are cut away, leaving only what the program
        // printed.
        QCOMPARE(window->model->testing().state().profilerOutput, QStringLiteral("hello"));
        QCOMPARE(window->model->testing().state().profilerTotalCalls, qint64(7));
        QCOMPARE(window->model->testing().state().profilerPrimitiveCalls, qint64(5));
        QCOMPARE(window->model->testing().state().profilerDuration, std::optional(0.25));
        QCOMPARE(window->model->testing().state().profilerExitCode, std::optional<qint64>(0));
    }

    // The edge cases of the client's coverage request the other tests leave.
    void coverageRequestEdges()
    {
        // No window here: the client is called directly, so its refusals and the requests it sends
        // can be seen without the controller in between.
        FakeHelper fake;
        QVERIFY(fake.listen());
        CorvelExternalHelperClient client(fake.socketPath());
        const QUrl project = QUrl::fromLocalFile(QStringLiteral("/home/u/proj"));
        const QByteArray environment =
            jsonText({{"ok", true}, {"projectPath", "/home/u/proj"}, {"pythonExecutable", "/venv/bin/python"},
                      {"venvExists", true}, {"installedPackages", QJsonArray{"coverage", "pytest"}}});
        // The run's standard output is only white space and its .venv differs from anything the
        // environment answer names, which shows below where each field of the result is taken
        // from.
        fake.replyByPath({{"v1/project/environment", {200, environment}},
                          {"v1/project/coverage",
                           {200, R"({"ok":true,"exitCode":0,"stdout":" \n\n ","stderr":"only this","virtualEnvironment":"/v2"})"}}});
        // usePytest with a current file still names it.
        const auto withFile =
            QCoro::waitFor(client.runCoverage(project, QUrl::fromLocalFile("/home/u/proj/a/b.py"), true, std::nullopt));
        QVERIFY(withFile);
        QCOMPARE(bodyOf(fake.received().last()).value("currentFilePath").toString(), QStringLiteral("a/b.py"));
        QCOMPARE(bodyOf(fake.received().last()).value("usePytest").toBool(), true);
        // Blank standard output counts as none, so the error output is shown in its place. The
        // interpreter comes from the environment answer, the .venv from the run's own answer.
        QCOMPARE(withFile->output, QStringLiteral("only this"));
        QCOMPARE(withFile->pythonExecutable, QStringLiteral("/venv/bin/python"));
        QCOMPARE(withFile->virtualEnvironment, std::optional<QString>(QStringLiteral("/v2")));
        // The project folder itself, or a sibling sharing its prefix, is outside.
        for (const QString& outside : {QStringLiteral("/home/u/proj"), QStringLiteral("/home/u/project/a.py")}) {
            const qsizetype before = fake.received().size();
            const auto refused = QCoro::waitFor(client.runCoverage(project, QUrl::fromLocalFile(outside), false, std::nullopt));
            QCOMPARE(refused.error(), CorvelExternalHelperError::invalidResponse());
            QCOMPARE(fake.received().size(), before + 1);  // the environment only
        }
        // No file and no pytest: refused after the environment, before the run.
        const qsizetype before = fake.received().size();
        const auto noFile = QCoro::waitFor(client.runCoverage(project, std::nullopt, false, std::nullopt));
        QCOMPARE(noFile.error().message(), QStringLiteral("Open a Python file or install pytest before running coverage."));
        // mid(before) leaves only the requests of this call: a single one, the environment query
        // checked in the next line.
        QCOMPARE(fake.receivedPaths().mid(before).size(), qsizetype(1));
        QVERIFY(fake.receivedPaths().last().endsWith(QStringLiteral("v1/project/environment")));
        // A refused call must not leave an active run behind, or a later stop would aim at a run
        // that never started.
        QVERIFY(!client.activeRunID());
        // A run named by its caller keeps that id on the wire.
        const auto named = QCoro::waitFor(client.runCoverage(project, std::nullopt, true, std::nullopt, QStringLiteral("MY-ID")));
        QVERIFY(named);
        QCOMPARE(bodyOf(fake.received().last()).value("requestID").toString(), QStringLiteral("MY-ID"));
    }
};

// The class has Q_OBJECT and is defined in a .cpp file, so its moc output is included below, after
// the full definition; without it the meta-object would be missing at link time.
CORVEL_TEST_CLASS(TestTestRuns)
#include "tst_test_runs.moc"
