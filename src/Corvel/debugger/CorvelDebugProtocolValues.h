#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <cmath>
#include <optional>

// How the debugger reads values of adapter messages: a number counts as an
// integer only when it is whole (and within what a double holds exactly), a
// list of objects only when every element is one.
namespace CorvelDebugProtocolValues {

inline std::optional<qint64> integer(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number || number < -9.0e15 || number > 9.0e15) {
        return std::nullopt;
    }
    return static_cast<qint64>(number);
}

inline std::optional<QString> string(const QJsonValue& value)
{
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

inline QList<QJsonObject> objects(const QJsonValue& value)
{
    QList<QJsonObject> list;
    if (!value.isArray()) {
        return list;
    }
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isObject()) {
            return {};
        }
        list.append(element.toObject());
    }
    return list;
}

}  // namespace CorvelDebugProtocolValues
