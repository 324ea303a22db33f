#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

// The symbol names the views use stay names; one table
// (CorvelSymbols.txt) maps each to an SVG icon that the build copies into
// the bundle (share/corvel/symbols/). A symbol is drawn monochrome in the
// colour its role gives, `points` tall, like a glyph of a font of that size;
// the weight thickens its strokes. An unknown name draws nothing.
namespace CorvelSymbols {

// Every name of the table, in its order.
QStringList names();
bool contains(const QString& symbol);
// The SVG file of a symbol in the bundle; empty for an unknown name.
QString svgPath(const QString& symbol);

// The side of the square a symbol of `points` is drawn in.
qreal side(qreal points);
// The symbol as an image for `devicePixelRatio`; null for an unknown name
// or an unreadable file.
QPixmap pixmap(const QString& symbol, qreal points, const QColor& colour, QFont::Weight weight = QFont::Normal,
               qreal devicePixelRatio = 1.0);
// Draws the symbol centred in `frame`.
void paint(QPainter& painter, const QRectF& frame, const QString& symbol, qreal points, const QColor& colour,
           QFont::Weight weight = QFont::Normal);
// The ratio `painter` draws at: its device's, else 1.
qreal devicePixelRatio(const QPainter& painter);
// Draws a symbol's image from pixmap() centred in `frame`.
void paintImage(QPainter& painter, const QRectF& frame, const QPixmap& image);
// The symbol for a menu row or a button, in `colour` (disabled rows at
// `disabledColour`).
QIcon icon(const QString& symbol, qreal points, const QColor& colour, const QColor& disabledColour);
// Draws now the images an icon() of these makes when it is first shown
// (its Normal mode): for a frame whose symbols are known before its
// widgets are, drawn while the launch waits for the fonts, which symbols
// do not need.
void prepareIcon(const QString& symbol, qreal points, const QColor& colour);

// How many images have been drawn from their files (each once, then kept),
// and the kept images forgotten: for tests of what a frame finds drawn ahead.
int imagesDrawn();
void forgetImagesForTesting();

}  // namespace CorvelSymbols
