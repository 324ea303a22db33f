#include "CorvelHelperLongPoll.h"

#include <QTimer>

CorvelHelperLongPoll::CorvelHelperLongPoll(QObject* parent)
    : QObject(parent)
{
}

CorvelHelperLongPoll::~CorvelHelperLongPoll()
{
    for (auto& [key, waiter] : m_waiters) {
        delete waiter.timer;
    }
}

void CorvelHelperLongPoll::wait(int waitMilliseconds, std::function<void()> answer)
{
    const quint64 key = m_nextKey++;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, key] {
        auto found = m_waiters.find(key);
        if (found == m_waiters.end()) {
            return;
        }
        Waiter waiter = std::move(found->second);
        m_waiters.erase(found);
        waiter.timer->deleteLater();
        waiter.answer();
    });
    m_waiters.emplace(key, Waiter{timer, std::move(answer)});
    timer->start(std::max(waitMilliseconds, 0));
}

void CorvelHelperLongPoll::wakeAll()
{
    std::map<quint64, Waiter> waiters;
    waiters.swap(m_waiters);
    for (auto& [key, waiter] : waiters) {
        waiter.timer->stop();
        waiter.timer->deleteLater();
        waiter.answer();
    }
}

#include "moc_CorvelHelperLongPoll.cpp"
