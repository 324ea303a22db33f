#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

#include "CorvelExternalHelperClient.h"
#include "CorvelMenuRows.h"
#include "CorvelRecentProjectStore.h"
#include "CorvelWorkspaceState.h"

class CorvelNativeWorkspaceModel;
struct CorvelWorkspaceVersionControlState;

// The toolbar's menus and button actions as descriptions of the model's
// state at the moment they are asked for: the project actions, the Git
// actions and the run configuration picker, and what the run, stop and
// debug buttons do. Each row's action calls the model, or a hook of
// CorvelWorkspaceToolbarHooks for what lives outside it.
namespace CorvelToolbarMenus {

inline constexpr int maximumRecentProjects = 6;
inline const QString minimumBranchHelperVersion = QStringLiteral("0.5.0");
inline const QString saveFirstMessage = QStringLiteral("Save the active file before changing the Git working tree.");

// ---- Project actions ----------------------------------------------------
QList<CorvelMenuRow> projectActions(CorvelNativeWorkspaceModel& model);
// The recent projects to list: every one but the open project (its path
// compared as written), at most six, in the store's order.
QList<CorvelRecentProject> listedRecentProjects(const QList<CorvelRecentProject>& recent, const QUrl& projectURL);
QString projectName(const QUrl& projectURL);

// ---- Git actions --------------------------------------------------------
// Something named ".git" (a folder, or a worktree's file) is in the project.
bool hasGitRepository(const QUrl& projectURL);
QList<CorvelMenuRow> gitActions(CorvelNativeWorkspaceModel& model);
QString gitHelpText(bool hasRepository, const QString& branch);
QString gitAccessibleName(bool hasRepository, const QString& branch);
// The change dot: the working tree has a change or its status is stale.
bool showsChangeDot(const CorvelWorkspaceVersionControlState& state);
// Corvel Helper answers at version 0.5.0 or later.
bool helperSupportsBranchesAndPull(const CorvelWorkspaceHelperState& helper);
// True when the helper supports branches and pull; otherwise asks for the
// helper set-up and says so in the Git status.
bool ensureHelperSupportsBranchOperations(CorvelNativeWorkspaceModel& model);
// The remote as it may go on the clipboard: an http(s) address loses its
// user name and password (a token kept there would reach every clipboard
// manager); other forms are kept as they are.
QString shareableRemoteURL(const QString& remote);

// The Git entries' actions (through the Git operation hook, after the
// helper-version and save-first checks; nothing while an operation runs).
void refreshGit(CorvelNativeWorkspaceModel& model);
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

// ---- Run and debug ------------------------------------------------------
QList<CorvelMenuRow> runConfigurations(CorvelNativeWorkspaceModel& model);
bool debugEnabled(const CorvelNativeWorkspaceModel& model);
// The run/stop button: stops whatever runs, else starts the active
// configuration without waiting for it.
void runOrStop(CorvelNativeWorkspaceModel& model);
// Brings the Debug surface forward, then starts the debugger.
void debug(CorvelNativeWorkspaceModel& model);
void runInPythonConsole(CorvelNativeWorkspaceModel& model);

}  // namespace CorvelToolbarMenus
