#pragma once

#include <QColor>

#include <optional>

// The desktop's named system colours, as a fixed light and dark table: the
// platform's dynamic colours follow the appearance, so each name has one
// value per appearance.
namespace CorvelSystemColors {

enum class Name : quint8 {
    blue, orange, teal, green, red, purple, yellow, secondaryLabel, tertiaryLabel, text
};

// Whether the application currently shows a dark appearance: the override
// when one is set, else the palette's window colour.
bool isDarkAppearance();
// Tests and the appearance code fix the appearance; nullopt follows the palette again.
void setDarkAppearanceOverride(std::optional<bool> dark);

QColor color(Name name, bool dark);
inline QColor color(Name name) { return color(name, isDarkAppearance()); }

// `color` moved `fraction` of the way toward `target`, keeping its alpha.
QColor blended(const QColor& color, const QColor& target, qreal fraction);

}  // namespace CorvelSystemColors
