#include "CorvelAppIcon.h"

#include "CorvelIconOnFirstUse.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>

#include <future>
#include <utility>

namespace CorvelAppIcon {
namespace {

// The icon's files: each size of the theme, then the scalable drawing.
QStringList iconFiles()
{
    QStringList files;
    const QDir hicolor(hicolorDirectory());
    for (const QString& size : hicolor.entryList({QStringLiteral("*x*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString file = hicolor.filePath(size + QStringLiteral("/apps/") + kName + QStringLiteral(".png"));
        if (QFileInfo(file).isFile())
            files.append(file);
    }
    const QString scalable = hicolor.filePath(QStringLiteral("scalable/apps/") + kName + QStringLiteral(".svg"));
    if (QFileInfo(scalable).isFile())
        files.append(scalable);
    return files;
}

// Every image of the files, as QIcon::addFile reads them.
QList<QImage> decode(const QStringList& files)
{
    QList<QImage> images;
    for (const QString& file : files) {
        // Told the format and not to guess: a reader that may guess asks
        // every image plugin there is (a dozen libraries, loaded for it)
        // before it takes its built-in PNG reader.
        QImageReader reader(file, QFileInfo(file).suffix().toLatin1());
        reader.setAutoDetectImageFormat(false);
        QImage image;
        // In the form a pixmap keeps, so that the window taking them
        // converts nothing.
        while (reader.read(&image))
            images.append(image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied) : image);
    }
    return images;
}

QIcon iconOf(const QList<QImage>& images)
{
    QIcon icon;
    for (const QImage& image : images)
        icon.addPixmap(QPixmap::fromImage(image));
    return icon.isNull() ? QIcon::fromTheme(kName) : icon;
}

}  // namespace

QString hicolorDirectory()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/icons/hicolor"));
}

QIcon icon()
{
    return iconOf(decode(iconFiles()));
}

void install()
{
    // Decoded on a worker from the start: the first window to use the icon
    // takes the images (by then long decoded) instead of the launch decoding
    // them before that window.
    std::shared_future<QList<QImage>> images =
        std::async(std::launch::async, [files = iconFiles()] { return decode(files); }).share();
    QGuiApplication::setWindowIcon(CorvelIconOnFirstUse::icon([images] { return iconOf(images.get()); }));
    QGuiApplication::setDesktopFileName(kName);
}

}  // namespace CorvelAppIcon
