/*
 * Turns mouse movement into a new pane size and paints the band with its line and grip. A press
 * stores the pointer's position, the first sufficient move stores the size at that moment, and
 * later moves compute from those two through draggedValue. m_pressPoint tells that the button is
 * down and m_dragOrigin that a drag has begun; release and double click clear both. The static
 * functions hold the arithmetic and use no widget state.
 */
#include "CorvelSplitter.h"

#include "CorvelRowFill.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kGripThickness = 3;
constexpr qreal kGripLength = 28;
// A press becomes a drag once the pointer has moved this far.
constexpr qreal kMinimumDragDistance = 1;

}  // namespace

qreal CorvelSplitter::draggedValue(qreal start, qreal translation, qreal lower, qreal upper, bool inverted)
{
    // With start 200, translation 30.4 and range 180 to 220, the proposal 230.4 becomes 220;
    // inverted, 169.6 becomes 180.
    const qreal proposed = inverted ? start - translation : start + translation;
    // Lower bound first, then upper, as a range that is empty still gives
    // its upper bound; rounding comes after, so a fractional bound can be
    // passed by less than half a point.
    const qreal clamped = std::min(std::max(proposed, lower), upper);
    return std::round(clamped);
}

bool CorvelSplitter::changes(qreal current, qreal proposed)
{
    // The current size may be fractional, as setValue stores it unrounded: from 200.4, a proposed
    // 200 is dropped and 201 is taken.
    return std::abs(proposed - current) >= 0.5;
}

qreal CorvelSplitter::resetValue(qreal reset, qreal lower, qreal upper)
{
    return std::min(std::max(reset, lower), upper);
}

QColor CorvelSplitter::gripColour(const CorvelInk& ink, bool hovering)
{
    return hovering ? ink.palette.gold : CorvelWhite::at(CorvelWhite::secondary);
}

qreal CorvelSplitter::gripOpacity(bool hovering)
{
    return hovering ? 1.0 : 0.72;
}

CorvelSplitter::CorvelSplitter(Axis axis, const CorvelInk& ink, QWidget* parent)
    : QWidget(parent), m_axis(axis), m_ink(ink), m_hover(new CorvelHoverTracker(this))
{
    if (axis == Axis::columns) {
        setFixedWidth(thickness);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    } else {
        setFixedHeight(thickness);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

void CorvelSplitter::setRange(qreal lower, qreal upper)
{
    // The current value is not clamped here; new bounds take effect at the next drag move or
    // double click.
    m_lower = lower;
    m_upper = upper;
}

void CorvelSplitter::setInk(const CorvelInk& ink)
{
    m_ink = ink;
    update();
}

void CorvelSplitter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    // A column's splitter runs down the whole window: filled in short pieces.
    corvelFillInRows(painter, rect(), m_ink.palette.canvas);
    const QPointF centre = bounds.center();
    const bool columns = m_axis == Axis::columns;
    // The band is 7 points thick, so its centre lies at 3.5 and the floor picks 3, the middle one
    // of its pixels.
    const QRect line = columns ? QRect(int(std::floor(centre.x())), 0, 1, height())
                               : QRect(0, int(std::floor(centre.y())), width(), 1);
    corvelFillInRows(painter, line, CorvelWhite::at(CorvelWhite::divider));
    const QSizeF grip = columns ? QSizeF(kGripThickness, kGripLength) : QSizeF(kGripLength, kGripThickness);
    const QRectF gripRect(centre.x() - grip.width() / 2, centre.y() - grip.height() / 2, grip.width(), grip.height());
    painter.setOpacity(gripOpacity(m_hover->isHovering()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gripColour(m_ink, m_hover->isHovering()));
    painter.drawRoundedRect(gripRect, kGripThickness / 2, kGripThickness / 2);
}

void CorvelSplitter::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressPoint = event->globalPosition();
        m_dragOrigin.reset();
    }
    event->accept();
}

void CorvelSplitter::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressPoint) {
        return;
    }
    // Measured in global coordinates, because the splitter itself can move as the panes resize,
    // which would distort a local distance.
    const QPointF translation = event->globalPosition() - *m_pressPoint;
    // The threshold applies only until the drag begins. After that, moving back to the press point
    // must be able to restore the starting size.
    if (!m_dragOrigin && std::hypot(translation.x(), translation.y()) < kMinimumDragDistance) {
        return;
    }
    // The starting size stays fixed for the whole drag. The translation is counted from the press,
    // so adding it to the changing m_value would count earlier movement again.
    const qreal start = m_dragOrigin.value_or(m_value);
    m_dragOrigin = start;
    const qreal along = m_axis == Axis::columns ? translation.x() : translation.y();
    const qreal proposed = draggedValue(start, along, m_lower, m_upper, m_inverted);
    if (changes(m_value, proposed)) {
        m_value = proposed;
        Q_EMIT valueChanged(m_value);
    }
}

void CorvelSplitter::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_pressPoint.reset();
    // A plain click never set an origin, so it ends without a signal.
    if (m_dragOrigin) {
        m_dragOrigin.reset();
        Q_EMIT committed();
    }
}

void CorvelSplitter::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_reset) {
        return;
    }
    // Ends the gesture here, so the release that follows the double click finds no origin and does
    // not emit committed a second time.
    m_pressPoint.reset();
    m_dragOrigin.reset();
    const qreal restored = resetValue(*m_reset, m_lower, m_upper);
    if (restored != m_value) {
        m_value = restored;
        Q_EMIT valueChanged(m_value);
    }
    Q_EMIT committed();
}

void CorvelSplitter::showEvent(QShowEvent* event)
{
    // Above the panes it separates.
    raise();
    QWidget::showEvent(event);
}

#include "moc_CorvelSplitter.cpp"
