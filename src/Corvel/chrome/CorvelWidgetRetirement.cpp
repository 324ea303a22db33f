/*
 * Hides a widget, detaches it from its parent's layout if there is one, and queues its deletion;
 * null is ignored.
 */
#include "CorvelWidgetRetirement.h"

#include <QLayout>
#include <QWidget>

void corvelRetireWidget(QWidget* widget)
{
    if (!widget) {
        return;
    }
    widget->hide();
    if (QWidget* parent = widget->parentWidget(); parent && parent->layout()) {
        parent->layout()->removeWidget(widget);
    }
    widget->deleteLater();
}
