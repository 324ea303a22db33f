#pragma once

#include <functional>

class CorvelWorkspaceWindow;
class QUrl;
class QWidget;

// The application's windows as scenes: the launcher (one window, made again
// once closed) and the project window group (one window per project folder).
// Main thread only.
namespace CorvelAppScenes {

// Hands the two scenes' window-opening actions to CorvelSceneRouter: a
// folder's project window, the launcher. Before it, asking the router to
// open a window does nothing. Repeating it is harmless.
void installSceneActions();

// The project window group: the window already showing `folder` (found by
// its canonical path) comes forward; otherwise a window opens for it, which
// activates its workspace when shown and, when closed, tears the workspace
// down, forgets the project and deletes itself.
CorvelWorkspaceWindow* presentProjectWindow(const QUrl& folder);

// The launcher scene: its window, made and shown when there is none (the
// router's action behind "show the launcher" once the window is gone).
QWidget* openLauncherWindow();

// The launcher scene at launch: its window is made and handed to the
// router, but not shown while there are projects to reopen and the restore
// has not answered; then the projects open at the last quit reopen (once
// per process), and when none did the launcher shows. Answers the
// launcher's window. With `later`, a launcher that would wait hidden while
// the projects reopen is made by the step `later` is given instead (the
// launch runs it after the first frame, which it has no part in), unless
// it was asked for meanwhile; the answer is then null.
QWidget* presentLauncherScene(const std::function<void(std::function<void()>)>& later = {});
// The images of the symbols the launcher's first frame shows, drawn before
// its window is made (at the primary screen's ratio).
void drawLauncherSymbolsAhead();

}  // namespace CorvelAppScenes
