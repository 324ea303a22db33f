/*
 * Runs a debug adapter as a child process and keeps what it writes for clients that read by
 * cursor. Standard output passes through the parser into the message log, error output goes into a
 * byte buffer, and both wake the waiting reads. Three flags steer a session's life: m_faulted
 * stops parsing, m_ended marks the adapter's exit, and m_disposing lets the object delete itself.
 * Signals go to the processes found in the adapter's session, since the debugged program can
 * outlive the adapter.
 */
#include "CorvelHelperDebugSession.h"

#include "CorvelHelperLongPoll.h"
#include "CorvelHelperProcess.h"
#include "KoLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QUuid>

#include <csignal>

#include <signal.h>
#include <unistd.h>

namespace {

constexpr int kFailedToStartExitCode = CorvelHelperProcess::kFailedToStartExitCode;

}  // namespace

// ---- Framing ----------------------------------------------------------------------------

QByteArray CorvelHelperContentLengthParser::frame(const QByteArray& body)
{
    // The length counts bytes, not characters: {"a":1} is sent after "Content-Length: 7" and a
    // blank line.
    return "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The loop alternates between two states: m_bodyLength empty means a header is next, set means a
// body is. Bytes that complete neither stay in m_buffer for the next call, so "Content-Length: 2",
// a blank line and "{}Cont" give the body "{}" and keep "Cont". A fault returns the bodies
// finished before it as well; the caller must not feed the parser after that.
CorvelHelperContentLengthParser::Fed CorvelHelperContentLengthParser::feed(const QByteArray& bytes)
{
    m_buffer.append(bytes);
    Fed fed;
    QList<QByteArray>& bodies = fed.bodies;
    const auto fault = [&fed](const QString& reason) {
        fed.fault = reason;
        return fed;
    };
    while (true) {
        if (m_bodyLength) {
            // A length of 0 passes here at once and gives an empty body.
            if (m_buffer.size() < *m_bodyLength) {
                return fed;
            }
            bodies.append(m_buffer.left(*m_bodyLength));
            m_buffer.remove(0, *m_bodyLength);
            m_bodyLength.reset();
            continue;
        }
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_buffer.size() > kMaxHeaderBytes) {
                return fault(QStringLiteral("The debug adapter wrote a message header that is too long."));
            }
            return fed;
        }
        // A long header that arrives together with its blank line never meets the size check
        // above, so it is measured here too.
        if (end > kMaxHeaderBytes) {
            return fault(QStringLiteral("The debug adapter wrote a message header that is too long."));
        }
        std::optional<qint64> length;
        for (const QByteArray& line : m_buffer.left(end).split('\n')) {
            const QByteArray field = line.endsWith('\r') ? line.chopped(1) : line;
            const qsizetype colon = field.indexOf(':');
            // An empty header also ends here: splitting it gives one empty line, which has no
            // colon.
            if (colon <= 0) {
                return fault(QStringLiteral("The debug adapter wrote a malformed message header."));
            }
            if (field.left(colon).trimmed().toLower() != "content-length") {
                continue;  // other header fields carry nothing we use
            }
            const QByteArray value = field.mid(colon + 1).trimmed();
            // Nine digits at most keep toLongLong from overflowing; 999999999 still parses and is
            // then refused by the body limit. Signs such as "+5" or "-1" fail the digit test.
            bool digitsOnly = !value.isEmpty() && value.size() <= 9;
            for (const char c : value) {
                digitsOnly = digitsOnly && c >= '0' && c <= '9';
            }
            if (!digitsOnly || value.toLongLong() > kMaxBodyBytes) {
                return fault(QStringLiteral("The debug adapter wrote an invalid Content-Length: \"%1\".")
                                 .arg(QString::fromLatin1(value.left(32))));
            }
            length = value.toLongLong();
        }
        if (!length) {
            return fault(QStringLiteral("The debug adapter wrote a message header without Content-Length."));
        }
        // The 4 is the length of the separator, so the buffer now begins with the body's first
        // byte.
        m_buffer.remove(0, end + 4);
        m_bodyLength = *length;
    }
}

// ---- Session ------------------------------------------------------------------------------

CorvelHelperDebugSession::CorvelHelperDebugSession(const Options& options, QObject* parent)
    : QObject(parent)
    , m_id(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
    , m_stderr(kLogLimitBytes)
    , m_reads(new CorvelHelperLongPoll(this))
{
    Q_UNUSED(options)
    m_touched.start();
    m_killTimer.setSingleShot(true);
    m_killTimer.setInterval(kStopGraceMilliseconds);
    // Reached when the grace period runs out. If the adapter had already ended, no further
    // finished signal will come to delete the object, so it is done here; otherwise the kill leads
    // to adapterFinished, which does it.
    connect(&m_killTimer, &QTimer::timeout, this, [this] {
        signalSession(SIGKILL);
        if (m_disposing && m_ended) {
            deleteLater();
        }
    });
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &CorvelHelperDebugSession::readStandardOutput);
    connect(&m_process, &QProcess::readyReadStandardError, this, [this] {
        m_stderr.append(m_process.readAllStandardError());
        m_reads->wakeAll();
    });
    // The last output is taken in before the session is marked as ended, because read reports the
    // end by the size of the logs at that time. A crash is told apart by its sign: code 9 is
    // stored as -9.
    connect(&m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        readStandardOutput();
        m_stderr.append(m_process.readAllStandardError());
        adapterFinished(status == QProcess::CrashExit ? -code : code);
    });
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // QProcess emits no finished signal when the start fails, so this is the only way such a
        // session ends; after a crash finished does follow.
        if (error != QProcess::FailedToStart) {
            return;
        }
        m_stderr.append(QStringLiteral("Could not start the debug adapter: %1\n").arg(m_process.errorString()).toUtf8());
        adapterFinished(kFailedToStartExitCode);
    });
}

tl::expected<CorvelHelperDebugSession*, QString> CorvelHelperDebugSession::start(const Options& options,
                                                                                 QObject* parent)
{
    // Until the last line the session has no parent and belongs to this pointer, so each early
    // return destroys it. m_pid is still 0 then, and the destructor sends no signals.
    auto session = std::unique_ptr<CorvelHelperDebugSession>(new CorvelHelperDebugSession(options, nullptr));

    // The adapter and the program it starts import debugpy (and Debian's
    // debugpy imports bytecode) from this folder. P itself is never on the
    // path: its pytest or mypy would shadow the project's own.
    session->m_pythonPath = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/corvel-debugpy-XXXXXX"));
    if (!session->m_pythonPath->isValid()) {
        return tl::unexpected(QStringLiteral("Could not create the debug adapter's module folder."));
    }
    // A package that is not in the folder is skipped; only a link that cannot be made is an error.
    for (const QString& name : {QStringLiteral("debugpy"), QStringLiteral("bytecode")}) {
        const QString target = QDir(options.debugpyPath).filePath(name);
        if (QFileInfo::exists(target)
            && !QFile::link(target, QDir(session->m_pythonPath->path()).filePath(name))) {
            return tl::unexpected(QStringLiteral("Could not link %1 for the debug adapter.").arg(name));
        }
    }
    QProcessEnvironment environment = options.environment;
    // This replaces any PYTHONPATH the environment had. The folder is a member of the session
    // because QTemporaryDir deletes it when destroyed.
    environment.insert(QStringLiteral("PYTHONPATH"), session->m_pythonPath->path());

    QProcess& process = session->m_process;
    process.setProgram(options.python);
    process.setArguments({QDir(options.debugpyPath).filePath(options.adapterRelativePath)});
    process.setWorkingDirectory(options.workingDirectory);
    process.setProcessEnvironment(environment);
    // Read before the fork: inside the modifier, getpid would give the child's own id.
    const pid_t helper = ::getpid();
    // A session of its own: every process the adapter starts can be found by it.
    process.setChildProcessModifier([helper] { CorvelHelperProcess::prepareChild(helper, true); });
    process.start();
    if (!process.waitForStarted(5000)) {
        return tl::unexpected(QStringLiteral("Could not start the debug adapter with %1: %2")
                                  .arg(options.python, process.errorString()));
    }
    // The adapter leads its own session, so its process id serves as the session id in every later
    // /proc search.
    session->m_pid = static_cast<pid_t>(process.processId());
    session->setParent(parent);
    return session.release();
}

// The process is disconnected first, since the waits below could otherwise call back into an
// object that is being destroyed.
CorvelHelperDebugSession::~CorvelHelperDebugSession()
{
    if (m_pid <= 1) {
        return;
    }
    // The helper is going away (or the session is disposed): nothing of the
    // session may outlive it. TERM, a short wait, then KILL.
    m_process.disconnect(this);
    if (!processesOfSession(m_pid).isEmpty()) {
        signalSession(SIGTERM);
        QElapsedTimer waited;
        waited.start();
        // waitForFinished lets QProcess collect the adapter's exit, and the sleep paces the loop
        // once only other processes are left. It stops as soon as the session is empty.
        while (!processesOfSession(m_pid).isEmpty() && waited.elapsed() < 1000) {
            m_process.waitForFinished(20);
            QThread::msleep(10);
        }
        signalSession(SIGKILL);
    }
    if (m_process.state() != QProcess::NotRunning) {
        m_process.waitForFinished(1000);
    }
}

QList<pid_t> CorvelHelperDebugSession::processesOfSession(pid_t sessionID)
{
    QList<pid_t> found;
    if (sessionID <= 1) {
        return found;
    }
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const pid_t pid = static_cast<pid_t>(entry.toInt(&numeric));
        if (!numeric) {
            continue;
        }
        // A process can exit between the listing and this open; it is then simply skipped.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray line = stat.readAll();
        // "pid (name) state ppid pgrp session ...": the name may hold anything.
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0) {
            continue;
        }
        // The offset 2 skips the bracket and the space. "812 (a) b) S 800 812 812" gives "S",
        // "800", "812", "812", so index 3 is the session.
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        // Zombies and dead processes no longer react to signals; counting them would keep the
        // waits for an empty session going.
        if (fields.size() < 4 || fields[0] == "Z" || fields[0] == "X") {
            continue;
        }
        if (fields[3].toInt() == sessionID) {
            found.append(pid);
        }
    }
    return found;
}

// Each call searches /proc anew, so processes started since the last signal are found, even when
// the adapter itself is gone.
void CorvelHelperDebugSession::signalSession(int signalNumber) const
{
    if (m_pid <= 1) {
        return;
    }
    // The program sits in a process group of its own, so the adapter's
    // group is not enough: every process of the session is told.
    for (const pid_t pid : processesOfSession(m_pid)) {
        ::kill(pid, signalNumber);
    }
}

std::optional<QString> CorvelHelperDebugSession::write(const QByteArray& message)
{
    // A refused message counts as activity too, because the idle clock restarts before the checks.
    m_touched.restart();
    if (m_ended || m_faulted || m_disposing || m_process.state() != QProcess::Running) {
        return QStringLiteral("The debug adapter has ended.");
    }
    if (message.size() > CorvelHelperContentLengthParser::kMaxBodyBytes) {
        return QStringLiteral("The debug message is too large.");
    }
    // Text that does not parse gives a null document, so this one test refuses broken JSON as well
    // as arrays.
    if (!QJsonDocument::fromJson(message).isObject()) {
        return QStringLiteral("The debug message is not one JSON object.");
    }
    const QByteArray framed = CorvelHelperContentLengthParser::frame(message);
    // QProcess only queues the bytes here, so success does not mean the adapter has read them.
    if (m_process.write(framed) != framed.size()) {
        return QStringLiteral("The debug adapter did not take the message.");
    }
    return std::nullopt;
}

void CorvelHelperDebugSession::readStandardOutput()
{
    // After a fault the output is still drained, then dropped, because message boundaries are
    // lost.
    const QByteArray bytes = m_process.readAllStandardOutput();
    if (bytes.isEmpty() || m_faulted) {
        return;
    }
    const auto fed = m_parser.feed(bytes);
    for (const QByteArray& body : fed.bodies) {
        appendMessage(body);
    }
    if (fed.fault) {
        fault(*fed.fault);
    } else if (!fed.bodies.isEmpty()) {
        m_reads->wakeAll();
    }
}

void CorvelHelperDebugSession::appendMessage(const QByteArray& message)
{
    // debugpy reports itself as "telemetry" output; shown, it would open
    // every console.
    if (message.contains("telemetry")) {
        // The substring search spares most messages a parse. A program's own output that contains
        // the word fails the category test and is kept.
        const QJsonObject object = QJsonDocument::fromJson(message).object();
        if (object.value(QStringLiteral("type")).toString() == QStringLiteral("event")
            && object.value(QStringLiteral("event")).toString() == QStringLiteral("output")
            && object.value(QStringLiteral("body")).toObject().value(QStringLiteral("category")).toString()
                   == QStringLiteral("telemetry")) {
            return;
        }
    }
    m_messages.append(message);
    // Raising m_firstIndex with each removal keeps every message's index fixed: after two of five
    // are dropped, cursor 3 still means the fourth message. A single message above the limit
    // stays, so the log can exceed it.
    m_messageBytes += message.size();
    // Drop the oldest messages past the limit, always keeping the newest.
    while (m_messageBytes > kLogLimitBytes && m_messages.size() > 1) {
        m_messageBytes -= m_messages.first().size();
        m_messages.removeFirst();
        ++m_firstIndex;
    }
}

void CorvelHelperDebugSession::fault(const QString& reason)
{
    // The flag stops parsing and writing at once, but the session counts as ended only when the
    // process exits. The reason goes into the error output so that a client reads it there.
    m_faulted = true;
    m_stderr.append((reason + u'\n').toUtf8());
    ALog.generic_log(QStringLiteral("[Helper] Debug session %1 ended: %2").arg(m_id, reason), kolog_level::base);
    signalSession(SIGTERM);
    // A grace period already running from a close is not extended.
    if (!m_killTimer.isActive()) {
        m_killTimer.start();
    }
    m_reads->wakeAll();
}

void CorvelHelperDebugSession::adapterFinished(int exitCode)
{
    if (m_ended) {
        return;
    }
    m_ended = true;
    m_exitCode = exitCode;
    m_reads->wakeAll();
    Q_EMIT ended();
    // If processes remain while the kill timer is running, deletion is left to the timer, so that
    // they still get their SIGKILL.
    if (m_disposing && (!m_killTimer.isActive() || processesOfSession(m_pid).isEmpty())) {
        deleteLater();
    }
}

bool CorvelHelperDebugSession::hasNews(qint64 cursor, qint64 stderrCursor) const
{
    const qint64 end = m_firstIndex + m_messages.size();
    // While the adapter runs, an unfinished tail of error output is no news; after its end the
    // whole rest counts. An ended session always has news, so a read of it never waits.
    const qint64 stderrEnd = m_ended ? m_stderr.endOffset()
                                     : m_stderr.completeEnd();
    return m_ended || cursor < end || stderrCursor < stderrEnd;
}

CorvelHelperDebugSession::Chunk CorvelHelperDebugSession::read(qint64 cursor, qint64 stderrCursor) const
{
    Chunk chunk;
    const qint64 end = m_firstIndex + m_messages.size();
    qint64 index = std::max<qint64>(cursor, 0);
    // With messages 40 to 49 kept, cursor 12 sets truncated and starts at 40, while cursor 99 is
    // pulled back to 50 and gets no messages.
    if (index < m_firstIndex) {
        chunk.truncated = true;
        index = m_firstIndex;
    }
    index = std::min(index, end);
    qsizetype budget = kReadLimitBytes;
    while (index < end) {
        const QByteArray& message = m_messages.at(index - m_firstIndex);
        // The first message goes whole whatever its size, or a large one would block the log for
        // good. After one of 700 KiB, one of 400 KiB waits for the next read, as only 324 KiB are
        // left.
        if (!chunk.messages.isEmpty() && message.size() > budget) {
            break;
        }
        budget -= std::min<qsizetype>(budget, message.size());
        chunk.messages.append(message);
        ++index;
    }
    chunk.cursor = index;

    // Error output: what is complete, from the cursor, within what is left
    // of the read's budget.
    const qint64 stderrEnd = m_ended ? m_stderr.endOffset()
                                     : m_stderr.completeEnd();
    const qint64 from = std::max<qint64>(stderrCursor, 0);
    const qint64 available = std::max<qint64>(stderrEnd - std::max(from, m_stderr.startOffset()), 0);
    // Error output may take at least 4096 bytes even when messages used up the budget, so a busy
    // message log cannot hold it back.
    const auto text = m_stderr.read(from, std::min<qint64>(available, std::max<qsizetype>(budget, 4096)));
    chunk.stderrBytes = text.data;
    chunk.stderrCursor = text.nextCursor;
    chunk.stderrTruncated = text.truncated;

    // An ended adapter is reported as running until this read reaches the end of both logs, so a
    // client that stops at false has missed nothing still kept.
    chunk.running = !(m_ended && chunk.cursor == end && chunk.stderrCursor >= m_stderr.endOffset());
    if (!chunk.running) {
        chunk.exitCode = m_exitCode;
    }
    return chunk;
}

void CorvelHelperDebugSession::closeAndDispose()
{
    if (m_disposing) {
        return;
    }
    // Set before anything else, so that write refuses new messages and adapterFinished knows it
    // may delete the object.
    m_disposing = true;
    m_reads->wakeAll();
    // An ended adapter alone is not enough: while its program still runs, the signals below are
    // needed.
    if (m_ended && processesOfSession(m_pid).isEmpty()) {
        deleteLater();
        return;
    }
    // A last message (the client's "disconnect") goes out before the signal.
    if (m_process.bytesToWrite() > 0) {
        m_process.waitForBytesWritten(100);
    }
    signalSession(SIGTERM);
    // If the adapter has already ended, this timer is what deletes the object.
    m_killTimer.start();
}

#include "moc_CorvelHelperDebugSession.cpp"
