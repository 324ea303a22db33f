/*
 * Filters the close events of one window and lets the workspace decide. When the workspace
 * refuses, the event is swallowed and the workspace holds a callback that closes the window later,
 * with a flag letting that second close through.
 */
#include "CorvelProjectWindowCloseCoordinator.h"

#include "CorvelNativeWorkspaceModel.h"

#include <QCloseEvent>
#include <QEvent>

CorvelProjectWindowCloseCoordinator::CorvelProjectWindowCloseCoordinator(CorvelNativeWorkspaceModel& workspace)
    : m_workspace(workspace)
{
}

CorvelProjectWindowCloseCoordinator::~CorvelProjectWindowCloseCoordinator()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

void CorvelProjectWindowCloseCoordinator::attach(QWidget* window)
{
    if (!window || window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    window->installEventFilter(this);
}

void CorvelProjectWindowCloseCoordinator::closeWithoutAsking()
{
    if (!m_window)
        return;
    // Set before close(), which delivers the close event to eventFilter before it returns.
    m_answered = true;
    m_window->close();
}

bool CorvelProjectWindowCloseCoordinator::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Close || watched != m_window)
        return false;
    if (m_answered) {
        // Once: a later close asks again.
        m_answered = false;
        return false;
    }
    // The callback may be run after the window and this coordinator are gone; the guarded pointer
    // then makes it do nothing.
    const QPointer<CorvelProjectWindowCloseCoordinator> self(this);
    if (m_workspace.shouldCloseWindow([self] {
            if (self)
                self->closeWithoutAsking();
        }))
        return false;
    event->ignore();
    return true;
}

#include "moc_CorvelProjectWindowCloseCoordinator.cpp"
