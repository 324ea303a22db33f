/*
 * Turns the assistant's provider ids, chat messages and failures into the strings and setup links
 * used elsewhere, and carries the cancel signal. One constant table drives the provider part: an
 * id's numeric value is its row number, so lookups go from id to row and `fromRawValue` goes back
 * from row to id. Errors are built by named factories and worded only when a description is asked
 * for, with `CorvelAssistantFailure` handing the request to whichever error it holds.
 */
#include "CorvelAssistantProviding.h"

#include <QHash>

#include <array>

#include "CorvelAssistantEndpoints.h"

namespace {

struct ProviderRow {
    const char* rawValue;
    const char* displayName;
    const char* setupPath;
};

// Row order must match the order of `CorvelAssistantProviderID::Value`, because `rowOf` indexes by
// the enum's number and `fromRawValue` casts the row number back. Swapping two rows would silently
// give providers each other's names.
constexpr std::array<ProviderRow, 4> kProviders{{
    {"ollama", "Ollama", "/download"},
    {"appleIntelligence", "Apple Intelligence", "/guide/mac-help/use-apple-intelligence-mchl46361784/mac"},
    {"gemini", "Gemini", "/app/apikey"},
    {"anthropic", "Anthropic", "/settings/keys"},
}};

const ProviderRow& rowOf(CorvelAssistantProviderID id)
{
    return kProviders.at(static_cast<size_t>(id.value()));
}

}  // namespace

QString CorvelAssistantMessage::roleRawValue(Role role)
{
    switch (role) {
    case Role::system:
        return QStringLiteral("system");
    case Role::user:
        return QStringLiteral("user");
    case Role::assistant:
        break;
    }
    return QStringLiteral("assistant");
}

// Only the assistant has its own label. A user message "Hi" with the attachment a.png becomes
// "User: Hi", a line break, then "Attachments: a.png".
QString CorvelAssistantMessage::transcriptLine() const
{
    const QString label = role == Role::assistant ? QStringLiteral("Assistant") : QStringLiteral("User");
    QString line = label + QStringLiteral(": ") + content;
    if (!attachments.isEmpty()) {
        QStringList names;
        for (const CorvelAssistantAttachment& attachment : attachments) {
            names.append(attachment.name);
        }
        line += QStringLiteral("\nAttachments: ") + names.join(QStringLiteral(", "));
    }
    return line;
}

std::optional<CorvelAssistantProviderID> CorvelAssistantProviderID::fromRawValue(const QString& raw)
{
    // "gemini" matches at i = 2, which casts to `Value::gemini`; "Gemini" matches no row and gives
    // nullopt.
    for (size_t i = 0; i < kProviders.size(); ++i) {
        if (raw == QLatin1StringView(kProviders.at(i).rawValue)) {
            return CorvelAssistantProviderID(static_cast<Value>(i));
        }
    }
    return std::nullopt;
}

QList<CorvelAssistantProviderID> CorvelAssistantProviderID::allCases()
{
    return {ollama, appleIntelligence, gemini, anthropic};
}

QList<CorvelAssistantProviderID> CorvelAssistantProviderID::offeredCases()
{
    QList<CorvelAssistantProviderID> offered = allCases();
    // Removal keeps the remaining order, so the result is ollama, gemini, anthropic.
    offered.removeIf([](CorvelAssistantProviderID id) { return !id.isOffered(); });
    return offered;
}

QString CorvelAssistantProviderID::rawValue() const
{
    return QString::fromLatin1(rowOf(*this).rawValue);
}

QString CorvelAssistantProviderID::displayName() const
{
    return QString::fromLatin1(rowOf(*this).displayName);
}

QUrl CorvelAssistantProviderID::setupURL() const
{
    const CorvelAssistantEndpoints& endpoints = CorvelAssistantEndpoints::current();
    QString host;
    switch (m_value) {
    case ollama:
        host = endpoints.ollamaSetupHost;
        break;
    case appleIntelligence:
        host = endpoints.appleIntelligenceSetupHost;
        break;
    case gemini:
        host = endpoints.geminiSetupHost;
        break;
    case anthropic:
        host = endpoints.anthropicSetupHost;
        break;
    }
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    // The table's paths start with "/", which QUrl needs once a host is set; a relative path after
    // a host makes the URL invalid.
    url.setPath(QString::fromLatin1(rowOf(*this).setupPath));
    return url;
}

size_t qHash(CorvelAssistantProviderID id, size_t seed) noexcept
{
    return ::qHash(static_cast<int>(id.value()), seed);
}

// The private constructor takes just the kind and the provider, so the fields particular to this
// kind are filled in afterwards.
CorvelAssistantProviderError CorvelAssistantProviderError::server(QString provider, int statusCode,
                                                                  std::optional<QString> message)
{
    CorvelAssistantProviderError error(Kind::server, std::move(provider));
    error.m_statusCode = statusCode;
    error.m_message = std::move(message);
    return error;
}

CorvelAssistantProviderError CorvelAssistantProviderError::appleIntelligenceUnavailable(QString reason)
{
    CorvelAssistantProviderError error(Kind::appleIntelligenceUnavailable, QString());
    error.m_reason = std::move(reason);
    return error;
}

QString CorvelAssistantProviderError::errorDescription() const
{
    const QString& p = m_provider;
    switch (m_kind) {
    case Kind::unavailable:
        // Matches the display name in `kProviders`, so a rename there must be repeated here or
        // Ollama gets the network advice instead.
        if (p == QLatin1StringView("Ollama")) {
            return QStringLiteral("Ollama is not running on this computer.");
        }
        return p + QStringLiteral(" is unavailable. Check your network connection and try again.");
    case Kind::missingAPIKey: {
        static const QString vowels = QStringLiteral("AEIOU");
        // The emptiness test must come first, since `at(0)` is not allowed on an empty string.
        // "Anthropic" gives "Add an Anthropic API key", "Gemini" gives "Add a Gemini API key".
        const bool vowel = !p.isEmpty() && vowels.contains(p.at(0));
        return QStringLiteral("Add ") + (vowel ? QStringLiteral("an ") : QStringLiteral("a ")) + p +
               QStringLiteral(" API key to use this provider.");
    }
    case Kind::unauthorized:
        return p + QStringLiteral(" rejected the access credentials. Reconnect and try again.");
    case Kind::rateLimited:
        return p + QStringLiteral(" is temporarily rate limited. Try again shortly.");
    case Kind::invalidResponse:
        return p + QStringLiteral(" returned an invalid response.");
    case Kind::server:
        // An empty message counts as none: status 500 then reads "Gemini returned HTTP 500.",
        // while "overloaded" gives "Gemini returned HTTP 500: overloaded" with no stop added.
        if (m_message && !m_message->isEmpty()) {
            return p + QStringLiteral(" returned HTTP ") + QString::number(m_statusCode) + QStringLiteral(": ") +
                   *m_message;
        }
        return p + QStringLiteral(" returned HTTP ") + QString::number(m_statusCode) + QStringLiteral(".");
    case Kind::appleIntelligenceUnavailable:
        break;
    }
    return m_reason;
}

bool CorvelAssistantTransportError::isConnectivityError() const
{
    switch (kind) {
    case Kind::cannotConnect:
    case Kind::cannotFindHost:
    case Kind::connectionLost:
    case Kind::notConnected:
    case Kind::timedOut:
        return true;
    case Kind::notHTTP:
    case Kind::other:
        break;
    }
    return false;
}

QString CorvelAssistantCredentialError::errorDescription() const
{
    if (m_kind == Kind::invalidData) {
        return QStringLiteral("The API key could not be read from your keyring (Secret Service).");
    }
    // An empty system message still yields a full sentence, ending "Unknown keyring error."
    const QString text = m_systemMessage.isEmpty() ? QStringLiteral("Unknown keyring error") : m_systemMessage;
    // A sentence that ends in its own stop gets no second one.
    const bool ended = text.endsWith(u'.') || text.endsWith(u'!') || text.endsWith(u'?');
    return QStringLiteral("Keyring (Secret Service) error: ") + text + (ended ? QString() : QStringLiteral("."));
}

QString CorvelAssistantFailure::localizedDescription() const
{
    // At most one of these pointers is non-null, as the variant holds one alternative. A
    // cancellation matches none and falls through to the last line.
    if (const auto* error = providerError()) {
        return error->errorDescription();
    }
    if (const auto* error = credentialError()) {
        return error->errorDescription();
    }
    if (const auto* error = transportError()) {
        return error->message;
    }
    return QStringLiteral("The operation was cancelled.");
}

void CorvelAssistantCancellation::cancel() const
{
    // Repeated calls stop here, so the signal goes out once for all copies that share the
    // notifier.
    if (m_notifier->isCancelled) {
        return;
    }
    // The flag is set before the signal so that a slot checking `isCancelled` sees true, and a
    // slot calling `cancel` again returns early. Code that connects later gets no signal and has
    // to read the flag.
    m_notifier->isCancelled = true;
    Q_EMIT m_notifier->cancelled();
}

#include "moc_CorvelAssistantProviding.cpp"
