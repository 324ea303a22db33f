/*
 * Supplies test doubles for the facade's collaborators and a rig that wires them together. The rig
 * owns each double through a shared pointer and hands the same pointers to the facade, so a test
 * can change or read them while the facade runs. Time moves and retries run when the test asks for
 * it, while requests go through the QtNetwork transport and the queue and identity storages are
 * the file-based ones. Clock, scheduler, logger and key-value store lock a mutex around their
 * state; the keychain and the memory queue storage do not.
 */
#pragma once

#include "CorvelTest.h"
#include "KoTevraLite.h"
#include "TevraFakeService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QTimeZone>
#include <QTest>

// Fakes the library's collaborators are replaced with in tests.

class TevraManualClock : public TevraClock {
public:
    QDateTime now() const override
    {
        QMutexLocker lock(&m_mutex);
        return m_now;
    }
    double uptime() const override
    {
        QMutexLocker lock(&m_mutex);
        return m_uptime;
    }
    // Moves both readings under one lock. The wall time is cut to whole milliseconds and the
    // uptime is not: advance(0.0005) adds 0 ms to m_now but 0.0005 to m_uptime.
    void advance(double seconds)
    {
        QMutexLocker lock(&m_mutex);
        m_now = m_now.addMSecs(qint64(seconds * 1000));
        m_uptime += seconds;
    }

private:
    mutable QMutex m_mutex;
    // A fixed UTC start keeps results independent of the machine's date and time zone.
    QDateTime m_now = QDateTime(QDate(2026, 5, 1), QTime(12, 0), QTimeZone::utc());
    double m_uptime = 1000;
};

// Keeps the retry timers; the test fires them.
class TevraManualScheduler : public TevraRetryScheduler {
public:
    // Nothing runs here, and advancing TevraManualClock does not fire anything either; the action
    // waits for fireNext().
    void schedule(double seconds, std::function<void()> action) override
    {
        QMutexLocker lock(&m_mutex);
        m_delays.append(seconds);
        m_actions.append(std::move(action));
    }
    // The history of requested delays, which fireNext() does not shorten. After two schedule()
    // calls and one fireNext(), delays() holds two entries and pending() is 1.
    QList<double> delays() const
    {
        QMutexLocker lock(&m_mutex);
        return m_delays;
    }
    int pending() const
    {
        QMutexLocker lock(&m_mutex);
        return int(m_actions.size());
    }
    // Runs the action scheduled first, whatever its delay: with 5 s scheduled before 1 s, the 5 s
    // action runs first. Does nothing when none is waiting.
    void fireNext()
    {
        std::function<void()> action;
        {
            QMutexLocker lock(&m_mutex);
            if (m_actions.isEmpty())
                return;
            action = m_actions.takeFirst();
        }
        // Called after the lock is released. The mutex is not recursive, so an action that
        // schedules its next retry would otherwise deadlock in schedule().
        action();
    }

private:
    mutable QMutex m_mutex;
    QList<double> m_delays;
    QList<std::function<void()>> m_actions;
};

class TevraRecordingLogger : public TALog {
public:
    void debug(const QString& m) override { add(QStringLiteral("debug: ") + m); }
    void info(const QString& m) override { add(QStringLiteral("info: ") + m); }
    void error(const QString& m) override { add(QStringLiteral("error: ") + m); }
    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    // Compares whole lines including the level prefix, so "error: x" is found but "x" alone is
    // not.
    bool has(const QString& line) const { return lines().contains(line); }

private:
    void add(const QString& line)
    {
        QMutexLocker lock(&m_mutex);
        m_lines.append(line);
    }
    mutable QMutex m_mutex;
    QStringList m_lines;
};

class TevraMemoryStore : public TevraKeyValueStore {
public:
    std::optional<bool> boolValue(const QString& key) const override
    {
        QMutexLocker lock(&m_mutex);
        // The type is checked because QVariant would convert: a stored string "true" must read as
        // no bool here, not as true.
        if (!m_values.contains(key) || m_values.value(key).typeId() != QMetaType::Bool)
            return std::nullopt;
        return m_values.value(key).toBool();
    }
    void setBool(bool value, const QString& key) override
    {
        QMutexLocker lock(&m_mutex);
        // Both kinds of value share one map, so this also replaces a string under the same key,
        // and string() then returns nullopt for it.
        m_values.insert(key, value);
    }
    std::optional<QString> string(const QString& key) const override
    {
        QMutexLocker lock(&m_mutex);
        if (!m_values.contains(key) || m_values.value(key).typeId() != QMetaType::QString)
            return std::nullopt;
        return m_values.value(key).toString();
    }
    void setString(const QString& value, const QString& key) override
    {
        QMutexLocker lock(&m_mutex);
        m_values.insert(key, value);
    }

private:
    mutable QMutex m_mutex;
    QVariantMap m_values;
};

// A platform with two keychains: the data-protection one (when entitled)
// and the file-based one; writes to either may be made to fail.
class TevraTwoStoreKeychain : public TevraKeychain {
public:
    bool entitled = true;
    // Makes update() and add() return before they touch a map, so the old values stay readable.
    bool failWrites = false;
    QMap<QString, QByteArray> modern;  // "service/account"
    QMap<QString, QByteArray> legacy;

    Status copyMatching(const Query& q, QByteArray* data) override
    {
        // Comes before the lookup: without the entitlement the answer is missingEntitlement even
        // when the item does not exist.
        if (q.dataProtection && !entitled)
            return missingEntitlement;
        const auto& store = q.dataProtection ? modern : legacy;
        const QString key = q.service + QLatin1Char('/') + q.account;
        if (!store.contains(key))
            return itemNotFound;
        // A null pointer asks only whether the item exists.
        if (data)
            *data = store.value(key);
        return success;
    }
    // Changes an existing item only; for an absent one it returns itemNotFound and leaves the
    // creation to add().
    Status update(const Query& q, const QByteArray& data) override
    {
        if (failWrites)
            return failure;
        auto& store = q.dataProtection ? modern : legacy;
        const QString key = q.service + QLatin1Char('/') + q.account;
        if (!store.contains(key))
            return itemNotFound;
        store[key] = data;
        return success;
    }
    // Overwrites an item that is already there and reports success, with no status for duplicates.
    Status add(const Query& q, const QByteArray& data) override
    {
        if (failWrites)
            return failure;
        (q.dataProtection ? modern : legacy)[q.service + QLatin1Char('/') + q.account] = data;
        return success;
    }
    Status remove(const Query& q) override
    {
        auto& store = q.dataProtection ? modern : legacy;
        return store.remove(q.service + QLatin1Char('/') + q.account) ? success : itemNotFound;
    }
};

class TevraMemoryQueueStorage : public TevraQueueStorage {
public:
    // nullopt means nothing is saved, which load() keeps apart from an empty array.
    std::optional<QByteArray> bytes;
    bool failSave = false;
    tl::expected<std::optional<QByteArray>, QString> load() override { return bytes; }
    // A failed save leaves the earlier bytes in place, so a later load() still returns them.
    tl::expected<void, QString> save(const QByteArray& b) override
    {
        if (failSave)
            return tl::unexpected(QStringLiteral("disk full"));
        bytes = b;
        return {};
    }
    tl::expected<void, QString> clear() override
    {
        bytes.reset();
        return {};
    }
};

// The fake collaborators of a facade talking to `service`.
struct TevraTestRig {
    std::shared_ptr<TevraFakeService> service = std::make_shared<TevraFakeService>();
    std::shared_ptr<TevraManualClock> clock = std::make_shared<TevraManualClock>();
    std::shared_ptr<TevraManualScheduler> scheduler = std::make_shared<TevraManualScheduler>();
    std::shared_ptr<TevraMemoryStore> store = std::make_shared<TevraMemoryStore>();
    std::shared_ptr<TevraTwoStoreKeychain> keychain = std::make_shared<TevraTwoStoreKeychain>();
    std::shared_ptr<TevraCloudKeyValueStore> cloud = std::make_shared<TevraCloudKeyValueStore>(false);
    std::shared_ptr<TevraRecordingLogger> logger = std::make_shared<TevraRecordingLogger>();
    std::shared_ptr<QtNetworkTevraTransport> transport =
        std::make_shared<QtNetworkTevraTransport>(TevraFakeService::clientConfiguration());
    // The seconds passed to the sleep collaborator, in call order. It returns at once, so waits
    // cost the test no time.
    QList<double> sleeps;
    // Read again at each isAppForeground call, so a test may flip it while the facade is running.
    bool foreground = true;
    // Each rig its own files.
    QString bundleID = QStringLiteral("com.corvel.test/") + QUuid::createUuid().toString(QUuid::WithoutBraces);

    // The foreground and sleep lambdas capture this, so the rig must stay at its address and
    // outlive whatever uses the result. A second call hands out the same store, keychain and cloud
    // with a new vault over them.
    KoTevraLite::Collaborators collaborators()
    {
        KoTevraLite::Collaborators c;
        c.transport = transport;
        c.scheduler = scheduler;
        c.keyValueStore = store;
        c.cloud = cloud;
        c.identityVault = std::make_shared<DefaultTevraIdentityVault>(cloud, keychain, QStringLiteral("com.tevra.analytics"));
        c.clock = clock;
        c.uuid = [] { return QUuid::createUuid(); };
        // Copies bundleID now; a later change to the member does not reach this provider.
        c.metadataProvider = [id = bundleID] {
            TevraAppMetadata m;
            m.bundleID = id;
            m.platform = QStringLiteral("macos");
            m.appVersion = QStringLiteral("1.0");
            m.sdkVersion = KoTevraLite::sdkVersion;
            m.deviceFamily = QStringLiteral("mac");
            m.osVersion = QStringLiteral("12.4.0");
            return TevraResult<TevraAppMetadata>(m);
        };
        c.queueStorageFactory = [](const QString& id) -> TevraResult<std::shared_ptr<TevraQueueStorage>> {
            auto s = FileTevraQueueStorage::make(id);
            if (!s)
                return tl::unexpected(s.error());
            return std::shared_ptr<TevraQueueStorage>(*s);
        };
        c.identityStorageFactory = [](const QString& id) -> TevraResult<std::shared_ptr<TevraIdentityStorage>> {
            auto s = FileTevraIdentityStorage::make(id);
            if (!s)
                return tl::unexpected(s.error());
            return std::shared_ptr<TevraIdentityStorage>(*s);
        };
        c.isAppForeground = [this] { return foreground; };
        c.distributionChannelProvider = [] { return TevraDistributionChannel::unknown; };
        c.sleep = [this](double s) { sleeps.append(s); };
        return c;
    }

    // Returns a fresh value that the caller may extend before configure(), as ComposerRig does
    // with a log provider. Its channel, developerID, differs from the provider's unknown, so a
    // reported channel shows which source was used.
    TevraConfiguration configuration()
    {
        TevraConfiguration c;
        c.endpoint = QUrl(service->root());
        c.apiKey = QStringLiteral("test-key");
        c.distributionChannel = TevraDistributionChannel::developerID;
        c.keychainService = QStringLiteral("com.tevra.analytics.tester");
        c.logger = logger;
        return c;
    }
};

// acceptedBody(2) gives {"accepted":2}.
inline QByteArray acceptedBody(int n)
{
    return QByteArray("{\"accepted\":") + QByteArray::number(n) + "}";
}

// A body that is not a JSON object, or has no "events" array, gives an empty array, so a reply
// built from its size says 0 accepted.
inline QJsonArray batchEvents(const TevraFakeService::Request& request)
{
    return QJsonDocument::fromJson(request.body).object().value(QLatin1String("events")).toArray();
}
