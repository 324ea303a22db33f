/*
 * Lets a starting process find the instance already running for its user, hand it one JSON request
 * and read one reply, or become that instance itself. A Claim takes the start lock first, then
 * calls send, and the status that comes back decides its role. A primary keeps the lock until its
 * socket exists, or carries it through an exec. On the other side, Server gathers bytes until
 * takeMessage yields a request and passes it to the handler, whose reply ends the connection. Both
 * sides check the peer's user before exchanging data.
 */
#include "CorvelSingleInstance.h"

#include "CorvelBundle.h"
#include "CorvelStandardPaths.h"
#include "CorvelXPCWire.h"
#include "CorvelUnifiedLog.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace CorvelSingleInstance {
namespace {

// The file descriptor of a connected client socket, closed on every way out.
class Descriptor {
public:
    // Takes ownership of fd. The -1 of a failed socket call is accepted, and the destructor then
    // closes nothing.
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same number twice, and the second close could hit a file opened in
    // between.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Waits for `events` on `fd` until `deadline`; false on timeout or error.
bool waitFor(int fd, short events, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        // Zero means the deadline has passed; a deadline that never expires gives -1, which poll
        // takes as no limit.
        const qint64 remaining = deadline.remainingTime();
        if (remaining == 0)
            return false;
        // The cap keeps the value within poll's int, and a wait that ends with 0 goes round again:
        // with 150000 ms left the waits are 60000, 60000 and 30000. A hang-up also counts as
        // ready, so the caller's next send or recv reports it.
        const int ready = ::poll(&entry, 1, static_cast<int>(qMin<qint64>(remaining, 60000)));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

bool writeAll(int fd, const QByteArray& bytes, const QDeadlineTimer& deadline)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        // The kernel may take only part of the bytes, so each pass continues at `written`. Without
        // MSG_NOSIGNAL, a peer that has closed would raise SIGPIPE, which by default ends the
        // process; with it, send fails and the function returns false.
        const ssize_t n = ::send(fd, bytes.constData() + written, size_t(bytes.size() - written), MSG_NOSIGNAL);
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLOUT, deadline))
            continue;
        return false;
    }
    return true;
}

}  // namespace

QString serverName()
{
    return CorvelBundle::main().infoDictionary().value(QStringLiteral("CFBundleIdentifier")).toString().toLower();
}

std::optional<QString> socketFolder()
{
    const QString folder = CorvelStandardPaths::runtimeDirectory();
    // lstat does not follow a symbolic link, so a link in the folder's place fails the directory
    // test. The mask 077 covers the group and other bits: 0700 leaves 0 and passes, 0750 leaves
    // 050 and is refused.
    struct stat info {};
    // An existing folder is taken only when it is already this user's own
    // and closed to others: another user's folder could hold a planted socket.
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        return std::nullopt;
    return folder;
}

std::optional<QString> socketPath()
{
    // An empty name would make the path the folder itself with a trailing slash, so it counts as
    // having no path.
    const std::optional<QString> folder = socketFolder();
    if (!folder || serverName().isEmpty())
        return std::nullopt;
    return *folder + u'/' + serverName();
}

QByteArray encodeMessage(const QJsonObject& message)
{
    const QByteArray payload = QJsonDocument(message).toJson(QJsonDocument::Compact);
    // The prefix counts the payload only: {"ok":true} is 11 bytes, so the frame is 00 00 00 0B and
    // then the text, 15 bytes in all.
    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(payload.size()), frame.data());
    return frame + payload;
}

// An empty result with `failed` untouched means more bytes are needed. `failed` is only ever set
// to true here, so the caller clears it before the call.
std::optional<QJsonObject> takeMessage(QByteArray& buffer, bool& failed)
{
    if (buffer.size() < 4)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    // Checked before 4 is added: a length near the top of quint32 would wrap round and look like a
    // short frame. It also refuses an oversized message from its prefix, without collecting the
    // payload.
    if (length > quint32(kMaxMessageBytes)) {
        failed = true;
        return std::nullopt;
    }
    if (buffer.size() < qsizetype(4 + length))
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(buffer.mid(4, length), &error);
    // The frame leaves the buffer even when its payload turns out to be bad; bytes after it stay.
    buffer.remove(0, 4 + length);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        failed = true;
        return std::nullopt;
    }
    return document.object();
}

SendResult send(const QString& path, const QJsonObject& request, int timeoutMilliseconds)
{
    SendResult result;
    const QByteArray encodedPath = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating zero, which the zeroed struct supplies. A path too
    // long returns the initial noInstance, as a refused connect does.
    if (encodedPath.size() >= qsizetype(sizeof address.sun_path))
        return result;
    std::memcpy(address.sun_path, encodedPath.constData(), size_t(encodedPath.size()));

    const Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0 || ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return result;
    // The instance must be this user's: another user's listener gets nothing.
    if (!CorvelXPCWire::peerIsSameUser(socket.get()))
        return result;

    // From here on an instance of this user is known to exist, so every failure below reports
    // noAnswer. Claim relies on the difference: noInstance makes it the primary, noAnswer must
    // not.
    result.status = SendResult::Status::noAnswer;
    const QDeadlineTimer deadline(timeoutMilliseconds);
    if (!writeAll(socket.get(), encodeMessage(request), deadline))
        return result;
    QByteArray buffer;
    char chunk[16384];
    while (waitFor(socket.get(), POLLIN, deadline)) {
        const ssize_t n = ::recv(socket.get(), chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the peer closed before a whole reply arrived.
        if (n <= 0)
            return result;
        buffer.append(chunk, n);
        bool failed = false;
        if (std::optional<QJsonObject> reply = takeMessage(buffer, failed)) {
            result.status = SendResult::Status::answered;
            result.reply = *reply;
            return result;
        }
        if (failed)
            return result;
    }
    return result;
}

Server::Server(Handler handler, QObject* parent) : QObject(parent), m_handler(std::move(handler)) {}

Server::~Server() = default;

bool Server::listen(const QString& path)
{
    // A repeated call drops the earlier server first; on the first call the pointer is null and
    // delete does nothing.
    delete m_server;
    m_server = new QLocalServer(this);
    // The access option is applied when the socket is made, so it has to precede listen. A
    // leftover socket file would make listen fail, hence the removal.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path);
    if (!m_server->listen(path)) {
        CorvelUnifiedLog::shared().write(
            CorvelLogType::Error, QStringLiteral("[Instance] Cannot listen at %1: %2").arg(path, m_server->errorString()));
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &Server::acceptConnection);
    return true;
}

QString Server::path() const
{
    return m_server ? m_server->fullServerName() : QString();
}

void Server::acceptConnection()
{
    // Several clients may be waiting by the time the signal is handled, so the queue is emptied.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // Sockets start as children of the QLocalServer; moved here, they survive its replacement
        // in listen.
        socket->setParent(this);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!CorvelXPCWire::peerIsSameUser(int(socket->socketDescriptor()))) {
            CorvelUnifiedLog::shared().write(CorvelLogType::Error, QStringLiteral("[Instance] Refused a connection of another user"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The request must arrive whole, within the size and the time limits.
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [socket] { socket->abort(); });
        timer->start(kRequestTimeoutMilliseconds);
        // A request may arrive in several pieces, so the buffer outlives each call, held by the
        // connected lambda.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, timer, buffer] {
            if (!timer->isActive())
                return;  // one request per connection
            buffer->append(socket->readAll());
            bool failed = false;
            const std::optional<QJsonObject> request = takeMessage(*buffer, failed);
            if (failed) {
                socket->abort();
                return;
            }
            if (!request)
                return;
            // Stopping the timer marks the request as taken, and spares the connection while a
            // handler takes longer than the 5000 ms allowed for arrival.
            timer->stop();
            const QPointer<QLocalSocket> guarded(socket);
            m_handler(*request, [guarded](const QJsonObject& reply) {
                if (!guarded)
                    return;
                guarded->write(encodeMessage(reply));
                // Closes only after the pending reply bytes are written, where abort would discard
                // them.
                guarded->disconnectFromServer();
            });
        });
    }
}

Claim::Claim(const QJsonObject& request, int replyTimeoutMilliseconds)
{
    // Without a path the role keeps its default, standalone, and no lock is taken.
    const std::optional<QString> path = socketPath();
    if (!path) {
        CorvelUnifiedLog::shared().write(CorvelLogType::Error,
                                         QStringLiteral("[Instance] No private runtime folder: running on its own"));
        return;
    }
    m_path = *path;
    // The start that executed this program already holds the lock and found
    // no instance: this process is the instance.
    bool inherited = false;
    const int passed = qEnvironmentVariableIntValue(kLockVariable, &inherited);
    // Removed whatever its value, so that programs started later do not inherit a descriptor
    // number that means nothing to them.
    qunsetenv(kLockVariable);
    // The number must lie above the three standard streams and name an open descriptor; otherwise
    // the normal start below runs. Close-on-exec, cleared for the hand-over, is then set again so
    // child programs cannot keep the lock alive.
    if (inherited && passed > 2 && ::fcntl(passed, F_GETFD) != -1) {
        ::fcntl(passed, F_SETFD, FD_CLOEXEC);
        m_lock = passed;
        m_role = Role::primary;
        return;
    }
    m_lock = ::open(QFile::encodeName(m_path + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const QDeadlineTimer deadline(kLockTimeoutMilliseconds);
    // Tried without blocking every 10 ms, because a blocking flock could not observe the deadline.
    while (m_lock >= 0 && ::flock(m_lock, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired()) {
            // Another start holds the lock far too long: it is stuck, not starting.
            m_role = Role::failed;
            return;
        }
        ::usleep(10000);
    }
    if (m_lock < 0) {
        m_role = Role::failed;
        return;
    }
    // Sent only under the lock: a starting primary holds it until its socket listens, so finding
    // nobody here means that no other start is halfway through.
    const SendResult sent = send(m_path, request, replyTimeoutMilliseconds);
    switch (sent.status) {
    case SendResult::Status::answered:
        // Any complete reply counts as acceptance; its content is left to the caller.
        m_role = Role::handedOver;
        m_reply = sent.reply;
        break;
    case SendResult::Status::noAnswer:
        m_role = Role::failed;
        break;
    case SendResult::Status::noInstance:
        m_role = Role::primary;  // the lock stays until this process listens
        return;
    }
    releaseLock();
}

Claim::~Claim()
{
    releaseLock();
}

void Claim::releaseLock()
{
    if (m_lock >= 0)
        ::close(m_lock);  // closing the only descriptor lets the lock go
    // Makes a second call harmless, as when the destructor follows listen.
    m_lock = -1;
}

bool Claim::passLockOnExec()
{
    // Clearing the descriptor flags removes close-on-exec, so the lock survives under the same
    // number: descriptor 5 is announced as "5" and adopted as 5.
    if (m_role != Role::primary || m_lock < 0 || ::fcntl(m_lock, F_SETFD, 0) != 0)
        return false;
    qputenv(kLockVariable, QByteArray::number(m_lock));
    m_lock = -1;  // the descriptor is the executed program's now
    return true;
}

std::unique_ptr<Server> Claim::listen(Server::Handler handler)
{
    if (m_role != Role::primary)
        return nullptr;
    auto server = std::make_unique<Server>(std::move(handler));
    // The lock is released after this attempt, whether or not it succeeds. Released earlier, a
    // waiting start could find no socket and become a second primary.
    const bool listening = server->listen(m_path);
    releaseLock();
    return listening ? std::move(server) : nullptr;
}

}  // namespace CorvelSingleInstance

#include "moc_CorvelSingleInstance.cpp"
