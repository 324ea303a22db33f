// When each Navigate to Help item is enabled, over a table of a project
// window's states: focus, the open file, the helper, runs, the debugger,
// the repository, and whether the subsystem an item calls is there yet.
#include "CorvelControllerTestAccess.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelMenuBar.h"
#include "CorvelProjectStore.h"
#include "CorvelStandardPaths.h"
#include "CorvelTest.h"
#include "CorvelXPCWire.h"
#include "FakeHelper.h"
#include "MenusTestSupport.h"
#include "WorkspaceTestSupport.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// One row's starting point, as plain data: rules_data() fills it, Scene turns it into a live
// workspace, and rules() asks the items about that. The defaults are a focused, active window with
// no file, no helper and nothing running, so a row sets only what differs.
struct MenuState {
    // Kept apart from `active` because some items follow the registry instead of the focus: with
    // focus off and `active` on, Run Current File is still expected to be enabled.
    bool focused = true;  // the project window is the key window
    bool active = true;   // and the registry's active workspace
    QString file;         // opened and selected; none when empty
    std::optional<QString> helper;  // the helper's version; none: not available
    bool transformRunning = false;
    bool running = false;    // a run of this workspace
    // Not the same as `running`: both disable Run Current File, but Stop is expected to be enabled
    // only for a run of the workspace itself.
    bool helperRun = false;  // a run registered with the helper client
    // stoppedHere takes its location from `file`, so a row that uses it must name one.
    enum class Debug { none, stoppedHere, stoppedElsewhere } debug = Debug::none;
    // Git also accepts a plain .git file that points to the real folder, as in linked worktrees
    // and submodules; both forms must count as a repository.
    enum class Git { none, folder, file } git = Git::none;
    // Independent of `git`: a row can have a stopped merge without any .git.
    std::optional<CorvelGitConflictOperation> conflict;
    bool gitBusy = false;
    bool problems = false;
    bool scriptConfiguration = false;  // the active run configuration names a script
    bool installed = true;             // the later subsystems and their operations
};

// A project window in `state`, the context its menus see, and what it took.
class Scene {
public:
    // The order matters: subsystems and files come before the model, the model's states after it,
    // and the context last, when there is a finished model to point to.
    explicit Scene(const MenuState& state)
    {
        if (state.installed) {
            // Held by the scene, so the recorded operations live as long as the items that may
            // call them are being checked.
            m_operations = std::make_unique<MenusTest::RecordedOperations>();
        } else {
            // Only the runner is there from the start.
            auto runActions = CorvelWorkspaceSubsystems::installed().runActions;
            // Assigning a fresh value through the reference clears all the subsystems at once; the
            // runner is saved before and put back after, so Run Current File can still be enabled
            // in such a scene.
            CorvelWorkspaceSubsystems::installed() = CorvelWorkspaceSubsystems{};
            CorvelWorkspaceSubsystems::installed().runActions = runActions;
        }
        if (state.git == MenuState::Git::folder)
            QDir().mkpath(m_fixture.path(QStringLiteral(".git")));
        else if (state.git == MenuState::Git::file)
            m_fixture.write(QStringLiteral(".git"), "gitdir: ../elsewhere\n");
        // Always present, because three states point to it: the debugger stopped elsewhere, the
        // problem and the script configuration. None of them then depends on the selected file.
        m_fixture.write(QStringLiteral("other.py"), "pass\n");
        if (!state.file.isEmpty())
            m_fixture.write(state.file, "print('hello')\n");
        model = m_fixture.makeModel();
        // The text passed here is the one written to disk above, so the editor and the file agree.
        // It is the same for each file name, so the suffix is what differs between rows.
        if (!state.file.isEmpty())
            WorkspaceFixture::openLoaded(*model, m_fixture.url(state.file), QStringLiteral("print('hello')\n"));
        model->updateHelper([&](CorvelWorkspaceHelperState& helper) {
            // Availability follows from the version: no version means no helper, and the two
            // fields cannot disagree.
            helper.helperAvailable = state.helper.has_value();
            helper.helperVersion = state.helper;
        });
        model->updateEditor([&](CorvelWorkspaceEditorState& editor) { editor.editorTransformRunning = state.transformRunning; });
        updateRun(*model, [&](CorvelWorkspaceRunState& run) { run.isRunning = state.running; });
        // The fixture's debugger can be null; the debug state is then left as it was.
        if (state.debug != MenuState::Debug::none && m_fixture.debugger) {
            // The session is paused before the location is set, so the workspace shows a stop
            // position only with a session that is stopped.
            m_fixture.debugger->current = CorvelWorkspaceDebugSession::State::paused;
            const QUrl where = state.debug == MenuState::Debug::stoppedHere ? m_fixture.url(state.file)
                                                                             : m_fixture.url(QStringLiteral("other.py"));
            updateDebugging(*model, [&](CorvelWorkspaceDebugState& debug) {
                debug.location = CorvelDebugLocation{where, 3};
            });
        }
        updateGit(*model, [&](CorvelWorkspaceVersionControlState& git) {
            // Assigned in every scene; with the default state this sets no conflict and no running
            // operation.
            git.gitConflictOperation = state.conflict;
            git.gitOperationInProgress = state.gitBusy;
        });
        if (state.problems) {
            CorvelProjectDiagnostic problem;
            // The problem is in other.py and not in the selected file, so an enabled Next Problem
            // shows that the project's problems count, not just those of the open file.
            problem.filePath = m_fixture.path(QStringLiteral("other.py"));
            problem.message = QStringLiteral("undefined name");
            model->updateDiagnostics([&](CorvelWorkspaceDiagnosticsState& diagnostics) {
                diagnostics.diagnostics = {problem};
            });
        }
        if (state.scriptConfiguration) {
            CorvelRunConfiguration configuration;
            configuration.id = QStringLiteral("tool");
            configuration.name = QStringLiteral("Tool");
            configuration.scriptRelativePath = QStringLiteral("other.py");
            // The configuration goes into the project first, then the toolbar's list is refreshed,
            // then it is selected by id. Selecting before the refresh would ask for an id the list
            // may not have yet.
            model->projectStore().project.runConfigurations = {configuration};
            model->runs().refreshToolbarRunConfigurations();
            model->runs().selectToolbarRunConfiguration(configuration.id);
        }
        // Activation is a step of its own and does not follow from focus, so a scene can have one
        // without the other.
        if (state.active)
            CorvelWorkspaceRegistry::shared().activate(model.get());
        if (state.helperRun)
            startHelperRun();
        // A null model stands for no focused project window, while the model itself still exists
        // and may be the active one.
        context = MenusTest::focusedOn(state.focused ? model.get() : nullptr);
    }

    // Takes the workspace out of the shared registry while the model still exists, then finishes a
    // run that is still held, so the shared client's only run slot is free for the next scene.
    ~Scene()
    {
        CorvelWorkspaceRegistry::shared().remove(model.get());
        // After endHelperRun() nothing is held any more, so the run is not answered twice.
        if (m_helperRun && m_helper->heldCount() == 1) {
            m_helper->answerHeld(0, 200, R"({"ok":true,"exitCode":0,"stdout":"","stderr":""})");
            // Runs the event loop until the task has taken the reply; answering alone would leave
            // the task unfinished when its members are destroyed.
            QCoro::waitFor(*m_helperRun);
        }
    }

    // Declared before `context`, which refers to it, so it is destroyed after it.
    std::unique_ptr<CorvelNativeWorkspaceModel> model;
    CorvelCommandContext context;

    WorkspaceFixture& fixture() { return m_fixture; }
    // Ends the helper's held run with success.
    void endHelperRun()
    {
        // Only for a scene made with `helperRun`: without it there is neither a helper nor a task
        // here. Index 0 is the one request startHelperRun() waited for.
        m_helper->answerHeld(0, 200, R"({"ok":true,"exitCode":0,"stdout":"","stderr":""})");
        QCoro::waitFor(*m_helperRun);
    }

private:
    // A project task the helper holds: the client's single run slot is taken.
    void startHelperRun()
    {
        // The folder is made before listen(), as a socket cannot be created in a folder that does
        // not exist.
        QDir().mkpath(CorvelStandardPaths::runtimeDirectoryPath());
        m_helper = std::make_unique<FakeHelper>();
        QVERIFY2(m_helper->listen(CorvelXPCWire::defaultSocketPath()), qPrintable(m_helper->errorString()));
        // No reply means the request is held until answerHeld(); the task then stays open for as
        // long as the test wants. Other paths get a 404 at once, so they never add to the held
        // count.
        m_helper->setHandler([](const CorvelXPCRequestFrame& frame) -> std::optional<FakeReply> {
            if (frame.path == "/v1/project/task")
                return std::nullopt;
            return FakeReply{404, {}};
        });
        // The task starts running at once and suspends on the reply. It is kept in a member so
        // that the scene can wait for its end later.
        m_helperRun.emplace(CorvelExternalHelperClient::shared().runProjectTask(
            QStringLiteral("test"), m_fixture.projectURL(), {}, true, std::nullopt));
        // Waits until the request has reached the helper, up to ten seconds. Going on earlier
        // could judge the menus before the run has begun.
        QTRY_COMPARE_WITH_TIMEOUT(m_helper->heldCount(), 1, 10000);
        QVERIFY(CorvelExternalHelperClient::shared().activeRunID().has_value());
    }

    WorkspaceFixture m_fixture;
    std::unique_ptr<MenusTest::RecordedOperations> m_operations;
    std::unique_ptr<FakeHelper> m_helper;
    // Empty unless the scene has a helper run. Declared after `m_helper`, so it is destroyed
    // before the helper it waits on.
    std::optional<QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::ProjectTaskResult>>>
        m_helperRun;
};

// "id" must be enabled, "!id" disabled; ids without a menu prefix.
void addRow(const char* name, const MenuState& state, const QStringList& expected)
{
    // The state travels in a QVariant because the column is declared as one; the types streamed
    // here must match the addColumn() calls in number and order.
    QTest::newRow(name) << QVariant::fromValue(state) << expected;
}

// Starts from the defaults and applies the change: setting only `file` still gives a focused,
// active window with the subsystems installed.
MenuState with(std::function<void(MenuState&)> change)
{
    MenuState state;
    change(state);
    return state;
}

// The version the Git branch items are tested with: they are expected to be enabled at 0.5.0 and
// disabled at 0.4.9, while the debug items accept 0.4.9 too.
const QString kHelper = QStringLiteral("0.5.0");

}  // namespace

Q_DECLARE_METATYPE(MenuState)

class TestMenuRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A row checks only the ids it lists; an item it leaves out may be in either state. Rows that
    // share a list join it with their own ids.
    void rules_data()
    {
        QTest::addColumn<QVariant>("state");
        QTest::addColumn<QStringList>("expected");
        using Debug = MenuState::Debug;
        using Git = MenuState::Git;

        // ---- Navigate
        addRow("navigate: no project window", with([](MenuState& s) { s.focused = s.active = false; }),
               {"!navigate.goToFile", "!navigate.goToSymbol", "!navigate.recentFiles", "!navigate.back",
                "!navigate.forward", "!navigate.goToDefinition", "!navigate.findReferences", "!navigate.nextProblem",
                "!navigate.previousProblem"});
        addRow("navigate: no file", MenuState{},
               {"navigate.goToFile", "!navigate.goToSymbol", "!navigate.recentFiles", "!navigate.back",
                "!navigate.forward", "!navigate.goToDefinition", "!navigate.findReferences", "!navigate.nextProblem",
                "!navigate.previousProblem"});
        // The upper-case suffix is deliberate, and the file is no Python file: going to symbols,
        // definitions and references must not depend on that.
        addRow("navigate: README.MD with problems", with([](MenuState& s) {
                   s.file = QStringLiteral("README.MD");
                   s.problems = true;
               }),
               {"navigate.goToFile", "navigate.goToSymbol", "navigate.recentFiles", "navigate.goToDefinition",
                "navigate.findReferences", "navigate.nextProblem", "navigate.previousProblem"});
        // Recent Files is off although a file has been opened, and Next Problem although there is
        // a problem: what is missing is the subsystem they call. Go to Definition needs none of
        // these.
        addRow("navigate: palette and problem list not there yet", with([](MenuState& s) {
                   s.file = QStringLiteral("main.py");
                   s.problems = true;
                   s.installed = false;
               }),
               {"!navigate.goToFile", "!navigate.goToSymbol", "!navigate.recentFiles", "navigate.goToDefinition",
                "navigate.findReferences", "!navigate.nextProblem", "!navigate.previousProblem"});

        // ---- Code and Refactor
        const QStringList editorItems{"code.completeSymbol", "code.addSelectionForNextOccurrence",
                                      "code.selectAllOccurrences", "code.quickDocumentation", "code.toggleFold",
                                      "code.unfoldAll", "code.toggleLineComment", "code.duplicateLineOrSelection",
                                      "code.moveLineUp", "code.moveLineDown", "refactor.renameSymbol"};
        const QStringList transforms{"code.reformatCode", "code.optimizeImports", "refactor.extractVariable",
                                     "refactor.extractMethod"};
        // Turns a list of enabled ids into the same list expected disabled: "code.toggleFold"
        // becomes "!code.toggleFold".
        const auto off = [](const QStringList& ids) {
            QStringList result;
            for (const QString& id : ids)
                result.append(u'!' + id);
            return result;
        };
        addRow("code: no project window", with([](MenuState& s) { s.focused = false; }), off(editorItems + transforms));
        addRow("code: no file", MenuState{}, off(editorItems + transforms));
        addRow("code: Markdown", with([](MenuState& s) { s.file = QStringLiteral("notes.md"); }),
               editorItems + off(transforms));
        // The suffix is matched without regard to case, and .pyw counts as Python.
        addRow("code: main.PYW", with([](MenuState& s) { s.file = QStringLiteral("main.PYW"); }), editorItems + transforms);
        // A stub keeps the editor items but not the transforms, so a suffix that merely begins
        // with .py is not enough.
        addRow("code: stub.pyi", with([](MenuState& s) { s.file = QStringLiteral("stub.pyi"); }),
               editorItems + off(transforms));
        addRow("code: a transform running", with([](MenuState& s) {
                   s.file = QStringLiteral("main.py");
                   s.transformRunning = true;
               }),
               editorItems + off(transforms));
        addRow("code: transforms not there yet", with([](MenuState& s) {
                   s.file = QStringLiteral("main.py");
                   s.installed = false;
               }),
               editorItems + off(transforms));

        // ---- Run
        const QStringList focusedOnly{"run.editConfigurations", "run.showRunPanel", "run.debuggingActions",
                                      "run.toggleBreakpoint", "run.viewBreakpoints", "run.tests", "run.openTests",
                                      "run.runProjectTests", "run.showCoverage", "run.clearRunOutput",
                                      "run.projectActions", "run.projectTask.compile", "run.projectTask.analyze"};
        // A Python file and a helper are given, so the missing focus is the only thing left that
        // can disable the debug items. Running the file or its configuration follows the active
        // workspace.
        addRow("run: only the active project, a .py selected", with([](MenuState& s) {
                   s.focused = false;
                   s.file = QStringLiteral("main.py");
                   s.helper = kHelper;
               }),
               QStringList{"run.runCurrentFile", "run.runConfiguration", "!run.stop", "!run.debugCurrentFile",
                           "!run.runWithCoverage", "!run.debugConfiguration", "!run.toggleLineBreakpoint"} +
                   off(focusedOnly));
        addRow("run: no project at all", with([](MenuState& s) { s.focused = s.active = false; }),
               {"!run.runCurrentFile", "!run.runConfiguration", "!run.stop"});
        // The helper is there, so it is the file type that disables these. A line breakpoint can
        // be toggled in any selected file.
        addRow("run: text file", with([](MenuState& s) {
                   s.file = QStringLiteral("notes.txt");
                   s.helper = kHelper;
               }),
               QStringList{"!run.runCurrentFile", "!run.debugCurrentFile", "!run.runWithCoverage",
                           "!run.profileActiveConfiguration", "!run.runFileInPythonConsole", "!run.runConfiguration",
                           "!run.debugConfiguration", "!run.restartDebugger", "run.toggleLineBreakpoint"} +
                   focusedOnly);
        // The script named by the configuration replaces the selected file for the two
        // configuration items; the current-file items still look at the selection.
        addRow("run: text file, configuration names a script", with([](MenuState& s) {
                   s.file = QStringLiteral("notes.txt");
                   s.helper = kHelper;
                   s.scriptConfiguration = true;
               }),
               {"!run.runCurrentFile", "run.runConfiguration", "run.debugConfiguration", "!run.debugCurrentFile"});
        // Separates the items that need the helper from those that do not: running and coverage
        // stay enabled, debugging, profiling and the console do not.
        addRow("run: main.PYW, helper absent", with([](MenuState& s) { s.file = QStringLiteral("main.PYW"); }),
               {"run.runCurrentFile", "!run.debugCurrentFile", "run.runWithCoverage", "!run.profileActiveConfiguration",
                "!run.runFileInPythonConsole", "run.runConfiguration", "!run.debugConfiguration", "!run.restartDebugger"});
        addRow("run: helper 0.4.9", with([](MenuState& s) {
                   s.file = QStringLiteral("main.py");
                   s.helper = QStringLiteral("0.4.9");
               }),
               {"run.debugCurrentFile", "run.profileActiveConfiguration", "run.runFileInPythonConsole",
                "run.debugConfiguration", "run.restartDebugger"});
        addRow("run: a run in the workspace", with([](MenuState& s) {
                   s.file = QStringLiteral("main.py");
                   s.running = true;
               }),
               {"!run.runCurrentFile", "!run.runConfiguration", "run.stop"});
        // Stop is off here although the slot is taken, because the run does not belong to the
        // workspace's own run state.
        addRow("run: a run registered with the helper", with([](MenuState& s) {
                   s.file = QStringLiteral("main.py");
                   s.helperRun = true;
               }),
               {"!run.runCurrentFile", "!run.runConfiguration", "!run.stop"});
        const QStringList stepping{"run.stepOver", "run.stepInto", "run.stepOut", "run.resumeProgram",
                                   "run.evaluateExpression"};
        // `running` is false in this row: a stopped debug session is enough to block Run Current
        // File and to enable Stop.
        addRow("run: debugger stopped in this file", with([](MenuState& s) {
                   s.file = QStringLiteral("main.py");
                   s.debug = Debug::stoppedHere;
               }),
               stepping + QStringList{"run.runToCursor", "run.stop", "!run.runCurrentFile"});
        // Stepping works wherever the debugger stopped, but Run to Cursor needs the stop to be in
        // the selected file.
        addRow("run: debugger stopped in another file", with([](MenuState& s) {
                   s.file = QStringLiteral("main.py");
                   s.debug = Debug::stoppedElsewhere;
               }),
               stepping + QStringList{"!run.runToCursor"});
        addRow("run: debugger not stopped", with([](MenuState& s) { s.file = QStringLiteral("main.py"); }),
               off(stepping) + QStringList{"!run.runToCursor", "run.viewBreakpoints", "run.debuggingActions"});
        addRow("run: no file", MenuState{}, {"run.toggleBreakpoint", "!run.toggleLineBreakpoint", "!run.runCurrentFile"});
        // The file and the helper would allow everything, so an item that is off here lacks its
        // subsystem. Open Tests stays on while Run Project Tests goes off.
        addRow("run: subsystems not there yet", with([](MenuState& s) {
                   s.file = QStringLiteral("main.py");
                   s.helper = kHelper;
                   s.installed = false;
               }),
               {"run.runCurrentFile", "run.runConfiguration", "!run.debugCurrentFile", "!run.runWithCoverage",
                "!run.profileActiveConfiguration", "!run.runFileInPythonConsole", "!run.debugConfiguration",
                "!run.editConfigurations", "!run.restartDebugger", "!run.runProjectTests", "run.openTests",
                "!run.projectTask.compile", "run.showRunPanel", "run.toggleLineBreakpoint"});

        // ---- Git
        const QStringList repositoryItems{"git.commit", "git.refreshGitStatus", "git.workingTree", "git.showGitLog"};
        const QStringList branchItems{"git.pull", "git.pullWithRebase", "git.fetch", "git.newBranch",
                                      "git.switchBranch", "git.mergeBranch"};
        // With a repository and a recent helper given, only focus is missing, which shows that
        // even Clone needs a focused project window.
        addRow("git: no project window", with([](MenuState& s) {
                   s.focused = false;
                   s.git = Git::folder;
                   s.helper = kHelper;
               }),
               off(repositoryItems + branchItems) + QStringList{"!git.push", "!git.clone", "!git.initializeRepository", "!git.abort"});
        addRow("git: no .git", with([](MenuState& s) { s.helper = kHelper; }),
               off(repositoryItems + branchItems) + QStringList{"!git.push", "!git.abort", "git.clone", "git.initializeRepository"});
        // A running operation blocks Initialize Repository but not Clone.
        addRow("git: no .git, an operation running", with([](MenuState& s) {
                   s.helper = kHelper;
                   s.gitBusy = true;
               }),
               {"git.clone", "!git.initializeRepository"});
        addRow("git: no .git, helper absent", MenuState{}, {"git.clone", "!git.initializeRepository"});
        addRow("git: a plain .git file", with([](MenuState& s) {
                   s.helper = kHelper;
                   s.git = Git::file;
               }),
               repositoryItems + branchItems + QStringList{"git.push", "!git.initializeRepository"});
        // The version just below the limit: the branch items are off, while Commit and Push still
        // work with the older helper.
        addRow("git: helper 0.4.9", with([](MenuState& s) {
                   s.helper = QStringLiteral("0.4.9");
                   s.git = Git::folder;
               }),
               repositoryItems + off(branchItems) + QStringList{"git.push", "git.clone"});
        addRow("git: helper 0.5.0", with([](MenuState& s) {
                   s.helper = kHelper;
                   s.git = Git::folder;
               }),
               repositoryItems + branchItems + QStringList{"git.push", "!git.abort", "!git.initializeRepository"});
        // Written out instead of using branchItems, because the list splits here: New Branch goes
        // off with the pulls and Fetch, but Switch Branch and Merge Branch stay on.
        addRow("git: an operation running", with([](MenuState& s) {
                   s.helper = kHelper;
                   s.git = Git::folder;
                   s.gitBusy = true;
               }),
               repositoryItems + QStringList{"!git.pull", "!git.pullWithRebase", "!git.fetch", "!git.push",
                                             "!git.newBranch", "git.switchBranch", "git.mergeBranch", "git.clone"});
        // Abort follows the stopped operation alone; the missing .git still disables Commit.
        addRow("git: merge stopped on conflicts, no .git", with([](MenuState& s) {
                   s.helper = kHelper;
                   s.conflict = CorvelGitConflictOperation::merge;
               }),
               {"git.abort", "!git.commit"});
        // The counterpart of the row above: a conflict is there to abort, but the running
        // operation comes first.
        addRow("git: rebase stopped, an operation running", with([](MenuState& s) {
                   s.helper = kHelper;
                   s.git = Git::folder;
                   s.conflict = CorvelGitConflictOperation::rebase;
                   s.gitBusy = true;
               }),
               {"!git.abort"});
        addRow("git: version control not there yet", with([](MenuState& s) {
                   s.helper = kHelper;
                   s.git = Git::folder;
                   s.conflict = CorvelGitConflictOperation::merge;
                   s.installed = false;
               }),
               off(repositoryItems + branchItems) + QStringList{"!git.push", "!git.abort", "!git.clone", "!git.initializeRepository"});

        // ---- Help
        addRow("help: no project window", with([](MenuState& s) { s.focused = s.active = false; }),
               {"help.corvelHelp", "help.testerGuide", "help.openTesterTickets"});
        addRow("help: a project window", with([](MenuState& s) { s.file = QStringLiteral("main.py"); }),
               {"help.corvelHelp", "help.testerGuide", "help.openTesterTickets"});
        // Only the two tester items depend on a subsystem; the help item itself must work without
        // one.
        addRow("help: tester windows not there yet", with([](MenuState& s) { s.installed = false; }),
               {"help.corvelHelp", "!help.testerGuide", "!help.openTesterTickets"});
    }
    void rules()
    {
        QFETCH(QVariant, state);
        QFETCH(QStringList, expected);
        Scene scene(state.value<MenuState>());
        // Collects the entries that differ, so one failure does not hide the rest of the row. The
        // entry keeps its "!", which tells which state was expected.
        QStringList wrong;
        for (const QString& entry : expected) {
            const bool enabled = !entry.startsWith(u'!');
            // Drops the mark to get the real id: "!git.push" looks up "git.push" and expects it
            // disabled.
            const QString id = enabled ? entry : entry.mid(1);
            if (MenusTest::item(id).isEnabledIn(scene.context) != enabled)
                wrong.append(entry);
        }
        QCOMPARE(wrong, QStringList());
    }

    // A run the helper holds disables Run Current File; when it ends, the
    // window's bar enables the item again without its menu being opened,
    // and the item's key runs the file.
    void aRunEndingEnablesTheKey()
    {
        // Declared before the window, so the window and its menu bar go away before the model the
        // bar points to.
        Scene scene(with([](MenuState& s) {
            s.file = QStringLiteral("main.py");
            s.helperRun = true;
        }));
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // Gives the window an input field, so it looks like a window with something to type in
        // when the key arrives.
        layout->addWidget(new QLineEdit(&window));
        // The window owns the bar and the layout, so neither needs deleting.
        auto* bar = new CorvelMenuBar(&window, scene.model.get(), MenusTest::commands(), &window);
        layout->setMenuBar(bar);
        window.show();
        // Qt passes shortcuts on only in the active window; without this wait the key presses
        // below could get lost.
        QVERIFY(CorvelTest::waitForWindowActive(&window));
        QAction* run = bar->action(QStringLiteral("run.runCurrentFile"));
        QVERIFY(run);
        // The bar may apply the state only after events have run, so the check is repeated until
        // it holds or times out.
        QTRY_VERIFY(!run->isEnabled());
        // Ctrl+Shift+F10 is the item's Linux key. While the action is disabled the press must
        // start nothing.
        QTest::keyClick(&window, Qt::Key_F10, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(scene.fixture().runActions->runs.size(), 0);

        scene.endHelperRun();
        QVERIFY(!CorvelExternalHelperClient::shared().activeRunID().has_value());
        // Rules out that opening the menu refreshed the item: the bar has to react to the end of
        // the run by itself.
        QVERIFY(!bar->menu(QStringLiteral("Run"))->isVisible());
        // Must come before the second key press, which a still disabled action would ignore.
        QTRY_VERIFY_WITH_TIMEOUT(run->isEnabled(), 5000);
        QTest::keyClick(&window, Qt::Key_F10, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(scene.fixture().runActions->runs.size(), 1);
        // `first` of the recorded pair is the file that was run, here the selected one.
        QCOMPARE(scene.fixture().runActions->runs.first().first, scene.fixture().url(QStringLiteral("main.py")));
    }
};

CORVEL_TEST_CLASS(TestMenuRules)
#include "tst_menu_rules.moc"
