#pragma once

#include <QString>

#include <functional>

#include "CorvelTextRange.h"

// Whether a text that is being edited still equals a fixed reference text,
// without reading the whole text after every edit. The two are known to
// agree on their first `prefix` and their last `suffix` units; an edit
// narrows that to the units it did not touch, and a comparison reads only
// what lies between (after typing, the few units next to the edit). A text
// whose length differs from the reference's differs without reading at all.
class CorvelTextComparison {
public:
    // Reads the edited text's units in a range (exactly that many).
    using Reader = std::function<QString(CorvelTextRange range)>;

    CorvelTextComparison() = default;
    // Against `reference`. With `equalNow` the edited text is the reference
    // now; without, nothing is known and the first comparison reads it whole.
    explicit CorvelTextComparison(QString reference, bool equalNow = false);

    const QString& reference() const { return m_reference; }

    // `removed` units at `position` of the edited text became `added` units.
    void recordEdit(int position, int removed, int added);
    // Whether the edited text, `length` units read through `read`, equals the reference.
    bool equals(int length, const Reader& read);
    // Whether it is canonically equivalent to the reference (equal once both
    // are in Unicode normalization form C). Reads around the difference: from
    // the start of the line where the texts first differ to the end of the
    // line where they last differ, since normalization never reaches across
    // a line feed.
    bool canonicallyEquals(int length, const Reader& read);

private:
    // The reading after which the known prefix and suffix are exact.
    void readWhole(int length, const Reader& read);
    void extendPrefix(int limit, const Reader& read);
    void extendSuffix(int length, int limit, const Reader& read);

    QString m_reference;
    bool m_known = false;
    int m_length = 0;  // the edited text's length, while known
    int m_prefix = 0;  // units equal from the start
    int m_suffix = 0;  // units equal from the end (the two may overlap)
};
