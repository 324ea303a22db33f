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
// The symbol for a menu row or a button, in `colour` (disabled rows at
// `disabledColour`).
QIcon icon(const QString& symbol, qreal points, const QColor& colour, const QColor& disabledColour);

}  // namespace CorvelSymbols
