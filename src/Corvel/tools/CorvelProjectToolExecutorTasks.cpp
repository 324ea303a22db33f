// The six project tasks, run in Corvel Helper or on the application's own
// toolchain, always answered in the helper's result shape.
#include "CorvelProjectToolExecutor.h"

#include "CorvelBoundedProcessRunner.h"
#include "CorvelBundle.h"
#include "CorvelBundledToolchain.h"
#include "CorvelProjectTaskAvailability.h"
#include "CorvelProjectTaskValues.h"
#include "KoLogger.h"

#include <QFileInfo>
#include <QPointer>

namespace {

using ProjectTaskResult = CorvelProjectToolExecutor::ProjectTaskResult;

// Shared answer for the cases that depend on the helper: the client object vanished during a wait,
// a custom interpreter was asked for while the run goes to the toolchain, or the bundled Python
// executable for tests cannot be used.
CorvelError helperUnavailable()
{
    return CorvelExternalHelperError::unavailable().toCorvelError();
}

CorvelError languageServerUnavailable()
{
    return CorvelError(CorvelProjectToolExecutor::kLanguageServerDomain, 0,
                       QStringLiteral("The bundled Pyright language server is unavailable."));
}

// Success is decided by the exit code alone: status 0 with warnings on standard error is still ok,
// and any other status is not. The interpreter text is stored as the caller passes it, so a ruff
// run carries kBundledRuff in pythonExecutable.
ProjectTaskResult toolchainResult(const CorvelProjectToolExecutor::ProcessOutput& output, const QString& interpreter,
                                  bool wasStopped = false)
{
    ProjectTaskResult result;
    result.ok = output.exitCode == 0;
    result.exitCode = output.exitCode;
    result.stdoutText = output.stdoutText;
    result.stderrText = output.stderrText;
    result.pythonExecutable = interpreter;
    result.wasStopped = wasStopped;
    return result;
}

QString bundledPythonHome()
{
    // With an empty resource directory this yields "/python-stdlib", a path at the file system
    // root, so a caller must test the directory for emptiness before relying on the result.
    return CorvelBundle::resourceDirectory() + QStringLiteral("/python-stdlib");
}

QString bundledPythonExecutable()
{
    return bundledPythonHome() + QStringLiteral("/bin/python3.11");
}

// The analyze command after node: "--jitless", pyright's script, the
// configuration when one was written, then "--outputjson" and the targets.
QStringList pyrightArguments(const QString& script, const std::optional<QUrl>& configuration,
                             const QStringList& userArguments)
{
    QStringList arguments{QStringLiteral("--jitless"), script};
    if (configuration) {
        arguments << QStringLiteral("--project") << configuration->toLocalFile();
    }
    // The first two entries are dropped because node starts pyright from its script path, not as a
    // Python module. With a configuration and no user arguments the list becomes --jitless,
    // script, --project, file, --outputjson. With user arguments, their targets stay at the end.
    QStringList rest = CorvelProjectTaskValues::interpreterArguments(CorvelProjectTask::analyze, userArguments).mid(2);
    if (configuration && userArguments.isEmpty()) {
        rest.removeLast();  // the configuration names what to analyze
    }
    return arguments + rest;
}

}  // namespace

// A missing status, a status that is not ok and one not marked authenticated all count as not
// ready. runProjectTask and ruffTransform both choose their route with this test.
bool CorvelProjectToolExecutor::isHelperReady(const std::optional<CorvelExternalHelperClient::HelperStatus>& status)
{
    return status && status->ok && status->authenticated == true;
}

QMap<QString, QString> CorvelProjectToolExecutor::bundledPythonEnvironment(const QString& projectPath)
{
    // The bundle's "python-stdlib" is a Python prefix: its library folder and
    // that folder's lib-dynload lead the import path.
    const QString library = bundledPythonHome() + QStringLiteral("/lib/python3.11");
    // Python searches these entries from left to right, so a project module wins over a bundled
    // one of the same name. The separate packages folder comes last and is left out when the
    // toolchain reports none.
    QStringList path{projectPath, library, library + QStringLiteral("/lib-dynload"),
                     CorvelBundle::resourceDirectory() + QStringLiteral("/site-packages")};
    if (const auto packages = CorvelBundledToolchain::pythonPackagesPath()) {
        path.append(*packages);
    }
    // PYTHONNOUSERSITE keeps the user's own site-packages out of the import path. PYTHONUNBUFFERED
    // makes the child write its output at once, so an output callback sees test progress while the
    // run is going on.
    return {{QStringLiteral("PYTHONHOME"), bundledPythonHome()},
            {QStringLiteral("PYTHONPATH"), path.join(QLatin1Char(':'))},
            {QStringLiteral("PYTHONNOUSERSITE"), QStringLiteral("1")},
            {QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1")}};
}

// The route is settled first, from the helper's status and preferToolchain, and the rest follows
// from it. Live output reaches onOutput on two paths only: tracked test runs streamed by the
// helper, and tests run by the bundled Python executable.
QCoro::Task<CorvelProjectToolExecutor::Result<CorvelProjectToolExecutor::ProjectTaskResult>>
CorvelProjectToolExecutor::runProjectTask(CorvelProjectTask task, QUrl projectURL, QStringList arguments,
                                          bool trackAsActiveRun, std::optional<QString> customInterpreterPath,
                                          bool preferToolchain, bool useAnalysisConfiguration,
                                          std::shared_ptr<CorvelProcessCancellation> cancellation,
                                          OutputCallback onOutput, CorvelExternalHelperClient* client,
                                          std::optional<QString> requestID)
{
    // The client can be destroyed while the coroutine is suspended. QPointer then turns null, so
    // the pointer is tested again after a wait before it is used further.
    QPointer<CorvelExternalHelperClient> helper(client ? client : &CorvelExternalHelperClient::shared());
    const auto status = co_await helper->fetchStatus();
    if (!helper) {
        co_return tl::make_unexpected(helperUnavailable());
    }
    const bool useToolchain = !isHelperReady(status) || preferToolchain;
    using Capability = CorvelBundledToolchain::ToolCapability;
    const Capability capability = CorvelProjectTaskAvailability::capability(task);
    // Ruff stays on the bundled tool whenever lint is available, even with a ready helper and
    // preferToolchain false. The other tasks use the toolchain only if the helper is not ready or
    // the caller prefers it.
    const bool onToolchain = task == CorvelProjectTask::ruff
                                 ? (useToolchain || CorvelBundledToolchain::isAvailable(Capability::lint))
                                 : useToolchain;

    if (!onToolchain) {
        if (task == CorvelProjectTask::test && onOutput && trackAsActiveRun) {
            // The helper hands over each new piece; the handler gets the
            // whole output so far, both streams in the order they came (the
            // run's result then joins them stream by stream).
            auto soFar = std::make_shared<QString>();
            // The text sits behind a shared pointer, so copies of the lambda go on appending to
            // the same string. Pieces "ab" and "c" reach the handler as "ab" and then "abc".
            auto accumulate = [soFar, onOutput](const QString& stdoutChunk, const QString& stderrChunk) {
                *soFar += stdoutChunk;
                *soFar += stderrChunk;
                onOutput(*soFar);
            };
            auto streamed = co_await helper->runPytestStreaming(projectURL, arguments, customInterpreterPath, {},
                                                                requestID, accumulate);
            if (!streamed) {
                co_return tl::make_unexpected(streamed.error().toCorvelError());
            }
            co_return *streamed;
        }
        if (task == CorvelProjectTask::analyze) {
            // This has to finish before the analyze request is sent. Its outcome is not examined
            // here; only the helper's survival is checked before going on.
            co_await preparePyrightThroughHelper(projectURL, customInterpreterPath, helper.data());
            if (!helper) {
                co_return tl::make_unexpected(helperUnavailable());
            }
        }
        auto result = co_await helper->runProjectTask(corvelProjectTaskRawValue(task), projectURL, arguments,
                                                      trackAsActiveRun, customInterpreterPath, requestID);
        if (!result) {
            co_return tl::make_unexpected(result.error().toCorvelError());
        }
        co_return *result;
    }

    // Tested before any file is written or process started, so this exit needs no cleanup.
    if (!CorvelBundledToolchain::isAvailable(capability)) {
        co_return tl::make_unexpected(CorvelBundledToolchain::unavailableError(capability));
    }
    if (customInterpreterPath && task != CorvelProjectTask::ruff) {
        // A custom interpreter is only reachable through the helper.
        co_return tl::make_unexpected(helperUnavailable());
    }
    const QStringList full = CorvelProjectTaskValues::interpreterArguments(task, arguments);

    // Only an explicit preference for the toolchain starts tests in a child process. When the
    // helper is merely not ready, tests go on to the embedded module run at the end.
    if (task == CorvelProjectTask::test && preferToolchain) {
        const QFileInfo python(bundledPythonExecutable());
        // The empty directory is tested first, since the executable's path would otherwise be
        // looked up from the file system root.
        if (CorvelBundle::resourceDirectory().isEmpty() || !python.isFile() || !python.isExecutable()) {
            co_return tl::make_unexpected(helperUnavailable());
        }
        // The limit is 1800 seconds, half an hour, against 30 for ruff and 90 for analyze.
        auto output = co_await runProcess(python.filePath(), full, projectURL,
                                          bundledPythonEnvironment(projectURL.toLocalFile()), cancellation, onOutput,
                                          1800.0);
        if (!output) {
            co_return tl::make_unexpected(output.error());
        }
        // wasStopped tells a cancelled run from one that failed by itself. Without a cancellation
        // object it is false.
        co_return toolchainResult(*output, kBundledPython, cancellation && cancellation->isCancelled());
    }

    if (task == CorvelProjectTask::ruff) {
        const auto ruff = CorvelBundledToolchain::toolPath(QStringLiteral("ruff"));
        if (!ruff) {
            co_return tl::make_unexpected(languageServerUnavailable());
        }
        // The ruff binary is started directly, so the two leading entries that select a Python
        // module are cut off and the rest is passed on.
        auto output = co_await runProcess(*ruff, full.mid(2), projectURL, {}, nullptr, {}, 30.0);
        if (!output) {
            co_return tl::make_unexpected(output.error());
        }
        co_return toolchainResult(*output, kBundledRuff);
    }

    if (task == CorvelProjectTask::analyze) {
        const auto node = CorvelBundledToolchain::toolPath(QStringLiteral("node"));
        const auto script = CorvelBundledToolchain::pyrightCommandLineScriptPath();
        if (!node || !script) {
            co_return tl::make_unexpected(languageServerUnavailable());
        }
        std::optional<QUrl> configuration;
        if (useAnalysisConfiguration) {
            // A failed write ends the task before node starts. From here on the written file
            // belongs to this run, which has to remove it.
            auto written = writeAnalysisConfiguration(projectURL, arguments);
            if (!written) {
                co_return tl::make_unexpected(written.error());
            }
            configuration = *written;
        }
        QMap<QString, QString> environment;
        if (configuration) {
            // pyright finds no interpreter of its own: the configuration
            // gives it the import paths.
            environment.insert(QStringLiteral("PATH"), QFileInfo(*node).path());
        }
        auto output = co_await runProcess(*node, pyrightArguments(*script, configuration, arguments), projectURL,
                                          environment, nullptr, {}, 90.0);
        // Removal comes before the result is examined, so a run that timed out or could not start
        // also leaves no configuration behind.
        removeAnalysisConfiguration(configuration);
        if (!output) {
            co_return tl::make_unexpected(output.error());
        }
        co_return toolchainResult(*output, kBundledPython);
    }

    // compile, mypy, package, and test without the Python executable: a
    // module run in the embedded interpreter.
    if (full.size() < 2 || full.at(0) != QLatin1String("-m")) {
        // The size test comes first so that the lookups at index 0 and 1 stay in range. A list
        // such as {"-m", "mypy", "x.py"} passes, and runs module mypy with the argument x.py.
        co_return tl::make_unexpected(CorvelExternalHelperError::invalidResponse().toCorvelError());
    }
    // The project folder joins the import path here, unlike in the rope run. The call fails at
    // once while an earlier module run that missed its limit is still ending.
    auto output = co_await runEmbeddedModule(full.at(1), full.mid(2), projectURL, true);
    if (!output) {
        co_return tl::make_unexpected(output.error());
    }
    co_return toolchainResult(*output, kBundledPython);
}
