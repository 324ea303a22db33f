#pragma once

#include <QList>

#include "CorvelTextRange.h"

class QTextDocument;

// Hides folded text: every line whose start lies inside a hidden range is
// made an invisible block of the document's layout, so it is neither drawn
// nor given space and the line after a folded block follows its header.
// The text itself, the undo stack and the file are untouched.
class CorvelNativeFoldGlyphFilter {
public:
    const QList<CorvelTextRange>& hiddenCharacterRanges() const { return m_hiddenCharacterRanges; }

    // Replaces the hidden ranges; only lines whose visibility changes are laid out again.
    void setHiddenCharacterRanges(const QList<CorvelTextRange>& ranges, QTextDocument* document);
    // Shows every line again (the document may hold hidden lines of an earlier text).
    void reset(QTextDocument* document);

    bool isHidden(int position) const;

private:
    QList<CorvelTextRange> m_hiddenCharacterRanges;
};
