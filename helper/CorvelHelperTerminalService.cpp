#include "CorvelHelperTerminalService.h"

#include "CorvelHelperChildEnvironment.h"
#include "CorvelHelperProtocol.h"
#include "CorvelHelperRequestBody.h"
#include "CorvelHelperRunRecords.h"
#include "CorvelHelperSessionSignals.h"
#include "CorvelHelperTerminalSession.h"
#include "CorvelXPCWireJson.h"
#include "KoLogger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <pwd.h>
#include <unistd.h>

namespace {

// The client restarts a session once on exactly this text.
const QString kSessionNotFound = QStringLiteral("Terminal session was not found");

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return QDir::isAbsolutePath(path) && info.isFile() && info.isExecutable();
}

}  // namespace

CorvelHelperTerminalService::CorvelHelperTerminalService(QObject* parent)
    : QObject(parent)
    , m_sessions(this, kSessionNotFound,
                 QStringLiteral("[Helper] Closing terminal session %1: nobody has read it for ten minutes"),
                 QStringLiteral("[Helper] Closing terminal session %1: the connection that started it closed"),
                 kIdleExpiryMilliseconds)
{
}

CorvelHelperTerminalService::~CorvelHelperTerminalService()
{
    // The sessions end with the service (see CorvelHelperSessions): all of
    // them hung up at once and given one grace period together, rather
    // than one after another by their destructors.
    QList<pid_t> leaders;
    for (const CorvelHelperTerminalSession* session :
         findChildren<CorvelHelperTerminalSession*>(QString(), Qt::FindDirectChildrenOnly)) {
        leaders.append(session->sessionLeader());
    }
    CorvelHelperSessionSignals::endSessions(leaders, CorvelHelperTerminalSession::kHangupGraceMilliseconds);
}

std::optional<QString> CorvelHelperTerminalService::terminfoDirectory()
{
    const QString directory =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/corvel/terminfo"));
    if (QFileInfo(directory + QStringLiteral("/c/") + QString::fromLatin1(kTerminalName)).isFile()) {
        return directory;
    }
    return std::nullopt;
}

QString CorvelHelperTerminalService::userShell()
{
    QString shell;
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_shell) {
        shell = QFile::decodeName(entry->pw_shell);
    }
    if (!isExecutableFile(shell)) {
        shell = qEnvironmentVariable("SHELL");
    }
    if (!isExecutableFile(shell)) {
        return QStringLiteral("/bin/sh");
    }
    return sessionShell(shell);
}

QString CorvelHelperTerminalService::sessionShell(const QString& shell)
{
    // Lines typed into sessions (the client's wrapped commands) are POSIX
    // shell; these shells read another language.
    static const QStringList otherLanguages{QStringLiteral("fish"),   QStringLiteral("nu"),
                                            QStringLiteral("nushell"), QStringLiteral("elvish"),
                                            QStringLiteral("xonsh"),  QStringLiteral("pwsh"),
                                            QStringLiteral("csh"),    QStringLiteral("tcsh")};
    if (!otherLanguages.contains(QFileInfo(shell).fileName())) {
        return shell;
    }
    return isExecutableFile(QStringLiteral("/bin/bash")) ? QStringLiteral("/bin/bash") : QStringLiteral("/bin/sh");
}

void CorvelHelperTerminalService::start(const QJsonObject& object, const CorvelHelperResponder& responder)
{
    using Body = CorvelHelperRequestBody;
    struct Start {
        QString projectPath;
        qint64 columns = 80;
        qint64 rows = 24;
        bool loginShell = false;
        std::optional<QString> workingDirectory;
    };
    static const Body::Fields<Start> fields{
        Body::required("projectPath", &Start::projectPath),
        Body::defaulted("columns", &Start::columns, 80),
        Body::defaulted("rows", &Start::rows, 24),
        // Absent is false; a null is no Boolean.
        Body::defaulted("loginShell", &Start::loginShell).withNullAsValue(),
        Body::optionalText("workingDirectoryPath", &Start::workingDirectory)};
    const auto request = Body::read(fields, object, responder);
    if (!request) {
        return;
    }
    const auto& [projectPath, columns, rows, loginShell, workingDirectory] = *request;
    if (auto problem = CorvelHelperRequestBody::terminalSizeProblem(columns, rows)) {
        responder.sendFailure(*problem);
        return;
    }
    if (!m_sessions.acceptsFolders(projectPath, workingDirectory, responder) ||
        !m_sessions.hasRoom(kSessionLimit, QStringLiteral("Too many terminal sessions are open (at most %1)."), responder)) {
        return;
    }

    CorvelHelperTerminalSession::Options options;
    options.shell = userShell();
    options.loginShell = loginShell;
    options.workingDirectory = QDir::cleanPath(workingDirectory.value_or(projectPath));
    options.columns = static_cast<int>(columns);
    options.rows = static_cast<int>(rows);
    options.environment = CorvelHelperChildEnvironment::base();
    // Our own terminal description: programs send only what the terminal
    // view carries out. Without it (a broken installation) the shell gets a
    // terminal that sends no control sequences at all.
    if (const auto terminfo = terminfoDirectory()) {
        options.environment.insert(QStringLiteral("TERM"), QString::fromLatin1(kTerminalName));
        options.environment.insert(QStringLiteral("TERMINFO"), *terminfo);
        // The pager asks for a reverse scroll the view does not carry out and
        // would stop at a warning; told -d it repaints instead.
        const QString less = options.environment.value(QStringLiteral("LESS"));
        options.environment.insert(QStringLiteral("LESS"), less.isEmpty() ? QStringLiteral("-d") : less + QStringLiteral(" -d"));
    } else {
        ALog.generic_log(QStringLiteral("[Helper] The corvel terminal description is missing; shells run as \"dumb\""),
                         kolog_level::base);
        options.environment.insert(QStringLiteral("TERM"), QStringLiteral("dumb"));
        options.environment.remove(QStringLiteral("TERMINFO"));
    }
    // Stale sizes from the helper's own start would contradict the terminal's.
    options.environment.remove(QStringLiteral("COLUMNS"));
    options.environment.remove(QStringLiteral("LINES"));

    CorvelHelperTerminalSession* session = m_sessions.adopt(CorvelHelperTerminalSession::start(options, this), responder);
    if (!session) {
        return;
    }
    ALog.generic_log(QStringLiteral("[Helper] Terminal session %1 started with %2").arg(session->id(), options.shell),
                     kolog_level::debug);
    const CorvelHelperRecords::TerminalSession record{session->id(), session->shell(), session->workingDirectory()};
    QJsonObject reply = record.toJson();
    reply.insert(QStringLiteral("ok"), true);
    responder.send(200, reply);
}

QByteArray CorvelHelperTerminalService::readReply(CorvelHelperTerminalSession& session, qint64 cursor) const
{
    // A reply ends on a character boundary: a character whose last bytes
    // are still to come goes out whole with a later reply.
    const qint64 available = std::max<qint64>(session.completeEnd() - std::max<qint64>(cursor, 0), 0);
    const auto chunk = session.output().read(cursor, std::min<qint64>(kReadChunkBytes, available));
    const bool running = !session.hasEnded() || chunk.nextCursor < session.output().endOffset();
    // The output written as Base64 straight into the reply, not
    // through a QJsonObject of UTF-16 text.
    CorvelXPCWire::JsonObjectWriter reply;
    reply.addInteger(QStringLiteral("cursor"), chunk.nextCursor);
    if (!running && session.exitCode()) {
        reply.addInteger(QStringLiteral("exitCode"), *session.exitCode());
    }
    reply.add(QStringLiteral("ok"), true);
    reply.addBase64(QStringLiteral("output"), chunk.data);
    reply.add(QStringLiteral("running"), running);
    reply.add(QStringLiteral("truncated"), chunk.truncated);
    return reply.write();
}

void CorvelHelperTerminalService::read(const QJsonObject& object, const CorvelHelperResponder& responder)
{
    const auto request = m_sessions.readRequest(object, false, responder);
    if (!request) {
        return;
    }
    const qint64 cursor = request->cursor;
    const qint64 wait = request->wait;
    CorvelHelperTerminalSession* found = request->session;
    found->noteRead(cursor);
    m_sessions.answerRead(found, found->hasEnded() || cursor < found->completeEnd() || wait <= 0,
                          static_cast<int>(std::min<qint64>(wait, kMaxReadWaitMilliseconds)), responder,
                          [this, cursor](CorvelHelperTerminalSession& session) { return readReply(session, cursor); });
}

void CorvelHelperTerminalService::write(const QJsonObject& object, const CorvelHelperResponder& responder)
{
    m_sessions.write(object, "input", responder);
}

void CorvelHelperTerminalService::resize(const QJsonObject& object, const CorvelHelperResponder& responder)
{
    using Body = CorvelHelperRequestBody;
    struct Resize {
        std::optional<qint64> columns;
        std::optional<qint64> rows;
        QString sessionID;
    };
    static const Body::Fields<Resize> fields{
        Body::requiredOrNull("columns", &Resize::columns),
        Body::requiredOrNull("rows", &Resize::rows),
        Body::required("sessionID", &Resize::sessionID)};
    const auto request = Body::read(fields, object, responder);
    if (!request) {
        return;
    }
    const qint64 columns = request->columns.value_or(0);
    const qint64 rows = request->rows.value_or(0);
    CorvelHelperTerminalSession* found = m_sessions.find(request->sessionID, responder);
    if (!found) {
        return;
    }
    if (auto problem = CorvelHelperRequestBody::terminalSizeProblem(columns, rows)) {
        responder.sendFailure(*problem);
        return;
    }
    found->resize(static_cast<int>(columns), static_cast<int>(rows));
    responder.sendOk();
}

void CorvelHelperTerminalService::signal(const QJsonObject& object, const CorvelHelperResponder& responder)
{
    using Body = CorvelHelperRequestBody;
    struct Signal {
        QString name;
        QString sessionID;
    };
    static const Body::Fields<Signal> fields{
        Body::required("signal", &Signal::name),
        Body::required("sessionID", &Signal::sessionID)};
    const auto request = Body::read(fields, object, responder);
    if (!request) {
        return;
    }
    const QString name = request->name;
    CorvelHelperTerminalSession* found = m_sessions.find(request->sessionID, responder);
    if (!found) {
        return;
    }
    if (name != CorvelHelperProtocol::terminalInterruptSignal) {
        responder.sendFailure(QStringLiteral("The signal \"%1\" is not supported.").arg(name));
        return;
    }
    found->interrupt();
    responder.sendOk();
}

void CorvelHelperTerminalService::close(const QJsonObject& object, const CorvelHelperResponder& responder)
{
    m_sessions.close(object, responder);
}

void CorvelHelperTerminalService::connectionClosed(quint64 connectionId)
{
    m_sessions.closeStartedBy(connectionId);
}

#include "moc_CorvelHelperTerminalService.cpp"
