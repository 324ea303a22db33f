// The helper client against the real corvel-helper on a private socket:
//  - "v1/status" round trips per second through CorvelExternalHelperClient,
//    anchored by the same request and reply (the same frames, the same
//    helper) over a bare blocking Unix socket: frame, write, wait, decode;
//  - the throughput of a streamed run's output read (start, long-poll reads,
//    close) of a script file, anchored by a user's shell pipe reading the
//    same script's output: `python3 bench.py | cat > /dev/null` from a clean
//    environment (no PYTHONUNBUFFERED or other PYTHON* variable), timed to
//    the pipe's end.
//
// Each iteration times one exchange of each side in turns, so a change of
// load on the machine reaches both alike; the rates come from the summed
// times. The helper itself is started from the same clean environment.
//
//   bench_helper [google benchmark options]
#include "CorvelBenchRow.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelProcessMemory.h"
#include "CorvelXPCWire.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

namespace {

using Client = CorvelExternalHelperClient;

// Below the helper's 8 MiB per stream; CORVEL_BENCH_KIB sets another size (1 for the fixed costs alone).
const qint64 kRunOutputBytes = 1024 * qEnvironmentVariableIntValue("CORVEL_BENCH_KIB") ?: 6 * 1024 * 1024;
const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kScriptName = QStringLiteral("bench.py");
const QString kProgram = QStringLiteral(
    "import sys\n"
    "line = 'x' * 1023 + '\\n'\n"
    "for _ in range(%1):\n"
    "    sys.stdout.write(line)\n").arg(kRunOutputBytes / 1024);

QString g_socketPath;
QString g_projectPath;
std::unique_ptr<Client> g_client;

// What a user's login shell would start with: only PATH and HOME.
QStringList cleanEnvironment()
{
    return {QStringLiteral("PATH=/usr/bin:/bin"), QStringLiteral("HOME=") + qEnvironmentVariable("HOME")};
}

// Runs `/bin/sh -c command` in the project folder from the clean
// environment, waiting for its end; whether it exited 0.
bool runShell(const QByteArray& command)
{
    std::vector<QByteArray> environment;
    for (const QString& entry : cleanEnvironment()) {
        environment.push_back(entry.toLocal8Bit());
    }
    std::vector<char*> envp;
    for (QByteArray& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    QByteArray shell("/bin/sh");
    QByteArray option("-c");
    QByteArray text = command;
    char* argv[] = {shell.data(), option.data(), text.data(), nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addchdir_np(&actions, QFile::encodeName(g_projectPath).constData());
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, shell.constData(), &actions, nullptr, argv, envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Both sides of a figure, measured in turns within each iteration (ours, then
// the anchor, then the other way round) so that a change of load on the
// machine reaches both alike. The summed seconds of each side.
struct PairedTimes {
    double ours = 0;
    double anchor = 0;
    qint64 rounds = 0;
};
PairedTimes g_status;
PairedTimes g_runOutput;

template <typename Ours, typename Anchor>
void timeInTurns(benchmark::State& state, PairedTimes& times, Ours ours, Anchor anchor)
{
    using Clock = std::chrono::steady_clock;
    times = {};
    for (auto _ : state) {
        const bool oursFirst = times.rounds % 2 == 0;
        for (int side = 0; side < 2; ++side) {
            const bool isOurs = (side == 0) == oursFirst;
            const Clock::time_point start = Clock::now();
            const char* failure = isOurs ? ours() : anchor();
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (failure) {
                state.SkipWithError(failure);
                return;
            }
            (isOurs ? times.ours : times.anchor) += seconds;
        }
        ++times.rounds;
    }
}

void BM_StatusRoundTrip(benchmark::State& state)
{
    QLocalSocket socket;
    socket.connectToServer(g_socketPath);
    if (!socket.waitForConnected(2000)) {
        state.SkipWithError("cannot connect");
        return;
    }
    CorvelXPCWire::FrameReader reader;
    const auto client = []() -> const char* {
        return QCoro::waitFor(g_client->fetchStatus()) ? nullptr : "the helper did not answer the client";
    };
    // The same request and reply frames over a blocking socket: frame,
    // write, wait, decode.
    const auto bare = [&]() -> const char* {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        socket.write(CorvelXPCWire::encodeRequest({id, QStringLiteral("GET"), QStringLiteral("/v1/status"), {}}));
        std::optional<QByteArray> payload;
        while (!(payload = reader.next())) {
            if (!socket.waitForReadyRead(2000)) {
                return "no reply on the bare socket";
            }
            reader.append(socket.readAll());
        }
        const auto reply = CorvelXPCWire::decodeReply(*payload);
        return reply && reply->id == id && reply->status == 200 ? nullptr : "a wrong reply on the bare socket";
    };
    timeInTurns(state, g_status, client, bare);
}

void BM_RunOutputRead(benchmark::State& state)
{
    const auto client = []() -> const char* {
        qint64 delivered = 0;
        Client::RunRequestConfiguration configuration;
        configuration.scriptRelativePath = kScriptName;
        const auto result = QCoro::waitFor(g_client->runPythonStreaming(
            kProgram, QUrl::fromLocalFile(g_projectPath), kScriptName, configuration, true, kPython,
            [&](const QString& text) { delivered += text.size(); }, {}));
        if (!result) {
            return "the streamed run failed";
        }
        return result->first.size() == kRunOutputBytes && delivered == kRunOutputBytes ? nullptr : "short output";
    };
    const QByteArray pipeline = "python3 " + kScriptName.toUtf8() + " | cat > /dev/null";
    const auto pipe = [&]() -> const char* { return runShell(pipeline) ? nullptr : "the shell pipe failed"; };
    timeInTurns(state, g_runOutput, client, pipe);
}

BENCHMARK(BM_StatusRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(4.0)->UseRealTime();
BENCHMARK(BM_RunOutputRead)->Unit(benchmark::kMillisecond)->MinTime(6.0)->UseRealTime();

bool waitForHelper()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (QCoro::waitFor(g_client->fetchStatus())) {
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    // As the application's main does first: the megabyte-sized replies'
    // buffers come from the heap and are kept for the next reply.
    CorvelProcessMemory::keepFreedBlocksForReuse();
    QCoreApplication app(argc, argv);
    QTemporaryDir runtime;
    QTemporaryDir project;
    if (!runtime.isValid() || !project.isValid()) {
        std::fprintf(stderr, "bench_helper: no temporary folder\n");
        return 1;
    }
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    g_socketPath = runtime.filePath(QStringLiteral("helper.sock"));
    g_projectPath = project.path();
    QFile script(project.filePath(kScriptName));
    if (!script.open(QIODevice::WriteOnly) || script.write(kProgram.toUtf8()) < 0) {
        std::fprintf(stderr, "bench_helper: cannot write the script\n");
        return 1;
    }
    script.close();
    // The pipe's side is timed without counting; its size is checked once here.
    if (!runShell("test \"$(python3 " + kScriptName.toUtf8() + " | wc -c)\" -eq " + QByteArray::number(kRunOutputBytes))) {
        std::fprintf(stderr, "bench_helper: the script does not write %lld bytes\n", static_cast<long long>(kRunOutputBytes));
        return 1;
    }

    QProcess helper;
    helper.setProgram(QString::fromUtf8(CORVEL_HELPER_EXECUTABLE));
    helper.setArguments({QStringLiteral("--socket"), g_socketPath});
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.setEnvironment(cleanEnvironment());
    helper.start();
    if (!helper.waitForStarted(10000)) {
        std::fprintf(stderr, "bench_helper: cannot start corvel-helper\n");
        return 1;
    }
    g_client = std::make_unique<Client>(g_socketPath);
    if (!waitForHelper()) {
        std::fprintf(stderr, "bench_helper: corvel-helper does not answer\n");
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    if (g_status.rounds > 0) {
        const double client = static_cast<double>(g_status.rounds) / g_status.ours;
        const double bare = static_cast<double>(g_status.rounds) / g_status.anchor;
        std::printf("\n\"v1/status\" round trips per second: client %.0f, bare socket %.0f; client/bare %.2f\n", client,
                    bare, client / bare);
    }
    if (g_runOutput.rounds > 0) {
        const double mebibytes = static_cast<double>(kRunOutputBytes) * static_cast<double>(g_runOutput.rounds) / 1048576.0;
        const double client = mebibytes / g_runOutput.ours;
        const double pipe = mebibytes / g_runOutput.anchor;
        std::printf("run output read: client %.1f MiB/s, pipe %.1f MiB/s; client/pipe %.2f\n", client, pipe,
                    client / pipe);
        CorvelBench::row("helper streamed output read", "a pipe", CorvelBench::figure(client, "MiB/s"),
                         CorvelBench::figure(pipe, "MiB/s"), client / pipe, ">= 0.8x", client >= 0.8 * pipe);
        // For reference, the pipe with the program unbuffered, as the helper
        // runs every program (so that its output shows as it is printed):
        // a write per line, which is where the client's rate ends.
        const QByteArray unbuffered = "PYTHONUNBUFFERED=1 python3 " + kScriptName.toUtf8() + " | cat > /dev/null";
        const auto start = std::chrono::steady_clock::now();
        bool ran = true;
        for (qint64 round = 0; round < g_runOutput.rounds && ran; ++round) {
            ran = runShell(unbuffered);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (ran) {
            std::printf("reference: the pipe with python3 unbuffered %.1f MiB/s; client/that %.2f\n", mebibytes / seconds,
                        client / (mebibytes / seconds));
        }
    }

    g_client.reset();
    helper.terminate();
    if (!helper.waitForFinished(10000)) {
        helper.kill();
        helper.waitForFinished(5000);
    }
    return 0;
}
