// Start to finish of an empty script in the embedded interpreter (a piped
// run, as the Run action makes it: pipes, writers, input override, Python
// thread, output read to the end), measured side by side with
// `python3 -c pass` as a child process in one run.
//
//   bench_embedded_run [google benchmark options]
//
// The interpreter is started once before timing, as the application starts
// it at launch; the child gets the environment every child of the
// application gets, without the embedded interpreter's variables.
#include "CRVTExe.h"
#include "CorvelBenchRatio.h"
#include "CorvelProcessEnvironment.h"

#include <QCoreApplication>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kPython[] = "/usr/bin/python3";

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
    pid_t pid = 0;
    if (::posix_spawn(&pid, kPython, nullptr, nullptr, argv, envp.data()) != 0) {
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

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    CRVTExe::shared().startInterpreter({});
    if (!CRVTExe::shared().hasSession() || !runEmbeddedEmptyScript() || !runPythonChild(childEnvironment())) {
        std::fprintf(stderr, "a warm-up run failed\n");
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("EmbeddedRun/empty script", BM_EmbeddedEmptyScript)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("EmbeddedRun/python3 -c pass", BM_PythonSubprocess)->Unit(benchmark::kMillisecond)->UseRealTime();

    CorvelBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto embedded = reporter.milliseconds("EmbeddedRun/empty script");
    const auto child = reporter.milliseconds("EmbeddedRun/python3 -c pass");
    if (!embedded || !child) {
        return 0;  // filtered out, or a side failed (reported above)
    }
    std::printf("\nempty script: embedded %.3f ms, python3 -c pass %.3f ms, ratio %.3fx (goal: at most 0.3x)\n", *embedded,
                *child, *embedded / *child);
    return 0;
}
