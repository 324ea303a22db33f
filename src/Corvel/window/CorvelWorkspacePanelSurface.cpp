#include "CorvelWorkspacePanelSurface.h"

#include "CorvelWidgetRetirement.h"
#include <QChildEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QPainterPath card(const QRectF& bounds)
{
    QPainterPath path;
    path.addRoundedRect(bounds, CorvelWorkspacePanelSurface::cornerRadius, CorvelWorkspacePanelSurface::cornerRadius);
    return path;
}

// The card's own colour inside its rounded rectangle.
void drawFill(QPainter& painter, const QRectF& bounds, const CorvelInk& ink)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(card(bounds), ink.palette.panel);
}

// The canvas outside the rounded rectangle, and the hairline inside its edge.
void drawFrame(QPainter& painter, const QRectF& bounds, const CorvelInk& ink)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outside;
    outside.addRect(bounds);
    painter.fillPath(outside.subtracted(card(bounds)), ink.palette.canvas);
    QPen pen(CorvelWhite::at(CorvelWhite::hairline));
    pen.setWidthF(1);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF inset = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = CorvelWorkspacePanelSurface::cornerRadius - 0.5;
    painter.drawRoundedRect(inset, radius, radius);
}

using Drawing = void (*)(QPainter&, const QRectF&, const CorvelInk&);

// The raster engine hands a blended fill of more than 95 rows to its
// thread pool and waits for it: for a one-pixel edge down a whole editor
// column that costs far more than the pixels. Short pieces stay on this
// thread.
void fillEdge(QPainter& painter, const QRect& edge, const QColor& colour)
{
    constexpr int rows = 64;
    for (int y = edge.top(); y <= edge.bottom(); y += rows) {
        painter.fillRect(QRect(edge.left(), y, edge.width(), std::min(rows, edge.bottom() + 1 - y)), colour);
    }
}

// A card's corners do not depend on its size: each is a quarter of a card
// two corners wide. Drawing the whole card's paths on every repaint made
// each keystroke in the editor stroke the outline of the whole editor
// column (the frame lies above the content); a repaint now draws only the
// corners and straight edges in its region, from a sheet drawn once.
class CornerSheet {
public:
    static constexpr int corner = int(CorvelWorkspacePanelSurface::cornerRadius) + 1;

    // Whether a card of `size` has room for the four corners apart.
    static bool fits(const QSize& size) { return size.width() >= 2 * corner && size.height() >= 2 * corner; }

    void paintCorners(QPainter& painter, const QRect& bounds, const QRegion& dirty, const CorvelInk& ink,
                      Drawing draw)
    {
        const qreal ratio = painter.device()->devicePixelRatioF();
        if (m_image.isNull() || ratio != m_ratio || !(ink == m_ink)) {
            m_ratio = ratio;
            m_ink = ink;
            m_image = QImage(QSize(2 * corner, 2 * corner) * ratio, QImage::Format_ARGB32_Premultiplied);
            m_image.setDevicePixelRatio(ratio);
            m_image.fill(Qt::transparent);
            QPainter sheet(&m_image);
            draw(sheet, QRectF(0, 0, 2 * corner, 2 * corner), ink);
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

private:
    QImage m_image;
    qreal m_ratio = 0;
    CorvelInk m_ink;
};

}  // namespace

class CorvelWorkspacePanelSurface::Corners : public CornerSheet {};

// Drawn above the content, letting the pointer through.
class CorvelWorkspacePanelSurface::Frame : public QWidget {
public:
    explicit Frame(CorvelWorkspacePanelSurface* surface) : QWidget(surface), m_surface(surface)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        const CorvelInk& ink = m_surface->ink();
        if (!CornerSheet::fits(size())) {
            drawFrame(painter, QRectF(rect()), ink);
            return;
        }
        m_corners.paintCorners(painter, rect(), event->region(), ink, drawFrame);
        // The straight stretches of the hairline: whole pixels along each edge.
        const int c = CornerSheet::corner;
        const QColor hairline = CorvelWhite::at(CorvelWhite::hairline);
        for (const QRect& edge : {QRect(c, 0, width() - 2 * c, 1), QRect(c, height() - 1, width() - 2 * c, 1),
                                  QRect(0, c, 1, height() - 2 * c), QRect(width() - 1, c, 1, height() - 2 * c)}) {
            const QRect shown = edge.intersected(event->rect());
            if (!shown.isEmpty()) {
                fillEdge(painter, shown, hairline);
            }
        }
    }

private:
    CorvelWorkspacePanelSurface* m_surface;
    CornerSheet m_corners;
};

CorvelWorkspacePanelSurface::CorvelWorkspacePanelSurface(const CorvelInk& ink, QWidget* parent)
    : QWidget(parent), m_ink(ink), m_fillCorners(std::make_unique<Corners>())
{
    m_layout = new QVBoxLayout(this);
    m_frame = new Frame(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

CorvelWorkspacePanelSurface::~CorvelWorkspacePanelSurface() = default;

void CorvelWorkspacePanelSurface::setContent(QWidget* content)
{
    if (m_content == content) {
        return;
    }
    corvelRetireWidget(m_content);
    m_content = content;
    if (content) {
        m_layout->addWidget(content);
    }
    m_frame->raise();
}

void CorvelWorkspacePanelSurface::setInk(const CorvelInk& ink)
{
    m_ink = ink;
    update();
    m_frame->update();
}

void CorvelWorkspacePanelSurface::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (!CornerSheet::fits(size())) {
        drawFill(painter, QRectF(rect()), m_ink);
        return;
    }
    m_fillCorners->paintCorners(painter, rect(), event->region(), m_ink, drawFill);
    // Between the corners the card is a plain cross of two rectangles.
    const int c = CornerSheet::corner;
    for (const QRect& band : {QRect(c, 0, width() - 2 * c, height()), QRect(0, c, c, height() - 2 * c),
                              QRect(width() - c, c, c, height() - 2 * c)}) {
        const QRect shown = band.intersected(event->rect());
        if (!shown.isEmpty()) {
            painter.fillRect(shown, m_ink.palette.panel);
        }
    }
}

void CorvelWorkspacePanelSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_frame->setGeometry(rect());
    m_frame->raise();
}

void CorvelWorkspacePanelSurface::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    // Content added later stays under the corners.
    if (event->added() && m_frame && event->child() != m_frame && event->child()->isWidgetType()) {
        m_frame->raise();
    }
}

#include "moc_CorvelWorkspacePanelSurface.cpp"
