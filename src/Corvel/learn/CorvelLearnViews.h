#pragma once

// The learning views in every project window: the Learn panel in the learn
// tool window, its book button opening the guide window, and the welcome page
// of an editor area without a file. Called once at launch.
namespace CorvelLearnViews {
void install();
}
