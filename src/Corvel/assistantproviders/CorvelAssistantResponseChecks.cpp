// The HTTP checks every provider shares.
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBoundaryFinder>

#include "CorvelAssistantHttp.h"
#include "CorvelOllamaAssistantProvider.h"

namespace {

constexpr qsizetype kMaximumMessageCharacters = 500;

// The first `count` user-perceived characters of `text`.
QString leadingCharacters(const QString& text, qsizetype count)
{
    // Works on graphemes, so a letter with combining marks or a joined emoji counts as one and is
    // not cut in half.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    while (seen < count) {
        // A negative result means the text ended before `count` was reached, so all of it is
        // returned.
        if (finder.toNextBoundary() < 0) {
            return text;
        }
        ++seen;
    }
    // The finder's position is an offset in UTF-16 units, the unit `left` expects, and can exceed
    // `count`.
    return text.left(finder.position());
}

}  // namespace

// Accepts one shape: {"error":{"message":" overloaded "}} gives "overloaded". Everything else
// gives nullopt, and the user then sees the bare status code.
std::optional<QString> CorvelOllamaAssistantProvider::serverErrorMessage(const std::optional<QByteArray>& body)
{
    if (!body) {
        return std::nullopt;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(*body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonValue error = document.object().value(QLatin1StringView("error"));
    if (error.isUndefined() || error.isNull()) {
        return std::nullopt;
    }
    if (!error.isObject()) {
        return std::nullopt;
    }
    const QJsonValue message = error.toObject().value(QLatin1StringView("message"));
    if (!message.isString()) {
        return std::nullopt;
    }
    // Trimming comes before the cut, so outer whitespace uses up none of the 500 characters.
    const QString trimmed = message.toString().trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return leadingCharacters(trimmed, kMaximumMessageCharacters);
}

// The result is the error, so nullopt means success. The body is parsed only for statuses without
// a kind of their own, such as 500.
std::optional<CorvelAssistantProviderError> CorvelOllamaAssistantProvider::validateHTTPResponse(
    std::optional<int> statusCode, const QString& provider, const std::optional<QByteArray>& data)
{
    if (!statusCode) {
        return CorvelAssistantProviderError::invalidResponse(provider);
    }
    const int status = *statusCode;
    if (status >= 200 && status <= 299) {
        return std::nullopt;
    }
    if (status == 401 || status == 403) {
        return CorvelAssistantProviderError::unauthorized(provider);
    }
    if (status == 429) {
        return CorvelAssistantProviderError::rateLimited(provider);
    }
    return CorvelAssistantProviderError::server(provider, status, serverErrorMessage(data));
}

// `exchange` is held by reference across a suspension, so the caller must keep it alive until the
// task ends. On a 2xx status the body is left unread for the caller's line loop.
QCoro::Task<CorvelAssistantResult<void>> CorvelOllamaAssistantProvider::validateStreamingResponse(
    CorvelAssistantHttpExchange& exchange, QString provider)
{
    const std::optional<int> status = exchange.statusCode();
    if (!status) {
        co_return corvelAssistantFailed(CorvelAssistantProviderError::invalidResponse(provider));
    }
    if (*status >= 200 && *status <= 299) {
        co_return {};
    }
    // Reads a bounded part of the error body. JSON cut off by the limit does not parse, and the
    // error then carries no server message.
    const std::optional<QByteArray> prefix = co_await exchange.readPrefix(kStreamingErrorBodyBytes);
    if (!prefix) {
        co_return corvelAssistantFailed(exchange.failureFor(provider));
    }
    // The dereference relies on the checks above: a status that is present and outside 200 to 299
    // makes `validateHTTPResponse` return an error.
    co_return corvelAssistantFailed(CorvelAssistantFailure(*validateHTTPResponse(status, provider, prefix)));
}
