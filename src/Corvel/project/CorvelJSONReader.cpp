#include "CorvelJSONReader.h"

#include <cmath>
#include <limits>

CorvelJSONReader::CorvelJSONReader(const QJsonValue& value)
{
    if (!value.isObject()) {
        fail(typeMismatchError(QString()));
        return;
    }
    m_object = value.toObject();
}

bool CorvelJSONReader::has(const QString& key) const
{
    const QJsonValue value = m_object.value(key);
    return !value.isUndefined() && !value.isNull();
}

CorvelError CorvelJSONReader::missingKeyError(const QString& key)
{
    return CorvelError(CorvelError::kFileDomain, 4865, QStringLiteral("The data couldn’t be read because it is missing."),
                       QStringLiteral("keyNotFound(\"%1\")").arg(key));
}

CorvelError CorvelJSONReader::typeMismatchError(const QString& key)
{
    return CorvelError(CorvelError::kFileDomain, 4864,
                       QStringLiteral("The data couldn’t be read because it isn’t in the correct format."),
                       QStringLiteral("typeMismatch(\"%1\")").arg(key));
}

void CorvelJSONReader::fail(const CorvelError& error)
{
    if (!m_error) {
        m_error = error;
    }
}

void CorvelJSONReader::failMissing(const QString& key)
{
    fail(missingKeyError(key));
}

void CorvelJSONReader::failType(const QString& key)
{
    fail(typeMismatchError(key));
}

std::optional<QJsonValue> CorvelJSONReader::present(const QString& key, bool required)
{
    if (failed()) {
        return std::nullopt;
    }
    if (!has(key)) {
        if (required) {
            failMissing(key);
        }
        return std::nullopt;
    }
    return m_object.value(key);
}

QString CorvelJSONReader::string(const QString& key)
{
    const auto value = present(key, true);
    if (value && !value->isString()) {
        failType(key);
        return {};
    }
    return value ? value->toString() : QString();
}

std::optional<QString> CorvelJSONReader::optionalString(const QString& key)
{
    const auto value = present(key, false);
    if (!value) {
        return std::nullopt;
    }
    if (!value->isString()) {
        failType(key);
        return std::nullopt;
    }
    return value->toString();
}

bool CorvelJSONReader::boolean(const QString& key)
{
    const auto value = present(key, true);
    if (value && !value->isBool()) {
        failType(key);
        return false;
    }
    return value && value->toBool();
}

std::optional<bool> CorvelJSONReader::optionalBoolean(const QString& key)
{
    const auto value = present(key, false);
    if (!value) {
        return std::nullopt;
    }
    if (!value->isBool()) {
        failType(key);
        return std::nullopt;
    }
    return value->toBool();
}

qint64 CorvelJSONReader::integer(const QString& key)
{
    const auto value = present(key, true);
    if (!value) {
        return 0;
    }
    // An integer must be a whole number that fits; 1.5 or 1e300 is not one.
    const double number = value->toDouble();
    if (!value->isDouble() || !std::isfinite(number) || std::trunc(number) != number ||
        std::fabs(number) > 9007199254740992.0) {
        failType(key);
        return 0;
    }
    return static_cast<qint64>(number);
}

std::optional<double> CorvelJSONReader::optionalNumber(const QString& key)
{
    const auto value = present(key, false);
    if (!value) {
        return std::nullopt;
    }
    if (!value->isDouble()) {
        failType(key);
        return std::nullopt;
    }
    return value->toDouble();
}

double CorvelJSONReader::number(const QString& key)
{
    if (!failed() && !has(key)) {
        failMissing(key);
    }
    return optionalNumber(key).value_or(0.0);
}

std::optional<QStringList> CorvelJSONReader::optionalStringList(const QString& key)
{
    const auto items = optionalArray(key);
    if (!items) {
        return std::nullopt;
    }
    QStringList out;
    for (const QJsonValue& item : *items) {
        if (!item.isString()) {
            failType(key);
            return std::nullopt;
        }
        out.append(item.toString());
    }
    return out;
}

QStringList CorvelJSONReader::stringList(const QString& key)
{
    if (!failed() && !has(key)) {
        failMissing(key);
    }
    return optionalStringList(key).value_or(QStringList{});
}

std::optional<QMap<QString, QString>> CorvelJSONReader::optionalStringMap(const QString& key)
{
    const auto object = optionalObject(key);
    if (!object) {
        return std::nullopt;
    }
    QMap<QString, QString> out;
    for (auto it = object->begin(); it != object->end(); ++it) {
        if (!it.value().isString()) {
            failType(key);
            return std::nullopt;
        }
        out.insert(it.key(), it.value().toString());
    }
    return out;
}

QMap<QString, QString> CorvelJSONReader::stringMap(const QString& key)
{
    if (!failed() && !has(key)) {
        failMissing(key);
    }
    return optionalStringMap(key).value_or(QMap<QString, QString>{});
}

QMap<QString, QStringList> CorvelJSONReader::stringListMap(const QString& key)
{
    QMap<QString, QStringList> out;
    const auto object = optionalObject(key);
    if (!object) {
        return out;
    }
    for (auto it = object->begin(); it != object->end(); ++it) {
        if (!it.value().isArray()) {
            failType(key);
            return {};
        }
        QStringList list;
        for (const QJsonValue& item : it.value().toArray()) {
            if (!item.isString()) {
                failType(key);
                return {};
            }
            list.append(item.toString());
        }
        out.insert(it.key(), list);
    }
    return out;
}

std::optional<QJsonObject> CorvelJSONReader::optionalObject(const QString& key)
{
    const auto value = present(key, false);
    if (!value) {
        return std::nullopt;
    }
    if (!value->isObject()) {
        failType(key);
        return std::nullopt;
    }
    return value->toObject();
}

QJsonObject CorvelJSONReader::object(const QString& key)
{
    if (!failed() && !has(key)) {
        failMissing(key);
    }
    return optionalObject(key).value_or(QJsonObject{});
}

std::optional<QJsonArray> CorvelJSONReader::optionalArray(const QString& key)
{
    const auto value = present(key, false);
    if (!value) {
        return std::nullopt;
    }
    if (!value->isArray()) {
        failType(key);
        return std::nullopt;
    }
    return value->toArray();
}

QJsonArray CorvelJSONReader::array(const QString& key)
{
    if (!failed() && !has(key)) {
        failMissing(key);
    }
    return optionalArray(key).value_or(QJsonArray{});
}
