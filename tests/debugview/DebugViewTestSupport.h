#pragma once

#include <QDir>
#include <QImage>
#include <QMetaType>
#include <QWidget>

#include "CorvelDebugController.h"
#include "CorvelInk.h"
#include "CorvelThemeManager.h"
#include "CorvelWorkspaceSubsystems.h"

// Table columns of the debugger's tests.
Q_DECLARE_METATYPE(CorvelWorkspaceDebugSession::State)

namespace DebugViewTest {

inline CorvelInk ink()
{
    return CorvelInk{CorvelThemeManager::shared().palette()};
}

// The widget as drawn, for a state whose picture in docs/ the end-to-end
// suite takes of the real window.
inline QImage grab(QWidget* widget)
{
    return widget->grab().toImage();
}

// The widget as drawn, also written as debug-<name>.png to the folder
// CORVEL_DEBUG_PICTURES names.
inline QImage save(QWidget* widget, const QString& name)
{
    const QImage picture = grab(widget);
    const QString folder = qEnvironmentVariable("CORVEL_DEBUG_PICTURES");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        picture.save(folder + QStringLiteral("/debug-") + name + QStringLiteral(".png"));
    }
    return picture;
}

}  // namespace DebugViewTest
