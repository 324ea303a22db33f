#include "CorvelTextComparison.h"

#include <algorithm>

namespace {

// Units below the combining diacritical marks are starters that
// normalization leaves alone and that never compose with the unit before
// them: a text whose first difference is such a unit, not followed by a
// combining one, differs after normalization too.
constexpr char16_t firstCombiningUnit = 0x300;

bool isInert(QStringView text, qsizetype at)
{
    if (at >= text.size()) {
        return true;  // the text ends there
    }
    return text[at].unicode() < firstCombiningUnit &&
           (at + 1 >= text.size() || text[at + 1].unicode() < firstCombiningUnit);
}

}  // namespace

CorvelTextComparison::CorvelTextComparison(QString reference, bool equalNow) : m_reference(std::move(reference))
{
    if (equalNow) {
        m_known = true;
        m_length = int(m_reference.size());
        m_prefix = m_length;
        m_suffix = m_length;
    }
}

void CorvelTextComparison::recordEdit(int position, int removed, int added)
{
    if (!m_known) {
        return;
    }
    if (position < 0 || removed < 0 || added < 0 || position + removed > m_length) {
        m_known = false;  // not an edit of the text known here
        return;
    }
    m_prefix = std::min(m_prefix, position);
    m_suffix = std::min(m_suffix, m_length - position - removed);
    m_length += added - removed;
}

void CorvelTextComparison::readWhole(int length, const Reader& read)
{
    const QString text = read({0, length});
    const int common = int(std::min(text.size(), m_reference.size()));
    int prefix = 0;
    while (prefix < common && text[prefix] == m_reference[prefix]) {
        ++prefix;
    }
    int suffix = 0;
    while (suffix < common && text[text.size() - 1 - suffix] == m_reference[m_reference.size() - 1 - suffix]) {
        ++suffix;
    }
    m_known = true;
    m_length = int(text.size());
    m_prefix = prefix;
    m_suffix = suffix;
}

void CorvelTextComparison::extendPrefix(int limit, const Reader& read)
{
    // Chunks that double: a difference next to the edit costs one small read.
    int chunk = 32;
    while (m_prefix < limit) {
        const int count = std::min(chunk, limit - m_prefix);
        const QString part = read({m_prefix, count});
        const int usable = std::min(count, int(part.size()));
        int k = 0;
        while (k < usable && part[k] == m_reference[m_prefix + k]) {
            ++k;
        }
        m_prefix += k;
        if (k < count) {
            return;
        }
        chunk *= 2;
    }
}

void CorvelTextComparison::extendSuffix(int length, int limit, const Reader& read)
{
    const int referenceLength = int(m_reference.size());
    int chunk = 32;
    while (m_suffix < limit) {
        const int count = std::min(chunk, limit - m_suffix);
        const QString part = read({length - m_suffix - count, count});
        const int usable = std::min(count, int(part.size()));
        int k = 0;
        while (k < usable && part[usable - 1 - k] == m_reference[referenceLength - m_suffix - 1 - k]) {
            ++k;
        }
        m_suffix += k;
        if (k < count) {
            return;
        }
        chunk *= 2;
    }
}

bool CorvelTextComparison::equals(int length, const Reader& read)
{
    const int referenceLength = int(m_reference.size());
    if (m_known && m_length != length) {
        m_known = false;  // an edit went by unrecorded
    }
    if (length != referenceLength) {
        if (!m_known) {
            m_known = true;  // nothing to compare yet: what is known is only the length
            m_length = length;
            m_prefix = 0;
            m_suffix = 0;
        }
        return false;
    }
    if (!m_known) {
        readWhole(length, read);
    } else {
        extendPrefix(length - std::min(m_suffix, length), read);
        extendSuffix(length, length - std::min(m_prefix, length), read);
    }
    return m_prefix + m_suffix >= length;
}

bool CorvelTextComparison::canonicallyEquals(int length, const Reader& read)
{
    if (equals(length, read)) {
        return true;
    }
    const int referenceLength = int(m_reference.size());
    const int common = std::min(length, referenceLength);
    // Where the texts first differ, and how far they agree from the end
    // without the two agreeing parts overlapping in either text.
    m_prefix = std::min(m_prefix, common);
    extendPrefix(common, read);
    m_suffix = std::min(m_suffix, common - m_prefix);
    extendSuffix(length, common - m_prefix, read);

    const QString atDifference = read({m_prefix, std::min(2, length - m_prefix)});
    if (isInert(atDifference, 0) && isInert(m_reference, m_prefix)) {
        return false;
    }
    const qsizetype lineStart = m_prefix == 0 ? 0 : m_reference.lastIndexOf(u'\n', m_prefix - 1) + 1;
    qsizetype referenceEnd = m_reference.indexOf(u'\n', referenceLength - m_suffix);
    if (referenceEnd < 0) {
        referenceEnd = referenceLength;
    }
    const qsizetype editedEnd = referenceEnd - referenceLength + length;
    const QString edited = read(CorvelTextRange::fromBounds(int(lineStart), int(editedEnd)));
    const QString reference = m_reference.mid(lineStart, referenceEnd - lineStart);
    return edited.normalized(QString::NormalizationForm_C) == reference.normalized(QString::NormalizationForm_C);
}
