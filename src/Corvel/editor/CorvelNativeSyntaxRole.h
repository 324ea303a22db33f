#pragma once

#include <QColor>
#include <QString>

#include <optional>

struct CorvelNativeTheme;

// The role of a highlighted span; each maps to one of seven syntax colours.
// `string` and `comment` are the protected roles: they win over every other
// match they overlap.
class CorvelNativeSyntaxRole {
public:
    enum class Value : quint8 { keyword, type, function, string, number, comment, tag, attribute, constant, heading, link };
    using enum Value;

    constexpr CorvelNativeSyntaxRole(Value value) : m_value(value) {}  // NOLINT: a case is a value
    constexpr Value value() const { return m_value; }

    QString rawValue() const;
    constexpr bool isProtected() const { return m_value == string || m_value == comment; }

    // The role's colour from the theme, or the system colour without one.
    QColor color(const std::optional<CorvelNativeTheme>& theme) const;

    auto operator<=>(const CorvelNativeSyntaxRole&) const = default;

private:
    Value m_value;
};
