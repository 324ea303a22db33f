#pragma once

#include <QMap>
#include <QString>

#include <tl/expected.hpp>

// Text typed into a shell on the user's behalf (launch and set-up lines).
namespace CorvelShellText {

// `text` in single quotes, each single quote inside written as '\''.
QString quoted(const QString& text);

// A C0 or C1 control character, or DEL.
bool hasControlCharacter(const QString& text);

// Whether a variable may be typed into a shell: a name of letters, digits
// and "_" not beginning with a digit, and no control character in the name
// or the value (an ESC would end a bracketed paste early, a line break
// would end the line).
bool isTypableVariable(const QString& name, const QString& value);

// `text` with its control characters shown as U+FFFD, for a message line.
QString printable(const QString& text);

// The one line shown instead of a launch line that would type `name`.
QString refusedVariableLine(const QString& name);

// NAME='value' pieces sorted by name and joined with one space; the refusal
// line for the first variable that may not be typed.
tl::expected<QString, QString> environmentAssignments(const QMap<QString, QString>& variables);

}  // namespace CorvelShellText
