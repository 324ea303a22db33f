#pragma once

#include <QList>
#include <QStringView>
#include <QTextLayout>

#include <functional>
#include <optional>

#include "CorvelNativeLanguage.h"
#include "CorvelNativeSyntaxRole.h"
#include "CorvelTextRange.h"

class CorvelLayoutAttributes;
struct CorvelNativeSyntaxColors;
struct CorvelNativeTheme;

// Colours code with the regular-expression rules of its language: no
// tokenizer and no state from one line to the next. Strings and comments win
// over every other match they overlap; among them the earliest, then the
// longest. One matching algorithm, three ways of delivering it.
namespace CorvelNativeSyntaxHighlighter {

struct Match {
    CorvelNativeSyntaxRole role = CorvelNativeSyntaxRole::keyword;
    CorvelTextRange range;
    bool operator==(const Match&) const = default;
};

// The spans to colour within `range` of `text`, in the order they are
// emitted: the other matches by location, then the kept strings and comments.
QList<Match> matches(CorvelNativeLanguage language, QStringView text, CorvelTextRange range);

// Calls `body` once per coloured span, in emission order, before returning.
void enumerateHighlights(CorvelNativeLanguage language, QStringView text, CorvelTextRange range,
                         const std::function<void(CorvelNativeSyntaxRole, CorvelTextRange)>& body);

// Appends one foreground format per span to `formats`, coloured from the theme
// (or the system colours without one); later spans win where they overlap.
void colorize(QList<QTextLayout::FormatRange>& formats, CorvelNativeLanguage language, QStringView text,
              CorvelTextRange range, const std::optional<CorvelNativeTheme>& theme);

// The editor's form: adds a layout foreground colour per span to `layout`,
// asking `colors` for each role (the text colour when there are none). It
// does not clear earlier colours; the caller clears the range first.
void highlight(CorvelNativeLanguage language, QStringView text, CorvelTextRange range,
               CorvelLayoutAttributes& layout, const CorvelNativeSyntaxColors* colors, const QColor& textColor);

}  // namespace CorvelNativeSyntaxHighlighter
