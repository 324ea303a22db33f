/*
 * Carries a run's end from its thread to a waiting coroutine through a flag and an eventfd that a
 * socket notifier watches.
 */
#include "CorvelRunCompletion.h"

#include "KoNextSignal.h"

#include <sys/eventfd.h>
#include <unistd.h>

CorvelRunCompletion::CorvelRunCompletion() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CorvelRunCompletion::~CorvelRunCompletion()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void CorvelRunCompletion::signal()
{
    // The flag goes first, so a waiter woken by the descriptor already finds it set.
    m_signalled.store(true);
    if (m_fd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(m_fd, &one, sizeof one);
    }
}

CorvelRunWake::CorvelRunWake(std::shared_ptr<CorvelRunCompletion> completion) : m_completion(std::move(completion))
{
    if (m_completion->descriptor() >= 0) {
        m_notifier = new QSocketNotifier(m_completion->descriptor(), QSocketNotifier::Read, this);
        // A notifier starts enabled; left on, it could emit the completion with no wait under way.
        m_notifier->setEnabled(false);
        // The descriptor stays readable once signalled: each wait takes one
        // activation and switches the notifier off again.
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            m_notifier->setEnabled(false);
            Q_EMIT completed();
        });
    }
}

QCoro::Task<> CorvelRunWake::wait(int timeoutMilliseconds)
{
    if (m_completion->isSignalled()) {
        co_return;
    }
    if (m_notifier) {
        // A signal that lands after the check above is not lost: the descriptor is still readable
        // when the notifier comes on.
        m_notifier->setEnabled(true);
    }
    co_await nextSignal(this, &CorvelRunWake::completed, std::chrono::milliseconds(timeoutMilliseconds));
    // After a timeout the notifier is still on.
    if (m_notifier) {
        m_notifier->setEnabled(false);
    }
}

#include "moc_CorvelRunCompletion.cpp"
