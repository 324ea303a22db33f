/*
 * Answers whether the appearance is dark and supplies colours to match, from constant pairs of
 * values. A process-wide override is consulted before the application's palette, and the lookup
 * itself depends only on its arguments.
 */
#include "CorvelSystemColors.h"

#include <QGuiApplication>
#include <QPalette>

namespace CorvelSystemColors {

namespace {

std::optional<bool>& darkOverride()
{
    static std::optional<bool> value;
    return value;
}

}  // namespace

bool isDarkAppearance()
{
    // This tests whether an override is set, not its value: an override of false still forces
    // light.
    if (darkOverride()) {
        return *darkOverride();
    }
    // Without an application object there is no palette to consult, and light is assumed.
    if (!qGuiApp) {
        return false;
    }
    // Lightness runs from 0 to 255: a window of #202020 has 32 and is dark, one of #F0F0F0 has 240
    // and is light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void setDarkAppearanceOverride(std::optional<bool> dark)
{
    darkOverride() = dark;
}

QColor color(Name name, bool dark)
{
    switch (name) {
    case Name::blue: return dark ? QColor(0x0A, 0x84, 0xFF) : QColor(0x00, 0x7A, 0xFF);
    case Name::orange: return dark ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xFF, 0x95, 0x00);
    case Name::teal: return dark ? QColor(0x40, 0xC8, 0xE0) : QColor(0x30, 0xB0, 0xC7);
    case Name::green: return dark ? QColor(0x32, 0xD7, 0x4B) : QColor(0x28, 0xCD, 0x41);
    case Name::red: return dark ? QColor(0xFF, 0x45, 0x3A) : QColor(0xFF, 0x3B, 0x30);
    case Name::purple: return dark ? QColor(0xBF, 0x5A, 0xF2) : QColor(0xAF, 0x52, 0xDE);
    case Name::yellow: return dark ? QColor(0xFF, 0xD6, 0x0A) : QColor(0xFF, 0xCC, 0x00);
    // The two label colours are translucent, so what they are drawn over shows through.
    case Name::secondaryLabel: return dark ? QColor(255, 255, 255, 140) : QColor(0, 0, 0, 128);
    case Name::tertiaryLabel: return dark ? QColor(255, 255, 255, 64) : QColor(0, 0, 0, 66);
    case Name::text: return dark ? QColor(Qt::white) : QColor(Qt::black);
    }
    // Reached only by a value outside the enumeration, which gets an invalid colour.
    return {};
}

QColor blended(const QColor& color, const QColor& target, qreal fraction)
{
    if (!color.isValid()) {
        return color;
    }
    // Linear per channel: 0.2 moved 0.25 of the way toward 1.0 gives 0.4. The fraction is not
    // clamped, and the target's alpha is ignored.
    const auto mix = [fraction](qreal a, qreal b) { return a + (b - a) * fraction; };
    return QColor::fromRgbF(float(mix(color.redF(), target.redF())), float(mix(color.greenF(), target.greenF())),
                            float(mix(color.blueF(), target.blueF())), color.alphaF());
}

}  // namespace CorvelSystemColors
