#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include "CorvelAppTheme.h"

// The style value handed to every view: the selected theme's palette. Its
// colours have fixed roles in the chrome:
//   blue    open rail button (0.2), a rail button always blue, hover of an
//           enabled local command (0.16), titles of enabled empty-state actions
//   gold    active rail button (and its 0.22 tile), tab underline, selection
//           edge, hovered splitter grip, the recovery card (icon, 0.08, 0.22)
//   panel   the inner tile of an active rail button
//   canvas  the body of a splitter
struct CorvelInk {
    CorvelPalette palette;

    bool operator==(const CorvelInk&) const = default;
};

// Besides the palette the chrome draws in white at a fixed ladder of
// opacities.
namespace CorvelWhite {
inline constexpr qreal primary = 0.88;    // titles, selected tabs, enabled commands
inline constexpr qreal secondary = 0.5;   // messages, unselected tabs, idle icons
inline constexpr qreal tertiary = 0.3;    // header icons, badges, hints, footnotes, disabled items
inline constexpr qreal divider = 0.14;    // rail divider, splitter centre line
inline constexpr qreal hairline = 0.085;  // the line under headers and local bars
inline constexpr qreal hover = 0.06;      // hover fill of small buttons

inline QColor at(qreal opacity)
{
    return QColor::fromRgbF(1, 1, 1, float(opacity));
}
}  // namespace CorvelWhite

// A colour of the palette at an opacity.
inline QColor corvelFaded(QColor colour, qreal opacity)
{
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}

// A colour as a style sheet writes it: "rgba(r, g, b, a)", alpha 0–255.
inline QString corvelStyleColour(const QColor& colour)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

namespace CorvelChromeFonts {
// The system font at a size in points. A point is a device-independent
// pixel, for text too: Qt's points are 1/72 inch at 96 dpi, so N points of
// the chrome are N × 0.75 Qt points (else text overflows the fixed-height
// bars).
QFont system(qreal points, QFont::Weight weight = QFont::Normal);
QFont monospaced(qreal points, QFont::Weight weight = QFont::Normal);
}  // namespace CorvelChromeFonts
