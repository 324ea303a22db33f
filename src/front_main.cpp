// The `corvel` program every start runs, on libc alone: loading Qt Core
// would take longer than all it does. When no Corvel of the user listens,
// it takes the start lock and executes the application (corvel-app beside
// it), which holds the lock until it listens. Everything else (a running
// Corvel to hand over to, another start holding the lock, options on the
// command line, a runtime folder not ready) goes to corvel-handover, which
// settles it with the single instance's own code.
#include "CorvelInstanceStart.h"
#include "CorvelLaunchTrace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The folder of this program, where its two companions lie.
std::string programFolder()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    const std::string self(path, size_t(length));
    return self.substr(0, self.rfind('/'));
}

// Files, folders and links only: options (ours, Qt's, the session
// manager's) are parsed by corvel-handover.
bool opensPlainly(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-')
            return false;
    }
    return true;
}

// The start lock's descriptor when no Corvel listens at the socket and this
// start holds the lock; -1 otherwise. The socket's folder is taken only
// when it is the user's own and closed to others, as the single instance
// takes it.
int lockWhenNoInstance()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (!runtime || !*runtime || ::stat(runtime, &info) != 0 || !S_ISDIR(info.st_mode))
        return -1;
    const std::string folder = std::string(runtime) + "/corvel";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return -1;
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) != 0)
        return -1;
    const std::string socketPath = folder + "/" + CORVEL_INSTANCE_SOCKET_NAME;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());

    const int lock = ::open((socketPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0)
        return -1;
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        ::close(lock);
        return -1;
    }
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        ::close(lock);
        return -1;
    }
    const int connected = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int connectError = errno;
    ::close(socket);
    // Nothing there, or a socket nobody listens on (a Corvel that crashed).
    if (connected != 0 && (connectError == ENOENT || connectError == ECONNREFUSED))
        return lock;
    ::close(lock);
    return -1;
}

int execute(const std::string& program, char** argv)
{
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "corvel: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 127;
}

}  // namespace

int main(int argc, char* argv[])
{
    CorvelLaunchTrace::markOrigin();
    const std::string folder = programFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "corvel: cannot find its own program: %s\n", std::strerror(errno));
        return 127;
    }
    if (opensPlainly(argc, argv)) {
        const int lock = lockWhenNoInstance();
        // The lock stays open across the exec; the application's claim takes it over.
        if (lock >= 0 && ::fcntl(lock, F_SETFD, 0) == 0 &&
            ::setenv(CorvelInstanceStart::kLockVariable, std::to_string(lock).c_str(), 1) == 0) {
            CorvelLaunchTrace::step("corvel: no running instance, executing corvel-app");
            return execute(folder + "/corvel-app", argv);
        }
        if (lock >= 0)
            ::close(lock);
    }
    CorvelLaunchTrace::step("corvel: executing corvel-handover");
    return execute(folder + "/corvel-handover", argv);
}
