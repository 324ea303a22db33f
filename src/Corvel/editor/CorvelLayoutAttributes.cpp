/*
 * Lays colours over a QTextDocument by giving its block layouts QTextLayout formats, without
 * changing the text. Foreground spans are kept in the user data of their block, in block
 * positions; backgrounds and underlines stay in one list, in document positions. Changed ranges
 * collect in m_dirty until flush() rebuilds the formats of the blocks they touch and has the
 * document lay those out again. Each edit passes through contentsChange(), which moves both stores
 * to the new positions before that flush.
 */
#include "CorvelLayoutAttributes.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlockUserData>

#include <algorithm>

// The syntax colours of one block, in block positions: a block's spans go
// with it, so an edit elsewhere never has to touch them.
class CorvelLayoutAttributes::BlockData : public QTextBlockUserData {
public:
    // Kept in the order added, overlaps included: formats() and attribute() let the last match
    // win, so sorting these would change colours.
    std::vector<Span> spans;
    int blockLength = 0;  // the block's length when the spans were last updated
    // What the block's layout formats were last built from: a block whose
    // spans come back unchanged (a highlight pass over unedited lines) is skipped.
    std::vector<Span> appliedSpans;
    // Also in block positions, so a line that only moved down because of an edit above still
    // compares equal.
    std::vector<Span> appliedDecorations;
};

CorvelLayoutAttributes::CorvelLayoutAttributes(QTextDocument* document, QObject* parent)
    : QObject(parent), m_document(document)
{
    // characterCount() includes the closing paragraph separator: "ab" counts 3, so the text length
    // is 2.
    m_textLength = document->characterCount() - 1;
    // A document reports its changes only once it has a layout.
    document->documentLayout();
    connect(document, &QTextDocument::contentsChange, this, &CorvelLayoutAttributes::contentsChange);
}

CorvelLayoutAttributes::~CorvelLayoutAttributes() = default;

CorvelLayoutAttributes::BlockData* CorvelLayoutAttributes::blockData(const QTextBlock& block, bool create) const
{
    // The cast is unchecked: the blocks of this document must carry either no user data or a
    // BlockData.
    auto* data = static_cast<BlockData*>(block.userData());
    if (!data && create) {
        data = new BlockData;
        data->blockLength = block.length();
        // setUserData() is not const, so it goes through a copy of the handle, which refers to the
        // same block. The block owns the data from here on and deletes it.
        QTextBlock(block).setUserData(data);
    }
    return data;
}

// Cuts start..stop, stop excluded, out of the spans of one kind and keeps the rest in order. A
// span in the middle of a cut splits in two: 2..10 without 4..6 leaves 2..4 and 6..10.
void CorvelLayoutAttributes::removeFrom(std::vector<Span>& spans, Kind kind, int start, int stop)
{
    std::vector<Span> kept;
    kept.reserve(spans.size() + 1);
    for (const Span& span : spans) {
        if (span.kind != kind || span.end() <= start || span.start >= stop) {
            kept.push_back(span);
            continue;
        }
        if (span.start < start) {
            Span left = span;
            left.length = start - span.start;
            kept.push_back(left);
        }
        if (span.end() > stop) {
            Span right = span;
            right.start = stop;
            right.length = span.end() - stop;
            kept.push_back(right);
        }
    }
    spans.swap(kept);
}

CorvelTextRange CorvelLayoutAttributes::clampedToText(CorvelTextRange range) const
{
    // The QPointer turns null when the document is destroyed; the empty range then makes add() and
    // remove() return early.
    return m_document ? range.clamped(m_document->characterCount() - 1) : CorvelTextRange{};
}

void CorvelLayoutAttributes::add(Kind kind, const QColor& color, CorvelTextRange range)
{
    const CorvelTextRange r = clampedToText(range);
    if (r.isEmpty()) {
        return;
    }
    if (kind != Kind::foreground) {
        m_decorations.push_back({r.location, r.length, color, kind});
    } else {
        // The range is split at block borders, and a block's length includes its separator. With
        // "ab" at 0 and "cd" at 3, the range 1..5 becomes 1..3 in the first block and 0..2 in the
        // second.
        for (QTextBlock block = m_document->findBlock(r.location); block.isValid() && block.position() < r.end();
             block = block.next()) {
            const int start = std::max(r.location, block.position()) - block.position();
            const int stop = std::min(r.end(), block.position() + block.length()) - block.position();
            if (stop > start) {
                blockData(block, true)->spans.push_back({start, stop - start, color, kind});
            }
        }
    }
    markDirty(r.location, r.end());
}

void CorvelLayoutAttributes::remove(Kind kind, CorvelTextRange range)
{
    const CorvelTextRange r = clampedToText(range);
    if (r.isEmpty()) {
        return;
    }
    if (kind != Kind::foreground) {
        for (const Span& span : m_decorations) {
            if (span.kind == kind && span.start < r.end() && span.end() > r.location) {
                markDirty(std::max(span.start, r.location), std::min(span.end(), r.end()));
            }
        }
        removeFrom(m_decorations, kind, r.location, r.end());
        return;
    }
    for (QTextBlock block = m_document->findBlock(r.location); block.isValid() && block.position() < r.end();
         block = block.next()) {
        BlockData* data = blockData(block, false);
        if (!data || data->spans.empty()) {
            continue;
        }
        const int start = std::max(r.location, block.position()) - block.position();
        const int stop = std::min(r.end(), block.position() + block.length()) - block.position();
        removeFrom(data->spans, kind, start, stop);
        // The whole block is marked, even if no span was cut; flush() compares the spans and skips
        // a block that stayed the same.
        markDirty(block.position(), block.position() + block.length());
    }
}

void CorvelLayoutAttributes::beginUpdate()
{
    ++m_batch;
}

void CorvelLayoutAttributes::endUpdate()
{
    // Pairs nest, and only the one that brings the count back to zero flushes. A surplus call is
    // ignored, so the count cannot go negative.
    if (m_batch > 0 && --m_batch == 0) {
        flush();
    }
}

std::optional<QColor> CorvelLayoutAttributes::attribute(Kind kind, int position) const
{
    if (!m_document) {
        return std::nullopt;
    }
    std::optional<QColor> found;
    if (kind == Kind::foreground) {
        const QTextBlock block = m_document->findBlock(position);
        if (const BlockData* data = block.isValid() ? blockData(block, false) : nullptr) {
            const int relative = position - block.position();
            // No early exit: a later span overwrites an earlier one, the same precedence as in
            // formats().
            for (const Span& span : data->spans) {
                if (span.start <= relative && relative < span.end()) {
                    found = span.color;
                }
            }
        }
        return found;
    }
    for (const Span& span : m_decorations) {
        if (span.kind == kind && span.start <= position && position < span.end()) {
            found = span.color;
        }
    }
    return found;
}

QList<QTextLayout::FormatRange> CorvelLayoutAttributes::formats(const QTextBlock& block) const
{
    QList<QTextLayout::FormatRange> result;
    std::vector<Span> spans;
    if (const BlockData* data = blockData(block, false)) {
        spans = data->spans;
    }
    const std::vector<Span> decorations = decorationsIn(block);
    spans.insert(spans.end(), decorations.begin(), decorations.end());
    if (spans.empty()) {
        return result;
    }
    // Every span edge becomes a cut, so no span starts or ends inside a piece and testing its
    // first position is enough. Foreground 0..5 with background 3..8 gives the pieces 0..3, 3..5
    // and 5..8.
    std::vector<int> bounds;
    bounds.reserve(spans.size() * 2);
    for (const Span& span : spans) {
        bounds.push_back(span.start);
        bounds.push_back(span.end());
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const int start = bounds[i];
        const Span* foreground = nullptr;
        const Span* background = nullptr;
        const Span* underline = nullptr;
        for (const Span& span : spans) {
            if (span.start <= start && start < span.end()) {
                (span.kind == Kind::foreground ? foreground : span.kind == Kind::background ? background : underline) =
                    &span;
            }
        }
        // A gap between spans gets no entry and keeps the text's own look.
        if (!foreground && !background && !underline) {
            continue;
        }
        QTextCharFormat format;
        if (foreground) {
            format.setForeground(foreground->color);
        }
        if (background) {
            format.setBackground(background->color);
        }
        if (underline) {
            format.setUnderlineStyle(QTextCharFormat::DotLine);
            format.setUnderlineColor(underline->color);
        }
        // Touching pieces that look alike are joined: red 0..5 and red 2..8 are cut into three
        // pieces but come out as one range, 0..8.
        if (!result.isEmpty() && result.last().start + result.last().length == start && result.last().format == format) {
            result.last().length += bounds[i + 1] - start;
        } else {
            result.append({start, bounds[i + 1] - start, format});
        }
    }
    return result;
}

std::vector<CorvelLayoutAttributes::Span> CorvelLayoutAttributes::decorationsIn(const QTextBlock& block) const
{
    std::vector<Span> spans;
    const int blockStart = block.position();
    const int blockEnd = blockStart + block.length();
    for (const Span& span : m_decorations) {
        // Clips to the block: for a block at 100 with length 20, a decoration over 95..110 becomes
        // 0..10.
        if (span.start < blockEnd && span.end() > blockStart) {
            const int start = std::max(span.start, blockStart) - blockStart;
            const int stop = std::min(span.end(), blockEnd) - blockStart;
            spans.push_back({start, stop - start, span.color, span.kind});
        }
    }
    return spans;
}

void CorvelLayoutAttributes::markDirty(int from, int to)
{
    // An empty range is widened to one position, so that its block is still visited.
    if (to <= from) {
        to = from + 1;
    }
    m_dirty.append(CorvelTextRange::fromBounds(from, to));
    if (m_batch == 0) {
        flush();
    }
}

void CorvelLayoutAttributes::flush()
{
    if (!m_document || m_dirty.isEmpty()) {
        m_dirty.clear();
        return;
    }
    // Once sorted by start, a range can only join the last merged one: 0..4, 4..9 and 12..15
    // become 0..9 and 12..15.
    std::sort(m_dirty.begin(), m_dirty.end(),
              [](const CorvelTextRange& a, const CorvelTextRange& b) { return a.location < b.location; });
    QList<CorvelTextRange> merged;
    for (const CorvelTextRange& range : std::as_const(m_dirty)) {
        if (!merged.isEmpty() && range.location <= merged.last().end()) {
            merged.last() = CorvelTextRange::fromBounds(merged.last().location, std::max(merged.last().end(), range.end()));
        } else {
            merged.append(range);
        }
    }
    m_dirty.clear();

    // Changed blocks are marked dirty in runs: a run of several blocks only
    // drops their line layout, which is redone when they are next shown.
    int runStart = -1;
    int runEnd = -1;
    const auto closeRun = [&] {
        if (runStart >= 0) {
            m_document->markContentsDirty(runStart, runEnd - runStart);
            runStart = -1;
        }
    };
    int lastBlockNumber = -1;
    for (const CorvelTextRange& range : std::as_const(merged)) {
        for (QTextBlock block = m_document->findBlock(range.location); block.isValid(); block = block.next()) {
            // Two separate ranges can lie in one line, such as 2..4 and 8..9; the second must not
            // handle that block again.
            if (block.blockNumber() <= lastBlockNumber) {
                continue;
            }
            if (block.position() >= range.end() && block.position() != range.location) {
                break;
            }
            lastBlockNumber = block.blockNumber();
            QTextLayout* layout = block.layout();
            BlockData* data = blockData(block, false);
            std::vector<Span> decorations = decorationsIn(block);
            if (data) {
                // Refreshed even when the block is skipped below, because contentsChange()
                // measures the next edit against it.
                data->blockLength = block.length();
                if (data->spans == data->appliedSpans && decorations == data->appliedDecorations) {
                    // An unchanged block ends the run, so only neighbouring changed blocks are
                    // reported together.
                    closeRun();
                    continue;
                }
                data->appliedSpans = data->spans;
                data->appliedDecorations = std::move(decorations);
            } else if (decorations.empty() && layout->formats().isEmpty()) {
                // Without spans, decorations or old formats there is nothing to do. If old formats
                // remain, the block goes on and receives an empty list, which clears them.
                closeRun();
                continue;
            }
            const QList<QTextLayout::FormatRange> wanted = formats(block);
            // Different spans can still give equal formats, for instance when the same colour was
            // added twice over one range.
            if (layout->formats() == wanted) {
                closeRun();
                continue;
            }
            // The formats must be in place before closeRun() reports the block, since the new line
            // layout is made from them.
            layout->setFormats(wanted);
            if (runStart < 0) {
                runStart = block.position();
            }
            runEnd = block.position() + block.length();
        }
        // The next range may be far away; a run left open would take in all the blocks between.
        closeRun();
    }
    closeRun();
}

void CorvelLayoutAttributes::contentsChange(int from, int removed, int added)
{
    if (!m_document) {
        return;
    }
    const int newLength = m_document->characterCount() - 1;
    const int delta = added - removed;
    // Maps an old position to the new text; positions inside the removed part fall back to its
    // start. With from 5, removed 3 and added 1, 4 stays 4, 6 becomes 5 and 8 becomes 6.
    const auto map = [from, removed, delta](int x) { return x < from ? x : (x >= from + removed ? x + delta : from); };

    // Decorations follow the text.
    std::vector<Span> moved;
    moved.reserve(m_decorations.size());
    for (Span span : m_decorations) {
        // On a pure insertion a start equal to from shifts right, so text typed just before a span
        // stays uncoloured.
        const int start = map(span.start);
        // Text typed at a span's end does not take its colour.
        const int stop = span.end() == from && removed == 0 ? span.end() : map(span.end());
        // A span whose text was deleted whole has shrunk to nothing and is dropped.
        if (stop > start) {
            span.start = start;
            span.length = stop - start;
            moved.push_back(span);
        }
    }
    m_decorations.swap(moved);

    // The whole text was replaced: every block is new and carries nothing.
    if (from == 0 && removed >= m_textLength && added >= newLength) {
        // The test above needs the length from before the edit, so it is updated only now, on both
        // ways out.
        m_textLength = newLength;
        return;
    }
    m_textLength = newLength;

    // Holds the flush back until endUpdate() below; within a caller's open update it waits for
    // that one to end.
    ++m_batch;
    const QTextBlock first = m_document->findBlock(from);
    // Capped because added can count the closing separator, which lies past the text.
    const QTextBlock last = m_document->findBlock(std::min(from + added, newLength));
    if (first.isValid()) {
        if (BlockData* data = blockData(first, false)) {
            const int relative = from - first.position();
            // True if the block's own length changed by exactly the edit's delta: 10 to 13 for
            // three typed characters. Joining a line of length 4 onto one of length 6 removes 1
            // but gives 9, a change of 3, so it fails.
            const bool withinBlock = first == last && first.length() - data->blockLength == delta;
            std::vector<Span> kept;
            for (Span span : data->spans) {
                if (withinBlock) {
                    const auto shift = [relative, removed, delta](int x) {
                        return x < relative ? x : (x >= relative + removed ? x + delta : relative);
                    };
                    const int start = shift(span.start);
                    const int end = span.end() == relative && removed == 0 ? span.end() : shift(span.end());
                    if (end > start) {
                        kept.push_back({start, end - start, span.color, span.kind});
                    }
                } else if (span.start < relative) {
                    // Lines were split or joined, so only the part before the edit is kept: a span
                    // 2..8 with the edit at 5 becomes 2..5.
                    span.length = std::min(span.end(), relative) - span.start;
                    kept.push_back(span);
                }
            }
            data->spans.swap(kept);
        }
        // The later blocks up to the last one touched lose their syntax colours until these are
        // added again. For an edit within one line the loop ends at once.
        for (QTextBlock block = first.next(); block.isValid() && block.position() <= last.position();
             block = block.next()) {
            if (BlockData* data = blockData(block, false)) {
                data->spans.clear();
            }
        }
        markDirty(first.position(), last.position() + last.length());
    }
    endUpdate();
}

#include "moc_CorvelLayoutAttributes.cpp"
