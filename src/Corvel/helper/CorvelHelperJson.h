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

// Strict reading and writing of the helper's JSON records: a key names a
// field; an optional field may be missing or null; every other field must be
// present with its JSON type (Bool only true/false, integers only numbers
// without a fraction that fit the field's width, a URL a string that forms
// one); keys a record does not name are ignored.
namespace CorvelHelperJson {

bool read(const QJsonValue& value, bool& out);
bool read(const QJsonValue& value, QString& out);
bool read(const QJsonValue& value, qint32& out);
bool read(const QJsonValue& value, qint64& out);
bool read(const QJsonValue& value, double& out);
bool read(const QJsonValue& value, QUrl& out);
bool read(const QJsonValue& value, QStringList& out);
bool read(const QJsonValue& value, QMap<QString, QString>& out);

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
    if (!value.isArray()) {
        return false;
    }
    QList<T> items;
    const QJsonArray array = value.toArray();
    items.reserve(array.size());
    for (const QJsonValue& element : array) {
        T item{};
        if (!read(element, item)) {
            return false;
        }
        items.append(std::move(item));
    }
    out = std::move(items);
    return true;
}

// Reads the fields of one JSON object, remembering the first failure:
//   Decoder d(json);
//   d.required("ok", status.ok).optional("version", status.version);
//   return d.finish(std::move(status));
class Decoder {
public:
    explicit Decoder(const QJsonValue& value) : m_ok(value.isObject()), m_object(value.toObject()) {}

    template <typename T>
    Decoder& required(QLatin1StringView key, T& out)
    {
        if (m_ok) {
            const QJsonValue value = m_object.value(key);
            m_ok = !value.isUndefined() && read(value, out);
        }
        return *this;
    }

    template <typename T>
    Decoder& optional(QLatin1StringView key, std::optional<T>& out)
    {
        if (m_ok) {
            const QJsonValue value = m_object.value(key);
            if (value.isUndefined() || value.isNull()) {
                out.reset();
            } else {
                T item{};
                m_ok = read(value, item);
                if (m_ok) {
                    out = std::move(item);
                }
            }
        }
        return *this;
    }

    // A field whose missing or null key takes a default; a present key of
    // another type still fails.
    template <typename T>
    Decoder& defaulted(QLatin1StringView key, T& out, T fallback)
    {
        std::optional<T> value;
        optional(key, value);
        out = value ? std::move(*value) : std::move(fallback);
        return *this;
    }

    bool ok() const { return m_ok; }
    const QJsonObject& object() const { return m_object; }

    template <typename T>
    std::optional<T> finish(T&& value) const
    {
        if (!m_ok) {
            return std::nullopt;
        }
        return std::optional<T>(std::forward<T>(value));
    }

private:
    bool m_ok;
    QJsonObject m_object;
};

// The four fields every command reply carries: "ok", "exitCode", "stdout"
// and "stderr" (into `stdoutText` and `stderrText`), all required.
template <typename T>
Decoder& readCommandFields(Decoder& decoder, T& record)
{
    return decoder.required(QLatin1StringView("ok"), record.ok)
        .required(QLatin1StringView("exitCode"), record.exitCode)
        .required(QLatin1StringView("stdout"), record.stdoutText)
        .required(QLatin1StringView("stderr"), record.stderrText);
}

template <typename T>
QJsonObject commandFields(const T& record)
{
    return {{QLatin1StringView("ok"), record.ok},
            {QLatin1StringView("exitCode"), record.exitCode},
            {QLatin1StringView("stdout"), record.stdoutText},
            {QLatin1StringView("stderr"), record.stderrText}};
}

QJsonValue write(bool value);
QJsonValue write(const QString& value);
QJsonValue write(qint32 value);
QJsonValue write(qint64 value);
QJsonValue write(double value);
QJsonValue write(const QUrl& value);
QJsonValue write(const QStringList& value);
QJsonValue write(const QMap<QString, QString>& value);

template <typename T>
    requires requires(const T& v) {
        { v.toJson() } -> std::convertible_to<QJsonValue>;
    }
QJsonValue write(const T& value)
{
    return value.toJson();
}

template <typename T>
QJsonValue write(const QList<T>& values)
{
    QJsonArray array;
    for (const T& value : values) {
        array.append(write(value));
    }
    return array;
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
