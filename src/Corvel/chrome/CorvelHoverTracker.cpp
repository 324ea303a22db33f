/*
 * Turns the widget's Enter and Leave events into a flag, and asks for a redraw only when the flag
 * flips.
 */
#include "CorvelHoverTracker.h"

#include <QEvent>
#include <QWidget>

CorvelHoverTracker::CorvelHoverTracker(QWidget* widget) : QObject(widget), m_widget(widget)
{
    widget->installEventFilter(this);
}

bool CorvelHoverTracker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        const bool hovering = event->type() == QEvent::Enter;
        if (hovering != m_hovering) {
            m_hovering = hovering;
            m_widget->update();
        }
    }
    // The base filter returns false, so the widget still receives the event itself.
    return QObject::eventFilter(watched, event);
}

#include "moc_CorvelHoverTracker.cpp"
