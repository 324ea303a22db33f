/*
 * Paints a rounded tile in the theme's blue and a symbol image over it, both from one palette read
 * at the start of the paint. drawAhead() makes the same symbolImage() request that a later paint()
 * will make.
 */
#include "CorvelGlyph.h"

#include "CorvelInk.h"
#include "CorvelSymbols.h"
#include "CorvelThemeManager.h"

#include <QPainter>
#include <QPainterPath>

void CorvelGlyph::paint(QPainter& painter, QPointF topLeft) const
{
    const CorvelPalette palette = currentPalette();
    const QRectF tile(topLeft, QSizeF(size, size));
    // Active is tested first, so a tile that is both active and hovered gets 0.26, not 0.2.
    const qreal opacity = isActive ? kActiveTileOpacity : isHovered ? kHoveredTileOpacity : kTileOpacity;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(tile, size * 0.27, size * 0.27);
    painter.fillPath(shape, corvelFaded(palette.blue, opacity));
    painter.restore();
    CorvelSymbols::paintImage(painter, tile, symbolImage(palette, CorvelSymbols::devicePixelRatio(painter)));
}

void CorvelGlyph::drawAhead(qreal devicePixelRatio) const
{
    // The result is dropped here; a later paint asks for the same image only if symbol, size,
    // isActive, palette and ratio are unchanged.
    symbolImage(currentPalette(), devicePixelRatio);
}

CorvelPalette CorvelGlyph::currentPalette() const
{
    return (themeManager ? *themeManager : CorvelThemeManager::shared()).palette();
}

QPixmap CorvelGlyph::symbolImage(const CorvelPalette& palette, qreal devicePixelRatio) const
{
    return CorvelSymbols::pixmap(symbol, size * 0.5, isActive ? palette.gold : palette.blue, QFont::Medium,
                                 devicePixelRatio);
}
