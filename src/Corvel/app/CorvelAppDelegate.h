#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QObject;

// The application's answers about projects and windows: the one way a
// project folder opens (the launcher, the project windows' toolbars, the
// command line, handed-over folders, links and intents all come here), the
// launch restore of the projects open at the last quit, and what New
// Document, the reopen request and "Show Project Launcher" do. Windows are
// reached only through CorvelSceneRouter. Main thread only.
namespace CorvelAppDelegate {

// What lies outside the application library, installed by the shell.
struct Hooks {
    // A project became the current one: the quick-start widget hears its
    // folder's name.
    std::function<void(const QString& projectName)> publishProjectName;
};
Hooks& hooks();

// Whether the launch has projects to reopen (the launcher then waits for
// the restore before it shows).
bool hasProjectsToRestore();
// Once per process: reopens the projects open at the last quit, in the
// order they were opened. Answers whether any reopened.
bool restoreOpenProjectsIfNeeded();

// A start that names folders: the projects open at the last quit reopen
// (the launcher stays hidden), then each folder opens, in order, in front.
void openProjectsAtLaunch(const QList<QUrl>& folders);

// Opens a project folder: with links, "." and ".." resolved, it becomes the
// most recent project, moves to the end of the open projects and is made the
// current project of the process; its window opens, or comes forward when
// it is already open (no second window or model); the launcher hides, or
// hides as soon as it is made.
void openProject(const QUrl& folder);
// Makes `folder` the current project of the process (package folder,
// project store, MCP state file, the widget's project name). A folder whose
// package folder cannot be made is logged and left at that.
void activateProject(const QUrl& folder);
// A project window went away: its folder leaves the open projects (not
// while the application terminates).
void forgetOpenProject(const QUrl& folder);

// New Document: an untitled Python file in the active project window; with
// none, the launcher.
void newDocument(QObject* sender = nullptr);
// The reopen request (a plain second `corvel`): with visible windows
// nothing more (they were raised); without, the launcher. Answers true.
bool applicationShouldHandleReopen(bool hasVisibleWindows);
// "Show Project Launcher".
void showProjectLauncher(QObject* sender = nullptr);

}  // namespace CorvelAppDelegate
