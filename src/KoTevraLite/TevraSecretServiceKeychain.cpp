#include "TevraSecretServiceKeychain.h"

#include "CorvelSecretService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QThread>

#include <condition_variable>
#include <mutex>

TevraSecretServiceKeychain::TevraSecretServiceKeychain(int timeoutMs)
    : m_timeoutMs(timeoutMs)
{
}

TevraSecretServiceKeychain::~TevraSecretServiceKeychain() = default;

namespace {

// The application-thread object every job is started from. The Secret
// Service's jobs and QtKeychain's one executor belong to the application's
// thread; once the
// application quits the host is gone, and a waiting caller gives up instead
// of posting to an object being destroyed.
struct JobHost {
    std::mutex lock;
    QObject* context = nullptr;
    bool retired = false;
};

JobHost& jobHost()
{
    static auto* host = new JobHost;
    return *host;
}

void retireJobHost()
{
    JobHost& host = jobHost();
    std::lock_guard guard(host.lock);
    host.retired = true;
}

void destroyJobHost()
{
    JobHost& host = jobHost();
    std::lock_guard guard(host.lock);
    delete host.context;
    host.context = nullptr;
    host.retired = true;
}

bool jobHostGone()
{
    JobHost& host = jobHost();
    std::lock_guard guard(host.lock);
    return host.retired || QCoreApplication::closingDown();
}

// Posts `start` to the application's thread; false once it is gone.
bool postToApplicationThread(std::function<void()> start)
{
    JobHost& host = jobHost();
    std::lock_guard guard(host.lock);
    QCoreApplication* application = QCoreApplication::instance();
    if (host.retired || !application || QCoreApplication::closingDown())
        return false;
    if (!host.context) {
        host.context = new QObject;
        host.context->moveToThread(application->thread());
        QObject::connect(application, &QCoreApplication::aboutToQuit, host.context, retireJobHost);
        qAddPostRoutine(destroyJobHost);
    }
    QMetaObject::invokeMethod(host.context, std::move(start), Qt::QueuedConnection);
    return true;
}

}  // namespace

TevraKeychain::Status TevraSecretServiceKeychain::run(Operation operation, const Query& query, const QByteArray& input,
                                                      QByteArray* output)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return failure;
    // The Secret Service may take its time (an unlock prompt): the UI thread
    // never waits for it, and never spins a nested event loop that would run
    // whatever else is queued meanwhile. Its callers run on workers.
    if (QThread::currentThread() == application->thread()) {
        static std::once_flag warned;
        std::call_once(warned, [] { qWarning("TevraSecretServiceKeychain: refused a call on the application's thread"); });
        return failure;
    }
    // Without a session bus there is no Secret Service to ask.
    if (!QDBusConnection::sessionBus().isConnected())
        return unavailable;
    struct Answer {
        std::mutex lock;
        std::condition_variable done;
        std::optional<Status> status;
        QByteArray data;
    };
    auto answer = std::make_shared<Answer>();
    // The keychain's module loads here, not on the application's thread.
    CorvelSecretService::load();
    const CorvelSecretService::Operation job = operation == Operation::read    ? CorvelSecretService::Operation::read
                                               : operation == Operation::write ? CorvelSecretService::Operation::write
                                                                               : CorvelSecretService::Operation::remove;
    const bool posted = postToApplicationThread([job, query, input, answer] {
        CorvelSecretService::start(
            job, query.service, query.account, input, [answer](const CorvelSecretService::Outcome& outcome) {
                using Error = CorvelSecretService::Outcome::Error;
                std::lock_guard guard(answer->lock);
                answer->status = outcome.error == Error::none             ? success
                                 : outcome.error == Error::entryNotFound ? itemNotFound
                                 : outcome.error == Error::noBackend     ? unavailable
                                                                         : failure;
                answer->data = outcome.data;
                answer->done.notify_all();
            });
    });
    if (!posted)
        return failure;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeoutMs);
    std::unique_lock guard(answer->lock);
    while (!answer->status) {
        // Checked in slices: an application that quits meanwhile runs no job.
        const auto slice = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
        answer->done.wait_until(guard, slice, [&] { return answer->status.has_value(); });
        if (answer->status)
            break;
        if (std::chrono::steady_clock::now() >= deadline)
            return failure;
        guard.unlock();
        const bool gone = jobHostGone();
        guard.lock();
        if (gone && !answer->status)
            return failure;
    }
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
