#pragma once

class CorvelDebugSurface;
class CorvelNativeWorkspaceModel;

// Registers the debugger's parts with every project window (once, at
// start-up): the workspace's debug session and the terminal sessions that
// start it, the visual debugger view in the debug surface, the bookmarks
// panel and the Evaluate Expression prompt.
namespace CorvelDebugViews {
void install();
// The workspace's Evaluate Expression prompt: the window-modal dialog.
void installExpressionPrompt();
// Puts the visual debugger view of the window's session into its debug surface.
void addVisualBody(CorvelDebugSurface& surface, CorvelNativeWorkspaceModel& model);
}  // namespace CorvelDebugViews
