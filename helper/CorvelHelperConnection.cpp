#include "CorvelHelperConnection.h"

#include "KoLogger.h"

#include <QJsonDocument>
#include <QLocalSocket>

#include <algorithm>
#include <cerrno>

#include <sys/socket.h>
#include <sys/uio.h>

CorvelHelperConnection::CorvelHelperConnection(QLocalSocket* socket, quint64 id, RequestHandler handler, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_id(id)
    , m_handler(std::move(handler))
{
    m_socket->setParent(this);
    // Room in the kernel for a whole megabyte-sized read reply: written in
    // one go, it leaves the helper free to drain its children's pipes while
    // the peer reads it, instead of waiting for the peer in pieces. The
    // kernel caps the size at its own maximum; a smaller buffer still works.
    const int sendBuffer = kSendBufferBytes;
    ::setsockopt(static_cast<int>(m_socket->socketDescriptor()), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    connect(m_socket, &QLocalSocket::readyRead, this, &CorvelHelperConnection::readFrames);
    // Queued: a reply's flush may find the peer gone, and the closing must
    // not run inside the code that sent the reply.
    connect(m_socket, &QLocalSocket::disconnected, this, [this] { close(); }, Qt::QueuedConnection);
    // Bytes that arrived before the signals were connected.
    QMetaObject::invokeMethod(this, &CorvelHelperConnection::readFrames, Qt::QueuedConnection);
}

void CorvelHelperConnection::readFrames()
{
    if (m_closed) {
        return;
    }
    m_reader.append(m_socket->readAll());
    while (!m_closed) {
        std::optional<QByteArray> payload = m_reader.next();
        if (m_reader.failed()) {
            close(m_reader.error());
            return;
        }
        if (!payload) {
            return;
        }
        auto request = CorvelXPCWire::decodeRequest(*payload);
        if (!request) {
            close(request.error());
            return;
        }
        if (request->acceptsBodyBytes) {
            m_replyBody = CorvelXPCWire::ReplyBody::bytes;
        }
        m_handler(*request, CorvelHelperResponder(this, request->id));
    }
}

void CorvelHelperConnection::sendReply(const QString& requestId, qint64 status, const QByteArray& body)
{
    if (m_closed || m_socket->state() != QLocalSocket::ConnectedState) {
        return;
    }
    if (m_replyBody == CorvelXPCWire::ReplyBody::bytes) {
        const QByteArray head = CorvelXPCWire::encodeReplyHead(requestId, status, body.size());
        if (head.size() - 4 + body.size() <= static_cast<qsizetype>(CorvelXPCWire::kMaxFrameBytes)) {
            writeDirectly(head, body);
            return;
        }
    }
    QByteArray frame = CorvelXPCWire::encodeReply({requestId, status, body}, m_replyBody);
    if (frame.size() - 4 > static_cast<qsizetype>(CorvelXPCWire::kMaxFrameBytes)) {
        // The peer would refuse the frame and drop the connection with every
        // request on it; this request fails alone instead.
        ALog.generic_log(QStringLiteral("[Helper] A reply of %1 bytes was too large to send").arg(frame.size()),
                         kolog_level::error);
        const QJsonObject failure{{QStringLiteral("ok"), false},
                                  {QStringLiteral("stderr"), QStringLiteral("The reply was too large to send.")}};
        frame = CorvelXPCWire::encodeReply({requestId, 500, QJsonDocument(failure).toJson(QJsonDocument::Compact)},
                                           m_replyBody);
    }
    m_socket->write(frame);
    // Out now, not on the next turn of the event loop.
    m_socket->flush();
}

void CorvelHelperConnection::writeDirectly(const QByteArray& head, const QByteArray& body)
{
    // With nothing queued in the socket, the kernel takes what it has room
    // for straight from the reply's buffers: a megabyte body is not copied
    // into a frame and then into the socket's queue. What it does not take,
    // or an error, goes through the socket as any other write.
    qsizetype sent = 0;
    if (m_socket->bytesToWrite() == 0) {
        iovec parts[2] = {{const_cast<char*>(head.constData()), static_cast<size_t>(head.size())},
                          {const_cast<char*>(body.constData()), static_cast<size_t>(body.size())}};
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = body.isEmpty() ? 1 : 2;
        ssize_t written = -1;
        do {
            written = ::sendmsg(static_cast<int>(m_socket->socketDescriptor()), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        } while (written < 0 && errno == EINTR);
        sent = std::max<qsizetype>(written, 0);
    }
    if (sent < head.size()) {
        m_socket->write(head.constData() + sent, head.size() - sent);
        m_socket->write(body);
    } else if (sent < head.size() + body.size()) {
        m_socket->write(body.constData() + (sent - head.size()), body.size() - (sent - head.size()));
    }
    // Out now, not on the next turn of the event loop.
    m_socket->flush();
}

void CorvelHelperConnection::close(const QString& reason)
{
    if (m_closed) {
        return;
    }
    m_closed = true;
    if (!reason.isEmpty()) {
        ALog.generic_log(QStringLiteral("[Helper] Closing connection %1: %2").arg(m_id).arg(reason), kolog_level::error);
    }
    m_socket->abort();
    Q_EMIT closed(m_id);
    deleteLater();
}

#include "moc_CorvelHelperConnection.cpp"
