#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Text measures the assistant's limits use: user-perceived characters
// (grapheme clusters), equality after canonical composition, and lines.
namespace CorvelAssistantText {

qsizetype characterCount(const QString& text);
// The first `count` user-perceived characters (the whole text when shorter).
QString prefix(const QString& text, qsizetype count);
// Whether the text has more than `count` user-perceived characters; stops
// counting as soon as it knows.
bool exceeds(const QString& text, qsizetype count);
// Equal as texts (canonical equivalence), not as code units.
bool sameText(const QString& a, const QString& b);
// Lines split at every line feed; a carriage return before a line feed is
// the line end's, not the line's (a lone carriage return stays in its line).
QStringList lines(const QString& text);
// Case-insensitive "contains" in the user's locale.
bool containsIgnoringCase(const QString& text, const QString& part);

// The body of the one block opened by `fence` (which must occur once), as
// written: nothing follows the fence on its line, and nothing follows the
// closing three backquotes on theirs.
std::optional<QString> soleFenceBody(const QString& text, const QString& fence);

}  // namespace CorvelAssistantText
