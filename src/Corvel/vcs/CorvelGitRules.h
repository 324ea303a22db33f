#pragma once

#include <QString>
#include <QUrl>

#include "CorvelExternalHelperClient.h"

class CorvelNativeWorkspaceModel;
struct CorvelWorkspaceHelperState;

// The rules every Git entry follows, wherever it is shown (the toolbar's
// Git menu, the menu bar, the window's actions, the Git views): whether
// the project holds a repository, the helper version branch and pull
// operations need, the save-first rule, and the entries' actions, which
// hand their operation to the Git operation hook of
// CorvelWorkspaceToolbarHooks (nothing while one runs).
namespace CorvelGitRules {

inline const QString minimumBranchHelperVersion = QStringLiteral("0.5.0");
inline const QString saveFirstMessage = QStringLiteral("Save the active file before changing the Git working tree.");

// Something named ".git" (a folder, or a worktree's file) is in the project.
bool hasGitRepository(const QUrl& projectURL);
// Corvel Helper answers at version 0.5.0 or later.
bool helperSupportsBranchesAndPull(const CorvelWorkspaceHelperState& helper);
// True when the helper supports branches and pull; otherwise asks for the
// helper set-up and says so in the Git status.
bool ensureHelperSupportsBranchOperations(CorvelNativeWorkspaceModel& model);

// The Git entries' actions (after the helper-version and save-first checks
// where the working tree changes).
void initializeRepository(CorvelNativeWorkspaceModel& model);
void fetch(CorvelNativeWorkspaceModel& model);
void pullFromRemote(CorvelNativeWorkspaceModel& model, bool rebase);
void push(CorvelNativeWorkspaceModel& model);
// The new-branch sheet (after the helper-version check).
void presentNewBranch(CorvelNativeWorkspaceModel& model);
// Aborts the merge or rebase stopped on conflicts, if one still is.
void abortConflictOperation(CorvelNativeWorkspaceModel& model);
// Nothing for the current branch.
void mergeOrSwitchBranch(CorvelNativeWorkspaceModel& model, const CorvelExternalHelperClient::GitBranch& branch,
                         bool merge);
// The helper set-up without Corvel Helper, else the Clone Repository sheet.
void presentCloneRepository(CorvelNativeWorkspaceModel& model);

}  // namespace CorvelGitRules
