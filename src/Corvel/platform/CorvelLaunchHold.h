#pragma once

#include <functional>

// What the first screen of a launch still has to show (the web editor's
// first file) holds back the launch's deferred steps (the interpreter's
// start above all, which takes the main thread) until it is on screen.
// Main thread only.
namespace CorvelLaunchHold {

// One more holder; each hold() is matched by one release().
void hold();
void release();
bool isHeld();

// Runs `step` once nothing holds: now, or at the last release.
void whenReleased(std::function<void()> step);

}  // namespace CorvelLaunchHold
