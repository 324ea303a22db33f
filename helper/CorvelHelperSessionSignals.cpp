#include "CorvelHelperSessionSignals.h"

#include <QByteArray>
#include <QSet>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace CorvelHelperSessionSignals {
namespace {

// The session and state fields of /proc/<pid>/stat: "pid (comm) S ppid pgrp session …";
// comm may hold spaces and parentheses, so the fields are counted from the last ")".
bool readStat(pid_t pid, pid_t& session, char& state)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0) {
        return false;
    }
    buffer[n] = '\0';
    const char* close = std::strrchr(buffer, ')');
    int ppid = 0;
    int group = 0;
    int sid = 0;
    if (!close || std::sscanf(close + 1, " %c %d %d %d", &state, &ppid, &group, &sid) != 4) {
        return false;
    }
    session = pid_t(sid);
    return true;
}

qint64 monotonicMilliseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// ---- The helper's side of the warden -------------------------------------------

bool g_wardenEnabled = false;
pid_t g_warden = 0;
int g_wardenPipe = -1;
QSet<pid_t> g_registered;

bool startWarden()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    // Made before the fork: the helper runs threads, so the child may only
    // make async-signal-safe calls until it executes the warden.
    static char program[] = "/proc/self/exe";
    static char name[] = "corvel-helper";
    static char option[] = "--session-warden";
    char* const arguments[] = {name, option, nullptr};
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (child == 0) {
        ::dup2(fds[0], STDIN_FILENO);  // dup2 clears close-on-exec
        if (::close_range(3, ~0U, 0) != 0) {
            for (int fd = 3; fd < 1024; ++fd) {
                ::close(fd);
            }
        }
        // A group of its own: a signal to the helper's group must not end
        // the one process that cleans up after it.
        ::setpgid(0, 0);
        ::signal(SIGHUP, SIG_IGN);
        ::signal(SIGINT, SIG_IGN);
        ::signal(SIGPIPE, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv(program, arguments);
        ::_exit(127);
    }
    ::close(fds[0]);
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    g_warden = child;
    g_wardenPipe = fds[1];
    return true;
}

bool tell(char kind, pid_t session)
{
    char line[32];
    const int length = std::snprintf(line, sizeof line, "%c%d\n", kind, int(session));
    for (;;) {
        const ssize_t n = ::write(g_wardenPipe, line, size_t(length));
        if (n == length) {
            return true;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return false;
    }
}

// Tells the warden, starting one (again, with every session known) when
// none answers.
void tellWarden(char kind, pid_t session)
{
    if (!g_wardenEnabled) {
        return;
    }
    if (g_wardenPipe >= 0 && tell(kind, session)) {
        return;
    }
    if (g_wardenPipe >= 0) {
        ::close(std::exchange(g_wardenPipe, -1));
        ::waitpid(std::exchange(g_warden, 0), nullptr, WNOHANG);
    }
    if (g_registered.isEmpty() || !startWarden()) {
        return;
    }
    for (const pid_t known : std::as_const(g_registered)) {
        tell('+', known);
    }
}

}  // namespace

QList<pid_t> members(pid_t session)
{
    QList<pid_t> found;
    if (session <= 1) {
        return found;
    }
    DIR* proc = ::opendir("/proc");
    if (!proc) {
        return found;
    }
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 1 || *end != '\0') {
            continue;
        }
        pid_t sid = 0;
        char state = 0;
        if (readStat(pid_t(pid), sid, state) && sid == session && state != 'Z' && state != 'X') {
            found.append(pid_t(pid));
        }
    }
    ::closedir(proc);
    return found;
}

int signalSession(pid_t session, int signalNumber)
{
    const QList<pid_t> found = members(session);
    for (const pid_t pid : found) {
        ::kill(pid, signalNumber);
        // As a hang-up does: a stopped job is continued to see its SIGHUP.
        if (signalNumber == SIGHUP) {
            ::kill(pid, SIGCONT);
        }
    }
    return int(found.size());
}

void endSessions(const QList<pid_t>& sessions, int graceMilliseconds)
{
    const auto anyLeft = [&sessions] {
        for (const pid_t session : sessions) {
            if (!members(session).isEmpty()) {
                return true;
            }
        }
        return false;
    };
    for (const pid_t session : sessions) {
        signalSession(session, SIGHUP);
    }
    const qint64 deadline = monotonicMilliseconds() + graceMilliseconds;
    while (anyLeft() && monotonicMilliseconds() < deadline) {
        const timespec pause{0, 20 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    for (const pid_t session : sessions) {
        signalSession(session, SIGKILL);
    }
}

void enableWarden()
{
    g_wardenEnabled = true;
}

void registerSession(pid_t session)
{
    g_registered.insert(session);
    tellWarden('+', session);
}

void forgetSession(pid_t session)
{
    if (g_registered.remove(session) && g_wardenPipe >= 0) {
        tell('-', session);
    }
}

bool isWardenCommand(int argc, char* argv[])
{
    return argc == 2 && std::strcmp(argv[1], "--session-warden") == 0;
}

int runWarden(int graceMilliseconds)
{
    QSet<pid_t> sessions;
    QByteArray pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;  // the helper has gone, however it ended
        }
        pending.append(buffer, n);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            bool ok = false;
            const pid_t session = pid_t(line.mid(1).toInt(&ok));
            if (!ok || session <= 1) {
                continue;
            }
            if (line.startsWith('+')) {
                sessions.insert(session);
            } else if (line.startsWith('-')) {
                sessions.remove(session);
            }
        }
    }
    if (!sessions.isEmpty()) {
        endSessions(QList<pid_t>(sessions.cbegin(), sessions.cend()), graceMilliseconds);
    }
    return 0;
}

}  // namespace CorvelHelperSessionSignals
