/*
 * Cuts and measures UTF-16 text for the editor without keeping any state. The trimming and indent
 * functions return views into the caller's text, valid only while that text lives, whereas the
 * split functions return copies. The functions differ in what ends a line: splitLinesPython knows
 * LF and CR, lineRange adds NEL, LS and PS, and splitLinesAtNewlineCharacters also breaks at
 * vertical tab and form feed.
 */
#include "CorvelNativeText.h"

namespace CorvelNativeText {

// A line break stops the trim: " a\n " becomes "a\n". Blank text gives an empty view, since the
// loops never let start pass stop.
QStringView trimWhitespace(QStringView text)
{
    qsizetype start = 0;
    qsizetype stop = text.size();
    while (start < stop && isWhitespace(text[start])) {
        ++start;
    }
    while (stop > start && isWhitespace(text[stop - 1])) {
        --stop;
    }
    return text.mid(start, stop - start);
}

QStringView trimWhitespaceAndNewlines(QStringView text)
{
    qsizetype start = 0;
    qsizetype stop = text.size();
    while (start < stop && isWhitespaceOrNewline(text[start])) {
        ++start;
    }
    while (stop > start && isWhitespaceOrNewline(text[stop - 1])) {
        --stop;
    }
    return text.mid(start, stop - start);
}

// A no-break space ends the run, although trimWhitespace would remove it.
QStringView leadingIndent(QStringView text)
{
    qsizetype n = 0;
    while (n < text.size() && isBlankOrTab(text[n])) {
        ++n;
    }
    return text.left(n);
}

int indentWidth(QStringView text)
{
    int width = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char(' ')) {
            width += 1;
        } else if (c == QLatin1Char('\t')) {
            // A flat 4, not the distance to the next tab stop: a space and a tab give 5.
            width += 4;
        } else {
            break;
        }
    }
    return width;
}

CorvelTextRange lineRange(QStringView text, int location)
{
    return lineRange(text, CorvelTextRange{location, 0});
}

// In "ab\r\ncd", location 1 gives 0 to 4. Location 3, between CR and LF, first stops at 3, then
// steps back over the CR and gives 0 to 4 as well.
CorvelTextRange lineRange(QStringView text, CorvelTextRange range)
{
    const int n = int(text.size());
    // The loops below index the text from this range, so it is clamped first.
    const CorvelTextRange r = range.clamped(n);
    int start = r.location;
    while (start > 0 && !isLineTerminator(text[start - 1])) {
        --start;
    }
    // A caret right after a CR of a CR LF pair still stands on that line.
    if (start > 0 && start < n && text[start - 1] == QLatin1Char('\r') && text[start] == QLatin1Char('\n')) {
        start -= 1;
        while (start > 0 && !isLineTerminator(text[start - 1])) {
            --start;
        }
    }
    // The end: after the terminator of the line that holds the range's last unit.
    const int probe = r.length > 0 ? r.end() - 1 : r.location;
    // Probing the last unit inside the range keeps a range that ends just after a terminator from
    // taking in the next line: in "a\nb", location 0 with length 2 stops at 2. A caret at the end
    // of the text has probe equal to n and stops there.
    int stop = probe;
    if (probe < n && isLineTerminator(text[probe])) {
        stop = probe + 1;
        if (text[probe] == QLatin1Char('\r') && stop < n && text[stop] == QLatin1Char('\n')) {
            ++stop;
        }
    } else {
        while (stop < n && !isLineTerminator(text[stop])) {
            ++stop;
        }
        if (stop < n) {
            stop += (text[stop] == QLatin1Char('\r') && stop + 1 < n && text[stop + 1] == QLatin1Char('\n')) ? 2 : 1;
        }
    }
    return CorvelTextRange::fromBounds(start, stop);
}

int terminatorLength(QStringView line)
{
    // The pair is tested first, as it also ends with LF.
    if (line.endsWith(u"\r\n")) {
        return 2;
    }
    if (line.endsWith(u'\n') || line.endsWith(u'\r')) {
        return 1;
    }
    return 0;
}

QStringList splitLinesPython(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            lines.append(text.mid(start, i - start).toString());
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
                ++i;
            }
            start = i + 1;
        }
    }
    // The rest is appended even when empty, so "a\n" gives "a" and "", and empty text gives one
    // empty piece.
    lines.append(text.mid(start).toString());
    return lines;
}

QStringList splitLinesAtNewlineCharacters(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isNewline(text[i])) {
            lines.append(text.mid(start, i - start).toString());
            start = i + 1;
        }
    }
    lines.append(text.mid(start).toString());
    return lines;
}

}  // namespace CorvelNativeText

namespace CorvelNativeText {

// A caret at either edge of a word finds it: in "foo bar", location 3 gives 0 to 3.
CorvelTextRange wordRange(int location, QStringView text)
{
    if (text.isEmpty()) {
        return {0, 0};
    }
    const auto isWord = [](QChar c) {
        return !c.isSurrogate() && (isAlphanumeric(c) || c == QLatin1Char('_') || c == QLatin1Char('$'));
    };
    const int p = std::clamp(location, 0, int(text.size()));
    int start = p;
    while (start > 0 && isWord(text[start - 1])) {
        --start;
    }
    int stop = p;
    while (stop < text.size() && isWord(text[stop])) {
        ++stop;
    }
    return CorvelTextRange::fromBounds(start, stop);
}

}  // namespace CorvelNativeText
