#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// One decoded frame of a piped run's output.
struct CorvelEmbeddedOutputChunk {
    QString text;
    bool isStderr = false;

    bool operator==(const CorvelEmbeddedOutputChunk&) const = default;
};

// Decoder of the output frames of a piped run (what the reader takes from
// its sink). A frame is the magic "KVRL", a channel byte (1 = standard error,
// anything else standard output), the payload length as 8 big-endian bytes,
// and the UTF-8 payload. Any split of the byte stream decodes to the same
// chunks.
class CorvelEmbeddedOutputStream {
public:
    static constexpr QByteArrayView magic{"KVRL", 4};
    static constexpr qsizetype headerSize = 13;
    // The longest payload one frame may declare. The writer splits longer
    // writes; a header declaring more is taken for stray bytes that merely
    // look like a frame and is skipped, so it cannot stall the decoder while
    // it waits for a payload that never comes.
    static constexpr quint64 maximumPayloadLength = 1 << 20;

    // One complete frame, undecoded.
    struct Frame {
        bool isStderr = false;
        QByteArrayView payload;
    };

    // Appends `bytes` and returns the chunks they complete, in stream order.
    QList<CorvelEmbeddedOutputChunk> consume(QByteArrayView bytes);
    // Appends `bytes` and returns the frames they complete, in stream order,
    // without decoding them: the payloads point into the decoder and stay
    // valid until its next call.
    const QList<Frame>& consumeFrames(QByteArrayView bytes);
    void reset();

    // The header of a frame carrying `payloadLength` bytes.
    static QByteArray frameHeader(bool isStderr, quint64 payloadLength);
    // Writes that header into the `headerSize` bytes at `out`.
    static void writeFrameHeader(char* out, bool isStderr, quint64 payloadLength);
    // A whole frame (the header followed by `payload`).
    static QByteArray frame(bool isStderr, QByteArrayView payload);

    qsizetype pendingSize() const { return m_pending.size() - m_offset; }

private:
    void resynchronize();

    // Bytes received and not yet consumed start at m_offset; the consumed
    // front is dropped once per call rather than once per frame, at the
    // start of the next call (the frames of the last call point into it).
    QByteArray m_pending;
    qsizetype m_offset = 0;
    QList<Frame> m_frames;
};
