/*
 * Draws a ring of fading ticks and turns it by timer. Each timeout advances m_step and asks for a
 * repaint, and paintEvent derives the brightness of each tick from that one number. The show and
 * hide events start and stop the timer.
 */
#include "CorvelSpinner.h"

#include "CorvelInk.h"

#include <QPainter>
#include <QTimer>

CorvelSpinner::CorvelSpinner(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(side, side);
    setAccessibleName(QObject::tr("In progress"));
    m_timer = new QTimer(this);
    // Integer division gives 83 ms a step, so a full turn takes 996 ms.
    m_timer->setInterval(1000 / steps);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % steps;
        update();
    });
}

void CorvelSpinner::showEvent(QShowEvent*)
{
    m_timer->start();
}

void CorvelSpinner::hideEvent(QHideEvent*)
{
    m_timer->stop();
}

void CorvelSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(side / 2.0, side / 2.0);
    for (int tick = 0; tick < steps; ++tick) {
        // The newest tick is brightest; the others fade behind it.
        const int age = (m_step - tick + steps) % steps;
        // With m_step 2, tick 2 has age 0 and opacity 0.8; tick 3 has age 11 and about 0.16, so no
        // tick vanishes.
        QPen pen(CorvelWhite::at(0.7 * (1.0 - qreal(age) / steps) + 0.1));
        pen.setWidthF(1.6);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.save();
        painter.rotate(tick * 360.0 / steps);
        painter.drawLine(QPointF(0, -side / 2.0 + 1.5), QPointF(0, -side / 4.0));
        painter.restore();
    }
}
