#pragma once

#include <QIcon>
#include <QString>

// The application icon: the hicolor theme's files the build lays out in
// <folder of the executable>/../share/icons/hicolor (the install tree has
// the same), else the desktop theme's "corvel".
namespace CorvelAppIcon {

inline const QString kName = QStringLiteral("corvel");

QIcon icon();
// The hicolor folder beside the executable.
QString hicolorDirectory();
// Every window's icon (`_NET_WM_ICON` on X11) and the desktop entry the
// windows belong to (the Wayland application id); before the first window.
void install();

}  // namespace CorvelAppIcon
