#pragma once

#include <QUrl>

#include <functional>

class QFileDialog;

// "Open Project": the folder panel every "Open Project…" of a project
// window uses. It never blocks: a sheet on the launcher while the launcher
// is visible, a window of its own otherwise. Main thread only.
namespace CorvelOpenProjectPanel {

// Shows the panel (one folder; new folders may be made in it) and hands the
// chosen folder to `open` once the user presses "Open"; a cancelled panel
// does nothing. The panel deletes itself when it closes.
QFileDialog* show(std::function<void(const QUrl& folder)> open);

}  // namespace CorvelOpenProjectPanel
