#include "CorvelHelperXPCTransport.h"

#include "CorvelXPCWire.h"
#include "KoLogger.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimerEvent>

#include <cerrno>
#include <coroutine>
#include <limits>

#include <sys/socket.h>

struct CorvelHelperXPCTransport::ReplyState {
    std::optional<Result> result;
    std::coroutine_handle<> waiter;
};

struct CorvelHelperXPCTransport::Connection {
    quint64 serial = 0;
    QLocalSocket* socket = nullptr;
    CorvelXPCWire::FrameReader reader;
    QList<QByteArray> outbox;  // frames written before the peer was verified
    // Frames the socket has not taken yet; written by the transport itself
    // with MSG_NOSIGNAL, so that a helper that closed the connection can
    // never raise SIGPIPE (which would end the application).
    QByteArray outgoing;
    QSocketNotifier* writable = nullptr;  // while `outgoing` waits for room
    bool verified = false;
};

struct CorvelHelperXPCTransport::PendingReply {
    std::shared_ptr<ReplyState> state;
    int timerId = 0;  // the transport's timer for this request
};

namespace {

// Suspends the caller until its reply state is resolved.
struct ReplyAwaiter {
    std::shared_ptr<CorvelHelperXPCTransport::ReplyState> state;

    bool await_ready() const noexcept { return state->result.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }
    CorvelHelperXPCTransport::Result await_resume() { return std::move(*state->result); }
};

// Resumes a waiting caller from the event loop, so that a caller which sends
// its next request (or drops the transport) never runs inside our handlers.
void resumeLater(std::coroutine_handle<> handle)
{
    if (!handle) {
        return;
    }
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, [handle] { handle.resume(); }, Qt::QueuedConnection);
    } else {
        handle.resume();
    }
}

}  // namespace

CorvelHelperXPCTransport::CorvelHelperXPCTransport(QString socketPath, QObject* parent)
    : QObject(parent), m_socketPath(std::move(socketPath))
{
}

CorvelHelperXPCTransport::~CorvelHelperXPCTransport()
{
    if (m_active) {
        delete m_active->writable;
        m_active->socket->disconnect(this);
        m_active->socket->abort();
        delete m_active->socket;
        m_active.reset();
    }
    const auto pending = std::exchange(m_pending, {});
    for (const auto& reply : pending) {
        reply->state->result = tl::unexpected(CorvelExternalHelperError::unavailable());
        resumeLater(reply->state->waiter);
    }
}

QCoro::Task<CorvelHelperXPCTransport::Result> CorvelHelperXPCTransport::data(CorvelHelperRequest request)
{
    if (!request.url || !request.url->isValid()) {
        co_return tl::unexpected(CorvelExternalHelperError::invalidResponse());
    }
    if (m_shutDown) {
        co_return tl::unexpected(CorvelExternalHelperError::unavailable());
    }
    Connection& connection = ensureConnection();
    ReplyAwaiter awaiter{sendRequest(request, connection)};
    co_return co_await awaiter;
}

void CorvelHelperXPCTransport::shutDown()
{
    m_shutDown = true;
    if (!m_active) {
        connectionDidClose(0);
        return;
    }
    m_active->socket->disconnect(this);
    m_active->socket->abort();
    connectionDidClose(m_active->serial);
}

CorvelHelperXPCTransport::Connection& CorvelHelperXPCTransport::ensureConnection()
{
    if (m_active) {
        return *m_active;
    }
    auto connection = std::make_unique<Connection>();
    connection->serial = m_nextSerial++;
    connection->socket = new QLocalSocket(this);
    const quint64 serial = connection->serial;
    QLocalSocket* socket = connection->socket;
    // The connection's events are handled from the event loop, never inside
    // connectToServer(): the request that opened the connection registers
    // first, then the peer is checked (its frames wait until then), and a
    // failed or refused connect closes it like any connection in flight.
    connect(socket, &QLocalSocket::connected, this, [this, serial] { onConnected(serial); }, Qt::QueuedConnection);
    connect(socket, &QLocalSocket::readyRead, this, [this, serial] { onReadyRead(serial); });
    connect(socket, &QLocalSocket::disconnected, this, [this, serial] { connectionDidClose(serial); },
            Qt::QueuedConnection);
    connect(socket, &QLocalSocket::errorOccurred, this, [this, serial] { connectionDidClose(serial); },
            Qt::QueuedConnection);
    m_active = std::move(connection);
    socket->connectToServer(m_socketPath);
    return *m_active;
}

std::shared_ptr<CorvelHelperXPCTransport::ReplyState> CorvelHelperXPCTransport::sendRequest(
    const CorvelHelperRequest& request, Connection& connection)
{
    const QString id = CorvelXPCWire::newUpperCaseUuid();
    auto pending = std::make_shared<PendingReply>();
    pending->state = std::make_shared<ReplyState>();
    m_pending.insert(id, pending);
    armTimeout(*pending, id, request.timeoutInterval);

    CorvelXPCRequestFrame frame;
    frame.id = id;
    frame.method = request.method.isEmpty() ? QStringLiteral("GET") : request.method;
    frame.path = request.url->path(QUrl::FullyDecoded);
    frame.body = request.body.value_or(QByteArray());
    // Replies' bodies as bytes: a run's output is not Base64-encoded twice.
    frame.acceptsBodyBytes = true;
    const QByteArray bytes = CorvelXPCWire::encodeRequest(frame);
    const std::shared_ptr<ReplyState> state = pending->state;
    if (!connection.verified) {
        connection.outbox.append(bytes);
    } else if (connection.socket->state() == QLocalSocket::ConnectedState) {
        connection.outgoing.append(bytes);
        // Out now, not on the next turn of the event loop. A closed socket
        // closes the connection here, failing this request with the others.
        writeOutgoing(connection.serial);
    }
    // Otherwise the connection is closing; its closure fails this request.
    return state;
}

void CorvelHelperXPCTransport::armTimeout(PendingReply& pending, const QString& id, double seconds)
{
    // A smaller, zero or negative interval waits one second.
    const double wait = seconds > 1.0 ? seconds : 1.0;
    const double milliseconds = std::min(wait * 1000.0, static_cast<double>(std::numeric_limits<int>::max()));
    // A timer of the transport rather than a QTimer: no object, connection
    // and deferred deletion for every request.
    pending.timerId = startTimer(static_cast<int>(milliseconds), Qt::PreciseTimer);
    m_timers.insert(pending.timerId, id);
}

void CorvelHelperXPCTransport::timerEvent(QTimerEvent* event)
{
    const auto found = m_timers.constFind(event->timerId());
    if (found == m_timers.constEnd()) {
        QObject::timerEvent(event);
        return;
    }
    if (!m_pending.contains(*found)) {  // not expected: resolving stops the timer
        killTimer(found.key());
        m_timers.erase(found);
        return;
    }
    // Resolving stops the timer, which would otherwise repeat.
    const QString id = *found;
    resolve(id, tl::unexpected(CorvelExternalHelperError::timedOut()));
}

void CorvelHelperXPCTransport::releaseTimer(PendingReply& pending)
{
    if (pending.timerId != 0) {
        killTimer(pending.timerId);
        m_timers.remove(pending.timerId);
        pending.timerId = 0;
    }
}

void CorvelHelperXPCTransport::resolve(const QString& id, Result result)
{
    const auto found = m_pending.find(id);
    if (found == m_pending.end()) {
        return;  // already resolved: a late reply or a late time-out is dropped
    }
    const std::shared_ptr<PendingReply> pending = found.value();
    m_pending.erase(found);
    releaseTimer(*pending);
    pending->state->result = std::move(result);
    resumeLater(pending->state->waiter);
}

void CorvelHelperXPCTransport::onConnected(quint64 serial)
{
    if (!m_active || m_active->serial != serial || m_active->socket->state() != QLocalSocket::ConnectedState) {
        return;  // already closing: its closure follows
    }
    if (!CorvelXPCWire::peerIsSameUser(static_cast<int>(m_active->socket->socketDescriptor()))) {
        closeConnection(serial, QStringLiteral("the process on the helper socket runs as another user"));
        return;
    }
    m_active->verified = true;
    for (const QByteArray& bytes : std::exchange(m_active->outbox, {})) {
        m_active->outgoing.append(bytes);
    }
    writeOutgoing(serial);
    if (m_active && m_active->serial == serial && m_active->socket->bytesAvailable() > 0) {
        onReadyRead(serial);
    }
}

void CorvelHelperXPCTransport::writeOutgoing(quint64 serial)
{
    if (!m_active || m_active->serial != serial) {
        return;
    }
    Connection& connection = *m_active;
    const int fd = static_cast<int>(connection.socket->socketDescriptor());
    while (!connection.outgoing.isEmpty()) {
        const ssize_t sent = ::send(fd, connection.outgoing.constData(), static_cast<size_t>(connection.outgoing.size()),
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            connection.outgoing.remove(0, sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!connection.writable) {
                connection.writable = new QSocketNotifier(fd, QSocketNotifier::Write, this);
                connect(connection.writable, &QSocketNotifier::activated, this,
                        [this, serial] { writeOutgoing(serial); });
            }
            connection.writable->setEnabled(true);
            return;
        }
        closeConnection(serial, QStringLiteral("the helper's socket is closed (%1)").arg(qt_error_string(errno)));
        return;
    }
    if (connection.writable) {
        connection.writable->setEnabled(false);
    }
}

void CorvelHelperXPCTransport::onReadyRead(quint64 serial)
{
    if (!m_active || m_active->serial != serial || !m_active->verified) {
        return;
    }
    Connection& connection = *m_active;
    // A read of exactly what the socket has read hands over its buffer, a
    // megabyte reply without a copy; readAll() would copy it into a larger one.
    connection.reader.append(connection.socket->read(connection.socket->bytesAvailable()));
    QList<CorvelXPCReplyFrame> replies;
    QString failure;
    while (auto payload = connection.reader.next()) {
        auto reply = CorvelXPCWire::decodeReply(std::move(*payload));
        if (!reply) {
            failure = reply.error();
            break;
        }
        replies.append(std::move(*reply));
    }
    if (failure.isEmpty() && connection.reader.failed()) {
        failure = connection.reader.error();
    }
    for (CorvelXPCReplyFrame& reply : replies) {
        resolve(reply.id, CorvelHelperTransportReply{std::move(reply.body), {reply.status}});
    }
    if (!failure.isEmpty()) {
        closeConnection(serial, failure);
    }
}

void CorvelHelperXPCTransport::closeConnection(quint64 serial, const QString& reason)
{
    if (!m_active || m_active->serial != serial) {
        return;
    }
    ALog.log_error(QStringLiteral("[Helper] Closing the helper connection: ") + reason);
    delete std::exchange(m_active->writable, nullptr);
    m_active->socket->disconnect(this);
    m_active->socket->abort();
    connectionDidClose(serial);
}

void CorvelHelperXPCTransport::connectionDidClose(quint64 serial)
{
    if (m_active && m_active->serial != serial) {
        return;  // an older connection closed late: the current one's requests keep waiting
    }
    if (m_active) {
        delete std::exchange(m_active->writable, nullptr);
        m_active->socket->disconnect(this);
        m_active->socket->deleteLater();
        m_active.reset();
    }
    const auto pending = std::exchange(m_pending, {});
    for (const auto& reply : pending) {
        releaseTimer(*reply);
        reply->state->result = tl::unexpected(CorvelExternalHelperError::unavailable());
        resumeLater(reply->state->waiter);
    }
}

#include "moc_CorvelHelperXPCTransport.cpp"
