// What the Navigate to Help items do when chosen, on workspace models over
// temporary projects: editor command ids reaching the native editor, the
// workspace operations and seams they call, the prompts of the extractions
// and of Evaluate Expression, the Git operations they hand over, the run
// items acting on the active project, and the manual's address.
#include "CorvelApplicationCommands.h"
#include "CorvelBundle.h"
#include "CorvelControllerTestAccess.h"
#include "CorvelHelperSetupController.h"
#include "CorvelMenuOperations.h"
#include "CorvelNativeWorkspaceModelTestAccess.h"
#include "CorvelTest.h"
#include "GitTestSupport.h"
#include "CorvelGitRules.h"
#include "MenusTestSupport.h"
#include "WorkspaceTestSupport.h"

using MenusTest::focusedOn;
using MenusTest::item;

namespace {

// A project window showing `name` in the native editor.
struct Shown {
    // Owns the workspace. The tests declare their fixture before the Shown, so the model is
    // destroyed before the fixture it came from.
    std::unique_ptr<CorvelNativeWorkspaceModel> model;
    // Borrowed pointer: show() creates the coordinator with the model as its argument and nothing
    // here deletes it, so read it only while `model` is alive.
    FakeNativeCoordinator* editor = nullptr;
    QUrl url;
};

// Builds a window in the order the checks rely on: the file exists on disk before the model is
// made, and the fake coordinator and the native engine are in place before the file opens.
// Commands sent afterwards therefore land in `editor->commands`. The text handed to openLoaded
// repeats what was written, so disk and document agree.
Shown show(WorkspaceFixture& fixture, const QString& name)
{
    fixture.write(name, "x = 1\n");
    // The editor starts as null because the coordinator takes the model's pointer, which exists
    // only once makeModel() has returned.
    Shown shown{fixture.makeModel(), nullptr, fixture.url(name)};
    shown.editor = new FakeNativeCoordinator(shown.model.get());
    shown.model->editorBridge().setNativeCoordinator(shown.editor);
    shown.model->editorBridge().setActiveEngine(CorvelEditorEngine::native);
    WorkspaceFixture::openLoaded(*shown.model, shown.url, QStringLiteral("x = 1\n"));
    return shown;
}

// Looks the item up by id and runs it without asking isEnabledIn first. A test can therefore reach
// an item that is off, and whatever stops it then has to be in the item itself.
void trigger(const QString& id, const CorvelCommandContext& context)
{
    item(id).trigger(context);
}

// The prompt answers `answer` and records what it was asked.
struct AnsweredPrompt {
    // One entry per prompt shown, as "title / message / offered value".
    QStringList asked;
    // Installs itself as the application's name prompt. The installed function keeps `this`, so
    // the object has to stay at its address until the destructor takes the function out again.
    explicit AnsweredPrompt(std::function<std::optional<QString>(const QString& defaultValue)> answer)
    {
        CorvelApplicationCommands::setNamePrompt(
            [this, answer = std::move(answer)](const QString& title, const QString& message, const QString& value) {
                // Recorded before the answer is worked out, so a prompt that ends up cancelled
                // still counts as asked.
                asked.append(title + QStringLiteral(" / ") + message + QStringLiteral(" / ") + value);
                return answer(value);
            });
    }
    // An empty function replaces the one holding `this`, so a later test cannot call into a
    // destroyed object.
    ~AnsweredPrompt() { CorvelApplicationCommands::setNamePrompt({}); }
};

using GitTest::branch;
using GitTest::repositoryModel;

}  // namespace

// Each slot builds its own fixture and model, so the counts it checks start fresh. Slots with a
// `_data` partner run once per row of that table. Effects are read from the fakes of the fixture,
// from the model's state, or from RecordedOperations where an item calls an installed operation.
class TestNavigateToHelpActions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Pairs an item id with the exact string the native editor must receive. The spelling is
    // compared letter by letter, and it is not uniform: "togglecomment" and "movelinesup" are
    // lower case while "toggleFold" is not.
    void editorCommandsReachTheNativeEditor_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("command");
        QTest::newRow("Go to Definition") << "navigate.goToDefinition" << "projectGoToDefinition";
        QTest::newRow("Complete Symbol") << "code.completeSymbol" << "startAutocomplete";
        QTest::newRow("Add Selection") << "code.addSelectionForNextOccurrence" << "selectNextOccurrence";
        QTest::newRow("Select All Occurrences") << "code.selectAllOccurrences" << "selectAllOccurrences";
        QTest::newRow("Quick Documentation") << "code.quickDocumentation" << "projectQuickDocumentation";
        QTest::newRow("Toggle Fold") << "code.toggleFold" << "toggleFold";
        QTest::newRow("Unfold All") << "code.unfoldAll" << "unfoldAll";
        QTest::newRow("Toggle Line Comment") << "code.toggleLineComment" << "togglecomment";
        QTest::newRow("Duplicate") << "code.duplicateLineOrSelection" << "duplicateSelection";
        QTest::newRow("Move Line Up") << "code.moveLineUp" << "movelinesup";
        QTest::newRow("Move Line Down") << "code.moveLineDown" << "movelinesdown";
        QTest::newRow("Rename Symbol") << "refactor.renameSymbol" << "projectRenameSymbol";
    }
    // Runs the item twice, without and then with a focused window. The first run has to leave the
    // list empty even though a model with a native editor exists, which shows that the item goes
    // by the context and not by some other open window. The second then has to add exactly one
    // command and no error message.
    void editorCommandsReachTheNativeEditor()
    {
        QFETCH(QString, id);
        QFETCH(QString, command);
        WorkspaceFixture fixture;
        Shown shown = show(fixture, QStringLiteral("main.PY"));
        trigger(id, focusedOn(nullptr));
        QCOMPARE(shown.editor->commands, QStringList());
        trigger(id, focusedOn(shown.model.get()));
        QCOMPARE(shown.editor->commands, QStringList{command});
        QCOMPARE(shown.model->errorMessage(), std::nullopt);
    }

    // The language is checked when the item runs: lower-cased "py" and
    // "pyw" are Python; any other open file gets the message instead.
    void findReferencesAsksForAPythonFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("python");
        QTest::newRow("Markdown") << "notes.md" << false;
        // The suffix has to match as a whole: "pyi" begins with "py" but is still refused.
        QTest::newRow("stub") << "stub.pyi" << false;
        QTest::newRow("upper-case PY") << "main.PY" << true;
        QTest::newRow("upper-case PYW") << "main.PYW" << true;
    }
    // Checks command and message together, because they exclude each other: a Python file sends
    // projectFindReferences and leaves no error, and any other file sends nothing and sets the
    // message.
    void findReferencesAsksForAPythonFile()
    {
        QFETCH(QString, file);
        QFETCH(bool, python);
        WorkspaceFixture fixture;
        Shown shown = show(fixture, file);
        trigger(QStringLiteral("navigate.findReferences"), focusedOn(shown.model.get()));
        QCOMPARE(shown.editor->commands,
                 python ? QStringList{QStringLiteral("projectFindReferences")} : QStringList());
        QCOMPARE(shown.model->errorMessage(),
                 python ? std::nullopt
                        : std::optional(QStringLiteral("Select a Python file and place the cursor on a symbol first.")));
        // Go to Definition has no such guard: the editor decides.
        shown.editor->commands.clear();
        // For notes.md this still sends projectGoToDefinition, although Find References has just
        // refused the same file. The list was cleared first, so the comparison sees this one
        // command in the Python rows too.
        trigger(QStringLiteral("navigate.goToDefinition"), focusedOn(shown.model.get()));
        QCOMPARE(shown.editor->commands, QStringList{QStringLiteral("projectGoToDefinition")});
    }

    // Covers two routes. The palette items change the model's own documents state, while the
    // problem and code items call installed operations, which the recorder notes by name.
    void navigationItemsCallTheirOperations()
    {
        MenusTest::RecordedOperations operations;
        WorkspaceFixture fixture;
        Shown shown = show(fixture, QStringLiteral("main.py"));
        CorvelNativeWorkspaceModel& model = *shown.model;
        const CorvelCommandContext context = focusedOn(&model);
        const std::pair<const char*, CorvelNavigationPaletteMode> palette[] = {
            {"navigate.goToFile", CorvelNavigationPaletteMode::file},
            {"navigate.goToSymbol", CorvelNavigationPaletteMode::symbol},
            {"navigate.recentFiles", CorvelNavigationPaletteMode::recent},
        };
        // The mode is compared after each item, not once at the end, because the next item
        // overwrites it. From the second round on, the mode left by the previous item differs from
        // the expected one, so an item that did nothing would fail.
        for (const auto& [id, mode] : palette) {
            trigger(QString::fromLatin1(id), context);
            QCOMPARE(model.documents().navigationPaletteMode, std::optional(mode));
        }
        // The problem items need a non-empty list to act on; one diagnostic with just a message is
        // enough for both directions.
        CorvelProjectDiagnostic problem;
        problem.message = QStringLiteral("undefined name");
        model.updateDiagnostics([&](CorvelWorkspaceDiagnosticsState& state) { state.diagnostics = {problem}; });
        trigger(QStringLiteral("navigate.nextProblem"), context);
        trigger(QStringLiteral("navigate.previousProblem"), context);
        trigger(QStringLiteral("code.reformatCode"), context);
        trigger(QStringLiteral("code.optimizeImports"), context);
        // The recorder keeps the order of the calls, so this also shows that no item called its
        // operation twice or called a neighbour's.
        QCOMPARE(operations.calls, (QStringList{"next problem", "previous problem", "reformat", "optimize imports"}));
        // With an empty problem list F2 does nothing.
        model.updateDiagnostics([](CorvelWorkspaceDiagnosticsState& state) { state.diagnostics.clear(); });
        trigger(QStringLiteral("navigate.nextProblem"), context);
        // Still the four calls from above; a fifth would mean that Next Problem ran on the empty
        // list.
        QCOMPARE(operations.calls.size(), 4);
    }

    // Opening a second file puts the first on the back stack; a window
    // state that remembers a forward location enables Forward.
    void backAndForwardFollowTheirStacks()
    {
        // Needed because Back and Forward call installed operations; the test reads the recorded
        // names instead of watching the editor move.
        MenusTest::RecordedOperations operations;
        WorkspaceFixture fixture;
        // Written before show() makes the model, so both files are already in the project when it
        // opens.
        fixture.write(QStringLiteral("b.py"), "pass\n");
        Shown shown = show(fixture, QStringLiteral("a.py"));
        const CorvelCommandContext context = focusedOn(shown.model.get());
        // With a.py alone there is no earlier location, so Back is off. Opening b.py below is what
        // turns it on.
        QVERIFY(!item(QStringLiteral("navigate.back")).isEnabledIn(context));
        WorkspaceFixture::openLoaded(*shown.model, fixture.url(QStringLiteral("b.py")), QStringLiteral("pass\n"));
        QVERIFY(item(QStringLiteral("navigate.back")).isEnabledIn(context));
        QVERIFY(!item(QStringLiteral("navigate.forward")).isEnabledIn(context));
        trigger(QStringLiteral("navigate.back"), context);
        QCOMPARE(operations.calls, QStringList{QStringLiteral("back")});

        // Saving comes first because the next step reads the back stack out of the stored state.
        // That value is then copied unchanged to the forward key, which gives a well-formed
        // forward stack without the test knowing how locations are written.
        CorvelNativeWorkspaceModelTestAccess::saveWorkspaceWindowState(*shown.model);
        auto& state = shown.model->workspaceState();
        state.setString(state.string(CorvelWorkspaceWindowStateStore::Key::navigationBack),
                        CorvelWorkspaceWindowStateStore::Key::navigationForward);
        // A second model from the same fixture picks up the stored state when it is made, so the
        // forward key has to be filled before this line.
        auto reopened = fixture.makeModel();
        QVERIFY(item(QStringLiteral("navigate.forward")).isEnabledIn(focusedOn(reopened.get())));
        trigger(QStringLiteral("navigate.forward"), focusedOn(reopened.get()));
        // The same recorder sees the operations of both models, hence "back" from the first window
        // and "forward" from the reopened one.
        QCOMPARE(operations.calls, (QStringList{"back", "forward"}));
    }

    // Each row gives the item, what the user does, the one prompt expected, and the operation
    // calls that follow. An empty call list means the prompt appears but nothing is extracted.
    void extractionsAskForAName_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("answer");  // "<cancel>", "<default>" or the text typed
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QStringList>("calls");
        // These match the way AnsweredPrompt joins its entries, so the last part is the name
        // offered: "value" for a variable and "extracted_method" for a method.
        const QString variable = QStringLiteral("Extract Variable / Name for the selected expression. / value");
        const QString method = QStringLiteral("Extract Method / Name for the selected statements. / extracted_method");
        QTest::newRow("variable, default") << "refactor.extractVariable" << "<default>" << variable
                                           << QStringList{"extract variable value"};
        QTest::newRow("method, default") << "refactor.extractMethod" << "<default>" << method
                                         << QStringList{"extract method extracted_method"};
        // Blanks and tabs at both ends are dropped: "  total\t" is extracted as "total".
        QTest::newRow("ends trimmed") << "refactor.extractVariable" << "  total\t" << variable
                                      << QStringList{"extract variable total"};
        // Three spaces trim down to an empty name, which is treated like a cancelled prompt: asked
        // once, no call.
        QTest::newRow("spaces only") << "refactor.extractMethod" << "   " << method << QStringList{};
        QTest::newRow("cancelled") << "refactor.extractMethod" << "<cancel>" << method << QStringList{};
    }
    // Drives the whole path from menu item to prompt to operation. The prompt has to be installed
    // before the item is triggered, since the item asks during its trigger.
    void extractionsAskForAName()
    {
        QFETCH(QString, id);
        QFETCH(QString, answer);
        QFETCH(QString, asked);
        QFETCH(QStringList, calls);
        MenusTest::RecordedOperations operations;
        WorkspaceFixture fixture;
        Shown shown = show(fixture, QStringLiteral("main.py"));
        // Turns the two markers into behaviour: "<cancel>" becomes no value and "<default>" hands
        // back the name that was offered. Anything else is returned untouched, spaces included, so
        // the trimming seen in the calls is done by the item and not here.
        AnsweredPrompt prompt([&](const QString& defaultValue) -> std::optional<QString> {
            if (answer == QStringLiteral("<cancel>"))
                return std::nullopt;
            return answer == QStringLiteral("<default>") ? defaultValue : answer;
        });
        trigger(id, focusedOn(shown.model.get()));
        // Compared as a whole list, so a second prompt for the same extraction would fail as well.
        QCOMPARE(prompt.asked, QStringList{asked});
        QCOMPARE(operations.calls, calls);
    }

    // Goes through one debugging session in order: three starts, then a pause, then the commands
    // sent while stopped. The later steps depend on the state set before them, so they cannot be
    // reordered freely.
    void debuggerItems()
    {
        WorkspaceFixture fixture;
        Shown shown = show(fixture, QStringLiteral("main.py"));
        CorvelNativeWorkspaceModel& model = *shown.model;
        FakeDebugSession& debugger = *fixture.debugger;
        // The debug items count on the helper; without this flag they would be off and the start
        // counts below would stay at zero.
        model.updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperAvailable = true; });
        const CorvelCommandContext context = focusedOn(&model);

        // Each Debug starts the visual debugger or pdb on the file.
        const auto starts = [&] {
            // Adds both lists so that the check does not depend on which of the two debuggers is
            // chosen: one start counts as one either way.
            return fixture.terminals->visualStarts.size() + fixture.terminals->pdbStarts.size();
        };
        trigger(QStringLiteral("run.debugCurrentFile"), context);
        QCOMPARE(starts(), 1);
        // Debugging also brings its panel forward, so the results area has to show the debug
        // surface after the first start.
        QCOMPARE(model.layout().resultsSurface, std::optional(CorvelResultsSurface(CorvelResultsSurface::debug)));
        trigger(QStringLiteral("run.restartDebugger"), context);
        trigger(QStringLiteral("run.debugConfiguration"), context);
        // Restart and Debug Configuration each add a start of their own: 1 + 1 + 1 = 3.
        QCOMPARE(starts(), 3);

        // Stopped at line 0 of this file: Run to Cursor goes to line 1.
        debugger.current = CorvelWorkspaceDebugSession::State::paused;
        // The session's state and the stop location are held in different places, the fake
        // debugger and the model, so both are set to make the model look stopped.
        updateDebugging(model, [&](CorvelWorkspaceDebugState& debug) {
            debug.location = CorvelDebugLocation{shown.url, 2};
        });
        model.updateEditor([](CorvelWorkspaceEditorState& editor) { editor.editorStatus.line = 0; });
        trigger(QStringLiteral("run.runToCursor"), context);
        // A line of 1 or more is passed on as it is, giving "until 7"; the earlier 0 was raised to
        // 1.
        model.updateEditor([](CorvelWorkspaceEditorState& editor) { editor.editorStatus.line = 7; });
        trigger(QStringLiteral("run.runToCursor"), context);
        for (const char* id : {"run.stepOver", "run.stepInto", "run.stepOut", "run.resumeProgram"})
            trigger(QString::fromLatin1(id), context);
        {
            int asked = 0;
            // Stands in for the dialog and answers at once, so the command is already sent when
            // the trigger returns. The expression has a space at each end; the debugger must get
            // "p len(items)" without them.
            CorvelWorkspaceSubsystems::installed().askExpression =
                [&asked](CorvelNativeWorkspaceModel&, std::function<void(const QString&)> evaluate) {
                    ++asked;
                    evaluate(QStringLiteral(" len(items) "));
                };
            trigger(QStringLiteral("run.evaluateExpression"), context);
            QCOMPARE(asked, 1);
        }
        // The order follows the triggers above: two cursor runs, then over, into, out and resume
        // as the pdb commands next, step, return and continue, and the evaluated expression last.
        QCOMPARE(debugger.commands, (QStringList{"until 1", "until 7", "next", "step", "return", "continue",
                                                 "p len(items)"}));
        // Stopped in another file: Run to Cursor sends nothing.
        updateDebugging(model, [&](CorvelWorkspaceDebugState& debug) {
            // Only the file changes; the line is still 2, the debugger is still paused and the
            // cursor is still at 7. The seven commands already sent therefore have to stay seven.
            debug.location = CorvelDebugLocation{fixture.url(QStringLiteral("other.py")), 2};
        });
        trigger(QStringLiteral("run.runToCursor"), context);
        QCOMPARE(debugger.commands.size(), 7);
    }

    // Runs the remaining Run menu items one after another on a single model, each checked against
    // the fake or state it should reach. Several checks compare whole lists, so an item inserted
    // in between can change what a later line expects.
    void runMenuOperations()
    {
        MenusTest::RecordedOperations operations;
        WorkspaceFixture fixture;
        Shown shown = show(fixture, QStringLiteral("main.py"));
        CorvelNativeWorkspaceModel& model = *shown.model;
        model.updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperAvailable = true; });
        const CorvelCommandContext context = focusedOn(&model);

        trigger(QStringLiteral("run.runWithCoverage"), context);
        QCOMPARE(fixture.tests->coverageRuns, QList<bool>{false});
        trigger(QStringLiteral("run.profileActiveConfiguration"), context);
        QCOMPARE(fixture.tests->profilerRuns, 1);
        trigger(QStringLiteral("run.runProjectTests"), context);
        QCOMPARE(fixture.tests->runs.size(), 1);
        // The project run passes these options itself. In pytest they ask for very verbose output,
        // short tracebacks and the durations of all tests.
        QCOMPARE(fixture.tests->runs.first().first, (QStringList{"-vv", "--tb=short", "--durations=0"}));
        QVERIFY(fixture.tests->runs.first().second.isEmpty());

        trigger(QStringLiteral("run.runFileInPythonConsole"), context);
        QCOMPARE(fixture.terminals->consoleRuns.size(), 1);
        // The console run has to name the file the window shows, as a URL.
        QCOMPARE(fixture.terminals->consoleRuns.first().targetURL, shown.url);

        trigger(QStringLiteral("run.editConfigurations"), context);
        // The whole list is compared, so this also shows that coverage, profiling, tests and the
        // console above went to the fixture's fakes and not through the recorded operations.
        QCOMPARE(operations.calls, QStringList{QStringLiteral("edit configurations")});

        // Each of the next three items selects a different surface, so the one left by the
        // previous item cannot satisfy the check.
        trigger(QStringLiteral("run.openTests"), context);
        QCOMPARE(model.layout().resultsSurface, std::optional(CorvelResultsSurface(CorvelResultsSurface::tests)));
        trigger(QStringLiteral("run.showCoverage"), context);
        QCOMPARE(model.layout().resultsSurface, std::optional(CorvelResultsSurface(CorvelResultsSurface::coverage)));
        trigger(QStringLiteral("run.showRunPanel"), context);
        QCOMPARE(model.layout().resultsSurface, std::optional(CorvelResultsSurface(CorvelResultsSurface::run)));
        // Emptied first so that the comparison proves the item opened the tool window. Breakpoints
        // are shown in the bookmarks tool, not in one of their own.
        model.updateLayout([](CorvelWorkspaceLayoutState& layout) { layout.leftBottomTool = std::nullopt; });
        trigger(QStringLiteral("run.viewBreakpoints"), context);
        QCOMPARE(model.layout().leftBottomTool, std::optional(CorvelToolWindowID(CorvelToolWindowID::bookmarks)));

        // The breakpoint goes on the cursor's line with no shift: a cursor at 4 gives a breakpoint
        // at 4.
        model.updateEditor([](CorvelWorkspaceEditorState& editor) { editor.editorStatus.line = 4; });
        trigger(QStringLiteral("run.toggleLineBreakpoint"), context);
        QCOMPARE(model.marks().breakpoints().size(), 1);
        QCOMPARE(model.marks().breakpoints().first().line, 4);

        // Gives Clear something to remove; with no output the check after it would pass even if
        // the item did nothing.
        updateRun(model, [](CorvelWorkspaceRunState& run) { run.output = QStringLiteral("old output\n"); });
        trigger(QStringLiteral("run.clearRunOutput"), context);
        QCOMPARE(model.runs().state().output, QString());

        // The ids are put together from a common prefix and the task name, so "ruff" triggers
        // run.projectTask.ruff. The fake keeps the order, which ties each id to its own task.
        for (const char* task : {"compile", "test", "ruff", "mypy", "analyze"})
            trigger(QStringLiteral("run.projectTask.") + QLatin1String(task), context);
        QCOMPARE(fixture.analysis->tasks, (QList<CorvelProjectTask>{CorvelProjectTask::compile, CorvelProjectTask::test,
                                                                   CorvelProjectTask::ruff, CorvelProjectTask::mypy,
                                                                   CorvelProjectTask::analyze}));
    }

    // The run items act on the project whose window was activated last,
    // while another project window is key; the title follows the key one.
    void runAndStopActOnTheActiveProject()
    {
        // Two fixtures give each project its own run actions, so the counts tell which of the two
        // was acted on.
        WorkspaceFixture keyFixture;
        // The key window shows a text file on purpose: if Run Current File took its file from the
        // key window, the URL check below would fail.
        Shown key = show(keyFixture, QStringLiteral("notes.txt"));
        WorkspaceFixture activeFixture;
        Shown active = show(activeFixture, QStringLiteral("main.py"));
        FakeRunActions& activeRuns = *activeFixture.runActions;
        // Has to come before the items are asked, because the registry's active project decides
        // what they act on while the context still names the key window.
        CorvelWorkspaceRegistry::shared().activate(active.model.get());
        const CorvelCommandContext context = focusedOn(key.model.get());

        QVERIFY(item(QStringLiteral("run.runCurrentFile")).isEnabledIn(context));
        trigger(QStringLiteral("run.runCurrentFile"), context);
        // Polls with a timeout while events are processed, so the run may arrive after the trigger
        // has returned.
        QTRY_COMPARE(activeRuns.runs.size(), 1);
        QCOMPARE(activeRuns.runs.first().first, active.url);
        QCOMPARE(keyFixture.runActions->runs.size(), 0);
        // The title is the one part taken from the key window, so it is built from that model's
        // configuration title.
        QCOMPARE(item(QStringLiteral("run.runConfiguration")).titleIn(context),
                 QStringLiteral("Run “") + key.model->runs().toolbarRunConfigurationTitle() + QStringLiteral("”"));
        // With no focused window there is no configuration to name, and the word "Configuration"
        // takes its place.
        QCOMPARE(item(QStringLiteral("run.debugConfiguration")).titleIn(focusedOn(nullptr)),
                 QStringLiteral("Debug “Configuration”"));

        // Just the active project is marked as running. Run going off and Stop coming on for a
        // context that names the other window shows where both read their state.
        updateRun(*active.model, [](CorvelWorkspaceRunState& run) { run.isRunning = true; });
        QVERIFY(!item(QStringLiteral("run.runCurrentFile")).isEnabledIn(context));
        QVERIFY(item(QStringLiteral("run.stop")).isEnabledIn(context));
        trigger(QStringLiteral("run.stop"), context);
        QTRY_COMPARE(activeRuns.forceStops, 1);
        QCOMPARE(keyFixture.runActions->forceStops, 0);
        // The registry is shared by the whole process and was given a plain pointer, so the model
        // is taken out before `active` goes out of scope.
        CorvelWorkspaceRegistry::shared().remove(active.model.get());
    }

    // Pull, Fetch, Push and Abort are checked as requests with a progress text and a refresh flag,
    // so no Git command has to run. The later items change the model or call the version control
    // fake directly.
    void gitOperationsAreHandedOver()
    {
        MenusTest::RecordedOperations operations;
        WorkspaceFixture fixture;
        auto model = repositoryModel(fixture);
        const CorvelCommandContext context = focusedOn(model.get());

        // Unsaved changes block Pull, which would rewrite files on disk: it leaves the save-first
        // message and hands over no request.
        model->setDirty(true);
        trigger(QStringLiteral("git.pull"), context);
        QCOMPARE(model->errorMessage(), std::optional(CorvelGitRules::saveFirstMessage));
        QVERIFY(operations.gitRequests.isEmpty());
        // Fetch and Push do not change the working tree: they start at once.
        trigger(QStringLiteral("git.fetch"), context);
        trigger(QStringLiteral("git.push"), context);
        // Cleared after Fetch and Push have shown that they go ahead with unsaved changes, and
        // before the rebase pull.
        model->setDirty(false);
        trigger(QStringLiteral("git.pullWithRebase"), context);
        // The title and the progress text of Abort follow the conflict operation in the Git state,
        // so this has to be set before either is read.
        updateGit(*model, [](CorvelWorkspaceVersionControlState& git) {
            git.gitConflictOperation = CorvelGitConflictOperation::rebase;
        });
        QCOMPARE(item(QStringLiteral("git.abort")).titleIn(context), QStringLiteral("Abort Rebase"));
        trigger(QStringLiteral("git.abort"), context);
        QStringList texts;
        // Folds the refresh flag into the text so that one list checks both. The rebase pull and
        // the abort ask for a refresh; Fetch and Push do not.
        for (const CorvelGitOperationRequest& request : operations.gitRequests)
            texts.append(request.progressText + (request.refresh ? QStringLiteral(" (refresh)") : QString()));
        QCOMPARE(texts, (QStringList{"Fetching…", "Pushing…", "Pulling with rebase… (refresh)", "Aborting rebase… (refresh)"}));

        // New Branch hands over no finished request here: it marks the branch creation as
        // presented, and the name comes later.
        trigger(QStringLiteral("git.newBranch"), context);
        QVERIFY(model->git().state().gitBranchCreationPresented);
        trigger(QStringLiteral("git.showGitLog"), context);
        QCOMPARE(fixture.versionControl->logLoads, 1);
        QCOMPARE(model->layout().resultsSurface, std::optional(CorvelResultsSurface(CorvelResultsSurface::gitLog)));
        // Taken as a baseline because earlier steps may already have refreshed the status; what
        // counts is that the item adds exactly one.
        const int refreshes = fixture.versionControl->statusRefreshes;
        trigger(QStringLiteral("git.refreshGitStatus"), context);
        QCOMPARE(fixture.versionControl->statusRefreshes, refreshes + 1);
        trigger(QStringLiteral("git.commit"), context);
        QCOMPARE(model->layout().leftTopTool, CorvelToolWindowID(CorvelToolWindowID::commit));
    }

    // Starts from a plain model, not from repositoryModel, because the item is meant for a project
    // without a repository. The request is recorded with its refresh flag off.
    void initializingARepository()
    {
        MenusTest::RecordedOperations operations;
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        model->updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperAvailable = true; });
        trigger(QStringLiteral("git.initializeRepository"), focusedOn(model.get()));
        QCOMPARE(operations.gitRequests.size(), 1);
        QCOMPARE(operations.gitRequests.first().progressText, QStringLiteral("Initializing repository…"));
        QCOMPARE(operations.gitRequests.first().refresh, false);
    }

    // The entries of both submenus are built from the Git state each time children() is called, so
    // the test changes the state and asks again instead of rebuilding the model.
    void branchLists()
    {
        MenusTest::RecordedOperations operations;
        WorkspaceFixture fixture;
        auto model = repositoryModel(fixture);
        const CorvelCommandContext context = focusedOn(model.get());
        updateGit(*model, [](CorvelWorkspaceVersionControlState& git) {
            // Traced through the lists below: "feature" has neither flag and is a plain entry,
            // "main" with the first flag gets the tick and is off, and "origin/main" with the
            // second flag comes after the divider.
            git.gitBranches = {branch(QStringLiteral("feature"), false, false), branch(QStringLiteral("main"), true, false),
                               branch(QStringLiteral("origin/main"), false, true)};
        });
        QCOMPARE(MenusTest::childTitles(QStringLiteral("git.switchBranch"), context),
                 (QStringList{"feature", "✓ main (off)", "—", "origin/main"}));
        // The current branch is left out here instead of being shown as off, and there is no
        // divider before the remote one.
        QCOMPARE(MenusTest::childTitles(QStringLiteral("git.mergeBranch"), context),
                 (QStringList{"feature", "origin/main"}));

        // Kept in a variable because its first entry is triggered again after the state has
        // changed.
        const QList<CorvelCommandItem> switching = item(QStringLiteral("git.switchBranch")).children(context);
        switching.first().trigger(context);
        // The last merge entry is origin/main, so the second request shows that a remote branch
        // can be merged under its full name.
        item(QStringLiteral("git.mergeBranch")).children(context).last().trigger(context);
        QCOMPARE(operations.gitRequests.size(), 2);
        QCOMPARE(operations.gitRequests.at(0).progressText, QStringLiteral("Switching to feature…"));
        QCOMPARE(operations.gitRequests.at(1).progressText, QStringLiteral("Merging origin/main…"));

        // While an operation runs every branch entry is off; without a
        // remote branch there is no divider; no focused window, no entries.
        updateGit(*model, [](CorvelWorkspaceVersionControlState& git) {
            // Both changes are made in one update. The list ends with origin/main, so removing the
            // last entry leaves the two local branches.
            git.gitOperationInProgress = true;
            git.gitBranches.removeLast();
        });
        QCOMPARE(MenusTest::childTitles(QStringLiteral("git.switchBranch"), context),
                 (QStringList{"feature (off)", "✓ main (off)"}));
        QCOMPARE(MenusTest::childTitles(QStringLiteral("git.mergeBranch"), context), QStringList{"feature (off)"});
        QCOMPARE(MenusTest::childTitles(QStringLiteral("git.switchBranch"), focusedOn(nullptr)), QStringList());
        // This entry was built while switching was still possible. Triggering it now adds no
        // request, so the entry checks the state again when it runs and does not rely on how it
        // looked when the menu was built.
        switching.first().trigger(context);
        QCOMPARE(operations.gitRequests.size(), 2);
    }

    // An item that is off does nothing when its key or menu reaches it
    // anyway: with no project window, and with a project window whose
    // state turns it off (no file, no helper, no repository, the debugger
    // not stopped). Every effect an item can have is watched.
    void itemsThatAreOffDoNothing_data()
    {
        QTest::addColumn<bool>("focused");
        QTest::newRow("no project window") << false;
        QTest::newRow("nothing to act on") << true;
    }
    void itemsThatAreOffDoNothing()
    {
        QFETCH(bool, focused);
        MenusTest::RecordedOperations operations;
        // Done after the recorder is created, so that the empty operations are the ones in place
        // when the items are asked.
        if (focused) {
            // The later subsystems' operations are not there.
            CorvelMenuOperations::installed() = {};
            CorvelWorkspaceToolbarHooks::installed() = {};
        }
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        // Fills the model with a file, a helper, a repository folder and a paused debugger, so
        // that the missing window is the one reason left for an item to be off.
        if (!focused) {
            // Everything would be on for a key window.
            QDir().mkpath(fixture.path(QStringLiteral(".git")));
            fixture.write(QStringLiteral("main.py"), "x = 1\n");
            WorkspaceFixture::openLoaded(*model, fixture.url(QStringLiteral("main.py")), QStringLiteral("x = 1\n"));
            model->updateHelper([](CorvelWorkspaceHelperState& helper) {
                helper.helperAvailable = true;
                helper.helperVersion = QStringLiteral("0.5.0");
            });
            fixture.debugger->current = CorvelWorkspaceDebugSession::State::paused;
            updateDebugging(*model, [&](CorvelWorkspaceDebugState& debug) {
                debug.location = CorvelDebugLocation{fixture.url(QStringLiteral("main.py")), 1};
            });
        }
        // Accepts whatever name is offered, so an item that got as far as the prompt would go on
        // and leave a trace in the calls as well.
        AnsweredPrompt prompt([](const QString& value) { return std::optional(value); });
        const CorvelCommandContext context = focusedOn(focused ? model.get() : nullptr);
        // Copies taken after the setup and before the first trigger, because the setup itself
        // changes these states.
        const CorvelWorkspaceDocumentsState documents = model->documents();
        const CorvelWorkspaceLayoutState layout = model->layout();
        const CorvelWorkspaceVersionControlState git = model->git().state();
        const int statusRefreshes = fixture.versionControl->statusRefreshes;
        QStringList triggered;
        // Goes through the full command list, so a new action is covered without being named here.
        // Dividers and submenus are not of the action kind and are passed over.
        for (const CorvelCommandItem& entry : MenusTest::commands().items()) {
            if (entry.kind != CorvelCommandItem::Kind::action || entry.isEnabledIn(context))
                continue;
            triggered.append(entry.id);
            entry.trigger(context);
        }
        // Keeps the test from passing for nothing: if no item were off, none would be triggered
        // and the comparisons below would hold anyway.
        QVERIFY(triggered.size() > 40);
        // Help works without a window or a project, so it must be on in both rows and never reach
        // the trigger above.
        QVERIFY(!triggered.contains(QStringLiteral("help.corvelHelp")));
        QCOMPARE(operations.calls, QStringList());
        QCOMPARE(operations.gitRequests.size(), 0);
        QCOMPARE(prompt.asked, QStringList());
        QCOMPARE(model->documents(), documents);
        QCOMPARE(model->layout(), layout);
        QCOMPARE(model->git().state(), git);
        QCOMPARE(model->errorMessage(), std::nullopt);
        QCOMPARE(model->marks().breakpoints().size(), 0);
        QCOMPARE(model->helperSetup().state().presented, false);
        QCOMPARE(fixture.runActions->runs.size(), 0);
        QCOMPARE(fixture.analysis->tasks.size(), 0);
        // None of the three counts can be negative, so a sum of zero means that each is zero.
        QCOMPARE(fixture.tests->runs.size() + fixture.tests->coverageRuns.size() + fixture.tests->profilerRuns, 0);
        QCOMPARE(fixture.terminals->consoleRuns.size(), 0);
        QCOMPARE(fixture.debugger->starts, 0);
        QCOMPARE(fixture.debugger->commands, QStringList());
        QCOMPARE(fixture.versionControl->logLoads, 0);
        QCOMPARE(fixture.versionControl->statusRefreshes, statusRefreshes);
    }

    // All three Help items are triggered without a project window. The manual goes out as a URL to
    // open, while the tester items call operations recorded by name.
    void helpOpensTheManualAndTheTesterWindows()
    {
        MenusTest::RecordedOperations operations;
        trigger(QStringLiteral("help.corvelHelp"), focusedOn(nullptr));
        QCOMPARE(operations.opened, QList<QUrl>{QUrl(QStringLiteral("https://corvel.app/manual/"))});
        trigger(QStringLiteral("help.testerGuide"), focusedOn(nullptr));
        trigger(QStringLiteral("help.openTesterTickets"), focusedOn(nullptr));
        QCOMPARE(operations.calls, (QStringList{"tester guide", "tester tickets"}));
    }

    // The host is a QVariant so that a row can tell a missing entry from one that is present but
    // empty. An empty expected address means that nothing may be opened.
    void manualAddress_data()
    {
        QTest::addColumn<QVariant>("host");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a host") << QVariant(QStringLiteral("docs.example.org")) << "https://docs.example.org/manual/";
        QTest::newRow("no host") << QVariant() << "";
        QTest::newRow("empty") << QVariant(QString()) << "";
        // A space and a slash cannot be part of a host name, so no address is built from it.
        QTest::newRow("not a host") << QVariant(QStringLiteral("bad host/x")) << "";
    }
    void manualAddress()
    {
        QFETCH(QVariant, host);
        QFETCH(QString, expected);
        MenusTest::RecordedOperations operations;
        // Starts from the generated dictionary so that the manual host is the one entry that
        // differs between rows.
        QVariantMap info = CorvelBundle::generatedInfoDictionary();
        if (host.isValid())
            info.insert(QStringLiteral("CorvelManualHost"), host);
        else
            info.remove(QStringLiteral("CorvelManualHost"));
        CorvelBundle::setMainInfoDictionary(info);
        trigger(QStringLiteral("help.corvelHelp"), focusedOn(nullptr));
        // The dictionary is shared by the process. It is put back before the comparison because a
        // failing QCOMPARE returns from the function at once, and later tests would then see this
        // row's host.
        CorvelBundle::setMainInfoDictionary(CorvelBundle::generatedInfoDictionary());
        QCOMPARE(operations.opened, expected.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(expected)});
    }
};

// The class is declared with Q_OBJECT in a source file, so the generated moc file has to be
// included at the end, after the full declaration.
CORVEL_TEST_CLASS(TestNavigateToHelpActions)
#include "tst_menu_actions.moc"
