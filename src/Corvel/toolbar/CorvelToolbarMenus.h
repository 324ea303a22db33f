#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

#include "CorvelMenuRows.h"
#include "CorvelRecentProjectStore.h"
#include "CorvelWorkspaceState.h"

class CorvelNativeWorkspaceModel;
struct CorvelWorkspaceVersionControlState;

// The toolbar's menus and button actions as descriptions of the model's
// state at the moment they are asked for: the project actions, the Git
// actions and the run configuration picker, and what the run, stop and
// debug buttons do. Each row's action calls the model, the Git rules
// (CorvelGitRules), or a hook of CorvelWorkspaceToolbarHooks for what lives
// outside it.
namespace CorvelToolbarMenus {

inline constexpr int maximumRecentProjects = 6;

// ---- Project actions ----------------------------------------------------
QList<CorvelMenuRow> projectActions(CorvelNativeWorkspaceModel& model);
// The recent projects to list: every one but the open project (its path
// compared as written), at most six, in the store's order.
QList<CorvelRecentProject> listedRecentProjects(const QList<CorvelRecentProject>& recent, const QUrl& projectURL);
QString projectName(const QUrl& projectURL);

// ---- Git actions --------------------------------------------------------
QList<CorvelMenuRow> gitActions(CorvelNativeWorkspaceModel& model);
QString gitHelpText(bool hasRepository, const QString& branch);
QString gitAccessibleName(bool hasRepository, const QString& branch);
// The change dot: the working tree has a change or its status is stale.
bool showsChangeDot(const CorvelWorkspaceVersionControlState& state);
// The remote as it may go on the clipboard: an http(s) address loses its
// user name and password (a token kept there would reach every clipboard
// manager); other forms are kept as they are.
QString shareableRemoteURL(const QString& remote);

// Reads the Git status anew (the Git Log and Refresh Git Status entries).
void refreshGit(CorvelNativeWorkspaceModel& model);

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
