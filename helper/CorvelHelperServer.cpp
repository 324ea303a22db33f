#include "CorvelHelperServer.h"

#include "CorvelHelperConnection.h"
#include "CorvelHelperRouter.h"
#include "KoLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

std::optional<sockaddr_un> socketAddress(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (encoded.isEmpty() || static_cast<size_t>(encoded.size()) >= sizeof address.sun_path) {
        return std::nullopt;
    }
    std::memcpy(address.sun_path, encoded.constData(), static_cast<size_t>(encoded.size()));
    return address;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

QString CorvelHelperServerError::message() const
{
    switch (kind) {
    case Kind::alreadyRunning:
        return QStringLiteral("Corvel Helper is already running on %1.").arg(path);
    case Kind::unsafeFolder:
        return QStringLiteral("The socket folder %1 cannot be used: %2").arg(path, detail);
    case Kind::foreignSocket:
        return QStringLiteral("The socket %1 belongs to another user; it was left in place.").arg(path);
    case Kind::notASocket:
        return QStringLiteral("%1 exists and is not a socket; it was left in place.").arg(path);
    case Kind::listenFailed:
        return QStringLiteral("Could not listen on %1: %2").arg(path, detail);
    }
    return {};
}

CorvelError toCorvelError(const CorvelHelperServerError& error)
{
    return CorvelError(QStringLiteral("CorvelHelperServer"), static_cast<qint64>(error.kind), error.message());
}

CorvelHelperServer::CorvelHelperServer(QObject* parent)
    : QObject(parent)
    , m_router(new CorvelHelperRouter(this))
{
}

CorvelHelperServer::~CorvelHelperServer()
{
    if (m_listener >= 0) {
        ::close(m_listener);
    }
    struct stat current {};
    if (!m_path.isEmpty() && ::lstat(QFile::encodeName(m_path).constData(), &current) == 0
        && current.st_dev == m_device && current.st_ino == m_inode) {
        ::unlink(QFile::encodeName(m_path).constData());
    }
}

bool CorvelHelperServer::acceptsPeer(const std::optional<CorvelXPCWire::PeerCredentials>& peer)
{
    return peer && peer->uid == ::geteuid();
}

bool CorvelHelperServer::isAnswering(const QString& socketPath)
{
    const auto address = socketAddress(socketPath);
    if (!address) {
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool answering = ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
    ::close(fd);
    return answering;
}

tl::expected<void, CorvelHelperServerError> CorvelHelperServer::listen(const QString& socketPath)
{
    using Kind = CorvelHelperServerError::Kind;
    if (!QDir::isAbsolutePath(socketPath)) {
        return tl::unexpected(CorvelHelperServerError{Kind::listenFailed, socketPath, QStringLiteral("the path is not absolute")});
    }
    const QString path = QDir::cleanPath(socketPath);
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray encodedFolder = QFile::encodeName(folder);
    const QByteArray encodedPath = QFile::encodeName(path);

    struct stat info {};
    if (::lstat(encodedFolder.constData(), &info) != 0) {
        QDir().mkpath(QFileInfo(folder).absolutePath());
        if (::mkdir(encodedFolder.constData(), 0700) != 0 && errno != EEXIST) {
            return tl::unexpected(CorvelHelperServerError{Kind::unsafeFolder, folder, systemError()});
        }
        if (::lstat(encodedFolder.constData(), &info) != 0) {
            return tl::unexpected(CorvelHelperServerError{Kind::unsafeFolder, folder, systemError()});
        }
    }
    // An existing folder is never changed: it must already be this user's own.
    if (!S_ISDIR(info.st_mode)) {
        return tl::unexpected(CorvelHelperServerError{Kind::unsafeFolder, folder, QStringLiteral("it is not a folder.")});
    }
    if (info.st_uid != ::geteuid()) {
        return tl::unexpected(CorvelHelperServerError{Kind::unsafeFolder, folder, QStringLiteral("it belongs to another user.")});
    }
    if ((info.st_mode & 077) != 0) {
        return tl::unexpected(CorvelHelperServerError{
            Kind::unsafeFolder, folder,
            QStringLiteral("other users can reach it (mode %1); it must be 0700.").arg(info.st_mode & 0777, 4, 8, QLatin1Char('0'))});
    }

    if (::lstat(encodedPath.constData(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            return tl::unexpected(CorvelHelperServerError{Kind::notASocket, path, {}});
        }
        if (info.st_uid != ::geteuid()) {
            return tl::unexpected(CorvelHelperServerError{Kind::foreignSocket, path, {}});
        }
        if (isAnswering(path)) {
            return tl::unexpected(CorvelHelperServerError{Kind::alreadyRunning, path, {}});
        }
        ALog.generic_log(QStringLiteral("[Helper] Removing the stale socket %1").arg(path), kolog_level::base);
        ::unlink(encodedPath.constData());
    }

    const auto address = socketAddress(path);
    if (!address) {
        return tl::unexpected(CorvelHelperServerError{Kind::listenFailed, path, QStringLiteral("the path is too long for a socket.")});
    }
    // Bound and accepted here rather than by QLocalServer, which would
    // remove whatever file has the name when it closes, and would hand over
    // a peer before it could be checked.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 || ::listen(fd, 64) != 0) {
        const QString error = systemError();
        if (fd >= 0) {
            ::close(fd);
        }
        return tl::unexpected(CorvelHelperServerError{Kind::listenFailed, path, error});
    }
    if (::lstat(encodedPath.constData(), &info) == 0) {
        m_device = info.st_dev;
        m_inode = info.st_ino;
    }
    m_listener = fd;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CorvelHelperServer::acceptConnections);
    m_path = path;
    ALog.generic_log(QStringLiteral("[Helper] Listening on %1").arg(path), kolog_level::base);
    return {};
}

void CorvelHelperServer::acceptConnections()
{
    for (;;) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return;  // EAGAIN: nothing more waiting
        }
        const auto peer = CorvelXPCWire::peerCredentials(fd);
        if (!acceptsPeer(peer)) {
            ALog.generic_log(QStringLiteral("[Helper] Refused a connection from user %1 (process %2)")
                                 .arg(peer ? QString::number(peer->uid) : QStringLiteral("unknown"),
                                      peer ? QString::number(peer->pid) : QStringLiteral("unknown")),
                             kolog_level::warning);
            ::close(fd);
            continue;
        }
        auto* socket = new QLocalSocket;
        if (!socket->setSocketDescriptor(fd)) {
            ::close(fd);
            delete socket;
            continue;
        }
        const quint64 id = m_nextConnection++;
        auto* connection = new CorvelHelperConnection(
            socket, id,
            [router = m_router](const CorvelXPCRequestFrame& request, const CorvelHelperResponder& responder) {
                router->handle(request, responder);
            },
            this);
        connect(connection, &CorvelHelperConnection::closed, m_router, &CorvelHelperRouter::connectionClosed);
    }
}

#include "moc_CorvelHelperServer.cpp"
