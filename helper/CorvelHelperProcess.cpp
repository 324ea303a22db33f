#include "CorvelHelperProcess.h"

#include "KoLogger.h"

#include <csignal>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

void CorvelHelperProcess::prepareChild(pid_t helper, bool ownSession)
{
    // Runs in the child between fork and exec: only async-signal-safe calls.
    if (ownSession) {
        ::setsid();
    } else {
        ::setpgid(0, 0);
    }
    // A helper that is killed cannot stop its children: they go with it.
    // The helper starts children from its one thread, whose end is the
    // end of the process. A helper that died before this line is no
    // longer the parent.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != helper) {
        ::_exit(kFailedToStartExitCode);
    }
    ::signal(SIGPIPE, SIG_DFL);
    // Only pipes take a size; on anything else (a file, a null device) this fails harmlessly.
    ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, kOutputPipeBytes);
    ::fcntl(STDERR_FILENO, F_SETPIPE_SZ, kOutputPipeBytes);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

CorvelHelperProcess::CorvelHelperProcess(QObject* parent, qsizetype outputLimitBytes)
    : QObject(parent)
    , m_stdout(outputLimitBytes)
    , m_stderr(outputLimitBytes)
{
    m_killTimer.setSingleShot(true);
    m_killTimer.setInterval(kStopGraceMilliseconds);
    connect(&m_killTimer, &QTimer::timeout, this, [this] { signalGroup(SIGKILL); });
    m_timeLimit.setSingleShot(true);
    connect(&m_timeLimit, &QTimer::timeout, this, [this] {
        m_stderr.append(QStringLiteral("\nThe program ran longer than %1 seconds and was stopped.\n")
                            .arg(m_timeLimit.interval() / 1000)
                            .toUtf8());
        stop();
    });

    connect(&m_process, &QProcess::readyReadStandardOutput, this, [this] {
        m_stdout.append(takeAvailable(QProcess::StandardOutput));
        Q_EMIT outputAvailable();
    });
    connect(&m_process, &QProcess::readyReadStandardError, this, [this] {
        m_stderr.append(takeAvailable(QProcess::StandardError));
        Q_EMIT outputAvailable();
    });
    connect(&m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        m_stdout.append(takeAvailable(QProcess::StandardOutput));
        m_stderr.append(takeAvailable(QProcess::StandardError));
        finish(status == QProcess::CrashExit ? -code : code);
    });
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) {
            return;
        }
        m_stderr.append(QStringLiteral("Could not start %1: %2\n").arg(m_process.program(), m_process.errorString()).toUtf8());
        finish(kFailedToStartExitCode);
    });
}

CorvelHelperProcess::~CorvelHelperProcess()
{
    if (!m_finished && m_pid > 0) {
        // The helper is going away: nothing may outlive it unseen.
        m_process.disconnect(this);
        signalGroup(SIGKILL);
        m_process.waitForFinished(1000);
    }
}

void CorvelHelperProcess::start(const Launch& launch)
{
    m_keepsInputOpen = launch.keepsInputOpen;
    m_process.setProgram(launch.program);
    m_process.setArguments(launch.arguments);
    m_process.setWorkingDirectory(launch.workingDirectory);
    m_process.setProcessEnvironment(launch.environment);
    if (!launch.keepsInputOpen) {
        m_process.setStandardInputFile(QProcess::nullDevice());
    }
    const pid_t helper = ::getpid();
    const bool ownSession = launch.ownSession;
    m_process.setChildProcessModifier([helper, ownSession] { prepareChild(helper, ownSession); });
    if (launch.timeLimitMilliseconds > 0) {
        m_timeLimit.setInterval(launch.timeLimitMilliseconds);
        m_timeLimit.start();
    }
    m_process.start();
    m_pid = m_process.processId();
}

QByteArray CorvelHelperProcess::takeAvailable(QProcess::ProcessChannel channel)
{
    // A read of exactly what the process read from the pipe hands over its
    // buffer; readAll() would copy it into a larger one first.
    m_process.setReadChannel(channel);
    return m_process.read(m_process.bytesAvailable());
}

bool CorvelHelperProcess::writeInput(const QByteArray& bytes)
{
    if (m_finished || !m_keepsInputOpen || m_process.state() == QProcess::NotRunning) {
        return false;
    }
    return m_process.write(bytes) == bytes.size();
}

void CorvelHelperProcess::closeInput()
{
    if (m_keepsInputOpen && m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel();
    }
}

void CorvelHelperProcess::stop()
{
    if (m_finished || m_stopRequested) {
        return;
    }
    m_stopRequested = true;
    m_timeLimit.stop();
    signalGroup(SIGTERM);
    m_killTimer.start();
}

void CorvelHelperProcess::signalGroup(int signalNumber) const
{
    // The child made itself the leader of its own group; never signal
    // anything when that is in doubt (a pid of 0 or 1 would reach far more).
    if (m_pid > 1) {
        ::kill(static_cast<pid_t>(-m_pid), signalNumber);
    }
}

void CorvelHelperProcess::finish(std::optional<int> exitCode)
{
    if (m_finished) {
        return;
    }
    m_finished = true;
    m_exitCode = exitCode;
    m_timeLimit.stop();
    if (m_stopRequested) {
        // What the stopped child started goes with it.
        m_killTimer.stop();
        signalGroup(SIGKILL);
    }
    Q_EMIT finished();
}

#include "moc_CorvelHelperProcess.cpp"
