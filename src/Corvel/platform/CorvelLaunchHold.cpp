/*
 * Counts holders and keeps a queue of steps, which the release that brings the count to zero runs
 * in the order they were added.
 */
#include "CorvelLaunchHold.h"

#include <QList>

#include <utility>

namespace CorvelLaunchHold {
namespace {

struct State {
    int holders = 0;
    QList<std::function<void()>> waiting;
};

State& state()
{
    static State held;
    return held;
}

}  // namespace

void hold()
{
    ++state().holders;
}

void release()
{
    State& held = state();
    if (held.holders == 0 || --held.holders > 0)
        return;
    // Emptied before the loop, so a step that calls hold() and whenReleased() appends to a fresh
    // list, not to the one being walked.
    const QList<std::function<void()>> waiting = std::exchange(held.waiting, {});
    for (const std::function<void()>& step : waiting)
        step();
}

bool isHeld()
{
    return state().holders > 0;
}

void whenReleased(std::function<void()> step)
{
    if (!isHeld()) {
        step();
        return;
    }
    state().waiting.append(std::move(step));
}

}  // namespace CorvelLaunchHold
