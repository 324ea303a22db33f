// The Git status of a generated repository (20,000 tracked files, 1,000 of
// them modified, 1,000 untracked files) through the client's `gitStatus`
// and the real corvel-helper on a private socket, against
// `git status --porcelain=v1 -z` run directly from a clean environment (only
// PATH and HOME) with its output read to the end. Both sides warm, in turns
// (so a change of load reaches both alike); the medians and their ratio.
//
//   bench_git_status [rounds]
#include "CorvelBenchRow.h"
#include "CorvelExternalHelperClient.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The counts depend on each other: kModified must divide kFiles for an even stride (20000 / 1000 =
// 20), and at 100 files a folder there are 200 folders, the number the untracked files are spread
// over.
constexpr int kFiles = 20000;
constexpr int kModified = 1000;
constexpr int kUntracked = 1000;

// GIT_CONFIG_GLOBAL is read at the time of the call, so main has to set it first; it gives git the
// user name and email that the commit needs.
std::vector<QByteArray> cleanEnvironment()
{
    return {QByteArrayLiteral("PATH=/usr/bin:/bin"), "HOME=" + qgetenv("HOME"),
            "GIT_CONFIG_GLOBAL=" + qgetenv("GIT_CONFIG_GLOBAL")};
}

// Runs git with `arguments` in `folder` from the clean environment and reads
// its stdout to the end; the bytes read, or -1.
qint64 runGit(const QString& folder, const QList<QByteArray>& arguments)
{
    std::vector<QByteArray> environment = cleanEnvironment();
    std::vector<char*> envp;
    // envp, like argv below, holds pointers into the byte arrays, so those containers must stay
    // alive and unchanged until the spawn returns.
    for (QByteArray& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    QList<QByteArray> words{QByteArrayLiteral("git")};
    words += arguments;
    std::vector<char*> argv;
    for (QByteArray& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addchdir_np(&actions, QFile::encodeName(folder).constData());
    ::posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    ::posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    pid_t pid = 0;
    // The name is looked up in this process's PATH, not in the one passed through envp. Failure
    // comes back as an error number.
    const int spawned = ::posix_spawnp(&pid, "git", &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    qint64 total = 0;
    char buffer[65536];
    ssize_t got = 0;
    // A read returns 0 only once every write end is closed: the parent's copy was closed just
    // above, the child's go when git exits.
    while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
        total += got;
    }
    ::close(pipeEnds[0]);
    int status = 0;
    // The spawn result is tested first because pid is still 0 if nothing started, and waitpid with
    // 0 would wait for any child of the process group.
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return total;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Sorts its own copy, so the caller keeps its order. An even count gives the upper of the two
// middle values: of 4, the third smallest.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Fewer than 3 rounds, or an argument that is not a number (atoi gives 0), becomes 3.
    const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 15;
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("gitconfig"));
    writeFile(config, "[user]\n\tname = Bench\n\temail = bench@example.invalid\n[init]\n\tdefaultBranch = main\n");
    qputenv("GIT_CONFIG_GLOBAL", config.toUtf8());
    const QString repo = folder.filePath(QStringLiteral("repo"));
    for (int index = 0; index < kFiles; ++index) {
        const QString dir = repo + QStringLiteral("/pkg%1").arg(index / 100);
        // The first file of each hundred makes the folder, since writeFile cannot: file 250 goes
        // to pkg2, made at 200. The first mkpath also makes the repository folder that runGit
        // changes into.
        if (index % 100 == 0) {
            QDir().mkpath(dir);
        }
        writeFile(dir + QStringLiteral("/module%1.py").arg(index), QByteArray("value = ") + QByteArray::number(index) + "\n");
    }
    // These commands are quiet, so 0 bytes is success here and only a negative result is a
    // failure.
    if (runGit(repo, {"init", "-q"}) < 0 || runGit(repo, {"add", "-A"}) < 0 ||
        runGit(repo, {"commit", "-q", "-m", "files"}) < 0) {
        std::fprintf(stderr, "could not make the repository\n");
        return 1;
    }
    for (int index = 0; index < kModified; ++index) {
        // Index 7 gives file 140, pkg1/module140.py. The new text is 15 bytes and a committed one
        // at most 14, so each of these files really differs.
        const int file = index * (kFiles / kModified);
        writeFile(repo + QStringLiteral("/pkg%1/module%2.py").arg(file / 100).arg(file), "changed = True\n");
    }
    for (int index = 0; index < kUntracked; ++index) {
        // Index 437 goes to pkg37. Every folder already holds tracked files, so git lists each new
        // file by itself instead of folding them into one folder entry, and the expected count
        // holds.
        writeFile(repo + QStringLiteral("/pkg%1/new%2.py").arg(index % 200).arg(index), "new = True\n");
    }

    // The helper, started from the same clean environment.
    const QString socket = folder.filePath(QStringLiteral("helper.sock"));
    // Declared after the temporary folder and so destroyed before it: on an early return the
    // QProcess destructor kills the helper before its socket and repository are removed.
    QProcess helper;
    QProcessEnvironment environment;
    for (const QByteArray& entry : cleanEnvironment()) {
        const qsizetype equals = entry.indexOf('=');
        environment.insert(QString::fromUtf8(entry.left(equals)), QString::fromUtf8(entry.mid(equals + 1)));
    }
    helper.setProcessEnvironment(environment);
    helper.start(QStringLiteral(CORVEL_HELPER_EXECUTABLE), {QStringLiteral("--socket"), socket});
    bool ready = false;
    // A refused connection returns at once, so the sleep sets the pace: about 5 seconds in all, up
    // to 15 if each connect uses its full 100 ms.
    for (int attempt = 0; attempt < 100 && !ready; ++attempt) {
        QLocalSocket probe;
        probe.connectToServer(socket);
        ready = probe.waitForConnected(100);
        if (!ready) {
            QThread::msleep(50);
        }
    }
    if (!ready) {
        std::fprintf(stderr, "the helper did not start\n");
        return 1;
    }
    CorvelExternalHelperClient client(socket);
    const QUrl project = QUrl::fromLocalFile(repo);
    const QList<QByteArray> direct{"status", "--porcelain=v1", "-z", "--untracked-files=normal"};

    // Warm: the index refreshed and both sides' files in the page cache.
    for (int warm = 0; warm < 2; ++warm) {
        const auto changes = QCoro::waitFor(client.gitStatus(project));
        // Checking for exactly 2000 entries shows that the helper reports both kinds of change
        // before anything is timed.
        if (!changes || changes->size() != kModified + kUntracked) {
            std::fprintf(stderr, "unexpected status through the helper: %s\n",
                         changes ? qPrintable(QString::number(changes->size())) : qPrintable(changes.error().message()));
            return 1;
        }
        runGit(repo, direct);
    }
    std::vector<double> ours;
    std::vector<double> anchor;
    for (int round = 0; round < rounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            // Even rounds run the helper first, odd rounds git: in round 1, side 0 compares true
            // with false and picks git.
            const bool isOurs = (side == 0) == (round % 2 == 0);
            const Clock::time_point start = Clock::now();
            // With 2000 changes, empty output from git counts as a failure. Its time includes
            // starting the process, while the helper is already running.
            const bool ok = isOurs ? bool(QCoro::waitFor(client.gitStatus(project))) : runGit(repo, direct) > 0;
            const double milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (!ok) {
                std::fprintf(stderr, "a status failed\n");
                return 1;
            }
            (isOurs ? ours : anchor).push_back(milliseconds);
        }
    }
    helper.terminate();
    helper.waitForFinished(5000);
    const double oursMedian = median(ours);
    const double anchorMedian = median(anchor);
    std::printf("gitStatus through corvel-helper   median %8.2f ms (%d rounds)\n", oursMedian, rounds);
    std::printf("git status --porcelain=v1 -z      median %8.2f ms\n", anchorMedian);
    std::printf("ratio %.2f (goal <= 1.30)\n", anchorMedian > 0 ? oursMedian / anchorMedian : 0.0);
    CorvelBench::timeRow("Git status of 20,000 files through the helper", "git status --porcelain=v1 -z", oursMedian,
                         anchorMedian, 1.3);
    return 0;
}
