#pragma once

#include "CorvelHelperResponder.h"
#include "CorvelHelperSessions.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <optional>

class CorvelHelperRequestBody;
class CorvelHelperTerminalSession;

// The terminal paths: sessions are started, read with a cursor (long
// polls), written, resized, interrupted and closed by their id.
class CorvelHelperTerminalService : public QObject {
    Q_OBJECT
public:
    static constexpr int kSessionLimit = 32;
    // The most output in one read reply. The window shows a reply on its own
    // thread while its next read is under way: a quarter megabyte keeps each
    // such turn short without costing throughput.
    static constexpr qsizetype kReadChunkBytes = 256 * 1024;
    // Reads wait at most this long, inside the client's 3 s limit.
    static constexpr int kMaxReadWaitMilliseconds = 2500;
    // A session nobody has read or written for this long is closed.
    static constexpr int kIdleExpiryMilliseconds = 10 * 60 * 1000;

    explicit CorvelHelperTerminalService(QObject* parent = nullptr);
    ~CorvelHelperTerminalService() override;

    void start(const QJsonObject& body, const CorvelHelperResponder& responder);
    void read(const QJsonObject& body, const CorvelHelperResponder& responder);
    void write(const QJsonObject& body, const CorvelHelperResponder& responder);
    void resize(const QJsonObject& body, const CorvelHelperResponder& responder);
    void signal(const QJsonObject& body, const CorvelHelperResponder& responder);
    void close(const QJsonObject& body, const CorvelHelperResponder& responder);

    int sessionCount() const { return m_sessions.size(); }
    // Closes the sessions the closed connection started.
    void connectionClosed(quint64 connectionId);

    // The terminal type the sessions' shells see, and the folder holding its
    // compiled description (beside the program); none when it is missing.
    static constexpr const char* kTerminalName = "corvel";
    static std::optional<QString> terminfoDirectory();

    // The user's login shell from the password database, else $SHELL, else /bin/sh.
    static QString userShell();
    // The shell a session runs for the user's `shell`: bash in place of a
    // shell that does not read POSIX shell (fish, nushell, ...).
    static QString sessionShell(const QString& shell);

private:
    // The text of a read's reply: the output from `cursor` on, the next cursor, whether the session runs.
    QByteArray readReply(CorvelHelperTerminalSession& session, qint64 cursor) const;

    CorvelHelperSessions<CorvelHelperTerminalSession> m_sessions;
};
