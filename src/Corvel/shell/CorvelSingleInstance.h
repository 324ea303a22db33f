#pragma once

#include "CorvelInstanceStart.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;

// One Corvel per user. The first process listens on a local socket named
// from the lower-cased bundle identifier in the user's private runtime
// folder ($XDG_RUNTIME_DIR/corvel, 0700); a later one hands its request to
// it and ends. A lock file settles two processes starting at once: the one
// holding it either reaches the running instance or becomes it.
//
// The wire: one request and one reply per connection, each a 4-byte
// big-endian length and a compact JSON object. Requests are bounded in size
// and must arrive within a time limit; a peer of another user is closed
// before a byte is read (SO_PEERCRED).
namespace CorvelSingleInstance {

// Larger requests and replies are refused.
constexpr int kMaxMessageBytes = 1024 * 1024;
// A connection whose request has not arrived by then is closed.
constexpr int kRequestTimeoutMilliseconds = 5000;
// How long a starting process waits for another start to settle.
constexpr int kLockTimeoutMilliseconds = 10000;
// The start lock's descriptor, handed to the program a start executes.
constexpr const char* kLockVariable = CorvelInstanceStart::kLockVariable;

// "com.corvel.macos": the bundle identifier, lower-cased.
QString serverName();
// The socket's folder made private (created 0700 when missing); none when an
// existing folder is not this user's own or other users can reach it.
std::optional<QString> socketFolder();
// <socketFolder>/<serverName>; none as above.
std::optional<QString> socketPath();

// A frame of the wire; and the payload of a complete frame in `buffer`
// (taken out of it), none while more bytes are needed. `failed` is set for
// a length beyond the limit or a payload that is not a JSON object.
QByteArray encodeMessage(const QJsonObject& message);
std::optional<QJsonObject> takeMessage(QByteArray& buffer, bool& failed);

// Sends `request` to the instance listening at `path` and waits for its
// reply, all within `timeoutMilliseconds` (plain blocking socket calls: no
// application object is needed). None when nothing of this user listens
// there, or it did not answer in time.
struct SendResult {
    enum class Status { noInstance, answered, noAnswer };
    Status status = Status::noInstance;
    QJsonObject reply;
};
SendResult send(const QString& path, const QJsonObject& request, int timeoutMilliseconds);

// The server side, in the first process. `handler` gets each request and
// answers it through `reply`, at once or later (a reply after the
// connection has gone is dropped).
class Server : public QObject {
    Q_OBJECT
public:
    using Reply = std::function<void(const QJsonObject&)>;
    using Handler = std::function<void(const QJsonObject& request, Reply reply)>;

    explicit Server(Handler handler, QObject* parent = nullptr);
    ~Server() override;

    // Listens at `path`, replacing a socket nobody answers on (the caller
    // holds the start lock, so the socket is stale). False when it cannot.
    bool listen(const QString& path);
    QString path() const;

private:
    void acceptConnection();

    Handler m_handler;
    QLocalServer* m_server = nullptr;
};

// A start of the process: either this process becomes the instance, or its
// request reached the running one. The start lock is an flock on a file
// beside the socket, so a start that dies lets it go.
class Claim {
public:
    enum class Role {
        primary,     // this process is the instance: `listen` next
        handedOver,  // the running instance acknowledged the request
        failed,      // an instance is there but did not answer
        standalone,  // no private socket folder: run without the single instance
    };

    // Takes the start lock and tries the running instance with `request`.
    // For `primary` the lock is kept until `listen`. A lock handed over by
    // `passLockOnExec` makes this process the instance at once.
    explicit Claim(const QJsonObject& request, int replyTimeoutMilliseconds = 10000);
    ~Claim();
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

    Role role() const { return m_role; }
    const QJsonObject& reply() const { return m_reply; }
    // The primary listens with `handler` and lets the next start go on.
    std::unique_ptr<Server> listen(Server::Handler handler);
    // The primary is about to execute the application: the lock stays open
    // across the exec and the application's Claim takes it over.
    bool passLockOnExec();

private:
    void releaseLock();

    Role m_role = Role::standalone;
    QJsonObject m_reply;
    QString m_path;
    int m_lock = -1;
};

}  // namespace CorvelSingleInstance
