#pragma once

#include <QtGlobal>

// The sizes of a project window's working area: the left column, its two
// panels, the results dock and the right column. Pure rules, in points.
namespace CorvelCentralLayoutRules {

// A splitter's range and the size a double click restores.
struct Range {
    qreal lower;
    qreal upper;
    qreal reset;
};

inline constexpr Range leftColumn{180, 380, 216};
inline constexpr Range rightColumn{180, 420, 206};
inline constexpr qreal dockLower = 120;
inline constexpr qreal dockUpper = 520;
inline constexpr qreal dockReset = 190;
inline constexpr qreal editorColumnRoom = 220;  // left above the dock
inline constexpr qreal leftSlotLower = 90;
inline constexpr qreal leftSlotUpper = 520;
inline constexpr qreal leftSlotReset = 240;

// The tallest dock in an area `height` points high: min(max(H − 220, 120), 520).
qreal maximumDockHeight(qreal height);
// The dock's height: the live height kept within 120 … the maximum.
qreal dockHeight(qreal height, qreal live);
// The dock splitter's range and reset for an area `height` points high.
Range dockRange(qreal height);

// The tallest upper left panel in a column `height` points high, leaving
// the splitter's 7 points and 90 for the lower panel.
qreal maximumUpperHeight(qreal height);
qreal upperHeight(qreal height, qreal live);
Range leftSlotRange(qreal height);

// A size read back from the window state: a value within the screen is
// kept as stored, even outside the splitter's range (the first drag brings
// it in); a damaged one (not a number, infinite, negative or larger than
// the screen) is bounded to the range, so it can never squeeze a column to
// nothing or overflow a widget's integer geometry.
qreal restoredSize(qreal stored, const Range& range, qreal screenExtent);

}  // namespace CorvelCentralLayoutRules
