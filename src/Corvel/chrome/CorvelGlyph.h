#pragma once

#include <QRectF>
#include <QString>

class CorvelThemeManager;
class QPainter;
class QPixmap;
struct CorvelPalette;

// A symbol on a rounded tile, the mark of an item in the launcher's and the
// navigator's lists: the tile in the theme's blue, fainter when idle,
// stronger when hovered or active; the symbol in blue, gold when active, at
// half the tile's side. The colours are read from the theme manager each
// time it is drawn.
struct CorvelGlyph {
    CorvelThemeManager* themeManager = nullptr;
    QString symbol;
    bool isActive = false;
    bool isHovered = false;
    // The tile's side, in points.
    qreal size = 26;

    static constexpr qreal kTileOpacity = 0.14;
    static constexpr qreal kHoveredTileOpacity = 0.2;
    static constexpr qreal kActiveTileOpacity = 0.26;

    // Draws the tile with its top left corner at `topLeft`.
    void paint(QPainter& painter, QPointF topLeft) const;
    // Draws the symbol's image for a later paint at `devicePixelRatio`.
    void drawAhead(qreal devicePixelRatio) const;

private:
    CorvelPalette currentPalette() const;
    QPixmap symbolImage(const CorvelPalette& palette, qreal devicePixelRatio) const;
};
