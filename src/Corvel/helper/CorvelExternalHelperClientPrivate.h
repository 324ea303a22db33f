#pragma once

// Shared by the client's source files only.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <QTimer>

#include <QCoro/QCoroTask>
#include <tl/expected.hpp>

#include <algorithm>
#include <optional>

#include "CorvelExternalHelperError.h"
#include "CorvelHelperJson.h"
#include "KoJsonable.h"
#include "KoSleep.h"

namespace CorvelHelperClientDetail {

// Appends a run's output chunk to a text that grows for the whole run.
// Each growth of a block on the heap that cannot grow in place copies the
// whole text, and a run's texts grow side by side: doubling, a run of
// 6 MiB copies each text once more. A text that passes a million
// characters is given room for the output a run keeps (8 Mi characters)
// at once; `giveBackRoom` returns what is left of it.
constexpr qsizetype kLargeRunText = 1024 * 1024;

inline void appendGrowing(QString& text, const QString& chunk)
{
    constexpr qsizetype kLargeTextRoom = 8 * 1024 * 1024;
    const qsizetype needed = text.size() + chunk.size();
    if (needed > text.capacity() && needed > kLargeRunText && text.capacity() < kLargeTextRoom) {
        text.reserve(std::max(needed, kLargeTextRoom));
    }
    text.append(chunk);
}

// Before a grown text is handed over: the room `appendGrowing` gave it.
// Shrinking a heap block keeps it in place; a text still shared with the
// chunk it was made of has no room to give and would be copied.
inline void giveBackRoom(QString& text)
{
    if (text.capacity() - text.size() > kLargeRunText) {
        text.squeeze();
    }
}

// A record decoded from a whole reply body; nothing when it does not decode.
template <typename T>
std::optional<T> decodeBody(const QByteArray& body)
{
    const auto json = KoJson::parse(body);
    if (!json) {
        return std::nullopt;
    }
    return T::fromJson(*json);
}

// The same, with the decoder's error passed on as the request's error.
template <typename T>
tl::expected<T, CorvelExternalHelperError> decodeBodyOrError(const QByteArray& body)
{
    std::optional<T> decoded = decodeBody<T>(body);
    if (!decoded) {
        return tl::unexpected(CorvelExternalHelperError::underlyingError(KoJson::decodingError()));
    }
    return std::move(*decoded);
}

// How a path family judges a status other than 200: 401 is `unauthorized`,
// 404 the family's own error (an older helper), anything else
// `invalidResponse`. Nothing for 200.
inline std::optional<CorvelExternalHelperError> statusError(
    qint64 status, CorvelExternalHelperError notFound = CorvelExternalHelperError::updateRequired())
{
    switch (status) {
    case 200:
        return std::nullopt;
    case 401:
        return CorvelExternalHelperError::unauthorized();
    case 404:
        return notFound;
    default:
        return CorvelExternalHelperError::invalidResponse();
    }
}

// A transport failure as the session, Git and GitHub requests report it:
// another component's error (the time-out) reads as a helper that is not there.
inline CorvelExternalHelperError asHelperError(const CorvelExternalHelperError& error)
{
    return error.kind() == CorvelExternalHelperError::Kind::underlying ? CorvelExternalHelperError::unavailable()
                                                                       : error;
}

// Request bodies leave a key out (never null) when its value is absent.
using CorvelHelperJson::put;

// The first of the texts that is not blank after trimming, trimmed.
inline std::optional<QString> firstNonBlank(std::initializer_list<QString> texts)
{
    for (const QString& text : texts) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty()) {
            return trimmed;
        }
    }
    return std::nullopt;
}

// The pause before a second attempt. A precise timer: a coarse one may
// fire up to 5 % early.
inline QCoro::Task<> pauseBeforeRetry(int milliseconds = 250)
{
    co_await sleepFor(std::chrono::milliseconds(milliseconds), Qt::PreciseTimer);
}

}  // namespace CorvelHelperClientDetail
