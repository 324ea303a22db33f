#pragma once

// What the version-control view tests share: the window's ink, colour
// blending for pixel checks, and the pictures written when
// CORVEL_VCS_PICTURES names a folder.
#include "CorvelGitController.h"
#include "CorvelInk.h"
#include "CorvelThemeManager.h"
#include "CorvelWorkspaceState.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QMetaType>
#include <QWidget>

Q_DECLARE_METATYPE(CorvelLocalHistoryState)

namespace VCSViewsTest {

inline CorvelInk ink()
{
    return CorvelInk{CorvelThemeManager::shared().palette()};
}

// `over` at `opacity` drawn on `base`.
inline QColor blend(const QColor& base, const QColor& over, qreal opacity)
{
    const auto mix = [&](int a, int b) { return int(std::lround(a * (1 - opacity) + b * opacity)); };
    return QColor(mix(base.red(), over.red()), mix(base.green(), over.green()), mix(base.blue(), over.blue()));
}

// The widget as drawn, for a state whose picture in docs/ the end-to-end
// suite takes of the real window.
inline QImage grab(QWidget* widget)
{
    // Layouts changed by the last state take their new geometry first, as
    // they would before the window is next drawn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return widget->grab().toImage();
}

// The widget as drawn, also written as <name>.png to the folder
// CORVEL_VCS_PICTURES names.
inline QImage save(QWidget* widget, const QString& name)
{
    const QImage picture = grab(widget);
    const QString folder = qEnvironmentVariable("CORVEL_VCS_PICTURES");
    if (!folder.isEmpty()) {
        picture.save(folder + u'/' + name + QStringLiteral(".png"));
    }
    return picture;
}

}  // namespace VCSViewsTest
