/*
 * Gives a long list its full height at once but makes row widgets only near the visible part.
 * setRows() drops the old rows and stores the count and the row maker; fill() then adds missing
 * rows whenever the list is scrolled, resized or shown, and keeps those already made.
 */
#include "CorvelOllamaLazyRows.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QTimer>

CorvelOllamaLazyRows::CorvelOllamaLazyRows(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Three rows need 2 * 4 + 3 * 34 + 2 * 2 = 114; an empty list takes no height.
QSize CorvelOllamaLazyRows::sizeHint() const
{
    const int rows = int(m_count);
    return {200, rows == 0 ? 0 : 2 * kPadding + rows * kRowHeight + (rows - 1) * kSpacing};
}

void CorvelOllamaLazyRows::setRows(qsizetype count, MakeRow make)
{
    qDeleteAll(m_rows);
    m_rows.clear();
    m_count = count;
    m_make = std::move(make);
    setFixedHeight(sizeHint().height());
    updateGeometry();
    fill();
}

void CorvelOllamaLazyRows::follow(QAbstractScrollArea* area)
{
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &CorvelOllamaLazyRows::fill);
    // The range can change while the scroll value stays the same, so both signals are needed.
    connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this, &CorvelOllamaLazyRows::fill);
}

void CorvelOllamaLazyRows::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        it.value()->resize(width() - 2 * kPadding, kRowHeight);
    }
    fill();
}

void CorvelOllamaLazyRows::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The visible part is known once the layouts have placed the list.
    QTimer::singleShot(0, this, &CorvelOllamaLazyRows::fill);
}

void CorvelOllamaLazyRows::fill()
{
    if (m_count == 0 || !m_make || !isVisible()) {
        return;
    }
    const QRect visible = visibleRegion().boundingRect();
    if (visible.isEmpty()) {
        return;
    }
    // The rows in view and a screen's worth on either side.
    const int pitch = kRowHeight + kSpacing;
    const int ahead = std::max(visible.height(), pitch);
    // With pixels 0 to 359 visible, the pitch is 36 and the margin 360: the first row is clamped
    // to 0 and the last is 715 / 36 = 19, or the list's end if sooner.
    const qsizetype first = std::max<qsizetype>(0, (visible.top() - ahead - kPadding) / pitch);
    const qsizetype last = std::min<qsizetype>(m_count - 1, (visible.bottom() + ahead - kPadding) / pitch);
    for (qsizetype index = first; index <= last; ++index) {
        if (m_rows.contains(index)) {
            continue;
        }
        QWidget* row = m_make(index, this);
        row->setGeometry(kPadding, kPadding + int(index) * pitch, width() - 2 * kPadding, kRowHeight);
        row->show();
        m_rows.insert(index, row);
    }
}

#include "moc_CorvelOllamaLazyRows.cpp"
