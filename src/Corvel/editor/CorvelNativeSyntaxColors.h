#pragma once

#include <QColor>

#include "CorvelNativeSyntaxRole.h"

// The seven syntax colours an editor paints with (set from the active theme
// by the editor host), and the colour each role takes from them.
struct CorvelNativeSyntaxColors {
    QColor keywordColor;
    QColor numberColor;
    QColor functionColor;
    QColor stringColor;
    QColor commentColor;
    QColor typeColor;
    QColor attributeColor;

    // The system colours an editor starts with, before a theme is applied.
    static CorvelNativeSyntaxColors defaults();

    QColor color(CorvelNativeSyntaxRole role) const;

    bool operator==(const CorvelNativeSyntaxColors&) const = default;
};
