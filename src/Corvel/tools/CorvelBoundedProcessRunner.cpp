/*
 * Runs one child process to its end or its time limit and keeps both output streams in memory. The
 * calling thread sleeps on the child's condition variable while a detached waiter, two readers
 * and, if there is input, a writer report into the shared child object under its mutex. An eventfd
 * tells readers and writer that the run is over, and they are joined before the buffers and pipes
 * they use go away. Reaping comes after the last signal, so the group id stays valid until then.
 * Stop arrives through the cancellation object, which sends SIGTERM; the runner's loop sends the
 * later SIGKILL.
 */
#include "CorvelBoundedProcessRunner.h"

#include "CorvelFileURL.h"
#include "CorvelProcessEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// ---- errors -------------------------------------------------------------------

CorvelBoundedProcessError CorvelBoundedProcessError::timedOut(QString executable, double seconds)
{
    CorvelBoundedProcessError error;
    error.m_kind = Kind::timedOut;
    error.m_executable = std::move(executable);
    error.m_seconds = seconds;
    return error;
}

CorvelBoundedProcessError CorvelBoundedProcessError::cancelled()
{
    CorvelBoundedProcessError error;
    error.m_kind = Kind::cancelled;
    return error;
}

CorvelBoundedProcessError CorvelBoundedProcessError::launchFailed(CorvelError underlying)
{
    CorvelBoundedProcessError error;
    error.m_kind = Kind::launchFailed;
    error.m_underlying = std::move(underlying);
    return error;
}

CorvelBoundedProcessError CorvelBoundedProcessError::inputFailed(CorvelError underlying)
{
    CorvelBoundedProcessError error;
    error.m_kind = Kind::inputFailed;
    error.m_underlying = std::move(underlying);
    return error;
}

QString CorvelBoundedProcessError::message() const
{
    switch (m_kind) {
    case Kind::timedOut:
        // The cast drops any fraction: a limit of 30.0 reads as 30, and 2.5 reads as 2.
        return m_executable + QStringLiteral(" did not finish within ") +
               QString::number(static_cast<qint64>(m_seconds)) + QStringLiteral(" seconds.");
    case Kind::cancelled:
        return QStringLiteral("The run was stopped before it started.");
    case Kind::launchFailed:
    case Kind::inputFailed:
        return m_underlying ? m_underlying->localizedDescription() : QString();
    }
    return {};
}

// Time-out and Stop get codes 0 and 1 in this class's own domain. A launch or input failure hands
// on the underlying error unchanged, so its domain and code survive; code 2 stands in only when
// none was recorded.
CorvelError CorvelBoundedProcessError::toCorvelError() const
{
    switch (m_kind) {
    case Kind::timedOut:
        return CorvelError(kDomain, 0, message());
    case Kind::cancelled:
        return CorvelError(kDomain, 1, message());
    case Kind::launchFailed:
    case Kind::inputFailed:
        return m_underlying.value_or(CorvelError(kDomain, 2));
    }
    return {};
}

// ---- the child ------------------------------------------------------------------

// One started child and everything the runner's threads share about it. The
// child is waited for without being reaped (WNOWAIT), so its process id, which
// is also its group's id, stays reserved until the runner is done signalling
// the group; only then is it reaped.
class CorvelBoundedChildProcess {
public:
    // The pid must lead its own process group, because signals are sent to the negated pid; spawn
    // sets that up.
    explicit CorvelBoundedChildProcess(pid_t pid) : m_pid(pid) {}

    // Asks the group to terminate and starts the grace period after which the
    // runner kills it.
    void terminate()
    {
        std::lock_guard lock(m_mutex);
        // An ended child starts no grace period. Descendants it left behind are handled by the
        // drain in run, which uses signalGroup instead.
        if (m_exited || m_reaped) {
            return;
        }
        ::kill(-m_pid, SIGTERM);
        // Only the first request sets the time, so repeating Stop cannot postpone the kill:
        // requests at 0 s and 1.5 s still lead to SIGKILL at 2 s.
        if (!m_stopRequestedAt) {
            m_stopRequestedAt = Clock::now();
        }
        m_changed.notify_all();
    }

    // Unlike terminate, this still signals after the child has exited, as long as it is unreaped.
    // That is how descendants holding the output pipes are reached.
    void signalGroup(int signal)
    {
        std::lock_guard lock(m_mutex);
        if (!m_reaped) {
            ::kill(-m_pid, signal);
        }
    }

    // The waiter thread: blocks until the child has ended.
    void waitForExit()
    {
        siginfo_t info{};
        int result;
        do {
            result = ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT);
        } while (result == -1 && errno == EINTR);
        // The mutex is taken only once waitid has returned; held during the wait, it would block
        // terminate and signalGroup for the child's whole life.
        std::lock_guard lock(m_mutex);
        m_exited = true;
        if (result == -1) {
            m_reaped = true;  // not ours to wait for any more: never signal its id again
            m_status = -SIGKILL;
        } else {
            // For example, exit(3) gives 3, while death by SIGKILL gives -9.
            m_status = info.si_code == CLD_EXITED ? info.si_status : -info.si_status;
            // The runner has already called finish and gone, so nobody else is left to reap the
            // child.
            if (m_abandoned) {
                reapLocked();
            }
        }
        m_changed.notify_all();
    }

    // The runner is done: reaps an ended child now, or leaves it to the waiter.
    void finish()
    {
        std::lock_guard lock(m_mutex);
        if (m_exited) {
            reapLocked();
        } else {
            // Happens when the child outlives even SIGKILL's wait. The waiter thread holds its own
            // shared pointer, so this object lives until it has reaped.
            m_abandoned = true;
        }
    }

    // Guards the mutable fields here, the private ones included. Whoever changes something the
    // runner waits for must also notify m_changed, or the runner sleeps on until its current time
    // limit.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_exited = false;
    int m_status = 0;
    bool m_inputFailed = false;
    std::optional<CorvelError> m_inputError;
    std::optional<Clock::time_point> m_stopRequestedAt;
    int m_readersDone = 0;

private:
    // Call with m_mutex held and only after the child has ended, so that waitpid returns at once.
    // Setting m_reaped under the same lock stops later signals from hitting a reused process id.
    void reapLocked()
    {
        if (!m_reaped) {
            int status = 0;
            while (::waitpid(m_pid, &status, 0) == -1 && errno == EINTR) {
            }
            m_reaped = true;
        }
    }

    const pid_t m_pid;
    bool m_reaped = false;
    bool m_abandoned = false;
};

// ---- cancellation ------------------------------------------------------------

void CorvelProcessCancellation::attach(const std::shared_ptr<CorvelBoundedChildProcess>& process)
{
    bool cancelled;
    {
        // Storing the process and reading the flag under one lock closes the race with cancel:
        // either cancel finds the process here, or this call finds the flag set. The child is
        // terminated in both orders.
        QMutexLocker lock(&m_lock);
        m_process = process;
        cancelled = m_cancelled;
    }
    if (cancelled && process) {
        process->terminate();
    }
}

void CorvelProcessCancellation::detach(const std::shared_ptr<CorvelBoundedChildProcess>& process)
{
    QMutexLocker lock(&m_lock);
    // The comparison keeps the end of one run from clearing a process that another run has
    // attached since.
    if (m_process == process) {
        m_process.reset();
    }
}

void CorvelProcessCancellation::cancel()
{
    std::shared_ptr<CorvelBoundedChildProcess> process;
    std::vector<std::function<void()>> callbacks;
    {
        QMutexLocker lock(&m_lock);
        m_cancelled = true;
        process = m_process;
        // Swapping the list out means each callback runs once even if cancel is called again. They
        // run after the lock is released, so a callback may use this object without deadlock.
        callbacks.swap(m_callbacks);
    }
    if (process) {
        process->terminate();
    }
    for (const auto& callback : callbacks) {
        callback();
    }
}

void CorvelProcessCancellation::whenCancelled(std::function<void()> callback)
{
    {
        QMutexLocker lock(&m_lock);
        if (!m_cancelled) {
            m_callbacks.push_back(std::move(callback));
            return;
        }
    }
    // Stop came earlier, so the callback runs right here on the caller's thread, outside the lock.
    callback();
}

bool CorvelProcessCancellation::isCancelled() const
{
    QMutexLocker lock(&m_lock);
    return m_cancelled;
}

// ---- the run -------------------------------------------------------------------

namespace CorvelBoundedProcessRunner {

namespace {

// One captured stream; every access under its lock.
struct LockedData {
    QMutex lock;
    QByteArray storage;
};

// A file descriptor closed when it goes out of scope.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    // Closes the descriptor held so far before taking over the other's, which is left at -1 and so
    // closes nothing.
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    ~Descriptor() { reset(); }

    int get() const { return m_fd; }
    // Gives up ownership without closing; the caller must close what it gets.
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd = -1)
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

struct Pipe {
    Descriptor read;
    Descriptor write;
};

std::optional<Pipe> makePipe()
{
    int fds[2];
    // O_CLOEXEC is set at creation, leaving no moment in which a child started by another thread
    // could inherit a write end and hold back the end of the stream.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    return Pipe{Descriptor(fds[0]), Descriptor(fds[1])};
}

CorvelError posixError(int code)
{
    return CorvelError(QStringLiteral("NSPOSIXErrorDomain"), code, qt_error_string(code));
}

// Waits until `fd` is ready for `events` or the abort descriptor is signalled;
// false when aborted or on an error of poll itself.
bool waitReady(int fd, short events, int abortFd)
{
    pollfd fds[2] = {{fd, events, 0}, {abortFd, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // Abort is looked at first, so once it is signalled the thread stops even if more data is
        // ready.
        if (fds[1].revents != 0) {
            return false;
        }
        // Any event counts, hang-up and error included; the read or write that follows then
        // reports the end of the stream or the error code.
        if (fds[0].revents != 0) {
            return true;
        }
    }
}

// Reads one stream to its end (or until aborted), each chunk stored before
// the callback sees the whole stream so far.
void readStream(int fd, int abortFd, LockedData& data, const std::function<void(const QByteArray&)>& onChunk)
{
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        if (!waitReady(fd, POLLIN, abortFd)) {
            return;
        }
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        // Zero means that every write end is closed, including those inherited by descendants. The
        // child's exit alone is therefore not enough.
        if (count == 0) {
            return;
        }
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return;
        }
        // The copy is taken under the lock but passed on outside it, so a slow callback does not
        // hold the stream's lock. It does hold up reading, and run joins this thread, so it delays
        // the end of the run too.
        QByteArray copy;
        {
            QMutexLocker lock(&data.lock);
            data.storage.append(buffer.data(), count);
            if (onChunk) {
                copy = data.storage;
            }
        }
        if (onChunk) {
            onChunk(copy);
        }
    }
}

// Writes all of `input`, then closes the pipe. Writing to a child that has
// closed its end must not raise SIGPIPE in the application: the signal is
// blocked on this thread and a pending one is taken back.
std::optional<CorvelError> writeInput(Descriptor pipe, const QByteArray& input, int abortFd)
{
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // The mask is not restored, because this thread exists only for this write.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    ::fcntl(pipe.get(), F_SETFL, ::fcntl(pipe.get(), F_GETFL) | O_NONBLOCK);

    // Since the pipe is non-blocking, a write takes just what fits and the thread returns to poll,
    // where abort can reach it. With 100000 bytes and room for 65536, the first write takes 65536
    // and the other 34464 follow as the child reads. Empty input skips the loop and the child sees
    // the end of input at once.
    qsizetype written = 0;
    while (written < input.size()) {
        if (!waitReady(pipe.get(), POLLOUT, abortFd)) {
            return std::nullopt;  // the run is over; its outcome says why
        }
        const ssize_t count = ::write(pipe.get(), input.constData() + written, size_t(input.size() - written));
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            const int code = errno;
            if (code == EPIPE) {
                // A zero timeout takes back a SIGPIPE that is pending and never waits for one.
                const timespec none{0, 0};
                ::sigtimedwait(&pipeSignal, nullptr, &none);
            }
            return posixError(code);
        }
        written += count;
    }
    // The close is what tells the child its input has ended. Releasing first keeps the destructor
    // from closing the same number again, which by then could belong to another file.
    if (::close(pipe.release()) != 0) {
        return posixError(errno);
    }
    return std::nullopt;
}

std::vector<QByteArray> environmentBlock(const QMap<QString, QString>& overrides)
{
    QProcessEnvironment environment = CorvelProcessEnvironment::scrubbed();
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it) {
        // An override replaces an inherited entry of the same name.
        environment.insert(it.key(), it.value());
    }
    std::vector<QByteArray> block;
    for (const QString& entry : environment.toStringList()) {
        block.push_back(entry.toLocal8Bit());
    }
    return block;
}

// Builds the null-terminated array that argv and envp need. The pointers lead into the given
// strings, which must stay alive and unchanged until posix_spawn has returned.
std::vector<char*> pointers(std::vector<QByteArray>& strings)
{
    std::vector<char*> list;
    list.reserve(strings.size() + 1);
    for (QByteArray& string : strings) {
        list.push_back(string.data());
    }
    list.push_back(nullptr);
    return list;
}

tl::expected<pid_t, CorvelError> spawn(const QString& executable, const QStringList& arguments,
                                       const QString& directory, const QMap<QString, QString>& environment,
                                       int stdinFd, int stdoutFd, int stderrFd)
{
    // Checking both paths first lets the error name the one that is missing; a bare ENOENT from
    // posix_spawn would not tell them apart.
    if (!QFileInfo::exists(executable)) {
        return tl::make_unexpected(CorvelError::fileError(CorvelError::FileNoSuchFile, executable));
    }
    if (!QFileInfo(directory).isDir()) {
        return tl::make_unexpected(CorvelError::fileError(CorvelError::FileNoSuchFile, directory));
    }

    std::vector<QByteArray> argumentStrings{QFile::encodeName(executable)};
    for (const QString& argument : arguments) {
        argumentStrings.push_back(argument.toLocal8Bit());
    }
    std::vector<QByteArray> environmentStrings = environmentBlock(environment);
    std::vector<char*> argv = pointers(argumentStrings);
    std::vector<char*> envp = pointers(environmentStrings);
    const QByteArray path = QFile::encodeName(executable);
    const QByteArray folder = QFile::encodeName(directory);

    // The actions run in the child in the order added. The dup2 calls must precede closefrom,
    // which closes everything from 3 up, the original pipe ends among them.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
    if (stdinFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stdinFd, STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    // Its own process group (so Stop and the time limit reach its
    // descendants too), default signal handling and no blocked signals.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // Group 0 stands for the child's own pid, which makes the group id equal to the pid that run
    // gets back.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);

    pid_t pid = -1;
    const int result = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns its error code directly, so errno is not consulted.
    if (result != 0) {
        if (result == ENOENT) {
            return tl::make_unexpected(CorvelError::fileError(CorvelError::FileNoSuchFile, executable));
        }
        return tl::make_unexpected(posixError(result));
    }
    return pid;
}

}  // namespace

tl::expected<Output, CorvelBoundedProcessError> run(const Launch& launch)
{
    const QString executable = CorvelFileURL::path(launch.executableURL);
    const QString executableName = QFileInfo(executable).fileName();

    std::optional<Pipe> outPipe = makePipe();
    std::optional<Pipe> errPipe = makePipe();
    // Without input this is a present pipe with both descriptors at -1, so an empty optional means
    // only that creating a pipe failed.
    std::optional<Pipe> inPipe = launch.standardInput ? makePipe() : std::optional<Pipe>(Pipe{});
    Descriptor abort(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!outPipe || !errPipe || !inPipe || abort.get() < 0) {
        return tl::make_unexpected(CorvelBoundedProcessError::launchFailed(posixError(errno)));
    }

    // Catches a Stop that came before the launch. One that arrives between here and attach is
    // caught by attach.
    if (launch.cancellation && launch.cancellation->isCancelled()) {
        return tl::make_unexpected(CorvelBoundedProcessError::cancelled());
    }

    const auto pid = spawn(executable, launch.arguments, CorvelFileURL::path(launch.currentDirectoryURL),
                           launch.environment, launch.standardInput ? inPipe->read.get() : -1,
                           outPipe->write.get(), errPipe->write.get());
    if (!pid) {
        return tl::make_unexpected(CorvelBoundedProcessError::launchFailed(pid.error()));
    }
    // The steady clock keeps the limit independent of changes to the system time. With a timeout
    // of 0 the child is still launched, then terminated unless it has already ended.
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(launch.timeout));
    // The parent must drop its copies of the child's ends: an open write end here would keep the
    // readers from ever seeing the end of output, and an open read end would hide from the writer
    // that the child stopped reading.
    outPipe->write.reset();
    errPipe->write.reset();
    inPipe->read.reset();

    auto child = std::make_shared<CorvelBoundedChildProcess>(*pid);
    // Detached, so that a child which cannot be ended does not keep run from returning.
    std::thread([child] { child->waitForExit(); }).detach();
    if (launch.cancellation) {
        launch.cancellation->attach(child);
    }

    // The reader threads hold pointers to these locals, so every path out of run from here on must
    // go through finishRun, which joins them.
    LockedData stdoutData;
    LockedData stderrData;
    const int abortFd = abort.get();
    const auto reader = [child, abortFd](int fd, LockedData* data, std::function<void(const QByteArray&)> onChunk) {
        readStream(fd, abortFd, *data, onChunk);
        std::lock_guard lock(child->m_mutex);
        ++child->m_readersDone;
        child->m_changed.notify_all();
    };
    std::thread stdoutReader(reader, outPipe->read.get(), &stdoutData, launch.onStandardOutput);
    std::thread stderrReader(reader, errPipe->read.get(), &stderrData, std::function<void(const QByteArray&)>());
    std::thread inputWriter;
    if (launch.standardInput) {
        // The writer owns the only write end, so the child sees the end of its input as soon as
        // the writer lets go of it.
        inputWriter = std::thread([child, abortFd, input = *launch.standardInput, pipe = std::move(inPipe->write)]() mutable {
            std::optional<CorvelError> failure = writeInput(std::move(pipe), input, abortFd);
            if (failure) {
                std::lock_guard lock(child->m_mutex);
                child->m_inputFailed = true;
                child->m_inputError = std::move(failure);
                child->m_changed.notify_all();
            }
        });
    }

    // Waits until `done` holds or `until` passes; true when it holds.
    const auto waitFor = [&child](Clock::time_point until, auto done) {
        // The condition is checked with m_mutex held, so it may read the child's fields directly
        // but must not call methods that lock.
        std::unique_lock lock(child->m_mutex);
        return child->m_changed.wait_until(lock, until, [&] { return done(); });
    };
    const auto exited = [&child] { return child->m_exited; };
    const auto readersDone = [&child] { return child->m_readersDone == 2; };
    const auto ended = [&child] { return child->m_exited && child->m_readersDone == 2; };

    // Ends the reader and writer threads (whatever they still wait for is
    // abandoned), then reaps the child.
    const auto finishRun = [&] {
        ::eventfd_write(abortFd, 1);
        // The eventfd is never read, so one write stays visible to all the threads. Do not hold
        // m_mutex here: the readers need it for their last step, and so does finish.
        stdoutReader.join();
        stderrReader.join();
        if (inputWriter.joinable()) {
            inputWriter.join();
        }
        if (launch.cancellation) {
            launch.cancellation->detach(child);
        }
        child->finish();
    };

    // The child runs: until it ends, its input fails, the limit passes, or
    // the grace period after Stop passes (then its group is killed).
    bool killedAfterStop = false;
    for (;;) {
        std::unique_lock lock(child->m_mutex);
        if (child->m_exited || child->m_inputFailed) {
            break;
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            break;
        }
        Clock::time_point until = deadline;
        // Once the kill is sent, the grace time no longer shortens the wait; otherwise the loop
        // would spin on a moment already past.
        if (child->m_stopRequestedAt && !killedAfterStop) {
            const Clock::time_point killAt = *child->m_stopRequestedAt + milliseconds(kStopGraceMilliseconds);
            if (now >= killAt) {
                // signalGroup locks the same non-recursive mutex, so it must be free first.
                lock.unlock();
                child->signalGroup(SIGKILL);
                killedAfterStop = true;
                continue;
            }
            until = std::min(until, killAt);
        }
        child->m_changed.wait_until(lock, until);
    }

    bool inputFailed;
    bool hasExited;
    {
        std::lock_guard lock(child->m_mutex);
        // An input failure counts here only while the child still runs. If it has exited, the
        // branch below reads m_inputError after the writer has been joined.
        inputFailed = child->m_inputFailed && !child->m_exited;
        hasExited = child->m_exited;
    }

    if (hasExited) {
        // Within the limit. Descendants that still hold the pipes get a
        // moment, then the group is killed; what they wrote so far is kept.
        if (!waitFor(Clock::now() + milliseconds(kDrainMilliseconds), readersDone)) {
            child->signalGroup(SIGKILL);
            waitFor(Clock::now() + milliseconds(1000), readersDone);
        }
        finishRun();
        std::optional<CorvelError> inputError;
        int status;
        {
            std::lock_guard lock(child->m_mutex);
            inputError = child->m_inputError;
            status = child->m_status;
        }
        // A failed write outweighs the exit status, and the captured output is not returned.
        if (inputError) {
            return tl::make_unexpected(CorvelBoundedProcessError::inputFailed(*inputError));
        }
        Output output;
        output.exitCode = status;
        {
            QMutexLocker lock(&stdoutData.lock);
            output.stdoutData = stdoutData.storage;
        }
        {
            QMutexLocker lock(&stderrData.lock);
            output.stderrData = stderrData.storage;
        }
        return output;
    }

    // The input failed, or the limit passed: ask the group to terminate,
    // then kill it.
    child->terminate();
    // The waits add up to the longest overrun: 1 s after SIGTERM, 1 s after SIGKILL, then up to 2
    // s below for the streams to end, 4 s in all.
    if (!waitFor(Clock::now() + milliseconds(1000), exited)) {
        child->signalGroup(SIGKILL);
        waitFor(Clock::now() + milliseconds(1000), exited);
    }
    if (inputFailed) {
        finishRun();
        std::lock_guard lock(child->m_mutex);
        return tl::make_unexpected(CorvelBoundedProcessError::inputFailed(child->m_inputError.value_or(posixError(EPIPE))));
    }
    // The child may be gone while descendants that ignored SIGTERM still hold its pipes; this
    // kills them too.
    if (!waitFor(Clock::now() + milliseconds(2000), ended)) {
        child->signalGroup(SIGKILL);
    }
    finishRun();
    return tl::make_unexpected(CorvelBoundedProcessError::timedOut(executableName, launch.timeout));
}

QThreadPool* newThreadPool()
{
    // The pool has no parent, so the caller owns it. A 17th simultaneous run waits in the queue,
    // and a thread idle for 30 seconds ends.
    auto* pool = new QThreadPool;
    pool->setMaxThreadCount(16);
    pool->setExpiryTimeout(30000);
    return pool;
}

}  // namespace CorvelBoundedProcessRunner
