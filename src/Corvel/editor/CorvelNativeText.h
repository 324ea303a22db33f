#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "CorvelTextRange.h"

// Character classes and line arithmetic that the editor's pieces share, as
// the platform's string APIs define them.
namespace CorvelNativeText {

// Space, tab and the other space separators; not line breaks.
inline bool isWhitespace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}
// U+000A to U+000D, U+0085, U+2028 and U+2029.
inline bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}
inline bool isWhitespaceOrNewline(QChar c) { return isWhitespace(c) || isNewline(c); }
// Line terminators of a line range: LF, CR (also as CR LF), NEL, LS, PS.
inline bool isLineTerminator(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}
inline bool isSurrogate(QChar c) { return c.isSurrogate(); }
inline bool isBlankOrTab(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

QStringView trimWhitespace(QStringView text);
QStringView trimWhitespaceAndNewlines(QStringView text);
// The leading run of spaces and tabs, as typed.
QStringView leadingIndent(QStringView text);
// Width of the leading spaces and tabs, a tab counting 4 and a space 1.
int indentWidth(QStringView text);

// The whole line around `location` (clamped), its terminator included.
CorvelTextRange lineRange(QStringView text, int location);
// The whole lines that `range` touches, the last one's terminator included.
CorvelTextRange lineRange(QStringView text, CorvelTextRange range);
// The length of the terminator that ends `line` ("\r\n", "\n" or "\r"), 0 without one.
int terminatorLength(QStringView line);

// Splits at "\n", "\r\n" and "\r", keeping empty pieces.
QStringList splitLinesPython(QStringView text);
// Splits at every newline character; "\r\n" gives an empty piece between.
QStringList splitLinesAtNewlineCharacters(QStringView text);

}  // namespace CorvelNativeText

#include <QRegularExpression>

namespace CorvelNativeText {
// A pattern compiled with Unicode character properties (\w, \d, \s and \b
// over all scripts, as the platform's expressions read them).
inline QRegularExpression regex(const QString& pattern, QRegularExpression::PatternOptions options = {})
{
    return QRegularExpression(pattern, options | QRegularExpression::UseUnicodePropertiesOption);
}
}  // namespace CorvelNativeText

namespace CorvelNativeText {
// Letters, marks and numbers of any script.
inline bool isAlphanumeric(QChar c)
{
    return c.isLetterOrNumber() || c.isMark();
}
// The word around a location: letters, digits, "_" and "$"; a surrogate unit
// ends the walk either way. Empty when no word character touches it.
CorvelTextRange wordRange(int location, QStringView text);
}  // namespace CorvelNativeText
