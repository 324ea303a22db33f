#include "CorvelAfterFirstFrame.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// Watches every paint until one reaches a widget of the watched widget's
// window (any of them may paint first), then hands the step to the next turn.
class FirstFrameWatch : public QObject {
public:
    FirstFrameWatch(QWidget* widget, std::function<void()> step)
        : QObject(widget), m_widget(widget), m_step(std::move(step))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && m_widget &&
            static_cast<QWidget*>(watched)->window() == m_widget->window()) {
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, m_widget, std::move(m_step));
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> m_widget;
    std::function<void()> m_step;
};

}  // namespace

void corvelAfterFirstFrame(QWidget* widget, std::function<void()> step)
{
    if (!widget || !step) {
        return;
    }
    if (widget->window()->isVisible()) {
        QTimer::singleShot(0, widget, std::move(step));
        return;
    }
    new FirstFrameWatch(widget, std::move(step));
}
