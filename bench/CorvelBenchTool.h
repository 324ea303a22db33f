#pragma once

// The standard-tool side of a benchmark and the timing loop both sides use.
#include "CorvelBenchRow.h"
#include "CorvelBenchRatio.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QtGlobal>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// The environment a user's shell starts a standard tool in: PATH and HOME,
// nothing else (no PYTHON*, tool configuration or other variables of the
// shell the benchmark runs from). Pass `variables()` to corvelBenchRunTool.
class CorvelBenchCleanEnvironment {
public:
    CorvelBenchCleanEnvironment()
        : m_entries{"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + qgetenv("HOME").toStdString()}
    {
        for (std::string& entry : m_entries) {
            m_pointers.push_back(entry.data());
        }
        m_pointers.push_back(nullptr);
    }
    CorvelBenchCleanEnvironment(const CorvelBenchCleanEnvironment&) = delete;
    CorvelBenchCleanEnvironment& operator=(const CorvelBenchCleanEnvironment&) = delete;

    char** variables() { return m_pointers.data(); }

private:
    std::vector<std::string> m_entries;
    std::vector<char*> m_pointers;
};

// Runs `argv` (the tool found on PATH) with its standard output read through
// a pipe to the end, in `environment` (this process's by default), its
// standard input the file `input` when one is named; the bytes read, or -1
// when it failed (an exit status above `highestSuccess`).
inline qint64 corvelBenchRunTool(std::vector<char*> argv, char** environment = environ, const char* input = nullptr,
                                 int highestSuccess = 0)
{
    argv.push_back(nullptr);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input) {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input, O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv.front(), &actions, nullptr, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    qint64 total = 0;
    char buffer[65536];
    ssize_t got = 0;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        total += got;
    }
    ::close(pipeFds[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > highestSuccess) {
        return -1;
    }
    return total;
}

// Times `side`, which returns a positive size of what it produced or read;
// `between`, untimed, runs after each turn.
inline void corvelBenchTimeSide(benchmark::State& state, qint64 (*side)(), const char* failure,
                                void (*between)() = nullptr)
{
    for (auto _ : state) {
        const qint64 produced = side();
        if (produced <= 0) {
            state.SkipWithError(failure);
            return;
        }
        benchmark::DoNotOptimize(produced);
        if (between) {
            state.PauseTiming();
            between();
            state.ResumeTiming();
        }
    }
}

// One side of a comparison: its benchmark name, what it runs and the text
// reported when that fails.
struct CorvelBenchSide {
    const char* name;
    qint64 (*run)();
    const char* failure;
};

// Runs every side with Google Benchmark, after taking `ownOption` and its
// value off the command line; the mean real milliseconds of each, in order,
// or none when a side was filtered out or failed (reported above).
inline std::optional<std::vector<double>> corvelBenchRunSides(int argc, char** argv, const char* ownOption,
                                                             const std::vector<CorvelBenchSide>& sides)
{
    std::vector<char*> benchmarkArgs;
    for (int i = 0; i < argc; ++i) {
        if (std::string(argv[i]) == ownOption) {
            ++i;
            continue;
        }
        benchmarkArgs.push_back(argv[i]);
    }
    int benchmarkArgc = int(benchmarkArgs.size());
    benchmark::Initialize(&benchmarkArgc, benchmarkArgs.data());
    for (const CorvelBenchSide& side : sides) {
        benchmark::RegisterBenchmark(side.name, [side](benchmark::State& state) {
            corvelBenchTimeSide(state, side.run, side.failure);
        })->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    CorvelBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::vector<double> times;
    for (const CorvelBenchSide& side : sides) {
        const auto time = reporter.milliseconds(side.name);
        if (!time) {
            return std::nullopt;
        }
        times.push_back(*time);
    }
    return times;
}

// Our side and the tool's side, as above.
inline std::optional<std::pair<double, double>> corvelBenchRunSideBySide(int argc, char** argv, const char* ownOption,
                                                                         CorvelBenchSide ours, CorvelBenchSide tool)
{
    const auto times = corvelBenchRunSides(argc, argv, ownOption, {ours, tool});
    if (!times) {
        return std::nullopt;
    }
    return std::make_pair(times->at(0), times->at(1));
}
