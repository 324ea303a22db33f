/*
 * Turns plain up and down presses meant for the palette's window into calls of the move callback,
 * by filtering the whole application's events for as long as the object lives. A press is checked
 * for modifiers, then for its key, then for its receiver; one that passes all three is consumed,
 * and other events go on to their receivers.
 */
#include "CorvelNavigationPaletteKeyMonitor.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

CorvelNavigationPaletteKeyMonitor::CorvelNavigationPaletteKeyMonitor(QWidget* palette, std::function<void(int)> move,
                                                                     QObject* parent)
    : QObject(parent), m_palette(palette), m_move(std::move(move))
{
    QCoreApplication::instance()->installEventFilter(this);
}

CorvelNavigationPaletteKeyMonitor::~CorvelNavigationPaletteKeyMonitor()
{
    // At shutdown the application object may already be gone; instance() is then null and there is
    // no filter left to remove.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->removeEventFilter(this);
    }
}

bool CorvelNavigationPaletteKeyMonitor::isForPaletteWindow(QObject* receiver) const
{
    // The guarded pointer reads null once the palette widget is destroyed, and the arrows then
    // pass through.
    if (!m_palette) {
        return false;
    }
    QWidget* paletteWindow = m_palette->window();
    if (auto* widget = qobject_cast<QWidget*>(receiver)) {
        return widget->window() == paletteWindow;
    }
    // The platform window receives the press before its focus widget does.
    if (auto* window = qobject_cast<QWindow*>(receiver)) {
        // Consuming the press at this stage stops it from being forwarded to the focus widget, so
        // one press moves the selection one step.
        return window == paletteWindow->windowHandle();
    }
    return false;
}

bool CorvelNavigationPaletteKeyMonitor::handleArrowKey(QObject* receiver, const QKeyEvent& event)
{
    constexpr Qt::KeyboardModifiers held = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (event.modifiers() & held) {
        return false;
    }
    int step = 0;
    if (event.key() == Qt::Key_Up) {
        step = -1;
    } else if (event.key() == Qt::Key_Down) {
        step = 1;
    } else {
        return false;
    }
    if (!isForPaletteWindow(receiver)) {
        return false;
    }
    m_move(step);
    return true;
}

bool CorvelNavigationPaletteKeyMonitor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && handleArrowKey(watched, *static_cast<QKeyEvent*>(event))) {
        return true;
    }
    return QObject::eventFilter(watched, event);
}

#include "moc_CorvelNavigationPaletteKeyMonitor.cpp"
