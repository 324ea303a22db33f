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

template <typename T>
std::optional<T> CorvelJSONReader::take(const QString& key, bool required)
{
    const auto value = present(key, required);
    if (!value) {
        return std::nullopt;
    }
    Rules rules;
    T out{};
    if (!rules.readValue(*value, out)) {
        failType(key);
        return std::nullopt;
    }
    return out;
}

QString CorvelJSONReader::string(const QString& key)
{
    return take<QString>(key, true).value_or(QString());
}

std::optional<QString> CorvelJSONReader::optionalString(const QString& key)
{
    return take<QString>(key, false);
}

bool CorvelJSONReader::boolean(const QString& key)
{
    return take<bool>(key, true).value_or(false);
}

std::optional<bool> CorvelJSONReader::optionalBoolean(const QString& key)
{
    return take<bool>(key, false);
}

qint64 CorvelJSONReader::integer(const QString& key)
{
    return take<qint64>(key, true).value_or(0);
}

std::optional<double> CorvelJSONReader::optionalNumber(const QString& key)
{
    return take<double>(key, false);
}

double CorvelJSONReader::number(const QString& key)
{
    return take<double>(key, true).value_or(0.0);
}

std::optional<QStringList> CorvelJSONReader::optionalStringList(const QString& key)
{
    return take<QStringList>(key, false);
}

QStringList CorvelJSONReader::stringList(const QString& key)
{
    return take<QStringList>(key, true).value_or(QStringList{});
}

std::optional<QMap<QString, QString>> CorvelJSONReader::optionalStringMap(const QString& key)
{
    return take<QMap<QString, QString>>(key, false);
}

QMap<QString, QString> CorvelJSONReader::stringMap(const QString& key)
{
    return take<QMap<QString, QString>>(key, true).value_or(QMap<QString, QString>{});
}

QMap<QString, QStringList> CorvelJSONReader::stringListMap(const QString& key)
{
    return take<QMap<QString, QStringList>>(key, false).value_or(QMap<QString, QStringList>{});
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

bool CorvelJSONReader::Rules::readValue(const QJsonValue& value, qint64& out)
{
    // An integer must be a whole number that fits; 1.5 or 1e300 is not one.
    const double number = value.toDouble();
    if (!value.isDouble() || !std::isfinite(number) || std::trunc(number) != number ||
        std::fabs(number) > 9007199254740992.0) {
        return false;
    }
    out = static_cast<qint64>(number);
    return true;
}

bool CorvelJSONReader::Rules::readValue(const QJsonValue& value, int& out)
{
    qint64 number = 0;
    if (!readValue(value, number) || std::llabs(number) > std::numeric_limits<int>::max()) {
        return false;
    }
    out = static_cast<int>(number);
    return true;
}
