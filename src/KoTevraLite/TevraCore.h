#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QUuid>

#include <tl/expected.hpp>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

// The telemetry library's shared values: its error type, the event model,
// the property values, the JSON rules every body and file follows, the log
// relay and the serial executors its state lives on.

struct TevraError {
    enum class Case {
        invalidConfiguration,
        invalidEventName,
        invalidField,
        invalidProperty,
        notConfigured,
        alreadyConfigured,
        identityResolutionPending,
        staleIdentity,
        persistenceFailed,
    };
    Case kind = Case::notConfigured;
    QString message;  // the payload of the cases that carry one

    static TevraError invalidConfiguration(QString m) { return {Case::invalidConfiguration, std::move(m)}; }
    static TevraError invalidEventName(QString name) { return {Case::invalidEventName, std::move(name)}; }
    static TevraError invalidField(QString m) { return {Case::invalidField, std::move(m)}; }
    static TevraError invalidProperty(QString m) { return {Case::invalidProperty, std::move(m)}; }
    static TevraError notConfigured() { return {Case::notConfigured, {}}; }
    static TevraError alreadyConfigured() { return {Case::alreadyConfigured, {}}; }
    static TevraError staleIdentity() { return {Case::staleIdentity, {}}; }
    static TevraError persistenceFailed() { return {Case::persistenceFailed, {}}; }

    QString errorDescription() const;
    bool operator==(const TevraError&) const = default;
};

template <typename T>
using TevraResult = tl::expected<T, TevraError>;

enum class TevraEnvironment { production, sandbox, unknown };
QString tevraEnvironmentRaw(TevraEnvironment environment);
std::optional<TevraEnvironment> tevraEnvironmentFromRaw(const QString& raw);

enum class TevraDistributionChannel { testFlight, appStore, development, developerID, adHoc, enterprise, unknown };
QString tevraDistributionChannelRaw(TevraDistributionChannel channel);
std::optional<TevraDistributionChannel> tevraDistributionChannelFromRaw(const QString& raw);

// A string, a finite number or a boolean; on the wire the bare JSON value.
using TevraPropertyValue = std::variant<QString, double, bool>;
using TevraProperties = QMap<QString, TevraPropertyValue>;
QJsonValue tevraPropertyJson(const TevraPropertyValue& value);
TevraResult<TevraPropertyValue> tevraPropertyFromJson(const QJsonValue& value);
TevraResult<void> validateTevraProperties(const TevraProperties& properties);
TevraResult<void> validateTevraFieldLength(const std::optional<QString>& value, const QString& field, int limit);
QJsonObject tevraPropertiesJson(const TevraProperties& properties);

// The whole text must match: "^…$" alone lets "abc\n" through.
bool tevraWholeMatch(const QString& pattern, const QString& text);

class TevraEventName {
public:
    QString rawValue() const { return m_raw; }
    static TevraEventName firstLaunch() { return TevraEventName(QStringLiteral("first_launch")); }
    static TevraEventName appLaunch() { return TevraEventName(QStringLiteral("app_launch")); }
    static TevraEventName appBackground() { return TevraEventName(QStringLiteral("app_background")); }
    static TevraEventName sessionStart() { return TevraEventName(QStringLiteral("session_start")); }
    static TevraEventName sessionEnd() { return TevraEventName(QStringLiteral("session_end")); }
    static TevraEventName purchaseSuccess() { return TevraEventName(QStringLiteral("purchase_success")); }
    static TevraEventName customEvent() { return TevraEventName(QStringLiteral("custom_event")); }
    static const QStringList& standardCatalog();
    static const QStringList& reservedNames();
    static bool isStandard(const QString& raw);
    static TevraResult<TevraEventName> custom(const QString& name);
    // A name read back from JSON: standard names pass, reserved ones do not.
    static TevraResult<TevraEventName> decode(const QString& name);
    // A catalogue name by its raw text (empty when it is not one).
    static std::optional<TevraEventName> standard(const QString& raw);
    bool operator==(const TevraEventName&) const = default;

private:
    explicit TevraEventName(QString raw) : m_raw(std::move(raw)) {}
    QString m_raw;
};

struct TevraEvent {
    TevraEventName name = TevraEventName::customEvent();
    std::optional<QString> productID;
    std::optional<QString> transactionID;
    std::optional<QString> originalTransactionID;
    std::optional<QUuid> appAccountToken;
    std::optional<QString> price;
    std::optional<QString> currency;
    std::optional<TevraEnvironment> environment;
    TevraProperties properties;

    static TevraResult<TevraEvent> make(TevraEventName name, std::optional<QString> productID = {},
                                        std::optional<QString> transactionID = {},
                                        std::optional<QString> originalTransactionID = {},
                                        std::optional<QUuid> appAccountToken = {}, std::optional<QString> price = {},
                                        std::optional<QString> currency = {},
                                        std::optional<TevraEnvironment> environment = {},
                                        TevraProperties properties = {});
    static TevraResult<TevraEvent> custom(const QString& name, TevraProperties properties);
};
TevraResult<void> validateTevraPrice(const std::optional<QString>& price);
TevraResult<void> validateTevraCurrency(const std::optional<QString>& currency);

// One tracked event as it travels: the JSON object of its wire record. The
// queue reads its "event_id", "user_id" and "event_name" and carries the rest.
struct TevraEventPayload {
    QJsonObject json;
    QString eventId() const { return json.value(QLatin1String("event_id")).toString(); }
    QString userId() const { return json.value(QLatin1String("user_id")).toString(); }
    QString eventName() const { return json.value(QLatin1String("event_name")).toString(); }
};

struct TevraAppMetadata {
    QString bundleID;
    QString platform;
    std::optional<QString> appVersion;
    std::optional<QString> buildNumber;
    std::optional<QString> sdkVersion;
    std::optional<QString> deviceFamily;
    std::optional<QString> osVersion;
    std::optional<QString> identifierForVendor;

    // The running application's: the main bundle's identifier and versions
    // and the system's facts (`TevraSystemFacts::current()`).
    static TevraResult<TevraAppMetadata> current(const QString& sdkVersion);
};
// "12" → "12.0.0", "12.4" → "12.4.0": the distribution's version as three numbers.
QString tevraThreeNumberVersion(const QString& version);

// What events and tester contexts say of the system: "linux", the device
// family "other" (the families are "iphone", "ipad", "mac", "other") and
// the distribution with its version ("Debian GNU/Linux 12.4").
struct TevraSystemFacts {
    QString platform;
    QString deviceFamily;
    QString osVersion;

    // From the texts of /etc/os-release and /etc/debian_version (Debian's
    // point release is the version its users read).
    static TevraSystemFacts from(const QString& osRelease, const QString& debianVersion);
    // This machine's, read once.
    static const TevraSystemFacts& current();
};

struct TevraDataErasureReceipt {
    bool deleted = false;
};
struct TevraDataErasureError {
    enum class Case { rejected, invalidReceipt, retryExhausted };
    Case kind = Case::invalidReceipt;
    int statusCode = 0;
    QString errorDescription() const;
};

// The library's JSON form: snake_case keys (the records write them so),
// sorted, compact; dates as seconds since 2001-01-01.
QByteArray tevraEncode(const QJsonObject& object);
double tevraReferenceSeconds(const QDateTime& date);
QDateTime tevraDateFromReferenceSeconds(double seconds);
QString tevraISO8601(const QDateTime& date);  // with milliseconds, UTC, "Z"

// The lower-case text of a version-4 UUID, and the test every identifier passes.
bool isUUIDv4Text(const QString& text);
QString tevraUUIDText(const QUuid& uuid);
std::optional<QUuid> tevraUUIDFromText(const QString& text);

// A serial executor: one thread running the submitted work in order.
class TevraSerialQueue {
public:
    explicit TevraSerialQueue(QString label);
    ~TevraSerialQueue();
    TevraSerialQueue(const TevraSerialQueue&) = delete;
    TevraSerialQueue& operator=(const TevraSerialQueue&) = delete;

    QString label() const { return m_label; }
    void async(std::function<void()> work);
    // Runs `work` on the queue and waits. An idle queue lends itself to the
    // caller, which runs the work at once on its own thread (no thread
    // switch); inline too when already on the queue.
    void sync(const std::function<void()>& work);
    bool isCurrent() const;

private:
    // What the queue's thread waits on, shared with it: work running on the
    // thread may let go of the queue's last owner, and the thread then still
    // finishes the queued work after the queue itself is gone.
    struct State {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<std::function<void()>> work;
        // Some thread, the queue's or a lending caller's, is running work.
        bool busy = false;
        bool stopping = false;
    };
    static void run(const std::shared_ptr<State>& state);
    QString m_label;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

// The host's logger.
class TALog {
public:
    virtual ~TALog() = default;
    virtual void debug(const QString& message) = 0;
    virtual void info(const QString& message) = 0;
    virtual void error(const QString& message) = 0;
};

// The library's log relay: lines reach the host on "tevralite.log", in order,
// never on the caller's thread; without a logger nothing is built or sent.
class TevraLog {
public:
    explicit TevraLog(std::shared_ptr<TALog> logger = {});
    bool hasLogger() const { return bool(m_logger); }
    void debug(const std::function<QString()>& message) const;
    void info(const std::function<QString()>& message) const;
    void error(const std::function<QString()>& message) const;
    // Waits for the lines handed over so far (tests).
    void drain() const;

private:
    std::shared_ptr<TALog> m_logger;
    std::shared_ptr<TevraSerialQueue> m_delivery;
};
