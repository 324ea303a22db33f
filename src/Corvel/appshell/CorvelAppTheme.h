#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// The four signal colours of a theme; equal when all four colours are equal.
struct CorvelPalette {
    QColor blue;
    QColor gold;
    QColor panel;
    QColor canvas;

    bool operator==(const CorvelPalette&) const = default;
};

// The application's colour themes; the raw value is the case name.
enum class CorvelAppTheme { obsidian, midnight, pythonBlue, warmGraphite };

namespace CorvelAppThemes {
// Every theme, in declaration order.
QList<CorvelAppTheme> allCases();
QString rawValue(CorvelAppTheme theme);
// Exactly the four raw values, case-sensitive; anything else gives nothing.
std::optional<CorvelAppTheme> fromRawValue(const QString& raw);
// The theme's fixed sRGB colours.
CorvelPalette palette(CorvelAppTheme theme);
}  // namespace CorvelAppThemes

inline size_t qHash(CorvelAppTheme theme, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(theme), seed);
}
