#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>
#include <tl/expected.hpp>

#include <memory>
#include <optional>

#include "CorvelAssistantCredentialError.h"
#include "CorvelAssistantProviding.h"

// Where the store keeps its items: the desktop's Secret Service (through
// QtKeychain, never a plain-file fallback) or, in tests, memory.
class CorvelAssistantSecretVault {
public:
    struct Outcome {
        enum class Code { ok, notFound, noBackend, failed };
        Code code = Code::ok;
        qint32 status = 0;  // our code for `failed`
        QString message;    // the library's message
        QByteArray data;    // what a read found
    };

    virtual ~CorvelAssistantSecretVault() = default;
    virtual QCoro::Task<Outcome> read(QString service, QString account) = 0;
    virtual QCoro::Task<Outcome> write(QString service, QString account, QByteArray data) = 0;
    virtual QCoro::Task<Outcome> remove(QString service, QString account) = 0;

    static std::shared_ptr<CorvelAssistantSecretVault> secretService();
    static std::shared_ptr<CorvelAssistantSecretVault> inMemory();
};

// The API keys of the cloud providers, one item per provider (service, and
// the provider's raw value as account), its value the key's UTF-8 bytes.
// Ollama and the on-device model have no key. Without a Secret Service a
// saved key is kept in memory until the application quits and the save
// reports that; reads return it. A key is never logged.
class CorvelAssistantCredentialStore {
public:
    using CredentialError = CorvelAssistantCredentialError;
    template <typename T>
    using Result = tl::expected<T, CredentialError>;

    static inline const QString kService = QStringLiteral("com.corvel.macOS.ai-provider");

    explicit CorvelAssistantCredentialStore(QString service = kService,
                                            std::shared_ptr<CorvelAssistantSecretVault> vault = defaultVault());

    const QString& service() const { return m_service; }

    struct BaseQuery {
        QString service;
        QString account;
        bool operator==(const BaseQuery&) const = default;
    };
    BaseQuery baseQuery(CorvelAssistantProviderID provider) const;

    // The stored key, or nothing; nothing at once for a provider without a key.
    QCoro::Task<Result<std::optional<QString>>> readAPIKey(CorvelAssistantProviderID provider) const;
    // Creates or replaces the item; only Gemini and Anthropic have one.
    QCoro::Task<Result<void>> saveAPIKey(QString key, CorvelAssistantProviderID provider) const;
    // Removes the item; a missing item is not an error.
    QCoro::Task<Result<void>> deleteAPIKey(CorvelAssistantProviderID provider) const;

    // The vault new stores use (tests install an in-memory one).
    static std::shared_ptr<CorvelAssistantSecretVault> defaultVault();
    static void setDefaultVault(std::shared_ptr<CorvelAssistantSecretVault> vault);
    // Forgets the keys kept in memory for want of a Secret Service (tests).
    static void clearMemoryFallback();

private:
    QString m_service;
    std::shared_ptr<CorvelAssistantSecretVault> m_vault;
};
