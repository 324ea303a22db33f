#pragma once

#include "CorvelInk.h"
#include "CorvelRowFill.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

// A card's rounded corners do not depend on its size: each is a quarter of a
// card two corners wide. Drawing the whole card's paths on every repaint
// strokes and fills the outline of the whole card for a few changed pixels;
// a repaint draws only the corners in its region, from a sheet drawn once,
// and the caller fills the straight parts with whole pixels.
class CorvelCardCorners {
public:
    // For cards of a 9-point radius (the window's panels and status bar).
    static constexpr int corner = 10;
    using Drawing = void (*)(QPainter&, const QRectF&, const CorvelInk&);

    // Whether a card of `size` has room for the four corners apart.
    static bool fits(const QSize& size) { return size.width() >= 2 * corner && size.height() >= 2 * corner; }

    void paintCorners(QPainter& painter, const QRect& bounds, const QRegion& dirty, const CorvelInk& ink,
                      Drawing draw)
    {
        const qreal ratio = painter.device()->devicePixelRatioF();
        if (m_image.isNull() || ratio != m_ratio || !(ink == m_ink) || draw != m_draw) {
            m_ratio = ratio;
            m_ink = ink;
            m_draw = draw;
            m_image = sheet(draw, ink, ratio);
        }
        const int right = bounds.right() + 1 - corner;
        const int bottom = bounds.bottom() + 1 - corner;
        const std::pair<QPoint, QPoint> corners[] = {
            {bounds.topLeft(), {0, 0}},
            {{right, bounds.top()}, {corner, 0}},
            {{bounds.left(), bottom}, {0, corner}},
            {{right, bottom}, {corner, corner}},
        };
        for (const auto& [at, from] : corners) {
            const QRect target(at, QSize(corner, corner));
            if (dirty.intersects(target)) {
                painter.drawImage(QPointF(at), m_image, QRectF(QPointF(from) * ratio, QSizeF(corner, corner) * ratio));
            }
        }
    }

    // The part of a card of `bounds` in the paint event's region: the
    // corners from the sheet `draw` makes, then `fill` in the cross between
    // them and `edges` along its straight edges, each when given. A card too
    // small for its corners apart is drawn whole.
    void paint(QPainter& painter, const QRect& bounds, const QPaintEvent& event, const CorvelInk& ink, Drawing draw,
               std::optional<QColor> fill, std::optional<QColor> edges)
    {
        if (!fits(bounds.size())) {
            draw(painter, QRectF(bounds), ink);
            return;
        }
        paintCorners(painter, bounds, event.region(), ink, draw);
        if (fill) {
            fillCross(painter, bounds, event.rect(), *fill);
        }
        if (edges) {
            fillEdges(painter, bounds, event.rect(), *edges);
        }
    }

    // Between the corners a card is a cross of two rectangles: `colour` in
    // the part of them inside `shown`.
    static void fillCross(QPainter& painter, const QRect& bounds, const QRect& shown, const QColor& colour)
    {
        const int w = bounds.width();
        const int h = bounds.height();
        for (const QRect& band : {QRect(corner, 0, w - 2 * corner, h), QRect(0, corner, corner, h - 2 * corner),
                                  QRect(w - corner, corner, corner, h - 2 * corner)}) {
            const QRect part = band.intersected(shown);
            if (!part.isEmpty()) {
                painter.fillRect(part, colour);
            }
        }
    }

    // The straight stretches of a one-pixel outline along each edge, inside `shown`.
    static void fillEdges(QPainter& painter, const QRect& bounds, const QRect& shown, const QColor& colour)
    {
        const int w = bounds.width();
        const int h = bounds.height();
        for (const QRect& edge : {QRect(corner, 0, w - 2 * corner, 1), QRect(corner, h - 1, w - 2 * corner, 1),
                                  QRect(0, corner, 1, h - 2 * corner), QRect(w - 1, corner, 1, h - 2 * corner)}) {
            const QRect part = edge.intersected(shown);
            if (!part.isEmpty()) {
                corvelFillInRows(painter, part, colour);
            }
        }
    }

private:
    // The sheets are the same for every card of a drawing, ink and pixel
    // ratio: a window's panels (and every window after the first) share
    // them instead of each drawing its own paths before its first frame.
    // Main thread only.
    static QImage sheet(Drawing draw, const CorvelInk& ink, qreal ratio)
    {
        struct Made {
            Drawing draw;
            CorvelInk ink;
            qreal ratio;
            QImage image;
        };
        static std::vector<Made> made;
        for (const Made& entry : made) {
            if (entry.draw == draw && entry.ratio == ratio && entry.ink == ink) {
                return entry.image;
            }
        }
        QImage image(QSize(2 * corner, 2 * corner) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            draw(painter, QRectF(0, 0, 2 * corner, 2 * corner), ink);
        }
        // A few drawings in a few inks; a theme changed back and forth does
        // not grow the list.
        constexpr std::size_t kept = 16;
        if (made.size() == kept) {
            made.erase(made.begin());
        }
        made.push_back({draw, ink, ratio, image});
        return image;
    }

    QImage m_image;
    qreal m_ratio = 0;
    CorvelInk m_ink;
    Drawing m_draw = nullptr;
};
