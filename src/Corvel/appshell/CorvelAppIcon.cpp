#include "CorvelAppIcon.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

namespace CorvelAppIcon {

QString hicolorDirectory()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/icons/hicolor"));
}

QIcon icon()
{
    QIcon icon;
    const QDir hicolor(hicolorDirectory());
    for (const QString& size : hicolor.entryList({QStringLiteral("*x*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString file = hicolor.filePath(size + QStringLiteral("/apps/") + kName + QStringLiteral(".png"));
        if (QFileInfo(file).isFile())
            icon.addFile(file);
    }
    const QString scalable = hicolor.filePath(QStringLiteral("scalable/apps/") + kName + QStringLiteral(".svg"));
    if (QFileInfo(scalable).isFile())
        icon.addFile(scalable);
    return icon.isNull() ? QIcon::fromTheme(kName) : icon;
}

void install()
{
    QGuiApplication::setWindowIcon(icon());
    QGuiApplication::setDesktopFileName(kName);
}

}  // namespace CorvelAppIcon
