#pragma once

// One scale for every time bound of the tests. A test waits for an event
// (a signal, a state, a file); the bound only says how long to wait before
// calling it a failure. On a slow or loaded machine, or under sanitizers,
// CORVEL_TEST_TIME_SCALE (a number, default 1) stretches every bound at
// once: the QTRY_* macros, QSignalSpy::wait, process and socket waits,
// nextSignal, and the production time-outs a test sets for itself.
#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace CorvelTest {

// CORVEL_TEST_TIME_SCALE as read once; 1 when unset or not a positive number.
inline double timeScale()
{
    static const double scale = [] {
        const char* text = std::getenv("CORVEL_TEST_TIME_SCALE");
        if (!text || !*text) {
            return 1.0;
        }
        char* end = nullptr;
        const double value = std::strtod(text, &end);
        if (end == text || *end != '\0' || !std::isfinite(value) || value <= 0) {
            std::fprintf(stderr, "CORVEL_TEST_TIME_SCALE=%s is not a positive number; using 1\n", text);
            return 1.0;
        }
        return value;
    }();
    return scale;
}

// `milliseconds` stretched by the scale, at least 1 when it was positive.
inline int scaled(int milliseconds)
{
    if (milliseconds <= 0) {
        return milliseconds;
    }
    const double stretched = std::ceil(double(milliseconds) * timeScale());
    return stretched >= double(INT_MAX) ? INT_MAX : int(stretched);
}

inline std::chrono::milliseconds scaled(std::chrono::milliseconds bound)
{
    if (bound.count() <= 0) {
        return bound;
    }
    const double stretched = std::ceil(double(bound.count()) * timeScale());
    return std::chrono::milliseconds(stretched >= 9.0e15 ? qint64(9.0e15) : qint64(stretched));
}

// Runs this thread's events for `milliseconds`, waking for each as it comes.
// QTest::qWait sleeps between its rounds of events instead, up to 10 ms at a
// time: whatever is answered on this thread (a web page's every request and
// message, a helper's replies) then waits out that sleep at each step, which
// made an editor page take seconds to load.
inline void runEvents(int milliseconds)
{
    if (milliseconds > 0) {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    } else {
        QCoreApplication::processEvents();
    }
    // A nested loop leaves the deletions queued outside it; as qWait does.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// QTest::qWaitFor with the bound scaled (Qt's default bound is 5 s), the
// events run as they come.
template <typename Predicate>
[[nodiscard]] bool waitFor(Predicate predicate, int milliseconds = 5000)
{
    QDeadlineTimer deadline(scaled(milliseconds), Qt::PreciseTimer);
    while (!predicate()) {
        const qint64 remaining = deadline.remainingTime();
        if (remaining <= 0) {
            return predicate();
        }
        runEvents(int(std::min<qint64>(remaining, 10)));
    }
    return true;
}

// QTest's window waits with the bound scaled.
[[nodiscard]] inline bool waitForWindowExposed(QWindow* window, int milliseconds = 5000)
{
    return QTest::qWaitForWindowExposed(window, scaled(milliseconds));
}
[[nodiscard]] inline bool waitForWindowActive(QWindow* window, int milliseconds = 5000)
{
    return QTest::qWaitForWindowActive(window, scaled(milliseconds));
}
#ifdef QT_WIDGETS_LIB
[[nodiscard]] inline bool waitForWindowExposed(QWidget* widget, int milliseconds = 5000)
{
    return QTest::qWaitForWindowExposed(widget, scaled(milliseconds));
}
[[nodiscard]] inline bool waitForWindowActive(QWidget* widget, int milliseconds = 5000)
{
    return QTest::qWaitForWindowActive(widget, scaled(milliseconds));
}
#endif

// Lets every timer of this thread that falls due within `milliseconds` fire,
// and what it posted run, by waiting for a timer of its own started now (Qt
// fires a thread's timers in the order they fall due, a coarse one at most
// 5% late). For checking that what such a timer would do did not happen:
// pass the production interval.
[[nodiscard]] inline bool passTimersDueWithin(int milliseconds)
{
    QTimer marker;
    marker.setSingleShot(true);
    marker.setTimerType(Qt::PreciseTimer);
    bool fired = false;
    QObject::connect(&marker, &QTimer::timeout, [&fired] { fired = true; });
    marker.start(milliseconds + milliseconds / 20 + 1);
    if (!QTest::qWaitFor([&fired] { return fired; }, scaled(milliseconds + 10000))) {
        return false;
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return true;
}

}  // namespace CorvelTest

// Every QTRY_* macro, at every call site, waits with its bound scaled and
// runs the events as they come: they all expand through QTRY_IMPL and
// QTRY_LOOP_IMPL, here as Qt 6.4 defines them but for the bound and the wait.
#undef QTRY_LOOP_IMPL
#define QTRY_LOOP_IMPL(expr, timeoutValue, step) \
    if (!(expr)) { \
        CorvelTest::runEvents(0); \
    } \
    int qt_test_i = 0; \
    for (; qt_test_i < timeoutValue && !(QTest::runningTest() && QTest::currentTestFailed()) \
             && !(expr); qt_test_i += step) { \
        CorvelTest::runEvents(step); \
    }
#undef QTRY_IMPL
#define QTRY_IMPL(expr, timeout) \
    const int qt_test_timeoutValue = CorvelTest::scaled(timeout); \
    const int qt_test_step = qt_test_timeoutValue < 350 ? qt_test_timeoutValue / 7 + 1 : 50; \
    { QTRY_LOOP_IMPL(expr, qt_test_timeoutValue, qt_test_step) } \
    QTRY_TIMEOUT_DEBUG_IMPL(expr, qt_test_timeoutValue, qt_test_step)
