#pragma once

class QUrl;

// The project model's part of the application's launch, called by the
// application delegate (today: main()).
namespace CorvelProjectLaunch {

// Before the first window, in order: the application folders (with examples
// and starter projects), the bookmark archive under the bookmark store's
// lock, the last project's package folder and the process-wide project store
// bound to that project. When the folder set-up fails, logs "awakeFromNib "
// with the error and skips the rest. False then.
bool prepare();

// Copies the bundle's new-document template to the sample file once (when
// no file is there yet); a failed copy is logged at the debug level only.
void installSampleFile();

// Makes `folder` the current project of the process, as opening a project
// does: its package folder (the bookmark ID remembered for the next launch),
// the process-wide project store bound to it, the MCP state file. When the
// package folder cannot be made, logs "[Project] Failed to activate
// project: " with the error and stops there, answering false.
bool activateProject(const QUrl& folder);

// Once launching has finished: the recent-projects list carried forward from
// the older sidebar file, and the starter projects of this launch registered.
void didFinishLaunching();

// At termination: every security-scoped access stops.
void willTerminate();

}  // namespace CorvelProjectLaunch
