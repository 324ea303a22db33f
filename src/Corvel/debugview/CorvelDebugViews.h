#pragma once

class CorvelDebugSurface;
class CorvelNativeWorkspaceModel;

// Registers the debugger's parts with every project window (once, at
// start-up): the bookmarks panel and the Evaluate Expression prompt.
namespace CorvelDebugViews {
void install();
// The workspace's Evaluate Expression prompt: the window-modal dialog.
void installExpressionPrompt();
}  // namespace CorvelDebugViews
