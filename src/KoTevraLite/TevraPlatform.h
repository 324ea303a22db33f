#pragma once

#include "TevraCore.h"

#include <QFuture>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

#include <chrono>
#include <map>
#include <optional>

class CorvelUserDefaults;
class QNetworkAccessManager;
class QThread;

// The platform behind the library: user defaults, the two small files, HTTPS,
// timers and clocks. Each is an interface so tests put fakes in its place.

class TevraKeyValueStore {
public:
    virtual ~TevraKeyValueStore() = default;
    virtual std::optional<bool> boolValue(const QString& key) const = 0;
    virtual void setBool(bool value, const QString& key) = 0;
    virtual std::optional<QString> string(const QString& key) const = 0;
    virtual void setString(const QString& value, const QString& key) = 0;
};

class UserDefaultsTevraStore : public TevraKeyValueStore {
public:
    explicit UserDefaultsTevraStore(CorvelUserDefaults& defaults) : m_defaults(defaults) {}
    std::optional<bool> boolValue(const QString& key) const override;
    void setBool(bool value, const QString& key) override;
    std::optional<QString> string(const QString& key) const override;
    void setString(const QString& value, const QString& key) override;

private:
    CorvelUserDefaults& m_defaults;
};

// Writes `bytes` to `path` in one atomic replace, synced to disk, mode 0600,
// its folders made 0700.
tl::expected<void, QString> tevraWritePrivateFile(const QString& path, const QByteArray& bytes);
// Reads a regular file of at most `limit` bytes through one open: nothing when
// it is missing; an error for another kind of file or a read failure; `limit` + 1
// bytes read tell the caller it is larger.
tl::expected<std::optional<QByteArray>, QString> tevraReadBoundedFile(const QString& path, qint64 limit);

// <Application Support>/TevraLite/<namespace with "/" → "_">/<file>.
TevraResult<QString> tevraLibraryFile(const QString& nameSpace, const QString& fileName);

class TevraQueueStorage {
public:
    virtual ~TevraQueueStorage() = default;
    virtual tl::expected<std::optional<QByteArray>, QString> load() = 0;
    virtual tl::expected<void, QString> save(const QByteArray& bytes) = 0;
    virtual tl::expected<void, QString> clear() = 0;
};

class FileTevraQueueStorage : public TevraQueueStorage {
public:
    static constexpr qint64 maximumFileBytes = 8388608;
    static TevraResult<std::shared_ptr<FileTevraQueueStorage>> make(const QString& bundleID);
    explicit FileTevraQueueStorage(QString fileURL) : m_fileURL(std::move(fileURL)) {}
    QString fileURL() const { return m_fileURL; }
    tl::expected<std::optional<QByteArray>, QString> load() override;
    tl::expected<void, QString> save(const QByteArray& bytes) override;
    tl::expected<void, QString> clear() override;

private:
    QString m_fileURL;
};

class TevraIdentityStorage {
public:
    virtual ~TevraIdentityStorage() = default;
    virtual tl::expected<std::optional<QByteArray>, QString> load() = 0;
    virtual tl::expected<void, QString> save(const QByteArray& bytes) = 0;
};

class FileTevraIdentityStorage : public TevraIdentityStorage {
public:
    static TevraResult<std::shared_ptr<FileTevraIdentityStorage>> make(const QString& nameSpace);
    explicit FileTevraIdentityStorage(QString fileURL) : m_fileURL(std::move(fileURL)) {}
    QString fileURL() const { return m_fileURL; }
    tl::expected<std::optional<QByteArray>, QString> load() override;
    tl::expected<void, QString> save(const QByteArray& bytes) override;

private:
    QString m_fileURL;
};

struct TevraHTTPRequest {
    QUrl url;
    QByteArray method = "POST";
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int timeoutSeconds = 30;
};

struct TevraHTTPResponse {
    int statusCode = 0;
    QByteArray data;
    std::optional<double> retryAfterSeconds;
};

// "Retry-After" as whole seconds in (0, 300]; a date or anything else: none.
std::optional<double> parseRetryAfter(const std::optional<QByteArray>& header);

// One HTTP exchange; the future ends with the response or a transport error.
class TevraTransport {
public:
    virtual ~TevraTransport() = default;
    virtual QFuture<tl::expected<TevraHTTPResponse, QString>> send(const TevraHTTPRequest& request) = 0;
};

// QNetworkAccessManager on a thread of its own: redirects returned, not
// followed; no cookies kept, no cache, no credentials; TLS verified; replies
// above 1 MiB are a transport failure. Without a TLS configuration the
// system's is taken at each request, on the transport's thread: reading it
// loads the TLS libraries, which a launch does not need before its window.
class QtNetworkTevraTransport : public TevraTransport {
public:
    static constexpr qint64 maximumReplyBytes = 1048576;
    explicit QtNetworkTevraTransport(std::optional<QSslConfiguration> tls = std::nullopt);
    ~QtNetworkTevraTransport() override;
    QFuture<tl::expected<TevraHTTPResponse, QString>> send(const TevraHTTPRequest& request) override;

private:
    QThread* m_thread = nullptr;
    // Lives on the thread; the manager, its child, is used there only.
    QObject* m_host = nullptr;
    QNetworkAccessManager* m_manager = nullptr;
    std::optional<QSslConfiguration> m_tls;
};

class TevraRetryScheduler {
public:
    virtual ~TevraRetryScheduler() = default;
    virtual void schedule(double seconds, std::function<void()> action) = 0;
};

// One timer thread runs the actions when their time has come.
class ThreadTevraRetryScheduler : public TevraRetryScheduler {
public:
    ThreadTevraRetryScheduler();
    ~ThreadTevraRetryScheduler() override;
    void schedule(double seconds, std::function<void()> action) override;

private:
    void run();
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> m_actions;
    bool m_stopping = false;
    std::thread m_thread;
};

class TevraClock {
public:
    virtual ~TevraClock() = default;
    virtual QDateTime now() const = 0;
    virtual double uptime() const = 0;  // seconds since boot, monotonic
};

class SystemTevraClock : public TevraClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    double uptime() const override;
};
