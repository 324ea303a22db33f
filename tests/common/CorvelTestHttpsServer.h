#pragma once

#include <QFile>
#include <QHostAddress>
#include <QMap>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QString>

#include <functional>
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

private:
    void serve(QSslSocket* socket)
    {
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
};
