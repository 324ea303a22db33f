#pragma once

#include "TevraPlatform.h"

// The user and installation identities and the vault that keeps their copies
// in the keychain and in the cloud key-value store.

// The cloud key-value store. Linux has no such account: the shipped store
// reports none (writes skipped, waits end false at once); tests make one with
// an account and post its external changes from any thread.
class TevraCloudKeyValueStore {
public:
    static constexpr int initialSyncChange = 1;
    explicit TevraCloudKeyValueStore(bool hasAccount = false) : m_hasAccount(hasAccount) {}
    bool hasIdentityToken() const;
    bool synchronize() const { return hasIdentityToken(); }
    std::optional<QString> string(const QString& key) const;
    void setString(const QString& value, const QString& key);

    using Observer = std::function<void(int reason, const QStringList& changedKeys)>;
    int addObserver(Observer observer);
    void removeObserver(int token);
    // An external change arriving: observers run on the calling thread.
    void postExternalChange(int reason, const QStringList& changedKeys);
    void setHasAccount(bool hasAccount);

private:
    mutable std::mutex m_mutex;
    bool m_hasAccount = false;
    QMap<QString, QString> m_values;
    std::map<int, Observer> m_observers;
    int m_nextToken = 1;
};

// Generic-password items: service, account, the value's bytes. A query may
// target the data-protection store (a platform with two; Linux has one).
class TevraKeychain {
public:
    // `unavailable`: no keychain answers at all (no Secret Service).
    enum Status : int { success = 0, itemNotFound = -25300, missingEntitlement = -34018, unavailable = -25291, failure = -1 };
    struct Query {
        QString service;
        QString account;
        bool dataProtection = false;
    };
    virtual ~TevraKeychain() = default;
    // With `data` null only whether the item can be reached.
    virtual Status copyMatching(const Query& query, QByteArray* data) = 0;
    virtual Status update(const Query& query, const QByteArray& data) = 0;
    virtual Status add(const Query& query, const QByteArray& data) = 0;
    virtual Status remove(const Query& query) = 0;
};

// A keychain that keeps nothing (no Secret Service reachable).
class DisabledTevraKeychain : public TevraKeychain {
public:
    Status copyMatching(const Query&, QByteArray*) override { return itemNotFound; }
    Status update(const Query&, const QByteArray&) override { return failure; }
    Status add(const Query&, const QByteArray&) override { return failure; }
    Status remove(const Query&) override { return itemNotFound; }
};

class TevraIdentityVault {
public:
    virtual ~TevraIdentityVault() = default;
    virtual bool isCloudAvailable() = 0;
    virtual std::optional<QString> cloudString(const QString& key) = 0;
    // Blocks the calling thread at most `timeout` seconds; never call it with a lock held.
    virtual bool waitForCloudSynchronization(const QString& key, double timeout) = 0;
    virtual std::optional<QString> keychainString(const QString& account) = 0;
    virtual void setCloudString(const QString& value, const QString& key) = 0;
    virtual bool setKeychainString(const QString& value, const QString& account) = 0;
    virtual bool removeKeychainString(const QString& account) = 0;
    virtual int observeExternalChanges(std::function<void()> callback) { (void)callback; return 0; }
};

class DefaultTevraIdentityVault : public TevraIdentityVault {
public:
    DefaultTevraIdentityVault(std::shared_ptr<TevraCloudKeyValueStore> cloud, std::shared_ptr<TevraKeychain> keychain,
                              QString keychainService);
    void setKeychainService(const QString& service);
    QString keychainService() const;

    bool isCloudAvailable() override;
    std::optional<QString> cloudString(const QString& key) override;
    bool waitForCloudSynchronization(const QString& key, double timeout) override;
    std::optional<QString> keychainString(const QString& account) override;
    void setCloudString(const QString& value, const QString& key) override;
    bool setKeychainString(const QString& value, const QString& account) override;
    bool removeKeychainString(const QString& account) override;
    int observeExternalChanges(std::function<void()> callback) override;

private:
    TevraKeychain::Query baseQuery(const QString& account, bool legacy);
    bool dataProtectionAvailable();

    std::shared_ptr<TevraCloudKeyValueStore> m_cloud;
    std::shared_ptr<TevraKeychain> m_keychain;
    mutable std::mutex m_mutex;
    QString m_keychainService;
    std::optional<bool> m_dataProtectionAvailable;
};

class DisabledTevraIdentityVault : public TevraIdentityVault {
public:
    bool isCloudAvailable() override { return false; }
    std::optional<QString> cloudString(const QString&) override { return std::nullopt; }
    bool waitForCloudSynchronization(const QString&, double) override { return false; }
    std::optional<QString> keychainString(const QString&) override { return std::nullopt; }
    void setCloudString(const QString&, const QString&) override {}
    bool setKeychainString(const QString&, const QString&) override { return true; }
    bool removeKeychainString(const QString&) override { return true; }
};

using TevraUUIDSource = std::function<QUuid()>;

class TevraUserIdentity {
public:
    enum class SelectionSource { automatic, host };
    struct Selection {
        QString value;
        SelectionSource source = SelectionSource::automatic;
    };
    static inline const QString userKey = QStringLiteral("c.t.a.u.i");
    static inline const QString selectionKey = QStringLiteral("c.t.a.u.i.selection.v1");

    TevraUserIdentity(std::shared_ptr<TevraKeyValueStore> preferences, std::shared_ptr<TevraIdentityVault> vault,
                      TevraUUIDSource uuid);

    std::mutex& lock() { return m_lock; }
    TevraResult<QString> select(const std::optional<QUuid>& userID);
    QString resolvedUserID(bool publishToCloud, bool preferCloud);        // holds the lock
    std::optional<QString> userIDWithoutWaiting();                        // holds the lock
    TevraResult<QString> resolveAwaitingCloud(const std::optional<QUuid>& userID);
    void reconcileCloudAfterSynchronization();
    std::optional<QUuid> cloudUserIDCandidate();
    TevraResult<QString> adopt(const QUuid& userID, bool asHost);
    void storeHostSelection(const QString& value);                        // holds the lock
    std::optional<Selection> currentSelection();                          // holds the lock

private:
    std::optional<QString> validCloud();
    void saveSelection(const QString& value, SelectionSource source);
    void persist(const QString& value, SelectionSource source);
    void persistAutomatic(const QString& value, bool publishToCloud);
    static std::optional<Selection> parseSelection(const std::optional<QString>& text);

    std::shared_ptr<TevraKeyValueStore> m_preferences;
    std::shared_ptr<TevraIdentityVault> m_vault;
    TevraUUIDSource m_uuid;
    std::mutex m_lock;
    std::optional<Selection> m_selected;
};

class TevraInstallationIdentity {
public:
    static inline const QString installationKey = QStringLiteral("c.t.a.i.i");
    static inline const QString legacyKey = QStringLiteral("com.vantu.tevralite.installation.v1");

    TevraInstallationIdentity(std::shared_ptr<TevraKeyValueStore> preferences,
                              std::shared_ptr<TevraIdentityStorage> storage, std::shared_ptr<TevraIdentityVault> vault,
                              TevraUUIDSource uuid);
    TevraResult<QString> resolveInstallationID();
    TevraResult<QString> resetInstallationID();

private:
    TevraResult<void> saveRecord(const QString& id);
    std::shared_ptr<TevraKeyValueStore> m_preferences;
    std::shared_ptr<TevraIdentityStorage> m_storage;
    std::shared_ptr<TevraIdentityVault> m_vault;
    TevraUUIDSource m_uuid;
};
