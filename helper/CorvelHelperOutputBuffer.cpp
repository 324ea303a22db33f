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
    m_bytes.append(bytes);
    if (m_bytes.size() > m_limit) {
        // Drop an eighth more than needed so a chatty child does not move
        // the whole window on every write.
        const qsizetype keep = m_limit - m_limit / 8;
        const qsizetype drop = m_bytes.size() - keep;
        m_bytes.remove(0, drop);
        m_start += drop;
    }
}

CorvelHelperOutputBuffer::Chunk CorvelHelperOutputBuffer::read(qint64 cursor, qsizetype maxBytes) const
{
    Chunk chunk;
    const qint64 end = endOffset();
    cursor = std::clamp<qint64>(cursor, 0, end);
    if (cursor < m_start) {
        chunk.truncated = true;
        cursor = m_start;
    }
    const qsizetype offset = static_cast<qsizetype>(cursor - m_start);
    qsizetype length = std::min<qsizetype>(m_bytes.size() - offset, std::max<qsizetype>(maxBytes, 0));
    if (offset + length < m_bytes.size()) {
        // Cut by `maxBytes`: end before a UTF-8 character the limit would
        // split, so that a reader decoding each chunk gets it whole with the
        // next one. A byte that continues a sequence is 10xxxxxx.
        qsizetype start = length;
        while (start > 0 && length - start < 3 && (static_cast<uchar>(m_bytes.at(offset + start)) & 0xc0) == 0x80) {
            --start;
        }
        if (start > 0 && start < length) {
            length = start;
        }
    }
    chunk.data = m_bytes.mid(offset, length);
    chunk.nextCursor = cursor + length;
    return chunk;
}
