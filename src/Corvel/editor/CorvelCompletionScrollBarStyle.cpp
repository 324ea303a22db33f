/*
 * Replaces Fusion's scroll bar painting, geometry and two of its metrics, and leaves other
 * controls and metrics to Fusion. Painting fills the bar with the palette's Base colour, then asks
 * subControlRect() for the slider's rectangle and fills a narrowed copy of it. The geometry is
 * worked out afresh from the option's range, page step and position, so no state is kept between
 * calls.
 */
#include "CorvelCompletionScrollBarStyle.h"

#include "CorvelSystemColors.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include <algorithm>

namespace {

QColor opaque(QColor colour)
{
    colour.setAlpha(255);
    return colour;
}

}  // namespace

CorvelCompletionScrollBarStyle::CorvelCompletionScrollBarStyle(QObject* parent)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
    // The base constructor takes a style, which it then owns, but no parent, so the parent is set
    // here.
    setParent(parent);
}

QColor CorvelCompletionScrollBarStyle::handleColour(const QColor& ground, const QColor& text, bool active)
{
    // In whole steps of eight bits, as it is drawn.
    return QColor(CorvelSystemColors::blended(opaque(ground), opaque(text), active ? 0.45 : 0.28).rgb());
}

void CorvelCompletionScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                                        QPainter* painter, const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // Opaque colours and whole rectangles: each is one plain fill.
    const QColor ground = opaque(bar->palette.color(QPalette::Base));
    painter->fillRect(bar->rect, ground);
    // With nothing to scroll only the ground is painted, although subControlRect() still returns a
    // slider that fills the groove.
    if (bar->subControls & SC_ScrollBarSlider && bar->maximum > bar->minimum) {
        // Hovering or pressing the groove beside the handle does not light it up: the slider
        // itself must be the active part.
        const bool active = bar->activeSubControls & SC_ScrollBarSlider &&
                            bar->state & (State_Sunken | State_MouseOver);
        const bool vertical = bar->orientation == Qt::Vertical;
        // Two pixels come off each long side, so a bar 10 wide shows a handle 6 wide; the
        // rectangle for hit testing keeps the full width.
        const QRect handle = subControlRect(control, option, SC_ScrollBarSlider, widget)
                                 .adjusted(vertical ? 2 : 0, vertical ? 0 : 2, vertical ? -2 : 0, vertical ? 0 : -2);
        painter->fillRect(handle, handleColour(ground, bar->palette.color(QPalette::Text), active));
    }
}

QRect CorvelCompletionScrollBarStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                                     SubControl part, const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) {
        return QProxyStyle::subControlRect(control, option, part, widget);
    }
    const QRect groove = bar->rect;
    const bool vertical = bar->orientation == Qt::Vertical;
    const int length = vertical ? groove.height() : groove.width();
    // The handle stands for the page among all the rows.
    const qint64 span = qint64(bar->maximum) - bar->minimum;
    // In 64 bits, as the range and the product below can exceed an int. For a length of 200, a
    // range of 0 to 60 and a page of 20, the handle is 200 * 20 / 80 = 50 long.
    const qint64 whole = span + bar->pageStep;
    int handleLength = whole > 0 ? int(qint64(length) * bar->pageStep / whole) : length;
    // The lower bound shrinks with a groove shorter than shortestHandle, since std::clamp needs
    // its low bound not above its high one.
    handleLength = std::clamp(handleLength, std::min(shortestHandle, length), length);
    // The handle travels only the length it leaves free, so at the maximum it ends at the groove's
    // end: in the example, position 30 of 60 starts it at 75 of 150.
    const int handleStart = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                    length - handleLength, bar->upsideDown);
    const auto along = [&](int start, int size) {
        return vertical ? QRect(groove.left(), groove.top() + start, groove.width(), size)
                        : QRect(groove.left() + start, groove.top(), size, groove.height());
    };
    switch (part) {
    case SC_ScrollBarGroove:
        return groove;
    case SC_ScrollBarSlider:
        return along(handleStart, handleLength);
    case SC_ScrollBarSubPage:
        return along(0, handleStart);
    case SC_ScrollBarAddPage:
        // The rest after the handle, so the three parts cover the groove without gap or overlap:
        // 75 + 50 + 75 = 200.
        return along(handleStart + handleLength, length - handleStart - handleLength);
    default:
        return {};  // no arrow buttons
    }
}

int CorvelCompletionScrollBarStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                                const QWidget* widget) const
{
    if (metric == PM_ScrollBarExtent) {
        return extent;
    }
    if (metric == PM_ScrollBarSliderMin) {
        return shortestHandle;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}
