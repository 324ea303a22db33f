// (a) Start to finish of an empty script in the embedded interpreter (a
// piped run, as the Run action makes it: pipes, writers, input override,
// Python thread, output read to the end), measured side by side with
// `python3 -c pass` as a child process in one run.
// (b) A script that prints 50 MB run as the project window runs it (the
// window's Run of a workspace model on the project folder, the application's
// runner, output into the model's run output and the Run surface showing
// it), side by side with `python3 script.py > /dev/null` run from a clean
// environment (`env -i PATH=/usr/bin:/bin HOME=$HOME`), as a user runs it; and
// the longest the UI thread was held up meanwhile.
//
//   bench_embedded_run [google benchmark options]
//
// The interpreter is started once before timing, as the application starts
// it at launch; in (a) the child gets the environment every child of the
// application gets, without the embedded interpreter's variables.
#include "CorvelRunController.h"
#include "CRVTExe.h"
#include "CorvelBenchRatio.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelAppTheme.h"
#include "CorvelProcessEnvironment.h"
#include "CorvelProcessMemory.h"
#include "CorvelRunSurface.h"
#include "CorvelWorkspaceRunner.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kPython[] = "/usr/bin/python3";
// 500,000 lines of 100 bytes.
constexpr char kFiftyMegabytes[] = "line = 'x' * 99\nfor _ in range(500000):\n    print(line)\n";

QTemporaryDir* g_root = nullptr;

constexpr char kBothSides[] = "RunOutput/50 MB: Run into the Run surface | env -i python3 script.py > /dev/null";
constexpr int kRuns = 9;

QString scriptPath()
{
    return g_root->filePath(QStringLiteral("Project/print50.py"));
}

bool runEmbeddedEmptyScript()
{
    CorvelReplRequest request;
    request.scriptName = QStringLiteral("empty.py");
    request.output = [](const QString&, std::optional<bool>) {};
    request.inputRequest = [](const QString&) {};
    const auto result = QCoro::waitFor(CRVTExe::shared().repl_execute(request));
    return result.has_value() && !result->hasOutput;
}

// `python3 -c pass`, waited for.
bool runPythonChild(const std::vector<QByteArray>& environment)
{
    std::vector<char*> envp;
    for (const QByteArray& entry : environment) {
        envp.push_back(const_cast<char*>(entry.constData()));
    }
    envp.push_back(nullptr);
    char python[] = "python3", flag[] = "-c", pass[] = "pass";
    char* argv[] = {python, flag, pass, nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, kPython, &actions, nullptr, argv, envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<QByteArray> childEnvironment()
{
    std::vector<QByteArray> out;
    for (const QString& entry : CorvelProcessEnvironment::scrubbed().toStringList()) {
        out.push_back(entry.toLocal8Bit());
    }
    return out;
}

void BM_EmbeddedEmptyScript(benchmark::State& state)
{
    for (auto _ : state) {
        if (!runEmbeddedEmptyScript()) {
            state.SkipWithError("the embedded run failed");
            return;
        }
    }
}

void BM_PythonSubprocess(benchmark::State& state)
{
    const std::vector<QByteArray> environment = childEnvironment();
    for (auto _ : state) {
        if (!runPythonChild(environment)) {
            state.SkipWithError("python3 -c pass failed");
            return;
        }
    }
}

// Time this thread has spent runnable but waiting for a processor, in
// milliseconds (0 where the kernel does not say).
double waitedForProcessor()
{
    QFile stats(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stats.open(QIODevice::ReadOnly)) {
        return 0;
    }
    return QString::fromLatin1(stats.readAll()).section(u' ', 1, 1).toDouble() / 1e6;
}

// How late the UI thread was for a 4 ms timer while a run streamed: how long
// an input event or a redraw would have waited. `worst` is the longest
// delay; `worstWorking` the longest delay less the time the thread spent
// waiting for a processor meanwhile (other programs on a busy machine),
// which is the time the loop itself was held up.
struct StallMeter {
    static constexpr int interval = 4;
    QTimer timer;
    QElapsedTimer clock;
    double last = 0;
    double lastWaited = waitedForProcessor();
    double worst = 0;
    double worstWorking = 0;
    StallMeter()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(interval);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const double now = double(clock.nsecsElapsed()) / 1e6;
            const double waited = waitedForProcessor();
            const double late = now - last - interval;
            worst = std::max(worst, late);
            worstWorking = std::max(worstWorking, late - (waited - lastWaited));
            last = now;
            lastWaited = waited;
        });
        clock.start();
        timer.start();
    }
};

// The project window's pieces for the run: a workspace model on the project
// folder with the application's run actions, the script open in it, and the
// Run surface shown, as the window shows it while a run streams.
struct RunWindow {
    CorvelNativeWorkspaceModel model{QUrl::fromLocalFile(g_root->filePath(QStringLiteral("Project")))};
    CorvelRunSurface surface{&model, CorvelInk{CorvelAppThemes::palette(CorvelAppTheme::obsidian)}};
    RunWindow()
    {
        QElapsedTimer waited;
        waited.start();
        while ((model.isTreeReloading() || !model.helper().helperStatusChecked) && waited.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        QFile script(scriptPath());
        script.open(QIODevice::ReadOnly);
        model.openFile(QUrl::fromLocalFile(scriptPath()));
        model.editorDidLoadDocument(QString::fromUtf8(script.readAll()), QUrl::fromLocalFile(scriptPath()));
        surface.resize(900, 320);
        surface.show();
    }
};
RunWindow* g_window = nullptr;

// Processor time, in milliseconds, of this process (all its threads) or of
// its waited-for children.
double processorMilliseconds(int who)
{
    rusage usage{};
    ::getrusage(who, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The project window's Run on the 50 MB script, until its output is shown.
bool runFiftyMegabytesIntoTheRunSurface(StallMeter& meter)
{
    CorvelNativeWorkspaceModel& model = g_window->model;
    QCoro::waitFor(model.runs().runActiveConfiguration());
    while (g_window->surface.hasPendingRefresh()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    const CorvelWorkspaceRunState& run = model.runs().state();
    const QList<CorvelRunLine>& shown = g_window->surface.displayedLines();
    return !run.isRunning && run.output.endsWith(QString(99, u'x') + u'\n') && !run.runSegments.isEmpty() &&
           run.runSegments.last().text == QString(99, u'x') && shown.size() > 2 &&
           shown.at(shown.size() - 2).text == QString(99, u'x');
}

// `env -i PATH=/usr/bin:/bin HOME=$HOME python3 script.py > /dev/null`: the
// standard tool as a user runs it from a shell, with no Python variables.
bool runPythonCleanly(const QByteArray& home)
{
    const QByteArray homeVariable = "HOME=" + home;
    const QByteArray script = QFile::encodeName(scriptPath());
    const char* arguments[] = {"env", "-i", "PATH=/usr/bin:/bin", homeVariable.constData(), "python3",
                               script.constData(), nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    char* noEnvironment[] = {nullptr};
    const int spawned =
        ::posix_spawn(&pid, "/usr/bin/env", &actions, nullptr, const_cast<char* const*>(arguments), noEnvironment);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

QByteArray g_userHome;

// Samples of part (b), in milliseconds, by name.
std::map<std::string, std::vector<double>> g_samples;

// Both sides of (b) take turns, one run each per iteration (which goes first
// alternates), so that a machine busy with other work weighs on both alike.
void BM_RunOutputSideBySide(benchmark::State& state)
{
    bool oursFirst = false;
    for (auto _ : state) {
        oursFirst = !oursFirst;
        for (int side = 0; side < 2; ++side) {
            QElapsedTimer clock;
            if ((side == 0) == oursFirst) {
                StallMeter meter;
                const double processor = processorMilliseconds(RUSAGE_SELF);
                clock.start();
                if (!runFiftyMegabytesIntoTheRunSurface(meter)) {
                    state.SkipWithError("the run did not show its output");
                    return;
                }
                g_samples["ours"].push_back(double(clock.nsecsElapsed()) / 1e6);
                g_samples["ours processor"].push_back(processorMilliseconds(RUSAGE_SELF) - processor);
                g_samples["stall"].push_back(meter.worst);
                g_samples["stall working"].push_back(meter.worstWorking);
            } else {
                const double processor = processorMilliseconds(RUSAGE_CHILDREN);
                clock.start();
                if (!runPythonCleanly(g_userHome)) {
                    state.SkipWithError("python3 script.py failed");
                    return;
                }
                g_samples["tool"].push_back(double(clock.nsecsElapsed()) / 1e6);
                g_samples["tool processor"].push_back(processorMilliseconds(RUSAGE_CHILDREN) - processor);
            }
        }
    }
}

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

// The median of `samples` and their spread, as "median ms (min–max)".
std::string describeSamples(const std::vector<double>& samples)
{
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    char text[96];
    std::snprintf(text, sizeof text, "%.1f ms (%.1f–%.1f)", median(samples), *low, *high);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    // As the application's main does first: megabyte-sized output buffers
    // come from the heap and freed ones are kept for reuse.
    CorvelProcessMemory::keepFreedBlocksForReuse();
    g_userHome = qgetenv("HOME");
    // The workspace model keeps its settings under the user's folders: give
    // it folders of its own.
    QTemporaryDir root;
    g_root = &root;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "HOME"}) {
        const QString folder = root.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        qputenv(name, QFile::encodeName(folder));
    }
    QDir().mkpath(root.filePath(QStringLiteral("Project")));
    QFile script(scriptPath());
    if (!script.open(QIODevice::WriteOnly) || script.write(kFiftyMegabytes) < 0) {
        return 1;
    }
    script.close();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("CORVEL_LOG_STDERR", "0");
    QApplication app(argc, argv);
    CorvelWorkspaceRunner::install();
    CRVTExe::shared().startInterpreter({});
    if (!CRVTExe::shared().hasSession() || !runEmbeddedEmptyScript() || !runPythonChild(childEnvironment())) {
        std::fprintf(stderr, "a warm-up run failed\n");
        return 1;
    }

    RunWindow window;
    g_window = &window;

    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("EmbeddedRun/empty script", BM_EmbeddedEmptyScript)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("EmbeddedRun/python3 -c pass", BM_PythonSubprocess)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(kBothSides, BM_RunOutputSideBySide)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kRuns);

    CorvelBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // A side filtered out, or failed (reported above), prints no ratio.
    const auto embedded = reporter.milliseconds("EmbeddedRun/empty script");
    const auto child = reporter.milliseconds("EmbeddedRun/python3 -c pass");
    if (embedded && child) {
        std::printf("\n(a) empty script: embedded %.3f ms, python3 -c pass %.3f ms, ratio %.3fx (goal: at most 0.3x)\n",
                    *embedded, *child, *embedded / *child);
        CorvelBench::row("empty script in the embedded interpreter", "python3 -c pass", CorvelBench::milliseconds(*embedded),
                         CorvelBench::milliseconds(*child), *embedded / *child, "<= 0.3x", *embedded <= 0.3 * *child);
    }
    // Medians of the single runs, with their spread.
    if (g_samples["ours"].size() == std::size_t(kRuns) && g_samples["tool"].size() == std::size_t(kRuns)) {
        std::printf("(b) 50 MB of output, %d runs each side, taking turns:\n"
                    "    the Run into the Run surface            %s, processor %s\n"
                    "    env -i python3 script.py > /dev/null    %s, processor %s\n"
                    "    ratio of medians %.2fx (goal: at most 1.5x); of processor time %.2fx\n"
                    "    longest UI stall per run %s; less time waiting for a processor %s (goal: under 16 ms)\n",
                    kRuns, describeSamples(g_samples["ours"]).c_str(), describeSamples(g_samples["ours processor"]).c_str(),
                    describeSamples(g_samples["tool"]).c_str(), describeSamples(g_samples["tool processor"]).c_str(),
                    median(g_samples["ours"]) / median(g_samples["tool"]),
                    median(g_samples["ours processor"]) / median(g_samples["tool processor"]),
                    describeSamples(g_samples["stall"]).c_str(), describeSamples(g_samples["stall working"]).c_str());
        const double ours = median(g_samples["ours"]);
        const double tool = median(g_samples["tool"]);
        const double stall = median(g_samples["stall"]);
        char stallText[64];
        std::snprintf(stallText, sizeof stallText, ", stall %.1f ms", stall);
        CorvelBench::row("50 MB of print output into the Run surface", "python3 s.py > /dev/null, clean environment",
                         CorvelBench::milliseconds(ours) + stallText, CorvelBench::milliseconds(tool), ours / tool,
                         "<= 1.5x, stall < 16 ms", ours <= 1.5 * tool && stall < 16);
    }
    return 0;
}
