#pragma once

#include <QString>

#include <optional>

#include "CorvelNativeLanguage.h"
#include "CorvelTextRange.h"

// The line editing commands of the code text view as pure text transforms:
// each takes the text and the selection and answers the one replacement to
// make and the selection after it, or nothing when the text stays as it is.
namespace CorvelNativeLineCommands {

struct Edit {
    CorvelTextRange range;
    QString replacement;
    CorvelTextRange selection;  // in the text after the edit
    bool operator==(const Edit&) const = default;
};

struct CommentMarkers {
    bool lineForm = true;
    QString open;   // the line marker, or the opening block marker
    QString close;  // empty for line markers
};
// Python "#", JavaScript "//", CSS "/*" "*/", HTML and Markdown "<!--" "-->"; none for JSON and plain text.
std::optional<CommentMarkers> commentMarkers(CorvelNativeLanguage language);

// `beep` is set when the language has no comment syntax.
struct CommentResult {
    std::optional<Edit> edit;
    bool beep = false;
};
CommentResult toggleComment(CorvelNativeLanguage language, const QString& text, CorvelTextRange selection);
std::optional<Edit> duplicateSelection(const QString& text, CorvelTextRange selection);
std::optional<Edit> moveLines(const QString& text, CorvelTextRange selection, bool down);
std::optional<Edit> joinLines(const QString& text, CorvelTextRange selection);
std::optional<Edit> toggleCase(const QString& text, CorvelTextRange selection);

// Applies an edit to a text (tests and callers without a view).
QString applied(const QString& text, const Edit& edit);

}  // namespace CorvelNativeLineCommands
