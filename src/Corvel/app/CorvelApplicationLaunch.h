#pragma once

#include <QFuture>

#include <tl/expected.hpp>

#include "CorvelError.h"

class CorvelWorkspaceWindow;
class QUrl;

// The application's launch steps that join the subsystems together.
namespace CorvelApplicationLaunch {

// Starts the process's embedded interpreter with the package folders known
// now (the toolchain's, the last project's, the user's), and gives the
// project model the interpreter's own facts (its version, its installed
// modules). Once per process, on the main thread, after the application
// folders are set up.
void startEmbeddedInterpreter();

// Posts "NSApplicationDidBecomeActiveNotification" each time the application
// becomes active, so that the active workspace notices outside changes.
// Once per process.
void postApplicationActivation();

// Opens a project folder as the user does (CorvelAppDelegate::openProject)
// and answers its window, when the router's scene actions opened one.
CorvelWorkspaceWindow* openProject(const QUrl& folder);
// Gives every project window's toolbar the application's ways to open a
// project: the folder chosen in the "Open Project" panel or a recent one
// opens in its window (through the toolbar's `openProject`, whoever
// installed it last). Once per process.
void installWindowHooks();
// Copies the bundle's pip into the user site-packages folder when none is
// there (the copy runs on a worker), logs a failure, and has the
// interpreter's installed modules read again. Started at launch after the
// interpreter; nothing waits for it.
// Returns the copy's work (done with the scan).
QFuture<tl::expected<void, CorvelError>> startBundledPipCopy();

}  // namespace CorvelApplicationLaunch
