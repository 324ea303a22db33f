/*
 * Accepts TLS connections on localhost, cuts the byte stream into HTTP requests and writes a reply
 * to each. The constructor returns once start() has run, so the port and the address can be read
 * at once. Bytes pass from serve(), which parses them, to answer(), which records the request and
 * picks the reply, and back to the socket. All of that happens on the server thread, while tests
 * set replies and read the record from theirs; one mutex guards the replies and the record.
 */
#pragma once

#include <QFile>
#include <QHostAddress>
#include <QMutex>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QThread>

#include <deque>
#include <functional>
#include <memory>

// A loopback HTTPS stand-in for the telemetry service, on a thread of its
// own: it records every request (method, path, headers, body) and answers
// from a script per path, else with its default answer. Its certificate is
// signed by the test authority in tests/common/tls.
class TevraFakeService {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // Names match without regard to case and the first match wins. A missing header and an
        // empty one both give an empty array.
        QByteArray header(const QByteArray& name) const
        {
            for (const auto& [n, v] : headers)
                if (n.toLower() == name.toLower())
                    return v;
            return {};
        }
    };
    struct Reply {
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
    };
    using Responder = std::function<Reply(const Request&)>;

    static QList<QSslCertificate> caCertificates()
    {
        return QSslCertificate::fromPath(QStringLiteral(CORVEL_TEST_TLS_DIR) + QStringLiteral("/ca.pem"));
    }
    // Adds the test authority to the default ones, so a client can keep verifying the certificate.
    static QSslConfiguration clientConfiguration()
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(caCertificates());
        return tls;
    }

    TevraFakeService()
    {
        // Blocking on the queued call needs the context on another thread that runs its event
        // loop, hence move and start first. start() then runs there, and the server and its
        // sockets belong to that thread.
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context, [this] { start(); }, Qt::BlockingQueuedConnection);
    }
    ~TevraFakeService()
    {
        // The server is deleted on its own thread, while its event loop still runs; once the loop
        // had ended, the blocking call would never return.
        QMetaObject::invokeMethod(
            &m_context, [this] { delete m_server; m_server = nullptr; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    QString root() const { return QStringLiteral("https://localhost:%1").arg(m_port); }
    quint16 port() const { return m_port; }

    void setDefault(Responder responder)
    {
        QMutexLocker lock(&m_mutex);
        m_default = std::move(responder);
    }
    // Answers for `path`, used in order; the last one repeats.
    void script(const QByteArray& path, QList<Reply> replies)
    {
        QMutexLocker lock(&m_mutex);
        m_scripts[path] = std::deque<Reply>(replies.begin(), replies.end());
    }
    QList<Request> requests() const
    {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }
    QList<Request> requests(const QByteArray& path) const
    {
        QList<Request> matching;
        // requests() takes the lock itself. Holding it here as well would deadlock, as the mutex
        // is not recursive.
        for (const Request& r : requests())
            if (r.path == path)
                matching.append(r);
        return matching;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        // Scripts and the default answer stay in force.
        m_requests.clear();
    }

private:
    struct Context : QObject {};

    void start()
    {
        m_server = new QSslServer;
        QFile certificate(QStringLiteral(CORVEL_TEST_TLS_DIR) + QStringLiteral("/server.pem"));
        QFile key(QStringLiteral(CORVEL_TEST_TLS_DIR) + QStringLiteral("/server-key.pem"));
        certificate.open(QIODevice::ReadOnly);
        key.open(QIODevice::ReadOnly);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate(&certificate, QSsl::Pem));
        configuration.setPrivateKey(QSslKey(&key, QSsl::Rsa, QSsl::Pem));
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server->setSslConfiguration(configuration);
        // One signal can stand for several connections, so the queue is emptied each time.
        QObject::connect(m_server, &QTcpServer::pendingConnectionAvailable, m_server, [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection())
                serve(qobject_cast<QSslSocket*>(socket));
        });
        // No port is given, so the system picks a free one, known only after listening.
        m_server->listen(QHostAddress::LocalHost);
        m_port = m_server->serverPort();
    }

    Reply answer(const Request& request)
    {
        Responder responder;
        {
        QMutexLocker lock(&m_mutex);
        m_requests.append(request);
        auto it = m_scripts.find(request.path);
        if (it != m_scripts.end() && !it->second.empty()) {
            Reply reply = it->second.front();
            // The last reply stays in the queue: a script of 503 and 200 answers 503, 200, 200 and
            // so on. An empty script falls through to the default.
            if (it->second.size() > 1)
                it->second.pop_front();
            return reply;
        }
        responder = m_default;
        }
        // Called on a copy after the lock is released, so a responder may itself use requests() or
        // setDefault().
        if (responder)
            return responder(request);
        return Reply{404, "{}", {}};
    }

    void serve(QSslSocket* socket)
    {
        // Kept per connection across signals, as a request can arrive in pieces.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            for (;;) {
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QList<QByteArray> lines = buffer->left(end).split('\n');
                Request request;
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                request.method = first.value(0);
                request.path = first.value(1);
                qsizetype length = 0;
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const qsizetype colon = lines[i].indexOf(':');
                    if (colon < 0)
                        continue;
                    const QByteArray name = lines[i].left(colon).trimmed();
                    const QByteArray value = lines[i].mid(colon + 1).trimmed();
                    request.headers.append({name, value});
                    if (name.toLower() == "content-length")
                        length = value.toLongLong();
                }
                // With the header end found at 100 and a length of 20, 124 bytes are needed. Until
                // then nothing is removed, and the next signal parses the headers again.
                if (buffer->size() < end + 4 + length)
                    return;
                request.body = buffer->mid(end + 4, length);
                buffer->remove(0, end + 4 + length);
                const Reply reply = answer(request);
                QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n";
                for (const auto& [name, value] : reply.headers)
                    response += name + ": " + value + "\r\n";
                // The connection stays open, so the client needs the length to find the end of the
                // reply.
                response += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body;
                socket->write(response);
            }
        });
    }

    QThread m_thread;
    Context m_context;
    QSslServer* m_server = nullptr;
    quint16 m_port = 0;
    mutable QMutex m_mutex;
    Responder m_default;
    std::map<QByteArray, std::deque<Reply>> m_scripts;
    QList<Request> m_requests;
};
