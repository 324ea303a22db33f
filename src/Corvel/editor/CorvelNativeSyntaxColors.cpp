/*
 * Supplies a starting palette of seven colours and maps the eleven syntax roles onto it, so that
 * some roles share a colour: links take the keyword colour, tags the type colour, headings the
 * function colour and constants the number colour. Changing one field therefore recolours each
 * role that reads it.
 */
#include "CorvelNativeSyntaxColors.h"

#include "CorvelSystemColors.h"

CorvelNativeSyntaxColors CorvelNativeSyntaxColors::defaults()
{
    using CorvelSystemColors::Name;
    CorvelNativeSyntaxColors colors;
    colors.keywordColor = CorvelSystemColors::color(Name::blue);
    colors.numberColor = CorvelSystemColors::color(Name::orange);
    colors.functionColor = CorvelSystemColors::color(Name::teal);
    colors.stringColor = CorvelSystemColors::color(Name::green);
    colors.commentColor = CorvelSystemColors::color(Name::secondaryLabel);
    colors.typeColor = CorvelSystemColors::color(Name::teal);
    colors.attributeColor = CorvelSystemColors::color(Name::purple);
    return colors;
}

QColor CorvelNativeSyntaxColors::color(CorvelNativeSyntaxRole role) const
{
    switch (role.value()) {
    case CorvelNativeSyntaxRole::keyword:
    case CorvelNativeSyntaxRole::link: return keywordColor;
    case CorvelNativeSyntaxRole::type:
    case CorvelNativeSyntaxRole::tag: return typeColor;
    case CorvelNativeSyntaxRole::function:
    case CorvelNativeSyntaxRole::heading: return functionColor;
    case CorvelNativeSyntaxRole::string: return stringColor;
    case CorvelNativeSyntaxRole::number:
    case CorvelNativeSyntaxRole::constant: return numberColor;
    case CorvelNativeSyntaxRole::comment: return commentColor;
    case CorvelNativeSyntaxRole::attribute: return attributeColor;
    }
    // Only a role value without a case above gets here; the result is then an invalid QColor, so a
    // new role needs its own case.
    return {};
}
