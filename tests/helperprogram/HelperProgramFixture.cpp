/*
 * Launches the helper executable as a child process and drives it over a local socket with
 * length-prefixed messages. A HelperProgram is configured first, then started; clients connect to
 * its socket path once start() has succeeded. HelperClient gives each request a fresh id, collects
 * replies as the socket delivers them and hands each one out by id. The two readUntil() loops sit
 * on top of that client and poll with cursors, gathering decoded output until a condition holds,
 * the output source stops, a request fails or time runs out.
 */
#include "HelperProgramFixture.h"

#include "CorvelHelperServer.h"
#include "CorvelTest.h"
#include "CorvelXPCWire.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QTest>
#include <QUuid>
#include <QtEndian>

HelperProgram::HelperProgram(const QString& name)
    : m_socketPath(CorvelTest::sandboxRoot() + QStringLiteral("/runtime/") + name + QStringLiteral("/helper.sock"))
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The system folders go in front, so a tool present there wins over one of the same name in
    // the inherited PATH.
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin:") + environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("CORVEL_LOG_STDERR"), QStringLiteral("1"));
    // What an embedded interpreter would have set: none of it may reach a child.
    environment.insert(QStringLiteral("PYTHONHOME"), QStringLiteral("/nonexistent/corvel-python-home"));
    environment.insert(QStringLiteral("PYTHONPATH"), QStringLiteral("/nonexistent/corvel-python-path"));
    environment.insert(QStringLiteral("PYTHONUTF8"), QStringLiteral("1"));
    environment.insert(QStringLiteral("MPLBACKEND"), QStringLiteral("Agg"));
    m_process.setProcessEnvironment(environment);
    m_process.setProgram(QStringLiteral(CORVEL_HELPER_PROGRAM));
    m_process.setArguments({QStringLiteral("--socket"), m_socketPath});
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
}

// Asks the process to end first and kills it only if it is still there after the wait, so a test
// that fails midway leaves no helper behind.
HelperProgram::~HelperProgram()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(CorvelTest::scaled(5000))) {
            m_process.kill();
            m_process.waitForFinished(CorvelTest::scaled(2000));
        }
    }
}

// Call this before start(): QProcess hands the environment over at launch, so a later change does
// not reach a running child.
void HelperProgram::setEnvironmentVariable(const QString& name, const QString& value)
{
    QProcessEnvironment environment = m_process.processEnvironment();
    environment.insert(name, value);
    m_process.setProcessEnvironment(environment);
}

void HelperProgram::useDefaultSocket(const QString& runtimeFolder)
{
    setEnvironmentVariable(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    // Without --socket the program has to work out the path itself. m_socketPath must name the
    // same place, because start() polls it.
    m_process.setArguments({});
    m_socketPath = runtimeFolder + QStringLiteral("/corvel/helper.sock");
}

void HelperProgram::kill()
{
    m_process.kill();
    m_process.waitForFinished(CorvelTest::scaled(5000));
}

// An empty result means either that the process is still running after the timeout or that it
// ended by a crash or signal, as after kill().
std::optional<int> HelperProgram::waitForExit(int timeoutMilliseconds)
{
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(CorvelTest::scaled(timeoutMilliseconds))) {
        return std::nullopt;
    }
    if (m_process.exitStatus() != QProcess::NormalExit) {
        return std::nullopt;
    }
    return m_process.exitCode();
}

bool HelperProgram::start()
{
    m_process.start();
    if (!m_process.waitForStarted(CorvelTest::scaled(5000))) {
        return false;
    }
    // A launched process is not yet listening, so this polls until the socket answers. An early
    // exit ends the wait at once, and the last check turns that case into a failure.
    return CorvelTest::waitFor([this] { return CorvelHelperServer::isAnswering(m_socketPath) || !isRunning(); }, 10000)
        && isRunning();
}

QString HelperProgram::log()
{
    // Reading drains the process's buffer, so the text is accumulated for repeated calls. Decoding
    // the whole of it each time keeps a UTF-8 character intact when it arrives split over two
    // reads.
    m_log.append(m_process.readAllStandardError());
    return QString::fromUtf8(m_log);
}

QString base64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

bool isAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray line = stat.readAll();
    // The process name stands in parentheses and may itself contain spaces or ')', so the last one
    // is the reliable mark. In "42 (a) b) S 1" it is at index 8 and the state letter at 10. A
    // zombie, state Z, counts as not alive.
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 && line.at(close + 2) != 'Z';
}

HelperClient::HelperClient(const QString& socketPath, bool acceptsBodyBytes)
    : m_acceptsBodyBytes(acceptsBodyBytes)
{
    connect(&m_socket, &QLocalSocket::readyRead, this, &HelperClient::readReplies);
    m_socket.connectToServer(socketPath);
    m_socket.waitForConnected(CorvelTest::scaled(5000));
}

QString HelperClient::send(const QString& method, const QString& path, const QJsonObject& body)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // A GET is sent with an empty body, whatever the caller passed.
    const QByteArray bytes = method == QLatin1String("GET") ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    sendRaw(CorvelXPCWire::encodeRequest({id, method, path, bytes, m_acceptsBodyBytes}));
    return id;
}

// Adds no length prefix or other framing, so the caller supplies the exact bytes that go on the
// wire.
void HelperClient::sendRaw(const QByteArray& bytes)
{
    m_socket.write(bytes);
    m_socket.flush();
}

void HelperClient::readReplies()
{
    m_buffer.append(m_socket.readAll());
    // A frame is a four-byte big-endian length and then the payload. With a length of 5 and 7
    // bytes buffered, only 3 payload bytes are there, so the rest is awaited; at 9 the frame is
    // complete. Several frames in one read are handled in turn.
    while (m_buffer.size() >= 4) {
        const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
        if (m_buffer.size() - 4 < static_cast<qsizetype>(length)) {
            return;
        }
        const QByteArray payload = m_buffer.mid(4, length);
        const auto reply = CorvelXPCWire::decodeReply(payload);
        // The frame is dropped even if it did not decode, otherwise the loop would meet the same
        // bytes again.
        m_buffer.remove(0, 4 + static_cast<qsizetype>(length));
        ++(payload.startsWith(R"({"bodyBytes":)") ? m_bytesReplies : m_base64Replies);
        if (reply) {
            m_replies.insert(reply->id, {reply->status, QJsonDocument::fromJson(reply->body).object(), reply->body});
        }
    }
}

std::optional<HelperReply> HelperClient::wait(const QString& id, int timeoutMilliseconds)
{
    // A lost connection ends the wait early, but a reply that came in before it is still returned.
    // Taking the reply removes it, so an id can be waited for successfully only once per reply.
    if (!CorvelTest::waitFor([&] { return m_replies.contains(id) || !isConnected(); }, timeoutMilliseconds)
        || !m_replies.contains(id)) {
        return std::nullopt;
    }
    return m_replies.take(id);
}

HelperReply HelperClient::call(const QString& method, const QString& path, const QJsonObject& body, int timeoutMilliseconds)
{
    // A missing reply becomes a default HelperReply, so callers check the status instead of an
    // optional.
    return wait(send(method, path, body), timeoutMilliseconds).value_or(HelperReply{});
}

bool HelperClient::waitForDisconnect(int timeoutMilliseconds)
{
    return CorvelTest::waitFor([this] { return !isConnected(); }, timeoutMilliseconds);
}

// Cursors and collected bytes stay in the object, so a second call continues where the first
// stopped. The deadline is checked only between requests, so a slow one can run past it.
bool RunReading::readUntil(HelperClient& client, const std::function<bool(const RunReading&)>& done, int timeoutMilliseconds)
{
    QDeadlineTimer deadline(CorvelTest::scaled(timeoutMilliseconds));
    while (!deadline.hasExpired()) {
        last = client.post(QStringLiteral("v1/python/run/read"),
                           {{QStringLiteral("runID"), runID},
                            {QStringLiteral("stdoutCursor"), stdoutCursor},
                            {QStringLiteral("stderrCursor"), stderrCursor},
                            {QStringLiteral("waitMilliseconds"), 400}});
        if (last.status != 200 || !last.body.value(QStringLiteral("ok")).toBool()) {
            return false;
        }
        stdoutCursor = last.body.value(QStringLiteral("stdoutCursor")).toInteger();
        stderrCursor = last.body.value(QStringLiteral("stderrCursor")).toInteger();
        stdoutBytes += QByteArray::fromBase64(last.body.value(QStringLiteral("stdout")).toString().toLatin1());
        stderrBytes += QByteArray::fromBase64(last.body.value(QStringLiteral("stderr")).toString().toLatin1());
        // The condition is judged after the new bytes are added, and once more when the run has
        // ended, so output in the final reply can still make the result true.
        if (done(*this) || !running()) {
            return done(*this);
        }
    }
    return false;
}

// Works like the run reader, but with one cursor and one output stream, and takes the running
// state straight from the latest reply.
bool TerminalReading::readUntil(HelperClient& client, const std::function<bool(const TerminalReading&)>& done,
                                int timeoutMilliseconds)
{
    QDeadlineTimer deadline(CorvelTest::scaled(timeoutMilliseconds));
    while (!deadline.hasExpired()) {
        last = client.post(QStringLiteral("v1/terminal/read"), {{QStringLiteral("sessionID"), sessionID},
                                                                {QStringLiteral("cursor"), cursor},
                                                                {QStringLiteral("waitMilliseconds"), 500}});
        if (last.status != 200 || !last.body.value(QStringLiteral("ok")).toBool()) {
            return false;
        }
        cursor = last.body.value(QStringLiteral("cursor")).toInteger();
        output += QByteArray::fromBase64(last.body.value(QStringLiteral("output")).toString().toLatin1());
        if (done(*this) || !last.body.value(QStringLiteral("running")).toBool()) {
            return done(*this);
        }
    }
    return false;
}

#include "moc_HelperProgramFixture.cpp"
