#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <concepts>
#include <optional>
#include <tuple>

#include "CorvelJsonFields.h"

// Strict reading and writing of the helper's JSON records: a key names a
// field; an optional field may be missing or null; every other field must be
// present with its JSON type (Bool only true/false, integers only numbers
// without a fraction that fit the field's width, a URL a string that forms
// one); keys a record does not name are ignored.
namespace CorvelHelperJson {

using CorvelJsonFields::read;  // a string, a Boolean, a number
bool read(const QJsonValue& value, qint32& out);
bool read(const QJsonValue& value, qint64& out);
bool read(const QJsonValue& value, QUrl& out);

template <typename T>
    requires requires(const QJsonValue& v) {
        { T::fromJson(v) } -> std::same_as<std::optional<T>>;
    }
bool read(const QJsonValue& value, T& out)
{
    std::optional<T> decoded = T::fromJson(value);
    if (!decoded) {
        return false;
    }
    out = std::move(*decoded);
    return true;
}

template <typename T>
bool read(const QJsonValue& value, QList<T>& out)
{
    return CorvelJsonFields::readList(value, out, [](const QJsonValue& element, T& item) { return read(element, item); });
}

// An object of values by name; one failing member fails the whole.
template <typename T>
bool read(const QJsonValue& value, QMap<QString, T>& out)
{
    return CorvelJsonFields::readMap(value, out, [](const QJsonValue& element, T& item) { return read(element, item); });
}

QJsonValue write(bool value);
QJsonValue write(const QString& value);
QJsonValue write(qint32 value);
QJsonValue write(qint64 value);
QJsonValue write(double value);
QJsonValue write(const QUrl& value);

// A record by its field table (also one that is only ever read, for the
// tables that hold it), else by its own toJson.
template <typename T>
    requires requires(const T& v) {
        { T::fields().encode(v) } -> std::convertible_to<QJsonValue>;
    } || requires(const T& v) {
        { v.toJson() } -> std::convertible_to<QJsonValue>;
    }
QJsonValue write(const T& value)
{
    if constexpr (requires { T::fields().encode(value); }) {
        return T::fields().encode(value);
    } else {
        return value.toJson();
    }
}

template <typename T>
QJsonValue write(const QList<T>& values)
{
    return CorvelJsonFields::writeList(values, [](const T& value) { return write(value); });
}

template <typename T>
QJsonValue write(const QMap<QString, T>& values)
{
    return CorvelJsonFields::writeMap(values, [](const T& value) { return write(value); });
}

// The rules above as the codec of a record's field table (CorvelJsonFields.h).
struct Rules {
    template <typename T>
    bool read(QLatin1StringView, const QJsonValue& value, T& out) const
    {
        return CorvelHelperJson::read(value, out);
    }
    void missing(QLatin1StringView) const {}
    void mismatch(QLatin1StringView) const {}
    template <typename T>
    QJsonValue write(const T& value) const
    {
        return CorvelHelperJson::write(value);
    }
};

// A record's field table, read and written by the rules above. A record
// names it in its header and defines it in its source file:
//   static const CorvelHelperJson::Fields<Status>& fields();
//   static std::optional<Status> fromJson(const QJsonValue& json) { return fields().decode(json); }
//   QJsonObject toJson() const { return fields().encode(*this); }
template <typename T>
class Fields : public CorvelJsonFields::Table<T, Rules> {
    using Table = CorvelJsonFields::Table<T, Rules>;

public:
    using Table::Table;

    // Nothing when any field fails.
    std::optional<T> decode(const QJsonValue& json) const
    {
        T record{};
        Rules rules;
        if (!Table::decode(rules, json, record)) {
            return std::nullopt;
        }
        return record;
    }

    QJsonObject encode(const T& record) const { return Table::encode(Rules{}, record); }
};

// The four fields every command reply carries: "ok", "exitCode", "stdout"
// and "stderr" (into `stdoutText` and `stderrText`), all required.
template <typename T>
auto commandFields()
{
    using CorvelJsonFields::required;
    return std::tuple{required("ok", &T::ok), required("exitCode", &T::exitCode), required("stdout", &T::stdoutText),
                      required("stderr", &T::stderrText)};
}

// Writes an optional field only when it is present (never as null).
template <typename T>
void put(QJsonObject& object, QLatin1StringView key, const std::optional<T>& value)
{
    if (value) {
        object.insert(key, write(*value));
    }
}

template <typename T>
void put(QJsonObject& object, QLatin1StringView key, const T& value)
{
    object.insert(key, write(value));
}

// A reply body read as a JSON object: the object, or whether the text was
// other JSON (an array, a bare value) or no JSON at all. Parsed once.
enum class ReplyShape { object, otherJson, notJson };
ReplyShape parseReply(const QByteArray& bytes, QJsonObject& object);

// Key-by-key readers of a reply object. `stringValue` gives the value when
// it is a string; `integerValue` when it is a number without a fraction that
// fits 64 bits; `int32Value` when it is a number, taking its 32-bit value.
std::optional<QString> stringValue(const QJsonObject& object, QLatin1StringView key);
std::optional<qint64> integerValue(const QJsonObject& object, QLatin1StringView key);
std::optional<qint32> int32Value(const QJsonObject& object, QLatin1StringView key);
std::optional<bool> boolValue(const QJsonObject& object, QLatin1StringView key);

// Standard Base64 (no characters ignored); nothing when the text is not.
std::optional<QByteArray> base64Decoded(const QString& text);

}  // namespace CorvelHelperJson
