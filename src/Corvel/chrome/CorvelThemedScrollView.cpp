/*
 * Sizes the content itself and paints position thumbs in a transparent overlay instead of scroll
 * bars. layoutContent runs on construction, on resize and on layout requests; it sets the
 * content's size and lays the overlay over the viewport. The thumbs keep no state: each paint asks
 * thumbRect, which reads the content's current geometry and passes it to thumb for the arithmetic.
 * Whatever moves or resizes the content must therefore also update the overlay.
 */
#include "CorvelThemedScrollView.h"

#include "CorvelChromeAccessibility.h"
#include "CorvelInk.h"
#include "CorvelThemeManager.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>

// The thumbs, drawn over the viewport; they take no pointer events and are
// not announced.
class CorvelThemedScrollView::Thumbs : public QWidget {
public:
    explicit Thumbs(CorvelThemedScrollView* view) : QWidget(view), m_view(view)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        CorvelChromeAccessibility::hide(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(CorvelWhite::at(CorvelWhite::secondary * 0.72));
        for (const auto& rect : {m_view->verticalThumbRect(), m_view->horizontalThumbRect()}) {
            if (rect) {
                // The rectangles are in the scroll view's coordinates, while the painter works in
                // those of the overlay, which sits at the viewport's position.
                const QRectF local = rect->translated(-pos());
                const qreal radius = std::min(local.width(), local.height()) / 2;
                painter.drawRoundedRect(local, radius, radius);
            }
        }
    }

private:
    CorvelThemedScrollView* m_view;
};

std::optional<CorvelThemedScrollView::Thumb> CorvelThemedScrollView::thumb(qreal viewport, qreal content, qreal origin)
{
    const qreal scrollable = content - viewport;
    if (scrollable <= 1) {
        return std::nullopt;
    }
    // For a viewport of 200 over content of 800 at origin -300, 600 can be scrolled: the ratio
    // 0.25 gives a length of 50, progress is 0.5, and half of the remaining 150 gives offset 75.
    const qreal ratio = viewport / std::max(content, qreal(1));
    // Long content would shrink the thumb too far: a viewport of 100 over content of 1000 gives
    // 10, raised to 24. The travel below uses the raised length, so the thumb still ends at the
    // edge.
    const qreal length = std::max(viewport * std::min(ratio, qreal(1)), minimumThumbLength);
    const qreal progress = std::clamp(-origin / scrollable, qreal(0), qreal(1));
    const qreal travel = std::max(viewport - length, qreal(0));
    return Thumb{length, progress * travel};
}

CorvelThemedScrollView::CorvelThemedScrollView(Axes axes, QWidget* content, QWidget* parent,
                                               CorvelThemeManager* themeManager)
    : QScrollArea(parent), m_axes(axes)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // layoutContent decides the content's size, so the scroll area must not resize it on its own.
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setWidget(content);
    // The scroll area paints its child's background; panel content lies
    // on the panel's own ground.
    content->setAutoFillBackground(false);
    content->installEventFilter(this);
    m_thumbs = new Thumbs(this);
    // Keeps the overlay above the viewport, which would otherwise cover the thumbs.
    m_thumbs->raise();
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
        connect(bar, &QScrollBar::rangeChanged, m_thumbs, qOverload<>(&QWidget::update));
    }
    CorvelThemeManager* theme = themeManager ? themeManager : &CorvelThemeManager::shared();
    connect(theme, &CorvelThemeManager::selectedThemeChanged, this, [this] {
        viewport()->update();
        m_thumbs->update();
    });
    layoutContent();
}

void CorvelThemedScrollView::layoutContent()
{
    QWidget* content = widget();
    // Resizing the content can send events that lead back here; the flag stops that recursion.
    if (!content || m_layingOut) {
        return;
    }
    m_layingOut = true;
    const QSize available = viewport()->size();
    const QSize hint = content->sizeHint().expandedTo(content->minimumSizeHint()).expandedTo(content->minimumSize());
    // Content that wants 500 in a viewport of 300 gets 500 when this axis scrolls, else 300.
    // Smaller content is stretched to fill the viewport.
    const int width = m_axes.testFlag(Horizontal) ? std::max(available.width(), hint.width()) : available.width();
    int natural = hint.height();
    // The width has to be settled first, since wrapped content derives its height from it; that
    // height replaces the one from the hint.
    if (content->hasHeightForWidth()) {
        natural = std::max(content->heightForWidth(width), content->minimumHeight());
    }
    const int height = m_axes.testFlag(Vertical) ? std::max(available.height(), natural) : available.height();
    content->resize(width, height);
    m_thumbs->setGeometry(viewport()->geometry());
    m_thumbs->update();
    m_layingOut = false;
}

void CorvelThemedScrollView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    layoutContent();
}

bool CorvelThemedScrollView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        layoutContent();
    }
    const bool handled = QScrollArea::eventFilter(watched, event);
    // The content's size and position determine the thumbs, so either change makes the painted
    // ones stale.
    if (watched == widget() && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        m_thumbs->update();
    }
    return handled;
}

bool CorvelThemedScrollView::viewportEvent(QEvent* event)
{
    // The content asks for a new size (a content without a layout asks its
    // parent, the viewport).
    if (event->type() == QEvent::LayoutRequest) {
        layoutContent();
    }
    return QScrollArea::viewportEvent(event);
}

void CorvelThemedScrollView::scrollContentsBy(int dx, int dy)
{
    // The base class moves the content, and the thumb offsets follow from its new position.
    QScrollArea::scrollContentsBy(dx, dy);
    m_thumbs->update();
}

std::optional<QRectF> CorvelThemedScrollView::thumbRect(Qt::Orientation orientation) const
{
    const QWidget* content = widget();
    const bool vertical = orientation == Qt::Vertical;
    if (!content || !m_axes.testFlag(vertical ? Vertical : Horizontal)) {
        return std::nullopt;
    }
    const QRect port = viewport()->geometry();
    // The content is a child of the viewport, so its x and y are the origin that thumb expects:
    // zero at the start, negative once scrolled.
    const auto shown = vertical ? thumb(port.height(), content->height(), content->y())
                                : thumb(port.width(), content->width(), content->x());
    if (!shown) {
        return std::nullopt;
    }
    // Along the trailing edge, or the bottom edge, inset from it.
    if (vertical) {
        // QRect::right() is one less than the true edge, hence the added 1. A viewport 300 wide at
        // 0 puts the thumb from 293 to 297, leaving the inset of 3.
        return QRectF(port.right() + 1 - thumbInset - thumbThickness, port.top() + shown->offset, thumbThickness,
                      shown->length);
    }
    return QRectF(port.left() + shown->offset, port.bottom() + 1 - thumbInset - thumbThickness, shown->length,
                  thumbThickness);
}

#include "moc_CorvelThemedScrollView.cpp"
