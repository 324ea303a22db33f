/*
 * Supplies the platform side: preferences, private files, HTTP requests, delayed actions and a
 * monotonic clock. File storage goes through one bounded reader and one private writer, and
 * failures come back as values rather than exceptions. The transport and the scheduler each own a
 * thread; callers hand work over to it, and their destructors wait for that thread to end. Replies
 * complete a future on the transport thread, while delayed actions run one after another on the
 * scheduler thread.
 */
#include "TevraPlatform.h"

#include "CorvelAtomicFile.h"
#include "CorvelStandardPaths.h"
#include "CorvelUserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QPromise>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// Keeps "never set" apart from a stored false, so the caller can apply its own default.
std::optional<bool> UserDefaultsTevraStore::boolValue(const QString& key) const
{
    const QVariant value = m_defaults.value(key);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toBool();
}

void UserDefaultsTevraStore::setBool(bool value, const QString& key)
{
    m_defaults.setValue(key, value);
}

std::optional<QString> UserDefaultsTevraStore::string(const QString& key) const
{
    return m_defaults.string(key);
}

void UserDefaultsTevraStore::setString(const QString& value, const QString& key)
{
    m_defaults.setValue(key, value);
}

// Expects a path at least two folders deep in our own area, because both the folder and its parent
// are set to mode 0700. Given a file directly inside a shared folder, it would close that folder's
// parent to other users.
tl::expected<void, QString> tevraWritePrivateFile(const QString& path, const QByteArray& bytes)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return tl::unexpected(QStringLiteral("Could not create the folder ") + folder);
    // Each folder of ours is private; the TevraLite folder and the namespace.
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    ::chmod(QFile::encodeName(QFileInfo(folder).absolutePath()).constData(), 0700);
    CorvelAtomicFile file(path, CorvelAtomicFile::Mode::privateFile);
    // The steps stop at the first failure, and errorString then describes that one.
    if (!file.open() || !file.write(bytes) || !file.commit())
        return tl::unexpected(file.errorString());
    return {};
}

// Reads at most limit + 1 bytes. The extra byte is how a caller sees that a file is too large, so
// it must compare the size with the limit itself. A missing file is a success with an empty
// optional, distinct from an empty file.
tl::expected<std::optional<QByteArray>, QString> tevraReadBoundedFile(const QString& path, qint64 limit)
{
    // O_NOFOLLOW refuses a symbolic link as the last part of the path, and O_NONBLOCK keeps the
    // open from hanging on a FIFO, which the check below then rejects.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::optional<QByteArray>();
        return tl::unexpected(QString::fromLocal8Bit(strerror(errno)));
    }
    struct stat info {};
    // Checks the open descriptor rather than the path, so the file examined is the file read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return tl::unexpected(QStringLiteral("Not a regular file: ") + path);
    }
    QByteArray bytes;
    const qint64 wanted = limit + 1;
    // One byte more than the reported size leaves room to see the end without growing. A 100-byte
    // file gets 101 bytes: the first read can fill 100 and the next returns 0.
    bytes.resize(qsizetype(std::min<qint64>(wanted, std::max<qint64>(info.st_size, 0) + 1)));
    qint64 total = 0;
    for (;;) {
        if (total == bytes.size()) {
            if (total >= wanted)
                break;
            // Only reached when the file holds more than fstat reported. From a reported size of 0
            // the buffer goes from 1 byte to 4098, still capped at limit + 1.
            bytes.resize(qsizetype(std::min<qint64>(wanted, total * 2 + 4096)));
        }
        const ssize_t n = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
        // A signal interrupted the read before any data came; nothing is lost by trying again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return tl::unexpected(QString::fromLocal8Bit(strerror(errno)));
        }
        if (n == 0)
            break;
        total += n;
    }
    ::close(fd);
    // Cuts off the unused tail, so the size is the number of bytes really read.
    bytes.truncate(qsizetype(total));
    return std::optional<QByteArray>(std::move(bytes));
}

// Only builds the path; the folders are made when a file is first written. Slashes in the
// namespace become underscores so that it stays a single folder: "a/b" gives "a_b".
TevraResult<QString> tevraLibraryFile(const QString& nameSpace, const QString& fileName)
{
    const QString support = CorvelStandardPaths::applicationSupportDirectory();
    if (support.isEmpty())
        return tl::unexpected(TevraError::persistenceFailed());
    QString folder = nameSpace;
    folder.replace(QLatin1Char('/'), QLatin1Char('_'));
    return support + QStringLiteral("/TevraLite/") + folder + QLatin1Char('/') + fileName;
}

TevraResult<std::shared_ptr<FileTevraQueueStorage>> FileTevraQueueStorage::make(const QString& bundleID)
{
    TevraResult<QString> path = tevraLibraryFile(bundleID, QStringLiteral("events-v1.json"));
    if (!path)
        return tl::unexpected(path.error());
    return std::make_shared<FileTevraQueueStorage>(*path);
}

// An oversized queue file is deleted as well as reported, so the next load finds no file and
// starts empty instead of failing again.
tl::expected<std::optional<QByteArray>, QString> FileTevraQueueStorage::load()
{
    auto bytes = tevraReadBoundedFile(m_fileURL, maximumFileBytes);
    if (bytes && *bytes && (*bytes)->size() > maximumFileBytes) {
        QFile::remove(m_fileURL);
        return tl::unexpected(TevraError::persistenceFailed().errorDescription());
    }
    return bytes;
}

tl::expected<void, QString> FileTevraQueueStorage::save(const QByteArray& bytes)
{
    return tevraWritePrivateFile(m_fileURL, bytes);
}

// A file that does not exist is already clear and counts as success.
tl::expected<void, QString> FileTevraQueueStorage::clear()
{
    if (QFileInfo::exists(m_fileURL) && !QFile::remove(m_fileURL))
        return tl::unexpected(QStringLiteral("Could not remove ") + m_fileURL);
    return {};
}

TevraResult<std::shared_ptr<FileTevraIdentityStorage>> FileTevraIdentityStorage::make(const QString& nameSpace)
{
    TevraResult<QString> path = tevraLibraryFile(nameSpace, QStringLiteral("identity-v1.json"));
    if (!path)
        return tl::unexpected(path.error());
    return std::make_shared<FileTevraIdentityStorage>(*path);
}

tl::expected<std::optional<QByteArray>, QString> FileTevraIdentityStorage::load()
{
    // The record is a few dozen bytes; anything far larger is not ours.
    auto bytes = tevraReadBoundedFile(m_fileURL, 65536);
    // Unlike the queue, the file is left in place. A file of exactly 65536 bytes still passes; one
    // more byte is refused.
    if (bytes && *bytes && (*bytes)->size() > 65536)
        return tl::unexpected(QStringLiteral("The identity file is too large"));
    return bytes;
}

tl::expected<void, QString> FileTevraIdentityStorage::save(const QByteArray& bytes)
{
    return tevraWritePrivateFile(m_fileURL, bytes);
}

// Accepts whole seconds only, with blanks around them and an optional sign, and caps the wait at
// 300. So " 7 " gives 7 and "600" gives 300, while "0", "-5", "1.5" and the HTTP date form give
// nothing.
std::optional<double> parseRetryAfter(const std::optional<QByteArray>& header)
{
    if (!header)
        return std::nullopt;
    QByteArray text = *header;
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove(0, 1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    if (text.isEmpty())
        return std::nullopt;
    qsizetype i = (text.front() == '+' || text.front() == '-') ? 1 : 0;
    // A sign with no digits after it.
    if (i == text.size())
        return std::nullopt;
    for (qsizetype j = i; j < text.size(); ++j)
        if (text.at(j) < '0' || text.at(j) > '9')
            return std::nullopt;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    // A number too large for 64 bits clears ok and is dropped, not capped.
    if (!ok || value <= 0)
        return std::nullopt;
    return double(std::min<qlonglong>(value, 300));
}

// The manager has to live on the thread that uses it, so a parentless host object is moved there
// and serves as the target for all later work.
QtNetworkTevraTransport::QtNetworkTevraTransport(std::optional<QSslConfiguration> tls)
    : m_thread(new QThread)
    , m_tls(std::move(tls))
{
    m_thread->setObjectName(QStringLiteral("tevralite.transport"));
    m_thread->start();
    m_host = new QObject;
    m_host->moveToThread(m_thread);
    // Queued ahead of every request, and the thread takes them in order: the
    // manager is made there, so the launch that makes the transport neither
    // makes it nor waits for that thread to start.
    QMetaObject::invokeMethod(
        m_host,
        [this] {
            m_manager = new QNetworkAccessManager(m_host);
            // A jar that keeps nothing; no cache is set.
            struct ForgetfulJar : QNetworkCookieJar {
                bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
            };
            // The manager takes ownership of the jar.
            m_manager->setCookieJar(new ForgetfulJar);
            m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
            m_manager->setAutoDeleteReplies(true);
        },
        Qt::QueuedConnection);
}

// Must not run on the transport thread itself: the blocking call would wait for its own thread.
// Requests queued earlier are started first, since the host is deleted in queue order, and only
// then is the event loop told to quit.
QtNetworkTevraTransport::~QtNetworkTevraTransport()
{
    // The manager goes with its host.
    QMetaObject::invokeMethod(m_host, [host = m_host] { delete host; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

// Returns at once; the work is posted to the transport thread. The future gets either a response
// or an error text.
QFuture<tl::expected<TevraHTTPResponse, QString>> QtNetworkTevraTransport::send(const TevraHTTPRequest& request)
{
    auto promise = std::make_shared<QPromise<tl::expected<TevraHTTPResponse, QString>>>();
    promise->start();
    QFuture<tl::expected<TevraHTTPResponse, QString>> future = promise->future();
    // The request and the TLS settings are captured by value because the caller's may be gone when
    // this runs. m_manager is read inside for the same kind of reason: it may not exist yet when
    // send is called.
    QMetaObject::invokeMethod(m_host, [this, request, promise, tls = m_tls] {
        QNetworkAccessManager* manager = m_manager;
        QNetworkRequest networkRequest(request.url);
        networkRequest.setSslConfiguration(tls ? *tls : QSslConfiguration::defaultConfiguration());
        // Qt takes milliseconds, so 10 seconds become 10000. It limits the time without any
        // transfer, not the whole length of the request.
        networkRequest.setTransferTimeout(request.timeoutSeconds * 1000);
        networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        networkRequest.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
        // A redirect is not followed; it comes back as a response with its own 3xx status.
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        for (const auto& [name, value] : request.headers)
            networkRequest.setRawHeader(name, value);
        QNetworkReply* reply = manager->sendCustomRequest(networkRequest, request.method, request.body);
        auto body = std::make_shared<QByteArray>();
        // A plain bool is enough, as the handlers that share it run on the transport thread only.
        auto finished = std::make_shared<bool>(false);
        // Completes the promise once; later calls do nothing. This is needed because more than one
        // handler may report an end for the same reply.
        auto finish = [promise, finished](tl::expected<TevraHTTPResponse, QString> result) {
            if (*finished)
                return;
            *finished = true;
            promise->addResult(std::move(result));
            promise->finish();
        };
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, finish] {
            body->append(reply->readAll());
            if (body->size() > maximumReplyBytes) {
                // The error is recorded before abort, because abort makes the finished handler run
                // and the first result is the one that stays.
                finish(tl::unexpected(QStringLiteral("The reply exceeds 1 MiB")));
                reply->abort();
            }
        });
        // Credentials are never offered: a challenge stays unanswered.
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, body, finish] {
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // No status means that no HTTP answer came, for instance after a failed connection.
            // The test is on the status and not on the reply's error, so a 404 or 503 is returned
            // as a response for the caller to judge.
            if (!status.isValid()) {
                finish(tl::unexpected(reply->errorString()));
                return;
            }
            // Picks up bytes that arrived since the last readyRead, so the size has to be checked
            // once more.
            body->append(reply->readAll());
            if (body->size() > maximumReplyBytes) {
                finish(tl::unexpected(QStringLiteral("The reply exceeds 1 MiB")));
                return;
            }
            TevraHTTPResponse response;
            response.statusCode = status.toInt();
            response.data = *body;
            if (reply->hasRawHeader("Retry-After"))
                response.retryAfterSeconds = parseRetryAfter(reply->rawHeader("Retry-After"));
            finish(std::move(response));
        });
    });
    return future;
}

// The thread starts right here and uses the mutex, the condition and the action map, so those
// members must be constructed before it.
ThreadTevraRetryScheduler::ThreadTevraRetryScheduler()
    : m_thread([this] { run(); })
{
}

// Actions still waiting are dropped without being run, while one already running is waited for. An
// action must not destroy the scheduler, as the thread would then join itself.
ThreadTevraRetryScheduler::~ThreadTevraRetryScheduler()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock so that run cannot check the flag, miss the notification and then
        // sleep on.
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void ThreadTevraRetryScheduler::schedule(double seconds, std::function<void()> action)
{
    // A negative delay counts as zero. The steady clock keeps due times right when the wall clock
    // is changed.
    const auto due = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(std::max(0.0, seconds)));
    {
        std::lock_guard lock(m_mutex);
        m_actions.emplace(due, std::move(action));
    }
    // Wakes the thread even if it is already waiting, since the new action may be due before the
    // one it waits for.
    m_changed.notify_all();
}

// Each wake-up only leads back to the top, where the stop flag and the earliest action are looked
// at afresh. That makes spurious wake-ups and newly added earlier actions need no special case.
void ThreadTevraRetryScheduler::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_actions.empty()) {
            m_changed.wait(lock);
            continue;
        }
        const auto due = m_actions.begin()->first;
        if (std::chrono::steady_clock::now() < due) {
            m_changed.wait_until(lock, due);
            continue;
        }
        // Taken out of the map before unlocking, because schedule may change the map while the
        // action runs.
        std::function<void()> action = std::move(m_actions.begin()->second);
        m_actions.erase(m_actions.begin());
        // Unlocked so that an action can call schedule, for example to retry again. Actions run in
        // turn on this one thread, so a slow one delays those behind it.
        lock.unlock();
        action();
        lock.lock();
    }
}

// Seconds from an arbitrary starting point, so only differences between two readings mean
// anything; wall clock changes do not make it jump. 12 s and 500000000 ns give 12.5.
double SystemTevraClock::uptime() const
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}
