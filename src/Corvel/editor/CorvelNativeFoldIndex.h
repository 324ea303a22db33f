#pragma once

#include <QTextBlock>
#include <QTextDocument>

#include <vector>

#include "CorvelNativeFolding.h"

// The fold facts of every line of a text view's document, kept up to date by
// its edits: an edit recomputes the facts of the lines it touched, and of
// the lines after them while the state they start in changed (a string or
// comment opened or closed above them). The regions after an edit then cost
// a walk over the facts, not a scan of the text, and they are the regions
// CorvelNativeFolding::regions finds in the whole text.
//
// The document's lines are its blocks, "\n" between them. A line separator
// or next-line character (U+2028, U+0085) inside a block makes more lines
// than blocks; while the document holds one, needsWholeText() says so and
// the regions must come from the whole text.
class CorvelNativeFoldIndex {
public:
    void reset(CorvelNativeLanguage language, const QTextDocument& document);
    // After the document changed: `added` units at `position` replaced `removed` ones.
    void update(const QTextDocument& document, int position, int removed, int added);

    CorvelNativeLanguage language() const { return m_language; }
    bool needsWholeText() const { return m_splitBlocks > 0; }
    const std::vector<CorvelNativeFolding::LineFacts>& facts() const { return m_facts; }
    QList<CorvelNativeFoldRegion> regions() const { return CorvelNativeFolding::regions(m_language, m_facts); }

private:
    struct Line {
        CorvelNativeFolding::LineFacts facts;
        bool splits = false;  // the block holds a line break of another kind
    };
    // The line of `block` from `state` on; `state` becomes what it leaves open.
    Line line(const QTextBlock& block, CorvelNativeFolding::ScanState& state) const;

    CorvelNativeLanguage m_language = CorvelNativeLanguage::plainText;
    std::vector<CorvelNativeFolding::LineFacts> m_facts;
    std::vector<CorvelNativeFolding::ScanState> m_states;  // what each line starts in
    std::vector<char> m_splits;
    int m_splitBlocks = 0;
};
