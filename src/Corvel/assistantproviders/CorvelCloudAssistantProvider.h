#pragma once

#include <QJsonObject>
#include <QNetworkRequest>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#include "CorvelAssistantCredentialError.h"
#include "CorvelAssistantJson.h"
#include "CorvelAssistantProviding.h"

class CorvelAssistantSession;

// The chat provider of the two cloud services, Anthropic's Messages API and
// Google's Gemini API, switched by its identifier: the models the user's key
// can use, and replies streamed as server-sent events. The key is read for
// every request and travels only in its header, only over HTTPS (or to the
// loopback interface).
class CorvelCloudAssistantProvider : public CorvelAssistantProviding {
public:
    using APIKeyResult = tl::expected<std::optional<QString>, CorvelAssistantCredentialError>;
    using APIKeyProvider = std::function<QCoro::Task<APIKeyResult>()>;

    struct ModelList {
        struct Model {
            std::optional<QString> id;
            std::optional<QString> name;
            std::optional<QList<QString>> supportedGenerationMethods;
            std::optional<qint64> created;
            std::optional<QString> createdAt;
            static const CorvelAssistantJson::Table<Model>& fields();
            bool operator==(const Model&) const = default;
        };
        std::optional<QList<Model>> data;
        std::optional<QList<Model>> models;
        static const CorvelAssistantJson::Table<ModelList>& fields();
    };

    struct StreamEvent {
        std::optional<QString> text;
        bool finished = false;
    };

    // Bodies and lines longer than these are not read on: invalid response.
    static constexpr qsizetype kMaximumBodyBytes = 16 * 1024 * 1024;
    static constexpr qsizetype kMaximumLineBytes = 1024 * 1024;

    // `baseURL`: the service's base address; empty: the process's endpoint.
    CorvelCloudAssistantProvider(CorvelAssistantProviderID providerID, std::shared_ptr<CorvelAssistantSession> session,
                                 APIKeyProvider apiKeyProvider, QUrl baseURL = {});
    ~CorvelCloudAssistantProvider() override;

    QCoro::Task<CorvelAssistantResult<QStringList>> availableModels(CorvelAssistantCancellation cancellation = {}) override;
    QCoro::Task<CorvelAssistantResult<void>> streamReply(QList<CorvelAssistantMessage> messages, QString model,
                                                         CorvelAssistantTokenHandler onToken,
                                                         CorvelAssistantCancellation cancellation = {}) override;

    QCoro::Task<CorvelAssistantResult<QString>> requireAPIKey() const;
    QUrl modelsURL() const;
    void applyHeaders(QNetworkRequest& request, const QString& apiKey) const;
    QStringList modelIdentifiers(ModelList list) const;
    static void sortModels(QList<ModelList::Model>& models);
    // The reply request and its body.
    std::pair<QNetworkRequest, QByteArray> makeStreamRequest(const QList<CorvelAssistantMessage>& messages,
                                                             const QString& model) const;
    // What one line of the reply's event stream holds: nothing for the reply
    // (not a "data:" line, or an empty one), its end ("[DONE]"), or an
    // event's payload.
    struct StreamLine {
        enum class Kind { skip, done, payload };
        Kind kind = Kind::skip;
        QByteArray payload;
    };
    static StreamLine readStreamLine(const QByteArray& line);
    // One "data:" payload: its text and whether the reply is finished;
    // nothing when it does not decode or reports an error.
    std::optional<StreamEvent> decodeStreamEvent(const QByteArray& payload) const;

    static QJsonObject anthropicMessage(const CorvelAssistantMessage& message);
    static QJsonObject geminiContent(const CorvelAssistantMessage& message);
    static QJsonObject anthropicRequestBody(const QList<CorvelAssistantMessage>& messages, const QString& model);
    static QJsonObject geminiRequestBody(const QList<CorvelAssistantMessage>& messages);

private:
    // Whether a keyed request may go to `url`: HTTPS, or the loopback interface.
    static bool mayCarryKey(const QUrl& url);
    QString baseText() const;

    std::shared_ptr<CorvelAssistantSession> m_session;
    APIKeyProvider m_apiKeyProvider;
    QUrl m_baseURL;
};
