/*
 * Checks a start request step by step, launches a debug session for it and hands that session to
 * m_sessions, through which the later writes, reads, closes and idle sweeps go. A read is answered
 * from the session's log by the cursors in the request, so no read position is kept here. Its
 * reply goes out at once or waits a bounded time for news.
 */
#include "CorvelHelperDebugService.h"

#include "CorvelHelperChildEnvironment.h"
#include "CorvelHelperDebugSession.h"
#include "CorvelHelperPythonEnvironment.h"
#include "CorvelHelperRequestBody.h"
#include "KoLogger.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>

namespace {

const QString kSessionNotFound = QStringLiteral("Debug session was not found");

}  // namespace

CorvelHelperDebugService::CorvelHelperDebugService(QObject* parent)
    : QObject(parent)
    , m_sessions(this, kSessionNotFound,
                 QStringLiteral("[Helper] Closing debug session %1: nobody has read it for a while"),
                 QStringLiteral("[Helper] Closing debug session %1: the connection that started it closed"),
                 kIdleExpiryMilliseconds)
{
}

CorvelHelperDebugService::~CorvelHelperDebugService()
{
    // The sessions end with the service (see CorvelHelperSessions).
}

// The request's checks come before the process is started, so a request they refuse leaves no
// child behind. The bare returns send no reply themselves: the call just before each of them was
// given the responder.
void CorvelHelperDebugService::start(const QJsonObject& object, const CorvelHelperResponder& responder)
{
    using Body = CorvelHelperRequestBody;
    struct Start {
        QString projectPath;
        QString workingDirectory;
        QString debugpyPath;
        std::optional<QString> customInterpreterPath;
    };
    static const Body::Fields<Start> fields{
        Body::required("projectPath", &Start::projectPath),
        Body::required("workingDirectoryPath", &Start::workingDirectory),
        Body::required("bundledDebugpyPath", &Start::debugpyPath),
        Body::optionalText("customInterpreterPath", &Start::customInterpreterPath)};
    const auto request = Body::read(fields, object, responder);
    if (!request) {
        return;
    }
    const auto& [projectPath, workingDirectory, debugpyPath, customInterpreterPath] = *request;
    if (!m_sessions.acceptsFolders(projectPath, workingDirectory, responder)) {
        return;
    }
    const auto packages = CorvelHelperRequestBody::absolutePath(debugpyPath);
    // The session runs this same relative path by default, so a wrong folder is answered here with
    // a sentence instead of showing up as a Python process that exits at once.
    if (!packages || !QFileInfo::exists(QDir(*packages).filePath(QStringLiteral("debugpy/adapter")))) {
        responder.sendFailure(QStringLiteral("The debug adapter was not found in \"%1\".").arg(debugpyPath));
        return;
    }
    std::optional<QString> custom;
    // Without a path in the request custom stays empty, and resolve gets it that way; a path that
    // is given but not absolute ends the request.
    if (customInterpreterPath) {
        custom = CorvelHelperRequestBody::absolutePath(*customInterpreterPath);
        if (!custom) {
            responder.sendFailure(
                QStringLiteral("The custom interpreter path \"%1\" is not an absolute path.").arg(*customInterpreterPath));
            return;
        }
    }
    if (!m_sessions.hasRoom(kSessionLimit, QStringLiteral("Too many debug sessions are open (at most %1)."), responder)) {
        return;
    }
    auto interpreter = CorvelHelperPythonEnvironment::resolve(QDir::cleanPath(projectPath), custom);
    if (!interpreter) {
        responder.sendFailure(interpreter.error());
        return;
    }

    CorvelHelperDebugSession::Options options;
    options.python = interpreter->pythonExecutable;
    options.debugpyPath = *packages;
    options.workingDirectory = QDir::cleanPath(workingDirectory);
    options.environment = CorvelHelperChildEnvironment::forPython(interpreter->virtualEnvironment);
    // The static start gives a session or a sentence, and adopt takes either one together with the
    // responder. A null result means there is no session to go on with.
    CorvelHelperDebugSession* session = m_sessions.adopt(CorvelHelperDebugSession::start(options, this), responder);
    if (!session) {
        return;
    }
    ALog.generic_log(QStringLiteral("[Helper] Debug session %1 started with %2").arg(session->id(), options.python),
                     kolog_level::debug);
    // The working directory is sent back in its cleaned form and may differ from the request's
    // text: "/p/app/../x" returns as "/p/x".
    responder.send(200, QJsonObject{{QStringLiteral("ok"), true},
                                    {QStringLiteral("sessionID"), session->id()},
                                    {QStringLiteral("pythonExecutable"), options.python},
                                    {QStringLiteral("workingDirectory"), options.workingDirectory}});
}

void CorvelHelperDebugService::write(const QJsonObject& object, const CorvelHelperResponder& responder)
{
    m_sessions.write(object, "message", responder);
}

QJsonObject CorvelHelperDebugService::readReply(const CorvelHelperDebugSession& session, qint64 cursor,
                                                qint64 stderrCursor)
{
    const CorvelHelperDebugSession::Chunk chunk = session.read(cursor, stderrCursor);
    QJsonArray messages;
    // Base64 carries each message body byte for byte inside the JSON reply.
    for (const QByteArray& message : chunk.messages) {
        messages.append(QString::fromLatin1(message.toBase64()));
    }
    QJsonObject reply{{QStringLiteral("ok"), true},
                      {QStringLiteral("messages"), messages},
                      {QStringLiteral("cursor"), chunk.cursor},
                      {QStringLiteral("truncated"), chunk.truncated},
                      {QStringLiteral("stderr"), QString::fromUtf8(chunk.stderrBytes)},
                      {QStringLiteral("stderrCursor"), chunk.stderrCursor},
                      {QStringLiteral("stderrTruncated"), chunk.stderrTruncated},
                      {QStringLiteral("running"), chunk.running}};
    // The session sets an exit code only in the chunk that reaches the end of both logs, so the
    // key is left out while anything is still unread.
    if (chunk.exitCode) {
        reply.insert(QStringLiteral("exitCode"), *chunk.exitCode);
    }
    return reply;
}

void CorvelHelperDebugService::read(const QJsonObject& object, const CorvelHelperResponder& responder)
{
    const auto request = m_sessions.readRequest(object, true, responder);
    if (!request) {
        return;
    }
    const qint64 cursor = request->cursor;
    const qint64 stderrCursor = request->stderrCursor;
    const qint64 wait = request->wait;
    CorvelHelperDebugSession* found = request->session;
    // With no wait asked for, or with news past the cursors, the answer is due at once. Otherwise
    // the wait is capped: 30000 becomes 500, while 200 stays 200. The minimum is taken in 64 bits,
    // so a huge wait does not overflow the int.
    m_sessions.answerRead(found, wait <= 0 || found->hasNews(cursor, stderrCursor),
                          static_cast<int>(std::min<qint64>(wait, kMaxReadWaitMilliseconds)), responder,
                          [cursor, stderrCursor](const CorvelHelperDebugSession& session) {
                              // The cursors are captured by value because this may run after the
                              // function has returned; the reply then shows the log as it stands
                              // at that moment.
                              return readReply(session, cursor, stderrCursor);
                          });
}

void CorvelHelperDebugService::close(const QJsonObject& object, const CorvelHelperResponder& responder)
{
    m_sessions.close(object, responder);
}

void CorvelHelperDebugService::sweepIdleSessions(qint64 idleMilliseconds)
{
    m_sessions.sweep(idleMilliseconds);
}

void CorvelHelperDebugService::connectionClosed(quint64 connectionId)
{
    m_sessions.closeStartedBy(connectionId);
}

#include "moc_CorvelHelperDebugService.cpp"
