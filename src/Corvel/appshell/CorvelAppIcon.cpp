#include "CorvelAppIcon.h"

#include "CorvelIconOnFirstUse.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <future>
#include <utility>

namespace CorvelAppIcon {
namespace {

// The theme's sizes of the icon, smallest first, by their side.
QList<std::pair<int, QString>> sizeFiles()
{
    QList<std::pair<int, QString>> files;
    const QDir hicolor(hicolorDirectory());
    for (const QString& size : hicolor.entryList({QStringLiteral("*x*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString file = hicolor.filePath(size + QStringLiteral("/apps/") + kName + QStringLiteral(".png"));
        bool isNumber = false;
        const int side = size.section(u'x', 0, 0).toInt(&isNumber);
        if (isNumber && side > 0 && QFileInfo(file).isFile())
            files.append({side, file});
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The icon's files: each size of the theme; the scalable drawing only
// without them (read as an image, it is one more 256-pixel copy of the
// drawing the sizes were made from, and its reader a plugin to load).
QStringList iconFiles()
{
    QStringList files;
    for (const auto& [side, file] : sizeFiles())
        files.append(file);
    const QString scalable =
        QDir(hicolorDirectory()).filePath(QStringLiteral("scalable/apps/") + kName + QStringLiteral(".svg"));
    if (files.isEmpty() && QFileInfo(scalable).isFile())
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

// What the worker install() starts decodes: the images of each size (the
// first of its file's, with its side, smallest first) and the icon's.
struct Decoded {
    QList<std::pair<int, QImage>> sizes;
    QList<QImage> icon;
};

Decoded decodeAll()
{
    Decoded decoded;
    for (const auto& [side, file] : sizeFiles()) {
        const QList<QImage> images = decode({file});
        decoded.sizes.append({side, images.value(0)});
        decoded.icon += images;
    }
    if (decoded.sizes.isEmpty())
        decoded.icon = decode(iconFiles());
    return decoded;
}

// Not valid until install() has started the worker.
std::shared_future<Decoded>& installed()
{
    static std::shared_future<Decoded> held;
    return held;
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

// Of sizes smallest first, the second of the smallest large enough for
// `pixels`, else of the largest.
template<typename Sizes>
auto closest(const Sizes& sizes, int pixels)
{
    const auto chosen =
        std::find_if(sizes.begin(), sizes.end(), [pixels](const auto& size) { return size.first >= pixels; });
    return chosen != sizes.end() ? chosen->second : sizes.last().second;
}

QPixmap pixmap(int side, qreal devicePixelRatio)
{
    const int pixels = std::max(1, int(std::lround(side * devicePixelRatio)));
    // Once installed, the worker's images (decoded long before a window asks):
    // the launch then lists and decodes nothing on the UI thread. Before,
    // only the chosen size's file is read.
    QImage image;
    if (installed().valid()) {
        const QList<std::pair<int, QImage>>& sizes = installed().get().sizes;
        if (sizes.isEmpty())
            return icon().pixmap(QSize(side, side), devicePixelRatio);
        image = closest(sizes, pixels);
    } else {
        const QList<std::pair<int, QString>> files = sizeFiles();
        if (files.isEmpty())
            return icon().pixmap(QSize(side, side), devicePixelRatio);
        image = decode({closest(files, pixels)}).value(0);
    }
    if (image.isNull())
        return {};
    // Never larger than asked, as an icon's pixmap, nor scaled up.
    if (image.width() > pixels || image.height() > pixels)
        image = image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

void install()
{
    // Listed and decoded on a worker from the start: the first window to use
    // the icon takes the images (by then long decoded) instead of the launch
    // reading them before that window.
    installed() = std::async(std::launch::async, decodeAll).share();
    QGuiApplication::setWindowIcon(
        CorvelIconOnFirstUse::icon([decoded = installed()] { return iconOf(decoded.get().icon); }));
    QGuiApplication::setDesktopFileName(kName);
}

}  // namespace CorvelAppIcon
