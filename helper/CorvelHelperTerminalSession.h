#pragma once

#include "CorvelHelperOutputBuffer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QTimer>

#include <tl/expected.hpp>

#include <optional>

#include <sys/types.h>

class CorvelHelperLongPoll;
class QSocketNotifier;

// One shell on a pseudo-terminal. Its output is kept with absolute cursors;
// before the shell's line editor first switches bracketed paste on (its
// first prompt), the session writes the shell-ready marker into the output,
// followed by a carriage return and an erase-line so that a terminal view
// shows nothing of it.
class CorvelHelperTerminalSession : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString shell;
        bool loginShell = false;
        QString workingDirectory;
        int columns = 80;
        int rows = 24;
        QProcessEnvironment environment;
    };

    static constexpr qsizetype kMaxPendingInputBytes = 1024 * 1024;
    // A shell whose line editor never enables bracketed paste is announced after this long.
    static constexpr int kShellReadyFallbackMilliseconds = 3000;
    static constexpr int kHangupGraceMilliseconds = 2000;
    // Past this much output the client has not read, the session stops
    // reading the terminal: the program writing waits, nothing is dropped.
    static constexpr qsizetype kMaxUnreadBytes = 4 * 1024 * 1024;
    // The most read from the terminal per wake-up: while it reads, the
    // helper answers nothing, so a client waiting for its next reply waits
    // this long (and one busy shell cannot starve the others).
    static constexpr qsizetype kReadShareBytes = 64 * 1024;

    static const QByteArray& shellReadyMarker();

    static tl::expected<CorvelHelperTerminalSession*, QString> start(const Options& options, QObject* parent);
    ~CorvelHelperTerminalSession() override;

    QString id() const { return m_id; }
    QString shell() const { return m_shell; }
    QString workingDirectory() const { return m_workingDirectory; }

    // The shell has exited and all its output has been collected.
    bool hasEnded() const { return m_ended; }
    std::optional<int> exitCode() const { return m_exitCode; }
    const CorvelHelperOutputBuffer& output() const { return m_output; }
    // Where the output a reader may take now ends: before a UTF-8 character
    // whose last bytes have not arrived yet (all of it once the shell has ended).
    qint64 completeEnd() const;
    // The client has read everything before `cursor`; reading the terminal
    // resumes once the unread output is small again.
    void noteRead(qint64 cursor);
    bool isReadingPaused() const { return m_readingPaused; }
    CorvelHelperLongPoll* reads() const { return m_reads; }
    QElapsedTimer& touched() { return m_touched; }

    // A sentence when the bytes cannot be taken; none when they were queued.
    std::optional<QString> write(const QByteArray& bytes);
    void resize(int columns, int rows);
    // SIGINT to the terminal's foreground process group.
    void interrupt();
    // Hangs up the session as a closed terminal does: SIGHUP to each of its
    // processes (the shell and its jobs, background ones included), SIGKILL
    // to whatever of it is left after a grace period; deletes the session
    // once they are gone. Destroying a session does the same, waiting.
    void closeAndDispose();
    // SIGHUP (and SIGCONT) to every process of the session.
    void hangUp();
    pid_t sessionLeader() const { return m_pid; }

Q_SIGNALS:
    void ended();

private:
    CorvelHelperTerminalSession(int master, pid_t pid, const Options& options, QObject* parent);

    void readAvailable();
    // Stops or resumes reading the terminal by the unread amount.
    void updateReading();
    void writePending();
    void deliver(const QByteArray& bytes);
    void announceShellReady(qsizetype at);
    void checkChild();
    void finish();

    QString m_id;
    QString m_shell;
    QString m_workingDirectory;
    int m_master = -1;
    pid_t m_pid = 0;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QTimer m_reapTimer;
    QTimer m_killTimer;
    QTimer m_readyFallback;
    CorvelHelperOutputBuffer m_output;
    CorvelHelperLongPoll* m_reads = nullptr;
    QByteArray m_pendingInput;
    QByteArray m_scan;  // output held back while looking for the first prompt
    QElapsedTimer m_touched;
    std::optional<int> m_exitCode;
    bool m_announced = false;
    bool m_reaped = false;
    bool m_ended = false;
    bool m_disposing = false;
    bool m_readingPaused = false;
    bool m_terminalClosed = false;  // the terminal's other side is gone
    qint64 m_readCursor = 0;
};
