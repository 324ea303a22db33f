// The terminal sessions of the results dock and the Python Console's stop:
// which sessions end and stay queued for closing, and which actions
// announce the terminal state.
#include "CorvelControllerTestAccess.h"
#include "CorvelTerminalController.h"
#include "CorvelTest.h"

#include "WorkspaceTestSupport.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using Surface = CorvelResultsSurface;

// Each test builds its own fixture and model, then drives the controller that the model owns. The
// fixture's terminals object is the far end: a test writes to its running set to say that a
// session is live, and reads its interrupted list to see what the controller passed on.
class TestWorkspaceTerminals : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stoppedSessionsStayQueuedForClosing()
    {
        // Declared before the model, so it is destroyed after it.
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        CorvelTerminalController& terminals = model->terminals();

        // A surface's session is ended and its id stays queued for closing.
        terminals.startTerminalSession(Surface::terminal, false);
        terminals.stopTerminalSession(Surface::terminal);
        QVERIFY(terminals.teardownTerminalSessionIDs().contains(u"session-terminal"_s));
        terminals.stopTerminalSession(Surface::terminal);  // a second stop is harmless
        // The second stop must not queue the same id again: two stops, one entry.
        QCOMPARE(terminals.teardownTerminalSessionIDs().size(), qsizetype(1));
        // Taken after the terminal's stops, so the comparison below sees only the stop of a
        // surface without a session.
        const int revision = terminals.state().terminalRevision;
        terminals.stopTerminalSession(Surface::debug);  // never had one
        QCOMPARE(terminals.state().terminalRevision, revision);

        // Stopping the Python Console.
        terminals.startTerminalSession(Surface::console, false);
        // Starting the session does not rely on this entry; the test marks the console as running
        // by hand before it stops it.
        fixture.terminals->running.insert(Surface::console);
        terminals.stopPythonConsole();
        QVERIFY(terminals.teardownTerminalSessionIDs().contains(u"session-console"_s));
        QCOMPARE(terminals.state().state(Surface::console).variablesStatus,
                 u"Start a new Python Console to inspect variables."_s);

        // The window's tear-down ends every surface's session through the controller.
        terminals.startTerminalSession(Surface::debug, false);
        // Nothing else in this test ends the debug session just started, so its id can reach the
        // queue only through tearDown().
        model->tearDown();
        QVERIFY(terminals.teardownTerminalSessionIDs().contains(u"session-debug"_s));
    }

    // The terminal state is announced only when an action really changed it.
    void terminalStateSignalsOnlyRealChanges_data()
    {
        // consoleRuns starts a console session before the action, action picks the branch to run,
        // and signals tells whether one announcement is expected or none.
        QTest::addColumn<bool>("consoleRuns");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("signals");
        QTest::newRow("stop a console without a session") << false << u"stop console"_s << false;
        QTest::newRow("stop a running console") << true << u"stop console"_s << true;
        QTest::newRow("clear a surface's output") << false << u"clear"_s << true;
        QTest::newRow("stop a surface that never had a session") << false << u"stop debug"_s << false;
        // Interrupting and typing act on the session but leave the published state as it was, so
        // neither is announced.
        QTest::newRow("interrupt a session") << true << u"interrupt"_s << false;
        QTest::newRow("type into a session") << true << u"type"_s << false;
        QTest::newRow("publish the status the console shows") << false << u"same status"_s << false;
        QTest::newRow("publish another status") << false << u"other status"_s << true;
    }
    void terminalStateSignalsOnlyRealChanges()
    {
        QFETCH(bool, consoleRuns);
        QFETCH(QString, action);
        // With Qt's keyword macros on, signals would expand to an access specifier and could not
        // name a variable; this needs them off, as does the Q_SLOTS spelling.
        QFETCH(bool, signals);
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        CorvelTerminalController& terminals = model->terminals();
        if (consoleRuns) {
            terminals.startTerminalSession(Surface::console, false);
            fixture.terminals->running.insert(Surface::console);
        }
        // Read before anything is published, so writing it back changes no visible text.
        const QString shownStatus = terminals.state().state(Surface::console).variablesStatus;
        const auto publishStatus = [&](const QString& status) {
            updateTerminals(*model, [&](CorvelWorkspaceTerminalState& state) {
                state.terminalStates[Surface::console].variablesStatus = status;
            });
        };
        publishStatus(shownStatus);  // the console's state now exists
        // Created after the set-up, so announcements from starting the session or from the first
        // publish are not counted.
        QSignalSpy changed(&terminals, &CorvelTerminalController::changed);
        if (action == u"stop console"_s) {
            terminals.stopPythonConsole();
        } else if (action == u"clear"_s) {
            terminals.clearTerminalOutput(Surface::terminal);
        } else if (action == u"stop debug"_s) {
            terminals.stopTerminalSession(Surface::debug);
        } else if (action == u"interrupt"_s) {
            terminals.interruptTerminalSession(Surface::console);
            // Shows that the interrupt got through, so a count of zero cannot come from a call
            // that did nothing.
            QCOMPARE(fixture.terminals->interrupted, QList<Surface>{Surface::console});
        } else if (action == u"type"_s) {
            terminals.sendTerminalInput("x\r", Surface::console);
        } else if (action == u"same status"_s) {
            publishStatus(shownStatus);
        } else {
            // Takes any action name not matched above, here "other status"; the text must differ
            // from the shown status to count as a change.
            publishStatus(u"Python Console ready."_s);
        }
        // The count is exact: announcing one change twice fails as well.
        QCOMPARE(changed.count(), signals ? 1 : 0);
    }
};

CORVEL_TEST_CLASS(TestWorkspaceTerminals)

#include "tst_workspace_terminals.moc"
