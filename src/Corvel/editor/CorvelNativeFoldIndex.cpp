/*
 * Keeps three parallel vectors with one entry per block: the fold facts, the scan state the block
 * starts in, and whether it holds a line break of its own. A full pass fills them from top to
 * bottom, handing the state left by one block to the next. An edit splices in fresh entries for
 * the touched blocks and then carries the new state downwards. When the entries cannot be matched
 * with the document, everything is rebuilt.
 */
#include "CorvelNativeFoldIndex.h"

#include "CorvelBlockEdit.h"
#include "CorvelNativeText.h"

using CorvelNativeFolding::LineFacts;
using CorvelNativeFolding::ScanState;

CorvelNativeFoldIndex::Line CorvelNativeFoldIndex::line(const QTextBlock& block, ScanState& state) const
{
    QString text = block.text();
    Line result;
    // Looked up before the line feed is added below, which would otherwise mark nearly every block
    // as split.
    result.splits = std::any_of(text.cbegin(), text.cend(), &CorvelNativeText::isLineTerminator);
    // QTextBlock::text leaves out the block separator. Adding it to all but the last block makes
    // the lengths of the facts add up to true text positions.
    if (block.next().isValid()) {
        text += QLatin1Char('\n');
    }
    result.facts = CorvelNativeFolding::lineFacts(m_language, text, state);
    return result;
}

void CorvelNativeFoldIndex::reset(CorvelNativeLanguage language, const QTextDocument& document)
{
    m_language = language;
    m_facts.clear();
    m_states.clear();
    m_splits.clear();
    m_splitBlocks = 0;
    if (language == CorvelNativeLanguage::plainText) {
        return;  // nothing folds
    }
    const auto count = std::size_t(document.blockCount());
    m_facts.reserve(count);
    m_states.reserve(count);
    m_splits.reserve(count);
    ScanState state;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Stored before the call to line, which advances the state past this block.
        m_states.push_back(state);
        Line next = line(block, state);
        m_facts.push_back(std::move(next.facts));
        m_splits.push_back(next.splits);
        m_splitBlocks += next.splits;
    }
}

void CorvelNativeFoldIndex::update(const QTextDocument& document, int position, int removed, int added)
{
    Q_UNUSED(removed);  // what was removed lies in the blocks the edit touched
    if (m_language == CorvelNativeLanguage::plainText) {
        return;
    }
    const auto edit = CorvelBlockEdit::of(document, int(m_facts.size()), position, added);
    if (!edit || std::size_t(edit->first) >= m_states.size()) {
        reset(m_language, document);
        return;
    }
    // The old entries leave the count while they are still in m_splits; the splice below
    // overwrites them.
    for (int b = edit->first; b < edit->oldEnd; ++b) {
        m_splitBlocks -= m_splits[std::size_t(b)];
    }
    // The text above the edit is unchanged, so the stored starting state still holds.
    ScanState state = m_states[std::size_t(edit->first)];
    std::vector<LineFacts> facts;
    std::vector<ScanState> states;
    std::vector<char> splits;
    QTextBlock block = document.findBlockByNumber(edit->first);
    for (int b = edit->first; b <= edit->last && block.isValid(); ++b, block = block.next()) {
        states.push_back(state);
        Line next = line(block, state);
        facts.push_back(std::move(next.facts));
        splits.push_back(next.splits);
        m_splitBlocks += next.splits;
    }
    edit->splice(m_facts, std::move(facts));
    edit->splice(m_states, std::move(states));
    edit->splice(m_splits, std::move(splits));
    // The lines below start in another state (a string or comment opened
    // or closed above them) until one starts as it did before.
    for (auto b = std::size_t(edit->last) + 1; block.isValid() && b < m_states.size() && m_states[b] != state;
         ++b, block = block.next()) {
        m_states[b] = state;
        Line next = line(block, state);
        m_facts[b] = std::move(next.facts);
        m_splitBlocks += next.splits - m_splits[b];
        m_splits[b] = next.splits;
    }
    if (m_facts.size() != std::size_t(document.blockCount())) {
        reset(m_language, document);  // the edit was not what the document says
    }
}
