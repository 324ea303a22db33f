#pragma once

#include <QByteArray>
#include <QUrl>

#include <memory>
#include <optional>

#include "CorvelAssistantProviding.h"
#include "CorvelOllamaClient.h"

class CorvelAssistantHttpExchange;
class CorvelAssistantSession;
class CorvelOllamaClient;

// The assistant's chat provider for an Ollama server: its models through
// the Ollama client, a reply as one streamed "api/chat" request read as
// newline-delimited JSON. Also the HTTP checks every provider shares.
class CorvelOllamaAssistantProvider : public CorvelAssistantProviding {
public:
    // Without a session the provider makes its own.
    explicit CorvelOllamaAssistantProvider(QUrl baseURL, std::shared_ptr<CorvelAssistantSession> session = nullptr);
    ~CorvelOllamaAssistantProvider() override;

    const QUrl& baseURL() const { return m_baseURL; }
    const std::shared_ptr<CorvelAssistantSession>& session() const { return m_session; }
    const std::shared_ptr<CorvelOllamaClient>& client() const { return m_client; }

    QCoro::Task<CorvelAssistantResult<QStringList>> availableModels(CorvelAssistantCancellation cancellation = {}) override;
    QCoro::Task<CorvelAssistantResult<void>> streamReply(QList<CorvelAssistantMessage> messages, QString model,
                                                         CorvelAssistantTokenHandler onToken,
                                                         CorvelAssistantCancellation cancellation = {}) override;

    // The "api/chat" body: model, messages (images only for image
    // attachments), stream, options, in that order, compact.
    static QByteArray chatRequestBody(const QList<CorvelAssistantMessage>& messages, const QString& model);
    // One JSON line of the chat stream: its text goes to `onToken`; the
    // verdict says whether the reply goes on, is done, or is invalid (it
    // does not decode or carries an error).
    static CorvelOllamaClient::LineVerdict readChatLine(const QByteArray& line, const CorvelAssistantTokenHandler& onToken);

    // The shared checks of HTTP replies.
    // The trimmed "message" of a JSON error object, at most 500 characters.
    static std::optional<QString> serverErrorMessage(const std::optional<QByteArray>& body);
    // Nothing for a 2xx status; otherwise the error the status means.
    static std::optional<CorvelAssistantProviderError> validateHTTPResponse(std::optional<int> statusCode,
                                                                            const QString& provider,
                                                                            const std::optional<QByteArray>& data);
    static bool isConnectivityError(const CorvelAssistantTransportError& error) { return error.isConnectivityError(); }
    // The status check of a streamed reply: reads at most 65,536 bytes of a
    // failed reply's body for its message.
    static constexpr qsizetype kStreamingErrorBodyBytes = 65'536;
    static QCoro::Task<CorvelAssistantResult<void>> validateStreamingResponse(CorvelAssistantHttpExchange& exchange,
                                                                              QString provider);

private:
    QUrl m_baseURL;
    std::shared_ptr<CorvelAssistantSession> m_session;
    std::shared_ptr<CorvelOllamaClient> m_client;
};
