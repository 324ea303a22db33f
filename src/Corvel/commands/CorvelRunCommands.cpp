/*
 * Builds the Run menu as one flat list of command items, each pairing a rule that enables it with
 * a trigger that acts on a workspace. runItems lays the items out in order, takes its rules from
 * the small predicates above it, and appends the project tasks last. Starting and stopping a run
 * go through the active workspace of the context, while the debugger, test and panel items work on
 * the focused one. An item belongs to a submenu through its menu path, not through nesting. The
 * rules and triggers hold no workspace: they look it up from the context whenever they are called.
 */
#include "CorvelApplicationCommands.h"
#include "CorvelDebugController.h"
#include "CorvelExecutionActivity.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelMenuItemParts.h"
#include "CorvelMenuOperations.h"
#include "CorvelMarksController.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelTerminalController.h"
#include "CorvelNavigateToHelpCommands.h"
#include "CorvelProjectTaskValues.h"
#include "CorvelRunController.h"
#include "CorvelTestingController.h"

#include <QPointer>

#include <algorithm>

namespace CorvelNavigateToHelpCommands {
namespace {

using namespace CorvelMenuItemParts;

// A path is a list, so a submenu's path is this one plus a single title: adding "Tests" gives the
// path of the items under Tests.
const QStringList kRunMenu{CorvelMenus::run};
// This and the other submenu titles below serve twice, as the title of the submenu entry and as
// the last part of its items' path. Both uses must share one constant, or the items would name a
// path that no submenu entry declares.
const QString kDebuggingActions = QStringLiteral("Debugging Actions");
const QString kToggleBreakpoint = QStringLiteral("Toggle Breakpoint");
const QString kTests = QStringLiteral("Tests");
const QString kProjectActions = QStringLiteral("Project Actions");

// The run target: the active workspace for which `test` holds. Its runs go
// through the process's runner.
Rule onActive(std::function<bool(const Model&)> test)
{
    // The test is moved into the returned rule, which outlives this call. The null check comes
    // first, so a test can take the model by reference and need not handle a missing workspace.
    return [test = std::move(test)](const Context& context) {
        const Model* model = context.activeWorkspace();
        return model && model->runActions() && test(*model);
    };
}

// A second run may not start while the target runs anything or a run still
// streams through Corvel Helper, whichever workspace started it.
bool mayStartRun(const Model& model)
{
    return !model.activity().hasActiveExecution() && !CorvelExternalHelperClient::shared().activeRunID().has_value();
}

// Rules that ask the debugger where it stands call this first and rely on && to skip the question
// when there is no session.
bool hasDebugger(const Model& model)
{
    return model.debugging().session() != nullptr;
}

bool helperAvailable(const Model& model)
{
    return model.helper().helperAvailable;
}

// Shared by Debug Current File and Restart Debugger, so both are enabled under the same
// conditions. Debug Configuration asks the same of the helper and the session, but wants a
// runnable configuration instead of a selected Python file.
bool canDebugSelectedFile(const Model& model)
{
    return model.selectedFileIsPython() && helperAvailable(model) && hasDebugger(model);
}

// The rule behind the step and resume commands and Evaluate Expression, which need a program
// halted somewhere. Run to Cursor has a rule of its own, because its line comes from the editor
// and so the stopped location has to be in the selected file.
bool isStopped(const Model& model)
{
    return hasDebugger(model) && model.debugging().isStoppedAtLocation();
}

// Brings the Debug tool window forward and starts the debugger.
void debug(Model& model)
{
    // The window is asked for before the debugger starts, so the request to show it does not wait
    // on the outcome of start().
    model.showToolWindow(CorvelToolWindowID::debug);
    model.debugging().start();
}

// "Run “main.py”" or "Debug “main.py”"; "Configuration" without a focused
// workspace.
std::function<QString(const Context&)> configurationTitle(const QString& verb)
{
    // The title is worked out at each call and so follows the current configuration. The fallback
    // gives the same text as the item's fixed title: the verb "Run" yields Run “Configuration”, so
    // the two agree when no workspace is focused.
    return [verb](const Context& context) {
        const Model* model = context.focusedWorkspace();
        const QString title = model ? model->runs().toolbarRunConfigurationTitle() : QStringLiteral("Configuration");
        return verb + QStringLiteral(" “") + title + QStringLiteral("”");
    };
}

// Builds an item of the Debugging Actions submenu whose trigger sends one fixed word to the
// debugger, such as "next" for Step Over or "return" for Step Out. The words are commands of
// Python's pdb, so they must not be changed along with the titles. The word is captured by copy
// because the trigger outlives this call.
CorvelCommandItem debugCommand(const QString& id, const QString& title, const QString& written,
                               const QStringList& keys, const QString& symbol, const QString& command)
{
    return item(id, kRunMenu + QStringList{kDebuggingActions}, title, written, keys, symbol, focused(isStopped),
                onFocused([command](Model& model) { model.debugging().sendCommand(command); }));
}

// "until <line>" at the caret, the first line at least.
void runToCursor(Model& model)
{
    const qint64 line = std::max<qint64>(1, model.editor().editorStatus.line);
    model.debugging().sendCommand(QStringLiteral("until ") + QString::number(line));
}

// Takes the context itself and checks the workspace again, because a trigger receives its own
// context and cannot count on the rule having been asked just before.
void evaluateExpression(const Context& context)
{
    if (Model* model = context.focusedWorkspace())
        model->debugging().promptEvaluateExpression();
}

// The raw value of each task completes its item's id, which keeps the ids apart. The title comes
// from the task values, so a renamed task needs no change here. The items are enabled only while
// the workspace has its analysis part.
QList<CorvelCommandItem> projectTaskItems()
{
    QList<CorvelCommandItem> items;
    // Building a package is offered by the project overview, not here.
    for (CorvelProjectTask task : {CorvelProjectTask::compile, CorvelProjectTask::test, CorvelProjectTask::ruff,
                                   CorvelProjectTask::mypy, CorvelProjectTask::analyze}) {
        // The trigger copies the task, since the loop variable is gone by the time the item is
        // chosen.
        items.append(item(QStringLiteral("run.projectTask.") + corvelProjectTaskRawValue(task),
                          kRunMenu + QStringList{kProjectActions}, CorvelProjectTaskValues::title(task), {}, {},
                          QStringLiteral("hammer"), focused([](const Model& model) { return model.analysis(); }),
                          onFocused([task](Model& model) { model.runProjectTask(task); })));
    }
    return items;
}

}  // namespace

// Each submenu entry stands ahead of the items whose path ends in its title. That is why Project
// Actions closes the literal list: the task items follow it through the append at the end. Keep
// this order when adding a submenu.
QList<CorvelCommandItem> runItems()
{
    // The rule for items that ask nothing beyond a focused workspace, such as Show Run Panel or
    // Clear Run Output.
    const Rule workspace = focused();
    const QStringList debugging = kRunMenu + QStringList{kDebuggingActions};
    const QStringList breakpoints = kRunMenu + QStringList{kToggleBreakpoint};
    const QStringList tests = kRunMenu + QStringList{kTests};

    // Built outside the list because its dynamic title has to be set first: the list takes a copy,
    // and a change made to this variable afterwards would not reach it.
    CorvelCommandItem runConfiguration = item(
        QStringLiteral("run.runConfiguration"), kRunMenu, QStringLiteral("Run “Configuration”"),
        QStringLiteral("⌃⌥R"), {QStringLiteral("Ctrl+Alt+R")}, QStringLiteral("play.fill"),
        onActive([](const Model& model) { return model.runs().canRun() && mayStartRun(model); }), [](const Context& context) {
            // The trigger asks for the active workspace, as onActive does in the rule, so the
            // workspace that was tested is looked up the same way as the one that runs.
            if (Model* model = context.activeWorkspace())
                model->runs().runActiveConfiguration();
        });
    runConfiguration.dynamicTitle = configurationTitle(QStringLiteral("Run"));
    // Ctrl+Alt+D shows the desktop on Xfce.
    CorvelCommandItem debugConfiguration =
        item(QStringLiteral("run.debugConfiguration"), kRunMenu, QStringLiteral("Debug “Configuration”"),
             QStringLiteral("⌃⌥D"), {QStringLiteral("Ctrl+Alt+Shift+D")}, QStringLiteral("ladybug"),
             focused([](const Model& model) { return model.runs().canRun() && helperAvailable(model) && hasDebugger(model); }),
             onFocused(debug));
    debugConfiguration.dynamicTitle = configurationTitle(QStringLiteral("Debug"));

    QList<CorvelCommandItem> items{
        // Ctrl+R is the project window's Run, Ctrl+Shift+R the find panel's Replace in Project and
        // Ctrl+D Duplicate Line.
        item(QStringLiteral("run.runCurrentFile"), kRunMenu, QStringLiteral("Run Current File"), QStringLiteral("⌃R"),
             {QStringLiteral("Ctrl+Shift+F10")}, QStringLiteral("play.fill"),
             onActive([](const Model& model) { return model.selectedFileIsPython() && mayStartRun(model); }),
             [](const Context& context) {
                 // Uses the active workspace like Run Configuration, so both ways of starting a
                 // run share one target and the same guard against a second run.
                 if (Model* model = context.activeWorkspace())
                     model->runs().runSelectedFile();
             }),
        item(QStringLiteral("run.debugCurrentFile"), kRunMenu, QStringLiteral("Debug Current File"),
             QStringLiteral("⌃D"), {QStringLiteral("Ctrl+Shift+F9"), QStringLiteral("Shift+F9")}, QStringLiteral("ladybug"),
             focused(canDebugSelectedFile), onFocused(debug)),
        item(QStringLiteral("run.runWithCoverage"), kRunMenu, QStringLiteral("Run Current File with Coverage"), {}, {},
             QStringLiteral("shield.lefthalf.filled"),
             focused([](const Model& model) { return model.selectedFileIsPython() && model.testing().runs(); }),
             onFocused([](Model& model) { model.testing().runCoverage(false); })),
        item(QStringLiteral("run.profileActiveConfiguration"), kRunMenu, QStringLiteral("Profile Active Configuration"),
             {}, {}, QStringLiteral("speedometer"),
             focused([](const Model& model) {
                 // Profiling asks for the helper as well as the testing runs, while the coverage
                 // item above it asks only for the latter.
                 return model.selectedFileIsPython() && helperAvailable(model) && model.testing().runs();
             }),
             onFocused([](Model& model) { model.testing().runProfiler(); })),
        item(QStringLiteral("run.runFileInPythonConsole"), kRunMenu, QStringLiteral("Run File in Python Console"), {},
             {}, QStringLiteral("terminal"),
             focused([](const Model& model) {
                 // The console needs both the helper and the terminal sessions; with either one
                 // missing the item is disabled.
                 return model.selectedFileIsPython() && helperAvailable(model) && model.terminals().sessions();
             }),
             onFocused([](Model& model) { model.terminals().runSelectedFileInPythonConsole(); })),
        divider(kRunMenu),
        runConfiguration,
        debugConfiguration,
        item(QStringLiteral("run.editConfigurations"), kRunMenu, QStringLiteral("Edit Configurations…"), {}, {},
             QStringLiteral("slider.horizontal.3"),
             whileAvailable([] { return static_cast<bool>(CorvelMenuOperations::installed().editRunConfigurations); },
                            workspace),
             onFocused([](Model& model) { CorvelMenuOperations::installed().editRunConfigurations(model); })),
        divider(kRunMenu),
        // Ctrl+F2 switches desktops on KDE.
        item(QStringLiteral("run.stop"), kRunMenu, QStringLiteral("Stop"), QStringLiteral("⌘F2"),
             {QStringLiteral("Ctrl+F2"), QStringLiteral("Ctrl+Shift+F2")}, QStringLiteral("stop.fill"),
             [](const Context& context) {
                 // Stop looks only at this workspace's own execution. A helper run started by
                 // another workspace blocks a new start here through mayStartRun, but it does not
                 // enable Stop.
                 const Model* model = context.activeWorkspace();
                 return model && model->activity().hasActiveExecution();
             },
             [](const Context& context) {
                 if (Model* model = context.activeWorkspace())
                     model->activity().stopActiveExecution();
             }),
        item(QStringLiteral("run.showRunPanel"), kRunMenu, QStringLiteral("Show Run Panel"), {}, {},
             QStringLiteral("list.bullet.rectangle"), workspace,
             onFocused([](Model& model) { model.showToolWindow(CorvelToolWindowID::run); })),
        divider(kRunMenu),
        submenu(QStringLiteral("run.debuggingActions"), kRunMenu, kDebuggingActions, QStringLiteral("ladybug"),
                workspace),
        debugCommand(QStringLiteral("run.stepOver"), QStringLiteral("Step Over"), QStringLiteral("F8"),
                     {QStringLiteral("F8")}, QStringLiteral("arrow.turn.up.right"), QStringLiteral("next")),
        debugCommand(QStringLiteral("run.stepInto"), QStringLiteral("Step Into"), QStringLiteral("F7"),
                     {QStringLiteral("F7")}, QStringLiteral("arrow.down.to.line"), QStringLiteral("step")),
        debugCommand(QStringLiteral("run.stepOut"), QStringLiteral("Step Out"), QStringLiteral("⇧F8"),
                     {QStringLiteral("Shift+F8")}, QStringLiteral("arrow.up.to.line"), QStringLiteral("return")),
        item(QStringLiteral("run.runToCursor"), debugging, QStringLiteral("Run to Cursor"), QStringLiteral("⌥F9"),
             {QStringLiteral("Alt+F9")}, QStringLiteral("arrow.right.to.line"),
             focused([](const Model& model) { return hasDebugger(model) && model.debugging().isLocationInSelectedFile(); }),
             onFocused(runToCursor)),
        divider(debugging),
        // Beside F7, F8 and Alt+F9, the debugger's other keys.
        debugCommand(QStringLiteral("run.resumeProgram"), QStringLiteral("Resume Program"), QStringLiteral("⌃⌘R"),
                     {QStringLiteral("F9")}, QStringLiteral("playpause"), QStringLiteral("continue")),
        // Alt+F8 resizes the window on GNOME.
        item(QStringLiteral("run.evaluateExpression"), debugging, QStringLiteral("Evaluate Expression…"),
             QStringLiteral("⌥F8"), {QStringLiteral("Alt+F8"), QStringLiteral("Alt+Shift+F8")},
             QStringLiteral("equal.square"), focused(isStopped), evaluateExpression),
        divider(debugging),
        item(QStringLiteral("run.restartDebugger"), debugging, QStringLiteral("Restart Debugger"), {}, {},
             QStringLiteral("arrow.clockwise"), focused(canDebugSelectedFile), onFocused(debug)),
        submenu(QStringLiteral("run.toggleBreakpoint"), kRunMenu, kToggleBreakpoint, QStringLiteral("stop.circle"),
                workspace),
        item(QStringLiteral("run.toggleLineBreakpoint"), breakpoints, QStringLiteral("Toggle Line Breakpoint"), {}, {},
             QStringLiteral("circle.fill"), focused(hasSelectedFile),
             onFocused([](Model& model) { model.marks().toggleBreakpointAtCursor(); })),
        item(QStringLiteral("run.viewBreakpoints"), kRunMenu, QStringLiteral("View Breakpoints…"),
             QStringLiteral("⌘⇧F8"), {QStringLiteral("Ctrl+Shift+F8")}, QStringLiteral("list.bullet.circle"), workspace,
             onFocused([](Model& model) { model.marks().showBookmarksPanel(); })),
        divider(kRunMenu),
        submenu(QStringLiteral("run.tests"), kRunMenu, kTests, QStringLiteral("checkmark.diamond"), workspace),
        item(QStringLiteral("run.runProjectTests"), tests, QStringLiteral("Run Project Tests"), {}, {},
             QStringLiteral("checkmark.diamond"), focused([](const Model& model) { return model.testing().runs(); }),
             onFocused([](Model& model) { model.testing().runProjectTests(); })),
        item(QStringLiteral("run.openTests"), tests, QStringLiteral("Open Tests"), {}, {},
             QStringLiteral("list.bullet.clipboard"), workspace,
             onFocused([](Model& model) { model.showResultsSurface(CorvelResultsSurface::tests); })),
        // Ctrl+Alt+F6 switches to a text console.
        item(QStringLiteral("run.showCoverage"), kRunMenu, QStringLiteral("Show Coverage"), QStringLiteral("⌥⌘F6"),
             {QStringLiteral("Ctrl+Alt+F6"), QStringLiteral("Ctrl+Shift+F6")}, QStringLiteral("chart.pie"), workspace,
             onFocused([](Model& model) { model.showResultsSurface(CorvelResultsSurface::coverage); })),
        divider(kRunMenu),
        item(QStringLiteral("run.clearRunOutput"), kRunMenu, QStringLiteral("Clear Run Output"), {}, {},
             QStringLiteral("trash"), workspace, onFocused([](Model& model) { model.runs().clearRunOutput(); })),
        submenu(QStringLiteral("run.projectActions"), kRunMenu, kProjectActions, QStringLiteral("hammer"), workspace),
    };
    // The tasks are made in a loop and so cannot stand in the literal list; they land right after
    // their submenu entry.
    items.append(projectTaskItems());
    return items;
}

}  // namespace CorvelNavigateToHelpCommands
