#include "CorvelSymbols.h"

#include "CorvelBundle.h"
#include "CorvelIconOnFirstUse.h"
#include "KoLogger.h"

#include <QFile>
#include <QHash>
#include <QVarLengthArray>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <memory>

namespace {

struct Table {
    QStringList names;
    QHash<QString, QString> files;  // name → path below share/corvel/symbols, without ".svg"
};

const Table& table()
{
    static const Table loaded = [] {
        Table result;
        QFile file(QStringLiteral(":/corvel/chrome/CorvelSymbols.txt"));
        if (!file.open(QIODevice::ReadOnly)) {
            return result;
        }
        // Read as bytes, each line cut at its runs of white space: the
        // launcher's first frame waits for this table, and splitting the
        // lines as strings took 1.2 million instructions of it, against 0.7.
        const QByteArray text = file.readAll();
        const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
        for (qsizetype from = 0; from < text.size();) {
            qsizetype end = text.indexOf('\n', from);
            if (end < 0) {
                end = text.size();
            }
            const QByteArrayView line = QByteArrayView(text).sliced(from, end - from);
            from = end + 1;
            QVarLengthArray<QByteArrayView, 3> fields;
            for (qsizetype at = 0; at < line.size();) {
                while (at < line.size() && isSpace(line[at])) {
                    ++at;
                }
                const qsizetype start = at;
                while (at < line.size() && !isSpace(line[at])) {
                    ++at;
                }
                if (at > start) {
                    fields.append(line.sliced(start, at - start));
                }
            }
            if (fields.size() != 2 || fields[0].startsWith('#')) {
                continue;
            }
            const QString name = QString::fromUtf8(fields[0]);
            if (!result.files.contains(name)) {
                result.names.append(name);
                result.files.insert(name, QString::fromUtf8(fields[1]));
            }
        }
        return result;
    }();
    return loaded;
}

// The icons are drawn with 2-unit strokes on a 24-unit square; a heavier
// weight draws them thicker, as a heavier font does.
QString strokeWidth(QFont::Weight weight)
{
    if (weight >= QFont::DemiBold) {
        return QStringLiteral("2.6");
    }
    if (weight >= QFont::Medium) {
        return QStringLiteral("2.3");
    }
    return QStringLiteral("2");
}

// The file's text, read once per name; empty when it cannot be read.
QByteArray svgText(const QString& symbol)
{
    static QHash<QString, QByteArray> texts;
    if (const auto found = texts.constFind(symbol); found != texts.constEnd()) {
        return *found;
    }
    QByteArray text;
    QFile file(CorvelSymbols::svgPath(symbol));
    if (!file.fileName().isEmpty() && file.open(QIODevice::ReadOnly)) {
        text = file.read(256 * 1024);
    }
    if (text.isEmpty()) {
        ALog.xwarning(QStringLiteral("[Symbols] no icon for ") + symbol);
    }
    texts.insert(symbol, text);
    return text;
}

// The symbol's drawing at `weight`, parsed once for the pixmaps asked for
// in a row (an icon's four: each mode at two ratios); null when the file
// cannot be read or parsed.
QSvgRenderer* drawing(const QString& symbol, QFont::Weight weight)
{
    struct Last {
        QString symbol;
        QString strokeWidth;
        std::unique_ptr<QSvgRenderer> renderer;
    };
    static Last last;
    const QString width = strokeWidth(weight);
    if (last.renderer && last.symbol == symbol && last.strokeWidth == width) {
        return last.renderer->isValid() ? last.renderer.get() : nullptr;
    }
    QByteArray text = svgText(symbol);
    if (text.isEmpty()) {
        return nullptr;
    }
    text.replace("currentColor", "#ffffff");
    text.replace("stroke-width=\"2\"", "stroke-width=\"" + width.toLatin1() + '"');
    last = {symbol, width, std::make_unique<QSvgRenderer>(text)};
    return last.renderer->isValid() ? last.renderer.get() : nullptr;
}

// The drawn images, by name, size, colour, weight and ratio.
QHash<QString, QPixmap>& images()
{
    static QHash<QString, QPixmap> drawn;
    return drawn;
}

// The ratios an icon holds images for: the screen's usual two.
constexpr qreal kIconRatios[] = {1.0, 2.0};

}  // namespace

namespace CorvelSymbols {

QStringList names()
{
    return table().names;
}

bool contains(const QString& symbol)
{
    return table().files.contains(symbol);
}

QString svgPath(const QString& symbol)
{
    const auto found = table().files.constFind(symbol);
    if (found == table().files.constEnd()) {
        return {};
    }
    return CorvelBundle::resourceDirectory() + QStringLiteral("/symbols/") + *found + QStringLiteral(".svg");
}

qreal side(qreal points)
{
    // The icons leave a unit of margin on each side of their 24-unit
    // square; this makes their drawing as tall as a symbol of that size.
    return points * 8.0 / 7.0;
}

QPixmap pixmap(const QString& symbol, qreal points, const QColor& colour, QFont::Weight weight,
               qreal devicePixelRatio)
{
    QHash<QString, QPixmap>& cache = images();
    const QString key = symbol + u'|' + QString::number(points) + u'|' + QString::number(colour.rgba(), 16) + u'|' +
                        QString::number(int(weight)) + u'|' + QString::number(devicePixelRatio);
    if (const auto found = cache.constFind(key); found != cache.constEnd()) {
        return *found;
    }
    QSvgRenderer* renderer = drawing(symbol, weight);
    if (!renderer) {
        return {};
    }
    const int pixels = std::max(1, int(std::lround(side(points) * devicePixelRatio)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer->render(&painter, QRectF(0, 0, pixels, pixels));
        // The drawing's coverage, filled with the role's colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), colour);
    }
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, result);
    return result;
}

void paint(QPainter& painter, const QRectF& frame, const QString& symbol, qreal points, const QColor& colour,
           QFont::Weight weight)
{
    paintImage(painter, frame, pixmap(symbol, points, colour, weight, devicePixelRatio(painter)));
}

qreal devicePixelRatio(const QPainter& painter)
{
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

void paintImage(QPainter& painter, const QRectF& frame, const QPixmap& image)
{
    if (image.isNull()) {
        return;
    }
    const QSizeF size = QSizeF(image.size()) / image.devicePixelRatio();
    const QPointF origin(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2);
    // Whole pixels keep the strokes sharp.
    painter.drawPixmap(QPointF(std::round(origin.x()), std::round(origin.y())), image);
}

QIcon icon(const QString& symbol, qreal points, const QColor& colour, const QColor& disabledColour)
{
    if (!contains(symbol)) {
        return {};
    }
    // Drawn when first shown, not when made: a window's menus hold hundreds
    // of icons and show a few, and a button's size asks only whether there
    // is one (the drawing's file is there).
    // The disabled colour's only when a disabled control first draws it.
    return CorvelIconOnFirstUse::icon(
        [symbol, points, colour] {
            QIcon result;
            for (const qreal ratio : kIconRatios) {
                const QPixmap normal = pixmap(symbol, points, colour, QFont::Normal, ratio);
                if (normal.isNull()) {
                    return QIcon();
                }
                result.addPixmap(normal, QIcon::Normal);
            }
            return result;
        },
        [symbol] { return svgText(symbol).isEmpty(); },
        [symbol, points, disabledColour](QIcon& result) {
            for (const qreal ratio : kIconRatios) {
                result.addPixmap(pixmap(symbol, points, disabledColour, QFont::Normal, ratio), QIcon::Disabled);
            }
        });
}

void prepareIcon(const QString& symbol, qreal points, const QColor& colour)
{
    for (const qreal ratio : kIconRatios) {
        pixmap(symbol, points, colour, QFont::Normal, ratio);
    }
}

int imagesDrawn()
{
    return int(images().size());
}

void forgetImagesForTesting()
{
    images().clear();
}

}  // namespace CorvelSymbols
