/*
 * Finds, validates and stores two UUID v4 identities, one for the user and one for the
 * installation. A user id comes from the current selection, then the cloud, the keychain or the
 * preferences, and a cloud copy may replace an automatic choice but not one made by the host. The
 * winner is written back through a vault that hides which keychain store answers and whether a
 * cloud account exists. Waiting for the cloud blocks, so it happens outside the identity lock and
 * the state is read again afterwards. The installation id never goes to the cloud; a stored file
 * record is its last source before a fresh one is made.
 */
#include "TevraIdentity.h"

#include <QJsonDocument>
#include <QStringDecoder>

#include <future>

bool TevraCloudKeyValueStore::hasIdentityToken() const
{
    std::lock_guard lock(m_mutex);
    return m_hasAccount;
}

std::optional<QString> TevraCloudKeyValueStore::string(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    if (!m_values.contains(key))
        return std::nullopt;
    return m_values.value(key);
}

void TevraCloudKeyValueStore::setString(const QString& value, const QString& key)
{
    std::lock_guard lock(m_mutex);
    m_values.insert(key, value);
}

// Tokens count up and are not reused after a removal, so an old token cannot remove somebody
// else's observer.
int TevraCloudKeyValueStore::addObserver(Observer observer)
{
    std::lock_guard lock(m_mutex);
    const int token = m_nextToken++;
    m_observers.emplace(token, std::move(observer));
    return token;
}

void TevraCloudKeyValueStore::removeObserver(int token)
{
    std::lock_guard lock(m_mutex);
    m_observers.erase(token);
}

void TevraCloudKeyValueStore::postExternalChange(int reason, const QStringList& changedKeys)
{
    // The observers are copied under the lock and called without it, because the mutex is not
    // recursive and an observer may itself add or remove observers. The price is that an observer
    // removed after the copy can still be called once.
    std::vector<Observer> observers;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [token, observer] : m_observers)
            observers.push_back(observer);
    }
    for (const Observer& observer : observers)
        observer(reason, changedKeys);
}

void TevraCloudKeyValueStore::setHasAccount(bool hasAccount)
{
    std::lock_guard lock(m_mutex);
    m_hasAccount = hasAccount;
}

DefaultTevraIdentityVault::DefaultTevraIdentityVault(std::shared_ptr<TevraCloudKeyValueStore> cloud,
                                                     std::shared_ptr<TevraKeychain> keychain, QString keychainService)
    : m_cloud(std::move(cloud))
    , m_keychain(std::move(keychain))
    , m_keychainService(std::move(keychainService))
{
}

void DefaultTevraIdentityVault::setKeychainService(const QString& service)
{
    std::lock_guard lock(m_mutex);
    m_keychainService = service;
}

QString DefaultTevraIdentityVault::keychainService() const
{
    std::lock_guard lock(m_mutex);
    return m_keychainService;
}

bool DefaultTevraIdentityVault::isCloudAvailable()
{
    return m_cloud->hasIdentityToken() && m_cloud->synchronize();
}

std::optional<QString> DefaultTevraIdentityVault::cloudString(const QString& key)
{
    return m_cloud->string(key);
}

// Without an account the value is dropped silently, and nothing tells the caller so. The second
// synchronize hands over the value just stored.
void DefaultTevraIdentityVault::setCloudString(const QString& value, const QString& key)
{
    if (!m_cloud->hasIdentityToken() || !m_cloud->synchronize())
        return;
    m_cloud->setString(value, key);
    m_cloud->synchronize();
}

// Turns the store's change callbacks into a blocking wait. True means a matching change arrived in
// time; false means no account, or that the time ran out.
bool DefaultTevraIdentityVault::waitForCloudSynchronization(const QString& key, double timeout)
{
    if (!m_cloud->hasIdentityToken() || !m_cloud->synchronize())
        return false;
    // One waiter: the first of a matching change and the time-out decides.
    struct Waiter {
        std::mutex lock;
        std::condition_variable done;
        // Empty while undecided; once set it does not change.
        std::optional<bool> result;
    };
    // Shared with the observer rather than kept on the stack: postExternalChange calls copies of
    // the observers, so one may still run after removeObserver and after this method has returned.
    auto waiter = std::make_shared<Waiter>();
    // An initial sync counts whatever keys it lists, since it may well bring no value for this
    // one. With another reason the key itself must be listed, so a change to an unrelated key does
    // not end the wait.
    const int token = m_cloud->addObserver([waiter, key](int reason, const QStringList& keys) {
        if (reason != TevraCloudKeyValueStore::initialSyncChange && !keys.contains(key))
            return;
        std::lock_guard lock(waiter->lock);
        if (!waiter->result)
            waiter->result = true;
        waiter->done.notify_all();
    });
    bool result = false;
    {
        std::unique_lock lock(waiter->lock);
        // The predicate also covers a change that came between addObserver and this line, and it
        // ignores spurious wake-ups.
        waiter->done.wait_for(lock, std::chrono::duration<double>(timeout), [&] { return waiter->result.has_value(); });
        // Recording the time-out under the lock makes it final: a late change finds a result and
        // leaves it alone.
        if (!waiter->result)
            waiter->result = false;
        result = *waiter->result;
    }
    m_cloud->removeObserver(token);
    return result;
}

// The callback gets no reason or keys, so it has to read the store again. It runs on whichever
// thread posts the change.
int DefaultTevraIdentityVault::observeExternalChanges(std::function<void()> callback)
{
    return m_cloud->addObserver([callback](int, const QStringList&) { callback(); });
}

// Probes once and remembers the answer, negative ones included, for the life of the vault.
bool DefaultTevraIdentityVault::dataProtectionAvailable()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_dataProtectionAvailable)
            return *m_dataProtectionAvailable;
    }
    // Probed with m_mutex released, because keychainService() takes the same mutex. Two threads
    // may both probe at first; each then stores its own answer.
    const TevraKeychain::Query probe{keychainService(), QStringLiteral("tevra.keychain.probe"), true};
    const TevraKeychain::Status status = m_keychain->copyMatching(probe, nullptr);
    // A missing item is the expected answer to the probe and proves that the store can be reached.
    // Other statuses, such as missingEntitlement, mean the plain store has to be used.
    const bool available = status == TevraKeychain::success || status == TevraKeychain::itemNotFound;
    std::lock_guard lock(m_mutex);
    m_dataProtectionAvailable = available;
    return available;
}

// Locks m_mutex inside both calls, so it must not be called with that mutex held. With legacy true
// the data-protection store is not even probed.
TevraKeychain::Query DefaultTevraIdentityVault::baseQuery(const QString& account, bool legacy)
{
    return {keychainService(), account, !legacy && dataProtectionAvailable()};
}

// Updates first and adds only when there was nothing to update, so an existing item is replaced
// rather than duplicated. Other failures are reported without trying to add.
bool DefaultTevraIdentityVault::setKeychainString(const QString& value, const QString& account)
{
    const QByteArray bytes = value.toUtf8();
    const TevraKeychain::Query query = baseQuery(account, false);
    const TevraKeychain::Status status = m_keychain->update(query, bytes);
    if (status == TevraKeychain::success)
        return true;
    if (status == TevraKeychain::itemNotFound)
        return m_keychain->add(query, bytes) == TevraKeychain::success;
    return false;
}

// An item that was already absent counts as removed, so repeating the call is harmless.
bool DefaultTevraIdentityVault::removeKeychainString(const QString& account)
{
    const TevraKeychain::Status status = m_keychain->remove(baseQuery(account, false));
    return status == TevraKeychain::success || status == TevraKeychain::itemNotFound;
}

// Reads the preferred store, then the legacy one, and moves a legacy value across on the way.
// Bytes that are not valid UTF-8 are treated as no value.
std::optional<QString> DefaultTevraIdentityVault::keychainString(const QString& account)
{
    auto decode = [](const QByteArray& bytes) -> std::optional<QString> {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8(bytes);
        if (utf8.hasError())
            return std::nullopt;
        return text;
    };
    QByteArray data;
    // An item that is found but cannot be decoded does not end the search; the legacy store is
    // still asked.
    if (m_keychain->copyMatching(baseQuery(account, false), &data) == TevraKeychain::success)
        if (std::optional<QString> text = decode(data))
            return text;
    // Without data protection the query above already went to the plain store, so a legacy query
    // would only repeat it.
    if (!dataProtectionAvailable())
        return std::nullopt;
    QByteArray legacyData;
    if (m_keychain->copyMatching(baseQuery(account, true), &legacyData) != TevraKeychain::success)
        return std::nullopt;
    std::optional<QString> legacy = decode(legacyData);
    if (!legacy)
        return std::nullopt;
    // The legacy item goes only once its value is stored in the new place. If that write fails it
    // stays, and the next read tries the move again.
    if (setKeychainString(*legacy, account))
        m_keychain->remove(baseQuery(account, true));
    return legacy;
}

namespace {
// Lower case is the one stored form, which lets ids be compared as plain strings, as
// cloudUserIDCandidate does.
std::optional<QString> validLower(const std::optional<QString>& text)
{
    if (!text || !isUUIDv4Text(*text))
        return std::nullopt;
    return text->toLower();
}

// Writes the form that parseSelection reads back, a source name, a colon and the id. The two must
// change together.
QString selectionText(const TevraUserIdentity::Selection& selection)
{
    return (selection.source == TevraUserIdentity::SelectionSource::host ? QStringLiteral("host:")
                                                                         : QStringLiteral("automatic:")) +
           selection.value;
}
}  // namespace

TevraUserIdentity::TevraUserIdentity(std::shared_ptr<TevraKeyValueStore> preferences,
                                     std::shared_ptr<TevraIdentityVault> vault, TevraUUIDSource uuid)
    : m_preferences(std::move(preferences))
    , m_vault(std::move(vault))
    , m_uuid(std::move(uuid))
{
}

// Accepts only what selectionText can produce, apart from upper case in the id, which is lowered.
// Anything else counts as no selection, so a damaged entry falls through to the next source.
std::optional<TevraUserIdentity::Selection> TevraUserIdentity::parseSelection(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const qsizetype colon = text->indexOf(QLatin1Char(':'));
    // Catches a missing colon (-1), an empty source (0) and an empty value. For "host:" the colon
    // is at 4 and the size is 5, so it is refused.
    if (colon <= 0 || colon == text->size() - 1)
        return std::nullopt;
    const QString source = text->left(colon);
    const QString value = text->mid(colon + 1);
    if ((source != QStringLiteral("automatic") && source != QStringLiteral("host")) || !isUUIDv4Text(value))
        return std::nullopt;
    return Selection{value.toLower(), source == QStringLiteral("host") ? SelectionSource::host : SelectionSource::automatic};
}

// The choice made in this run wins over both stored copies. A stored one is returned without being
// put in m_selected, and resolvedUserID relies on that to tell the two apart.
std::optional<TevraUserIdentity::Selection> TevraUserIdentity::currentSelection()
{
    if (m_selected)
        return m_selected;
    if (auto s = parseSelection(m_vault->keychainString(selectionKey)))
        return s;
    return parseSelection(m_preferences->string(selectionKey));
}

std::optional<QString> TevraUserIdentity::validCloud()
{
    return validLower(m_vault->cloudString(userKey));
}

// Sets m_selected first, so the choice holds for this run even when the keychain write fails. That
// failure is ignored because the preferences carry the same text and are read next.
void TevraUserIdentity::saveSelection(const QString& value, SelectionSource source)
{
    m_selected = Selection{value, source};
    const QString text = selectionText(*m_selected);
    m_vault->setKeychainString(text, selectionKey);
    m_preferences->setString(text, selectionKey);
}

// Writes both the bare id and the selection. Only a host choice overwrites the cloud; an automatic
// one must not replace an id that another device may have put there.
void TevraUserIdentity::persist(const QString& value, SelectionSource source)
{
    m_vault->setKeychainString(value, userKey);
    m_preferences->setString(value, userKey);
    saveSelection(value, source);
    if (source == SelectionSource::host)
        m_vault->setCloudString(value, userKey);
}

void TevraUserIdentity::persistAutomatic(const QString& value, bool publishToCloud)
{
    if (publishToCloud)
        m_vault->setCloudString(value, userKey);
    m_vault->setKeychainString(value, userKey);
    m_preferences->setString(value, userKey);
    saveSelection(value, SelectionSource::automatic);
}

// Settles on an id and stores it, so a later call finds a selection. publishToCloud allows an
// automatic id to be sent to an account that has none; preferCloud lets the cloud replace an
// automatic choice already made in this run.
QString TevraUserIdentity::resolvedUserID(bool publishToCloud, bool preferCloud)
{
    const std::optional<Selection> selection = currentSelection();
    // A host choice is settled before the cloud is consulted, and persist overwrites the cloud
    // copy with it.
    if (selection && selection->source == SelectionSource::host) {
        persist(selection->value, SelectionSource::host);
        return selection->value;
    }
    if (selection) {
        const std::optional<QString> cloud = validCloud();
        // An empty m_selected means the selection was only read from storage, so the cloud may
        // replace it. Once an id is in use in this run, it is swapped only when the caller asks
        // with preferCloud.
        if ((preferCloud || !m_selected) && cloud) {
            m_vault->setKeychainString(*cloud, userKey);
            m_preferences->setString(*cloud, userKey);
            saveSelection(*cloud, SelectionSource::automatic);
            return *cloud;
        }
        persist(selection->value, SelectionSource::automatic);
        // Fills an empty or invalid cloud entry but never replaces a valid one.
        if (publishToCloud && !cloud)
            m_vault->setCloudString(selection->value, userKey);
        return selection->value;
    }
    if (const std::optional<QString> cloud = validCloud()) {
        // Written back because validCloud may have lowered its case, so the cloud ends with the
        // same text as the local copies.
        m_vault->setCloudString(*cloud, userKey);
        m_vault->setKeychainString(*cloud, userKey);
        m_preferences->setString(*cloud, userKey);
        saveSelection(*cloud, SelectionSource::automatic);
        return *cloud;
    }
    // No selection and no cloud id: an id stored without a selection entry is kept in preference
    // to making a new one.
    std::optional<QString> id = validLower(m_vault->keychainString(userKey));
    if (!id)
        id = validLower(m_preferences->string(userKey));
    if (!id) {
        // The injected source may return something other than version 4; Qt's own random UUID then
        // takes its place, so this method always has an id to return.
        QString fresh = tevraUUIDText(m_uuid());
        if (!isUUIDv4Text(fresh))
            fresh = tevraUUIDText(QUuid::createUuid());
        id = fresh;
    }
    persistAutomatic(*id, publishToCloud);
    return *id;
}

// Returns an id only when it can be settled at once. Empty means that an account exists but holds
// no valid id yet, so the caller should wait for it before deciding.
std::optional<QString> TevraUserIdentity::userIDWithoutWaiting()
{
    if (const std::optional<Selection> selection = currentSelection()) {
        // Puts the stored choice in m_selected. From here resolvedUserID takes the cloud id only
        // when preferCloud is true, which is why the calls below pass it.
        persist(selection->value, selection->source);
        if (selection->source == SelectionSource::host || !m_vault->isCloudAvailable())
            return resolvedUserID(false, true);
        if (!validCloud())
            return std::nullopt;
        return resolvedUserID(false, true);
    }
    if (validCloud())
        return resolvedUserID(false, false);
    if (m_vault->isCloudAvailable())
        return std::nullopt;
    return resolvedUserID(false, false);
}

// With an id, records a host choice; without one, resolves from what is at hand and does not wait
// for or publish to the cloud.
TevraResult<QString> TevraUserIdentity::select(const std::optional<QUuid>& userID)
{
    std::lock_guard lock(m_lock);
    if (!userID)
        return resolvedUserID(false, false);
    const QString text = tevraUUIDText(*userID);
    if (!isUUIDv4Text(text))
        return tl::unexpected(TevraError::invalidConfiguration(QStringLiteral("userID must be a UUID v4")));
    storeHostSelection(text);
    return text;
}

TevraResult<QString> TevraUserIdentity::resolveAwaitingCloud(const std::optional<QUuid>& userID)
{
    // select takes m_lock itself, and the mutex is not recursive, so this call has to come before
    // any locking here.
    if (userID)
        return select(userID);
    {
        std::lock_guard lock(m_lock);
        if (std::optional<QString> id = userIDWithoutWaiting())
            return *id;
    }
    // The lock is released for up to three seconds here, so another thread may select or adopt an
    // id meanwhile. resolvedUserID therefore starts again from the current selection.
    const bool synchronized = m_vault->waitForCloudSynchronization(userKey, 3.0);
    std::lock_guard lock(m_lock);
    // Publishing depends on the wait having succeeded. After a time-out the account may still hold
    // an id that has not arrived, and sending ours could replace it.
    return resolvedUserID(synchronized, true);
}

// Gives an account that turned out to be empty the automatic id already in use. It blocks for up
// to three seconds, so m_lock must not be held by the caller.
void TevraUserIdentity::reconcileCloudAfterSynchronization()
{
    if (!m_vault->isCloudAvailable())
        return;
    const bool synchronized = m_vault->waitForCloudSynchronization(userKey, 3.0);
    std::lock_guard lock(m_lock);
    const std::optional<Selection> selection = currentSelection();
    if (synchronized && !validCloud() && selection && selection->source == SelectionSource::automatic)
        m_vault->setCloudString(selection->value, userKey);
}

// Offers the cloud id for adoption without adopting it. It is returned even when it equals the
// current selection, so the caller has to compare.
std::optional<QUuid> TevraUserIdentity::cloudUserIDCandidate()
{
    std::lock_guard lock(m_lock);
    const std::optional<Selection> selection = currentSelection();
    const std::optional<QString> cloud = validCloud();
    if (selection && selection->source == SelectionSource::host) {
        // A host choice rules out any candidate; instead a differing or missing cloud id is
        // brought back to the host's. The comparison avoids a needless write when they already
        // agree.
        if (!cloud || *cloud != selection->value)
            m_vault->setCloudString(selection->value, userKey);
        return std::nullopt;
    }
    if (!cloud)
        return std::nullopt;
    return tevraUUIDFromText(*cloud);
}

TevraResult<QString> TevraUserIdentity::adopt(const QUuid& userID, bool asHost)
{
    std::lock_guard lock(m_lock);
    const QString text = tevraUUIDText(userID);
    if (!isUUIDv4Text(text))
        return tl::unexpected(TevraError::invalidConfiguration(QStringLiteral("userID must be a UUID v4")));
    if (asHost) {
        storeHostSelection(text);
    } else {
        // An adopted automatic id is stored locally only, with no write to the cloud.
        m_vault->setKeychainString(text, userKey);
        m_preferences->setString(text, userKey);
        saveSelection(text, SelectionSource::automatic);
    }
    return text;
}

// Expects an id already checked and in stored form, as select and adopt pass it.
void TevraUserIdentity::storeHostSelection(const QString& value)
{
    m_vault->setCloudString(value, userKey);
    m_vault->setKeychainString(value, userKey);
    m_preferences->setString(value, userKey);
    saveSelection(value, SelectionSource::host);
}

TevraInstallationIdentity::TevraInstallationIdentity(std::shared_ptr<TevraKeyValueStore> preferences,
                                                     std::shared_ptr<TevraIdentityStorage> storage,
                                                     std::shared_ptr<TevraIdentityVault> vault, TevraUUIDSource uuid)
    : m_preferences(std::move(preferences))
    , m_storage(std::move(storage))
    , m_vault(std::move(vault))
    , m_uuid(std::move(uuid))
{
}

// The version number written here is the one resolveInstallationID insists on, so both must change
// together.
TevraResult<void> TevraInstallationIdentity::saveRecord(const QString& id)
{
    const QByteArray bytes =
        tevraEncode(QJsonObject{{QStringLiteral("installation_id"), id}, {QStringLiteral("version"), 1}});
    if (!m_storage->save(bytes))
        return tl::unexpected(TevraError::persistenceFailed());
    return {};
}

// Looks in the keychain, the preferences, the legacy preference and the file record, in that
// order, and makes a new id only when all four are empty. An unreadable record is an error, not a
// reason for a new id.
TevraResult<QString> TevraInstallationIdentity::resolveInstallationID()
{
    std::optional<QString> id = validLower(m_vault->keychainString(installationKey));
    if (!id)
        id = validLower(m_preferences->string(installationKey));
    if (!id) {
        if (std::optional<QString> legacy = validLower(m_preferences->string(legacyKey))) {
            // The record is saved before the other copies. If that fails nothing else has been
            // written, and the next call meets the legacy value again.
            if (TevraResult<void> saved = saveRecord(*legacy); !saved)
                return tl::unexpected(saved.error());
            m_vault->setKeychainString(*legacy, installationKey);
            m_preferences->setString(*legacy, installationKey);
            return *legacy;
        }
        auto loaded = m_storage->load();
        if (!loaded)
            return tl::unexpected(TevraError::persistenceFailed());
        if (*loaded) {
            const QJsonObject record = QJsonDocument::fromJson(**loaded).object();
            const QJsonValue version = record.value(QLatin1String("version"));
            const QString stored = record.value(QLatin1String("installation_id")).toString();
            // Text that is not JSON gives an empty object, whose missing version fails here too. A
            // version of 1 passes, the string "1" does not.
            if (!version.isDouble() || version.toDouble() != 1 || !isUUIDv4Text(stored))
                return tl::unexpected(TevraError::persistenceFailed());
            id = stored.toLower();
        } else {
            const QString fresh = tevraUUIDText(m_uuid());
            if (!isUUIDv4Text(fresh))
                return tl::unexpected(TevraError::persistenceFailed());
            // A fresh id is handed out only after its record is saved; otherwise a later launch
            // could make a different one.
            if (TevraResult<void> saved = saveRecord(fresh); !saved)
                return tl::unexpected(saved.error());
            m_vault->setKeychainString(fresh, installationKey);
            m_preferences->setString(fresh, installationKey);
            return fresh;
        }
    }
    // Reached with an id from the keychain, the preferences or the record; writing both copies
    // repairs whichever was missing.
    m_vault->setKeychainString(*id, installationKey);
    m_preferences->setString(*id, installationKey);
    return *id;
}

TevraResult<QString> TevraInstallationIdentity::resetInstallationID()
{
    const QString fresh = tevraUUIDText(m_uuid());
    if (!isUUIDv4Text(fresh))
        return tl::unexpected(TevraError::persistenceFailed());
    // Saved first, so a failure here leaves the old id in force in the keychain and the
    // preferences.
    if (TevraResult<void> saved = saveRecord(fresh); !saved)
        return tl::unexpected(saved.error());
    // The erased id must not win the next launch from the keychain: when the
    // new one cannot be written there, the old item goes and the defaults
    // carry the new id.
    if (!m_vault->setKeychainString(fresh, installationKey) && !m_vault->removeKeychainString(installationKey)) {
        m_preferences->setString(fresh, installationKey);
        return tl::unexpected(TevraError::persistenceFailed());
    }
    // Also reached when the keychain write failed but the old item was removed.
    // resolveInstallationID then finds the keychain empty and takes this copy.
    m_preferences->setString(fresh, installationKey);
    return fresh;
}
