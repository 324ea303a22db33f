/*
 * Turns a list of hidden character ranges into visible and invisible text blocks. Setting the
 * ranges stores them first, then compares the wanted state of each candidate block with its
 * present one and remembers the first and last block that changed. One relayout over that span
 * follows, and none if nothing changed. Resetting takes the same path with every block wanted
 * visible.
 */
#include "CorvelNativeFoldGlyphFilter.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// Sets one block's visibility; true when it changed.
bool setBlockVisible(QTextBlock block, bool visible)
{
    if (block.isVisible() == visible) {
        return false;
    }
    block.setVisible(visible);
    // A hidden block counts zero lines. A shown one counts at least one, since its layout may hold
    // no lines until it is laid out again.
    block.setLineCount(visible ? std::max(1, block.layout()->lineCount()) : 0);
    return true;
}

// Lays out again from the block before `first` to the end of `last`: always
// more than one block, so the layout recounts visible lines and reports the
// new document size.
void relayout(QTextDocument* document, const QTextBlock& first, const QTextBlock& last)
{
    const QTextBlock from = first.previous().isValid() ? first.previous() : first;
    const QTextBlock to = last.next().isValid() ? last.next() : last;
    document->markContentsDirty(from.position(), to.position() + to.length() - from.position());
}

}  // namespace

bool CorvelNativeFoldGlyphFilter::isHidden(int position) const
{
    for (const CorvelTextRange& range : m_hiddenCharacterRanges) {
        // The end is exclusive: a range at 10 of length 5 hides positions 10 to 14.
        if (range.location <= position && position < range.end()) {
            return true;
        }
    }
    return false;
}

void CorvelNativeFoldGlyphFilter::setHiddenCharacterRanges(const QList<CorvelTextRange>& ranges,
                                                           QTextDocument* document)
{
    if (ranges == m_hiddenCharacterRanges) {
        return;
    }
    const QList<CorvelTextRange> old = m_hiddenCharacterRanges;
    // Must be stored before the blocks are visited, because isHidden reads this member.
    m_hiddenCharacterRanges = ranges;
    if (!document) {
        return;
    }
    // characterCount includes the final paragraph separator, which is not part of the text.
    const int length = document->characterCount() - 1;
    QTextBlock firstChanged;
    QTextBlock lastChanged;
    const auto update = [&](const QTextBlock& block) {
        if (setBlockVisible(block, !isHidden(block.position()))) {
            if (!firstChanged.isValid() || block.position() < firstChanged.position()) {
                firstChanged = block;
            }
            if (!lastChanged.isValid() || block.position() > lastChanged.position()) {
                lastChanged = block;
            }
        }
    };
    // Edits may have moved the lines hidden before: look at every line then.
    if (!old.isEmpty()) {
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            update(block);
        }
    } else {
        // Nothing was hidden before, so blocks outside the new ranges are not visited.
        for (const CorvelTextRange& r : ranges) {
            const CorvelTextRange range = r.clamped(length);
            for (QTextBlock block = document->findBlock(range.location);
                 block.isValid() && block.position() < range.end(); block = block.next()) {
                // findBlock returns the block that contains the position, and that block may start
                // before the range. Such a line stays visible.
                if (block.position() >= range.location) {
                    update(block);
                }
            }
        }
    }
    if (firstChanged.isValid()) {
        relayout(document, firstChanged, lastChanged);
    }
}

void CorvelNativeFoldGlyphFilter::reset(QTextDocument* document)
{
    m_hiddenCharacterRanges.clear();
    if (!document) {
        return;
    }
    QTextBlock firstChanged;
    QTextBlock lastChanged;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (setBlockVisible(block, true)) {
            // Blocks come in document order here, so no positions need comparing.
            if (!firstChanged.isValid()) {
                firstChanged = block;
            }
            lastChanged = block;
        }
    }
    if (firstChanged.isValid()) {
        relayout(document, firstChanged, lastChanged);
    }
}
