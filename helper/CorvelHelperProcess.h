#pragma once

#include "CorvelHelperOutputBuffer.h"

#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

#include <sys/types.h>

// One child of the helper, started from an argument list in a process group
// of its own so that a stop reaches everything it started. Its stdout and
// stderr are kept in bounded buffers read with cursors.
class CorvelHelperProcess : public QObject {
    Q_OBJECT
public:
    struct Launch {
        QString program;
        QStringList arguments;
        QString workingDirectory;
        QProcessEnvironment environment;
        bool keepsInputOpen = false;  // otherwise stdin reads as empty
        bool ownSession = false;  // a session of its own (no controlling terminal), not only a group
        int timeLimitMilliseconds = 0;  // 0: none
    };

    // Between SIGTERM and SIGKILL of a stop.
    static constexpr int kStopGraceMilliseconds = 2000;
    // The exit code reported when the program could not be started.
    static constexpr int kFailedToStartExitCode = 127;
    // The room of a child's output pipes: a program that prints fast goes on
    // writing while the helper answers a read, instead of waiting on 64 KiB.
    static constexpr int kOutputPipeBytes = 1024 * 1024;

    // What every child of the helper does between fork and exec (only
    // async-signal-safe calls): a process group of its own (or, with
    // `ownSession`, a session of its own), death with the helper, default
    // SIGPIPE and an empty signal mask. `helper` is the helper's pid.
    static void prepareChild(pid_t helper, bool ownSession);

    explicit CorvelHelperProcess(QObject* parent = nullptr,
                                 qsizetype outputLimitBytes = CorvelHelperOutputBuffer::kLimitBytes);
    ~CorvelHelperProcess() override;

    void start(const Launch& launch);

    bool hasFinished() const { return m_finished; }
    // The exit status; a child ended by a signal reports the signal's
    // number negated, as Python's subprocess does.
    std::optional<int> exitCode() const { return m_exitCode; }
    bool stopRequested() const { return m_stopRequested; }

    const CorvelHelperOutputBuffer& standardOutput() const { return m_stdout; }
    const CorvelHelperOutputBuffer& standardError() const { return m_stderr; }

    // Queues bytes for the child's stdin; false once it has ended or when
    // stdin was not kept open.
    bool writeInput(const QByteArray& bytes);
    // Ends the child's stdin once the queued bytes are written.
    void closeInput();

    // SIGTERM to the child's process group, SIGKILL after the grace period.
    // Harmless after the child has ended.
    void stop();

Q_SIGNALS:
    void outputAvailable();
    void finished();

private:
    // All the process has read of one output channel so far.
    QByteArray takeAvailable(QProcess::ProcessChannel channel);
    void signalGroup(int signalNumber) const;
    void finish(std::optional<int> exitCode);

    QProcess m_process;
    CorvelHelperOutputBuffer m_stdout;
    CorvelHelperOutputBuffer m_stderr;
    QTimer m_killTimer;
    QTimer m_timeLimit;
    qint64 m_pid = 0;
    bool m_keepsInputOpen = false;
    bool m_finished = false;
    bool m_stopRequested = false;
    std::optional<int> m_exitCode;
};
