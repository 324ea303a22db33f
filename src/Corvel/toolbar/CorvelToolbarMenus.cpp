/*
 * Builds the rows of the toolbar's three menus from the model's current state and carries out the
 * run, stop, debug and console commands. What a row shows and whether it is enabled is fixed when
 * the list is built, while its action runs later and looks up the model, its controllers or the
 * installed hooks at that moment. Hence most actions go through onModel, values from the state are
 * captured by copy, and several commands test their conditions again before acting. A hook that is
 * not installed makes its command do nothing.
 */
#include "CorvelToolbarMenus.h"

#include "CorvelExecutionActivity.h"
#include "CorvelFileURL.h"
#include "CorvelGitController.h"
#include "CorvelGitRules.h"
#include "CorvelHelperSetupController.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelPasteboard.h"
#include "CorvelProjectSetupController.h"
#include "CorvelProjectStore.h"
#include "CorvelRunController.h"
#include "CorvelWorkspaceToolbarHooks.h"

#include <QPointer>

namespace {

using Hooks = CorvelWorkspaceToolbarHooks;
using GitBranch = CorvelExternalHelperClient::GitBranch;
namespace Git = CorvelGitRules;

// A row's action holds the model weakly: the window may close before the
// menu's action runs.
std::function<void()> onModel(CorvelNativeWorkspaceModel& model, std::function<void(CorvelNativeWorkspaceModel&)> run)
{
    // QPointer turns null when the model is destroyed, and the action then does nothing. `run` is
    // moved into the closure, so it must not refer to locals of the function that builds the menu.
    return [model = QPointer<CorvelNativeWorkspaceModel>(&model), run = std::move(run)] {
        if (model) {
            run(*model);
        }
    };
}

// Local branches come first and remote ones after a separator, each group in the state's order:
// main, origin/main, dev becomes main, dev, separator, origin/main. The current branch is listed
// with a check mark but disabled, as there is nothing to switch to.
QList<CorvelMenuRow> switchBranchRows(CorvelNativeWorkspaceModel& model)
{
    const auto& state = model.git().state();
    const bool busy = state.gitOperationInProgress;
    QList<CorvelMenuRow> rows;
    QList<CorvelMenuRow> remote;
    for (const GitBranch& branch : state.gitBranches) {
        // The branch is copied into the action because the state's list may be replaced while the
        // menu is open. The last argument chooses between the two operations: false here to
        // switch, true in mergeBranchRows to merge.
        const auto action =
            onModel(model, [branch](CorvelNativeWorkspaceModel& m) { Git::mergeOrSwitchBranch(m, branch, false); });
        if (branch.isRemote) {
            remote.append(CorvelMenuRow::item(branch.name, {}, action, !busy));
        } else {
            rows.append(CorvelMenuRow::item(
                branch.name,
                branch.isCurrent ? QStringLiteral("checkmark") : QStringLiteral("arrow.triangle.branch"), action,
                !branch.isCurrent && !busy));
        }
    }
    if (!remote.isEmpty()) {
        rows.append(CorvelMenuRow::separator());
        rows.append(remote);
    }
    return rows;
}

// The current branch is left out, since it would be merged into itself. Local and remote branches
// stay mixed in the state's order, and all rows are disabled while a Git operation runs.
QList<CorvelMenuRow> mergeBranchRows(CorvelNativeWorkspaceModel& model)
{
    const auto& state = model.git().state();
    QList<CorvelMenuRow> rows;
    for (const GitBranch& branch : state.gitBranches) {
        if (!branch.isCurrent) {
            rows.append(CorvelMenuRow::item(
                branch.name, {},
                onModel(model, [branch](CorvelNativeWorkspaceModel& m) { Git::mergeOrSwitchBranch(m, branch, true); }),
                !state.gitOperationInProgress));
        }
    }
    return rows;
}

void copyRepositoryURL(CorvelNativeWorkspaceModel& model)
{
    // Read again at the click: the row was enabled from an earlier state, and the remote may have
    // gone since. In that case the clipboard keeps what it had and no status is shown.
    const std::optional<QString> remote = model.git().state().gitRemoteURL;
    if (!remote) {
        return;
    }
    CorvelPasteboard::clearContents();
    CorvelPasteboard::writeString(CorvelToolbarMenus::shareableRemoteURL(*remote));
    model.git().showStatus(QStringLiteral("Repository URL copied"));
}

}  // namespace

namespace CorvelToolbarMenus {

// ---- Project actions ------------------------------------------------------

QString projectName(const QUrl& projectURL)
{
    return CorvelFileURL::lastPathComponent(projectURL);
}

// The open project is skipped before anything is counted, so it uses up no place: of seven stored
// projects with the open one among them, the other six are all listed.
QList<CorvelRecentProject> listedRecentProjects(const QList<CorvelRecentProject>& recent, const QUrl& projectURL)
{
    QList<CorvelRecentProject> listed;
    for (const CorvelRecentProject& project : recent) {
        if (project.url.path() == projectURL.path()) {
            continue;
        }
        listed.append(project);
        if (listed.size() == maximumRecentProjects) {
            break;
        }
    }
    return listed;
}

QList<CorvelMenuRow> projectActions(CorvelNativeWorkspaceModel& model)
{
    // Takes a pointer to the hook's member, not the hook itself, so the function is looked up at
    // the click. A hook installed or replaced after the menu was built is therefore the one that
    // runs.
    const auto call = [](std::function<void()> Hooks::*hook) {
        return [hook] {
            if (const auto& run = Hooks::installed().*hook) {
                run();
            }
        };
    };
    // The file manager row is the exception among these: it stores the folder's path now and needs
    // no model when it runs.
    QList<CorvelMenuRow> rows{
        CorvelMenuRow::item(QStringLiteral("Project Settings…"), QStringLiteral("wrench.and.screwdriver"),
                            onModel(model, [](CorvelNativeWorkspaceModel& m) {
                                m.projectSetup().presentProjectSettings();
                            })),
        CorvelMenuRow::item(
            QStringLiteral("Show Project Tool Window"), QStringLiteral("sidebar.left"),
            onModel(model, [](CorvelNativeWorkspaceModel& m) { m.toggleToolWindow(CorvelToolWindowID::project); })),
        CorvelMenuRow::separator(),
        CorvelMenuRow::item(QStringLiteral("Open Project…"), QStringLiteral("folder"),
                            call(&Hooks::showOpenProjectPanel)),
        CorvelMenuRow::item(QStringLiteral("Clone Repository…"), QStringLiteral("square.and.arrow.down"),
                            onModel(model, Git::presentCloneRepository)),
        CorvelMenuRow::item(QStringLiteral("New Python Project…"), QStringLiteral("plus"), call(&Hooks::showLauncher)),
        CorvelMenuRow::separator(),
        CorvelMenuRow::item(QStringLiteral("Show in File Manager"), QStringLiteral("finder"),
                            [folder = model.projectURL().toLocalFile()] { CorvelFileManagerReveal::reveal(folder); }),
    };
    // An installed hook replaces the shared store as the source of the list; the two are not
    // merged.
    const auto& recentHook = Hooks::installed().recentProjects;
    const QList<CorvelRecentProject> listed = listedRecentProjects(
        recentHook ? recentHook() : CorvelRecentProjectStore::shared().recentProjects(), model.projectURL());
    // Returning here keeps the menu from ending in a separator and an empty Recent Projects
    // heading.
    if (listed.isEmpty()) {
        return rows;
    }
    rows.append(CorvelMenuRow::separator());
    QList<CorvelMenuRow> section;
    for (const CorvelRecentProject& project : listed) {
        // The URL is copied because `listed` is gone by the time the row is chosen.
        section.append(CorvelMenuRow::item(projectName(project.url), {}, [url = project.url] {
            if (const auto& open = Hooks::installed().openProject) {
                open(url);
            }
        }));
    }
    rows.append(CorvelMenuRow::section(QStringLiteral("Recent Projects"), section));
    return rows;
}

// ---- Git actions ----------------------------------------------------------

QString gitHelpText(bool hasRepository, const QString& branch)
{
    // The branch is ignored when there is no repository, so the toolbar can pass whatever name the
    // state holds without testing first. gitAccessibleName works the same way.
    return hasRepository ? QStringLiteral("Git actions — current branch: ") + branch
                         : QStringLiteral("Create a local Git repository");
}

QString gitAccessibleName(bool hasRepository, const QString& branch)
{
    return hasRepository ? QStringLiteral("Git actions for branch ") + branch
                         : QStringLiteral("Create a local Git repository");
}

bool showsChangeDot(const CorvelWorkspaceVersionControlState& state)
{
    return state.gitStatusNeedsRefresh || !state.gitChanges.isEmpty();
}

// Strict parsing and a lower-case scheme decide which remotes are rewritten, so HTTPS in capitals
// is handled like https. An ssh address or the short user@host:path form has another scheme or
// none and is returned untouched, with the user name that such a remote needs to connect.
QString shareableRemoteURL(const QString& remote)
{
    QUrl url(remote, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return remote;
    }
    // A null string removes the whole part before the host, the "@" included.
    url.setUserInfo(QString());
    // The encoded form keeps escapes in the copied text, so a space in a path is written as %20
    // and the address can be pasted as it is.
    return url.toString(QUrl::FullyEncoded);
}

void refreshGit(CorvelNativeWorkspaceModel& model)
{
    model.git().refreshGitStatus();
}

// The menu takes one of three forms. Without a repository it is a single row that creates one;
// with a helper too old for branches and pull, an update row stands in for that whole group;
// otherwise the group is complete. The rows from Working Tree to Refresh Git Status follow in both
// repository forms.
QList<CorvelMenuRow> gitActions(CorvelNativeWorkspaceModel& model)
{
    const auto& state = model.git().state();
    const bool busy = state.gitOperationInProgress;
    if (!Git::hasGitRepository(model.projectURL())) {
        return {CorvelMenuRow::item(QStringLiteral("Create Local Git Repository…"), QStringLiteral("plus.circle"),
                                    onModel(model, Git::initializeRepository), !busy)};
    }
    QList<CorvelMenuRow> rows;
    // Both arms end with their own separator, so the shared rows below start a new group whichever
    // arm ran. A new arm has to do the same.
    if (!Git::helperSupportsBranchesAndPull(model.helper())) {
        rows.append(CorvelMenuRow::item(QStringLiteral("Update Helper for Branches and Pull…"),
                                        QStringLiteral("arrow.down.app"),
                                        onModel(model, [](CorvelNativeWorkspaceModel& m) {
                                            m.helperSetup().presentRequiring(Git::minimumBranchHelperVersion);
                                        })));
        rows.append(CorvelMenuRow::separator());
    } else {
        // The submenus are built along with this menu, from the same state, so their rows agree
        // with its other rows on whether an operation is in progress.
        rows.append(CorvelMenuRow::submenu(QStringLiteral("Switch Branch"), QStringLiteral("arrow.left.arrow.right"),
                                           switchBranchRows(model)));
        rows.append(CorvelMenuRow::submenu(QStringLiteral("Merge Branch"), QStringLiteral("arrow.triangle.merge"),
                                           mergeBranchRows(model)));
        rows.append(CorvelMenuRow::item(QStringLiteral("New Branch…"), QStringLiteral("plus"),
                                        onModel(model, Git::presentNewBranch), !busy));
        rows.append(CorvelMenuRow::separator());
        rows.append(CorvelMenuRow::item(
            QStringLiteral("Fetch"), QStringLiteral("arrow.down.circle"), onModel(model, Git::fetch)));
        rows.append(CorvelMenuRow::item(QStringLiteral("Pull"), QStringLiteral("arrow.down"),
                                        onModel(model, [](CorvelNativeWorkspaceModel& m) { Git::pullFromRemote(m, false); })));
        rows.append(CorvelMenuRow::item(QStringLiteral("Pull with Rebase"), QStringLiteral("arrow.triangle.swap"),
                                        onModel(model, [](CorvelNativeWorkspaceModel& m) { Git::pullFromRemote(m, true); })));
        // The row's title comes from the operation itself, so it can be built only while the
        // optional holds one.
        if (state.gitConflictOperation) {
            rows.append(CorvelMenuRow::item(
                QStringLiteral("Abort ") + CorvelGitConflictOperations::title(*state.gitConflictOperation),
                QStringLiteral("xmark.circle"), onModel(model, Git::abortConflictOperation)));
        }
        rows.append(CorvelMenuRow::separator());
    }
    // Working Tree and Commit lead to the same tool window, so one action is made and copied into
    // both rows.
    const auto showCommit = onModel(model, [](CorvelNativeWorkspaceModel& m) { m.showToolWindow(CorvelToolWindowID::commit); });
    rows.append(CorvelMenuRow::item(QStringLiteral("Working Tree…"), QStringLiteral("arrow.triangle.branch"), showCommit));
    rows.append(CorvelMenuRow::item(QStringLiteral("Commit…"), QStringLiteral("checkmark.circle"), showCommit));
    rows.append(CorvelMenuRow::item(QStringLiteral("Git Log"), QStringLiteral("clock.arrow.circlepath"),
                                    onModel(model, [](CorvelNativeWorkspaceModel& m) {
                                        m.git().refreshGitStatus();
                                        m.dockResultsSurface(CorvelResultsSurface::gitLog);
                                    })));
    // Disabled rather than left out when no remote is known, so the menu keeps its shape.
    rows.append(CorvelMenuRow::item(QStringLiteral("Copy Repository URL"), QStringLiteral("doc.on.doc"),
                                    onModel(model, copyRepositoryURL), state.gitRemoteURL.has_value()));
    rows.append(CorvelMenuRow::separator());
    rows.append(CorvelMenuRow::item(QStringLiteral("Push…"), QStringLiteral("arrow.up"),
                                    onModel(model, Git::push), !busy));
    rows.append(CorvelMenuRow::item(QStringLiteral("Refresh Git Status"), QStringLiteral("arrow.clockwise"),
                                    onModel(model, [](CorvelNativeWorkspaceModel& m) { m.git().refreshGitStatus(); })));
    return rows;
}

// ---- Run and debug ----------------------------------------------------------

QList<CorvelMenuRow> runConfigurations(CorvelNativeWorkspaceModel& model)
{
    const CorvelWorkspaceRunState& run = model.runs().state();
    // While the selected file is the run target, the check mark belongs to the first row alone,
    // even though a last configuration may still be stored.
    const bool fileMode = run.usesCurrentSelectedFileRunConfiguration;
    const QString checkmark = QStringLiteral("checkmark");
    QList<CorvelMenuRow> rows{CorvelMenuRow::item(
        QStringLiteral("Current Selected File"), fileMode ? checkmark : QString(),
        onModel(model,
                [](CorvelNativeWorkspaceModel& m) {
                    m.runs().useCurrentSelectedFile();
                }),
        model.selectedFileIsPython())};
    if (!run.toolbarRunConfigurations.isEmpty()) {
        rows.append(CorvelMenuRow::separator());
        const std::optional<QString> last = model.projectStore().project.lastRunConfigurationID;
        for (const CorvelRunConfiguration& configuration : run.toolbarRunConfigurations) {
            // With "b" stored as last, row b is checked, unless file mode is on. With nothing
            // stored, the empty optional equals no id and no row is checked.
            const bool checked = !fileMode && last == configuration.id;
            // The action keeps just the id, so the configuration is looked up when chosen and
            // edits made in the meantime are not overwritten by an old copy.
            rows.append(CorvelMenuRow::item(configuration.name, checked ? checkmark : QString(),
                                            onModel(model, [id = configuration.id](CorvelNativeWorkspaceModel& m) {
                                                m.runs().selectToolbarRunConfiguration(id);
                                            })));
        }
    }
    rows.append(CorvelMenuRow::separator());
    // Only the helper decides whether this row is enabled. A missing run target is reported at the
    // click, by runInPythonConsole.
    rows.append(CorvelMenuRow::item(QStringLiteral("Run in Python Console"), {}, onModel(model, runInPythonConsole),
                                    model.helper().helperAvailable));
    rows.append(CorvelMenuRow::item(QStringLiteral("Edit Configurations…"), {},
                                    onModel(model, [](CorvelNativeWorkspaceModel& m) {
                                        m.projectSetup().presentProjectSettings(CorvelProjectSettingsSection::run);
                                    })));
    // Stop is added only while something is executing. Its action asks the activity again, so it
    // stops what is active at the click.
    if (model.activity().hasActiveExecution()) {
        rows.append(CorvelMenuRow::separator());
        rows.append(CorvelMenuRow::item(
            QStringLiteral("Stop"), {},
            onModel(model, [](CorvelNativeWorkspaceModel& m) { m.activity().stopActiveExecution(); })));
    }
    return rows;
}

// Used both for the debug button's enabled state and as the guard in debug(), so the two cannot
// disagree on the rule. Something already executing rules debugging out even when a configuration
// could run.
bool debugEnabled(const CorvelNativeWorkspaceModel& model)
{
    return model.runs().canRun() && model.helper().helperAvailable && !model.activity().hasActiveExecution();
}

void runOrStop(CorvelNativeWorkspaceModel& model)
{
    // Stopping is tested first, so a click during an execution never starts a second one. The
    // state is read now, not taken from the symbol the button shows; with nothing active and
    // nothing to run, the click has no effect.
    if (model.activity().hasActiveExecution()) {
        model.activity().stopActiveExecution();
    } else if (model.runs().canRun()) {
        model.runs().runActiveConfiguration();
    }
}

void debug(CorvelNativeWorkspaceModel& model)
{
    // Tested again because the button's state dates from the toolbar's last refresh and may have
    // gone out of date.
    if (!debugEnabled(model)) {
        return;
    }
    model.toggleToolWindow(CorvelToolWindowID::debug);
    // The tool window request above does not depend on this hook and is made even if no debugger
    // is installed.
    if (const auto& start = Hooks::installed().startDebugging) {
        start(model);
    }
}

void runInPythonConsole(CorvelNativeWorkspaceModel& model)
{
    const std::optional<CorvelConfiguredExecution> execution = model.runs().activeConfiguredExecution();
    // The execution is settled before the hook is looked up, so a missing run target gives the
    // user a message even when no console hook is installed. Past this point the optional holds a
    // value and can be dereferenced.
    if (!execution) {
        model.setErrorMessage(CorvelRunController::noRunTargetMessage);
        return;
    }
    if (const auto& run = Hooks::installed().runInPythonConsole) {
        run(model, *execution);
    }
}

}  // namespace CorvelToolbarMenus
