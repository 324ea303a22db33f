/*
 * Carries one request to the helper over a Unix socket and returns its reply. A call opens its own
 * connection and closes it on return, so calls share nothing but the socket path. Within a call
 * the order is fixed: connect, check the peer's user, write the request frame, then read frames
 * until one bears the request's id. A failure on the way comes back as a sentence meant for the
 * reader.
 */
#include "CorvelMCPHelperLink.h"

#include "CorvelXPCWire.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString kNotRunning = QStringLiteral("Corvel Helper is not running. Open Corvel, which starts it, and try again.");

// Closes the socket on each return path of send; -1 means there is nothing to close. Must not be
// copied, or both copies would close the same number.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Waits for `events` until the deadline; false on a time-out or an error.
bool await(int fd, short events, const QDeadlineTimer& deadline)
{
    while (true) {
        pollfd one{fd, events, 0};
        // Waiting at most a second at a time keeps the value within int and has the deadline read
        // again: 2500 ms left gives waits of 1000, 1000 and 500.
        const int ready = ::poll(&one, 1, int(qMin<qint64>(deadline.remainingTime(), 1000)));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
        if (deadline.hasExpired())
            return false;
    }
}

}  // namespace

CorvelMCPHelperLink::CorvelMCPHelperLink(QString socketPath) : m_socketPath(std::move(socketPath)) {}

tl::expected<CorvelMCPHelperLink::Reply, QString> CorvelMCPHelperLink::send(const QString& method, const QString& path,
                                                                            const QJsonObject& body, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    Descriptor socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    const QByteArray address = QFile::encodeName(m_socketPath);
    sockaddr_un peer{};
    peer.sun_family = AF_UNIX;
    // The size must stay below sun_path's, as the zeroed peer supplies the terminating NUL: with
    // 108 bytes, 107 is the longest name that passes.
    if (socket.fd < 0 || address.size() >= qsizetype(sizeof(peer.sun_path)))
        return tl::unexpected(kNotRunning);
    std::memcpy(peer.sun_path, address.constData(), size_t(address.size()));
    if (::connect(socket.fd, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer)) != 0)
        return tl::unexpected(kNotRunning);
    // Another user's program in the helper's place is never talked to.
    if (!CorvelXPCWire::peerIsSameUser(socket.fd))
        return tl::unexpected(QStringLiteral("The program on Corvel Helper's socket runs as another user; Corvel MCP does "
                                             "not talk to it."));
    CorvelXPCRequestFrame request;
    request.id = CorvelXPCWire::newUpperCaseUuid();
    request.method = method;
    request.path = u'/' + path;
    request.acceptsBodyBytes = true;
    if (!body.isEmpty())
        request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const QByteArray frame = CorvelXPCWire::encodeRequest(request);
    qsizetype written = 0;
    while (written < frame.size()) {
        if (!await(socket.fd, POLLOUT, deadline))
            return tl::unexpected(QStringLiteral("Corvel Helper did not take the request in time."));
        // MSG_NOSIGNAL makes a closed peer an error here instead of a SIGPIPE that would end the
        // process. A call may take only part of the frame, hence the loop.
        const ssize_t n = ::send(socket.fd, frame.constData() + written, size_t(frame.size() - written), MSG_NOSIGNAL);
        if (n < 0 && errno != EINTR && errno != EAGAIN)
            return tl::unexpected(kNotRunning);
        if (n > 0)
            written += n;
    }
    CorvelXPCWire::FrameReader reader;
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    while (true) {
        // Buffered frames come before another recv, as one chunk may hold several frames or only a
        // part of one.
        if (const std::optional<QByteArray> payload = reader.next()) {
            const auto reply = CorvelXPCWire::decodeReply(*payload);
            if (!reply)
                return tl::unexpected(QStringLiteral("Corvel Helper sent a reply that does not read: ") + reply.error());
            if (reply->id != request.id)
                continue;
            // A body that is not a JSON object gives an empty object; the status still reaches the
            // caller.
            const QJsonDocument document = QJsonDocument::fromJson(reply->body);
            return Reply{reply->status, document.object()};
        }
        if (reader.failed())
            return tl::unexpected(reader.error());
        if (!await(socket.fd, POLLIN, deadline))
            return tl::unexpected(QStringLiteral("Corvel Helper did not answer in time."));
        const ssize_t n = ::recv(socket.fd, chunk.data(), size_t(chunk.size()), 0);
        if (n == 0)
            return tl::unexpected(QStringLiteral("Corvel Helper closed the connection before it answered."));
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return tl::unexpected(kNotRunning);
        }
        reader.append(chunk.left(n));
    }
}
