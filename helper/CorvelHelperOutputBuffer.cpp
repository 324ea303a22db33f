#include "CorvelHelperOutputBuffer.h"

#include <algorithm>

CorvelHelperOutputBuffer::CorvelHelperOutputBuffer(qsizetype limit)
    : m_limit(std::max<qsizetype>(limit, 16))
{
}

void CorvelHelperOutputBuffer::append(const QByteArray& bytes)
{
    if (bytes.isEmpty()) {
        return;
    }
    if (!m_pieces.isEmpty() && m_pieces.constLast().size() + bytes.size() <= kGatherBytes) {
        m_pieces.last().append(bytes);
    } else {
        m_pieces.append(bytes);  // shared, not copied
    }
    m_size += bytes.size();
    if (m_size > m_limit) {
        // Drop an eighth more than needed so a chatty child does not move
        // the window on every write.
        qsizetype drop = m_size - (m_limit - m_limit / 8);
        m_start += drop;
        m_size -= drop;
        while (drop >= m_pieces.constFirst().size()) {
            drop -= m_pieces.constFirst().size();
            m_pieces.removeFirst();
        }
        if (drop > 0) {
            m_pieces.first().remove(0, drop);
        }
    }
}

const QByteArray& CorvelHelperOutputBuffer::kept() const
{
    static const QByteArray none;
    if (m_pieces.size() > 1) {
        QByteArray joined;
        joined.reserve(m_size);
        for (const QByteArray& piece : std::as_const(m_pieces)) {
            joined.append(piece);
        }
        m_pieces = {joined};
    }
    return m_pieces.isEmpty() ? none : m_pieces.constFirst();
}

qint64 CorvelHelperOutputBuffer::completeEnd() const
{
    // Bytes that begin a character still missing bytes; none when the
    // stream ends whole or with bytes that are no UTF-8, which waiting
    // would not mend.
    for (qsizetype back = 1; back <= std::min<qsizetype>(3, m_size); ++back) {
        const auto byte = static_cast<uchar>(at(m_size - back));
        if ((byte & 0xc0) == 0x80) {
            continue;  // a continuation byte: look further back for its lead
        }
        const qsizetype needed = (byte & 0xe0) == 0xc0 ? 2 : (byte & 0xf0) == 0xe0 ? 3 : (byte & 0xf8) == 0xf0 ? 4 : 1;
        return endOffset() - (needed > back ? back : 0);
    }
    return endOffset();
}

char CorvelHelperOutputBuffer::at(qsizetype offset) const
{
    if (!m_pieces.isEmpty() && offset >= m_size - m_pieces.constLast().size()) {
        // Near the end, as the UTF-8 checks look: no walk over the pieces.
        return m_pieces.constLast().at(offset - (m_size - m_pieces.constLast().size()));
    }
    for (const QByteArray& piece : m_pieces) {
        if (offset < piece.size()) {
            return piece.at(offset);
        }
        offset -= piece.size();
    }
    return '\0';
}

CorvelHelperOutputBuffer::Range CorvelHelperOutputBuffer::range(qint64 cursor, qsizetype maxBytes) const
{
    Range range;
    const qint64 end = endOffset();
    cursor = std::clamp<qint64>(cursor, 0, end);
    if (cursor < m_start) {
        range.truncated = true;
        cursor = m_start;
    }
    const qsizetype offset = static_cast<qsizetype>(cursor - m_start);
    qsizetype length = std::min<qsizetype>(m_size - offset, std::max<qsizetype>(maxBytes, 0));
    if (offset + length < m_size) {
        // Cut by `maxBytes`: end before a UTF-8 character the limit would
        // split, so that a reader decoding each chunk gets it whole with the
        // next one. A byte that continues a sequence is 10xxxxxx.
        qsizetype start = length;
        while (start > 0 && length - start < 3 && (static_cast<uchar>(at(offset + start)) & 0xc0) == 0x80) {
            --start;
        }
        if (start > 0 && start < length) {
            length = start;
        }
    }
    range.cursor = cursor;
    range.nextCursor = cursor + length;
    return range;
}

void CorvelHelperOutputBuffer::appendTo(QByteArray& out, const Range& range) const
{
    qsizetype from = static_cast<qsizetype>(std::max<qint64>(range.cursor - m_start, 0));
    qsizetype left = std::min<qsizetype>(range.size(), m_size - from);
    for (const QByteArray& piece : m_pieces) {
        if (left <= 0) {
            break;
        }
        if (from >= piece.size()) {
            from -= piece.size();
            continue;
        }
        const qsizetype take = std::min(piece.size() - from, left);
        out.append(QByteArrayView(piece).sliced(from, take));
        left -= take;
        from = 0;
    }
}

QByteArray CorvelHelperOutputBuffer::bytes(const Range& range) const
{
    QByteArray out;
    out.reserve(range.size());
    appendTo(out, range);
    return out;
}

CorvelHelperOutputBuffer::Chunk CorvelHelperOutputBuffer::read(qint64 cursor, qsizetype maxBytes) const
{
    const Range taken = range(cursor, maxBytes);
    return {bytes(taken), taken.nextCursor, taken.truncated};
}
