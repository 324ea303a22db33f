#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QLocalSocket>
#include <QObject>
#include <QProcess>
#include <QString>

#include <functional>
#include <optional>

// The built corvel-helper, started on a socket in the test's private runtime
// folder. Its environment carries an embedded interpreter's variables
// (PYTHONHOME, PYTHONPATH, PYTHONUTF8, MPLBACKEND) that it must keep from its
// children, and a PATH whose python3 is /usr/bin/python3.
class HelperProgram {
public:
    explicit HelperProgram(const QString& name);
    ~HelperProgram();
    HelperProgram(const HelperProgram&) = delete;
    HelperProgram& operator=(const HelperProgram&) = delete;

    // Before start(): one more variable of the helper's environment.
    void setEnvironmentVariable(const QString& name, const QString& value);
    // Before start(): no --socket; the helper takes its default socket under
    // `runtimeFolder`, given as its XDG_RUNTIME_DIR.
    void useDefaultSocket(const QString& runtimeFolder);
    bool start();
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 processId() const { return m_process.processId(); }
    // SIGKILL: the helper gets no chance to end anything itself.
    void kill();
    // Waits for the helper to end on its own; its exit code, or none.
    std::optional<int> waitForExit(int timeoutMilliseconds = 10000);
    QString socketPath() const { return m_socketPath; }
    // What the helper logged so far.
    QString log();

private:
    QString m_socketPath;
    QProcess m_process;
    QByteArray m_log;
};

struct HelperReply {
    qint64 status = 0;
    QJsonObject body;
    QByteArray bytes;  // the body as it came, JSON or not
};

// A small frame client: requests go out with fresh ids, replies are kept by id
// in whatever order they arrive.
class HelperClient : public QObject {
    Q_OBJECT
public:
    // With `acceptsBodyBytes`, every request says the client reads reply bodies as bytes.
    explicit HelperClient(const QString& socketPath, bool acceptsBodyBytes = false);

    bool isConnected() const { return m_socket.state() == QLocalSocket::ConnectedState; }
    QString send(const QString& method, const QString& path, const QJsonObject& body = {});
    void sendRaw(const QByteArray& bytes);
    std::optional<HelperReply> wait(const QString& id, int timeoutMilliseconds = 10000);
    // A request and its reply; a status of 0 when none came.
    HelperReply call(const QString& method, const QString& path, const QJsonObject& body = {},
                     int timeoutMilliseconds = 10000);
    HelperReply post(const QString& path, const QJsonObject& body, int timeoutMilliseconds = 10000)
    {
        return call(QStringLiteral("POST"), path, body, timeoutMilliseconds);
    }
    bool waitForDisconnect(int timeoutMilliseconds = 5000);
    // How many replies came with their body as bytes after the JSON, and how many in Base64.
    int bytesReplies() const { return m_bytesReplies; }
    int base64Replies() const { return m_base64Replies; }

private:
    void readReplies();

    bool m_acceptsBodyBytes = false;
    int m_bytesReplies = 0;
    int m_base64Replies = 0;
    QLocalSocket m_socket;
    QByteArray m_buffer;
    QHash<QString, HelperReply> m_replies;
};

// Reads a streaming run until `done` holds for the collected stdout (or the
// run ends); the last reply is returned, the collected texts are in/out.
struct RunReading {
    QString runID;
    qint64 stdoutCursor = 0;
    qint64 stderrCursor = 0;
    QByteArray stdoutBytes;
    QByteArray stderrBytes;
    HelperReply last;

    bool readUntil(HelperClient& client, const std::function<bool(const RunReading&)>& done, int timeoutMilliseconds = 15000);
    bool running() const { return last.body.value(QStringLiteral("running")).toBool(); }
};

// The same for a terminal session's single output stream.
struct TerminalReading {
    QString sessionID;
    qint64 cursor = 0;
    QByteArray output;
    HelperReply last;

    bool readUntil(HelperClient& client, const std::function<bool(const TerminalReading&)>& done, int timeoutMilliseconds = 15000);
};

QString base64(const QByteArray& bytes);

// Whether the process runs; one that has ended but waits to be reaped by its
// new parent counts as gone.
bool isAlive(qint64 pid);
