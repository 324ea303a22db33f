/*
 * Holds a step back until a paint event has been seen. A filter on the application waits for a
 * matching paint, then posts the step with a zero timer, which fires once control is back in the
 * event loop. Both functions ignore a null widget or an empty step.
 */
#include "CorvelAfterFirstFrame.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// Watches every paint until one reaches what it waits for (any widget of
// the watched widget's window, or the widget and its descendants), then
// hands the step to the next turn.
class PaintWatch : public QObject {
public:
    enum class Reach { window, widget };

    PaintWatch(QWidget* widget, Reach reach, std::function<void()> step)
        : QObject(widget), m_widget(widget), m_reach(reach), m_step(std::move(step))
    {
        // The widget is the parent of the watch, so the filter goes away with it.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && m_widget && reaches(static_cast<QWidget*>(watched))) {
            // Removed at once because deleteLater takes effect later: another paint before then
            // would post a step already moved away.
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, m_widget, std::move(m_step));
            deleteLater();
        }
        // The filter sees the event before the widget paints, so it must let it through.
        return false;
    }

private:
    bool reaches(QWidget* painted) const
    {
        if (m_reach == Reach::window)
            return painted->window() == m_widget->window();
        return painted == m_widget || m_widget->isAncestorOf(painted);
    }

    QPointer<QWidget> m_widget;
    Reach m_reach;
    std::function<void()> m_step;
};

}  // namespace

void corvelAfterNextPaint(QWidget* widget, std::function<void()> step)
{
    if (!widget || !step) {
        return;
    }
    if (!widget->isVisible()) {
        QTimer::singleShot(0, widget, std::move(step));
        return;
    }
    new PaintWatch(widget, PaintWatch::Reach::widget, std::move(step));
}

void corvelAfterFirstFrame(QWidget* widget, std::function<void()> step)
{
    if (!widget || !step) {
        return;
    }
    if (widget->window()->isVisible()) {
        QTimer::singleShot(0, widget, std::move(step));
        return;
    }
    new PaintWatch(widget, PaintWatch::Reach::window, std::move(step));
}
