#pragma once

#include <QObject>

#include <functional>
#include <map>

class QTimer;

// Reads that wait for new output (of a run or a terminal session) up to
// their own limit. Each waiter is answered exactly once: at the next wake or
// when its time is up, whichever comes first; the answer is built then, from
// the state of that moment.
class CorvelHelperLongPoll : public QObject {
    Q_OBJECT
public:
    explicit CorvelHelperLongPoll(QObject* parent = nullptr);
    ~CorvelHelperLongPoll() override;

    void wait(int waitMilliseconds, std::function<void()> answer);
    // Answers every waiter now.
    void wakeAll();
    int waiterCount() const { return static_cast<int>(m_waiters.size()); }

private:
    struct Waiter {
        QTimer* timer = nullptr;
        std::function<void()> answer;
    };
    std::map<quint64, Waiter> m_waiters;
    quint64 m_nextKey = 1;
};
