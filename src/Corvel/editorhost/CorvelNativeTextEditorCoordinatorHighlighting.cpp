// The highlight pass: at once on load and on a change of colours, and after
// edits as a pass that reads the whole text on a worker and colours again
// only where the colours changed.
#include "CorvelNativeTextEditorCoordinator.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent>

#include "CorvelLayoutAttributes.h"
#include "CorvelNativeCodeTextView.h"
#include "CorvelNativeSyntaxHighlighter.h"

namespace {

using Kind = CorvelLayoutAttributes::Kind;
using CorvelNativeSyntaxHighlighter::Match;

// The role shown at each unit of a text `length` units long (0: none, else
// the role's value + 1); where spans overlap the later one wins, as in the layout.
std::vector<quint8> roleMap(const QList<Match>& spans, int length)
{
    std::vector<quint8> roles(std::size_t(std::max(length, 0)), 0);
    for (const Match& span : spans) {
        const auto role = quint8(quint8(span.role.value()) + 1);
        // A span that sticks out of the text is clipped at both ends, so a negative start or an
        // end past `length` never indexes outside the vector.
        const int end = std::min(span.range.end(), length);
        for (int i = std::max(span.range.location, 0); i < end; ++i) {
            roles[std::size_t(i)] = role;
        }
    }
    return roles;
}

}  // namespace

// Keeps count of the units at either end that no edit has touched since the roles were taken. From
// length 10 with both counts at 10, replacing 2 units at 4 by 3 gives prefix 4, suffix 4 and
// length 11; inserting one unit at 8 then leaves prefix 4, suffix 3 and length 12.
void CorvelNativeTextEditorCoordinator::HighlightedText::recordEdit(int position, int removed, int added)
{
    prefix = std::min(prefix, position);
    // Needs the length from before this edit, so it must come ahead of the update of `length`.
    suffix = std::min(suffix, std::max(length - position - removed, 0));
    length += added - removed;
}

bool CorvelNativeTextEditorCoordinator::HighlightedText::isUnchanged(int textLength) const
{
    // The size of the role map catches a deletion at the very end: cutting the last of 10 units
    // leaves prefix 9 and length 9, which the prefix test alone would take for untouched.
    return textLength == length && prefix >= length && std::ssize(*roles) == length;
}

// The range is in positions of the new text. With 10 old units and one inserted at 4, equal roles
// around it give 4 to 5; if the insertion changes roles further on, the backward scan stops sooner
// and the range grows. A plain deletion that changes no other role gives an empty range.
CorvelTextRange CorvelNativeTextEditorCoordinator::HighlightedText::changedRange(
    const std::vector<quint8>& newRoles) const
{
    const std::vector<quint8>& old = *roles;
    const int newLength = int(newRoles.size());
    const int oldLength = int(old.size());
    // The units the edits left alone keep the colour they had; among them,
    // only those whose role changed are coloured again.
    const int commonPrefix = std::min({prefix, newLength, oldLength});
    int start = 0;
    while (start < commonPrefix && old[std::size_t(start)] == newRoles[std::size_t(start)]) {
        ++start;
    }
    // Units already matched from the front are taken off, so none is counted from both ends.
    const int commonSuffix = std::min({suffix, newLength - start, oldLength - start});
    int kept = 0;
    while (kept < commonSuffix &&
           old[std::size_t(oldLength - 1 - kept)] == newRoles[std::size_t(newLength - 1 - kept)]) {
        ++kept;
    }
    return CorvelTextRange::fromBounds(start, std::max(start, newLength - kept));
}

void CorvelNativeTextEditorCoordinator::applyHighlighting(bool includeDecorations)
{
    if (!m_textView) {
        return;
    }
    // A worker pass still under way finds its number outdated and drops its result instead of
    // replacing the record made here.
    ++m_highlightGeneration;
    const int length = m_textView->textLength();
    if (length <= longTextLength) {
        const CorvelNativeLanguage language = m_textView->language();
        const QList<Match> spans = CorvelNativeSyntaxHighlighter::matches(language, m_textView->string(), {0, length});
        colourSpans(spans, {0, length});
        m_highlighted = HighlightedText{std::make_shared<const std::vector<quint8>>(roleMap(spans, length)),
                                        language, length, length, length};
    } else {
        // With no record, the first pass after the text has shrunk to `longTextLength` or less
        // goes through this method again.
        m_highlighted.reset();
        colourVisibleLines();
    }
    finishHighlighting(includeDecorations);
}

void CorvelNativeTextEditorCoordinator::colourSpans(const QList<Match>& spans, CorvelTextRange range)
{
    if (range.isEmpty()) {
        return;
    }
    CorvelLayoutAttributes* layout = m_textView->layoutAttributes();
    layout->beginUpdate();
    // Units that no span covers any more would otherwise keep their old colour.
    layout->remove(Kind::foreground, range);
    for (const Match& span : spans) {
        // Only the part inside `range` is coloured: a span from 5 to 20 in a range from 8 to 12
        // colours 8 to 12.
        const int start = std::max(span.range.location, range.location);
        const int end = std::min(span.range.end(), range.end());
        if (start < end) {
            layout->add(Kind::foreground, m_colors.color(span.role), CorvelTextRange::fromBounds(start, end));
        }
    }
    layout->endUpdate();
}

void CorvelNativeTextEditorCoordinator::colourVisibleLines()
{
    // A long text: only the visible lines are read, positions shifted by their start.
    const CorvelTextRange range = m_textView->visibleParagraphRange();
    const QString part = m_textView->textInRange(range);
    QList<Match> spans = CorvelNativeSyntaxHighlighter::matches(m_textView->language(), part, {0, int(part.size())});
    for (Match& span : spans) {
        span.range.location += range.location;
    }
    colourSpans(spans, range);
}

void CorvelNativeTextEditorCoordinator::finishHighlighting(bool includeDecorations)
{
    m_highlightPending = false;
    if (includeDecorations) {
        refreshWorkspaceDecorations();
    }
    highlightMatchingDelimiters();
}

void CorvelNativeTextEditorCoordinator::highlightAfterEdits(bool includeDecorations)
{
    if (!m_textView) {
        return;
    }
    const int length = m_textView->textLength();
    const CorvelNativeLanguage language = m_textView->language();
    const bool longText = length > longTextLength;
    if (!longText && (!m_highlighted || m_highlighted->language != language)) {
        applyHighlighting(includeDecorations);  // nothing to compare with
        return;
    }
    if (longText) {
        colourVisibleLines();
    }
    // `longText` has to be tested first, since a long text may have no record to ask.
    if (longText || m_highlighted->isUnchanged(length)) {
        finishHighlighting(includeDecorations);
        return;
    }
    const int generation = ++m_highlightGeneration;
    // The worker gets its own text, language and record, taken at the same moment so that the
    // counted edits match the text, and it never touches the coordinator.
    auto work = [text = m_textView->string(), language, before = *m_highlighted] {
        HighlightResult result;
        result.language = language;
        result.spans = CorvelNativeSyntaxHighlighter::matches(language, text, {0, int(text.size())});
        auto roles = std::make_shared<const std::vector<quint8>>(roleMap(result.spans, int(text.size())));
        result.changed = before.changedRange(*roles);
        result.roles = std::move(roles);
        return result;
    };
    QFuture<HighlightResult> computing = QtConcurrent::run(std::move(work));
    finishHighlightPass(std::move(computing), generation, m_documentRevision, includeDecorations);
}

QCoro::Task<> CorvelNativeTextEditorCoordinator::finishHighlightPass(QFuture<HighlightResult> computing, int generation,
                                                                    int revision, bool includeDecorations)
{
    // The coordinator may be destroyed during the wait, so no member may be read after it until
    // `self` has been checked.
    const QPointer<CorvelNativeTextEditorCoordinator> self(this);
    const HighlightResult result = co_await computing;
    // A newer pass or an edit came meanwhile: the pass the edit scheduled colours that text.
    if (!self || !m_textView || m_highlightGeneration != generation || m_documentRevision != revision) {
        // The old record stays in place, so later edits go on being counted against the roles it
        // holds.
        co_return;
    }
    colourSpans(result.spans, result.changed);
    const int length = int(result.roles->size());
    m_highlighted = HighlightedText{result.roles, result.language, length, length, length};
    finishHighlighting(includeDecorations);
}
