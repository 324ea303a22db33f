#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

// `co_await nextSignal(sender, &Sender::signal[, timeout])`: waits for the
// next emission of a signal and gives true, or false when the timeout passed
// or the sender was destroyed first.
//
// The waiting coroutine is resumed exactly once, on a later turn of the event
// loop, however often the signal is emitted before that turn and whether or
// not the timeout fires as well; once the wait is over nothing refers to it
// any more. (A queued connection straight to the coroutine would resume it
// once per emission, the later ones into a wait that no longer exists.)
template<typename Sender, typename Signal>
class KoNextSignal {
public:
    KoNextSignal(Sender* sender, Signal signal, std::optional<std::chrono::milliseconds> timeout)
        : m_sender(sender), m_signal(signal), m_timeout(timeout)
    {
    }
    KoNextSignal(const KoNextSignal&) = delete;
    KoNextSignal& operator=(const KoNextSignal&) = delete;
    KoNextSignal(KoNextSignal&& other) noexcept = default;
    ~KoNextSignal()
    {
        if (m_state) {
            // The waiting coroutine is gone: a resumption already posted
            // finds nothing to resume.
            m_state->handle = {};
        }
    }

    bool await_ready() const noexcept { return !m_sender; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        m_state = std::make_shared<State>();
        m_state->handle = handle;
        // The context lives in the waiting thread: the ends of the wait and
        // the resumption are handled there.
        QObject* context = m_state->context;
        const std::weak_ptr<State> weak = m_state;
        auto end = [weak](bool fired) {
            const std::shared_ptr<State> state = weak.lock();
            if (!state || state->ended) {
                return;
            }
            state->ended = true;
            state->fired = fired;
            QObject::disconnect(state->signalConnection);
            QObject::disconnect(state->destroyedConnection);
            state->timer->stop();
            QMetaObject::invokeMethod(
                state->context,
                [weak] {
                    if (const std::shared_ptr<State> alive = weak.lock(); alive && alive->handle) {
                        std::exchange(alive->handle, {}).resume();
                    }
                },
                Qt::QueuedConnection);
        };
        m_state->signalConnection = QObject::connect(m_sender, m_signal, context, [end](auto&&...) { end(true); });
        m_state->destroyedConnection =
            QObject::connect(m_sender, &QObject::destroyed, context, [end] { end(false); });
        if (m_timeout) {
            m_state->timer->setSingleShot(true);
            QObject::connect(m_state->timer, &QTimer::timeout, context, [end] { end(false); });
            m_state->timer->start(*m_timeout);
        }
    }

    bool await_resume() const noexcept { return m_state && m_state->fired; }

private:
    struct State {
        // The resumed coroutine destroys the wait from inside the context's
        // own event: the context goes later, with its timer and connections.
        QObject* context = new QObject;
        QTimer* timer = new QTimer(context);
        ~State() { context->deleteLater(); }
        State() = default;
        State(const State&) = delete;
        State& operator=(const State&) = delete;
        std::coroutine_handle<> handle;
        QMetaObject::Connection signalConnection;
        QMetaObject::Connection destroyedConnection;
        bool ended = false;
        bool fired = false;
    };

    Sender* m_sender;
    Signal m_signal;
    std::optional<std::chrono::milliseconds> m_timeout;
    std::shared_ptr<State> m_state;
};

template<typename Sender, typename Signal>
KoNextSignal<Sender, Signal> nextSignal(Sender* sender, Signal signal,
                                        std::optional<std::chrono::milliseconds> timeout = std::nullopt)
{
    return KoNextSignal<Sender, Signal>(sender, signal, timeout);
}
