#pragma once

#include "CorvelError.h"
#include "CorvelXPCWire.h"

#include <QObject>
#include <QString>

#include <tl/expected.hpp>

#include <optional>

#include <sys/types.h>

class CorvelHelperRouter;
class QSocketNotifier;

// Why the helper could not take its socket.
struct CorvelHelperServerError {
    enum class Kind {
        alreadyRunning,  // another helper answers on the socket
        unsafeFolder,    // the socket's folder is not this user's private folder
        foreignSocket,   // a socket of another user is in the way
        notASocket,      // something other than a socket is in the way
        listenFailed,
    };
    Kind kind = Kind::listenFailed;
    QString path;
    QString detail;

    QString message() const;
};
CorvelError toCorvelError(const CorvelHelperServerError& error);

// The helper's end of the wire: a Unix-domain socket in a folder only this
// user can reach. Every peer must run as the same user (SO_PEERCRED);
// another is disconnected before anything it sends is read.
class CorvelHelperServer : public QObject {
    Q_OBJECT
public:
    explicit CorvelHelperServer(QObject* parent = nullptr);
    // Removes the socket file when it is still the one this server made.
    ~CorvelHelperServer() override;

    // Makes the socket's folder (0700) when it is missing and refuses one
    // that another user owns or can reach; removes a stale socket of this
    // user and refuses anyone else's.
    tl::expected<void, CorvelHelperServerError> listen(const QString& socketPath);

    static bool acceptsPeer(const std::optional<CorvelXPCWire::PeerCredentials>& peer);
    // Whether something accepts connections on the socket.
    static bool isAnswering(const QString& socketPath);

    CorvelHelperRouter* router() const { return m_router; }

private:
    void acceptConnections();

    int m_listener = -1;
    QSocketNotifier* m_notifier = nullptr;
    CorvelHelperRouter* m_router;
    QString m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    quint64 m_nextConnection = 1;
};
