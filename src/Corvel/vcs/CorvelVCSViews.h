#pragma once

// Puts the version-control views into every project window: the
// working-tree diff and Local History panes of the editor column, the Git
// log surface of the results dock and the clone sheet (of the project
// windows and the launcher). Called once at launch.
#include "CorvelInk.h"

namespace CorvelVCSViews {
void install();
// The Git log surface and the clone sheet (part of install()).
void installGitViews();
// The ink of a new window's views: the selected theme's.
CorvelInk windowInk();
}
