#pragma once

#include "CorvelAppTheme.h"

// The style value handed to every view.
struct CorvelInk {
    CorvelPalette palette;

    bool operator==(const CorvelInk&) const = default;
};
