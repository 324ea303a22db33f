#pragma once

#include <QLatin1String>
#include <QList>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>

// Closed sets whose raw values are their case names, stored in files and the
// user defaults: the name table is indexed by the case's position.
namespace CorvelNamedCases {

template <typename E, std::size_t N>
std::optional<E> fromRawValue(const std::array<const char*, N>& names, const QString& raw)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (raw == QLatin1String(names[i])) {  // exact: case and white space count
            return static_cast<E>(i);
        }
    }
    return std::nullopt;
}

template <typename E, std::size_t N>
QString rawValue(const std::array<const char*, N>& names, E value)
{
    return QLatin1String(names[static_cast<std::size_t>(value)]);
}

// The wrapper class T (with its nested enum T::Value) for a raw value.
template <typename T, std::size_t N>
std::optional<T> caseFromRawValue(const std::array<const char*, N>& names, const QString& raw)
{
    const auto value = fromRawValue<typename T::Value>(names, raw);
    return value ? std::optional<T>(*value) : std::nullopt;
}

// Every case of T, in declaration order.
template <typename T, std::size_t N>
QList<T> allCases(const std::array<const char*, N>&)
{
    QList<T> cases;
    for (std::size_t i = 0; i < N; ++i) {
        cases.append(static_cast<typename T::Value>(i));
    }
    return cases;
}

}  // namespace CorvelNamedCases
