#include "CorvelRunTogether.h"

#include <QRunnable>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <memory>

namespace CorvelRunTogether {

void run(std::vector<std::function<void()>> jobs)
{
    struct Job : QRunnable {
        std::function<void()> work;
        QSemaphore done;
        void run() override
        {
            work();
            done.release();
        }
    };
    QThreadPool* pool = QThreadPool::globalInstance();
    std::vector<std::unique_ptr<Job>> started;
    for (size_t i = 1; i < jobs.size(); ++i) {
        auto job = std::make_unique<Job>();
        job->setAutoDelete(false);
        job->work = std::move(jobs[i]);
        pool->start(job.get());
        started.push_back(std::move(job));
    }
    if (!jobs.empty()) {
        jobs.front()();
    }
    for (const auto& job : started) {
        if (pool->tryTake(job.get())) {
            job->run();
        }
        job->done.acquire();
    }
}

QList<QByteArrayView> lineSlices(QByteArrayView text, qsizetype leastBytes, qsizetype most)
{
    const qsizetype count = std::clamp<qsizetype>(text.size() / std::max<qsizetype>(leastBytes, 1), 1, std::max<qsizetype>(most, 1));
    QList<QByteArrayView> slices;
    qsizetype from = 0;
    for (qsizetype slice = 1; slice < count && from < text.size(); ++slice) {
        // Each piece ends just after the first line feed past its share.
        const qsizetype target = std::max(from, text.size() * slice / count);
        const qsizetype end = text.indexOf('\n', target);
        if (end < 0) {
            break;
        }
        slices.append(text.sliced(from, end + 1 - from));
        from = end + 1;
    }
    if (from < text.size() || slices.isEmpty()) {
        slices.append(text.sliced(from));
    }
    return slices;
}

}  // namespace CorvelRunTogether
