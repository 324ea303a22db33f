/*
 * Talks to the Anthropic and Gemini HTTP APIs with one class, branching on the provider id
 * wherever paths, headers, JSON or end-of-stream rules differ. Both public calls follow the same
 * path: fetch the key, build the request, check that its URL may carry a key, add the headers,
 * then send through the shared session. A model listing reads the whole body and reduces it to
 * identifiers. A reply is read line by line, each line being classified, decoded and passed on as
 * text until the stream ends. No reply state is kept in the object; it lives in the coroutine of
 * the call.
 */
#include "CorvelCloudAssistantProvider.h"

#include <QCollator>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

#include "CorvelAssistantEndpoints.h"
#include "CorvelAssistantHttp.h"
#include "CorvelOllamaAssistantProvider.h"
#include "KoLogger.h"

namespace {

// One decoded event of an Anthropic stream. `type` is the one field declared as required, since
// `decodeStreamEvent` decides by it; `delta` is optional because events such as message_stop bring
// no text.
struct AnthropicStreamEvent {
    struct Delta {
        std::optional<QString> type;
        std::optional<QString> text;
        static const CorvelAssistantJson::Table<Delta>& fields()
        {
            static const CorvelAssistantJson::Table<Delta> table{CorvelJsonFields::optional("type", &Delta::type),
                                                                 CorvelJsonFields::optional("text", &Delta::text)};
            return table;
        }
    };
    QString type;
    std::optional<Delta> delta;
    static const CorvelAssistantJson::Table<AnthropicStreamEvent>& fields()
    {
        static const CorvelAssistantJson::Table<AnthropicStreamEvent> table{
            CorvelJsonFields::required("type", &AnthropicStreamEvent::type),
            CorvelJsonFields::optional("delta", &AnthropicStreamEvent::delta)};
        return table;
    }
};

// One decoded chunk of a Gemini stream, nested as candidates, content, parts, text. Each level is
// optional, so a chunk that carries no text still decodes instead of failing the reply.
struct GeminiStreamEvent {
    struct ContentPiece {
        std::optional<QString> text;
        static const CorvelAssistantJson::Table<ContentPiece>& fields()
        {
            static const CorvelAssistantJson::Table<ContentPiece> table{CorvelJsonFields::optional("text", &ContentPiece::text)};
            return table;
        }
    };
    struct Content {
        std::optional<QList<ContentPiece>> parts;
        static const CorvelAssistantJson::Table<Content>& fields()
        {
            static const CorvelAssistantJson::Table<Content> table{CorvelJsonFields::optional("parts", &Content::parts)};
            return table;
        }
    };
    struct Candidate {
        std::optional<Content> content;
        static const CorvelAssistantJson::Table<Candidate>& fields()
        {
            static const CorvelAssistantJson::Table<Candidate> table{
                CorvelJsonFields::optional("content", &Candidate::content)};
            return table;
        }
    };
    std::optional<QList<Candidate>> candidates;
    static const CorvelAssistantJson::Table<GeminiStreamEvent>& fields()
    {
        static const CorvelAssistantJson::Table<GeminiStreamEvent> table{
            CorvelJsonFields::optional("candidates", &GeminiStreamEvent::candidates)};
        return table;
    }
};

// Joins the system messages in order with a blank line between them: "A" and "B" become "A\n\nB".
// `any` tells "no system message" apart from "one with empty content", which the returned string
// alone cannot do.
QString systemText(const QList<CorvelAssistantMessage>& messages, bool& any)
{
    QStringList parts;
    for (const CorvelAssistantMessage& message : messages) {
        if (message.role == CorvelAssistantMessage::Role::system) {
            parts.append(message.content);
        }
    }
    any = !parts.isEmpty();
    return parts.join(QStringLiteral("\n\n"));
}

// Attachments that fail this test are left out of both request bodies without an error. The
// comparison is case-sensitive.
bool isImage(const CorvelAssistantAttachment& attachment)
{
    return attachment.mediaType.startsWith(QLatin1StringView("image/"));
}

// Strips just these two characters, unlike `QByteArray::trimmed`, which also takes line breaks and
// other whitespace.
QByteArray trimmedSpacesAndTabs(const QByteArray& bytes)
{
    qsizetype start = 0;
    qsizetype end = bytes.size();
    while (start < end && (bytes.at(start) == ' ' || bytes.at(start) == '\t')) {
        ++start;
    }
    // The bound on `start` matters for input made up of blanks: the first loop has then moved
    // `start` to `end`, and the result is empty.
    while (end > start && (bytes.at(end - 1) == ' ' || bytes.at(end - 1) == '\t')) {
        --end;
    }
    return bytes.mid(start, end - start);
}

}  // namespace

// One struct covers the model entries of both services, so every field is optional and
// `modelIdentifiers` has to cope with any of them missing. The JSON key "created_at" maps to
// `createdAt`.
const CorvelAssistantJson::Table<CorvelCloudAssistantProvider::ModelList::Model>&
CorvelCloudAssistantProvider::ModelList::Model::fields()
{
    using CorvelJsonFields::optional;
    static const CorvelAssistantJson::Table<Model> table{
        optional("id", &Model::id), optional("name", &Model::name),
        optional("supportedGenerationMethods", &Model::supportedGenerationMethods),
        optional("created", &Model::created), optional("created_at", &Model::createdAt)};
    return table;
}

// Anthropic lists its models under "data", Gemini under "models". A new service with another key
// needs a field here and a case in `modelIdentifiers`.
const CorvelAssistantJson::Table<CorvelCloudAssistantProvider::ModelList>&
CorvelCloudAssistantProvider::ModelList::fields()
{
    using CorvelJsonFields::optional;
    static const CorvelAssistantJson::Table<ModelList> table{optional("data", &ModelList::data),
                                                             optional("models", &ModelList::models)};
    return table;
}

// A null session is replaced by one of this provider's own, so `m_session` can be used without a
// check. An empty base URL is filled from the endpoints, where any id other than anthropic gets
// the Gemini address.
CorvelCloudAssistantProvider::CorvelCloudAssistantProvider(CorvelAssistantProviderID providerID,
                                                           std::shared_ptr<CorvelAssistantSession> session,
                                                           APIKeyProvider apiKeyProvider, QUrl baseURL)
    : CorvelAssistantProviding(providerID),
      m_session(session ? std::move(session) : std::make_shared<CorvelAssistantSession>()),
      m_apiKeyProvider(std::move(apiKeyProvider)),
      m_baseURL(std::move(baseURL))
{
    if (m_baseURL.isEmpty()) {
        const CorvelAssistantEndpoints& endpoints = CorvelAssistantEndpoints::current();
        m_baseURL = providerID == CorvelAssistantProviderID::anthropic ? endpoints.anthropicBaseURL
                                                                       : endpoints.geminiBaseURL;
    }
}

CorvelCloudAssistantProvider::~CorvelCloudAssistantProvider() = default;

// Drops trailing slashes because the callers append paths that begin with one: "base//" plus
// "/v1/messages" becomes "base/v1/messages".
QString CorvelCloudAssistantProvider::baseText() const
{
    QString base = QString::fromLatin1(m_baseURL.toEncoded());
    while (base.endsWith(u'/')) {
        base.chop(1);
    }
    return base;
}

// HTTPS may carry the key to any host, plain HTTP only to a loopback address written as an IP. The
// name "localhost" does not parse as a `QHostAddress`, so it is refused over HTTP.
bool CorvelCloudAssistantProvider::mayCarryKey(const QUrl& url)
{
    if (url.scheme() == QLatin1StringView("https")) {
        return true;
    }
    const QHostAddress address(url.host());
    return url.scheme() == QLatin1StringView("http") && !address.isNull() && address.isLoopback();
}

// Keeps two failures apart: a credential store that reports an error passes that error on, while
// no key source, no stored key or an empty key all become `missingAPIKey`.
QCoro::Task<CorvelAssistantResult<QString>> CorvelCloudAssistantProvider::requireAPIKey() const
{
    if (!m_apiKeyProvider) {
        co_return corvelAssistantFailed(CorvelAssistantProviderError::missingAPIKey(displayName()));
    }
    const APIKeyResult key = co_await m_apiKeyProvider();
    if (!key) {
        co_return corvelAssistantFailed(CorvelAssistantFailure(key.error()));
    }
    // The result wraps an optional, so success alone does not prove there is a key; both layers
    // must be checked before `**key` below.
    if (!*key || (*key)->isEmpty()) {
        co_return corvelAssistantFailed(CorvelAssistantProviderError::missingAPIKey(displayName()));
    }
    QString value = **key;
    co_return value;
}

// Asks for up to 1000 models in one request. No second page is fetched, so the listing holds what
// that one response returns.
QUrl CorvelCloudAssistantProvider::modelsURL() const
{
    const QString path = providerID() == CorvelAssistantProviderID::anthropic ? QStringLiteral("/v1/models?limit=1000")
                                                                              : QStringLiteral("/v1beta/models?pageSize=1000");
    return QUrl::fromEncoded((baseText() + path).toLatin1(), QUrl::StrictMode);
}

// Puts the key into the request, so callers must run `mayCarryKey` on the URL first, as both calls
// below do. Gemini and Anthropic expect it under different header names, and Anthropic also
// requires its API version header.
void CorvelCloudAssistantProvider::applyHeaders(QNetworkRequest& request, const QString& apiKey) const
{
    request.setRawHeader("Content-Type", "application/json");
    if (providerID() == CorvelAssistantProviderID::gemini) {
        request.setRawHeader("x-goog-api-key", apiKey.toUtf8());
    } else {
        request.setRawHeader("x-api-key", apiKey.toUtf8());
        request.setRawHeader("anthropic-version", "2023-06-01");
    }
}

// Puts the newest model first, then orders by identifier without regard to case. Creation times
// are compared as text, which matches time order only while they all share one ISO 8601 form.
void CorvelCloudAssistantProvider::sortModels(QList<ModelList::Model>& models)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(models.begin(), models.end(), [&collator](const ModelList::Model& a, const ModelList::Model& b) {
        const QString createdA = a.createdAt.value_or(QString());
        const QString createdB = b.createdAt.value_or(QString());
        // A missing time counts as an empty string, which sorts below any other, so undated models
        // come last.
        if (createdA != createdB) {
            return createdB < createdA;
        }
        return collator.compare(a.id.value_or(QString()), b.id.value_or(QString())) < 0;
    });
}

QStringList CorvelCloudAssistantProvider::modelIdentifiers(ModelList list) const
{
    // "data" wins when both lists are present, and with neither the result is an empty list rather
    // than an error.
    QList<ModelList::Model> models = list.data ? std::move(*list.data) : list.models.value_or(QList<ModelList::Model>());
    const bool gemini = providerID() == CorvelAssistantProviderID::gemini;
    // Gemini's models stay in the order the service sent them.
    if (!gemini) {
        sortModels(models);
    }
    QStringList identifiers;
    for (const ModelList::Model& model : models) {
        // A Gemini model has to state that it supports generateContent, the method family used for
        // replies. One without a method list is skipped as well.
        if (gemini && (!model.supportedGenerationMethods ||
                       !model.supportedGenerationMethods->contains(QStringLiteral("generateContent")))) {
            continue;
        }
        if (!model.id && !model.name) {
            continue;
        }
        QString identifier = model.id ? *model.id : *model.name;
        // Gemini names look like "models/abc". `makeStreamRequest` adds that prefix itself, so
        // keeping it here would double it in the URL.
        identifier.remove(QStringLiteral("models/"));
        // The first of several equal identifiers stays, which after sorting is the newest one for
        // Anthropic.
        if (identifier.isEmpty() || identifiers.contains(identifier)) {
            continue;
        }
        identifiers.append(identifier);
    }
    return identifiers;
}

QCoro::Task<CorvelAssistantResult<QStringList>> CorvelCloudAssistantProvider::availableModels(
    CorvelAssistantCancellation cancellation)
{
    // Holds a reference to the provider while the coroutine is suspended, so members stay valid if
    // the caller lets go of it. It requires the object to be owned by a `shared_ptr`; otherwise
    // `shared_from_this` throws.
    const auto self = shared_from_this();
    const QString provider = displayName();
    const CorvelAssistantResult<QString> key = co_await requireAPIKey();
    if (!key) {
        co_return corvelAssistantFailed(key.error());
    }
    QNetworkRequest request(modelsURL());
    // Must stay ahead of `applyHeaders` and `start`, so that a refused URL never has the key
    // attached or a request sent.
    if (!mayCarryKey(request.url())) {
        co_return corvelAssistantFailed(CorvelAssistantTransportError{
            CorvelAssistantTransportError::Kind::other, QStringLiteral("An API key is only sent over HTTPS.")});
    }
    applyHeaders(request, *key);
    const auto exchange = m_session->start(request, QByteArrayLiteral("GET"), {}, cancellation);
    if (!co_await exchange->waitForResponse()) {
        co_return corvelAssistantFailed(exchange->failureFor(provider));
    }
    // The body is read before the status is judged, because `validateHTTPResponse` takes the
    // server's own error message from it.
    const std::optional<QByteArray> body = co_await exchange->readAll(kMaximumBodyBytes);
    if (!body) {
        co_return corvelAssistantFailed(exchange->failureFor(provider));
    }
    if (auto error = CorvelOllamaAssistantProvider::validateHTTPResponse(exchange->statusCode(), provider, body)) {
        co_return corvelAssistantFailed(CorvelAssistantFailure(*error));
    }
    std::optional<ModelList> list = CorvelAssistantJson::decode<ModelList>(*body);
    if (!list) {
        co_return corvelAssistantFailed(CorvelAssistantProviderError::invalidResponse(provider));
    }
    co_return modelIdentifiers(std::move(*list));
}

// Builds a text block followed by one base64 block per image, in attachment order. Any role but
// assistant becomes "user"; system messages are filtered out by `anthropicRequestBody` before they
// get here.
QJsonObject CorvelCloudAssistantProvider::anthropicMessage(const CorvelAssistantMessage& message)
{
    QJsonArray content{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                   {QStringLiteral("text"), message.content}}};
    for (const CorvelAssistantAttachment& attachment : message.attachments) {
        if (isImage(attachment)) {
            content.append(QJsonObject{
                {QStringLiteral("type"), QStringLiteral("image")},
                {QStringLiteral("source"),
                 QJsonObject{{QStringLiteral("type"), QStringLiteral("base64")},
                             {QStringLiteral("media_type"), attachment.mediaType},
                             {QStringLiteral("data"), QString::fromLatin1(attachment.data.toBase64())}}}});
        }
    }
    const QString role = message.role == CorvelAssistantMessage::Role::assistant ? QStringLiteral("assistant")
                                                                                 : QStringLiteral("user");
    return {{QStringLiteral("role"), role}, {QStringLiteral("content"), content}};
}

// Differs from the Anthropic form in its keys and in the role name: Gemini calls the assistant
// "model".
QJsonObject CorvelCloudAssistantProvider::geminiContent(const CorvelAssistantMessage& message)
{
    QJsonArray parts{QJsonObject{{QStringLiteral("text"), message.content}}};
    for (const CorvelAssistantAttachment& attachment : message.attachments) {
        if (isImage(attachment)) {
            parts.append(QJsonObject{
                {QStringLiteral("inlineData"),
                 QJsonObject{{QStringLiteral("mimeType"), attachment.mediaType},
                             {QStringLiteral("data"), QString::fromLatin1(attachment.data.toBase64())}}}});
        }
    }
    const QString role =
        message.role == CorvelAssistantMessage::Role::assistant ? QStringLiteral("model") : QStringLiteral("user");
    return {{QStringLiteral("role"), role}, {QStringLiteral("parts"), parts}};
}

// The Messages API takes system text in a top-level field and not as a message role, so it is
// pulled out of the list here. With no system message the field is left out altogether.
QJsonObject CorvelCloudAssistantProvider::anthropicRequestBody(const QList<CorvelAssistantMessage>& messages,
                                                               const QString& model)
{
    QJsonObject body{{QStringLiteral("model"), model},
                     {QStringLiteral("max_tokens"), 8192},
                     {QStringLiteral("stream"), true}};
    bool anySystem = false;
    const QString system = systemText(messages, anySystem);
    if (anySystem) {
        body.insert(QStringLiteral("system"), system);
    }
    QJsonArray converted;
    for (const CorvelAssistantMessage& message : messages) {
        if (message.role != CorvelAssistantMessage::Role::system) {
            converted.append(anthropicMessage(message));
        }
    }
    body.insert(QStringLiteral("messages"), converted);
    return body;
}

// Neither the model nor streaming appears in this body, since Gemini takes both from the URL built
// in `makeStreamRequest`.
QJsonObject CorvelCloudAssistantProvider::geminiRequestBody(const QList<CorvelAssistantMessage>& messages)
{
    QJsonObject body;
    bool anySystem = false;
    const QString system = systemText(messages, anySystem);
    if (anySystem) {
        body.insert(QStringLiteral("systemInstruction"),
                    QJsonObject{{QStringLiteral("parts"), QJsonArray{QJsonObject{{QStringLiteral("text"), system}}}}});
    }
    QJsonArray contents;
    for (const CorvelAssistantMessage& message : messages) {
        if (message.role != CorvelAssistantMessage::Role::system) {
            contents.append(geminiContent(message));
        }
    }
    body.insert(QStringLiteral("contents"), contents);
    return body;
}

// Returns the request without the key or content type, so that the caller can check the final URL
// before calling `applyHeaders`.
std::pair<QNetworkRequest, QByteArray> CorvelCloudAssistantProvider::makeStreamRequest(
    const QList<CorvelAssistantMessage>& messages, const QString& model) const
{
    QUrl url;
    QJsonObject body;
    if (providerID() == CorvelAssistantProviderID::anthropic) {
        url = QUrl::fromEncoded((baseText() + QStringLiteral("/v1/messages")).toLatin1(), QUrl::StrictMode);
        body = anthropicRequestBody(messages, model);
    } else {
        // Every character but the unreserved ones is encoded, "/" too, so a
        // model identifier cannot reach another endpoint.
        const QByteArray encoded = QUrl::toPercentEncoding(model);
        // The encoded model is joined as bytes and parsed as already encoded, so "a/b" stays
        // "a%2Fb" and is not escaped twice. `alt=sse` asks for server-sent events, the "data:"
        // lines that `readStreamLine` expects.
        url = QUrl::fromEncoded(baseText().toLatin1() + "/v1beta/models/" + encoded + ":streamGenerateContent?alt=sse",
                                QUrl::StrictMode);
        body = geminiRequestBody(messages);
    }
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "text/event-stream");
    return {request, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

// Sorts one line of a server-sent event stream. "event:" lines, comments and the blank lines
// between events are skipped, so each data line is treated as a complete event.
CorvelCloudAssistantProvider::StreamLine CorvelCloudAssistantProvider::readStreamLine(const QByteArray& line)
{
    if (!line.startsWith("data:")) {
        return {};
    }
    // 5 is the length of "data:". The space after the colon is optional in the format, hence the
    // trimming.
    const QByteArray payload = trimmedSpacesAndTabs(line.mid(5));
    if (payload.isEmpty()) {
        return {};
    }
    if (payload == "[DONE]") {
        return {StreamLine::Kind::done, {}};
    }
    return {StreamLine::Kind::payload, payload};
}

// Nullopt means the reply must fail; an event with nothing to show comes back as a `StreamEvent`
// without text. Mixing up the two would end a reply at the first event that carries no text.
std::optional<CorvelCloudAssistantProvider::StreamEvent> CorvelCloudAssistantProvider::decodeStreamEvent(
    const QByteArray& payload) const
{
    if (providerID() == CorvelAssistantProviderID::anthropic) {
        const std::optional<AnthropicStreamEvent> event = CorvelAssistantJson::decode<AnthropicStreamEvent>(payload);
        // An error can arrive inside a stream whose HTTP status was 200, so it has to be caught
        // here as well.
        if (!event || event->type == QLatin1StringView("error")) {
            return std::nullopt;
        }
        StreamEvent result;
        // An absent delta type compares unequal to the string, so it needs no check of its own.
        // Deltas of other types decode but contribute no text.
        if (event->delta && event->delta->type == QStringLiteral("text_delta")) {
            result.text = event->delta->text;
        }
        result.finished = event->type == QLatin1StringView("message_stop");
        return result;
    }
    const std::optional<GeminiStreamEvent> event = CorvelAssistantJson::decode<GeminiStreamEvent>(payload);
    if (!event) {
        return std::nullopt;
    }
    StreamEvent result;
    if (event->candidates) {
        QString text;
        // Joins the text of all parts of all candidates into a single piece: parts "Hel" and "lo"
        // reach `onToken` as one "Hello".
        for (const GeminiStreamEvent::Candidate& candidate : *event->candidates) {
            if (!candidate.content || !candidate.content->parts) {
                continue;
            }
            for (const GeminiStreamEvent::ContentPiece& part : *candidate.content->parts) {
                if (part.text) {
                    text += *part.text;
                }
            }
        }
        result.text = text;
    }
    return result;
}

QCoro::Task<CorvelAssistantResult<void>> CorvelCloudAssistantProvider::streamReply(
    QList<CorvelAssistantMessage> messages, QString model, CorvelAssistantTokenHandler onToken,
    CorvelAssistantCancellation cancellation)
{
    const auto self = shared_from_this();
    const QString provider = displayName();
    const CorvelAssistantResult<QString> key = co_await requireAPIKey();
    if (!key) {
        co_return corvelAssistantFailed(key.error());
    }
    // The messages are turned into JSON only after a key was found, so a missing key fails before
    // any of this work.
    auto [request, body] = makeStreamRequest(messages, model);
    if (!mayCarryKey(request.url())) {
        co_return corvelAssistantFailed(CorvelAssistantTransportError{
            CorvelAssistantTransportError::Kind::other, QStringLiteral("An API key is only sent over HTTPS.")});
    }
    applyHeaders(request, *key);
    // Logs the provider, the model and the message count, but neither the key nor any message
    // text.
    ALog.xdebug(QStringLiteral("[Assistant] %1 reply with %2, %3 messages").arg(provider, model).arg(messages.size()));
    const auto exchange = m_session->start(request, QByteArrayLiteral("POST"), body, cancellation);
    if (!co_await exchange->waitForResponse()) {
        co_return corvelAssistantFailed(exchange->failureFor(provider));
    }
    // The status is settled before the first line is read; otherwise an error body would run
    // through the loop as lines to skip and its message would be lost.
    const CorvelAssistantResult<void> checked =
        co_await CorvelOllamaAssistantProvider::validateStreamingResponse(*exchange, provider);
    if (!checked) {
        co_return corvelAssistantFailed(checked.error());
    }
    bool eventReceived = false;
    bool stopped = false;
    for (;;) {
        const std::optional<QByteArray> line = co_await exchange->nextLine(kMaximumLineBytes);
        // Checked right after the wait and before the line is looked at, so text that arrives
        // together with a Stop is not passed on. It also makes a cancelled read end as a
        // cancellation and not as a transport failure.
        if (cancellation.isCancelled()) {
            co_return corvelAssistantFailed(CorvelAssistantFailure::cancelled());
        }
        // No line means either the end of the stream or a failure; the check after the loop tells
        // them apart.
        if (!line) {
            break;
        }
        const StreamLine read = readStreamLine(*line);
        if (read.kind == StreamLine::Kind::skip) {
            continue;
        }
        if (read.kind == StreamLine::Kind::done) {
            stopped = true;
            break;
        }
        const std::optional<StreamEvent> event = decodeStreamEvent(read.payload);
        if (!event) {
            co_return corvelAssistantFailed(CorvelAssistantProviderError::invalidResponse(provider));
        }
        // Calling an empty `std::function` throws, so a caller without a handler is allowed for
        // here.
        if (event->text && !event->text->isEmpty() && onToken) {
            onToken(*event->text);
        }
        // Comes after the hand-over above, so text in a finishing event would still be delivered.
        if (event->finished) {
            stopped = true;
            break;
        }
        // Reached by each decoded event that does not finish the reply, with or without text. Only
        // the Gemini rule below uses it.
        eventReceived = true;
    }
    // Once the end marker was seen the reply is whole, so a connection failure noted after it is
    // ignored.
    if (!stopped && exchange->failure() != CorvelAssistantHttpExchange::Failure::none) {
        co_return corvelAssistantFailed(exchange->failureFor(provider));
    }
    // Anthropic closes a reply with message_stop, so a stream that ends early without it is
    // incomplete even after several pieces of text. Gemini has no such event, so one decoded event
    // and an end without failure are enough. Pieces already given to `onToken` are not taken back
    // when this fails.
    const bool complete = providerID() == CorvelAssistantProviderID::anthropic ? stopped : eventReceived;
    if (!complete) {
        co_return corvelAssistantFailed(CorvelAssistantProviderError::invalidResponse(provider));
    }
    co_return {};
}
