/*
 * Builds a ready-made client whose transport, credentials, clock, folders and log are replaced by
 * hooks, set on its private object before the client is constructed. Client calls return futures,
 * and the wait helper keeps this thread's events running until one finishes, because the service
 * answers from the same thread. A test normally configures first, then passes each future through
 * run() to get a plain result. The clock, the log lines and the stored credentials each have a
 * mutex, so a hook can run on another thread while the test uses the locking accessors.
 */
#pragma once

// A tester client over test collaborators: the loopback fake service (its
// certificate authority trusted), a credential store in memory that can be
// made to fail, draft and cache folders in the test's home, a settable clock.

#include "CorvelTest.h"
#include "TevraTesterCore.h"
#include "TevraTesterFakeService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

// The failure switches and the read counter are plain public fields. The methods use them under
// the lock but a test changes them without it, so change them while no client call is running.
class TevraMemoryCredentialStore : public TevraTesterCredentialStore {
public:
    TevraTesterResult<std::optional<QString>> read(const QString& key) override
    {
        QMutexLocker lock(&m_mutex);
        ++reads;
        if (failReads)
            return tl::unexpected(TevraTesterError::persistenceFailed());
        // An absent key is a success holding an empty optional, which callers can tell from a
        // failed read and from a stored empty string.
        if (!values.contains(key))
            return std::optional<QString>();
        return std::optional<QString>(values.value(key));
    }
    TevraTesterResult<void> write(const QString& value, const QString& key) override
    {
        QMutexLocker lock(&m_mutex);
        // Recorded before the failure check, so writtenKeys() lists attempts, repeats included,
        // while snapshot() shows what was really stored.
        writes.append(key);
        if (failWrites)
            return tl::unexpected(TevraTesterError::persistenceFailed());
        values.insert(key, value);
        return {};
    }
    TevraTesterResult<void> remove(const QString& key) override
    {
        QMutexLocker lock(&m_mutex);
        // A missing item is never a failure, as in the keychain.
        if (failRemovalOf.contains(key) && values.contains(key))
            return tl::unexpected(TevraTesterError::persistenceFailed());
        values.remove(key);
        return {};
    }
    QMap<QString, QString> snapshot()
    {
        QMutexLocker lock(&m_mutex);
        return values;
    }
    // Plants a value without touching the write list or obeying failWrites, so tests that compare
    // write counts are not disturbed.
    void set(const QString& key, const QString& value)
    {
        QMutexLocker lock(&m_mutex);
        values.insert(key, value);
    }
    QStringList writtenKeys()
    {
        QMutexLocker lock(&m_mutex);
        return writes;
    }

    bool failReads = false;
    bool failWrites = false;
    QSet<QString> failRemovalOf;
    int reads = 0;

private:
    QMutex m_mutex;
    QMap<QString, QString> values;
    QStringList writes;
};

// Spins the test's event loop (the fake service and the keychain adapter
// live on this thread) until the future is done.
template <typename T>
bool tevraWait(const QFuture<T>& future, int timeoutMs = 60000)
{
    QDeadlineTimer deadline(CorvelTest::scaled(timeoutMs));
    // Blocking on the future here would stop the service from answering, and the future would then
    // never finish.
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return future.isFinished();
}

struct TevraTesterRig {
    TevraTesterFakeService service;
    std::shared_ptr<TevraMemoryCredentialStore> credentials = std::make_shared<TevraMemoryCredentialStore>();
    std::shared_ptr<QtNetworkTevraTesterTransport> transport = std::make_shared<QtNetworkTevraTesterTransport>();
    QTemporaryDir folder{CorvelTest::sandboxRoot() + QStringLiteral("/rig-XXXXXX")};
    // Reads folder.path() in its initialiser, as cacheRoot does, so both must stay declared after
    // folder.
    QString draftRoot = folder.path() + QStringLiteral("/support/TevraTester/org.corvel.test");
    QString cacheRoot = folder.path() + QStringLiteral("/cache");
    QMutex clockMutex;
    QDateTime clock = QDateTime(QDate(2026, 3, 4), QTime(10, 0, 0), Qt::UTC);
    std::unique_ptr<KoTevraTester> client;
    // Not owned: it points into the object the client holds and is valid as long as the client is.
    // Tests use it to swap hooks before they configure.
    KoTevraTesterPrivate* d = nullptr;
    QStringList logLines;
    QMutex logMutex;
    std::optional<QString> appVersion = QStringLiteral("2.4.0");

    TevraTesterRig()
    {
        transport->tlsConfiguration = QSslConfiguration::defaultConfiguration();
        transport->tlsConfiguration->addCaCertificates(CorvelTestHttpsServer::caCertificates());
        auto p = std::make_unique<KoTevraTesterPrivate>();
        p->transport = transport;
        p->now = [this] {
            QMutexLocker lock(&clockMutex);
            return clock;
        };
        p->bundleIDProvider = [] { return std::optional<QString>(QStringLiteral("org.corvel.test")); };
        // Reads appVersion at the time of the call, so a test can change the field after the rig
        // is built.
        p->appVersionProvider = [this] { return std::pair(appVersion, std::optional<QString>(QStringLiteral("77"))); };
        p->draftStoreFactory = [this](const QString&) -> TevraTesterResult<std::shared_ptr<FileTevraTesterDraftStore>> {
            return std::make_shared<FileTevraTesterDraftStore>(draftRoot);
        };
        p->credentialStoreFactory = [this](const QString&) -> std::shared_ptr<TevraTesterCredentialStore> { return credentials; };
        p->cachesDirectory = [this] { return std::optional<QString>(cacheRoot); };
        p->osVersion = [] { return QStringLiteral("12.4.0"); };
        p->log = [this](const QString& line) {
            QMutexLocker lock(&logMutex);
            logLines.append(line);
        };
        // Taken before the move, since p is null afterwards.
        d = p.get();
        client = std::make_unique<KoTevraTester>(std::move(p));
    }

    void setClock(const QDateTime& time)
    {
        QMutexLocker lock(&clockMutex);
        clock = time;
    }

    TevraTesterConfiguration configuration() const
    {
        TevraTesterConfiguration c;
        c.endpoint = QUrl(service.root());
        c.apiKey = QStringLiteral("tester-key-0123456789");
        return c;
    }

    bool configure()
    {
        auto f = client->configure(configuration());
        // The wait comes first so that result(), which blocks on an unfinished future, is not
        // reached after a time-out.
        return tevraWait(f) && f.result().has_value();
    }

    template <typename T>
    TevraTesterResult<T> run(const QFuture<TevraTesterResult<T>>& future, int timeoutMs = 60000)
    {
        if (!tevraWait(future, timeoutMs))
            return tl::unexpected(TevraTesterError::invalidConfiguration(QStringLiteral("timed out")));
        return future.result();
    }

    // A file of `bytes` bytes (sparse when `sparse`) in the rig's folder.
    QUrl file(const QString& name, qint64 bytes, bool sparse = false, char fill = 'x')
    {
        const QString path = folder.path() + QStringLiteral("/picked/") + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // Resizing sets the length without writing the content, which keeps very large files
        // cheap; fill is ignored in that case.
        if (sparse)
            f.resize(bytes);
        else
            f.write(QByteArray(bytes, fill));
        f.close();
        return QUrl::fromLocalFile(path);
    }

    QStringList draftFolders() const
    {
        return QDir(draftRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    static TevraTesterReport report(const QString& title = QStringLiteral("Crash on run"))
    {
        // Dereferenced unchecked, so the title passed in must be one that make() accepts.
        return *TevraTesterReport::make(title, QStringLiteral("It crashed."), std::nullopt, std::nullopt, std::nullopt,
                                        TevraTesterPriority::p1);
    }
};

namespace QTest {
template <>
inline char* toString(const TevraTesterError& error)
{
    // QTest frees the returned text with delete[], so it has to be a qstrdup copy and not a
    // pointer into the temporary byte array.
    return qstrdup(error.errorDescription().toUtf8().constData());
}
}  // namespace QTest
