#pragma once

#include "KoNextSignal.h"

#include <QCoro/QCoroTask>
#include <QTimer>

#include <chrono>

// `co_await sleepFor(duration)`: resumes the coroutine on a turn of the event
// loop once `duration` has passed (for 0, a later turn). QCoro's own sleepFor
// awaits its timer through the one part of QCoro that is a library, which
// every start of the application would then load for it.
inline QCoro::Task<> sleepFor(std::chrono::milliseconds duration, Qt::TimerType type = Qt::CoarseTimer)
{
    QTimer timer;
    timer.setTimerType(type);
    timer.setSingleShot(true);
    timer.start(duration);
    co_await nextSignal(&timer, &QTimer::timeout);
}
