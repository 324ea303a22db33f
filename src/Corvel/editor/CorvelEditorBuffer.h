#pragma once

#include <QString>

// An editor's buffer as the workspace reads it: whole only when it needs the
// text (saving, running, analysing), and compared with the saved text from
// the edits made since the last comparison, never by a copy per edit.
class CorvelEditorBuffer {
public:
    virtual ~CorvelEditorBuffer() = default;

    // Counts the buffer's loads and edits: while it stays, the text does.
    virtual int bufferRevision() const = 0;
    // The whole text as it is saved.
    virtual QString text() const = 0;
    // Whether text() is canonically equivalent to `savedText` (the same once
    // both are in Unicode normalization form C).
    virtual bool isCanonicallyEqual(const QString& savedText) const = 0;
};
