#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>
#include <tl/expected.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "CorvelAssistantCredentialError.h"

// The assistant's shared vocabulary: chat messages, the four providers, the
// errors every provider reports with the texts users see, and the interface
// each provider implements.

struct CorvelAssistantAttachment {
    QString name;
    QString mediaType;
    QByteArray data;
    bool operator==(const CorvelAssistantAttachment&) const = default;
};

struct CorvelAssistantMessage {
    enum class Role { system, user, assistant };

    Role role = Role::user;
    QString content;
    QList<CorvelAssistantAttachment> attachments;

    static QString roleRawValue(Role role);
    // One message as a line of a single-prompt transcript: the label, ": ",
    // the content and the attachment names (never their bytes).
    QString transcriptLine() const;
    bool operator==(const CorvelAssistantMessage&) const = default;
};

class CorvelAssistantProviderID {
public:
    enum class Value : quint8 { ollama, appleIntelligence, gemini, anthropic };
    using enum Value;

    constexpr CorvelAssistantProviderID(Value value) : m_value(value) {}  // NOLINT: a case is a value
    constexpr Value value() const { return m_value; }
    // Exactly the four raw values, case-sensitive, untrimmed.
    static std::optional<CorvelAssistantProviderID> fromRawValue(const QString& raw);
    static QList<CorvelAssistantProviderID> allCases();
    // The providers the menus offer: the on-device model has no Linux
    // counterpart, so only a stored value or a request can still name it.
    static QList<CorvelAssistantProviderID> offeredCases();
    bool isOffered() const { return m_value != appleIntelligence; }
    QString rawValue() const;
    QString displayName() const;
    QUrl setupURL() const;
    bool hasAPIKey() const { return m_value == gemini || m_value == anthropic; }
    auto operator<=>(const CorvelAssistantProviderID&) const = default;

private:
    Value m_value;
};

size_t qHash(CorvelAssistantProviderID id, size_t seed = 0) noexcept;

// A failure a provider recognises, with the sentence the user sees.
class CorvelAssistantProviderError {
public:
    enum class Kind { unavailable, missingAPIKey, unauthorized, rateLimited, invalidResponse, server,
                      appleIntelligenceUnavailable };

    static CorvelAssistantProviderError unavailable(QString provider) { return {Kind::unavailable, std::move(provider)}; }
    static CorvelAssistantProviderError missingAPIKey(QString provider) { return {Kind::missingAPIKey, std::move(provider)}; }
    static CorvelAssistantProviderError unauthorized(QString provider) { return {Kind::unauthorized, std::move(provider)}; }
    static CorvelAssistantProviderError rateLimited(QString provider) { return {Kind::rateLimited, std::move(provider)}; }
    static CorvelAssistantProviderError invalidResponse(QString provider) { return {Kind::invalidResponse, std::move(provider)}; }
    static CorvelAssistantProviderError server(QString provider, int statusCode, std::optional<QString> message);
    static CorvelAssistantProviderError appleIntelligenceUnavailable(QString reason);

    Kind kind() const { return m_kind; }
    const QString& provider() const { return m_provider; }
    int statusCode() const { return m_statusCode; }
    const std::optional<QString>& message() const { return m_message; }
    const QString& reason() const { return m_reason; }
    QString errorDescription() const;
    bool operator==(const CorvelAssistantProviderError&) const = default;

private:
    CorvelAssistantProviderError(Kind kind, QString provider) : m_kind(kind), m_provider(std::move(provider)) {}

    Kind m_kind;
    QString m_provider;
    int m_statusCode = 0;
    std::optional<QString> m_message;
    QString m_reason;
};

// A failure of the HTTP transport itself, as the providers' checks see it.
struct CorvelAssistantTransportError {
    enum class Kind { cannotConnect, cannotFindHost, connectionLost, notConnected, timedOut, notHTTP, other };
    Kind kind = Kind::other;
    QString message;

    // The conditions that mean the service cannot be reached.
    bool isConnectivityError() const;
    bool operator==(const CorvelAssistantTransportError&) const = default;
};

// Everything a provider call can end with besides success: a provider error,
// a credential-store error, a transport error passed through, or the
// caller's cancellation (never shown as an error).
class CorvelAssistantFailure {
public:
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };

    CorvelAssistantFailure(CorvelAssistantProviderError error) : m_value(std::move(error)) {}  // NOLINT
    CorvelAssistantFailure(CorvelAssistantCredentialError error) : m_value(std::move(error)) {}  // NOLINT
    CorvelAssistantFailure(CorvelAssistantTransportError error) : m_value(std::move(error)) {}  // NOLINT
    static CorvelAssistantFailure cancelled() { return CorvelAssistantFailure(Cancelled{}); }

    bool isCancellation() const { return std::holds_alternative<Cancelled>(m_value); }
    const CorvelAssistantProviderError* providerError() const { return std::get_if<CorvelAssistantProviderError>(&m_value); }
    const CorvelAssistantCredentialError* credentialError() const { return std::get_if<CorvelAssistantCredentialError>(&m_value); }
    const CorvelAssistantTransportError* transportError() const { return std::get_if<CorvelAssistantTransportError>(&m_value); }
    QString localizedDescription() const;
    bool operator==(const CorvelAssistantFailure&) const = default;

private:
    explicit CorvelAssistantFailure(Cancelled cancelled) : m_value(cancelled) {}
    std::variant<CorvelAssistantProviderError, CorvelAssistantCredentialError, CorvelAssistantTransportError, Cancelled>
        m_value;
};

template <typename T>
using CorvelAssistantResult = tl::expected<T, CorvelAssistantFailure>;

// The failed form of any `CorvelAssistantResult`.
inline tl::unexpected<CorvelAssistantFailure> corvelAssistantFailed(CorvelAssistantFailure failure)
{
    return tl::unexpected<CorvelAssistantFailure>(std::move(failure));
}

// A per-call Stop: copies share one flag; cancelling ends the call's
// request at once and the call returns a cancellation. Main thread only.
class CorvelAssistantCancellationNotifier : public QObject {
    Q_OBJECT
public:
    bool isCancelled = false;
Q_SIGNALS:
    void cancelled();
};

class CorvelAssistantCancellation {
public:
    using Notifier = CorvelAssistantCancellationNotifier;

    CorvelAssistantCancellation() : m_notifier(std::make_shared<Notifier>()) {}
    void cancel() const;
    bool isCancelled() const { return m_notifier->isCancelled; }
    Notifier* notifier() const { return m_notifier.get(); }

private:
    std::shared_ptr<Notifier> m_notifier;
};

using CorvelAssistantTokenHandler = std::function<void(const QString& piece)>;

// The interface every chat provider implements. Providers are shared by
// reference (`std::shared_ptr`) and keep nothing between calls; a call keeps
// its provider alive until it ends. Calls run on the main thread; their
// network work is asynchronous. `onToken` runs on the main thread, once per
// new piece of reply text, in order, and the reading waits for it.
class CorvelAssistantProviding : public std::enable_shared_from_this<CorvelAssistantProviding> {
public:
    explicit CorvelAssistantProviding(CorvelAssistantProviderID providerID) : m_providerID(providerID) {}
    virtual ~CorvelAssistantProviding() = default;
    CorvelAssistantProviding(const CorvelAssistantProviding&) = delete;
    CorvelAssistantProviding& operator=(const CorvelAssistantProviding&) = delete;

    CorvelAssistantProviderID providerID() const { return m_providerID; }
    QString displayName() const { return m_providerID.displayName(); }
    QUrl setupURL() const { return m_providerID.setupURL(); }

    // The model identifiers, in the order the user interfaces list them.
    virtual QCoro::Task<CorvelAssistantResult<QStringList>> availableModels(
        CorvelAssistantCancellation cancellation = {}) = 0;
    // Streams one reply; returns when it is complete.
    virtual QCoro::Task<CorvelAssistantResult<void>> streamReply(QList<CorvelAssistantMessage> messages, QString model,
                                                                  CorvelAssistantTokenHandler onToken,
                                                                  CorvelAssistantCancellation cancellation = {}) = 0;

private:
    CorvelAssistantProviderID m_providerID;
};
