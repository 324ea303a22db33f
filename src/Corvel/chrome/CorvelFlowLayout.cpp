/*
 * Lays items out from left to right and wraps to a new row when the next one does not fit. places
 * works out the rectangles for a width, counted from zero; heightForWidth measures them and
 * setGeometry applies them, so the height asked for matches the rows laid out. Empty items, such
 * as hidden widgets, get no rectangle, and setGeometry must skip the same ones because it pairs
 * items with rectangles by order.
 */
#include "CorvelFlowLayout.h"

#include <QWidget>

#include <algorithm>

CorvelFlowLayout::CorvelFlowLayout(QWidget* parent, int spacing, Qt::Alignment rows) : QLayout(parent), m_rows(rows)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
}

CorvelFlowLayout::~CorvelFlowLayout()
{
    // The layout owns its items, but deleting a widget's item leaves the widget to its parent.
    qDeleteAll(m_items);
}

void CorvelFlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

int CorvelFlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem* CorvelFlowLayout::itemAt(int index) const
{
    // Gives null past the end, which is how Qt's walks over a layout know to stop.
    return m_items.value(index);
}

QLayoutItem* CorvelFlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations CorvelFlowLayout::expandingDirections() const
{
    return {};
}

bool CorvelFlowLayout::hasHeightForWidth() const
{
    return true;
}

QList<QRect> CorvelFlowLayout::places(int width) const
{
    width = std::max(1, width);
    const int gap = std::max(0, spacing());
    QList<QRect> placed;
    qsizetype rowStart = 0;
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    // A closed row's items share its height, centred on it as one line
    // would be, and the row moves right to the alignment asked for.
    const auto closeRow = [&] {
        // With a width of 100 and a row ending at 60, centring moves it by 20 and right alignment
        // by 40.
        const int shift = m_rows & Qt::AlignHCenter ? (width - x) / 2 : m_rows & Qt::AlignRight ? width - x : 0;
        for (qsizetype i = rowStart; i < placed.size(); ++i) {
            placed[i].moveTo(placed[i].x() + std::max(0, shift), y + (rowHeight - placed[i].height()) / 2);
        }
    };
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        // At width 100 and gap 8, items 40, 40 and 30 wide give 40, then 88, then 126, so the
        // third starts a new row. The test for x keeps an item wider than the layout from leaving
        // an empty row above it; it is narrowed to the width below.
        if (x > 0 && x + gap + hint.width() > width) {
            closeRow();
            rowStart = placed.size();
            y += rowHeight + gap;
            x = 0;
            rowHeight = 0;
        }
        const int left = x > 0 ? x + gap : 0;
        placed.append(QRect(left, 0, std::min(hint.width(), width), hint.height()));
        x = left + placed.last().width();
        rowHeight = std::max(rowHeight, hint.height());
    }
    // The loop closes a row only when another follows, so the last one is closed here.
    closeRow();
    return placed;
}

int CorvelFlowLayout::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    int bottom = 0;
    for (const QRect& place : places(width - margins.left() - margins.right())) {
        // QRect's bottom is the last row of pixels inside it, one less than y plus height.
        bottom = std::max(bottom, place.bottom() + 1);
    }
    return bottom + margins.top() + margins.bottom();
}

QSize CorvelFlowLayout::minimumSize() const
{
    // As narrow as the widest item's own minimum: the rest wraps.
    QSize smallest(0, 0);
    for (QLayoutItem* item : m_items) {
        if (!item->isEmpty()) {
            smallest = smallest.expandedTo(item->minimumSize());
        }
    }
    const QMargins margins = contentsMargins();
    return smallest + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize CorvelFlowLayout::sizeHint() const
{
    // All on one row.
    QSize row(0, 0);
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        row = QSize(row.width() + (row.width() > 0 ? std::max(0, spacing()) : 0) + hint.width(),
                    std::max(row.height(), hint.height()));
    }
    const QMargins margins = contentsMargins();
    return row + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void CorvelFlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QRect inside = rect.marginsRemoved(contentsMargins());
    const QList<QRect> placed = places(inside.width());
    qsizetype next = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        item->setGeometry(placed[next++].translated(inside.topLeft()));
    }
}
