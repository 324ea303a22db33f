/*
 * Accepts local socket connections, cuts the incoming bytes into request frames and passes each
 * decoded request to one replaceable handler. A reply from the handler is written back at once
 * under the request's id; no reply, or no handler, parks the request until answerHeld. m_readers
 * keeps the partial input of each open socket and doubles as the list of open connections. It all
 * runs from the event loop, so a test has to spin that loop before requests can arrive.
 */
#include "FakeHelper.h"

#include "CorvelTest.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QTest>

namespace {
int g_serial = 0;
}

QByteArray jsonText(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

FakeHelper::FakeHelper(QObject* parent) : QObject(parent)
{
    // The serial gives each instance in this process its own default path, so several fakes can
    // listen side by side.
    m_path = CorvelTest::sandboxRoot() + QStringLiteral("/runtime/fake-helper-%1.sock").arg(++g_serial);
    connect(&m_server, &QLocalServer::newConnection, this, &FakeHelper::onNewConnection);
}

FakeHelper::~FakeHelper()
{
    // The sockets are the server's children: silence them before the members they report to go.
    for (QLocalSocket* socket : m_readers.keys()) {
        socket->disconnect(this);
        delete socket;
    }
    m_readers.clear();
    m_server.close();
}

bool FakeHelper::listen()
{
    // A socket file left behind at this path would make listen fail on Unix.
    QLocalServer::removeServer(m_path);
    return m_server.listen(m_path);
}

bool FakeHelper::listen(const QString& path)
{
    m_path = path;
    return listen();
}

void FakeHelper::replyToEverything(qint64 status, const QByteArray& body)
{
    m_handler = [status, body](const CorvelXPCRequestFrame&) { return FakeReply{status, body}; };
}

void FakeHelper::replyByPath(const QHash<QString, FakeReply>& replies)
{
    m_handler = [replies](const CorvelXPCRequestFrame& frame) -> std::optional<FakeReply> {
        // A request for "/v1/status" is looked up as "v1/status".
        const QString path = frame.path.mid(1);
        if (replies.contains(path)) {
            return replies.value(path);
        }
        return FakeReply{404, QByteArray()};
    };
}

QStringList FakeHelper::receivedPaths() const
{
    QStringList paths;
    for (const CorvelXPCRequestFrame& frame : m_received) {
        paths.append(frame.path);
    }
    return paths;
}

void FakeHelper::onNewConnection()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        ++m_connectionCount;
        m_readers.insert(socket, {});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            m_readers.remove(socket);
            socket->deleteLater();
        });
        // Bytes that came in before readyRead was connected would otherwise wait until more data
        // arrives.
        if (socket->bytesAvailable() > 0) {
            onReadyRead(socket);
        }
    }
}

void FakeHelper::onReadyRead(QLocalSocket* socket)
{
    auto reader = m_readers.find(socket);
    if (reader == m_readers.end()) {
        return;
    }
    reader->append(socket->readAll());
    // One read can bring several frames or just part of one; the reader keeps the remainder for
    // the next read.
    while (auto payload = reader->next()) {
        auto frame = CorvelXPCWire::decodeRequest(*payload);
        if (!frame) {
            continue;
        }
        m_received.append(*frame);
        std::optional<FakeReply> reply = m_handler ? m_handler(*frame) : std::nullopt;
        if (reply) {
            socket->write(CorvelXPCWire::encodeReply({frame->id, reply->status, reply->body}));
        } else {
            m_held.append({socket, *frame});
        }
    }
}

void FakeHelper::answerHeld(int index, qint64 status, const QByteArray& body)
{
    // The entry stays in the list, so later indexes do not shift and heldCount still includes it.
    // Its socket pointer is null once the socket is deleted.
    const Held held = m_held.at(index);
    if (held.socket) {
        held.socket->write(CorvelXPCWire::encodeReply({held.frame.id, status, body}));
    }
}

void FakeHelper::sendRaw(const QByteArray& bytes)
{
    for (auto it = m_readers.begin(); it != m_readers.end(); ++it) {
        it.key()->write(bytes);
    }
}

void FakeHelper::dropConnections()
{
    const auto sockets = m_readers.keys();
    m_readers.clear();
    m_held.clear();
    for (QLocalSocket* socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

bool FakeHelper::waitForRequests(int count, int milliseconds)
{
    return CorvelTest::waitFor([&] { return m_received.size() >= count; }, milliseconds);
}

#include "moc_FakeHelper.cpp"
