#pragma once

#include <QByteArray>
#include <QList>

// One output stream of a child (a run's stdout or stderr, a terminal's pty)
// as a bounded window over everything it wrote. Cursors are absolute byte
// offsets from the stream's start, so a reader that fell behind the kept
// window learns that output was dropped instead of reading the wrong bytes.
//
// The bytes are kept in the pieces they came in (small ones gathered), so
// that megabytes of output are neither moved each time the window grows nor
// copied before a read takes them.
class CorvelHelperOutputBuffer {
public:
    // The most bytes kept of one stream; also the technical status's output limit.
    static constexpr qsizetype kLimitBytes = 8 * 1024 * 1024;
    // Pieces smaller than this are gathered into the last one up to this size.
    static constexpr qsizetype kGatherBytes = 64 * 1024;

    explicit CorvelHelperOutputBuffer(qsizetype limit = kLimitBytes);

    void append(const QByteArray& bytes);

    // Offset just past the last byte written.
    qint64 endOffset() const { return m_start + m_size; }
    // Offset of the oldest byte still kept.
    qint64 startOffset() const { return m_start; }
    // Everything still kept, in one piece from here on.
    const QByteArray& kept() const;
    // Offset just past the last whole UTF-8 character: a reader of a live
    // stream stops there until the rest of a character arrives. Looks only
    // at the last bytes, so it costs the same however much is kept.
    qint64 completeEnd() const;

    struct Chunk {
        QByteArray data;
        qint64 nextCursor = 0;
        bool truncated = false;  // the cursor pointed at bytes already dropped
    };
    // At most `maxBytes` from `cursor` on, a little less where the limit
    // would split a UTF-8 character. A negative cursor reads from the start,
    // one past the end reads nothing.
    Chunk read(qint64 cursor, qsizetype maxBytes) const;

    // What the same read takes, before its bytes are copied anywhere.
    struct Range {
        qint64 cursor = 0;  // where it starts: the cursor given, else the oldest byte kept
        qint64 nextCursor = 0;
        bool truncated = false;
        qsizetype size() const { return static_cast<qsizetype>(nextCursor - cursor); }
    };
    Range range(qint64 cursor, qsizetype maxBytes) const;
    // The bytes of a range taken since the last append, or appended to `out`.
    QByteArray bytes(const Range& range) const;
    void appendTo(QByteArray& out, const Range& range) const;

private:
    char at(qsizetype offset) const;

    qsizetype m_limit;
    // The kept bytes in order; kept() joins them into one.
    mutable QList<QByteArray> m_pieces;
    qsizetype m_size = 0;
    qint64 m_start = 0;
};
