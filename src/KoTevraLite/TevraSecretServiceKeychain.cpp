#include "TevraSecretServiceKeychain.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <condition_variable>
#include <mutex>

TevraSecretServiceKeychain::TevraSecretServiceKeychain(int timeoutMs)
    : m_timeoutMs(timeoutMs)
{
}

TevraSecretServiceKeychain::~TevraSecretServiceKeychain() = default;

TevraKeychain::Status TevraSecretServiceKeychain::run(Operation operation, const Query& query, const QByteArray& input,
                                                      QByteArray* output)
{
    struct Answer {
        std::mutex lock;
        std::condition_variable done;
        std::optional<Status> status;
        QByteArray data;
    };
    auto answer = std::make_shared<Answer>();
    const int timeoutMs = m_timeoutMs;
    // QtKeychain's jobs and its executor belong to the application's thread;
    // a caller there waits in a local event loop, any other on a condition.
    auto start = [operation, query, input, answer, timeoutMs](QEventLoop* loop) {
        QKeychain::Job* job = nullptr;
        if (operation == Operation::read)
            job = new QKeychain::ReadPasswordJob(query.service);
        else if (operation == Operation::write)
            job = new QKeychain::WritePasswordJob(query.service);
        else
            job = new QKeychain::DeletePasswordJob(query.service);
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(query.account);
        if (auto* write = qobject_cast<QKeychain::WritePasswordJob*>(job))
            write->setBinaryData(input);
        QObject::connect(job, &QKeychain::Job::finished, job, [answer, loop](QKeychain::Job* finished) {
            std::lock_guard guard(answer->lock);
            if (finished->error() == QKeychain::NoError) {
                answer->status = success;
                if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished))
                    answer->data = read->binaryData();
            } else {
                answer->status = finished->error() == QKeychain::EntryNotFound ? itemNotFound : failure;
            }
            answer->done.notify_all();
            if (loop)
                loop->quit();
        });
        job->start();
        if (loop) {
            QTimer::singleShot(timeoutMs, loop, &QEventLoop::quit);
            loop->exec(QEventLoop::ExcludeUserInputEvents);
        }
    };
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return failure;
    if (QThread::currentThread() == application->thread()) {
        QEventLoop loop;
        start(&loop);
    } else {
        QMetaObject::invokeMethod(application, [start] { start(nullptr); });
    }
    std::unique_lock guard(answer->lock);
    if (!answer->done.wait_for(guard, std::chrono::milliseconds(m_timeoutMs), [&] { return answer->status.has_value(); }))
        return failure;
    if (output)
        *output = answer->data;
    return *answer->status;
}

TevraKeychain::Status TevraSecretServiceKeychain::copyMatching(const Query& query, QByteArray* data)
{
    // One store here: a query for the data-protection one has no entitlement.
    if (query.dataProtection)
        return missingEntitlement;
    return run(Operation::read, query, {}, data);
}

TevraKeychain::Status TevraSecretServiceKeychain::update(const Query& query, const QByteArray& data)
{
    if (query.dataProtection)
        return missingEntitlement;
    const Status existing = run(Operation::read, query, {}, nullptr);
    if (existing != success)
        return existing;
    return run(Operation::write, query, data, nullptr);
}

TevraKeychain::Status TevraSecretServiceKeychain::add(const Query& query, const QByteArray& data)
{
    if (query.dataProtection)
        return missingEntitlement;
    return run(Operation::write, query, data, nullptr);
}

TevraKeychain::Status TevraSecretServiceKeychain::remove(const Query& query)
{
    if (query.dataProtection)
        return missingEntitlement;
    return run(Operation::remove, query, {}, nullptr);
}
