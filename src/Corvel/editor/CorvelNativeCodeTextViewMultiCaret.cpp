// Editing at several places at once, and the selection commands that work on
// the selection structure: occurrences, expansion and shrinking.
#include "CorvelNativeCodeTextView.h"

#include "CorvelNativeOutlineSymbol.h"
#include "CorvelNativeText.h"

// The location is clamped into the text, so a position past the end puts the caret at the end.
// Only an identical empty range counts as already there. The new caret goes last in the list, and
// selectNextOccurrence takes its search word from that last entry.
void CorvelNativeCodeTextView::addCaret(int location)
{
    const int index = std::clamp(location, 0, textLength());
    QList<CorvelTextRange> ranges = effectiveSelectionRanges();
    if (ranges.contains(CorvelTextRange{index, 0})) {
        return;
    }
    ranges.append({index, 0});
    applySelectionRanges(ranges);
}

void CorvelNativeCodeTextView::insertTextAtAllCarets(const QString& text)
{
    // Every range here and in the functions below refers to the text before the edit.
    // applySelectionReplacements performs them together, so no offset is adjusted for the
    // insertions before it.
    QList<SelectionReplacement> replacements;
    for (const CorvelTextRange& range : normalizedSelectionRanges()) {
        replacements.append({range, text, int(text.size()), 0});
    }
    applySelectionReplacements(replacements);
}

void CorvelNativeCodeTextView::insertPairAtAllCarets(QChar opening, QChar closing)
{
    QList<SelectionReplacement> replacements;
    for (const CorvelTextRange& range : normalizedSelectionRanges()) {
        const QString inner = range.isEmpty() ? QString() : textInRange(range);
        // With "abc" selected and parentheses typed, the text becomes "(abc)" and the selection
        // starts at offset 1 with length 3, so "abc" stays selected. An empty range gives "()"
        // with the caret between the two.
        replacements.append({range, opening + inner + closing, 1, range.length});
    }
    applySelectionReplacements(replacements);
}

// All or nothing: one selection, or one caret without this character right after it, returns false
// before any caret has moved.
bool CorvelNativeCodeTextView::skipClosingCharacterAtAllCarets(QChar character)
{
    const QList<CorvelTextRange> ranges = normalizedSelectionRanges();
    const int length = textLength();
    for (const CorvelTextRange& range : ranges) {
        if (!range.isEmpty() || range.location >= length || characterAt(range.location) != character) {
            return false;
        }
    }
    QList<CorvelTextRange> moved;
    for (const CorvelTextRange& range : ranges) {
        moved.append({range.location + 1, 0});
    }
    applySelectionRanges(moved);
    return true;
}

void CorvelNativeCodeTextView::insertNewlineAtAllCarets()
{
    QList<SelectionReplacement> replacements;
    for (const CorvelTextRange& range : normalizedSelectionRanges()) {
        const ReturnEdit edit = returnEdit(range);
        // The range comes from returnEdit rather than from the caret, because the edit decides
        // itself what it replaces and where in its text the caret ends up.
        replacements.append({edit.range, edit.text, edit.caretOffset, 0});
    }
    applySelectionReplacements(replacements);
}

void CorvelNativeCodeTextView::insertTabAtAllCarets()
{
    QList<SelectionReplacement> replacements;
    for (const CorvelTextRange& range : normalizedSelectionRanges()) {
        const int column = range.location - lineRange(range.location).location;
        // Fills up to the next tab stop: with a width of 4, column 6 gets 2 spaces and column 8
        // gets 4. The column counts UTF-16 units from the line's start, so a tab character counts
        // as one.
        const int count = std::max(1, m_tabWidth - column % m_tabWidth);
        replacements.append({range, QString(count, QLatin1Char(' ')), count, 0});
    }
    applySelectionReplacements(replacements);
}

void CorvelNativeCodeTextView::deleteBackwardAtAllCarets()
{
    QList<SelectionReplacement> deletions;
    for (const CorvelTextRange& range : normalizedSelectionRanges()) {
        if (!range.isEmpty()) {
            deletions.append({range, QString(), 0, 0});
        } else if (range.location >= 1) {
            deletions.append({{range.location - 1, 1}, QString(), 0, 0});
        }
    }
    // A lone caret at offset 0 has nothing before it and adds no entry, so no edit is made.
    if (!deletions.isEmpty()) {
        applySelectionReplacements(deletions);
    }
}

void CorvelNativeCodeTextView::selectNextOccurrence()
{
    QList<CorvelTextRange> ranges = effectiveSelectionRanges();
    if (ranges.isEmpty()) {
        return;
    }
    const QString text = string();
    CorvelTextRange last = ranges.last();
    if (last.isEmpty()) {
        last = CorvelNativeText::wordRange(last.location, text);
        if (last.isEmpty()) {
            return;
        }
    }
    const QString needle = text.mid(last.location, last.length);
    int start = 0;
    // The search starts behind the furthest range in the text, which need not be the one added
    // last.
    for (const CorvelTextRange& range : std::as_const(ranges)) {
        start = std::max(start, range.end());
    }
    start = std::min(start, int(text.size()));
    qsizetype found = text.indexOf(needle, start, Qt::CaseSensitive);
    if (found < 0) {
        // Wraps round to the top. Only text before the start is searched, so a match has to end
        // there at the latest.
        found = QStringView(text).left(start).indexOf(needle, 0, Qt::CaseSensitive);
    }
    if (found < 0) {
        return;
    }
    const CorvelTextRange match{int(found), int(needle.size())};
    if (ranges.contains(match) || last == match) {
        return;
    }
    // A caret is replaced by the word around it. In "foo bar foo" with a caret at 1, the first
    // call selects both {0, 3} and {8, 3}.
    ranges.last() = last;
    ranges.append(match);
    applySelectionRanges(ranges);
}

void CorvelNativeCodeTextView::selectAllOccurrences()
{
    const QString text = string();
    CorvelTextRange needleRange = selectedRange();
    if (needleRange.isEmpty()) {
        needleRange = CorvelNativeText::wordRange(needleRange.location, text);
        if (needleRange.isEmpty()) {
            return;
        }
    }
    const QString needle = text.mid(needleRange.location, needleRange.length);
    QList<CorvelTextRange> matches;
    // Matches don't overlap: "aa" in "aaaa" is found at 0 and 2. The needle isn't empty here,
    // which is what makes the search advance and end. Parts of longer words match too.
    for (qsizetype at = text.indexOf(needle, 0); at >= 0; at = text.indexOf(needle, at + needle.size())) {
        matches.append({int(at), int(needle.size())});
    }
    if (matches.isEmpty()) {
        return;
    }
    m_virtualSelections.clear();
    applySelectionRanges(matches);
}

void CorvelNativeCodeTextView::extendSelection()
{
    const QString text = string();
    const int length = int(text.size());
    const CorvelTextRange s = selectedRange();
    QList<CorvelTextRange> candidates{CorvelNativeText::wordRange(s.location, text),
                                      CorvelNativeText::lineRange(text, std::min(length, s.location))};
    candidates.append(CorvelNativeOutlineSymbol::sectionRanges(m_language, text));
    candidates.append({0, length});
    QList<CorvelTextRange> kept;
    for (const CorvelTextRange& r : std::as_const(candidates)) {
        // Only ranges strictly larger than the selection count, so each call grows it. In the line
        // "let foo = 1", a caret at offset 5 grows to the word {4, 3}, and a later call can take
        // the whole line. With the whole text selected nothing is kept, and the history stays as
        // it is.
        if (r.contains(s) && r != s && !r.isEmpty()) {
            kept.append(r);
        }
    }
    if (kept.isEmpty()) {
        return;
    }
    std::stable_sort(kept.begin(), kept.end(), [](const CorvelTextRange& a, const CorvelTextRange& b) {
        return a.length != b.length ? a.length < b.length : a.location > b.location;
    });
    m_selectionExpansionHistory.append(s);
    // Marks the selection change as the expansion's own. The history must outlive it, or
    // shrinkSelection would have nothing to go back to.
    m_isApplyingSelectionExpansion = true;
    setSelectedRange(kept.first());
    m_isApplyingSelectionExpansion = false;
    m_expandedSelection = kept.first();
    ensureCursorVisible();
}

void CorvelNativeCodeTextView::shrinkSelection()
{
    // The history holds only while the selection is still the one that the last expansion or
    // shrinking set. Otherwise it is dropped below and the selection stays put.
    if (m_expandedSelection && *m_expandedSelection == selectedRange() && !m_selectionExpansionHistory.isEmpty()) {
        // Clamped because the stored range may reach past the end of a text that has since become
        // shorter.
        const CorvelTextRange previous = m_selectionExpansionHistory.takeLast().clamped(textLength());
        m_isApplyingSelectionExpansion = true;
        setSelectedRange(previous);
        m_isApplyingSelectionExpansion = false;
        m_expandedSelection = previous;
        ensureCursorVisible();
        if (m_selectionExpansionHistory.isEmpty()) {
            m_expandedSelection.reset();
        }
        return;
    }
    m_selectionExpansionHistory.clear();
    m_expandedSelection.reset();
}
