#include "CorvelHelperTerminalSession.h"

#include "CorvelHelperChildEnvironment.h"
#include "CorvelHelperLongPoll.h"
#include "CorvelHelperSessionSignals.h"
#include "KoLogger.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// What a line editor prints when it starts reading a line: ESC [ ? 2 0 0 4 h.
const QByteArray kBracketedPasteOn = QByteArrayLiteral("\x1b[?2004h");
// After the marker: back to the line start and erase it.
const QByteArray kEraseLine = QByteArrayLiteral("\r\x1b[K");

winsize windowSize(int columns, int rows)
{
    winsize size{};
    size.ws_col = static_cast<unsigned short>(std::clamp(columns, 1, 1000));
    size.ws_row = static_cast<unsigned short>(std::clamp(rows, 1, 1000));
    return size;
}

}  // namespace

const QByteArray& CorvelHelperTerminalSession::shellReadyMarker()
{
    static const QByteArray marker = QByteArrayLiteral("__CORVEL_SHELL_READY__");
    return marker;
}

tl::expected<CorvelHelperTerminalSession*, QString> CorvelHelperTerminalSession::start(const Options& options,
                                                                                       QObject* parent)
{
    // Everything the child needs is prepared before fork: between fork and
    // exec only async-signal-safe calls are made.
    QByteArray shellPath = QFile::encodeName(options.shell);
    QByteArray argv0 = QFile::encodeName(QFileInfo(options.shell).fileName());
    if (options.loginShell) {
        argv0.prepend('-');  // how a shell learns that it is a login shell
    }
    const QByteArray directory = QFile::encodeName(options.workingDirectory);
    QList<QByteArray> environment = CorvelHelperChildEnvironment::toEnvironmentBlock(options.environment);
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (QByteArray& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    char* argv[] = {argv0.data(), nullptr};
    winsize size = windowSize(options.columns, options.rows);

    const pid_t helper = ::getpid();
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        return tl::unexpected(QStringLiteral("Could not open a terminal: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    if (pid == 0) {
        // A helper that is killed hangs the terminal up, as a closed terminal
        // does: the shell passes SIGHUP on to its jobs (the warden ends what
        // ignores it).
        ::prctl(PR_SET_PDEATHSIG, SIGHUP);
        if (::getppid() != helper) {
            ::_exit(127);
        }
        ::signal(SIGPIPE, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (::close_range(3, ~0U, 0) != 0) {
            for (int fd = 3; fd < 1024; ++fd) {
                ::close(fd);
            }
        }
        if (::chdir(directory.constData()) != 0) {
            ::_exit(126);
        }
        ::execve(shellPath.constData(), argv, envp.data());
        ::_exit(127);
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    CorvelHelperSessionSignals::registerSession(pid);
    return new CorvelHelperTerminalSession(master, pid, options, parent);
}

CorvelHelperTerminalSession::CorvelHelperTerminalSession(int master, pid_t pid, const Options& options, QObject* parent)
    : QObject(parent)
    , m_id(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
    , m_shell(options.shell)
    , m_workingDirectory(options.workingDirectory)
    , m_master(master)
    , m_pid(pid)
    , m_reads(new CorvelHelperLongPoll(this))
{
    m_touched.start();
    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &CorvelHelperTerminalSession::readAvailable);
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &CorvelHelperTerminalSession::writePending);

    // The shell is not our QProcess: we reap it ourselves.
    m_reapTimer.setInterval(250);
    connect(&m_reapTimer, &QTimer::timeout, this, &CorvelHelperTerminalSession::checkChild);
    m_reapTimer.start();

    m_killTimer.setSingleShot(true);
    m_killTimer.setInterval(kHangupGraceMilliseconds);
    connect(&m_killTimer, &QTimer::timeout, this, [this] {
        // The shell, and the jobs that outlived it or ignored the hang-up.
        CorvelHelperSessionSignals::signalSession(m_pid, SIGKILL);
        if (m_ended) {
            deleteLater();
        }
    });

    m_readyFallback.setSingleShot(true);
    m_readyFallback.setInterval(kShellReadyFallbackMilliseconds);
    connect(&m_readyFallback, &QTimer::timeout, this, [this] {
        if (!m_announced && !m_ended) {
            announceShellReady(m_scan.size());
            m_reads->wakeAll();
        }
    });
    m_readyFallback.start();
}

CorvelHelperTerminalSession::~CorvelHelperTerminalSession()
{
    if (m_pid > 1) {
        CorvelHelperSessionSignals::endSessions({m_pid}, kHangupGraceMilliseconds);
        if (!m_reaped) {
            ::waitpid(m_pid, nullptr, 0);
        }
        CorvelHelperSessionSignals::forgetSession(m_pid);
    }
    if (m_master >= 0) {
        ::close(m_master);
    }
}

void CorvelHelperTerminalSession::hangUp()
{
    CorvelHelperSessionSignals::signalSession(m_pid, SIGHUP);
}

void CorvelHelperTerminalSession::readAvailable()
{
    if (m_master < 0) {
        return;
    }
    QByteArray received;
    char buffer[65536];
    while (received.size() < kReadShareBytes && !m_readingPaused) {
        const ssize_t count = ::read(m_master, buffer, sizeof buffer);
        if (count > 0) {
            received.append(buffer, count);
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count == 0 || (count < 0 && errno != EAGAIN)) {
            // EIO: nothing holds the terminal's other side any more.
            m_terminalClosed = true;
            m_readNotifier->setEnabled(false);
            m_reapTimer.setInterval(20);
        }
        break;
    }
    if (!received.isEmpty()) {
        deliver(received);
    }
}

void CorvelHelperTerminalSession::deliver(const QByteArray& bytes)
{
    if (m_announced) {
        m_output.append(bytes);
    } else {
        m_scan.append(bytes);
        const qsizetype at = m_scan.indexOf(kBracketedPasteOn);
        if (at >= 0) {
            announceShellReady(at);
        } else {
            // Keep back what could be the start of the sequence.
            const qsizetype keep = std::min<qsizetype>(m_scan.size(), kBracketedPasteOn.size() - 1);
            m_output.append(m_scan.left(m_scan.size() - keep));
            m_scan = m_scan.right(keep);
        }
    }
    updateReading();
    m_reads->wakeAll();
}

qint64 CorvelHelperTerminalSession::completeEnd() const
{
    if (m_ended) {
        return m_output.endOffset();
    }
    return m_output.completeEnd();
}

void CorvelHelperTerminalSession::noteRead(qint64 cursor)
{
    m_readCursor = std::max(m_readCursor, cursor);
    updateReading();
}

void CorvelHelperTerminalSession::updateReading()
{
    const bool paused = m_output.endOffset() - m_readCursor > kMaxUnreadBytes;
    if (paused == m_readingPaused) {
        return;
    }
    m_readingPaused = paused;
    if (m_master >= 0 && !m_terminalClosed) {
        m_readNotifier->setEnabled(!paused);
        if (!paused) {
            // What arrived while paused is waiting in the terminal already.
            QMetaObject::invokeMethod(this, &CorvelHelperTerminalSession::readAvailable, Qt::QueuedConnection);
        }
    }
}

void CorvelHelperTerminalSession::announceShellReady(qsizetype at)
{
    m_announced = true;
    m_readyFallback.stop();
    m_output.append(m_scan.left(at));
    m_output.append(shellReadyMarker() + kEraseLine);
    m_output.append(m_scan.mid(at));
    m_scan.clear();
}

std::optional<QString> CorvelHelperTerminalSession::write(const QByteArray& bytes)
{
    if (m_ended || m_disposing) {
        return QStringLiteral("The terminal session has ended.");
    }
    if (m_pendingInput.size() + bytes.size() > kMaxPendingInputBytes) {
        return QStringLiteral("The terminal is not accepting input.");
    }
    m_pendingInput.append(bytes);
    writePending();
    return std::nullopt;
}

void CorvelHelperTerminalSession::writePending()
{
    while (!m_pendingInput.isEmpty() && m_master >= 0) {
        const ssize_t written = ::write(m_master, m_pendingInput.constData(), static_cast<size_t>(m_pendingInput.size()));
        if (written > 0) {
            m_pendingInput.remove(0, written);
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && errno != EAGAIN) {
            m_pendingInput.clear();  // the terminal is gone; its end is reported by the reads
        }
        break;
    }
    if (m_writeNotifier) {
        m_writeNotifier->setEnabled(!m_pendingInput.isEmpty());
    }
}

void CorvelHelperTerminalSession::resize(int columns, int rows)
{
    if (m_master >= 0) {
        const winsize size = windowSize(columns, rows);
        ::ioctl(m_master, TIOCSWINSZ, &size);
    }
}

void CorvelHelperTerminalSession::interrupt()
{
    if (m_master < 0 || m_reaped) {
        return;
    }
    const pid_t group = ::tcgetpgrp(m_master);
    ::kill(group > 1 ? -group : -m_pid, SIGINT);
}

void CorvelHelperTerminalSession::checkChild()
{
    if (m_reaped) {
        return;
    }
    int status = 0;
    const pid_t result = ::waitpid(m_pid, &status, WNOHANG);
    if (result == 0 || (result < 0 && errno == EINTR)) {
        return;
    }
    m_reaped = true;
    if (result == m_pid) {
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    finish();
}

void CorvelHelperTerminalSession::finish()
{
    m_reapTimer.stop();
    m_readyFallback.stop();
    if (m_master >= 0) {
        // What the shell wrote last is still in the terminal; it is taken
        // even past the unread limit, since the terminal closes now.
        m_readingPaused = false;
        readAvailable();
        m_readNotifier->setEnabled(false);
        m_writeNotifier->setEnabled(false);
        ::close(m_master);
        m_master = -1;
    }
    if (!m_scan.isEmpty()) {
        m_output.append(m_scan);
        m_scan.clear();
    }
    m_ended = true;
    m_reads->wakeAll();
    Q_EMIT ended();
    // Jobs still in the session get their SIGKILL when the grace ends (the
    // destructor ends any that are left after that).
    if (m_disposing && (!m_killTimer.isActive() || CorvelHelperSessionSignals::members(m_pid).isEmpty())) {
        m_killTimer.stop();
        deleteLater();
    }
}

void CorvelHelperTerminalSession::closeAndDispose()
{
    if (m_disposing) {
        return;
    }
    m_disposing = true;
    m_reads->wakeAll();
    if (CorvelHelperSessionSignals::members(m_pid).isEmpty()) {
        if (m_ended) {
            deleteLater();
            return;
        }
    } else {
        hangUp();
    }
    m_killTimer.start();
    if (!m_ended) {
        m_reapTimer.setInterval(20);
    }
}

#include "moc_CorvelHelperTerminalSession.cpp"
