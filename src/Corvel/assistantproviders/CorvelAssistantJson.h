#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <cmath>
#include <optional>

#include "CorvelJsonFields.h"

// The rules the providers read the services' JSON with: texts, booleans and
// 64-bit integers (an integral number, nothing else), nested records through
// their field tables and arrays of them. A missing required member or a
// member of another type fails the whole record.
struct CorvelAssistantJsonCodec {
    bool read(QLatin1StringView, const QJsonValue& value, QString& out) { return CorvelJsonFields::read(value, out); }
    bool read(QLatin1StringView, const QJsonValue& value, bool& out) { return CorvelJsonFields::read(value, out); }
    bool read(QLatin1StringView, const QJsonValue& value, qint64& out)
    {
        if (!value.isDouble()) {
            return false;
        }
        const double number = value.toDouble();
        if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) >= 9.2233720368547758e18) {
            return false;
        }
        out = value.toInteger(qint64(number));
        return true;
    }
    template <typename Record>
        requires requires { Record::fields(); }
    bool read(QLatin1StringView, const QJsonValue& value, Record& out)
    {
        return Record::fields().decode(*this, value, out);
    }
    template <typename T>
    bool read(QLatin1StringView key, const QJsonValue& value, QList<T>& out)
    {
        return CorvelJsonFields::readList(value, out, [&](const QJsonValue& element, T& item) {
            return read(key, element, item);
        });
    }
    void missing(QLatin1StringView) {}
    void mismatch(QLatin1StringView) {}

    QJsonValue write(const QString& value) const { return value; }
    QJsonValue write(bool value) const { return value; }
    QJsonValue write(qint64 value) const { return value; }
    template <typename Record>
        requires requires { Record::fields(); }
    QJsonValue write(const Record& value) const
    {
        return Record::fields().encode(*this, value);
    }
    template <typename T>
    QJsonValue write(const QList<T>& values) const
    {
        return CorvelJsonFields::writeList(values, [this](const T& value) { return write(value); });
    }
};

namespace CorvelAssistantJson {

template <typename Record>
using Table = CorvelJsonFields::Table<Record, CorvelAssistantJsonCodec>;

// Decodes one JSON document into `Record`; nothing when the bytes are not
// JSON or the record's members are missing or of another type.
template <typename Record>
std::optional<Record> decode(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    CorvelAssistantJsonCodec codec;
    Record record{};
    if (!Record::fields().decode(codec, QJsonValue(document.object()), record)) {
        return std::nullopt;
    }
    return record;
}

// A JSON string literal, for bodies written member by member in a fixed order.
QByteArray quoted(const QString& text);

}  // namespace CorvelAssistantJson
