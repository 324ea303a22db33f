#pragma once

// Reading a widget's grab at known places, so that a screenshot test checks
// what was drawn where instead of only that something was.
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <cstdlib>

// The colour of the grab `shot` of `grabbed` at `point` of `child` (a
// widget inside `grabbed`, or `grabbed` itself).
inline QColor pixelAt(const QImage& shot, const QWidget* grabbed, const QWidget* child, QPointF point)
{
    const QPoint inGrabbed = child == grabbed ? point.toPoint() : child->mapTo(grabbed, point.toPoint());
    const qreal ratio = shot.devicePixelRatio();
    return QColor(shot.pixel(int(inGrabbed.x() * ratio), int(inGrabbed.y() * ratio)));
}

// Whether two colours differ by at most `tolerance` in each channel.
inline bool sameColour(const QColor& a, const QColor& b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

inline QString describe(const QColor& colour)
{
    return colour.name();
}
