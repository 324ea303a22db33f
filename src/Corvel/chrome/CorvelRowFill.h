#pragma once

#include <QColor>
#include <QPainter>
#include <QRect>

#include <algorithm>

// Fills `area` with `colour` in pieces of at most 64 rows. The raster
// engine hands a fill of more than 95 rows to its thread pool and waits for
// it: for a narrow strip down a window (a splitter, a card's edge) the wait,
// long on a busy machine, costs far more than the pixels. Short pieces stay
// on this thread; the pixels are the same.
inline void corvelFillInRows(QPainter& painter, const QRect& area, const QColor& colour)
{
    constexpr int rows = 64;
    for (int y = area.top(); y <= area.bottom(); y += rows) {
        painter.fillRect(QRect(area.left(), y, area.width(), std::min(rows, area.bottom() + 1 - y)), colour);
    }
}
