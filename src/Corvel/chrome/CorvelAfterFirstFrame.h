#pragma once

#include <functional>

class QWidget;

// Runs `step` once the window that holds `widget` has painted its first
// frame, on the turn of the event loop after that paint (the frame is on
// screen by then): what the first frame does not show is made after it
// instead of holding it back. Called for a window already shown, the step
// runs on the next turn. The step is dropped if `widget` goes first. Main
// thread only.
void corvelAfterFirstFrame(QWidget* widget, std::function<void()> step);

// Runs `step` on the turn of the event loop after the next paint that
// reaches `widget` or one of its descendants: what that paint shows is on
// screen before the step takes the main thread. A widget not shown runs it
// on the next turn. The step is dropped if `widget` goes first. Main thread
// only.
void corvelAfterNextPaint(QWidget* widget, std::function<void()> step);
