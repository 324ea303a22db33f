#pragma once

#include <QFile>
#include <QHostAddress>
#include <QMap>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QCryptographicHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// An HTTPS server on loopback for the release channel and the installer
// download. Its certificate (127.0.0.1, localhost) is signed by the test CA
// in tests/common/tls; a client trusts it only when the CA is added to its
// TLS configuration (`caCertificates()`), never by ignoring errors.
class CorvelTestHttpsServer : public QObject {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        // The Content-Length sent; nothing sends none (the body ends with the connection).
        std::optional<qint64> declaredLength;
        // Bytes of "body" repeated until this many are sent (a stream larger than declared).
        qint64 streamBytes = 0;
    };

    static QString tlsFolder() { return QStringLiteral(CORVEL_TEST_TLS_DIR); }

    static QList<QSslCertificate> caCertificates()
    {
        return QSslCertificate::fromPath(tlsFolder() + QStringLiteral("/ca.pem"));
    }

    bool listen()
    {
        QFile certificateFile(tlsFolder() + QStringLiteral("/server.pem"));
        QFile keyFile(tlsFolder() + QStringLiteral("/server-key.pem"));
        if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            return false;
        }
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate(&certificateFile, QSsl::Pem));
        configuration.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem));
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(configuration);
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                serve(qobject_cast<QSslSocket*>(socket));
            }
        });
        return m_server.listen(QHostAddress::LocalHost);
    }

    // "127.0.0.1:<port>", the form of the release-channel host setting.
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }
    QString url(const QString& path) const { return QStringLiteral("https://") + host() + path; }

    void setReply(const QString& path, Reply reply) { m_replies.insert(path, std::move(reply)); }
    // Paths requested so far, in order.
    QStringList requests;

    // A service: with a handler set, every request is read whole (method,
    // target, headers, body) and answered by the handler. A body is counted
    // and hashed as it arrives; only its first `keptBodyBytes` are kept.
    struct Request {
        QByteArray method;
        QString target;  // path and query as sent
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        qint64 bodyBytes = 0;
        QByteArray bodyMd5Base64;
        QByteArray header(const QByteArray& name) const
        {
            for (const auto& [n, v] : headers)
                if (n.toLower() == name.toLower())
                    return v;
            return {};
        }
        bool hasHeader(const QByteArray& name) const
        {
            for (const auto& [n, v] : headers)
                if (n.toLower() == name.toLower())
                    return true;
            return false;
        }
    };
    struct Answer {
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        bool stall = false;  // never answer; the connection stays open
        bool drop = false;   // cut the connection in the middle of an answer
    };
    using Handler = std::function<Answer(const Request&)>;
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    qint64 keptBodyBytes = 1 << 20;
    // Every request the handler answered, in order.
    QList<Request> received;

private:
    void serveRequests(QSslSocket* socket)
    {
        struct State {
            QByteArray head;
            bool inBody = false;
            qint64 remaining = 0;
            Request request;
            std::unique_ptr<QCryptographicHash> md5;
        };
        auto state = std::make_shared<State>();
        // A large upload is hashed as it comes, never piled up here.
        socket->setReadBufferSize(1 << 20);
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QSslSocket::readyRead, socket, [this, socket, state] {
            QByteArray data = socket->readAll();
            while (!data.isEmpty()) {
                if (!state->inBody) {
                    state->head += data;
                    data.clear();
                    const qsizetype end = state->head.indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    data = state->head.mid(end + 4);
                    const QList<QByteArray> lines = state->head.left(end).split('\n');
                    state->head.clear();
                    state->request = Request();
                    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                    state->request.method = first.value(0);
                    state->request.target = QString::fromUtf8(first.value(1));
                    state->remaining = 0;
                    for (qsizetype i = 1; i < lines.size(); ++i) {
                        const qsizetype colon = lines[i].indexOf(':');
                        if (colon < 0)
                            continue;
                        const QByteArray name = lines[i].left(colon).trimmed();
                        // The value as sent: only the separating space goes.
                        QByteArray value = lines[i].mid(colon + 1);
                        if (value.endsWith('\r'))
                            value.chop(1);
                        if (value.startsWith(' '))
                            value.remove(0, 1);
                        state->request.headers.append({name, value});
                        if (name.toLower() == "content-length")
                            state->remaining = value.toLongLong();
                    }
                    state->md5 = std::make_unique<QCryptographicHash>(QCryptographicHash::Md5);
                    state->inBody = true;
                }
                const qint64 take = std::min<qint64>(state->remaining, data.size());
                if (take > 0) {
                    const QByteArrayView piece(data.constData(), take);
                    state->md5->addData(piece);
                    state->request.bodyBytes += take;
                    const qint64 room = keptBodyBytes - state->request.body.size();
                    if (room > 0)
                        state->request.body.append(piece.first(std::min(room, take)));
                    state->remaining -= take;
                    data.remove(0, take);
                }
                if (state->remaining > 0)
                    return;
                state->inBody = false;
                state->request.bodyMd5Base64 = state->md5->result().toBase64();
                received.append(state->request);
                const Answer answer = m_handler(state->request);
                if (answer.stall)
                    return;
                if (answer.drop) {
                    // The head of an answer, then the end: the client is
                    // reading and may not send the request again.
                    socket->write("HTTP/1.1 200 X\r\nContent-Length: 100\r\n\r\npart");
                    socket->disconnectFromHost();
                    return;
                }
                QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n";
                for (const auto& [name, value] : answer.headers)
                    response += name + ": " + value + "\r\n";
                response += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n";
                socket->write(response + answer.body);
            }
        });
    }

    void serve(QSslSocket* socket)
    {
        if (m_handler) {
            serveRequests(socket);
            return;
        }
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            const QList<QByteArray> firstLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
            const QString path = firstLine.size() >= 2 ? QString::fromUtf8(firstLine[1]) : QString();
            requests.append(path);
            buffer->clear();
            const Reply reply = m_replies.value(path, Reply{404, QByteArrayLiteral("not here"), std::nullopt, 0});
            QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nConnection: close\r\n";
            const qint64 length = reply.streamBytes > 0 ? reply.streamBytes : reply.body.size();
            if (reply.declaredLength) {
                head += "Content-Length: " + QByteArray::number(*reply.declaredLength) + "\r\n";
            } else if (reply.streamBytes <= 0) {
                head += "Content-Length: " + QByteArray::number(length) + "\r\n";
            }
            socket->write(head + "\r\n");
            if (reply.streamBytes > 0) {
                writeStream(socket, reply.body.isEmpty() ? QByteArray(64 * 1024, 'x') : reply.body, reply.streamBytes);
            } else {
                socket->write(reply.body);
                socket->disconnectFromHost();
            }
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    }

    // Writes `total` bytes as the client reads them, so a client that stops
    // early is not flooded.
    void writeStream(QSslSocket* socket, QByteArray chunk, qint64 total)
    {
        auto remaining = std::make_shared<qint64>(total);
        auto pump = [socket, chunk, remaining] {
            while (*remaining > 0 && socket->encryptedBytesToWrite() + socket->bytesToWrite() < 256 * 1024) {
                const qint64 n = std::min<qint64>(*remaining, chunk.size());
                socket->write(chunk.constData(), n);
                *remaining -= n;
            }
            if (*remaining == 0) {
                *remaining = -1;
                socket->disconnectFromHost();
            }
        };
        connect(socket, &QSslSocket::encryptedBytesWritten, socket, pump);
        pump();
    }

    QSslServer m_server;
    QMap<QString, Reply> m_replies;
    Handler m_handler;
};
