/*
 * Turns the telemetry library's values into their stored and wire forms and back, and supplies the
 * serial executor and log relay that run on it. Names, fields and properties are checked on the
 * way in, and a failed check comes back as a TevraError inside a TevraResult rather than as an
 * exception. An event is built by TevraEvent::make, which runs the field checks before it moves
 * anything into the result. TevraSerialQueue keeps its mutex, work list and flags in a shared
 * State, so its thread can outlive the object. TevraLog builds its text on the calling thread and
 * hands only the finished line to such a queue.
 */
#include "TevraCore.h"

#include <QHash>

#include "CorvelBundle.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTimeZone>

#include <cmath>
#include <future>
#include <utility>

QString TevraError::errorDescription() const
{
    // The cases without a branch here, invalidConfiguration, invalidField and invalidProperty,
    // carry their whole text in the message, so the default returns it unchanged.
    switch (kind) {
    case Case::invalidEventName:
        return QStringLiteral("Invalid or reserved custom event name: ") + message;
    case Case::notConfigured:
        return QStringLiteral("KoTevraLite is not configured");
    case Case::alreadyConfigured:
        return QStringLiteral("KoTevraLite is already configured");
    case Case::identityResolutionPending:
        return QStringLiteral("Tevra identity is waiting for the initial iCloud synchronization");
    case Case::staleIdentity:
        return QStringLiteral("The event was created with a replaced Tevra user identity");
    case Case::persistenceFailed:
        return QStringLiteral("KoTevraLite could not persist the event queue");
    default:
        return message;
    }
}

namespace {
// Both lists are indexed by the enum's integer value, so their order must follow the enum
// declarations in the header. A value added to an enum needs its text at the same position here,
// or at() goes out of range and the reverse lookup returns the wrong case.
const QStringList environmentRaw{QStringLiteral("production"), QStringLiteral("sandbox"), QStringLiteral("unknown")};
const QStringList channelRaw{QStringLiteral("tf"),           QStringLiteral("app_store"),
                             QStringLiteral("development"),  QStringLiteral("developer_id"),
                             QStringLiteral("ad_hoc"),       QStringLiteral("enterprise"),
                             QStringLiteral("unknown")};
}  // namespace

QString tevraEnvironmentRaw(TevraEnvironment environment)
{
    return environmentRaw.at(int(environment));
}

std::optional<TevraEnvironment> tevraEnvironmentFromRaw(const QString& raw)
{
    const qsizetype i = environmentRaw.indexOf(raw);
    // The position found is the enum value: "sandbox" is at index 1, which is
    // TevraEnvironment::sandbox. Text outside the list gives an empty optional, not the unknown
    // case, so the caller can tell the two apart.
    return i < 0 ? std::nullopt : std::optional(TevraEnvironment(i));
}

QString tevraDistributionChannelRaw(TevraDistributionChannel channel)
{
    return channelRaw.at(int(channel));
}

std::optional<TevraDistributionChannel> tevraDistributionChannelFromRaw(const QString& raw)
{
    const qsizetype i = channelRaw.indexOf(raw);
    return i < 0 ? std::nullopt : std::optional(TevraDistributionChannel(i));
}

bool tevraWholeMatch(const QString& pattern, const QString& text)
{
    // anchoredPattern wraps the pattern in a group before anchoring it, so an alternation such as
    // "a|b" is anchored as a whole and not just at its outer ends.
    const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern));
    return expression.match(text).hasMatch();
}

QJsonValue tevraPropertyJson(const TevraPropertyValue& value)
{
    if (const auto* s = std::get_if<QString>(&value))
        return *s;
    if (const auto* d = std::get_if<double>(&value))
        return *d;
    // Reached only when the value is neither text nor number. A fourth alternative in the variant
    // would make this std::get throw, so it needs its own branch above.
    return std::get<bool>(value);
}

TevraResult<TevraPropertyValue> tevraPropertyFromJson(const QJsonValue& value)
{
    if (value.isBool())
        return TevraPropertyValue(value.toBool());
    if (value.isDouble()) {
        if (!std::isfinite(value.toDouble()))
            return tl::unexpected(TevraError::invalidProperty(QStringLiteral("Numbers must be finite")));
        return TevraPropertyValue(value.toDouble());
    }
    if (value.isString())
        return TevraPropertyValue(value.toString());
    // Null, arrays, objects and undefined values end here; nothing is converted to text on the way
    // in.
    return tl::unexpected(
        TevraError::invalidProperty(QStringLiteral("Properties support only strings, numbers, and booleans")));
}

QJsonObject tevraPropertiesJson(const TevraProperties& properties)
{
    QJsonObject object;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        object.insert(it.key(), tevraPropertyJson(it.value()));
    return object;
}

// Stops at the first violation, in the map's key order, so a caller sees one problem at a time. An
// empty map passes, and so does an empty string value; an empty key does not.
TevraResult<void> validateTevraProperties(const TevraProperties& properties)
{
    if (properties.size() > 20)
        return tl::unexpected(TevraError::invalidProperty(QStringLiteral("At most 20 properties are allowed")));
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        if (it.key().isEmpty() || it.key().size() > 64)
            return tl::unexpected(
                TevraError::invalidProperty(QStringLiteral("Property keys must contain 1...64 UTF-16 code units")));
        // JSON has no form for infinity or NaN, and QJsonDocument would write null in their place,
        // which tevraPropertyFromJson then refuses to read back.
        if (const auto* d = std::get_if<double>(&it.value()); d && !std::isfinite(*d))
            return tl::unexpected(TevraError::invalidProperty(QStringLiteral("Numbers must be finite")));
        if (const auto* s = std::get_if<QString>(&it.value()); s && s->size() > 200)
            return tl::unexpected(TevraError::invalidProperty(
                QStringLiteral("String property values cannot exceed 200 UTF-16 code units")));
    }
    return {};
}

TevraResult<void> validateTevraFieldLength(const std::optional<QString>& value, const QString& field, int limit)
{
    // QString::size() counts UTF-16 code units, so a character outside the basic plane counts as
    // two: 100 such emoji fill a limit of 200. An absent value passes, as does one exactly at the
    // limit.
    if (value && value->size() > limit)
        return tl::unexpected(TevraError::invalidField(field + QStringLiteral(" exceeds ") + QString::number(limit) +
                                                       QStringLiteral(" UTF-16 code units")));
    return {};
}

TevraResult<void> validateTevraPrice(const std::optional<QString>& price)
{
    // The price stays decimal text, so no digits are lost to a double. "0.99" and "12" pass;
    // "01.5" fails on its leading zero, "1." and ".5" on a missing digit, and a sign is not
    // accepted.
    if (price && !tevraWholeMatch(QStringLiteral("(0|[1-9][0-9]{0,28})(\\.[0-9]{1,9})?"), *price))
        return tl::unexpected(
            TevraError::invalidField(QStringLiteral("price must have at most 29 integer and 9 fractional decimal digits")));
    return {};
}

TevraResult<void> validateTevraCurrency(const std::optional<QString>& currency)
{
    if (currency && !tevraWholeMatch(QStringLiteral("[A-Z]{3}"), *currency))
        return tl::unexpected(
            TevraError::invalidField(QStringLiteral("currency must contain exactly 3 uppercase letters")));
    return {};
}

const QStringList& TevraEventName::standardCatalog()
{
    static const QStringList names{
        QStringLiteral("first_launch"),        QStringLiteral("app_launch"),
        QStringLiteral("app_background"),      QStringLiteral("session_start"),
        QStringLiteral("session_end"),         QStringLiteral("paywall_shown"),
        QStringLiteral("paywall_dismissed"),   QStringLiteral("cta_tapped"),
        QStringLiteral("purchase_started"),    QStringLiteral("purchase_success"),
        QStringLiteral("purchase_failed"),     QStringLiteral("purchase_cancelled"),
        QStringLiteral("restore_started"),     QStringLiteral("restore_success"),
        QStringLiteral("restore_failed"),      QStringLiteral("subscription_expired"),
        QStringLiteral("deep_link_opened"),    QStringLiteral("onboarding_started"),
        QStringLiteral("onboarding_step"),     QStringLiteral("onboarding_completed"),
        QStringLiteral("onboarding_skipped"),  QStringLiteral("screen_view"),
        QStringLiteral("button_tapped"),       QStringLiteral("feature_used"),
        QStringLiteral("search_query"),        QStringLiteral("settings_changed"),
        QStringLiteral("error_occurred"),      QStringLiteral("custom_event"),
        QStringLiteral("push_permission_granted"), QStringLiteral("push_permission_denied"),
        QStringLiteral("push_delivered"),      QStringLiteral("push_opened"),
        QStringLiteral("winback_shown"),       QStringLiteral("winback_dismissed"),
    };
    return names;
}

const QStringList& TevraEventName::reservedNames()
{
    static const QStringList names{
        QStringLiteral("subscription_started"),        QStringLiteral("subscription_renewed"),
        QStringLiteral("subscription_renewal_failed"), QStringLiteral("subscription_refunded"),
        QStringLiteral("subscription_revoked"),        QStringLiteral("subscription_status_changed"),
        QStringLiteral("offer_redeemed"),              QStringLiteral("apple_notification"),
        QStringLiteral("apple_test"),                  QStringLiteral("identity_linked"),
    };
    return names;
}

bool TevraEventName::isStandard(const QString& raw)
{
    return standardCatalog().contains(raw);
}

std::optional<TevraEventName> TevraEventName::standard(const QString& raw)
{
    return isStandard(raw) ? std::optional(TevraEventName(raw)) : std::nullopt;
}

TevraResult<TevraEventName> TevraEventName::custom(const QString& name)
{
    // A name the app makes up must not collide with the catalogue or the reserved list, so
    // "app_launch" fails here although it is well formed. The pattern allows 1 to 64 characters,
    // starting with a lower-case letter.
    if (!tevraWholeMatch(QStringLiteral("[a-z][a-z0-9_]{0,63}"), name) || isStandard(name) ||
        reservedNames().contains(name))
        return tl::unexpected(TevraError::invalidEventName(name));
    return TevraEventName(name);
}

TevraResult<TevraEventName> TevraEventName::decode(const QString& name)
{
    // Differs from custom() in letting catalogue names through, because stored records hold
    // standard and custom names alike. Use custom() for names supplied by the app, or a catalogue
    // name would slip in as a custom one.
    if (!tevraWholeMatch(QStringLiteral("[a-z][a-z0-9_]{0,63}"), name) || reservedNames().contains(name))
        return tl::unexpected(TevraError::invalidEventName(name));
    return TevraEventName(name);
}

TevraResult<TevraEvent> TevraEvent::make(TevraEventName name, std::optional<QString> productID,
                                         std::optional<QString> transactionID,
                                         std::optional<QString> originalTransactionID,
                                         std::optional<QUuid> appAccountToken, std::optional<QString> price,
                                         std::optional<QString> currency, std::optional<TevraEnvironment> environment,
                                         TevraProperties properties)
{
    // The braced list evaluates all six checks first, and the loop then returns the first failure
    // in the order written. The arguments are only read here; the moves must stay below the loop,
    // or the checks would see emptied values.
    for (const TevraResult<void>& check :
         {validateTevraFieldLength(productID, QStringLiteral("product_id"), 200),
          validateTevraFieldLength(transactionID, QStringLiteral("transaction_id"), 200),
          validateTevraFieldLength(originalTransactionID, QStringLiteral("original_transaction_id"), 200),
          validateTevraPrice(price), validateTevraCurrency(currency), validateTevraProperties(properties)}) {
        if (!check)
            return tl::unexpected(check.error());
    }
    return TevraEvent{std::move(name),  std::move(productID), std::move(transactionID),
                      std::move(originalTransactionID), appAccountToken, std::move(price),
                      std::move(currency), environment, std::move(properties)};
}

TevraResult<TevraEvent> TevraEvent::custom(const QString& name, TevraProperties properties)
{
    // The name is checked before the properties, so when both are bad the error is about the name.
    TevraResult<TevraEventName> checked = TevraEventName::custom(name);
    if (!checked)
        return tl::unexpected(checked.error());
    return make(*checked, {}, {}, {}, {}, {}, {}, {}, std::move(properties));
}

QString tevraThreeNumberVersion(const QString& version)
{
    QStringList parts;
    for (const QString& part : version.split(QLatin1Char('.'))) {
        bool ok = false;
        const int n = part.toInt(&ok);
        parts.append(QString::number(ok ? n : 0));
        if (parts.size() == 3)
            break;
    }
    while (parts.size() < 3)
        parts.append(QStringLiteral("0"));
    return parts.join(QLatin1Char('.'));
}

namespace {
std::optional<QString> keptUnder50(const QString& text)
{
    // Text of exactly 50 code units is kept. Longer text is dropped rather than cut, so a
    // shortened version never passes for a real one.
    if (text.isEmpty() || text.size() > 50)
        return std::nullopt;
    return text;
}

QString smallFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty text, which the callers treat like a missing
    // one. The read stops at 16 KiB, so an unexpectedly large file cannot fill memory.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.read(16 * 1024)) : QString();
}
}  // namespace

TevraResult<TevraAppMetadata> TevraAppMetadata::current(const QString& sdkVersion)
{
    const QVariantMap& info = CorvelBundle::main().infoDictionary();
    const QString bundleID = info.value(QStringLiteral("CFBundleIdentifier")).toString();
    // The bundle identifier is the one required value here. The version fields may be absent, and
    // identifierForVendor is left unset.
    if (bundleID.isEmpty())
        return tl::unexpected(TevraError::invalidConfiguration(QStringLiteral("The host app has no bundle identifier")));
    TevraAppMetadata metadata;
    metadata.bundleID = bundleID;
    const TevraSystemFacts& system = TevraSystemFacts::current();
    metadata.platform = system.platform;
    metadata.appVersion = keptUnder50(info.value(QStringLiteral("CFBundleShortVersionString")).toString());
    metadata.buildNumber = keptUnder50(info.value(QStringLiteral("CFBundleVersion")).toString());
    metadata.sdkVersion = keptUnder50(sdkVersion);
    metadata.deviceFamily = system.deviceFamily;
    metadata.osVersion = keptUnder50(system.osVersion);
    return metadata;
}

TevraSystemFacts TevraSystemFacts::from(const QString& osRelease, const QString& debianVersion)
{
    QHash<QString, QString> fields;
    for (const QString& line : osRelease.split(u'\n')) {
        const qsizetype equals = line.indexOf(u'=');
        // Skips blank lines, comments and lines without a key, including one that starts with the
        // equals sign.
        if (equals <= 0 || line.startsWith(u'#'))
            continue;
        QString value = line.mid(equals + 1).trimmed();
        // Strips one pair of matching quotes, so NAME="Debian GNU/Linux" yields the bare name. The
        // size test keeps a value made of a single quote character from counting as both ends of a
        // pair.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        fields.insert(line.left(equals).trimmed(), value);
    }
    const QString name = fields.value(QStringLiteral("NAME"), QStringLiteral("Linux"));
    QString version = fields.value(QStringLiteral("VERSION_ID"));
    const QString point = debianVersion.trimmed();
    // On Debian the os-release version holds only the major number, so "12" is replaced by the
    // "12.4" of debian_version. Testing releases put a name such as "trixie/sid" there; its first
    // character is not a digit, so VERSION_ID stands, or the bare NAME if that is absent.
    if (fields.value(QStringLiteral("ID")) == QLatin1String("debian") && !point.isEmpty() && point.at(0).isDigit())
        version = point;
    return {QStringLiteral("linux"), QStringLiteral("other"),
            version.isEmpty() ? name : name + u' ' + version};
}

const TevraSystemFacts& TevraSystemFacts::current()
{
    // The static is initialised once, even when several threads arrive together, so the files are
    // read a single time and a system upgrade shows only after a restart.
    static const TevraSystemFacts facts = [] {
        QString release = smallFile(QStringLiteral("/etc/os-release"));
        if (release.isEmpty())
            release = smallFile(QStringLiteral("/usr/lib/os-release"));
        return from(release, smallFile(QStringLiteral("/etc/debian_version")));
    }();
    return facts;
}

QString TevraDataErasureError::errorDescription() const
{
    switch (kind) {
    case Case::rejected:
        return QStringLiteral("The server rejected data erasure (HTTP %1).").arg(statusCode);
    case Case::invalidReceipt:
        return QStringLiteral("The server did not confirm data erasure.");
    case Case::retryExhausted:
        break;
    }
    return QStringLiteral("Data erasure could not be completed after bounded retries.");
}

QByteArray tevraEncode(const QJsonObject& object)
{
    // QJsonObject keeps its keys sorted; compact form has no whitespace.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

namespace {
const QDateTime& referenceDate()
{
    // The fixed UTC zone keeps stored seconds independent of the machine's time zone.
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return date;
}
}  // namespace

double tevraReferenceSeconds(const QDateTime& date)
{
    // Millisecond precision: 1.5 s after the reference gives 1.5, and earlier dates give negative
    // numbers.
    return double(referenceDate().msecsTo(date)) / 1000.0;
}

QDateTime tevraDateFromReferenceSeconds(double seconds)
{
    // Rounds instead of truncating, because a decimal fraction times 1000 may land just below the
    // whole millisecond and would then come back one short.
    return referenceDate().addMSecs(qint64(std::llround(seconds * 1000.0)));
}

QString tevraISO8601(const QDateTime& date)
{
    return date.toUTC().toString(Qt::ISODateWithMs);
}

bool isUUIDv4Text(const QString& text)
{
    if (text.size() != 36)
        return false;
    const QUuid uuid = QUuid::fromString(text);
    if (uuid.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return false;
    // QUuid also reads braces; the 36-character form must be the bare one.
    for (int i : {8, 13, 18, 23})
        if (text.at(i) != QLatin1Char('-'))
            return false;
    const QString lower = text.toLower();
    // In the hyphenated form, index 14 holds the version digit and index 19 the variant digit, so
    // "xxxxxxxx-xxxx-4xxx-axxx-xxxxxxxxxxxx" has the right shape. Upper-case input passes too,
    // since the test runs on a lowered copy.
    return lower.at(14) == QLatin1Char('4') && QStringLiteral("89ab").contains(lower.at(19));
}

QString tevraUUIDText(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toLower();
}

// Accepts a UUID of any version, unlike isUUIDv4Text. The length test turns away the 38-character
// braced form that QUuid would read, and the null UUID counts as no value.
std::optional<QUuid> tevraUUIDFromText(const QString& text)
{
    if (text.size() != 36)
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(text);
    if (uuid.isNull())
        return std::nullopt;
    return uuid;
}

// The thread starts inside the initialiser list, so m_thread has to stay the last member declared:
// m_state must exist before the lambda copies it. The copy, not a pointer to this object, is what
// the thread works with.
TevraSerialQueue::TevraSerialQueue(QString label)
    : m_label(std::move(label))
    , m_state(std::make_shared<State>())
    , m_thread([state = m_state] { run(state); })
{
}

TevraSerialQueue::~TevraSerialQueue()
{
    {
        // The flag is set under the mutex so that the thread cannot test it, miss the change and
        // then sleep through the notification. Work already queued still runs before the thread
        // ends.
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->ready.notify_all();
    // Work may release the last owner of its own queue, which brings the destructor onto the
    // queue's thread. A thread cannot join itself, so it is detached and finishes with its own
    // share of the state.
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    else
        m_thread.join();
}

void TevraSerialQueue::async(std::function<void()> work)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->work.push_back(std::move(work));
    }
    m_state->ready.notify_one();
}

namespace {
// The state of the queue whose work this thread runs now, if any.
thread_local const void* t_runningQueue = nullptr;

// Marks the calling thread as running the given queue's work and restores the previous mark on
// leaving, also when the work throws. Keeping the outer value lets work on one queue call sync()
// on another.
struct RunningQueue {
    explicit RunningQueue(const void* queue)
        : outer(std::exchange(t_runningQueue, queue))
    {
    }
    ~RunningQueue() { t_runningQueue = outer; }
    const void* outer;
};
}  // namespace

void TevraSerialQueue::sync(const std::function<void()>& work)
{
    // Waiting here for work queued behind the current one would never end, so nested calls run
    // inline.
    if (isCurrent()) {
        work();
        return;
    }
    State& state = *m_state;
    {
        std::unique_lock lock(state.mutex);
        if (!state.busy && state.work.empty() && !state.stopping) {
            // Nothing queued before it and nothing running: the work runs
            // here, the queue's thread held off until it is done.
            state.busy = true;
            // The mutex is released while the work runs so that the work, or other threads, can
            // call async() on this queue; the busy flag alone holds the queue's thread back.
            lock.unlock();
            {
                const RunningQueue running(&state);
                work();
            }
            lock.lock();
            state.busy = false;
            lock.unlock();
            // Work added meanwhile has already sent its notification, and the thread went back to
            // sleep because busy was set. Without this second one that work would wait for the
            // next async() call.
            state.ready.notify_all();
            return;
        }
    }
    std::promise<void> done;
    // Capturing by reference is sound because this frame stays blocked until the promise is set.
    // Going through async() keeps the order: earlier work finishes first.
    async([&] {
        work();
        done.set_value();
    });
    done.get_future().wait();
}

bool TevraSerialQueue::isCurrent() const
{
    // The thread-local mark also covers a caller that was lent an idle queue and runs its work on
    // another thread, which the thread id alone would miss.
    return t_runningQueue == m_state.get() || m_thread.get_id() == std::this_thread::get_id();
}

void TevraSerialQueue::run(const std::shared_ptr<State>& shared)
{
    State& state = *shared;
    const RunningQueue running(&state);
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(state.mutex);
            // Wakes for two reasons: there is work and nobody else is running any, or the queue is
            // stopping with nothing left. An empty list after the wait therefore means it is time
            // to end.
            state.ready.wait(lock, [&] { return (state.stopping && state.work.empty()) || (!state.work.empty() && !state.busy); });
            if (state.work.empty())
                return;
            // The item is taken out and the lock dropped before it runs, so work can queue more
            // work without deadlock. Setting busy first stops a sync() caller from taking the
            // queue as idle.
            work = std::move(state.work.front());
            state.work.pop_front();
            state.busy = true;
        }
        work();
        // Let go of what the work held (it may end the queue) before the
        // next wait, which only needs the shared state.
        work = nullptr;
        {
            std::lock_guard lock(state.mutex);
            state.busy = false;
        }
    }
}

TevraLog::TevraLog(std::shared_ptr<TALog> logger)
    : m_logger(std::move(logger))
{
    // The delivery queue, and so its thread, exists only with a logger. Copies of the log share
    // it, which keeps lines from several holders in one order.
    if (m_logger)
        m_delivery = std::make_shared<TevraSerialQueue>(QStringLiteral("tevralite.log"));
}

void TevraLog::debug(const std::function<QString()>& message) const
{
    if (!m_logger)
        return;
    // The capture calls message() on the calling thread, before the hand-over, so the closure may
    // read the caller's state without a lock. The captured logger stays alive until the line is
    // delivered.
    m_delivery->async([logger = m_logger, text = message()] { logger->debug(text); });
}

void TevraLog::info(const std::function<QString()>& message) const
{
    if (!m_logger)
        return;
    m_delivery->async([logger = m_logger, text = message()] { logger->info(text); });
}

void TevraLog::error(const std::function<QString()>& message) const
{
    if (!m_logger)
        return;
    m_delivery->async([logger = m_logger, text = message()] { logger->error(text); });
}

void TevraLog::drain() const
{
    if (m_delivery)
        m_delivery->sync([] {});
}
