#include "CorvelHelperConnection.h"

#include "KoLogger.h"

#include <QJsonDocument>
#include <QLocalSocket>

#include <sys/socket.h>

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
