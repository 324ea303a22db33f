/*
 * Converts single JSON values to and from C++ types for the record tables, and offers readers for
 * replies that are taken apart key by key. The read overloads return false on a mismatch and leave
 * the output as it was, while the key readers return an empty optional. Both 64-bit paths and the
 * strict 32-bit one share a single integer check, but int32Value has its own, looser rule.
 * parseReply sorts a body into object, other JSON or no JSON before such keys are looked up.
 */
#include "CorvelHelperJson.h"

#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace CorvelHelperJson {

namespace {

// The upper bound is the negated minimum because that power of two is exact as a double, whereas
// the largest qint64 would round up to 2^63. For qint32, 2147483647 passes and 2147483648 fails.
template <typename Int>
bool readInteger(const QJsonValue& value, Int& out)
{
    if (!value.isDouble()) {
        return false;
    }
    const double number = value.toDouble();
    // 3.0 counts as an integer and 3.5 does not.
    if (!std::isfinite(number) || std::trunc(number) != number) {
        return false;
    }
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (number < static_cast<double>(std::numeric_limits<Int>::min())
        || number >= -static_cast<double>(std::numeric_limits<Int>::min())) {
        return false;
    }
    // The range test must come first, since casting a double that does not fit is undefined
    // behaviour.
    out = static_cast<Int>(number);
    return true;
}

}  // namespace

bool read(const QJsonValue& value, qint32& out)
{
    return readInteger(value, out);
}

bool read(const QJsonValue& value, qint64& out)
{
    return readInteger(value, out);
}

bool read(const QJsonValue& value, QUrl& out)
{
    if (!value.isString()) {
        return false;
    }
    const QString text = value.toString();
    // Strict mode refuses a malformed URL, where the default tolerant mode would try to correct
    // it.
    QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid()) {
        return false;
    }
    out = url;
    return true;
}

QJsonValue write(bool value)
{
    return value;
}

QJsonValue write(const QString& value)
{
    return value;
}

QJsonValue write(qint32 value)
{
    return value;
}

QJsonValue write(qint64 value)
{
    return value;
}

QJsonValue write(double value)
{
    return value;
}

QJsonValue write(const QUrl& value)
{
    return value.toString(QUrl::FullyEncoded);
}

// The object is assigned only when the result is ReplyShape::object; otherwise the caller's value
// stays untouched.
ReplyShape parseReply(const QByteArray& bytes, QJsonObject& object)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError) {
        if (!document.isObject()) {
            return ReplyShape::otherJson;
        }
        object = document.object();
        return ReplyShape::object;
    }
    // A bare scalar is JSON too (QJsonDocument reads only arrays and objects).
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + bytes + "]", &error);
    // The size test keeps the brackets from legitimising a body that is no JSON by itself: "1,2"
    // becomes an array of two and an empty body an array of none, both notJson, while "true" gives
    // one element and otherJson.
    return error.error == QJsonParseError::NoError && wrapped.array().size() == 1 ? ReplyShape::otherJson
                                                                                  : ReplyShape::notJson;
}

// A missing key yields an undefined value, which fails the type test just as null does.
std::optional<QString> stringValue(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.toString();
}

std::optional<qint64> integerValue(const QJsonObject& object, QLatin1StringView key)
{
    qint64 out = 0;
    if (!readInteger(object.value(key), out)) {
        return std::nullopt;
    }
    return out;
}

std::optional<qint32> int32Value(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    // Unlike integerValue, this accepts a fraction and the cast drops it, so 3.7 gives 3 and -3.7
    // gives -3. Numbers outside the 32-bit range give nothing.
    if (!std::isfinite(number) || number < std::numeric_limits<qint32>::min()
        || number > std::numeric_limits<qint32>::max()) {
        return std::nullopt;
    }
    return static_cast<qint32>(number);
}

std::optional<bool> boolValue(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isBool()) {
        return std::nullopt;
    }
    return value.toBool();
}

std::optional<QByteArray> base64Decoded(const QString& text)
{
    // Standard Base64 only: anything outside its alphabet fails.
    for (const QChar c : text) {
        // Checked on the UTF-16 text before toLatin1, which would replace characters it cannot
        // represent. The URL-safe "-" and "_" fail too.
        const char16_t u = c.unicode();
        const bool alphabet = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+'
                              || u == '/' || u == '=';
        if (!alphabet) {
            return std::nullopt;
        }
    }
    // Padding is mandatory: "TQ==" decodes to "M", but "TQ" is refused.
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    // The abort option rejects a misplaced "=", which the alphabet test lets through.
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return *decoded;
}

}  // namespace CorvelHelperJson
