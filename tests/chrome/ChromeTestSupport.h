#pragma once

// Helpers of the chrome tests: the ink of a theme, a host that paints the
// canvas under a widget, hover and colour comparisons of drawn pixels.
#include "CorvelDarkAppearance.h"
#include "CorvelInk.h"
#include "CorvelThemeManager.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QImage>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>
#include <optional>

// Optional tints are test data columns in several files.
Q_DECLARE_METATYPE(std::optional<QColor>)

namespace ChromeTest {

using DarkAppearance = ::DarkAppearance;

inline CorvelInk ink()
{
    return CorvelInk{CorvelAppThemes::palette(CorvelAppTheme::obsidian)};
}

// `over` (with its own alpha times `alpha`) composed on the opaque `under`.
inline QColor blended(const QColor& under, const QColor& over, double alpha = 1.0)
{
    const double a = over.alphaF() * alpha;
    return QColor::fromRgbF(float(under.redF() * (1 - a) + over.redF() * a),
                            float(under.greenF() * (1 - a) + over.greenF() * a),
                            float(under.blueF() * (1 - a) + over.blueF() * a));
}

inline bool near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// How many pixels of `area` are near `colour`.
inline int pixelsNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 24)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (near(image.pixelColor(x, y), colour, tolerance)) {
                ++count;
            }
        }
    }
    return count;
}

// A window whose ground is the canvas, holding one widget at its top left
// with the given size.
class Host : public QWidget {
public:
    Host(QWidget* child, QSize size, QSize hostSize = {})
    {
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, ink().palette.canvas);
        setPalette(colours);
        child->setParent(this);
        child->setGeometry(QRect(QPoint(0, 0), size));
        resize(hostSize.isValid() ? hostSize : size);
        // The pointer away from the window, so nothing starts hovered.
        QCursor::setPos(-1000, -1000);
    }
    QImage picture() { return grab().toImage(); }
};

// The pointer entering or leaving a widget.
inline void hover(QWidget* widget, bool inside)
{
    if (inside) {
        QEnterEvent event(QPointF(1, 1), widget->mapToGlobal(QPointF(1, 1)), widget->mapToGlobal(QPointF(1, 1)));
        QApplication::sendEvent(widget, &event);
    } else {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(widget, &event);
    }
}

}  // namespace ChromeTest

#define CHROME_VERIFY_COLOUR(actual, expected)                                                                   \
    QVERIFY2(ChromeTest::near((actual), (expected)),                                                             \
             qPrintable(QStringLiteral("drawn %1, expected %2").arg((actual).name(), (expected).name())))
