// Waiting for the next emission of a signal from a coroutine.
#include "CorvelTest.h"
#include "KoNextSignal.h"

#include <QTest>
#include <QThread>

#include <QCoro/QCoroTask>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

class SignalSource : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void fired();
};

class TestNextSignal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Emissions before the waiter's turn resume it once; a later wait sees
    // only later emissions, and its timeout ends it with false.
    void severalEmissionsResumeOnce()
    {
        SignalSource source;
        std::vector<bool> results;
        auto waiter = [&]() -> QCoro::Task<> {
            results.push_back(co_await nextSignal(&source, &SignalSource::fired));
            results.push_back(co_await nextSignal(&source, &SignalSource::fired, 50ms));
        };
        QCoro::Task<> task = waiter();
        Q_EMIT source.fired();
        Q_EMIT source.fired();
        QTRY_COMPARE(results.size(), std::size_t(2));
        QCOMPARE(results, (std::vector<bool>{true, false}));
        // Past a second run of its 50 ms timer: it must not resume the wait again.
        QVERIFY(CorvelTest::passTimersDueWithin(100));
        QCOMPARE(results.size(), std::size_t(2));
    }

    // The signal and the timeout both ending the wait in one turn resume it once.
    void signalAndTimeoutTogether()
    {
        SignalSource source;
        int resumed = 0;
        auto waiter = [&]() -> QCoro::Task<> {
            co_await nextSignal(&source, &SignalSource::fired, 0ms);
            ++resumed;
        };
        QCoro::Task<> task = waiter();
        Q_EMIT source.fired();
        QTRY_COMPARE(resumed, 1);
        QVERIFY(CorvelTest::passTimersDueWithin(0));
        QCOMPARE(resumed, 1);
    }

    // A coroutine waiting on a thread of its own is resumed on that thread,
    // whichever thread emits.
    void resumesOnTheWaitingThread()
    {
        QThread worker;
        worker.start();
        SignalSource source;
        QObject anchor;
        anchor.moveToThread(&worker);
        std::atomic<QThread*> resumedOn{nullptr};
        std::atomic<bool> waiting{false};
        std::optional<QCoro::Task<>> task;
        auto waiter = [&]() -> QCoro::Task<> {
            waiting = true;
            co_await nextSignal(&source, &SignalSource::fired);
            resumedOn = QThread::currentThread();
        };
        QMetaObject::invokeMethod(&anchor, [&] { task.emplace(waiter()); }, Qt::BlockingQueuedConnection);
        QVERIFY(waiting);
        Q_EMIT source.fired();
        QTRY_VERIFY(resumedOn.load() != nullptr);
        QCOMPARE(resumedOn.load(), &worker);
        QMetaObject::invokeMethod(&anchor, [&] { task.reset(); }, Qt::BlockingQueuedConnection);
        worker.quit();
        worker.wait();
    }

    void senderDestroyedEndsTheWait()
    {
        auto source = std::make_unique<SignalSource>();
        std::optional<bool> result;
        auto waiter = [&]() -> QCoro::Task<> { result = co_await nextSignal(source.get(), &SignalSource::fired); };
        QCoro::Task<> task = waiter();
        source.reset();
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, false);
    }
};

CORVEL_TEST_CLASS(TestNextSignal)

#include "tst_next_signal.moc"
