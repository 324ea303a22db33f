/*
 * Turns a Git command into a request record (kind, progress text, a flag and, for merge or switch,
 * the branch) and passes it to the runner installed in the toolbar hooks. Commands that need
 * branch support first test the helper version, and pulling, merging and switching then also
 * refuse while the model is dirty. A refused command returns without a result; the user learns of
 * it through the model's error message, the Git status or the helper set-up. No state is kept
 * here: each check reads the model at the moment of the call.
 */
#include "CorvelGitRules.h"

#include "CorvelGitController.h"
#include "CorvelHelperManagementRecords.h"
#include "CorvelHelperSetupController.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelWorkspaceToolbarHooks.h"

#include <QFileInfo>

namespace {

using GitBranch = CorvelExternalHelperClient::GitBranch;
using Request = CorvelGitOperationRequest;

// Hands a Git operation to the installed runner, unless one runs already.
void runGit(CorvelNativeWorkspaceModel& model, const Request& request)
{
    // A second request is dropped silently, neither queued nor reported.
    if (model.git().state().gitOperationInProgress) {
        return;
    }
    // With no runner installed the request is likewise dropped.
    if (const auto& run = CorvelWorkspaceToolbarHooks::installed().runGitOperation) {
        run(model, request);
    }
}

// The save-first rule of everything that changes the working tree.
bool workingTreeMayChange(CorvelNativeWorkspaceModel& model)
{
    // The helper check comes first, so with an old helper and unsaved edits only the helper prompt
    // appears, not the save message.
    if (!CorvelGitRules::ensureHelperSupportsBranchOperations(model)) {
        return false;
    }
    if (model.isDirty()) {
        model.setErrorMessage(CorvelGitRules::saveFirstMessage);
        return false;
    }
    return true;
}

}  // namespace

namespace CorvelGitRules {

bool hasGitRepository(const QUrl& projectURL)
{
    return QFileInfo::exists(projectURL.toLocalFile() + QStringLiteral("/.git"));
}

bool helperSupportsBranchesAndPull(const CorvelWorkspaceHelperState& helper)
{
    // The order matters: the version is optional and must be known to be set before it is
    // dereferenced. An unknown version counts as unsupported, while exactly 0.5.0 compares as 0
    // and passes.
    return helper.helperAvailable && helper.helperVersion &&
           CorvelHelperRecords::compareHelperVersions(*helper.helperVersion, minimumBranchHelperVersion) >= 0;
}

bool ensureHelperSupportsBranchOperations(CorvelNativeWorkspaceModel& model)
{
    if (helperSupportsBranchesAndPull(model.helper())) {
        return true;
    }
    model.helperSetup().presentRequiring(minimumBranchHelperVersion);
    model.git().showStatus(QStringLiteral("Update Corvel Helper to ") + minimumBranchHelperVersion +
                           QStringLiteral(" for branch and pull operations."));
    return false;
}

void initializeRepository(CorvelNativeWorkspaceModel& model)
{
    runGit(model, Request{Request::Kind::initializeRepository, QStringLiteral("Initializing repository…"), false,
                          std::nullopt});
}

void fetch(CorvelNativeWorkspaceModel& model)
{
    if (ensureHelperSupportsBranchOperations(model)) {
        runGit(model, Request{Request::Kind::fetch, QStringLiteral("Fetching…"), false, std::nullopt});
    }
}

void pullFromRemote(CorvelNativeWorkspaceModel& model, bool rebase)
{
    if (workingTreeMayChange(model)) {
        runGit(model, Request{rebase ? Request::Kind::pullWithRebase : Request::Kind::pull,
                              rebase ? QStringLiteral("Pulling with rebase…") : QStringLiteral("Pulling…"), true,
                              std::nullopt});
    }
}

void push(CorvelNativeWorkspaceModel& model)
{
    runGit(model, Request{Request::Kind::push, QStringLiteral("Pushing…"), false, std::nullopt});
}

void presentNewBranch(CorvelNativeWorkspaceModel& model)
{
    if (ensureHelperSupportsBranchOperations(model)) {
        model.git().presentBranchCreation();
    }
}

void abortConflictOperation(CorvelNativeWorkspaceModel& model)
{
    if (!ensureHelperSupportsBranchOperations(model)) {
        return;
    }
    // Asked again: the conflict may have ended since the menu opened.
    const auto conflict = model.git().state().gitConflictOperation;
    if (!conflict) {
        return;
    }
    // Anything other than a rebase or cherry-pick is aborted as a merge, so a new conflict kind
    // needs its own branch here.
    const Request::Kind kind = *conflict == CorvelGitConflictOperation::rebase       ? Request::Kind::abortRebase
                               : *conflict == CorvelGitConflictOperation::cherryPick ? Request::Kind::abortCherryPick
                                                                                     : Request::Kind::abortMerge;
    runGit(model, Request{kind, QStringLiteral("Aborting ") + CorvelGitConflictOperations::noun(*conflict) + QStringLiteral("…"),
                          true, std::nullopt});
}

void mergeOrSwitchBranch(CorvelNativeWorkspaceModel& model, const GitBranch& branch, bool merge)
{
    // The current branch is ruled out before the checks, since they can open the helper set-up or
    // set an error for a choice that has nothing to do.
    if (branch.isCurrent || !workingTreeMayChange(model)) {
        return;
    }
    // For a branch named "topic" with merge false, this sends switchBranch with the text
    // "Switching to topic…".
    runGit(model, Request{merge ? Request::Kind::mergeBranch : Request::Kind::switchBranch,
                          (merge ? QStringLiteral("Merging ") : QStringLiteral("Switching to ")) + branch.name +
                              QStringLiteral("…"),
                          true, branch});
}

void presentCloneRepository(CorvelNativeWorkspaceModel& model)
{
    model.presentCloneRepository();
}

}  // namespace CorvelGitRules
