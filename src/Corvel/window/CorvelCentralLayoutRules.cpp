/*
 * Bounds the sizes of the working area with pure functions: the maximum follows from the available
 * height, and live sizes, splitter ranges and reset sizes are held to it.
 */
#include "CorvelCentralLayoutRules.h"

#include "CorvelSplitter.h"

#include <algorithm>
#include <cmath>

namespace CorvelCentralLayoutRules {

qreal maximumDockHeight(qreal height)
{
    return std::min(std::max(height - editorColumnRoom, dockLower), dockUpper);
}

qreal dockHeight(qreal height, qreal live)
{
    return std::min(std::max(live, dockLower), maximumDockHeight(height));
}

Range dockRange(qreal height)
{
    const qreal maximum = maximumDockHeight(height);
    // A reset must fit too: at height 300 the maximum is 120, so the reset is 120 and not 190.
    return Range{dockLower, maximum, std::min(maximum, dockReset)};
}

qreal maximumUpperHeight(qreal height)
{
    return std::min(std::max(height - CorvelSplitter::thickness - leftSlotLower, leftSlotLower), leftSlotUpper);
}

qreal upperHeight(qreal height, qreal live)
{
    return std::min(std::max(live, leftSlotLower), maximumUpperHeight(height));
}

Range leftSlotRange(qreal height)
{
    const qreal maximum = maximumUpperHeight(height);
    return Range{leftSlotLower, maximum, std::min(maximum, leftSlotReset)};
}

qreal restoredSize(qreal stored, const Range& range, qreal screenExtent)
{
    // Comparisons with NaN are false, so without this test it would be returned as stored.
    if (std::isnan(stored) || stored < 0) {
        return range.lower;
    }
    if (std::isinf(stored) || stored > screenExtent) {
        return range.upper;
    }
    return stored;
}

}  // namespace CorvelCentralLayoutRules
