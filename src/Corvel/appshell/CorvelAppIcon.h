#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The application icon: the hicolor theme's files the build lays out in
// <folder of the executable>/../share/icons/hicolor (the install tree has
// the same), else the desktop theme's "corvel".
namespace CorvelAppIcon {

inline const QString kName = QStringLiteral("corvel");

QIcon icon();
// One size of it, `side` points at `devicePixelRatio`: read from the one
// file of that size (or the next larger, scaled down), for a view that
// shows the icon without waiting for every size of the windows' icon.
QPixmap pixmap(int side, qreal devicePixelRatio);
// The hicolor folder beside the executable.
QString hicolorDirectory();
// Every window's icon (`_NET_WM_ICON` on X11) and the desktop entry the
// windows belong to (the Wayland application id); before the first window.
void install();

}  // namespace CorvelAppIcon
