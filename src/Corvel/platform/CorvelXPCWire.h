#pragma once

#include <QByteArray>
#include <QString>

#include <tl/expected.hpp>

#include <optional>

#include <sys/types.h>

// The wire between the application and its helper process: a Unix-domain
// socket carrying frames of a 4-byte big-endian length and a UTF-8 JSON
// object. A request is {"id", "method", "path", "body"}, a reply
// {"id", "status", "body"}; bodies travel as standard Base64.
//
// A request may add "replyBody": "bytes": its sender then also reads replies
// whose body follows the JSON as it is, without Base64 (a run's output is
// Base64 inside its JSON already): the payload is {"bodyBytes", "id",
// "status"}, a line feed, and the body's bytes. The JSON of a frame never
// holds a raw line feed, so the first one ends it. A helper that does not
// know the member ignores it and answers in Base64, which is always read.
struct CorvelXPCRequestFrame {
    QString id;
    QString method;
    QString path;
    QByteArray body;
    bool acceptsBodyBytes = false;

    bool operator==(const CorvelXPCRequestFrame&) const = default;
};

struct CorvelXPCReplyFrame {
    QString id;
    qint64 status = 0;
    QByteArray body;

    bool operator==(const CorvelXPCReplyFrame&) const = default;
};

namespace CorvelXPCWire {

// Larger frames are refused: the connection that sent one is closed.
constexpr quint32 kMaxFrameBytes = 64u * 1024u * 1024u;

// The socket the helper listens on: $XDG_RUNTIME_DIR/corvel/helper.sock.
QString defaultSocketPath();

// How a reply's body is written: in Base64 inside the JSON, or as its bytes after it.
enum class ReplyBody { base64, bytes };

// A whole frame (length prefix included).
QByteArray encodeRequest(const CorvelXPCRequestFrame& frame);
QByteArray encodeReply(const CorvelXPCReplyFrame& frame, ReplyBody form = ReplyBody::base64);
// The start of a reply frame whose body of `bodySize` bytes follows as it
// is (ReplyBody::bytes): the length prefix, the JSON and its line feed. A
// sender that writes the body itself after it does not copy the body.
QByteArray encodeReplyHead(const QString& id, qint64 status, qsizetype bodySize);

// Decoding of one frame's payload; strict: every key present with its type,
// the body valid Base64 (or, in a reply, exactly "bodyBytes" bytes after the
// JSON). The error is a sentence for the log.
tl::expected<CorvelXPCRequestFrame, QString> decodeRequest(const QByteArray& payload);
tl::expected<CorvelXPCReplyFrame, QString> decodeReply(const QByteArray& payload);
// The same, a body of bytes taken from the payload's buffer without a copy.
tl::expected<CorvelXPCReplyFrame, QString> decodeReply(QByteArray&& payload);

// A fresh random UUID in its standard text form with upper-case letters, as
// a request's id ("0F1E…-…"), written without a lower-case text to convert.
QString newUpperCaseUuid();

// Splits a byte stream into frame payloads.
class FrameReader {
public:
    void append(const QByteArray& bytes)
    {
        if (m_offset == m_buffer.size()) {
            // Nothing left over: take the bytes as they are, without a copy.
            m_buffer = bytes;
            m_offset = 0;
        } else {
            reserveForFrame(bytes.size());
            m_buffer.append(bytes);
        }
    }
    // The next complete payload; nothing when more bytes are needed. After a
    // length above the limit, `failed()` is true and nothing more is read.
    std::optional<QByteArray> next();
    bool failed() const { return m_failed; }
    QString error() const { return m_error; }

private:
    // Room for the whole frame whose length has arrived, so that its bytes
    // are not moved again each time the buffer grows.
    void reserveForFrame(qsizetype incoming);

    QByteArray m_buffer;
    qsizetype m_offset = 0;
    bool m_failed = false;
    QString m_error;
};

// The process on the other end of a connected Unix-domain socket.
struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};
std::optional<PeerCredentials> peerCredentials(int socketDescriptor);
// Whether the peer runs as this process's user (the check that stands in
// for the helper's code-signing requirement).
bool peerIsSameUser(int socketDescriptor);
// The executable the peer runs, from /proc; empty when unknown.
QString peerExecutable(pid_t pid);

}  // namespace CorvelXPCWire
