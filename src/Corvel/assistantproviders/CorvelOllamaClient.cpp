/*
 * Sends requests to an Ollama server and turns the JSON replies into values or a failure. The
 * version and the installed models come through data(), which fetches a whole body, while pull
 * reads its reply line by line through readJSONLines, which the chat provider uses too. There a
 * callback judges each line and the loop turns its verdict into the result. The catalog has its
 * own request, since its address does not come from the base URL. Member coroutines hold a shared
 * reference to the client, so it must be owned by a std::shared_ptr.
 */
#include "CorvelOllamaClient.h"

#include <QCollator>
#include <QJsonDocument>
#include <QNetworkRequest>

#include <algorithm>

#include "CorvelAssistantEndpoints.h"
#include "CorvelAssistantHttp.h"
#include "CorvelOllamaAssistantProvider.h"
#include "KoLogger.h"

namespace {

const QString kProvider = QStringLiteral("Ollama");

struct VersionResponse {
    QString version;
    static const CorvelAssistantJson::Table<VersionResponse>& fields()
    {
        static const CorvelAssistantJson::Table<VersionResponse> table{
            CorvelJsonFields::required("version", &VersionResponse::version)};
        return table;
    }
};

// The shape of both the installed models and the catalog, so a change here affects models() and
// catalogModels() alike.
struct TagsResponse {
    QList<CorvelOllamaModel> models;
    static const CorvelAssistantJson::Table<TagsResponse>& fields()
    {
        static const CorvelAssistantJson::Table<TagsResponse> table{
            CorvelJsonFields::required("models", &TagsResponse::models)};
        return table;
    }
};

// Every key is optional because the lines of one download differ: some carry byte counts, others
// just a status or an error. readPullLine fills in a missing status.
struct PullEvent {
    std::optional<QString> status;
    std::optional<qint64> completed;
    std::optional<qint64> total;
    std::optional<QString> error;
    static const CorvelAssistantJson::Table<PullEvent>& fields()
    {
        static const CorvelAssistantJson::Table<PullEvent> table{
            CorvelJsonFields::optional("status", &PullEvent::status),
            CorvelJsonFields::optional("completed", &PullEvent::completed),
            CorvelJsonFields::optional("total", &PullEvent::total),
            CorvelJsonFields::optional("error", &PullEvent::error)};
        return table;
    }
};

}  // namespace

const CorvelAssistantJson::Table<CorvelOllamaModel::Details>& CorvelOllamaModel::Details::fields()
{
    using CorvelJsonFields::optional;
    static const CorvelAssistantJson::Table<Details> table{
        optional("format", &Details::format), optional("family", &Details::family),
        optional("parameter_size", &Details::parameterSize),
        optional("quantization_level", &Details::quantizationLevel)};
    return table;
}

const CorvelAssistantJson::Table<CorvelOllamaModel>& CorvelOllamaModel::fields()
{
    using CorvelJsonFields::optional;
    using CorvelJsonFields::required;
    // Only the name and the size are marked required; the other members stay empty optionals when
    // a server leaves them out.
    static const CorvelAssistantJson::Table<CorvelOllamaModel> table{
        required("name", &CorvelOllamaModel::name), optional("modified_at", &CorvelOllamaModel::modifiedAt),
        required("size", &CorvelOllamaModel::size), optional("digest", &CorvelOllamaModel::digest),
        optional("details", &CorvelOllamaModel::details)};
    return table;
}

CorvelOllamaClient::CorvelOllamaClient(QUrl baseURL, std::shared_ptr<CorvelAssistantSession> session)
    : m_baseURL(std::move(baseURL)), m_session(std::move(session))
{
}

// A base path of "/ollama" or "/ollama/" with "api/tags" gives "/ollama/api/tags", and an empty
// base path gives "/api/tags". `path` must not start with a slash, or the result has two in a row.
QUrl CorvelOllamaClient::appending(const QUrl& base, const QString& path)
{
    QUrl url = base;
    QString basePath = url.path();
    if (!basePath.endsWith(u'/')) {
        basePath += u'/';
    }
    url.setPath(basePath + path);
    return url;
}

// Names that differ only in case compare equal and keep the order the server sent, thanks to the
// stable sort. Digits compare as characters, not as numbers, so "m:13b" comes before "m:7b".
void CorvelOllamaClient::sortModelsByName(QList<CorvelOllamaModel>& models)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(models.begin(), models.end(), [&collator](const CorvelOllamaModel& a, const CorvelOllamaModel& b) {
        return collator.compare(a.name, b.name) < 0;
    });
}

// `path` is taken by value so that the coroutine's frame owns it across suspensions.
QCoro::Task<CorvelAssistantResult<QByteArray>> CorvelOllamaClient::data(QString path,
                                                                         CorvelAssistantCancellation cancellation)
{
    const auto self = shared_from_this();
    QNetworkRequest request(appending(m_baseURL, path));
    const auto exchange = m_session->start(request, QByteArrayLiteral("GET"), {}, cancellation);
    const bool responded = co_await exchange->waitForResponse();
    if (!responded) {
        co_return corvelAssistantFailed(exchange->failureFor(kProvider));
    }
    // Checked before the body is read, so a failed status costs no download; the error is made
    // without any message from the server.
    if (auto error = CorvelOllamaAssistantProvider::validateHTTPResponse(exchange->statusCode(), kProvider, std::nullopt)) {
        co_return corvelAssistantFailed(CorvelAssistantFailure(*error));
    }
    std::optional<QByteArray> body = co_await exchange->readAll(kMaximumBodyBytes);
    // No body means that reading failed or was given up; the exchange knows the reason. An empty
    // body is a value and goes on to the caller.
    if (!body) {
        co_return corvelAssistantFailed(exchange->failureFor(kProvider));
    }
    QByteArray result = std::move(*body);
    co_return result;
}

QCoro::Task<CorvelAssistantResult<QString>> CorvelOllamaClient::version(CorvelAssistantCancellation cancellation)
{
    const auto self = shared_from_this();
    const CorvelAssistantResult<QByteArray> body = co_await data(QStringLiteral("api/version"), cancellation);
    if (!body) {
        co_return corvelAssistantFailed(body.error());
    }
    const std::optional<VersionResponse> decoded = CorvelAssistantJson::decode<VersionResponse>(*body);
    if (!decoded) {
        co_return corvelAssistantFailed(CorvelAssistantProviderError::invalidResponse(kProvider));
    }
    QString version = decoded->version;
    co_return version;
}

QCoro::Task<CorvelAssistantResult<QList<CorvelOllamaModel>>> CorvelOllamaClient::models(
    CorvelAssistantCancellation cancellation)
{
    const auto self = shared_from_this();
    const CorvelAssistantResult<QByteArray> body = co_await data(QStringLiteral("api/tags"), cancellation);
    if (!body) {
        co_return corvelAssistantFailed(body.error());
    }
    std::optional<TagsResponse> decoded = CorvelAssistantJson::decode<TagsResponse>(*body);
    if (!decoded) {
        co_return corvelAssistantFailed(CorvelAssistantProviderError::invalidResponse(kProvider));
    }
    QList<CorvelOllamaModel> models = std::move(decoded->models);
    // CorvelOllamaAssistantProvider::availableModels does not sort again and relies on this order.
    sortModelsByName(models);
    co_return models;
}

QCoro::Task<CorvelAssistantResult<QList<CorvelOllamaModel>>> CorvelOllamaClient::catalogModels(
    CorvelAssistantCancellation cancellation)
{
    const auto self = shared_from_this();
    QNetworkRequest request(CorvelAssistantEndpoints::current().catalogTagsURL);
    const auto exchange = m_session->start(request, QByteArrayLiteral("GET"), {}, cancellation);
    const bool responded = co_await exchange->waitForResponse();
    // The catalog's transport failures reach the caller as they are.
    const auto failure = [&exchange]() -> CorvelAssistantFailure {
        // A reply that was not HTTP is left out here and takes the path below, which names the
        // provider as the other calls do.
        if (exchange->failure() == CorvelAssistantHttpExchange::Failure::transport &&
            exchange->transportError().kind != CorvelAssistantTransportError::Kind::notHTTP) {
            return exchange->transportError();
        }
        return exchange->failureFor(kProvider);
    };
    if (!responded) {
        co_return corvelAssistantFailed(failure());
    }
    // Read before the status check, unlike in data(), so that the check can take the server's
    // message from the body. A body that cannot be read is therefore reported ahead of a bad
    // status.
    const std::optional<QByteArray> body = co_await exchange->readAll(kMaximumBodyBytes);
    if (!body) {
        co_return corvelAssistantFailed(failure());
    }
    if (auto error = CorvelOllamaAssistantProvider::validateHTTPResponse(exchange->statusCode(), kProvider, body)) {
        co_return corvelAssistantFailed(CorvelAssistantFailure(*error));
    }
    std::optional<TagsResponse> decoded = CorvelAssistantJson::decode<TagsResponse>(*body);
    if (!decoded) {
        co_return corvelAssistantFailed(CorvelAssistantProviderError::invalidResponse(kProvider));
    }
    QList<CorvelOllamaModel> models = std::move(decoded->models);
    sortModelsByName(models);
    co_return models;
}

CorvelOllamaClient::LineVerdict CorvelOllamaClient::readPullLine(const QByteArray& line, const ProgressHandler& progress,
                                                                 bool& succeeded)
{
    const std::optional<PullEvent> event = CorvelAssistantJson::decode<PullEvent>(line);
    // Returns before any progress is reported, so the handler never sees a line that ends the
    // download with an error.
    if (!event || (event->error && !event->error->isEmpty())) {
        return LineVerdict::invalid;
    }
    const CorvelOllamaPullProgress report{event->status.value_or(QStringLiteral("Downloading")), event->completed,
                                          event->total};
    if (progress) {
        progress(report);
    }
    // Once true it stays true, whatever later lines say. The match is exact, including case.
    succeeded = succeeded || report.status == QLatin1StringView("success");
    // Even "success" does not stop the reading, so pull ends only when the stream does.
    return LineVerdict::next;
}

QCoro::Task<CorvelAssistantResult<void>> CorvelOllamaClient::pull(QString model, ProgressHandler progress,
                                                                 CorvelAssistantCancellation cancellation)
{
    const auto self = shared_from_this();
    QNetworkRequest request(appending(m_baseURL, QStringLiteral("api/pull")));
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Accept", "application/x-ndjson");
    const QByteArray body = "{\"model\":" + CorvelAssistantJson::quoted(model) + ",\"stream\":true}";
    ALog.xdebug(QStringLiteral("[Ollama] pull %1").arg(model));
    const auto exchange = m_session->start(request, QByteArrayLiteral("POST"), body, cancellation);
    bool succeeded = false;
    // The references point into this coroutine's frame, which stays in place until the reading
    // below has been awaited.
    const auto onLine = [&succeeded, &progress](const QByteArray& line) { return readPullLine(line, progress, succeeded); };
    // Made in a statement of its own: g++ 12 destroys the captures of a
    // lambda written inside a co_await expression twice.
    QCoro::Task<CorvelAssistantResult<bool>> reading = readJSONLines(*exchange, kProvider, cancellation, onLine);
    const CorvelAssistantResult<bool> read = co_await reading;
    if (!read) {
        co_return corvelAssistantFailed(read.error());
    }
    // The value of `read` is not used, since readPullLine never asks to stop and it is false here.
    // A stream that closes without "success" is a failure, and a read error after "success" has
    // already been returned above.
    if (!succeeded) {
        co_return corvelAssistantFailed(CorvelAssistantProviderError::invalidResponse(kProvider));
    }
    co_return {};
}

// `exchange` is only a reference, so the caller must keep it alive until the task ends; the same
// holds for whatever `onLine` captures by reference.
QCoro::Task<CorvelAssistantResult<bool>> CorvelOllamaClient::readJSONLines(
    CorvelAssistantHttpExchange& exchange, QString provider, CorvelAssistantCancellation cancellation,
    std::function<LineVerdict(const QByteArray&)> onLine)
{
    if (!co_await exchange.waitForResponse()) {
        co_return corvelAssistantFailed(exchange.failureFor(provider));
    }
    if (auto error = CorvelOllamaAssistantProvider::validateHTTPResponse(exchange.statusCode(), provider, std::nullopt)) {
        co_return corvelAssistantFailed(CorvelAssistantFailure(*error));
    }
    for (;;) {
        const std::optional<QByteArray> line = co_await exchange.nextLine(kMaximumLineBytes);
        // Comes before the line is looked at, so a line that arrives after cancelling is not
        // handed on, and an end caused by cancelling is reported as cancelled rather than as a
        // broken stream.
        if (cancellation.isCancelled()) {
            co_return corvelAssistantFailed(CorvelAssistantFailure::cancelled());
        }
        if (!line) {
            break;
        }
        // A blank line is not JSON and the callbacks would judge it invalid.
        if (line->isEmpty()) {
            continue;
        }
        switch (onLine(*line)) {
        case LineVerdict::next:
            // Leaves only the switch; the loop goes on with the next line.
            break;
        case LineVerdict::stop:
            co_return true;
        case LineVerdict::invalid:
            co_return corvelAssistantFailed(CorvelAssistantProviderError::invalidResponse(provider));
        }
    }
    // A missing line means either the end of the body or a failure, such as a line over the limit;
    // only the exchange can tell them apart.
    if (exchange.failure() != CorvelAssistantHttpExchange::Failure::none) {
        co_return corvelAssistantFailed(exchange.failureFor(provider));
    }
    // The body ended normally without a stop. For pull that is the usual end, while the chat
    // provider treats it as an incomplete reply.
    co_return false;
}
