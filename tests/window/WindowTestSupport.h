#pragma once

// Helpers of the window view tests: the view over a fixture's model in a
// shown top-level window, pixels, and the pictures written for people.
#include "CorvelInk.h"
#include "CorvelNativeWorkspaceView.h"
#include "CorvelThemeManager.h"
#include "WorkspaceTestSupport.h"

#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <cstdlib>

namespace WindowTest {

inline CorvelInk ink()
{
    return CorvelInk{CorvelThemeManager::shared().palette()};
}

inline bool near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// `over` at `alpha` composed on the opaque `under`.
inline QColor blended(const QColor& under, const QColor& over, double alpha)
{
    return QColor::fromRgbF(float(under.redF() * (1 - alpha) + over.redF() * alpha),
                            float(under.greenF() * (1 - alpha) + over.greenF() * alpha),
                            float(under.blueF() * (1 - alpha) + over.blueF() * alpha));
}

// A widget and its children as drawn over a solid ground.
inline QImage drawnOn(QWidget& widget, const QColor& ground)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(ground);
    QPainter painter(&image);
    widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Writes a picture under docs/screenshots/ (window-<name>.png) when
// CORVEL_WINDOW_PICTURES names the folder.
inline void savePicture(const QImage& picture, const QString& name)
{
    const QString folder = qEnvironmentVariable("CORVEL_WINDOW_PICTURES");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        QVERIFY(picture.save(folder + QStringLiteral("/window-") + name + QStringLiteral(".png")));
    }
}

// A mouse event at `global`, handed to the widget itself (the splitter
// reads global positions only).
inline void send(QWidget* widget, QEvent::Type type, QPointF global, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, widget->mapFromGlobal(global), widget->mapFromGlobal(global), global, Qt::LeftButton,
                      buttons, Qt::NoModifier);
    static_cast<QObject*>(widget)->event(&event);
}

// A drag of `widget` by `delta`, in four steps, as a person's pointer makes it.
inline void drag(QWidget* widget, QPointF delta)
{
    const QPointF start = widget->mapToGlobal(QPointF(widget->rect().center()));
    send(widget, QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step) {
        send(widget, QEvent::MouseMove, start + delta * step / 4, Qt::LeftButton);
    }
    send(widget, QEvent::MouseButtonRelease, start + delta, Qt::NoButton);
}

inline void doubleClick(QWidget* widget)
{
    const QPointF at = widget->mapToGlobal(QPointF(widget->rect().center()));
    send(widget, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
}

}  // namespace WindowTest
