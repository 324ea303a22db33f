#pragma once

#include "KoJsonable.h"

// The application's own JSON protocol: values that encode to JSON and
// describe themselves as their pretty JSON text. Same contract as the
// utility library's for these two operations, reached through the same encoder.
namespace Jsonable {

template <typename T>
tl::expected<QString, CorvelError> to_json_pretty(const T& value)
{
    return KoJson::encode(value)
        .and_then([](const QJsonValue& json) { return KoJson::text(json, true); })
        .map(KoJson::utf8OrEmpty);
}

// The pretty JSON text, or "not convertible" when encoding fails.
template <typename T>
QString description(const T& value)
{
    return to_json_pretty(value).value_or(QStringLiteral("not convertible"));
}

}  // namespace Jsonable
