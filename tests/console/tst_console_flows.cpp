// The Python Console's flows on a real workspace model of a temporary
// project, with the terminal seam recorded: the launch and its refusals,
// refresh and set with their guards, running a file (saving first, the
// readiness waits and the restart), stopping, and pdb stop reports.
#include "CorvelControllerTestAccess.h"
#include "CorvelConsoleProtocol.h"
#include "CorvelExecutionActivity.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelTerminalController.h"
#include "CorvelPythonConsole.h"
#include "CorvelShellText.h"
#include "CorvelProjectStore.h"
#include "CorvelTest.h"

#include <QTest>
#include "ConsoleTestSupport.h"

namespace {

// The status expected once the console's ready marker has been read.
const QString ready = QStringLiteral("Python Console ready. Run a Python file to inspect its globals.");

}  // namespace

// Qt Test runs each private slot as a test; a slot ending in `_data` fills the table for the slot
// of the same name, which then runs once per row. Every test function builds its own
// ConsoleFixture, so sessions, recorded text and console state start fresh for each test and each
// row. Terminal output is simulated by handing text to consumeConsoleOutput(), whose return value
// is what is left to show.
class TestConsoleFlows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Follows one launch from the shell's markers through the typed line to the console's own
    // ready marker.
    void launchTypesOneBracketedLine()
    {
        ConsoleFixture fixture;
        fixture.openSession();
        // `A` comes from both the environment reply and the run, `R` from the reply alone. The
        // line expected below has A='run' and R='r', so the run's value wins over the reply's.
        fixture.environment.runEnvironmentVariables = QMap<QString, QString>{{"A", "reply"}, {"R", "r"}};
        CorvelConfiguredExecution execution;
        execution.configuration.environmentVariables = {{QStringLiteral("A"), QStringLiteral("run")}};
        // The task is kept rather than waited for, so that the shell's markers can be fed while
        // the launch is still pending. Waiting here first would end in the "did not become ready"
        // refusal that launchFailures checks. Both markers are cut from the shown text, which
        // leaves just the prompt `$ `.
        QCoro::Task<> launching = fixture.model->terminals().launchPythonConsole(QStringLiteral("live"), execution);
        // The shell's markers arrive through the read loop.
        QCOMPARE(fixture.model->terminals().consumeConsoleOutput(QStringLiteral("__CORVEL_SHELL_READY__\x1b[?2004h$ ")),
                 QStringLiteral("$ "));
        QCoro::waitFor(launching);
        QCOMPARE(fixture.terminals->written.size(), 1);
        // The interpreter path and the bootstrap code are quoted for the shell, so each reaches
        // `env` as one argument whatever characters it holds.
        const QString line = QStringLiteral("env A='run' R='r' '/venv/bin/python' -i -c ") +
                             CorvelShellText::quoted(CorvelConsoleProtocol::consoleBootstrapCommand());
        // Bracketed paste makes the shell's line editor take the text as one insertion instead of
        // acting on its characters as keys. The line goes through writeTerminalInput(), so it is
        // in `written` and not in `queued`.
        QCOMPARE(fixture.terminals->written.first().first, CorvelConsoleProtocol::bracketedPasteInput(line));
        QCOMPARE(fixture.terminals->written.first().second, QStringLiteral("live"));
        QVERIFY(fixture.state().suppressesCommandEcho);
        // The environment was asked for exactly once, with the interpreter selected in the
        // project.
        QCOMPARE(fixture.customPaths, (QList<std::optional<QString>>{fixture.model->projectStore().selectedCustomInterpreterPath()}));

        // The echo of the line stays hidden until the console is ready.
        QCOMPARE(fixture.model->terminals().consumeConsoleOutput(QStringLiteral("env A='run' ... exec(...)\r\n")), QString());
        // Only the marker is removed. The line end after it stays, so `\r\n>>> ` is shown and the
        // prompt starts on a line of its own.
        QCOMPARE(fixture.model->terminals().consumeConsoleOutput(QStringLiteral("__CORVEL_CONSOLE_READY__\r\n>>> ")),
                 QStringLiteral("\r\n>>> "));
        QVERIFY(fixture.state().bootstrapReady);
        QCOMPARE(fixture.state().variablesStatus, ready);
    }

    // Two ways for a variable to break out of the launch line, one through its name and one
    // through its value.
    void launchRefusesWhatTheShellWouldRun_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        // A name stands unquoted before the `=`, so the shell would read this one as an
        // assignment, then a `touch` command, then the start of another word.
        QTest::newRow("command in a name") << "X=1;touch /tmp/x;Y" << "1";
        // Quoting does not help here: ESC[201~ ends the paste for the line editor, so the rest
        // would count as typed keys and the `\r` as Enter.
        QTest::newRow("paste end in a value") << "X" << "\x1b[201~touch /tmp/x\r";
    }
    void launchRefusesWhatTheShellWouldRun()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        ConsoleFixture fixture;
        fixture.openSession();
        // The shell is marked ready beforehand, so an empty `written` can only come from the
        // refusal and not from a launch that gave up waiting.
        fixture.edit([](CorvelTerminalModeState& state) { state.shellReady = state.lineEditorReady = true; });
        CorvelConfiguredExecution execution;
        execution.configuration.environmentVariables = {{name, value}};
        QCoro::waitFor(fixture.model->terminals().launchPythonConsole(QStringLiteral("live"), execution));
        QVERIFY(fixture.terminals->written.isEmpty());
        QVERIFY(fixture.terminals->queued.isEmpty());
        // The sentence is made from the name alone. The value never gets into it, and the next
        // check makes sure that no escape character reaches the terminal.
        QCOMPARE(fixture.terminals->output, CorvelShellText::refusedVariableLine(name));
        QVERIFY(!fixture.terminals->output.contains(QChar(0x1b)));
        // Nothing was typed, so there is no echo to hide; suppression left on would swallow the
        // shell's next output.
        QVERIFY(!fixture.state().suppressesCommandEcho);
    }

    // Three failures in turn on one fixture: no ready shell, a failed write, and a failed
    // environment request. The state set for one step carries over to the next, so their order
    // matters.
    void launchFailures()
    {
        ConsoleFixture fixture;
        fixture.openSession();
        // A shell that never reports ready.
        QCoro::waitFor(fixture.model->terminals().launchPythonConsole(QStringLiteral("live"), std::nullopt));
        // No marker was fed and neither ready flag was set, so the launch used up its readiness
        // polls and gave up before writing.
        QCOMPARE(fixture.state().variablesStatus,
                 QStringLiteral("The project shell did not become ready. Try a new Python Console."));
        QVERIFY(fixture.terminals->written.isEmpty());

        // A failed write of the launch line shows its sentence.
        fixture.edit([](CorvelTerminalModeState& state) { state.shellReady = state.lineEditorReady = true; });
        // This stays set for the rest of the test. The last step is not affected, because it fails
        // before it writes anything.
        fixture.terminals->writeFailure = QStringLiteral("The session is gone.");
        QCoro::waitFor(fixture.model->terminals().launchPythonConsole(QStringLiteral("live"), std::nullopt));
        // The console says what it runs before it types the launch.
        QCOMPARE(fixture.terminals->output, fixture.model->activity().interpreterLine(QStringLiteral("/venv/bin/python")) +
                                                QStringLiteral("The session is gone.\n"));

        // A failed environment request: its sentence, nothing typed.
        fixture.terminals->output.clear();
        // Both records are emptied because the checks below compare the whole output and expect no
        // write at all.
        fixture.terminals->written.clear();
        // The fixture's own console always gets an environment back, so a second console with a
        // failing request is built on the same model. Its text still lands in the fixture's
        // recorded output.
        CorvelPythonConsole console(*fixture.model, [](QUrl, std::optional<QString>)
                                                        -> QCoro::Task<CorvelExternalHelperClient::Result<
                                                            CorvelExternalHelperClient::ProjectEnvironment>> {
            co_return tl::unexpected(CorvelExternalHelperError::terminalFailed(QStringLiteral("No interpreter.")));
        });
        // Called on the local console directly; going through terminals() would reach the
        // fixture's console instead.
        QCoro::waitFor(console.launch(QStringLiteral("live"), std::nullopt));
        QCOMPARE(fixture.terminals->output, QStringLiteral("No interpreter.\n"));
        QVERIFY(fixture.terminals->written.isEmpty());
    }

    // `bootstrapped` tells a running Python console from a session that is still a plain shell.
    // Both no session and a plain shell ask the user to start the console.
    void refreshGuards_data()
    {
        QTest::addColumn<bool>("session");
        QTest::addColumn<bool>("bootstrapped");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("typed");
        QTest::newRow("no session") << false << false << false << "Start Python Console before refreshing variables." << false;
        QTest::newRow("shell only") << true << false << false << "Start Python Console before refreshing variables." << false;
        QTest::newRow("running") << true << true << true << "Variables are available after the current console run finishes."
                                 << false;
        QTest::newRow("ready") << true << true << false << "Refreshing variables…" << true;
    }
    // Unlike an edit of a variable that cannot be changed, a refused refresh always tells the user
    // why.
    void refreshGuards()
    {
        QFETCH(bool, session);
        QFETCH(bool, bootstrapped);
        QFETCH(bool, running);
        QFETCH(QString, status);
        QFETCH(bool, typed);
        ConsoleFixture fixture;
        if (session) {
            fixture.openSession();
        }
        fixture.edit([&](CorvelTerminalModeState& state) {
            state.bootstrapReady = bootstrapped;
            state.executionRunning = running;
        });
        const int revision = fixture.model->terminals().state().terminalRevision;
        fixture.model->terminals().refreshConsoleVariables();
        QCOMPARE(fixture.state().variablesStatus, status);
        // The revision rises for refusals as well, since each of them changes the status.
        QVERIFY(fixture.model->terminals().state().terminalRevision > revision);
        // The trailing `\r` is the Enter key that makes the console run the call.
        QCOMPARE(fixture.terminals->queued, typed ? QList<QByteArray>{"__corvel_vars()\r"} : QList<QByteArray>{});
        QCOMPARE(fixture.state().suppressesCommandEcho, typed);
    }

    // An empty status marks the variables that cannot be edited at all: those that are not global,
    // and functions, methods, classes and modules. They are refused silently, while a console that
    // is not ready for an edit gives a reason.
    void setGuards_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("session");
        QTest::addColumn<bool>("bootstrapped");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("status");  // empty: nothing changes at all
        const QString unchanged;
        QTest::newRow("local") << "int" << "local" << "value" << true << true << false << unchanged;
        QTest::newRow("function") << "function" << "global" << "function" << true << true << false << unchanged;
        // The category says "value" here, so the refusal has to come from the type: both fields
        // are looked at.
        QTest::newRow("method type") << "method" << "global" << "value" << true << true << false << unchanged;
        QTest::newRow("class") << "type" << "global" << "class" << true << true << false << unchanged;
        QTest::newRow("module") << "module" << "global" << "module" << true << true << false << unchanged;
        // The bootstrap flag alone is not enough; without a session the edit is refused even
        // though the flag is set.
        QTest::newRow("no session") << "int" << "global" << "value" << false << true << false
                                    << "Start Python Console before editing variables.";
        QTest::newRow("before the bootstrap") << "int" << "global" << "value" << true << false << false
                                              << "Start Python Console before editing variables.";
        QTest::newRow("running") << "int" << "global" << "value" << true << true << true
                                 << "Finish the current console run before editing global values.";
        // With empty columns the variable has neither scope nor category, and an edit is still
        // allowed.
        QTest::newRow("sent") << "int" << "" << "" << true << true << false << "Updating count…";
    }
    void setGuards()
    {
        QFETCH(QString, type);
        QFETCH(QString, scope);
        QFETCH(QString, category);
        QFETCH(bool, session);
        QFETCH(bool, bootstrapped);
        QFETCH(bool, running);
        QFETCH(QString, status);
        ConsoleFixture fixture;
        if (session) {
            fixture.openSession();
        }
        fixture.edit([&](CorvelTerminalModeState& state) {
            state.bootstrapReady = bootstrapped;
            state.executionRunning = running;
            // A known text to start from, so that an untouched status can be told from one that
            // was written again.
            state.variablesStatus = QStringLiteral("before");
        });
        const int revision = fixture.model->terminals().state().terminalRevision;
        // The table holds plain strings, so an empty one is turned into a missing scope or
        // category here.
        const CorvelConsoleVariable variable{QStringLiteral("count"), type, QStringLiteral("1"),
                                             scope.isEmpty() ? std::nullopt : std::optional<QString>(scope),
                                             category.isEmpty() ? std::nullopt : std::optional<QString>(category)};
        fixture.model->terminals().setConsoleVariable(variable, QStringLiteral("count + 1"));
        if (status.isEmpty()) {
            QCOMPARE(fixture.state().variablesStatus, QStringLiteral("before"));
            // A silent refusal leaves the revision alone too, so nothing is told to redraw.
            QCOMPARE(fixture.model->terminals().state().terminalRevision, revision);
        } else {
            QCOMPARE(fixture.state().variablesStatus, status);
        }
        // Only the last row expects this status, so it alone expects the call to be queued and its
        // echo hidden.
        const bool sent = status == QStringLiteral("Updating count…");
        QCOMPARE(fixture.terminals->queued,
                 sent ? QList<QByteArray>{CorvelConsoleProtocol::setVariableCall(QStringLiteral("count"), QStringLiteral("count + 1"))}
                      : QList<QByteArray>{});
        QCOMPARE(fixture.state().suppressesCommandEcho, sent);
    }

    // Takes one run from the request to its end marker, with a second request made in between.
    void runSendsTheFileOnceReady()
    {
        ConsoleFixture fixture;
        fixture.helperUp();
        fixture.openSession();
        fixture.edit([](CorvelTerminalModeState& state) { state.bootstrapReady = true; });
        CorvelConfiguredExecution execution;
        // The path takes a detour through `src/..` on purpose. The console state is expected to
        // name the file as main.py, while the payload is compared with a path made from the same
        // detour.
        execution.targetURL = fixture.workspace.url(QStringLiteral("src/../main.py"));
        execution.configuration.arguments = {QStringLiteral("--fast")};
        fixture.model->terminals().runInPythonConsole(execution);
        // Polled for, since the run may go on from the event loop after the call has returned.
        QTRY_COMPARE_WITH_TIMEOUT(fixture.terminals->queued.size(), 1, 5000);
        QCOMPARE(fixture.state().variablesStatus, QStringLiteral("Running main.py… Variables update before interactive input."));
        QVERIFY(fixture.state().executionRunning);
        QCOMPARE(fixture.state().pendingFileURL, std::optional<QUrl>(fixture.workspace.url(QStringLiteral("main.py"))));
        QVERIFY(fixture.state().suppressesCommandEcho);
        const QString path = fixture.workspace.path(QStringLiteral("src/../main.py"));
        // The console gets the run as one JSON object; a run without variables still sends an
        // empty `environment`.
        const QJsonObject payload{{"path", path},
                                  {"workingDirectory", fixture.workspace.projectPath()},
                                  {"arguments", QJsonArray{"--fast"}},
                                  {"environment", QJsonObject{}}};
        QCOMPARE(fixture.terminals->queued.first(), CorvelConsoleProtocol::runCall(payload));

        // A second run while this one executes only changes the status.
        fixture.model->terminals().runInPythonConsole(execution);
        // No end marker has been read yet, so executionRunning is still true. The queue keeps its
        // single entry, which shows that the second request was not stored for later either.
        QCOMPARE(fixture.state().variablesStatus,
                 QStringLiteral("Finish or interrupt the current console run before starting another."));
        QCOMPARE(fixture.terminals->queued.size(), 1);

        // The first block confirms the file; the end marker ends the run.
        fixture.model->terminals().consumeConsoleOutput(QStringLiteral("__CORVEL_EXECUTION_BEGIN__\r\n__CORVEL_VARIABLES_BEGIN__[]"
                                                           "__CORVEL_VARIABLES_END__\r\n__CORVEL_EXECUTION_END__\r\n"));
        // The variables block moved the file from pending to loaded. Its list was empty, `[]`,
        // which gives the "No user variables" sentence below instead of a table.
        QCOMPARE(fixture.state().loadedFileURL, std::optional<QUrl>(fixture.workspace.url(QStringLiteral("main.py"))));
        QVERIFY(!fixture.state().executionRunning);
        QCOMPARE(fixture.state().variablesStatus, QStringLiteral("No user variables are defined in main.py."));
    }

    // Checks the two obstacles in the order they are met: at first there is neither a helper nor a
    // session, and the message is about the helper.
    void runWithoutHelperOrConsole()
    {
        ConsoleFixture fixture;
        CorvelConfiguredExecution execution;
        execution.targetURL = fixture.workspace.url(QStringLiteral("main.py"));
        fixture.model->terminals().runInPythonConsole(execution);
        QCOMPARE(fixture.model->errorMessage(),
                 std::optional<QString>(QStringLiteral("Start Corvel Helper before using the project Python Console.")));
        // Cleared so that the wait below ends on the new message and not on the one just checked.
        fixture.model->setErrorMessage(std::nullopt);
        fixture.helperUp();
        // Showing the console asks for a session; none comes.
        fixture.terminals->startGivesSession = false;
        fixture.model->terminals().runInPythonConsole(execution);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.model->errorMessage().has_value(), 5000);
        // The `false` says that this was a plain start and not a restart.
        QVERIFY(fixture.terminals->starts.contains(std::pair{CorvelResultsSurface(CorvelResultsSurface::console), false}));
        QCOMPARE(fixture.model->errorMessage(),
                 std::optional<QString>(QStringLiteral("The project Python Console could not be started.")));
    }

    // The session is open but bootstrapReady is never set, so the readiness wait fails, the
    // console is restarted for the run, and the second wait fails as well.
    void aConsoleThatNeverBecomesReadyIsRestartedOnce()
    {
        ConsoleFixture fixture;
        fixture.helperUp();
        fixture.openSession();
        CorvelConfiguredExecution execution;
        execution.targetURL = fixture.workspace.url(QStringLiteral("main.py"));
        fixture.model->terminals().runInPythonConsole(execution);
        QTRY_COMPARE_WITH_TIMEOUT(fixture.state().variablesStatus,
                                  QStringLiteral("Python Console did not become ready. Start a new console and try again."),
                                  5000);
        // `starts` may hold other requests, so it is searched for the restart. `restartedFor` is
        // compared as a whole list below, and that is what catches a second restart.
        QVERIFY(fixture.terminals->starts.contains(std::pair{CorvelResultsSurface(CorvelResultsSurface::console), true}));
        // The new console is started for the run (its launch line takes the run's variables).
        QCOMPARE(fixture.terminals->restartedFor, QList<QUrl>{execution.targetURL});
        // The file is never typed into a console that is not ready, and neither echo hiding nor
        // the running flag may be left on, or the next run would be refused.
        QVERIFY(fixture.terminals->queued.isEmpty());
        QVERIFY(!fixture.state().suppressesCommandEcho);
        QVERIFY(!fixture.state().executionRunning);
    }

    // The console runs the file from disk, so a run must not go on when the editor's text could
    // not be saved.
    void aFailedSaveStopsTheRun()
    {
        ConsoleFixture fixture;
        fixture.workspace.write(QStringLiteral("main.py"), "old = 1\n");
        fixture.helperUp();
        fixture.openSession();
        fixture.edit([](CorvelTerminalModeState& state) { state.bootstrapReady = true; });
        const QUrl url = fixture.workspace.url(QStringLiteral("main.py"));
        attachWebEditor(*fixture.model, QStringLiteral("new = 2\n"));
        // The file is opened with the text it has on disk; the change reported next makes the
        // editor differ from it, which is what makes the model dirty.
        WorkspaceFixture::openLoaded(*fixture.model, url, QStringLiteral("old = 1\n"));
        fixture.model->editorContentDidChange(QStringLiteral("new = 2\n"), url);
        QVERIFY(fixture.model->isDirty());
        // The save is refused while the Git-updated file waits for a choice.
        fixture.model->updatePrompts([&](CorvelWorkspacePromptState& prompts) { prompts.gitFileReloadConflictURL = url; });
        CorvelConfiguredExecution execution;
        execution.targetURL = url;
        fixture.model->terminals().runInPythonConsole(execution);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.model->errorMessage().has_value(), 5000);
        QCOMPARE(*fixture.model->errorMessage(),
                 QStringLiteral("Choose whether to reload the Git-updated file or keep your editor changes before saving."));
        QVERIFY(fixture.terminals->queued.isEmpty());
        QVERIFY(!fixture.state().executionRunning);
        // The refused save left the file on disk as it was.
        QCOMPARE(fixture.workspace.read(QStringLiteral("main.py")), QByteArray("old = 1\n"));

        // Once saved, the run goes on.
        fixture.model->updatePrompts([](CorvelWorkspacePromptState& prompts) { prompts.gitFileReloadConflictURL = std::nullopt; });
        fixture.model->setErrorMessage(std::nullopt);
        fixture.model->terminals().runInPythonConsole(execution);
        QTRY_COMPARE_WITH_TIMEOUT(fixture.terminals->queued.size(), 1, 5000);
        // The new text is already on disk when the run has been queued, so the save came first.
        QCOMPARE(fixture.workspace.read(QStringLiteral("main.py")), QByteArray("new = 2\n"));
    }

    void stoppingSaysSo()
    {
        ConsoleFixture fixture;
        fixture.openSession();
        // The output ends in a prompt without a line end. The stop message is therefore expected
        // to begin with `\n`, so that it does not continue the prompt's line.
        fixture.terminals->output = QStringLiteral(">>> ");
        // A ready console with one variable, so that the checks below can see both being reset.
        fixture.edit([](CorvelTerminalModeState& state) {
            state.bootstrapReady = true;
            state.variables = {{QStringLiteral("x"), QStringLiteral("int"), QStringLiteral("1"), std::nullopt, std::nullopt}};
        });
        fixture.model->terminals().stopPythonConsole();
        QCOMPARE(fixture.terminals->output, QStringLiteral(">>> \nPython Console stopped.\n"));
        QCOMPARE(fixture.state().variablesStatus, QStringLiteral("Start a new Python Console to inspect variables."));
        QVERIFY(fixture.state().variables.isEmpty());
        QVERIFY(!fixture.state().bootstrapReady);
    }

    // A pdb stop report moves the editor when it is new, but must not pull the user back to the
    // same place while they look at another file.
    void pdbReportsOpenTheEditorOnce()
    {
        ConsoleFixture fixture;
        fixture.workspace.write(QStringLiteral("src/b.py"), "a = 1\nb = 2\nc = 3\n");
        const QUrl file = fixture.workspace.url(QStringLiteral("src/b.py"));
        fixture.model->debugging().trackDebugLocation(QStringLiteral("> src/b.py(3)<module>()\r\n-> c = 3\r\n(Pdb) "));
        QCOMPARE(fixture.model->debugging().state().location, std::optional<CorvelDebugLocation>(CorvelDebugLocation{file, 3}));
        QCOMPARE(fixture.model->selectedFileURL(), std::optional<QUrl>(file));
        // Seen again: nothing changes; once cleared, the same report opens again.
        fixture.model->openFile(fixture.workspace.url(QStringLiteral("other.py")));
        // This text holds no stop line of its own. The editor must stay on other.py, since the
        // location already stored is the one last reported.
        fixture.model->debugging().trackDebugLocation(QStringLiteral("p x\r\n1\r\n(Pdb) "));
        QVERIFY(fixture.model->selectedFileURL() != std::optional<QUrl>(file));
        // With the location gone, the next call has nothing to compare with. A bare line end is
        // then enough to open src/b.py again, so the report must still be remembered from the
        // earlier text.
        updateDebugging(*fixture.model, [&](CorvelWorkspaceDebugState& debug) { debug.location = std::nullopt; });
        fixture.model->debugging().trackDebugLocation(QStringLiteral("\r\n"));
        QCOMPARE(fixture.model->selectedFileURL(), std::optional<QUrl>(file));
    }
};

CORVEL_TEST_CLASS(TestConsoleFlows)
#include "tst_console_flows.moc"
