/*
 * Computes the editor's line commands as edits and leaves the text itself untouched. Each command
 * clamps the selection to the text, widens it to whole lines or a word where needed, and builds
 * one replacement. The edit's range counts in the old text, its selection in the new one, so the
 * two must not be mixed. applied() carries out such an edit on a plain string.
 */
#include "CorvelNativeLineCommands.h"

#include <QRegularExpression>

#include "CorvelNativeText.h"

namespace CorvelNativeLineCommands {

namespace {

QString textOf(const QString& text, CorvelTextRange range)
{
    return text.mid(range.location, range.length);
}

Edit replace(CorvelTextRange range, const QString& replacement, CorvelTextRange selection)
{
    return {range, replacement, selection};
}

// A line feed or a carriage return counts, so "\r\n" does too. A text's last line may have
// neither, the case duplicateSelection() and moveLines() treat separately.
bool endsWithTerminator(QStringView text)
{
    return !text.isEmpty() && (text.back() == QLatin1Char('\n') || text.back() == QLatin1Char('\r'));
}

}  // namespace

std::optional<CommentMarkers> commentMarkers(CorvelNativeLanguage language)
{
    switch (language.value()) {
    case CorvelNativeLanguage::python: return CommentMarkers{true, QStringLiteral("#"), {}};
    case CorvelNativeLanguage::javascript: return CommentMarkers{true, QStringLiteral("//"), {}};
    case CorvelNativeLanguage::css: return CommentMarkers{false, QStringLiteral("/*"), QStringLiteral("*/")};
    case CorvelNativeLanguage::html:
    case CorvelNativeLanguage::markdown: return CommentMarkers{false, QStringLiteral("<!--"), QStringLiteral("-->")};
    case CorvelNativeLanguage::json:
    case CorvelNativeLanguage::plainText: return std::nullopt;
    }
    return std::nullopt;
}

// Line markers are put on or taken off each line of the selection; block markers go around the
// selection or, with only a caret, around the line's content.
CommentResult toggleComment(CorvelNativeLanguage language, const QString& text, CorvelTextRange selection)
{
    const std::optional<CommentMarkers> markers = commentMarkers(language);
    if (!markers) {
        return {std::nullopt, true};
    }
    const CorvelTextRange s = selection.clamped(int(text.size()));
    if (markers->lineForm) {
        const QString& marker = markers->open;
        const CorvelTextRange block = CorvelNativeText::lineRange(text, s);
        // When the block ends with a line feed, the split yields a final empty piece. It is passed
        // through unchanged, so the join restores that line feed without starting a commented line
        // after it.
        const QStringList pieces = textOf(text, block).split(QLatin1Char('\n'));
        bool anyContent = false;
        bool allCommented = true;
        for (const QString& piece : pieces) {
            const QStringView rest = QStringView(piece).mid(CorvelNativeText::leadingIndent(piece).size());
            if (rest.isEmpty()) {
                continue;  // blank: only spaces and tabs
            }
            anyContent = true;
            // One uncommented line is enough to comment the whole block: "# a" and "b" become "# #
            // a" and "# b". Toggling again removes one layer and gives back the mix.
            allCommented = allCommented && rest.startsWith(marker);
        }
        // allCommented starts as true and blank lines do not change it, so without anyContent a
        // block of blank lines would count as commented.
        const bool commented = anyContent && allCommented;
        QStringList result;
        for (const QString& piece : pieces) {
            if (piece.isEmpty()) {
                result.append(piece);
                continue;
            }
            const QStringView indent = CorvelNativeText::leadingIndent(piece);
            QString rest = piece.mid(indent.size());
            if (commented) {
                // Blank lines were left out of the decision above, so a line of spaces may lack
                // the marker here. At most one blank goes with the marker: "#  x" becomes " x",
                // keeping any further indent.
                if (rest.startsWith(marker)) {
                    rest.remove(0, marker.size());
                    if (rest.startsWith(QLatin1Char(' '))) {
                        rest.remove(0, 1);
                    }
                }
                result.append(indent.toString() + rest);
            } else {
                result.append(indent.toString() + marker + QLatin1Char(' ') + rest);
            }
        }
        const QString joined = result.join(QLatin1Char('\n'));
        return {replace(block, joined, {block.location, int(joined.size())}), false};
    }

    const QString& open = markers->open;
    const QString& close = markers->close;
    CorvelTextRange r = s;
    if (r.isEmpty()) {
        const CorvelTextRange line = CorvelNativeText::lineRange(text, r.location);
        r = {line.location, line.length - CorvelNativeText::terminatorLength(textOf(text, line))};
    }
    const QString t = textOf(text, r);
    // Trimming serves only the test. The markers are then located in the untrimmed text, so white
    // space around the comment survives.
    const QStringView trimmed = CorvelNativeText::trimWhitespaceAndNewlines(t);
    if (trimmed.startsWith(open) && trimmed.endsWith(close)) {
        const qsizetype openAt = t.indexOf(open);
        const qsizetype closeAt = t.lastIndexOf(close);
        // Markers that share characters ("/*/", "<!-->") are not a comment:
        // removing both would remove those characters twice.
        if (closeAt >= openAt + open.size()) {
            QString result = t;
            // The closing marker goes first; removing the opening one first would shift closeAt.
            result.remove(closeAt, close.size());
            result.remove(openAt, open.size());
            return {replace(r, result, {r.location, int(result.size())}), false};
        }
    }
    const QString wrapped = open + t + close;
    return {replace(r, wrapped, {r.location + int(open.size()), int(t.size())}), false};
}

// Inserts the copy directly after the original through a zero-length range, and selects the copy,
// so repeated calls keep adding copies after the last one.
std::optional<Edit> duplicateSelection(const QString& text, CorvelTextRange selection)
{
    const CorvelTextRange s = selection.clamped(int(text.size()));
    if (!s.isEmpty()) {
        const QString copy = textOf(text, s);
        return replace({s.end(), 0}, copy, {s.end(), int(copy.size())});
    }
    const CorvelTextRange line = CorvelNativeText::lineRange(text, s.location);
    const QString l = textOf(text, line);
    if (l.isEmpty()) {
        return std::nullopt;
    }
    if (endsWithTerminator(l)) {
        return replace({line.end(), 0}, l, {line.end(), int(l.size())});
    }
    // An unterminated last line needs a line feed before its copy, and the selection starts after
    // it: "ab" becomes "ab\nab" with the selection at 3, length 2.
    return replace({line.end(), 0}, QLatin1Char('\n') + l, {line.end() + 1, int(l.size())});
}

// Swaps the selected lines with the neighbouring line in a single edit over both, and keeps the
// moved lines selected. Returns nothing when there is no line to swap with.
std::optional<Edit> moveLines(const QString& text, CorvelTextRange selection, bool down)
{
    const int length = int(text.size());
    const CorvelTextRange b = CorvelNativeText::lineRange(text, selection.clamped(length));
    const QString bText = textOf(text, b);
    if (down) {
        if (b.end() >= length) {
            return std::nullopt;
        }
        const CorvelTextRange n = CorvelNativeText::lineRange(text, b.end());
        const QString nText = textOf(text, n);
        const CorvelTextRange both = CorvelTextRange::fromBounds(b.location, n.end());
        if (endsWithTerminator(nText)) {
            return replace(both, nText + bText, {b.location + int(nText.size()), int(bText.size())});
        }
        // The neighbour is the unterminated last line, so the block's line ending moves between
        // the two: "a\nb" becomes "b\na". Without this the lines would run together and the text
        // would gain a trailing line break. The selection skips the neighbour and that ending.
        const int t = CorvelNativeText::terminatorLength(bText);
        const QString terminator = bText.right(t);
        const QString bare = bText.left(bText.size() - t);
        return replace(both, nText + terminator + bare,
                       {b.location + int(nText.size()) + t, int(bare.size())});
    }
    if (b.location <= 0) {
        return std::nullopt;
    }
    // One position before the block lies in the previous line's ending, which picks out that line.
    const CorvelTextRange p = CorvelNativeText::lineRange(text, b.location - 1);
    const QString pText = textOf(text, p);
    const CorvelTextRange both = CorvelTextRange::fromBounds(p.location, b.end());
    if (endsWithTerminator(bText)) {
        return replace(both, bText + pText, {p.location, int(bText.size())});
    }
    // The moved block is the unterminated last line, so it borrows the ending of the line above,
    // which becomes the last line without one.
    const int t = CorvelNativeText::terminatorLength(pText);
    return replace(both, bText + pText.right(t) + pText.left(pText.size() - t), {p.location, int(bText.size())});
}

std::optional<Edit> joinLines(const QString& text, CorvelTextRange selection)
{
    const int length = int(text.size());
    if (length == 0) {
        return std::nullopt;
    }
    const CorvelTextRange s = selection.clamped(length);
    CorvelTextRange b = CorvelNativeText::lineRange(text, s);
    const QString selected = textOf(text, s);
    // A selection within one line takes in the following line, so a caret alone joins its line
    // with the next. A selection containing a line break joins just the lines it touches.
    if (!selected.contains(QLatin1Char('\n')) && !selected.contains(QLatin1Char('\r')) && b.end() < length) {
        b = CorvelTextRange::fromBounds(b.location, CorvelNativeText::lineRange(text, b.end()).end());
    }
    QString t = textOf(text, b);
    // The ending of the last line is set aside before the replacement and put back afterwards;
    // otherwise it would turn into a space and pull up the line that follows.
    const int e = CorvelNativeText::terminatorLength(t);
    const QString ending = t.right(e);
    t.chop(e);
    static const QRegularExpression lineBreak = CorvelNativeText::regex(QStringLiteral("\\r?\\n[\\t ]*"));
    // Each line break and the indent after it become one space: "a\n    b" gives "a b", and an
    // empty line between gives two spaces. The replacement runs on a copy because t is still
    // needed to detect that nothing changed.
    const QString joined = QString(t).replace(lineBreak, QStringLiteral(" "));
    if (joined == t) {
        return std::nullopt;
    }
    return replace(b, joined + ending, {b.location, int(joined.size())});
}

// A single lower-case letter decides for upper case, so "aBc" becomes "ABC" and then "abc". With
// only a caret, the word at the caret is used.
std::optional<Edit> toggleCase(const QString& text, CorvelTextRange selection)
{
    CorvelTextRange r = selection.clamped(int(text.size()));
    if (r.isEmpty()) {
        r = CorvelNativeText::wordRange(r.location, text);
        if (r.isEmpty()) {
            return std::nullopt;
        }
    }
    const QString t = textOf(text, r);
    const bool hasLower = std::any_of(t.begin(), t.end(), [](QChar c) { return c.isLower(); });
    const QString result = hasLower ? t.toUpper() : t.toLower();
    if (result == t) {
        return std::nullopt;
    }
    // The length comes from the result, since changing case can change it: "ß" becomes "SS".
    return replace(r, result, {r.location, int(result.size())});
}

// The edit must have been computed from this same text, because its range is a position in it.
QString applied(const QString& text, const Edit& edit)
{
    return text.left(edit.range.location) + edit.replacement + text.mid(edit.range.end());
}

}  // namespace CorvelNativeLineCommands
