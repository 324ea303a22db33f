/*
 * Maps each theme to the name it is stored under and to its four colours, and a name back to its
 * theme. The way back compares the name with rawValue() of every theme in allCases(), so a theme
 * missing from that list could be written but not read again.
 */
#include "CorvelAppTheme.h"

namespace CorvelAppThemes {

QList<CorvelAppTheme> allCases()
{
    return {CorvelAppTheme::obsidian, CorvelAppTheme::midnight, CorvelAppTheme::pythonBlue,
            CorvelAppTheme::warmGraphite};
}

QString rawValue(CorvelAppTheme theme)
{
    switch (theme) {
    case CorvelAppTheme::obsidian: return QStringLiteral("obsidian");
    case CorvelAppTheme::midnight: return QStringLiteral("midnight");
    case CorvelAppTheme::pythonBlue: return QStringLiteral("pythonBlue");
    case CorvelAppTheme::warmGraphite: return QStringLiteral("warmGraphite");
    }
    // Reached only by a value outside the enumeration, as the switch names every theme.
    return QStringLiteral("midnight");
}

std::optional<CorvelAppTheme> fromRawValue(const QString& raw)
{
    for (CorvelAppTheme theme : allCases())
        if (rawValue(theme) == raw)
            return theme;
    return std::nullopt;
}

CorvelPalette palette(CorvelAppTheme theme)
{
    // Components run from 0 to 1, and each set below follows the field order blue, gold, panel,
    // canvas.
    auto rgb = [](double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b), 1.0f); };
    switch (theme) {
    case CorvelAppTheme::obsidian:
        return {rgb(0.55, 0.45, 0.98), rgb(0.98, 0.73, 0.20), rgb(0.055, 0.050, 0.070), rgb(0.022, 0.020, 0.032)};
    case CorvelAppTheme::midnight:
        return {rgb(0.18, 0.53, 0.90), rgb(0.98, 0.73, 0.20), rgb(0.075, 0.095, 0.105), rgb(0.045, 0.060, 0.068)};
    case CorvelAppTheme::pythonBlue:
        return {rgb(0.12, 0.60, 0.96), rgb(1.00, 0.78, 0.22), rgb(0.035, 0.105, 0.165), rgb(0.025, 0.070, 0.115)};
    case CorvelAppTheme::warmGraphite:
        return {rgb(0.25, 0.64, 0.65), rgb(0.94, 0.59, 0.28), rgb(0.135, 0.125, 0.115), rgb(0.085, 0.080, 0.075)};
    }
    return palette(CorvelAppTheme::midnight);
}

}  // namespace CorvelAppThemes
