/*
 * Supplies shared steps for building the task views: making a small button, emptying a layout with
 * all it holds, and mapping a result's tint to a row colour.
 */
#include "CorvelTaskViewParts.h"

#include <QFontDatabase>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace CorvelTaskViewParts {

QPushButton* smallButton(const QString& title, const QString& symbolName, const QString& help, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    QFont small = button->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    button->setFont(small);
    button->setProperty("symbolName", symbolName);
    button->setToolTip(help);
    button->setAccessibleName(title);
    button->setAccessibleDescription(help);
    return button;
}

void clear(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Later: the widget may be the button whose click rebuilt the view.
            widget->hide();
            // Taken from its parent at once, so the old widget is gone from the parent's children
            // while its deletion is still pending.
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout* nested = item->layout()) {
            clear(nested);
        }
        // A widget's item does not own the widget, so this frees only the item. For a nested
        // layout the item is the layout itself, which had to be emptied first.
        delete item;
    }
}

CorvelProjectOverviewDetailRow::ValueColor color(CorvelProjectTaskRecordValues::Tint tint)
{
    using ValueColor = CorvelProjectOverviewDetailRow::ValueColor;
    switch (tint) {
    case CorvelProjectTaskRecordValues::Tint::green:
        return ValueColor::green;
    case CorvelProjectTaskRecordValues::Tint::red:
        return ValueColor::red;
    case CorvelProjectTaskRecordValues::Tint::orange:
        return ValueColor::orange;
    }
    // Reached only by a value outside the cases above.
    return ValueColor::primary;
}

}  // namespace CorvelTaskViewParts
