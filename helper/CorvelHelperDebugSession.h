#pragma once

#include "CorvelHelperOutputBuffer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <tl/expected.hpp>

#include <memory>
#include <optional>

#include <sys/types.h>

class CorvelHelperLongPoll;

// The adapter's stdout carries Debug Adapter Protocol messages, each after
// a "Content-Length" header. The parser takes bytes as they come and gives
// whole message bodies; a header it cannot read is a fault that ends the
// session, since nothing after it can be trusted to line up.
class CorvelHelperContentLengthParser {
public:
    // The largest message body accepted.
    static constexpr qint64 kMaxBodyBytes = 16 * 1024 * 1024;
    // A header longer than this without its blank line is a fault.
    static constexpr qsizetype kMaxHeaderBytes = 1024;

    struct Fed {
        QList<QByteArray> bodies;     // completed by these bytes, in order
        std::optional<QString> fault; // a header that cannot be read: nothing after it counts
    };
    Fed feed(const QByteArray& bytes);
    // The framed form of one message body.
    static QByteArray frame(const QByteArray& body);

private:
    QByteArray m_buffer;
    std::optional<qint64> m_bodyLength;  // set while a body is being collected
};

// One debug adapter started by the helper: `<python> <P>/debugpy/adapter`
// in a session of its own, with the run's environment and a private
// PYTHONPATH folder that offers only P's debugpy and bytecode. Its messages
// are kept as a log read by index, its error output by byte offset; both are
// bounded and drop their oldest part. Closing ends every process of the
// session (the adapter, its launcher, and the program in the process group
// the launcher gives it), SIGTERM first, SIGKILL after a grace period.
class CorvelHelperDebugSession : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString python;
        QString debugpyPath;  // P, the folder holding debugpy (and bytecode)
        QString workingDirectory;
        QProcessEnvironment environment;
        // The adapter program inside P; tests give a script of their own.
        QString adapterRelativePath = QStringLiteral("debugpy/adapter");
    };

    // What the message log and the error output each keep.
    static constexpr qsizetype kLogLimitBytes = 8 * 1024 * 1024;
    // What one read returns at most (one message always goes whole).
    static constexpr qsizetype kReadLimitBytes = 1024 * 1024;
    static constexpr int kStopGraceMilliseconds = 2000;

    static tl::expected<CorvelHelperDebugSession*, QString> start(const Options& options, QObject* parent);
    ~CorvelHelperDebugSession() override;

    QString id() const { return m_id; }
    pid_t adapterPid() const { return m_pid; }
    CorvelHelperLongPoll* reads() const { return m_reads; }
    QElapsedTimer& touched() { return m_touched; }

    // Frames the message and queues it for the adapter; a sentence when it
    // cannot be taken.
    std::optional<QString> write(const QByteArray& message);

    struct Chunk {
        QList<QByteArray> messages;
        qint64 cursor = 0;
        bool truncated = false;
        QByteArray stderrBytes;
        qint64 stderrCursor = 0;
        bool stderrTruncated = false;
        bool running = true;
        std::optional<int> exitCode;
    };
    Chunk read(qint64 cursor, qint64 stderrCursor) const;
    // Something after these cursors can be read now (or the session ended).
    bool hasNews(qint64 cursor, qint64 stderrCursor) const;

    // SIGTERM to every process of the session, SIGKILL after the grace
    // period; the object deletes itself once the adapter is gone.
    void closeAndDispose();

    // Every process whose session is `sessionID` (from /proc).
    static QList<pid_t> processesOfSession(pid_t sessionID);

Q_SIGNALS:
    void ended();

private:
    CorvelHelperDebugSession(const Options& options, QObject* parent);

    void readStandardOutput();
    void appendMessage(const QByteArray& message);
    void signalSession(int signalNumber) const;
    void adapterFinished(int exitCode);
    void fault(const QString& reason);

    QString m_id;
    QProcess m_process;
    pid_t m_pid = 0;
    std::unique_ptr<QTemporaryDir> m_pythonPath;
    CorvelHelperContentLengthParser m_parser;
    QList<QByteArray> m_messages;
    qint64 m_firstIndex = 0;  // the log index of m_messages.first()
    qsizetype m_messageBytes = 0;
    CorvelHelperOutputBuffer m_stderr;
    CorvelHelperLongPoll* m_reads = nullptr;
    QTimer m_killTimer;
    QElapsedTimer m_touched;
    std::optional<int> m_exitCode;
    bool m_ended = false;
    bool m_disposing = false;
    bool m_faulted = false;
};
