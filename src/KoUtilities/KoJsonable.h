#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <tl/expected.hpp>

#include <optional>

#include "CorvelError.h"

// JSON helpers of the utility library.
//
// A type is JSON-codable here when it has either
//   tl::expected<QJsonValue, CorvelError> encodeJson() const   or   QJsonValue toJson() const
// (or, for an enum, a free QJsonValue toJson(T) beside it)
// and either
//   static tl::expected<T, CorvelError> decodeJson(const QJsonValue&)   or
//   static std::optional<T> fromJson(const QJsonValue&).
// A type may also supply its own `to_json_data()` / `to_json_pretty()`;
// every other operation then goes through them.

enum class kojsonable_error { url_missing, json_serialize };
CorvelError toCorvelError(kojsonable_error error);

namespace KoJson {

// The errors of the encoder and the parser, as the desktop words them.
CorvelError encodingError();
CorvelError decodingError();

// JSON text of any value, bare scalars included; fails on a non-finite number.
tl::expected<QByteArray, CorvelError> text(const QJsonValue& value, bool pretty);
// Parses any JSON text, bare scalars included.
tl::expected<QJsonValue, CorvelError> parse(const QByteArray& data);
// Strict UTF-8; empty text when the bytes are not UTF-8.
QString utf8OrEmpty(const QByteArray& bytes);

tl::expected<void, CorvelError> writeFile(const QUrl& url, const QByteArray& bytes);
tl::expected<QByteArray, CorvelError> readFile(const std::optional<QUrl>& url);

template <typename T>
tl::expected<QJsonValue, CorvelError> encode(const T& value)
{
    if constexpr (requires { value.encodeJson(); }) {
        return value.encodeJson();
    } else if constexpr (requires { value.toJson(); }) {
        return QJsonValue(value.toJson());
    } else {
        return QJsonValue(toJson(value));  // a free function beside the type (enums)
    }
}

template <typename T>
tl::expected<T, CorvelError> decode(const QJsonValue& json)
{
    if constexpr (requires { T::decodeJson(json); }) {
        return T::decodeJson(json);
    } else {
        std::optional<T> value = T::fromJson(json);
        if (!value) {
            return tl::unexpected(decodingError());
        }
        return std::move(*value);
    }
}

}  // namespace KoJson

// The operations of a JSON-codable value.
namespace KoJsonable {

template <typename T>
tl::expected<QByteArray, CorvelError> to_json_data(const T& value)
{
    if constexpr (requires { value.to_json_data(); }) {
        return value.to_json_data();
    } else {
        return KoJson::encode(value).and_then([](const QJsonValue& json) { return KoJson::text(json, false); });
    }
}

template <typename T>
tl::expected<QString, CorvelError> to_json_pretty(const T& value)
{
    if constexpr (requires { value.to_json_pretty(); }) {
        return value.to_json_pretty();
    } else {
        return KoJson::encode(value)
            .and_then([](const QJsonValue& json) { return KoJson::text(json, true); })
            .map(KoJson::utf8OrEmpty);
    }
}

template <typename T>
tl::expected<QString, CorvelError> to_json(const T& value)
{
    return KoJsonable::to_json_data(value).map(KoJson::utf8OrEmpty);
}

// The pretty JSON text, or "not convertible".
template <typename T>
QString description(const T& value)
{
    return to_json_pretty(value).value_or(QStringLiteral("not convertible"));
}

// Writes the compact JSON, replacing the file (not atomically).
template <typename T>
tl::expected<void, CorvelError> to_json_url(const T& value, const std::optional<QUrl>& url)
{
    if (!url) {
        return tl::unexpected(toCorvelError(kojsonable_error::url_missing));
    }
    return to_json_data(value).and_then([&](const QByteArray& data) { return KoJson::writeFile(*url, data); });
}

// Writes the pretty JSON, replacing the file (not atomically).
template <typename T>
tl::expected<void, CorvelError> to_json_url_pretty(const T& value, const std::optional<QUrl>& url)
{
    if (!url) {
        return tl::unexpected(toCorvelError(kojsonable_error::url_missing));
    }
    return to_json_pretty(value).and_then([&](const QString& text) { return KoJson::writeFile(*url, text.toUtf8()); });
}

// The value's JSON as a dictionary; `json_serialize` when it is not an object.
template <typename T>
tl::expected<QVariantMap, CorvelError> to_json_dict(const T& value)
{
    return to_json_data(value).and_then(KoJson::parse).and_then([](const QJsonValue& json) -> tl::expected<QVariantMap, CorvelError> {
        if (!json.isObject()) {
            return tl::unexpected(toCorvelError(kojsonable_error::json_serialize));
        }
        return json.toObject().toVariantMap();
    });
}

}  // namespace KoJsonable

class KoJsonableUtility {
public:
    // Reads and decodes a file; `url_missing` when there is no URL or no file.
    template <typename T>
    static tl::expected<T, CorvelError> from_json_url(const std::optional<QUrl>& url)
    {
        return KoJson::readFile(url).and_then(KoJson::parse).and_then(KoJson::decode<T>);
    }
};

class KoClonableUtility {
public:
    // A copy made through JSON; nothing when either step fails.
    template <typename T>
    static std::optional<T> clone(const T& value)
    {
        auto copy = KoJson::encode(value)
                        .and_then([](const QJsonValue& json) { return KoJson::text(json, false); })
                        .and_then(KoJson::parse)
                        .and_then(KoJson::decode<T>);
        if (!copy) {
            return std::nullopt;
        }
        return std::move(*copy);
    }
};
