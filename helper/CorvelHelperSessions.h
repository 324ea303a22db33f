#pragma once

#include "CorvelHelperLongPoll.h"
#include "CorvelHelperRequestBody.h"
#include "CorvelHelperResponder.h"
#include "KoLogger.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

#include <tl/expected.hpp>

// The open sessions of a session service (debug adapters, terminals): found
// by a request's "sessionID" (and touched), forgotten when they go, closed
// when nobody has read or written them for a while or when the connection
// that started them closes, ended with the service.
template <typename Session>
class CorvelHelperSessions {
public:
    // `notFound` answers a request for an unknown session; `idleLog` and
    // `orphanLog` (with %1 for the session's id) are logged when the sweep
    // closes one and when one is closed because its client is gone.
    CorvelHelperSessions(QObject* service, QString notFound, QString idleLog, QString orphanLog, qint64 idleMilliseconds)
        : m_service(service)
        , m_notFound(std::move(notFound))
        , m_idleLog(std::move(idleLog))
        , m_orphanLog(std::move(orphanLog))
    {
        m_sweep.setInterval(60 * 1000);
        QObject::connect(&m_sweep, &QTimer::timeout, service, [this, idleMilliseconds] { sweep(idleMilliseconds); });
        m_sweep.start();
    }
    CorvelHelperSessions(const CorvelHelperSessions&) = delete;
    CorvelHelperSessions& operator=(const CorvelHelperSessions&) = delete;

    // Each session's destructor ends every process of its session; sessions
    // being closed are the service's children too.
    ~CorvelHelperSessions()
    {
        m_sessions.clear();
        const auto sessions = m_service->template findChildren<Session*>(QString(), Qt::FindDirectChildrenOnly);
        for (Session* session : sessions) {
            session->disconnect(m_service);
            delete session;
        }
    }

    int size() const { return static_cast<int>(m_sessions.size()); }

    void add(Session* session)
    {
        m_sessions.insert(session->id(), session);
        QObject::connect(session, &QObject::destroyed, m_service, [this, id = session->id()] {
            m_sessions.remove(id);
            m_starters.remove(id);
        });
    }

    // False, with the failure answered, when the project folder or the
    // working directory (when one is given) is not a folder to start in.
    static bool acceptsFolders(const QString& projectPath, const std::optional<QString>& workingDirectory,
                               const CorvelHelperResponder& responder)
    {
        if (auto problem = CorvelHelperRequestBody::folderProblem(projectPath, QStringLiteral("project folder"))) {
            responder.sendFailure(*problem);
            return false;
        }
        if (workingDirectory) {
            if (auto problem = CorvelHelperRequestBody::folderProblem(*workingDirectory, QStringLiteral("working directory"))) {
                responder.sendFailure(*problem);
                return false;
            }
        }
        return true;
    }

    // False, with `tooMany` (%1 the limit) answered, when `limit` sessions
    // are open already.
    bool hasRoom(int limit, const QString& tooMany, const CorvelHelperResponder& responder) const
    {
        if (size() >= limit) {
            responder.sendFailure(tooMany.arg(limit));
            return false;
        }
        return true;
    }

    // The session that started, kept and tied to the connection that asked
    // for it; none, with its failure answered, when it did not start or when
    // that connection closed meanwhile (nobody would ever learn its id).
    Session* adopt(const tl::expected<Session*, QString>& started, const CorvelHelperResponder& responder)
    {
        if (!started) {
            responder.sendFailure(started.error());
            return nullptr;
        }
        Session* session = *started;
        add(session);
        if (const quint64 connection = responder.connectionId(); connection != 0) {
            m_starters.insert(session->id(), connection);
            if (!responder.isOpen()) {
                closeStartedBy(connection);
                return nullptr;
            }
        }
        return session;
    }

    // Closes the sessions the connection `connectionId` started. A client's
    // connection lives as long as the client: once it closes (the
    // application quit or crashed), nobody can read, write or close them,
    // and the id of a start whose answer came too late was never known.
    void closeStartedBy(quint64 connectionId)
    {
        const auto starters = m_starters;
        for (auto it = starters.cbegin(); it != starters.cend(); ++it) {
            if (it.value() != connectionId) {
                continue;
            }
            m_starters.remove(it.key());
            if (Session* session = m_sessions.take(it.key())) {
                ALog.generic_log(m_orphanLog.arg(it.key()), kolog_level::base);
                session->closeAndDispose();
            }
        }
    }

    // The session of the request's "sessionID", touched; none, with the reply
    // sent, for an unknown session.
    Session* find(const QString& id, const CorvelHelperResponder& responder)
    {
        Session* found = m_sessions.value(id);
        if (!found) {
            responder.sendFailure(m_notFound);
            return nullptr;
        }
        found->touched().restart();
        return found;
    }

    // A read's keys: "cursor", with `stderrCursor` also "stderrCursor",
    // "waitMilliseconds" (absent or null: 0) and "sessionID"; with the
    // session found, touched. None, with the reply sent, for a request of the
    // wrong shape or an unknown session.
    struct Read {
        qint64 cursor = 0;
        qint64 stderrCursor = 0;
        qint64 wait = 0;
        QString sessionID;
        Session* session = nullptr;
    };
    std::optional<Read> readRequest(const QJsonObject& object, bool stderrCursor, const CorvelHelperResponder& responder)
    {
        using Body = CorvelHelperRequestBody;
        static const Body::Fields<Read> plain{Body::defaulted("cursor", &Read::cursor),
                                              Body::defaulted("waitMilliseconds", &Read::wait),
                                              Body::required("sessionID", &Read::sessionID)};
        static const Body::Fields<Read> withStderr{
            Body::defaulted("cursor", &Read::cursor), Body::defaulted("stderrCursor", &Read::stderrCursor),
            Body::defaulted("waitMilliseconds", &Read::wait), Body::required("sessionID", &Read::sessionID)};
        auto read = Body::read(stderrCursor ? withStderr : plain, object, responder);
        if (!read) {
            return std::nullopt;
        }
        read->session = find(read->sessionID, responder);
        if (!read->session) {
            return std::nullopt;
        }
        return read;
    }

    // "write": the bytes of the body's base64 `key` go to the named session.
    void write(const QJsonObject& object, const char* key, const CorvelHelperResponder& responder)
    {
        struct Write {
            QByteArray bytes;
            QString sessionID;
        };
        using Body = CorvelHelperRequestBody;
        const auto request = Body::read(
            Body::Fields<Write>{Body::required(key, &Write::bytes), Body::required("sessionID", &Write::sessionID)}, object,
            responder);
        if (!request) {
            return;
        }
        Session* found = find(request->sessionID, responder);
        if (!found) {
            return;
        }
        if (auto problem = found->write(request->bytes)) {
            responder.sendFailure(*problem);
            return;
        }
        responder.sendOk();
    }

    // Answers a read of `session` with `reply(session)`: at once when `now`,
    // else when its reads wake (news, or `waitMilliseconds` passed). A
    // session closed meanwhile is not found.
    template <typename Reply>
    void answerRead(Session* session, bool now, int waitMilliseconds, const CorvelHelperResponder& responder, Reply reply)
    {
        if (now) {
            sendReply(responder, reply(*session));
            return;
        }
        QPointer<Session> guarded(session);
        session->reads()->wait(waitMilliseconds, [guarded, responder, reply, notFound = m_notFound] {
            if (!guarded) {
                responder.sendFailure(notFound);
                return;
            }
            sendReply(responder, reply(*guarded));
        });
    }

    // "close": the named session ends with its processes; an unknown one is
    // already closed.
    void close(const QJsonObject& object, const CorvelHelperResponder& responder)
    {
        const QString id = object.value(QStringLiteral("sessionID")).toString();
        m_starters.remove(id);
        if (Session* found = m_sessions.take(id)) {
            found->closeAndDispose();
        }
        responder.sendOk();
    }

    // Closes the sessions idle for longer than `idleMilliseconds`.
    void sweep(qint64 idleMilliseconds)
    {
        const auto sessions = m_sessions;
        for (Session* session : sessions) {
            if (session->touched().elapsed() > idleMilliseconds) {
                ALog.generic_log(m_idleLog.arg(session->id()), kolog_level::base);
                m_sessions.remove(session->id());
                m_starters.remove(session->id());
                session->closeAndDispose();
            }
        }
    }

private:
    // A reply given as an object, or as its JSON text already written.
    static void sendReply(const CorvelHelperResponder& responder, const QJsonObject& reply) { responder.send(200, reply); }
    static void sendReply(const CorvelHelperResponder& responder, const QByteArray& reply)
    {
        responder.sendJsonText(200, reply);
    }

    QObject* m_service;
    QString m_notFound;
    QString m_idleLog;
    QString m_orphanLog;
    QHash<QString, Session*> m_sessions;
    QHash<QString, quint64> m_starters;  // session id -> the connection that started it
    QTimer m_sweep;
};
