#pragma once

// Ends the application once the first frame of a window is painted,
// printing "shown" on standard output: how the start benchmark learns that
// the launcher is on screen (CORVEL_EXIT_WHEN_SHOWN). Qt only, so that the
// benchmark's bare program tells the same moment the same way.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

class CorvelExitWhenShown : public QObject {
public:
    // Watches the application's paint events for `window` and its children.
    explicit CorvelExitWhenShown(QWidget* window)
        : QObject(window)
        , m_window(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_done && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == m_window) {
            m_done = true;
            // Once this frame is finished and flushed.
            QTimer::singleShot(0, QCoreApplication::instance(), [] {
                std::fputs("shown\n", stdout);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    QWidget* m_window;
    bool m_done = false;
};
