#pragma once

class CorvelWorkspaceWindow;
class QUrl;

// The application's launch steps that join the subsystems together.
namespace CorvelApplicationLaunch {

// Starts the process's embedded interpreter with the package folders known
// now (the toolchain's, the last project's, the user's). Once per process,
// on the main thread, after the application folders are set up.
void startEmbeddedInterpreter();

// Posts "NSApplicationDidBecomeActiveNotification" each time the application
// becomes active, so that the active workspace notices outside changes.
// Once per process.
void postApplicationActivation();

// Opens a project folder as the user does: records it as the most recent
// project, makes it the current project of the process and shows its window,
// which deletes itself when it closes.
CorvelWorkspaceWindow* openProject(const QUrl& folder);

}  // namespace CorvelApplicationLaunch
