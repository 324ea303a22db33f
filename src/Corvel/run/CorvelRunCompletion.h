#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <QCoro/QCoroTask>

#include <atomic>
#include <memory>

// Set by a run's Python thread when it leaves the run's code, so that the
// main thread learns of the end at once instead of by polling. Thread-safe;
// the Python side keeps it alive for as long as it may signal.
class CorvelRunCompletion {
public:
    CorvelRunCompletion();
    ~CorvelRunCompletion();
    CorvelRunCompletion(const CorvelRunCompletion&) = delete;
    CorvelRunCompletion& operator=(const CorvelRunCompletion&) = delete;

    void signal();
    bool isSignalled() const { return m_signalled.load(); }
    // Readable once signalled; -1 when it could not be made (waits then
    // end by their timeout).
    int descriptor() const { return m_fd; }

private:
    int m_fd = -1;
    std::atomic<bool> m_signalled{false};
};

// The main thread's wait for a run: resumes when the run signals its
// completion or when the timeout passes, whichever comes first.
class CorvelRunWake : public QObject {
    Q_OBJECT

public:
    explicit CorvelRunWake(std::shared_ptr<CorvelRunCompletion> completion);

    QCoro::Task<> wait(int timeoutMilliseconds);

Q_SIGNALS:
    // The run signalled its completion.
    void completed();

private:
    std::shared_ptr<CorvelRunCompletion> m_completion;
    QSocketNotifier* m_notifier = nullptr;
};
