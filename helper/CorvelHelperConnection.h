#pragma once

#include "CorvelHelperResponder.h"
#include "CorvelXPCWire.h"

#include <QObject>

#include <functional>

class QLocalSocket;

// One accepted peer: splits its byte stream into request frames, hands each
// to the router with a responder, and writes the replies in whatever order
// they finish. A frame that is oversize or does not decode closes this
// connection only.
class CorvelHelperConnection : public QObject {
    Q_OBJECT
public:
    using RequestHandler = std::function<void(const CorvelXPCRequestFrame&, const CorvelHelperResponder&)>;

    CorvelHelperConnection(QLocalSocket* socket, quint64 id, RequestHandler handler, QObject* parent = nullptr);

    // The socket's send buffer asked for; the kernel doubles it for its bookkeeping.
    static constexpr int kSendBufferBytes = 2 * 1024 * 1024;

    quint64 id() const { return m_id; }
    bool isOpen() const { return !m_closed; }

    void sendReply(const QString& requestId, qint64 status, const QByteArray& body);
    // Closes the connection; `closed` follows once.
    void close(const QString& reason = {});

Q_SIGNALS:
    void closed(quint64 id);

private:
    void readFrames();
    // Writes a reply frame's head and then its body.
    void writeDirectly(const QByteArray& head, const QByteArray& body);

    QLocalSocket* m_socket;
    quint64 m_id;
    RequestHandler m_handler;
    CorvelXPCWire::FrameReader m_reader;
    // Once a request said its peer reads bodies as bytes, every reply goes so.
    CorvelXPCWire::ReplyBody m_replyBody = CorvelXPCWire::ReplyBody::base64;
    bool m_closed = false;
};
