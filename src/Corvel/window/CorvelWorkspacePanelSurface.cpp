/*
 * Paints a rounded card and keeps a frame widget above whatever content is placed on it. The
 * surface fills the card beneath the content; the frame then covers the content's square corners
 * with the canvas colour and draws the hairline. Both paint through a CorvelCardCorners of their
 * own, with drawFill or drawFrame as the drawing function. The frame is a child outside the
 * layout, so the surface itself has to size it and raise it whenever content is added.
 */
#include "CorvelWorkspacePanelSurface.h"

#include "CorvelCardCorners.h"
#include "CorvelWidgetRetirement.h"
#include <QChildEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>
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
    // A 1-wide pen is centred on its path, so the path moves in by half: at the left edge it runs
    // at 0.5 and covers 0 to 1. The radius shrinks by the same half, to 8.5, to stay concentric
    // with the card.
    const QRectF inset = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = CorvelWorkspacePanelSurface::cornerRadius - 0.5;
    painter.drawRoundedRect(inset, radius, radius);
}

using CornerSheet = CorvelCardCorners;
// Each corner square is one larger than the radius, 10 for 9; a change to the radius has to be
// made in CorvelCardCorners too.
static_assert(CornerSheet::corner == int(CorvelWorkspacePanelSurface::cornerRadius) + 1);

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
    // What the frame draws lies in its corners and along its edges: the
    // content redrawn inside (a caret, a line typed into) is not sent to it.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        const QRect bounds = rect();
        if (!CornerSheet::fits(bounds.size())) {
            clearMask();
            return;
        }
        QRegion drawn = QRegion(bounds) - QRegion(bounds.adjusted(1, 1, -1, -1));
        // QRect::right() is the last pixel inside, hence the added 1. At 200 by 100 the corner
        // squares start at x 0 or 190 and y 0 or 90.
        const int right = bounds.right() + 1 - CornerSheet::corner;
        const int bottom = bounds.bottom() + 1 - CornerSheet::corner;
        for (const QPoint at : {bounds.topLeft(), QPoint(right, bounds.top()), QPoint(bounds.left(), bottom),
                                QPoint(right, bottom)}) {
            drawn += QRect(at, QSize(CornerSheet::corner, CornerSheet::corner));
        }
        setMask(drawn);
    }

    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        // The straight stretches of the hairline: whole pixels along each edge.
        m_corners.paint(painter, rect(), *event, m_surface->ink(), drawFrame, std::nullopt,
                        CorvelWhite::at(CorvelWhite::hairline));
    }

private:
    CorvelWorkspacePanelSurface* m_surface;
    CornerSheet m_corners;
};

CorvelWorkspacePanelSurface::CorvelWorkspacePanelSurface(const CorvelInk& ink, QWidget* parent)
    : QWidget(parent), m_ink(ink), m_fillCorners(std::make_unique<Corners>())
{
    m_layout = new QVBoxLayout(this);
    // The child event of this construction arrives while m_frame is still null, which childEvent()
    // checks for.
    m_frame = new Frame(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

// Defined here because unique_ptr needs the complete Corners type to delete it, and the header
// only declares it.
CorvelWorkspacePanelSurface::~CorvelWorkspacePanelSurface() = default;

void CorvelWorkspacePanelSurface::setContent(QWidget* content)
{
    // Setting the same content again must not retire the widget that is still in use.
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
    // The frame is a widget of its own and reads the ink from the surface each time it paints.
    m_frame->update();
}

void CorvelWorkspacePanelSurface::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Between the corners the card is a plain cross of two rectangles.
    m_fillCorners->paint(painter, rect(), *event, m_ink, drawFill, m_ink.palette.panel, std::nullopt);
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
