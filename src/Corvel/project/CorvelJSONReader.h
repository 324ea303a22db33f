#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>

#include <tl/expected.hpp>

#include <optional>

#include "CorvelError.h"

// Reads the fields of one JSON object by the decoder's rules: a required key
// must be present with its type, an optional key may be missing or null, and
// a present value of the wrong type fails. The first failure sticks; read all
// fields, then ask `error()`.
class CorvelJSONReader {
public:
    // Fails (see `error()`) when `value` is not an object.
    explicit CorvelJSONReader(const QJsonValue& value);

    bool has(const QString& key) const;  // present and not null

    QString string(const QString& key);
    std::optional<QString> optionalString(const QString& key);
    bool boolean(const QString& key);
    std::optional<bool> optionalBoolean(const QString& key);
    qint64 integer(const QString& key);
    std::optional<double> optionalNumber(const QString& key);
    double number(const QString& key);
    QStringList stringList(const QString& key);
    std::optional<QStringList> optionalStringList(const QString& key);
    QMap<QString, QString> stringMap(const QString& key);
    std::optional<QMap<QString, QString>> optionalStringMap(const QString& key);
    QMap<QString, QStringList> stringListMap(const QString& key);
    std::optional<QJsonObject> optionalObject(const QString& key);
    QJsonObject object(const QString& key);
    std::optional<QJsonArray> optionalArray(const QString& key);
    QJsonArray array(const QString& key);

    // A nested record read with its own decoder (`T::decodeJson`).
    template <typename T>
    std::optional<T> optionalRecord(const QString& key)
    {
        if (failed() || !has(key)) {
            return std::nullopt;
        }
        auto decoded = T::decodeJson(m_object.value(key));
        if (!decoded) {
            fail(decoded.error());
            return std::nullopt;
        }
        return std::move(*decoded);
    }

    template <typename T>
    T record(const QString& key)
    {
        if (!failed() && !has(key)) {
            failMissing(key);
        }
        return optionalRecord<T>(key).value_or(T{});
    }

    // A list of nested records; one failing element fails the list.
    template <typename T>
    std::optional<QList<T>> optionalRecordList(const QString& key)
    {
        const std::optional<QJsonArray> items = optionalArray(key);
        if (!items) {
            return std::nullopt;
        }
        QList<T> out;
        for (const QJsonValue& item : *items) {
            auto decoded = T::decodeJson(item);
            if (!decoded) {
                fail(decoded.error());
                return std::nullopt;
            }
            out.append(std::move(*decoded));
        }
        return out;
    }

    template <typename T>
    QList<T> recordList(const QString& key)
    {
        if (!failed() && !has(key)) {
            failMissing(key);
        }
        return optionalRecordList<T>(key).value_or(QList<T>{});
    }

    bool failed() const { return m_error.has_value(); }
    const std::optional<CorvelError>& error() const { return m_error; }
    void fail(const CorvelError& error);
    void failMissing(const QString& key);
    void failType(const QString& key);

    // The decoder's errors, as the desktop words them.
    static CorvelError missingKeyError(const QString& key);
    static CorvelError typeMismatchError(const QString& key);

private:
    std::optional<QJsonValue> present(const QString& key, bool required);

    QJsonObject m_object;
    std::optional<CorvelError> m_error;
};
