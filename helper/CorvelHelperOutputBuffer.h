#pragma once

#include <QByteArray>

// One output stream of a child (a run's stdout or stderr, a terminal's pty)
// as a bounded window over everything it wrote. Cursors are absolute byte
// offsets from the stream's start, so a reader that fell behind the kept
// window learns that output was dropped instead of reading the wrong bytes.
class CorvelHelperOutputBuffer {
public:
    // The most bytes kept of one stream; also the technical status's output limit.
    static constexpr qsizetype kLimitBytes = 8 * 1024 * 1024;

    explicit CorvelHelperOutputBuffer(qsizetype limit = kLimitBytes);

    void append(const QByteArray& bytes);

    // Offset just past the last byte written.
    qint64 endOffset() const { return m_start + m_bytes.size(); }
    // Offset of the oldest byte still kept.
    qint64 startOffset() const { return m_start; }
    // Everything still kept.
    const QByteArray& kept() const { return m_bytes; }

    struct Chunk {
        QByteArray data;
        qint64 nextCursor = 0;
        bool truncated = false;  // the cursor pointed at bytes already dropped
    };
    // At most `maxBytes` from `cursor` on, a little less where the limit
    // would split a UTF-8 character. A negative cursor reads from the start,
    // one past the end reads nothing.
    Chunk read(qint64 cursor, qsizetype maxBytes) const;

private:
    qsizetype m_limit;
    QByteArray m_bytes;
    qint64 m_start = 0;
};
