/*
 * Runs jobs in parallel and cuts a text into pieces that such jobs can share. pieces() aims at
 * evenly spaced cuts and lets a callback move each one forward to an allowed place; lineSlices()
 * supplies the callback for line ends.
 */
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
        // `started` owns the job; with auto-delete on, the pool would free it too.
        job->setAutoDelete(false);
        job->work = std::move(jobs[i]);
        pool->start(job.get());
        started.push_back(std::move(job));
    }
    if (!jobs.empty()) {
        jobs.front()();
    }
    for (const auto& job : started) {
        // Succeeds only for a job still in the queue; running it here releases `done`, so the
        // acquire below returns at once.
        if (pool->tryTake(job.get())) {
            job->run();
        }
        job->done.acquire();
    }
}

QList<QByteArrayView> pieces(QByteArrayView text, qsizetype leastBytes, qsizetype most, const PieceEnd& endFrom)
{
    // 1000 bytes with at least 300 each give 3 pieces, aimed to end at 333 and 666.
    const qsizetype count =
        std::clamp<qsizetype>(text.size() / std::max<qsizetype>(leastBytes, 1), 1, std::max<qsizetype>(most, 1));
    QList<QByteArrayView> cut;
    qsizetype from = 0;
    for (qsizetype piece = 1; piece < count && from < text.size(); ++piece) {
        // A long line may have carried the last cut past this target, so the search never starts
        // before `from`.
        const qsizetype end = endFrom(text, std::max(from, text.size() * piece / count));
        if (end < 0) {
            break;
        }
        cut.append(text.sliced(from, end - from));
        from = end;
    }
    // An empty text still gives one empty piece.
    if (from < text.size() || cut.isEmpty()) {
        cut.append(text.sliced(from));
    }
    return cut;
}

QList<QByteArrayView> lineSlices(QByteArrayView text, qsizetype leastBytes, qsizetype most)
{
    return pieces(text, leastBytes, most, [](QByteArrayView all, qsizetype at) {
        const qsizetype end = all.indexOf('\n', at);
        return end < 0 ? end : end + 1;
    });
}

}  // namespace CorvelRunTogether
