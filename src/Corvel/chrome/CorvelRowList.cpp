/*
 * Turns mouse and tooltip events into row indexes for a subclass that supplies the count, frames,
 * help texts and action. Press, release and tooltip all go through rowAt(), so they agree on where
 * a row is.
 */
#include "CorvelRowList.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

qsizetype CorvelRowList::rowAt(QPointF point) const
{
    // The first row whose bottom lies below the point.
    qsizetype low = 0;
    // The halving relies on row bottoms that do not decrease with the index.
    qsizetype high = rowCount();
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (rowFrame(middle).bottom() <= point.y()) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low >= rowCount()) {
        return -1;
    }
    // Half-open, so the point between two rows belongs to neither.
    const QRectF frame = rowFrame(low);
    const bool inside = point.y() >= frame.top() && point.y() < frame.bottom() && point.x() >= frame.left() &&
                        point.x() < frame.right();
    return inside ? low : -1;
}

void CorvelRowList::mousePressEvent(QMouseEvent* event)
{
    // Pressing another button clears the remembered row, so a later left release activates
    // nothing.
    m_pressed = event->button() == Qt::LeftButton ? rowAt(event->position()) : -1;
    event->accept();
}

void CorvelRowList::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared before activateRow() runs, and also when the release lands elsewhere.
    const qsizetype pressed = std::exchange(m_pressed, -1);
    if (event->button() == Qt::LeftButton && pressed >= 0 && rowAt(event->position()) == pressed) {
        activateRow(pressed);
    }
    event->accept();
}

bool CorvelRowList::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const qsizetype index = rowAt(help->pos());
        const QString text = index >= 0 ? rowHelpText(index) : QString();
        if (!text.isEmpty()) {
            QToolTip::showText(help->globalPos(), text, this, rowFrame(index).toAlignedRect());
        } else {
            QToolTip::hideText();
            // Ignored, the event goes on to the parent, which may have its own tooltip.
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

#include "moc_CorvelRowList.cpp"
