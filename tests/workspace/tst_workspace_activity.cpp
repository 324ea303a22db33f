// What the window's Run/Stop and the debugger's commands read: whether
// anything runs, where the debugger stands, and the one Stop.
#include "CorvelControllerTestAccess.h"
#include "CorvelExecutionActivity.h"
#include "CorvelTest.h"
#include "CorvelControllerTestAccess.h"

#include "WorkspaceTestSupport.h"

#include <QTest>

using DebugState = CorvelWorkspaceDebugSession::State;

class TestWorkspaceActivity : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void debuggerActivity_data()
    {
        QTest::addColumn<DebugState>("state");
        QTest::addColumn<bool>("targetRuns");    // the debug surface's terminal process
        QTest::addColumn<QString>("location");   // where the debugger stopped, "" for nowhere
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("stoppedAtLocation");
        QTest::addColumn<bool>("inSelectedFile");  // a.py is selected
        QTest::newRow("idle with a stale location") << DebugState::idle << false << "a.py" << false << false << false;
        QTest::newRow("paused without a location") << DebugState::paused << false << "" << true << true << false;
        QTest::newRow("paused in the selected file") << DebugState::paused << false << "a.py" << true << true << true;
        QTest::newRow("running, location in another file") << DebugState::running << false << "b.py" << true << true << false;
        QTest::newRow("starting, nowhere yet") << DebugState::starting << false << "" << true << false << false;
        QTest::newRow("finished, target still runs") << DebugState::finished << true << "a.py" << true << true << true;
        QTest::newRow("failed, target gone") << DebugState::failed << false << "a.py" << false << false << false;
    }

    void debuggerActivity()
    {
        QFETCH(DebugState, state);
        QFETCH(bool, targetRuns);
        QFETCH(QString, location);
        QFETCH(bool, active);
        QFETCH(bool, stoppedAtLocation);
        QFETCH(bool, inSelectedFile);
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "x = 1\n");
        fixture.write(QStringLiteral("b.py"), "y = 2\n");
        const auto model = fixture.makeModel();
        model->openFile(fixture.url(QStringLiteral("a.py")));
        fixture.debugger->current = state;
        if (targetRuns) {
            fixture.terminals->running.insert(CorvelResultsSurface::debug);
        }
        if (!location.isEmpty()) {
            updateDebugging(*model, [&](CorvelWorkspaceDebugState& debug) {
                debug.location = CorvelDebugLocation{fixture.url(location), 1};
            });
        }
        QCOMPARE(model->activity().hasActiveExecution(), active);
        QCOMPARE(model->debugging().isStoppedAtLocation(), stoppedAtLocation);
        QCOMPARE(model->debugging().isLocationInSelectedFile(), inSelectedFile);

        fixture.terminals->stopped.clear();  // the model's own start stops sessions
        model->activity().stopActiveExecution();
        QCOMPARE(fixture.terminals->stopped.contains(CorvelResultsSurface::debug), active);
    }

    // With a script run, a test run and a debug session active, Stop starts
    // all three stops; the Python Console keeps running.
    void stopStartsEveryStop()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        QVERIFY(!model->activity().hasActiveExecution());
        fixture.terminals->running.insert(CorvelResultsSurface::console);
        QVERIFY(model->activity().pythonConsoleIsRunning());
        QVERIFY(!model->activity().hasActiveExecution());

        updateRun(*model, [](CorvelWorkspaceRunState& run) { run.isRunning = true; });
        updateTesting(*model, [](CorvelWorkspaceTestingState& testing) { testing.testsRunning = true; });
        fixture.debugger->current = DebugState::running;
        QVERIFY(model->activity().hasActiveExecution());
        fixture.terminals->stopped.clear();
        model->activity().stopActiveExecution();
        QCOMPARE(fixture.tests->stops, 1);
        QCOMPARE(fixture.runActions->forceStops, 1);
        QCOMPARE(fixture.terminals->stopped, QList<CorvelResultsSurface>{CorvelResultsSurface::debug});
        QVERIFY(model->activity().pythonConsoleIsRunning());
    }

    // The status strip's Run waits for the script run's end: the wait is
    // over at once without a run, and otherwise only once the run ends.
    void scriptRunEndedWaitsForTheRun()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        QVERIFY(model->activity().scriptRunEnded().isReady());

        updateRun(*model, [](CorvelWorkspaceRunState& run) { run.isRunning = true; });
        QVERIFY(model->activity().scriptIsRunning());
        QCoro::Task<> ending = model->activity().scriptRunEnded();
        QVERIFY(!ending.isReady());
        // A change of the run that leaves it running wakes the wait, which
        // goes on waiting.
        updateRun(*model, [](CorvelWorkspaceRunState& run) { run.output = QStringLiteral("working\n"); });
        QCoreApplication::processEvents();
        QVERIFY(!ending.isReady());
        updateRun(*model, [](CorvelWorkspaceRunState& run) { run.isRunning = false; });
        QTRY_VERIFY(ending.isReady());
    }
};

CORVEL_TEST_CLASS(TestWorkspaceActivity)

#include "tst_workspace_activity.moc"
