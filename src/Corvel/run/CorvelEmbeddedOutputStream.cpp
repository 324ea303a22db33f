#include "CorvelEmbeddedOutputStream.h"

#include <QtEndian>

const QList<CorvelEmbeddedOutputStream::Frame>& CorvelEmbeddedOutputStream::consumeFrames(QByteArrayView bytes)
{
    if (m_offset > 0) {
        m_pending.remove(0, m_offset);
        m_offset = 0;
    }
    m_pending.append(bytes);
    m_frames.clear();
    while (pendingSize() >= headerSize) {
        const QByteArrayView rest = QByteArrayView(m_pending).sliced(m_offset);
        if (!rest.startsWith(magic)) {
            resynchronize();
            continue;
        }
        const bool isStderr = rest.at(4) == 1;
        const quint64 length = qFromBigEndian<quint64>(rest.data() + 5);
        if (length > maximumPayloadLength) {
            // Not a frame we could have written: step past its magic and look
            // for the next one.
            m_offset += 1;
            resynchronize();
            continue;
        }
        if (quint64(rest.size() - headerSize) < length) {
            break;
        }
        m_frames.append({isStderr, rest.sliced(headerSize, qsizetype(length))});
        m_offset += headerSize + qsizetype(length);
    }
    return m_frames;
}

QList<CorvelEmbeddedOutputChunk> CorvelEmbeddedOutputStream::consume(QByteArrayView bytes)
{
    QList<CorvelEmbeddedOutputChunk> chunks;
    for (const Frame& frame : consumeFrames(bytes)) {
        chunks.append({QString::fromUtf8(frame.payload), frame.isStderr});
    }
    return chunks;
}

void CorvelEmbeddedOutputStream::resynchronize()
{
    const qsizetype found = m_pending.indexOf(magic, m_offset);
    if (found >= 0) {
        m_offset = found;
        return;
    }
    // The last three bytes may be the start of a magic whose rest is still
    // on its way.
    m_offset = qMax(m_offset, m_pending.size() - (magic.size() - 1));
}

void CorvelEmbeddedOutputStream::reset()
{
    m_pending.clear();
    m_offset = 0;
    m_frames.clear();
}

void CorvelEmbeddedOutputStream::writeFrameHeader(char* out, bool isStderr, quint64 payloadLength)
{
    std::copy(magic.begin(), magic.end(), out);
    out[4] = char(isStderr ? 1 : 0);
    qToBigEndian<quint64>(payloadLength, out + 5);
}

QByteArray CorvelEmbeddedOutputStream::frameHeader(bool isStderr, quint64 payloadLength)
{
    QByteArray header(headerSize, Qt::Uninitialized);
    writeFrameHeader(header.data(), isStderr, payloadLength);
    return header;
}

QByteArray CorvelEmbeddedOutputStream::frame(bool isStderr, QByteArrayView payload)
{
    QByteArray out = frameHeader(isStderr, quint64(payload.size()));
    out.append(payload);
    return out;
}
