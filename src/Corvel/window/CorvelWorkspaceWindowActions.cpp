/*
 * Describes the actions of a project window as rows of data and turns them into QActions.
 * windowRows() and toolbarRows() pair a name and title with a function to run, and install() wraps
 * the rows in actions on the window. A triggered action hands its row a context with the model and
 * view, plus the action's own data, so a caller sets that data before triggering. Rows hold no
 * model themselves; install() keeps weak pointers to the model and view, and an action whose model
 * is gone does nothing.
 */
#include "CorvelWorkspaceWindowActions.h"

#include "CorvelCentralLayout.h"
#include "CorvelCentralLayoutRules.h"
#include "CorvelDetachedPanelManager.h"
#include "CorvelGitController.h"
#include "CorvelGitRules.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelNativeWorkspaceView.h"
#include "CorvelProjectSetupController.h"
#include "CorvelRunController.h"
#include "CorvelTesterTicketsTip.h"
#include "CorvelToolbarMenus.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <algorithm>

namespace LayoutRules = CorvelCentralLayoutRules;

CorvelWorkspaceWindowHooks& CorvelWorkspaceWindowHooks::installed()
{
    // Starts with empty hooks and lives until the process ends, so every caller reads and writes
    // the same instance.
    static CorvelWorkspaceWindowHooks hooks;
    return hooks;
}

namespace CorvelWorkspaceWindowActions {

namespace {

using Context = CorvelWindowActionContext;
using Model = CorvelNativeWorkspaceModel;

// A row that needs only the model and no argument.
CorvelWindowActionRow modelRow(const char* name, const char* title, std::function<void(Model&)> run,
                              std::function<bool(const Model&)> enabled = {})
{
    // Titles go through UTF-8 because some end in "…", which is three bytes there; read as Latin-1
    // it would show as three wrong characters. The wrapper drops the view and the argument, so a
    // row built here cannot depend on either.
    return {QString::fromLatin1(name), QString::fromUtf8(title),
            [run = std::move(run)](Context& context, const QVariant&) { run(context.model); }, std::move(enabled)};
}

// For rows that need the action's data or the view. Leaving out `enabled` stores an empty
// function, which install() takes as having no rule to follow.
CorvelWindowActionRow argumentRow(const char* name, const char* title,
                                   std::function<void(Context&, const QVariant&)> run,
                                   std::function<bool(const Model&)> enabled = {})
{
    return {QString::fromLatin1(name), QString::fromUtf8(title), std::move(run), std::move(enabled)};
}

// Compares the full name exactly and returns a copy, so the result does not depend on the branch
// list staying unchanged while the operation runs. An unknown name gives nullopt, and the merge
// and switch rows then do nothing.
std::optional<CorvelExternalHelperClient::GitBranch> branchNamed(const Model& model, const QString& fullName)
{
    for (const auto& branch : model.git().state().gitBranches) {
        if (branch.fullName == fullName) {
            return branch;
        }
    }
    return std::nullopt;
}

bool noGitOperation(const Model& model)
{
    return !model.git().state().gitOperationInProgress;
}

}  // namespace

void tearDown(CorvelNativeWorkspaceModel& model)
{
    // Panel windows of this project go with it: none may outlive the model.
    CorvelDetachedPanelManager::shared()->tearDown(model.id());
    model.tearDown();
}

void miniaturizeKeyWindow()
{
    // Null while no window of this application is active. The window is looked up for the whole
    // application, not for a particular model.
    if (QWidget* window = QApplication::activeWindow()) {
        window->showMinimized();
    }
}

// Callers have to tell the rows apart by name, not title: three of them read "Reload from Disk"
// but call different methods of the model.
QList<CorvelWindowActionRow> windowRows()
{
    return {
        modelRow("tearDown", "Close Window", tearDown),
        modelRow("openOllamaPanel", "Open Ollama",
                [](Model& model) { model.showRightColumnSurface(CorvelRightColumnSurface::ollama); }),
        // The parked operation is dropped: the tab or window stays, and the
        // question is cleared.
        modelRow("cancelUnsavedChanges", "Cancel", [](Model& model) { model.takeUnsavedChangesContinuation(); }),
        argumentRow("saveFile", "Save",
                     [](Context& context, const QVariant& file) { context.model.saveFile(file.toUrl()); }),
        modelRow("reloadExternallyChangedFile", "Reload from Disk",
                [](Model& model) { model.reloadAfterExternalChange(); }),
        modelRow("reloadDiscardingEditorChanges", "Reload from Disk",
                [](Model& model) { model.confirmReloadDiscardingEdits(); }),
        modelRow("reloadGitChangedFile", "Reload from Disk",
                [](Model& model) {
                    // Takes a copy of the URL, so the reload does not lean on the prompt staying
                    // set. With no conflict pending the action does nothing.
                    if (const std::optional<QUrl> file = model.prompts().gitFileReloadConflictURL) {
                        model.reloadFileFromDisk(*file);
                    }
                }),
        modelRow("createGitBranch", "Create", [](Model& model) { model.git().createGitBranch(); }),
        argumentRow("applyProjectSettings", "Apply",
                     [](Context& context, const QVariant& settings) {
                         // Without this check a missing or foreign argument would convert to
                         // default-constructed settings, and those would be applied over the
                         // project's own.
                         if (settings.canConvert<CorvelProjectSettingsResult>()) {
                             context.model.projectSetup().applyProjectSettings(settings.value<CorvelProjectSettingsResult>());
                         }
                     }),
        modelRow("installHelperUpdate", "Update Corvel Helper",
                [](Model&) {
                    // Looked up on each trigger, so a hook installed after the actions were made
                    // still takes effect. Calling an empty std::function would throw.
                    if (const auto& install = CorvelWorkspaceWindowHooks::installed().installHelperUpdate) {
                        install();
                    }
                }),
        modelRow("dismissTesterTicketsTip", "Close", [](Model&) { CorvelTesterTicketsTip::dismiss(); }),
        argumentRow("dragResultsDockSplitter", "Results Dock Height",
                     [](Context& context, const QVariant& value) {
                         // The view is optional in install() and held weakly, so it can be null
                         // here while the model is still alive.
                         if (!context.view) {
                             return;
                         }
                         CorvelCentralLayout* layout = context.view->centralLayout();
                         // The range is worked out from the current height on each drag, because
                         // resizing the window changes it. With a range of 100 to 400, a value of
                         // 650 becomes 400; an argument that is no number reads as 0 and is
                         // clamped likewise.
                         const LayoutRules::Range range = LayoutRules::dockRange(layout->height());
                         layout->setLiveSizes(layout->liveLeftColumnWidth(), layout->liveLeftSlotSplit(),
                                              std::clamp(value.toDouble(), range.lower, range.upper));
                     }),
        argumentRow("dragLeftSlotSplitter", "Left Panel Split",
                     [](Context& context, const QVariant& value) {
                         if (!context.view) {
                             return;
                         }
                         CorvelCentralLayout* layout = context.view->centralLayout();
                         // setLiveSizes() takes all three sizes at once, so the two that are not
                         // dragged are passed back as they are.
                         layout->setLiveSizes(layout->liveLeftColumnWidth(), value.toDouble(),
                                              layout->liveDockHeight());
                     }),
        argumentRow("selectLocalHistorySnapshot", "Select Version",
                     [](Context& context, const QVariant& id) {
                         context.model.git().selectLocalHistorySnapshot(id.toString());
                     }),
        modelRow("copySelectedLocalHistorySnapshot", "Copy",
                [](Model& model) { model.git().copySelectedLocalHistorySnapshot(); }),
        modelRow("restoreSelectedLocalHistorySnapshot", "Restore",
                [](Model& model) { model.git().restoreSelectedLocalHistorySnapshot(); }),
    };
}

QList<CorvelWindowActionRow> toolbarRows()
{
    namespace Menus = CorvelToolbarMenus;
    namespace Git = CorvelGitRules;
    return {
        modelRow("debugActiveConfiguration", "Debug active configuration", Menus::debug),
        argumentRow("selectRunConfiguration", "Run Configuration",
                     [](Context& context, const QVariant& id) {
                         context.model.runs().selectToolbarRunConfiguration(id.toString());
                     }),
        modelRow("useCurrentSelectedFile", "Current Selected File",
                [](Model& model) {
                    model.runs().useCurrentSelectedFile();
                }),
        modelRow("editConfigurations", "Edit Configurations…",
                [](Model& model) { model.projectSetup().presentProjectSettings(CorvelProjectSettingsSection::run); }),
        modelRow("showWorkingTree", "Working Tree…",
                [](Model& model) { model.showToolWindow(CorvelToolWindowID::commit); }),
        // The status first, so the log opens on fresh data.
        modelRow("showGitLog", "Git Log",
                [](Model& model) {
                    Menus::refreshGit(model);
                    model.dockResultsSurface(CorvelResultsSurface::gitLog);
                }),
        modelRow("refreshGitStatus", "Refresh Git Status", Menus::refreshGit),
        modelRow("pull", "Pull", [](Model& model) { Git::pullFromRemote(model, false); }),
        modelRow("pullWithRebase", "Pull with Rebase", [](Model& model) { Git::pullFromRemote(model, true); }),
        modelRow("fetch", "Fetch", Git::fetch),
        argumentRow(
            "mergeBranch", "Merge Branch",
            [](Context& context, const QVariant& branch) {
                // The argument is only a name and is resolved at trigger time, so a branch that
                // has since left the list is ignored instead of being passed on stale.
                if (const auto found = branchNamed(context.model, branch.toString())) {
                    // The last argument picks the operation: true merges the branch, false in the
                    // row below switches to it.
                    Git::mergeOrSwitchBranch(context.model, *found, true);
                }
            },
            noGitOperation),
        argumentRow(
            "switchBranch", "Switch Branch",
            [](Context& context, const QVariant& branch) {
                if (const auto found = branchNamed(context.model, branch.toString())) {
                    Git::mergeOrSwitchBranch(context.model, *found, false);
                }
            },
            noGitOperation),
        modelRow("createLocalGitRepository", "Create Local Git Repository…", Git::initializeRepository),
        modelRow("showProjectToolWindow", "Show Project Tool Window",
                [](Model& model) { model.toggleToolWindow(CorvelToolWindowID::project); }),
        modelRow("cloneRepository", "Clone Repository…", Git::presentCloneRepository),
    };
}

// Makes one action per row, window rows first. The window owns the actions, so the returned
// pointers are valid only as long as it is.
QList<QAction*> install(QWidget* window, CorvelNativeWorkspaceModel& model, CorvelNativeWorkspaceView* view)
{
    QList<QAction*> actions;
    QList<CorvelWindowActionRow> rows = windowRows();
    rows.append(toolbarRows());
    // The actions belong to the window and can outlive the model or the view, so neither is
    // captured as a plain pointer.
    const QPointer<CorvelNativeWorkspaceModel> weakModel(&model);
    const QPointer<CorvelNativeWorkspaceView> weakView(view);
    for (const CorvelWindowActionRow& row : std::as_const(rows)) {
        auto* action = new QAction(row.title, window);
        action->setObjectName(row.name);
        // Copies `perform`, since `rows` ends with this function. The plain `action` pointer is
        // fine to capture: it is the sender, and the connection goes when it is destroyed.
        QObject::connect(action, &QAction::triggered, window, [action, weakModel, weakView, perform = row.perform] {
            if (!weakModel) {
                return;
            }
            CorvelWindowActionContext context{*weakModel, weakView.data()};
            // The data is read at the moment of the trigger, so one action can serve many
            // arguments in turn, such as a different branch each time.
            perform(context, action->data());
        });
        // Only rows with a rule get a connection; the others stay enabled.
        if (row.enabled) {
            const auto follow = [action, weakModel, enabled = row.enabled] {
                if (weakModel) {
                    action->setEnabled(enabled(*weakModel));
                }
            };
            // Rules are re-evaluated on the Git controller's signal alone. A rule that reads other
            // state of the model would need another connection here to stay current.
            QObject::connect(&model.git(), &CorvelGitController::changed, action, follow);
            // The signal reports changes only, so the starting state has to be set by hand.
            follow();
        }
        // Being the action's parent does not list it among the widget's actions; this call does.
        window->addAction(action);
        actions.append(action);
    }
    return actions;
}

}  // namespace CorvelWorkspaceWindowActions
