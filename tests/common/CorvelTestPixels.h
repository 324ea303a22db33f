#pragma once

// Reading a widget's grab at known places, so that a screenshot test checks
// what was drawn where instead of only that something was.
#include "CorvelTestTime.h"

#include <QColor>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <cstdlib>

// Counts the events of one type a widget receives.
class EventCount : public QObject {
public:
    EventCount(QWidget* watched, QEvent::Type type) : m_type(type) { watched->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_type) {
            ++count;
        }
        return false;
    }

private:
    QEvent::Type m_type;
};

// Delivers what a step left queued (the updates of widgets shown, the
// paints they ask for), a few passes of the event loop deep.
inline void deliverQueuedEvents()
{
    for (int pass = 0; pass < 5; ++pass) {
        QCoreApplication::processEvents();
    }
}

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

// The widget's picture once it has drawn and stopped changing: grabs a turn
// of the event loop apart until two agree and show more than one colour (a
// view that has not drawn yet shows one). A null image when it never settles.
inline QImage steadyGrab(QWidget* widget, int milliseconds = 20000)
{
    const auto oneColour = [](const QImage& image) {
        const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        if (rgb.isNull()) {
            return true;
        }
        const QRgb first = rgb.pixel(0, 0);
        for (int y = 0; y < rgb.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            for (int x = 0; x < rgb.width(); ++x) {
                if (line[x] != first) {
                    return false;
                }
            }
        }
        return true;
    };
    QImage previous;
    QImage shot;
    const bool steady = CorvelTest::waitFor(
        [&] {
            shot = widget->grab().toImage();
            const bool same = !oneColour(shot) && shot == previous;
            previous = shot;
            return same;
        },
        milliseconds);
    return steady ? shot : QImage();
}

inline QString describe(const QColor& colour)
{
    return colour.name();
}
