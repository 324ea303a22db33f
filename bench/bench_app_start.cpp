// A start of `corvel` with no project to the launcher on screen, against a
// bare QApplication showing an empty window of the same size. Both run from
// the same private home (no user setting read or written; nothing to
// reopen), without the PYTHON* variables of this shell, on the offscreen
// platform unless QT_QPA_PLATFORM names one; each prints "shown" once its
// first frame is painted, and the time to that line is what is measured
// (the exit after it is not).
//
//   bench_app_start [google benchmark options]
#include "CorvelBenchRatio.h"
#include "CorvelBenchSupport.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray g_corvel = CORVEL_EXECUTABLE;
QByteArray g_bare = CORVEL_BARE_PROGRAM;

// Starts `program`; the seconds until it printed "shown", or a negative
// number when it never did or did not end with status 0.
double secondsToShown(QByteArray program)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // The platform plugin's notes would mix with the report.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    QElapsedTimer clock;
    clock.start();
    const int spawned = ::posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    QByteArray out;
    double seconds = -1;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        out.append(buffer, got);
        if (seconds < 0 && out.contains("shown\n"))
            seconds = double(clock.nsecsElapsed()) / 1e9;
    }
    ::close(pipeFds[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return seconds;
}

void timeStart(benchmark::State& state, const QByteArray& program)
{
    for (auto _ : state) {
        const double seconds = secondsToShown(program);
        if (seconds <= 0) {
            state.SkipWithError("the program did not show its window");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    CorvelBench::usePrivateHome(root.path(), {});
    CorvelBench::dropPythonVariables();
    qputenv("CORVEL_EXIT_WHEN_SHOWN", "1");
    // The first start makes the application's folders: not measured.
    if (secondsToShown(g_corvel) <= 0 || secondsToShown(g_bare) <= 0) {
        std::fprintf(stderr, "bench_app_start: a warm-up start did not show its window\n");
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    const char* ours = "Start/corvel to the launcher shown";
    const char* bare = "Start/bare QApplication to an empty window shown";
    benchmark::RegisterBenchmark(ours, [](benchmark::State& state) { timeStart(state, g_corvel); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark(bare, [](benchmark::State& state) { timeStart(state, g_bare); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    CorvelBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto oursTime = reporter.milliseconds(ours);
    const auto bareTime = reporter.milliseconds(bare);
    if (!oursTime || !bareTime)
        return 0;
    std::printf("\nstart to window shown: corvel's launcher %.1f ms, bare QApplication %.1f ms, ratio %.2fx "
                "(goal: within 2x)\n",
                *oursTime, *bareTime, *oursTime / *bareTime);
    return 0;
}
