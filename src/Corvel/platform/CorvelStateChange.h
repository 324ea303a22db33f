#pragma once

#include <functional>

// Applies `change` to `state` in place; true when the state is no longer
// equal to what it was, so that its owner announces only real changes.
template <typename State>
bool corvelChangeState(State& state, const std::function<void(State&)>& change)
{
    const State before = state;
    change(state);
    return !(before == state);
}
