#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>
#include <tl/expected.hpp>

#include <memory>
#include <optional>

#include "CorvelExternalHelperError.h"

class QLocalSocket;

// A request as callers describe it: a URL under the client's base URL, a
// method, a body and a time-out. Only the method, the URL's path and the
// body travel; header fields stay local.
struct CorvelHelperRequest {
    std::optional<QUrl> url;
    QString method;  // empty: sent as "GET"
    std::optional<QByteArray> body;
    double timeoutInterval = 60.0;  // seconds
    QMap<QString, QString> headers;

    void setValue(const QString& value, const QString& header) { headers.insert(header, value); }
};

struct CorvelHelperTransportResponse {
    qint64 statusCode = 0;
    bool operator==(const CorvelHelperTransportResponse&) const = default;
};

// The helper's reply: its body bytes exactly as sent, and its status.
struct CorvelHelperTransportReply {
    QByteArray body;
    CorvelHelperTransportResponse response;
};

// The only way the application reaches Corvel Helper: one shared
// connection over the helper's Unix-domain socket, opened on the first
// request and again on the first request after it closed. Requests in
// flight share it and are told apart by their UUID. Every request ends
// exactly once: by its reply, its own time-out (never less than 1 s; a timer
// of the transport's own per request), or the closing of the connection,
// which fails every pending request with `unavailable`. Status codes are results, never errors; callers judge them.
// Frames are sent with MSG_NOSIGNAL: a write to a socket the helper has
// closed raises no SIGPIPE and counts as the connection's closing.
//
// The peer must run as this user (SO_PEERCRED), in place of the helper's
// code-signing requirement; a refused peer counts as a closed connection.
// A malformed or oversized reply frame closes that connection (logged).
//
// Lives on the thread that made it (the main thread for the shared client)
// and is used from that thread only: socket events, timers and resumptions
// all run on its event loop, so the reply table needs no lock. A resolved
// caller is resumed from the event loop, never from inside the transport.
class CorvelHelperXPCTransport : public QObject {
    Q_OBJECT
public:
    // The helper's service name and the signing requirement it must satisfy
    // on the desktop platform; kept for reference and for the helper's own
    // status report. Here the peer check is the same-user check above.
    static inline const QString serviceName = QStringLiteral("com.corvel.macOS.helper");
    static inline const QString helperSigningRequirement = QStringLiteral(
        "anchor apple generic and certificate leaf[subject.OU] = \"KQ7M2XW9TD\" and (identifier "
        "\"com.corvel.macOS.helper\" or identifier \"corvel-helper\")");

    explicit CorvelHelperXPCTransport(QString socketPath, QObject* parent = nullptr);
    ~CorvelHelperXPCTransport() override;

    using Result = tl::expected<CorvelHelperTransportReply, CorvelExternalHelperError>;

    // Sends the request and waits for its end: the reply, `invalidResponse`
    // for a request without URL, `unavailable` when the connection closes,
    // or the time-out error (NSURLErrorDomain -1001).
    QCoro::Task<Result> data(CorvelHelperRequest request);

    // The application is ending: the connection closes, every request under
    // way fails with `unavailable` (its caller resumed from the event loop),
    // and so does every later one, at once and without a new connection.
    void shutDown();
    bool isShutDown() const { return m_shutDown; }

    const QString& socketPath() const { return m_socketPath; }
    qsizetype pendingRequestCount() const { return m_pending.size(); }
    bool hasActiveConnection() const { return m_active != nullptr; }

    struct ReplyState;

private:
    struct Connection;
    struct PendingReply;

    Connection& ensureConnection();
    std::shared_ptr<ReplyState> sendRequest(const CorvelHelperRequest& request, Connection& connection);
    void armTimeout(PendingReply& pending, const QString& id, double seconds);
    void timerEvent(QTimerEvent* event) override;
    void releaseTimer(PendingReply& pending);
    void resolve(const QString& id, Result result);
    void onConnected(quint64 serial);
    void onReadyRead(quint64 serial);
    // Writes what the connection's socket takes now; waits for room for the rest.
    void writeOutgoing(quint64 serial);
    void connectionDidClose(quint64 serial);
    void closeConnection(quint64 serial, const QString& reason);

    QString m_socketPath;
    std::unique_ptr<Connection> m_active;
    quint64 m_nextSerial = 1;
    QHash<QString, std::shared_ptr<PendingReply>> m_pending;
    QHash<int, QString> m_timers;  // each pending request's timer, by timer id
    bool m_shutDown = false;
};
