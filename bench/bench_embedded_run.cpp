// (a) Start to finish of an empty script in the embedded interpreter (a
// piped run, as the Run action makes it: pipes, writers, input override,
// Python thread, output read to the end), measured side by side with
// `python3 -c pass` as a child process in one run.
// (b) A script that prints 50 MB run by a workspace model's Run action, its
// output delivered into the model's run output, side by side with
// `python3 script.py > /dev/null`.
//
//   bench_embedded_run [google benchmark options]
//
// The interpreter is started once before timing, as the application starts
// it at launch; the child gets the environment every child of the
// application gets, without the embedded interpreter's variables.
#include "CRVTExe.h"
#include "CorvelBenchRatio.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProcessEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kPython[] = "/usr/bin/python3";
// 500,000 lines of 100 bytes.
constexpr char kFiftyMegabytes[] = "line = 'x' * 99\nfor _ in range(500000):\n    print(line)\n";

QTemporaryDir* g_root = nullptr;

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

// `python3 -c pass`, or with a script, waited for.
bool runPythonChild(const std::vector<QByteArray>& environment, const QByteArray& script = {})
{
    std::vector<char*> envp;
    for (const QByteArray& entry : environment) {
        envp.push_back(const_cast<char*>(entry.constData()));
    }
    envp.push_back(nullptr);
    char python[] = "python3", flag[] = "-c", pass[] = "pass";
    QByteArray scriptArgument = script;
    char* argv[] = {python, flag, pass, nullptr};
    char* scriptArgv[] = {python, scriptArgument.data(), nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, kPython, &actions, nullptr, script.isEmpty() ? argv : scriptArgv, envp.data());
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

// The Run action of a workspace model on the 50 MB script, to the end.
bool runFiftyMegabytesIntoTheModel()
{
    CorvelNativeWorkspaceModel model(QUrl::fromLocalFile(g_root->filePath(QStringLiteral("Project"))));
    QCoro::waitFor(model.runScript(QUrl::fromLocalFile(scriptPath()), {}));
    const QString& output = model.run().output;
    return !model.run().isRunning && output.endsWith(QString(99, u'x') + u'\n') && !model.run().runSegments.isEmpty() &&
           model.run().runSegments.last().text == QString(99, u'x');
}

void BM_DeliverToRunOutput(benchmark::State& state)
{
    for (auto _ : state) {
        if (!runFiftyMegabytesIntoTheModel()) {
            state.SkipWithError("the run did not deliver its output");
            return;
        }
    }
}

void BM_PythonScriptToDevNull(benchmark::State& state)
{
    const std::vector<QByteArray> environment = childEnvironment();
    for (auto _ : state) {
        if (!runPythonChild(environment, QFile::encodeName(scriptPath()))) {
            state.SkipWithError("python3 script.py failed");
            return;
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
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
    CRVTExe::shared().startInterpreter({});
    if (!CRVTExe::shared().hasSession() || !runEmbeddedEmptyScript() || !runPythonChild(childEnvironment())) {
        std::fprintf(stderr, "a warm-up run failed\n");
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("EmbeddedRun/empty script", BM_EmbeddedEmptyScript)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("EmbeddedRun/python3 -c pass", BM_PythonSubprocess)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("RunOutput/50 MB into the run output", BM_DeliverToRunOutput)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    benchmark::RegisterBenchmark("RunOutput/python3 script.py > /dev/null", BM_PythonScriptToDevNull)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

    CorvelBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // A side filtered out, or failed (reported above), prints no ratio.
    const auto embedded = reporter.milliseconds("EmbeddedRun/empty script");
    const auto child = reporter.milliseconds("EmbeddedRun/python3 -c pass");
    if (embedded && child) {
        std::printf("\n(a) empty script: embedded %.3f ms, python3 -c pass %.3f ms, ratio %.3fx (goal: at most 0.3x)\n",
                    *embedded, *child, *embedded / *child);
    }
    const auto delivered = reporter.milliseconds("RunOutput/50 MB into the run output");
    const auto devNull = reporter.milliseconds("RunOutput/python3 script.py > /dev/null");
    if (delivered && devNull) {
        std::printf("(b) 50 MB of output: into the run output %.1f ms, python3 script.py > /dev/null %.1f ms, ratio %.2fx "
                    "(goal: at most 2x)\n",
                    *delivered, *devNull, *delivered / *devNull);
    }
    return 0;
}
