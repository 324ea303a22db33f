/*
 * Lists the models of an Ollama server and streams chat replies from it. For a reply, streamReply
 * builds the body, starts the exchange and passes it to CorvelOllamaClient::readJSONLines, which
 * calls readChatLine for each line; text goes from there straight to the caller's token handler.
 * The verdict of readChatLine decides when reading ends, and a reply counts as complete only if
 * some line said it was done. Provider and client work on the same session.
 */
#include "CorvelOllamaAssistantProvider.h"

#include <QNetworkRequest>

#include "CorvelAssistantHttp.h"
#include "CorvelAssistantJson.h"
#include "CorvelOllamaClient.h"
#include "KoLogger.h"

namespace {

struct ChatChunk {
    struct Message {
        QString content;
        static const CorvelAssistantJson::Table<Message>& fields()
        {
            static const CorvelAssistantJson::Table<Message> table{
                CorvelJsonFields::required("content", &Message::content)};
            return table;
        }
    };
    // Optional because a line may report only its state; readChatLine then passes no text on and
    // looks at `done` alone.
    std::optional<Message> message;
    bool done = false;
    std::optional<QString> error;
    static const CorvelAssistantJson::Table<ChatChunk>& fields()
    {
        static const CorvelAssistantJson::Table<ChatChunk> table{
            CorvelJsonFields::optional("message", &ChatChunk::message),
            CorvelJsonFields::required("done", &ChatChunk::done),
            CorvelJsonFields::optional("error", &ChatChunk::error)};
        return table;
    }
};

}  // namespace

// The client is built from the members, not the parameters, which have been moved from by then.
// That works because m_baseURL and m_session are declared before m_client; keep that order in the
// class.
CorvelOllamaAssistantProvider::CorvelOllamaAssistantProvider(QUrl baseURL,
                                                             std::shared_ptr<CorvelAssistantSession> session)
    : CorvelAssistantProviding(CorvelAssistantProviderID::ollama),
      m_baseURL(std::move(baseURL)),
      m_session(session ? std::move(session) : std::make_shared<CorvelAssistantSession>()),
      m_client(std::make_shared<CorvelOllamaClient>(m_baseURL, m_session))
{
}

CorvelOllamaAssistantProvider::~CorvelOllamaAssistantProvider() = default;

QCoro::Task<CorvelAssistantResult<QStringList>> CorvelOllamaAssistantProvider::availableModels(
    CorvelAssistantCancellation cancellation)
{
    // Keeps the provider alive while the coroutine is suspended, even if the caller drops its last
    // reference.
    const auto self = shared_from_this();
    const CorvelAssistantResult<QList<CorvelOllamaModel>> models = co_await m_client->models(cancellation);
    if (!models) {
        co_return corvelAssistantFailed(models.error());
    }
    QStringList names;
    for (const CorvelOllamaModel& model : *models) {
        // Entries without a name are left out; the others keep the client's sorted order. An empty
        // list is a success, not an error.
        if (!model.name.isEmpty()) {
            names.append(model.name);
        }
    }
    co_return names;
}

// Joined by hand because QJsonObject would sort the keys. Text from outside must therefore pass
// through quoted(). With no messages the array is simply empty: "messages":[].
QByteArray CorvelOllamaAssistantProvider::chatRequestBody(const QList<CorvelAssistantMessage>& messages,
                                                          const QString& model)
{
    QByteArray body = "{\"model\":" + CorvelAssistantJson::quoted(model) + ",\"messages\":[";
    bool first = true;
    for (const CorvelAssistantMessage& message : messages) {
        if (!first) {
            body += ',';
        }
        first = false;
        body += "{\"role\":" + CorvelAssistantJson::quoted(CorvelAssistantMessage::roleRawValue(message.role)) +
                ",\"content\":" + CorvelAssistantJson::quoted(message.content);
        // Other attachments are dropped without an error: of "image/png" and "application/pdf"
        // only the first is sent. Base64 has no quotes or backslashes, so plain quotes around it
        // are enough.
        QList<QByteArray> images;
        for (const CorvelAssistantAttachment& attachment : message.attachments) {
            if (attachment.mediaType.startsWith(QLatin1StringView("image/"))) {
                images.append('"' + attachment.data.toBase64() + '"');
            }
        }
        if (!images.isEmpty()) {
            body += ",\"images\":[" + images.join(',') + ']';
        }
        body += '}';
    }
    body += "],\"stream\":true,\"options\":{\"num_predict\":8192}}";
    return body;
}

CorvelOllamaClient::LineVerdict CorvelOllamaAssistantProvider::readChatLine(const QByteArray& line,
                                                                           const CorvelAssistantTokenHandler& onToken)
{
    using Verdict = CorvelOllamaClient::LineVerdict;
    const std::optional<ChatChunk> chunk = CorvelAssistantJson::decode<ChatChunk>(line);
    // An error ends the reply before the same line's content.
    if (!chunk || (chunk->error && !chunk->error->isEmpty())) {
        return Verdict::invalid;
    }
    // Runs before `done` is looked at, so a last line that carries both text and done still
    // delivers its text. Without a handler the text is dropped and reading goes on.
    if (chunk->message && !chunk->message->content.isEmpty() && onToken) {
        onToken(chunk->message->content);
    }
    return chunk->done ? Verdict::stop : Verdict::next;
}

QCoro::Task<CorvelAssistantResult<void>> CorvelOllamaAssistantProvider::streamReply(
    QList<CorvelAssistantMessage> messages, QString model, CorvelAssistantTokenHandler onToken,
    CorvelAssistantCancellation cancellation)
{
    const auto self = shared_from_this();
    const QString provider = displayName();
    QNetworkRequest request(CorvelOllamaClient::appending(m_baseURL, QStringLiteral("api/chat")));
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Accept", "application/x-ndjson");
    ALog.xdebug(QStringLiteral("[Assistant] Ollama chat with %1, %2 messages").arg(model).arg(messages.size()));
    const auto exchange =
        m_session->start(request, QByteArrayLiteral("POST"), chatRequestBody(messages, model), cancellation);
    // Refers to `onToken` in this coroutine's frame, which lasts until the awaited reading has
    // ended.
    const auto onLine = [&onToken](const QByteArray& line) { return readChatLine(line, onToken); };
    QCoro::Task<CorvelAssistantResult<bool>> reading =
        CorvelOllamaClient::readJSONLines(*exchange, provider, cancellation, onLine);
    const CorvelAssistantResult<bool> read = co_await reading;
    if (!read) {
        co_return corvelAssistantFailed(read.error());
    }
    if (*read) {
        co_return {};
    }
    // The body ended before any line said done, so the reply is cut short. Tokens already handed
    // over are not taken back.
    co_return corvelAssistantFailed(CorvelAssistantProviderError::invalidResponse(provider));
}
