#pragma once

// Every worker of the global thread pool held until release(), so that work
// handed to the pool (a load, a folder's walk) can start but not end.
#include <QSemaphore>
#include <QThreadPool>

class CorvelHeldWorkers {
public:
    CorvelHeldWorkers()
    {
        for (int i = 0; i < m_workers; ++i) {
            QThreadPool::globalInstance()->start([this] { m_hold.acquire(); });
        }
    }
    ~CorvelHeldWorkers()
    {
        release();
        QThreadPool::globalInstance()->waitForDone();
    }
    CorvelHeldWorkers(const CorvelHeldWorkers&) = delete;
    CorvelHeldWorkers& operator=(const CorvelHeldWorkers&) = delete;

    void release()
    {
        m_hold.release(m_workers);
        m_workers = 0;
    }

private:
    QSemaphore m_hold;
    int m_workers = QThreadPool::globalInstance()->maxThreadCount();
};
