// Typing in the code text view: Return, Tab, Shift+Tab, typed characters and
// Backspace for one selection; several selections go to the multi-caret forms.
#include "CorvelNativeCodeTextView.h"

#include <QRegularExpression>
#include <QTextBlock>

#include "CorvelNativeText.h"

using CorvelNativeText::regex;

// True when the text before the caret ends in an opening HTML tag and the text after it begins
// with the closing tag of the same name. returnEdit then treats the pair like two brackets and
// gives the caret a line of its own. Languages other than HTML answer false at once.
bool CorvelNativeCodeTextView::isBetweenMatchingTags(const QString& linePrefix, const QString& rest) const
{
    if (m_language != CorvelNativeLanguage::html) {
        return false;
    }
    // Anchored at the end of the prefix, so the tag nearest the caret is the one that counts.
    // Spaces after it are allowed, and a closing tag cannot match because a letter must follow the
    // angle bracket.
    static const QRegularExpression opening = regex(QStringLiteral("<([A-Za-z][A-Za-z0-9:-]*)(?:\\s[^<>]*)?>\\s*$"));
    const QRegularExpressionMatch match = opening.match(linePrefix);
    if (!match.hasMatch()) {
        return false;
    }
    const QString name = match.captured(1);
    if (CorvelNativeLanguage::htmlVoidElements().contains(name.toLower())) {
        return false;
    }
    // Built on each call because the name is part of the pattern. Ignoring case lets an opening
    // DIV pair with a closing div.
    const QRegularExpression closing =
        regex(QStringLiteral("^\\s*</\\s*") + QRegularExpression::escape(name) + QStringLiteral("\\s*>"),
              QRegularExpression::CaseInsensitiveOption);
    return closing.isValid() && closing.match(rest).hasMatch();
}

// Works out the edit for Return without touching the document; insertNewline applies it. The caret
// offset in the result counts from the start of the returned range, not from the start of the
// text. List items are tried before brackets and tags, and the first case that fits decides.
CorvelNativeCodeTextView::ReturnEdit CorvelNativeCodeTextView::returnEdit(CorvelTextRange selection) const
{
    const int length = textLength();
    const int loc = std::min(length, selection.location);
    const CorvelTextRange line = lineRange(loc);
    const QString prefix = linePrefix(loc);
    const QString indent = CorvelNativeText::leadingIndent(prefix).toString();
    const QString lineFeed = QStringLiteral("\n");

    if (const auto itemIndent = m_language.emptyListItemIndent(prefix)) {
        // Return on an empty list item removes its marker and starts no line.
        const CorvelTextRange range{line.location, int(prefix.size()) + selection.length};
        // The range begins at the line start and still takes in the selection. With the line at
        // 10, a prefix of 4 characters, no selection and an item indent of 2 spaces, it is 10 to
        // 14 and the caret lands at 12.
        return {range, *itemIndent, int(itemIndent->size())};
    }
    if (const auto continuation = m_language.listContinuation(prefix)) {
        const QString text = lineFeed + *continuation;
        return {selection, text, int(text.size())};
    }
    const QString extra = m_language.shouldIndent(prefix) ? QString(m_tabWidth, QLatin1Char(' ')) : QString();
    const QChar next = characterAt(loc);
    const QString rest = textInRange(CorvelTextRange::fromBounds(loc, line.end()));
    // Trimmed so that spaces between an opening bracket and the caret do not hide the bracket.
    const QString trimmedPrefix = CorvelNativeText::trimWhitespaceAndNewlines(prefix).toString();
    const QChar last = trimmedPrefix.isEmpty() ? QChar() : trimmedPrefix.back();
    const auto isOpening = [](QChar c) {
        return c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{');
    };
    const auto isClosing = [](QChar c) {
        return c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}');
    };
    if ((isOpening(last) && isClosing(next)) || isBetweenMatchingTags(prefix, rest)) {
        const QString text = lineFeed + indent + extra + lineFeed + indent;
        // The caret goes to the end of the middle line, not of the inserted text. With an indent
        // of 4 and 4 extra spaces the text is 14 characters long and the offset is 1 + 4 + 4 = 9;
        // the closing bracket or tag follows on the third line at the old indent.
        return {selection, text, 1 + int(indent.size()) + int(extra.size())};
    }
    const QString text = lineFeed + indent + extra;
    return {selection, text, int(text.size())};
}

void CorvelNativeCodeTextView::insertNewline()
{
    if (effectiveSelectionRanges().size() >= 2) {
        insertNewlineAtAllCarets();
        return;
    }
    if (!canEdit()) {
        return;
    }
    const CorvelTextRange selection = selectedRange();
    const ReturnEdit edit = returnEdit(selection);
    replaceRange(edit.range, edit.text);
    // Set explicitly because between brackets or tags the caret belongs inside the new text rather
    // than behind it.
    setSelectedRange({edit.range.location + edit.caretOffset, 0});
    ensureCursorVisible();
}

void CorvelNativeCodeTextView::insertTab()
{
    const QList<CorvelTextRange> selections = effectiveSelectionRanges();
    if (selections.size() >= 2) {
        // One non-empty selection among several is enough to shift lines; spaces go in at the
        // carets when all of them are empty.
        const bool anySelection =
            std::any_of(selections.begin(), selections.end(), [](const CorvelTextRange& r) { return !r.isEmpty(); });
        anySelection ? shiftSelectedLines(true) : insertTabAtAllCarets();
        return;
    }
    const CorvelTextRange selection = selectedRange();
    if (!selection.isEmpty()) {
        shiftSelectedLines(true);
        return;
    }
    if (!canEdit()) {
        return;
    }
    const int loc = std::min(selection.location, textLength());
    const int column = loc - lineRange(loc).location;
    // Fills up to the next tab stop: with a width of 4, column 6 gets 2 spaces and column 8 gets
    // 4. The width is a divisor here, so it must not be zero.
    const int count = std::max(1, m_tabWidth - column % m_tabWidth);
    replaceRange(selection, QString(count, QLatin1Char(' ')));
}

void CorvelNativeCodeTextView::insertBacktab()
{
    shiftSelectedLines(false);
}

// Moves a Python clause such as else one level left as its colon is typed. Runs before the colon
// is in the text: true means the line was rewritten with the colon included, false leaves the
// insertion to insertText.
bool CorvelNativeCodeTextView::pythonDedent(CorvelTextRange r)
{
    const QTextBlock block = document()->findBlock(r.location);
    const QString prefix = linePrefix(r.location);
    const QString indent = CorvelNativeText::leadingIndent(prefix).toString();
    const QString content = prefix.mid(indent.size());
    if (indent.isEmpty()) {
        return false;
    }
    // The first three words must be the whole content before the caret, while elif and except may
    // also be followed by a space and more text.
    const bool dedenting = content == QLatin1String("else") || content == QLatin1String("finally") ||
                           content == QLatin1String("except") || content.startsWith(QLatin1String("elif ")) ||
                           content.startsWith(QLatin1String("except "));
    if (!dedenting) {
        return false;
    }
    for (QTextBlock above = block.previous(); above.isValid(); above = above.previous()) {
        const QString text = above.text();
        if (CorvelNativeText::trimWhitespaceAndNewlines(text).isEmpty()) {
            continue;
        }
        // The nearest non-blank line above decides alone. With a width of 4, an else at 8 spaces
        // under a body line at 8 moves to 4; if it already stands at 4 the indents differ and it
        // stays. The indents are compared as text, so a tab does not equal spaces.
        if (CorvelNativeText::leadingIndent(text) != indent) {
            return false;
        }
        QString shortened = indent;
        if (shortened.endsWith(QLatin1Char('\t'))) {
            shortened.chop(1);
        } else {
            shortened.chop(std::min(int(shortened.size()), m_tabWidth));
        }
        // Replaces just the part of the line before the caret; what follows the caret is kept.
        replaceRange({block.position(), int(prefix.size())}, shortened + content + QLatin1Char(':'));
        return true;
    }
    return false;
}

// Completes a tag as its closing angle bracket is typed, leaving the caret between the two tags.
// The name is repeated as the user spelled it. False means nothing was inserted, and insertText
// then adds the character itself.
bool CorvelNativeCodeTextView::htmlClosingTagCompletion(CorvelTextRange r)
{
    static const QRegularExpression openTag = regex(QStringLiteral("<([A-Za-z][A-Za-z0-9:-]*)(?:\\s[^<>]*)?$"));
    const QRegularExpressionMatch match = openTag.match(linePrefix(r.location));
    if (!match.hasMatch()) {
        return false;
    }
    const QString name = match.captured(1);
    if (CorvelNativeLanguage::htmlVoidElements().contains(name.toLower())) {
        return false;
    }
    replaceAndSelect({r.location, 0}, QStringLiteral("></") + name + QLatin1Char('>'), {r.location + 1, 0});
    return true;
}

// Text of one character passes through a chain of special cases, and the first that handles it
// ends the call; anything else replaces the range as it is. The order matters where a character
// belongs to more than one case.
void CorvelNativeCodeTextView::insertText(const QString& text, std::optional<CorvelTextRange> replacementRange)
{
    if (!canEdit()) {
        return;
    }
    if (effectiveSelectionRanges().size() >= 2) {
        if (text.size() == 1 && openingPairs().contains(text[0])) {
            insertPairAtAllCarets(text[0], openingPairs().value(text[0]));
            return;
        }
        if (text.size() == 1 && closingCharacters().contains(text[0]) && skipClosingCharacterAtAllCarets(text[0])) {
            return;
        }
        insertTextAtAllCarets(text);
        return;
    }
    const CorvelTextRange r = replacementRange.value_or(selectedRange()).clamped(textLength());
    if (text.size() != 1) {
        replaceRange(r, text);
        return;
    }
    const QChar c = text[0];
    if (c == QLatin1Char(':') && m_language == CorvelNativeLanguage::python && r.isEmpty() && pythonDedent(r)) {
        return;
    }
    // Steps over a closing character that is already there instead of doubling it. Tested before
    // the pairs, so a character that both opens and closes moves the caret here rather than
    // starting a new pair.
    if (closingCharacters().contains(c) && r.isEmpty() && r.location < textLength() && characterAt(r.location) == c) {
        setSelectedRange({r.location + 1, 0});
        return;
    }
    if (openingPairs().contains(c)) {
        const bool quote = c == QLatin1Char('"') || c == QLatin1Char('\'');
        // A quote after a backslash is taken as escaped and gets no partner.
        if (quote && r.location >= 1 && characterAt(r.location - 1) == QLatin1Char('\\')) {
            replaceRange(r, text);
            return;
        }
        const QString inner = r.isEmpty() ? QString() : textInRange(r);
        // Typing an opening bracket over a selected abc gives the three letters inside the pair
        // and keeps them selected. With nothing selected the same arithmetic puts the caret
        // between the two characters.
        replaceAndSelect(r, c + inner + openingPairs().value(c), {r.location + 1, r.length});
        return;
    }
    if (c == QLatin1Char('>') && m_language == CorvelNativeLanguage::html && r.isEmpty() &&
        htmlClosingTagCompletion(r)) {
        return;
    }
    replaceRange(r, text);
}

void CorvelNativeCodeTextView::deleteBackward()
{
    if (effectiveSelectionRanges().size() >= 2) {
        deleteBackwardAtAllCarets();
        return;
    }
    if (!canEdit()) {
        return;
    }
    const CorvelTextRange s = selectedRange();
    const int loc = s.location;
    // A pair needs a character on each side of the caret, so both ends of the text are left to the
    // plain deletion below.
    if (s.isEmpty() && loc >= 1 && loc < textLength()) {
        const QChar before = characterAt(loc - 1);
        if (openingPairs().contains(before) && characterAt(loc) == openingPairs().value(before)) {
            // With the caret at 5 between the two halves, characters 4 and 5 go and the caret ends
            // at 4.
            replaceRange({loc - 1, 2}, QString());
            setSelectedRange({loc - 1, 0});
            return;
        }
    }
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        cursor.removeSelectedText();
    } else {
        cursor.deletePreviousChar();
    }
    // textCursor returns a copy, so the view has to be given the moved cursor back.
    setTextCursor(cursor);
}
