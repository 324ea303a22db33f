/*
 * Builds the Git menu: each item pairs a rule over the focused workspace's Git state with a
 * trigger that mostly passes the work to CorvelGitRules. The rules are layered from small tests:
 * version control present, repository on disk, helper able, no operation in progress, runner
 * installed. They are evaluated whenever a bar refreshes and again before a trigger. The two
 * branch submenus differ in that their entries are made from the current branch list each time
 * they are listed.
 */
#include "CorvelMenuItemParts.h"
#include "CorvelGitController.h"
#include "CorvelGitRules.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelNavigateToHelpCommands.h"
#include "CorvelWorkspaceToolbarHooks.h"

#include <QCoro/QCoroTask>

namespace CorvelNavigateToHelpCommands {
namespace {

using namespace CorvelMenuItemParts;
using GitBranch = CorvelExternalHelperClient::GitBranch;

// Initialised from an inline variable of a header included above, which is therefore constructed
// before this one.
const QStringList kGitMenu{CorvelMenus::git};
// This text and the next serve both as the submenu's title and as the last part of its entries'
// menuPath, so the two must stay the same.
const QString kSwitchBranch = QStringLiteral("Switch Branch");
const QString kMergeBranch = QStringLiteral("Merge Branch");
const QString kBranchSymbol = QStringLiteral("arrow.triangle.branch");

// The Git subsystem looks after this workspace.
bool hasVersionControl(const Model& model)
{
    return model.git().versionControl() != nullptr;
}

// Something named ".git" is in the project folder (a folder, or a
// worktree's file); looked at anew each time a rule asks.
bool hasRepository(const Model& model)
{
    // The pointer test comes first, so a workspace without version control costs no look at the
    // disk.
    return hasVersionControl(model) && CorvelGitRules::hasGitRepository(model.projectURL());
}

// Guards against starting a second Git operation while one is in progress; the rules use it to
// grey items and branchItem uses it again on triggering.
bool isIdle(const Model& model)
{
    return !model.git().state().gitOperationInProgress;
}

bool supportsBranches(const Model& model)
{
    return CorvelGitRules::helperSupportsBranchesAndPull(model.helper());
}

// The operations that change the repository run through the Git subsystem's runner.
bool canRunGitOperations()
{
    return static_cast<bool>(CorvelWorkspaceToolbarHooks::installed().runGitOperation);
}

// Combines two conditions: a runner is installed, and the focused workspace passes `test`.
// canRunGitOperations is handed over as a function, not called, so a runner installed later is
// noticed.
Rule gitOperation(std::function<bool(const Model&)> test)
{
    return whileAvailable(canRunGitOperations, focused(std::move(test)));
}

// `enabled` is a snapshot from the moment of listing, unlike the other rules here, which read the
// state anew. That suffices because the menu bar lists the branches again when the submenu opens,
// and the trigger tests for idleness itself. The branch is captured as a copy, so the entry does
// not depend on the list it came from.
CorvelCommandItem branchItem(const GitBranch& branch, const QString& title, bool enabled, bool merge)
{
    CorvelCommandItem made =
        item(QStringLiteral("git.branch.") + branch.fullName, kGitMenu + QStringList{merge ? kMergeBranch : kSwitchBranch},
             title, {}, {}, kBranchSymbol, [enabled](const Context&) { return enabled; },
             onFocused([branch, merge](Model& model) {
                 // The branch list may have changed since it was shown.
                 if (isIdle(model))
                     CorvelGitRules::mergeOrSwitchBranch(model, branch, merge);
             }));
    return made;
}

// Local branches (the current one marked and disabled), then a divider and
// the remote ones.
QList<CorvelCommandItem> switchBranchItems(const Context& context)
{
    const Model* model = context.focusedWorkspace();
    if (!model)
        return {};
    const bool idle = isIdle(*model);
    QList<CorvelCommandItem> local;
    QList<CorvelCommandItem> remote;
    for (const GitBranch& branch : model->git().state().gitBranches) {
        // Collected apart, so the remote branches end up after the local ones whatever order the
        // state lists them in; within each part that order is kept.
        if (branch.isRemote)
            remote.append(branchItem(branch, branch.name, idle, false));
        else
            local.append(branchItem(branch, branch.isCurrent ? QStringLiteral("✓ ") + branch.name : branch.name,
                                    idle && !branch.isCurrent, false));
    }
    if (!remote.isEmpty())
        local.append(divider(kGitMenu + QStringList{kSwitchBranch}));
    return local + remote;
}

// The current branch is left out here, not greyed as in the switch list, since a branch is not
// merged into itself. Local and remote branches stay in the order of the state, without a divider.
QList<CorvelCommandItem> mergeBranchItems(const Context& context)
{
    const Model* model = context.focusedWorkspace();
    if (!model)
        return {};
    QList<CorvelCommandItem> items;
    for (const GitBranch& branch : model->git().state().gitBranches) {
        if (!branch.isCurrent)
            items.append(branchItem(branch, branch.name, isIdle(*model), true));
    }
    return items;
}

CorvelCommandItem branchSubmenu(const QString& id, const QString& title, const QString& symbol,
                                std::function<QList<CorvelCommandItem>(const Context&)> children)
{
    // isIdle is deliberately not part of this rule: during an operation the submenu still opens
    // and shows its branches, each disabled by its own entry.
    CorvelCommandItem made = submenu(id, kGitMenu, title, symbol,
                                     gitOperation([](const Model& model) { return hasRepository(model) && supportsBranches(model); }));
    // Setting `children` is what makes the submenu dynamic: the menu bar calls the function to
    // list the entries instead of collecting items by path.
    made.children = std::move(children);
    return made;
}

// Asks for the log again on every call, before the results surface is switched to it.
void showGitLog(Model& model)
{
    model.git().loadGitLog();
    model.showResultsSurface(CorvelResultsSurface::gitLog);
}

// Both "Commit…" and "Working Tree" lead to this panel.
void showCommitPanel(Model& model)
{
    model.showPanel(CorvelWorkspacePanelID::commit);
}

}  // namespace

QList<CorvelCommandItem> gitItems()
{
    // The weakest of the shared rules: it needs neither the runner nor idleness, so the commit
    // panel, the log and a status refresh stay reachable during an operation.
    const Rule repository = focused(hasRepository);
    // Pull, pull with rebase and fetch share this rule: a runner, a repository, a helper that
    // supports branches, and no operation in progress.
    const Rule branchOperation =
        gitOperation([](const Model& model) { return hasRepository(model) && supportsBranches(model) && isIdle(model); });

    CorvelCommandItem abort = item(
        QStringLiteral("git.abort"), kGitMenu, QStringLiteral("Abort Merge"), {}, {}, QStringLiteral("xmark.circle"),
        gitOperation([](const Model& model) {
            // gitConflictOperation is an optional, so this asks whether some conflict operation is
            // under way, not which one.
            return hasVersionControl(model) && model.git().state().gitConflictOperation && isIdle(model);
        }),
        onFocused(CorvelGitRules::abortConflictOperation));
    // The title names the operation under way. Without a focused workspace or a conflict operation
    // it falls back to merge, so the greyed item still has a complete title.
    abort.dynamicTitle = [](const Context& context) {
        const Model* model = context.focusedWorkspace();
        const auto operation = model ? model->git().state().gitConflictOperation : std::nullopt;
        return QStringLiteral("Abort ") + CorvelGitConflictOperations::title(operation.value_or(CorvelGitConflictOperation::merge));
    };

    return {
        item(QStringLiteral("git.commit"), kGitMenu, QStringLiteral("Commit…"), QStringLiteral("⌘K"),
             {QStringLiteral("Ctrl+K")}, QStringLiteral("checkmark.seal"), repository, onFocused(showCommitPanel)),
        item(QStringLiteral("git.pull"), kGitMenu, QStringLiteral("Pull"), QStringLiteral("⌘T"),
             {QStringLiteral("Ctrl+T")}, QStringLiteral("arrow.down.circle"), branchOperation,
             onFocused([](Model& model) { CorvelGitRules::pullFromRemote(model, false); })),
        item(QStringLiteral("git.pullWithRebase"), kGitMenu, QStringLiteral("Pull with Rebase"), {}, {},
             QStringLiteral("arrow.triangle.branch"), branchOperation,
             onFocused([](Model& model) { CorvelGitRules::pullFromRemote(model, true); })),
        item(QStringLiteral("git.fetch"), kGitMenu, QStringLiteral("Fetch"), QStringLiteral("⌘⇧T"),
             {QStringLiteral("Ctrl+Shift+T")}, QStringLiteral("arrow.down.to.line"), branchOperation,
             onFocused(CorvelGitRules::fetch)),
        item(QStringLiteral("git.push"), kGitMenu, QStringLiteral("Push…"), QStringLiteral("⌘⇧K"),
             {QStringLiteral("Ctrl+Shift+K")}, QStringLiteral("arrow.up.circle"),
             gitOperation([](const Model& model) {
                 // Push asks for an available helper where the pull and fetch rule asks for branch
                 // support.
                 return hasRepository(model) && model.helper().helperAvailable && isIdle(model);
             }),
             onFocused(CorvelGitRules::push)),
        branchSubmenu(QStringLiteral("git.switchBranch"), kSwitchBranch, kBranchSymbol, switchBranchItems),
        branchSubmenu(QStringLiteral("git.mergeBranch"), kMergeBranch, QStringLiteral("arrow.triangle.merge"),
                      mergeBranchItems),
        item(QStringLiteral("git.newBranch"), kGitMenu, QStringLiteral("New Branch…"), {}, {},
             QStringLiteral("plus.circle"),
             focused([](const Model& model) { return hasRepository(model) && supportsBranches(model) && isIdle(model); }),
             onFocused(CorvelGitRules::presentNewBranch)),
        abort,
        item(QStringLiteral("git.refreshGitStatus"), kGitMenu, QStringLiteral("Refresh Git Status"), {}, {},
             QStringLiteral("arrow.clockwise"), repository, onFocused([](Model& model) { model.git().refreshGitStatus(); })),
        divider(kGitMenu),
        item(QStringLiteral("git.workingTree"), kGitMenu, QStringLiteral("Working Tree"), {}, {},
             QStringLiteral("list.bullet.indent"), repository, onFocused(showCommitPanel)),
        item(QStringLiteral("git.showGitLog"), kGitMenu, QStringLiteral("Show Git Log"), {}, {},
             QStringLiteral("clock.arrow.circlepath"), repository, onFocused(showGitLog)),
        divider(kGitMenu),
        item(QStringLiteral("git.clone"), kGitMenu, QStringLiteral("Clone…"), {}, {},
             QStringLiteral("square.and.arrow.down.on.square"), focused(hasVersionControl),
             onFocused(CorvelGitRules::presentCloneRepository)),
        item(QStringLiteral("git.initializeRepository"), kGitMenu, QStringLiteral("Initialize Git Repository…"), {}, {},
             QStringLiteral("plus.square.on.square"),
             gitOperation([](const Model& model) {
                 // The opposite of the `repository` rule: this item is offered while the project
                 // folder has no ".git", and is disabled once one appears.
                 return hasVersionControl(model) && !CorvelGitRules::hasGitRepository(model.projectURL()) &&
                        model.helper().helperAvailable && isIdle(model);
             }),
             onFocused(CorvelGitRules::initializeRepository)),
    };
}

}  // namespace CorvelNavigateToHelpCommands
