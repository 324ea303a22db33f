#pragma once

#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>

// A loopback HTTP/1.1 server that speaks the services' wire formats from
// replies written by the test: a status, headers, and the body as pieces
// sent one after another with delays (a line can be split at every byte),
// then closed or held open. It records what each request carried. With TLS
// its certificate is signed by the test CA, which the client must add.
class LoopbackHttpServer : public QObject {
public:
    struct Piece {
        QByteArray bytes;
        // The wait comes before these bytes, not after them.
        int delayMs = 0;
    };
    struct Reply {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QList<Piece> body;
        // After the last piece: close the connection, or keep it open and silent.
        bool holdOpen = false;
        // Bytes sent verbatim in place of a status line and headers (not HTTP).
        std::optional<QByteArray> raw;
        // Becomes the delay of the first piece, so it holds back `raw` bytes as well.
        int headerDelayMs = 0;
    };
    struct Request {
        QByteArray method;
        QByteArray target;  // path and query as sent
        // A header sent twice keeps its last value, because insert() replaces.
        QMap<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;
    };

    static Reply json(const QByteArray& body, int status = 200)
    {
        Reply reply;
        reply.status = status;
        // The length tells the client where the body ends. Replies from lines() carry none, so
        // there the close of the connection marks the end.
        reply.headers = {{"Content-Type", "application/json"}, {"Content-Length", QByteArray::number(body.size())}};
        reply.body = {{body, 0}};
        return reply;
    }
    // One piece per line (each with its LF), the lines in `splitAtEveryByte`
    // sent a byte at a time.
    static Reply lines(const QList<QByteArray>& lines, const QList<int>& splitAtEveryByte = {}, int delayMs = 0)
    {
        Reply reply;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i) + '\n';
            // Indexes count from 0: lines {"ab", "c"} with {0} give "a", "b" and LF as pieces 1 ms
            // apart, then "c" with its LF after delayMs.
            if (splitAtEveryByte.contains(int(i))) {
                for (const char c : line) {
                    reply.body.append({QByteArray(1, c), 1});
                }
            } else {
                reply.body.append({line, delayMs});
            }
        }
        return reply;
    }

    bool listen(bool tls = false)
    {
        m_tls = tls;
        if (tls) {
            QFile certificateFile(QStringLiteral(CORVEL_TEST_TLS_DIR "/server.pem"));
            QFile keyFile(QStringLiteral(CORVEL_TEST_TLS_DIR "/server-key.pem"));
            if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
                return false;
            }
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setLocalCertificate(QSslCertificate(&certificateFile, QSsl::Pem));
            configuration.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem));
            // Asks the client for no certificate. The client's own check of this server is not
            // affected.
            configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
            auto* server = new QSslServer(this);
            server->setSslConfiguration(configuration);
            m_server = server;
        } else {
            m_server = new QTcpServer(this);
        }
        // For a QSslServer this signal comes once the handshake is done, so a client that refuses
        // the certificate does not get as far as serve().
        connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection()) {
                serve(socket);
            }
        });
        return m_server->listen(QHostAddress::LocalHost);
    }

    static QList<QSslCertificate> caCertificates()
    {
        return QSslCertificate::fromPath(QStringLiteral(CORVEL_TEST_TLS_DIR "/ca.pem"));
    }

    QUrl url(const QString& path = {}) const
    {
        // The path is put in last, so that a percent escape in it cannot be taken for a place
        // marker by a later arg().
        return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
                        .arg(m_server->serverPort())
                        .arg(path));
    }

    // The reply for a request target (path and query); others get 404.
    void route(const QByteArray& target, Reply reply) { m_routes.insert(target, std::move(reply)); }

    QList<Request> requests;

private:
    void serve(QTcpSocket* socket)
    {
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Both live on between readyRead signals, since a request may arrive in several reads, and
        // are freed with the connection.
        auto buffer = std::make_shared<QByteArray>();
        auto answered = std::make_shared<bool>(false);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, answered] {
            buffer->append(socket->readAll());
            // One request is answered per connection; bytes after it are read and dropped.
            if (*answered) {
                return;
            }
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            Request request;
            const QList<QByteArray> headLines = buffer->left(end).split('\n');
            const QList<QByteArray> first = headLines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            for (qsizetype i = 1; i < headLines.size(); ++i) {
                const QByteArray line = headLines.at(i).trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon > 0) {
                    request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
                }
            }
            // Without the header the length is 0, so a GET is answered as soon as its head is
            // complete. With the blank line at 40 and a length of 10, the body starts at 44 and
            // the answer waits for 54 bytes.
            const qsizetype length = request.headers.value("content-length", "0").toLongLong();
            if (buffer->size() - (end + 4) < length) {
                return;
            }
            request.body = buffer->mid(end + 4, length);
            *answered = true;
            // Recorded before the answer goes out, so a test that has seen a reply also finds its
            // request here.
            requests.append(request);
            answer(socket, m_routes.value(request.target, json("not here", 404)));
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    void answer(QTcpSocket* socket, const Reply& reply)
    {
        QByteArray head;
        if (reply.raw) {
            head = *reply.raw;
        } else {
            head = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nConnection: close\r\n";
            for (const auto& [name, value] : reply.headers) {
                head += name + ": " + value + "\r\n";
            }
            head += "\r\n";
        }
        // A copy, because sendNext() uses the list up while the route must be able to serve the
        // same reply again.
        auto pieces = std::make_shared<QList<Piece>>(reply.body);
        pieces->prepend({head, reply.headerDelayMs});
        sendNext(QPointer<QTcpSocket>(socket), pieces, reply.holdOpen);
    }

    // The QPointer turns null when a disconnected socket is deleted, which ends the sending even
    // if a timer is still due.
    void sendNext(QPointer<QTcpSocket> socket, std::shared_ptr<QList<Piece>> pieces, bool holdOpen)
    {
        while (socket && !pieces->isEmpty() && pieces->first().delayMs <= 0) {
            socket->write(pieces->takeFirst().bytes);
            socket->flush();
        }
        if (!socket) {
            return;
        }
        if (pieces->isEmpty()) {
            if (!holdOpen) {
                socket->disconnectFromHost();
            }
            return;
        }
        const int delay = pieces->first().delayMs;
        // The wait is now handed to the timer. Left in place, it would make the next call start
        // another timer instead of writing the piece.
        pieces->first().delayMs = 0;
        QTimer::singleShot(delay, this, [this, socket, pieces, holdOpen] { sendNext(socket, pieces, holdOpen); });
    }

    QTcpServer* m_server = nullptr;
    bool m_tls = false;
    QMap<QByteArray, Reply> m_routes;
};
Q_DECLARE_METATYPE(LoopbackHttpServer::Reply)
