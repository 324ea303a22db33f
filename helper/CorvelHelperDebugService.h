#pragma once

#include "CorvelHelperResponder.h"
#include "CorvelHelperSessions.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QTimer>

class CorvelHelperDebugSession;
class CorvelHelperRequestBody;

// The debug paths: "v1/debug/start" starts a debug adapter for a project,
// "v1/debug/write" hands it one message, "v1/debug/read" long-polls its
// messages and error output by cursor, "v1/debug/close" ends it with every
// process it started.
class CorvelHelperDebugService : public QObject {
    Q_OBJECT
public:
    static constexpr int kSessionLimit = 8;
    // A read with nothing new is answered after at most this long.
    static constexpr int kMaxReadWaitMilliseconds = 500;
    // A session nobody has read or written for this long is closed.
    static constexpr int kIdleExpiryMilliseconds = 10 * 60 * 1000;

    explicit CorvelHelperDebugService(QObject* parent = nullptr);
    ~CorvelHelperDebugService() override;

    void start(const QJsonObject& body, const CorvelHelperResponder& responder);
    void write(const QJsonObject& body, const CorvelHelperResponder& responder);
    void read(const QJsonObject& body, const CorvelHelperResponder& responder);
    void close(const QJsonObject& body, const CorvelHelperResponder& responder);

    int sessionCount() const { return m_sessions.size(); }
    // Closes the sessions the closed connection started.
    void connectionClosed(quint64 connectionId);
    // Closes sessions idle for longer than `idleMilliseconds`.
    void sweepIdleSessions(qint64 idleMilliseconds = kIdleExpiryMilliseconds);

private:
    static QJsonObject readReply(const CorvelHelperDebugSession& session, qint64 cursor, qint64 stderrCursor);

    CorvelHelperSessions<CorvelHelperDebugSession> m_sessions;
};
