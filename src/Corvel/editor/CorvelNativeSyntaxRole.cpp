/*
 * Gives a syntax role its text name and its colour, taken from the theme if there is one and from
 * the system colours otherwise.
 */
#include "CorvelNativeSyntaxRole.h"

#include <array>

#include "CorvelNativeTheme.h"
#include "CorvelSystemColors.h"

QString CorvelNativeSyntaxRole::rawValue() const
{
    // Indexed by the role's numeric value, so the entries must stand in the order of the role
    // values, and a new role needs a name here.
    static constexpr std::array<const char*, 11> names = {"keyword", "type",      "function", "string",
                                                          "number",  "comment",   "tag",      "attribute",
                                                          "constant", "heading", "link"};
    return QLatin1String(names[static_cast<std::size_t>(m_value)]);
}

QColor CorvelNativeSyntaxRole::color(const std::optional<CorvelNativeTheme>& theme) const
{
    using CorvelSystemColors::Name;
    if (theme) {
        switch (m_value) {
        case keyword:
        case link: return theme->keyword;
        case type:
        case tag: return theme->type;
        case function:
        case heading: return theme->function;
        case string: return theme->string;
        case number:
        case constant: return theme->number;
        case comment: return theme->comment;
        case attribute: return theme->attribute;
        }
    }
    // Used without a theme. This mapping is separate from CorvelNativeSyntaxColors::defaults:
    // functions and headings are blue here and teal there, so a change to one does not reach the
    // other.
    switch (m_value) {
    case keyword:
    case function:
    case heading:
    case link: return CorvelSystemColors::color(Name::blue);
    case type:
    case tag: return CorvelSystemColors::color(Name::teal);
    case string: return CorvelSystemColors::color(Name::green);
    case number:
    case constant: return CorvelSystemColors::color(Name::orange);
    case comment: return CorvelSystemColors::color(Name::secondaryLabel);
    case attribute: return CorvelSystemColors::color(Name::purple);
    }
    return {};
}
