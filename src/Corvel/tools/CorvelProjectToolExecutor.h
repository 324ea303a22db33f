#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "KoNextSignal.h"
#include <QCoro/QCoroTask>
#include <tl/expected.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "CorvelError.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelProjectTask.h"
#include "CorvelRunConfiguration.h"

class CorvelProcessCancellation;
class CorvelReplInterruption;

// Tells the waiting side of a race that the racing task has finished.
class CorvelRaceSignal : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void finished();
};

// Runs the project tools beside the editor: pyright, ruff and the Python
// tools of the toolchain, in the embedded interpreter, as bounded child
// processes or through Corvel Helper. Static functions only; the one piece
// of state is the set of projects whose helper-side pyright is warmed up.
class CorvelProjectToolExecutor {
public:
    template <typename T>
    using Result = tl::expected<T, CorvelError>;
    // The output so far, on any thread; each call's text begins with the
    // last one's (it only grows at its end).
    using OutputCallback = std::function<void(const QString& standardOutputSoFar)>;

    // Exit code and the two output texts of a tool run.
    struct ProcessOutput {
        qint32 exitCode = 0;
        QString stdoutText;  // module runs: without the exit-code marker, trimmed
        QString stderrText;
        bool operator==(const ProcessOutput&) const = default;
    };

    // A buffer rewritten by a tool and the engine that did it.
    struct TransformResult {
        QString text;
        QString engine;  // "bundled Rope", "project Ruff", "bundled Ruff"
        bool operator==(const TransformResult&) const = default;
    };

    // One profiled function of the profiler's report.
    struct ProfilerEntry {
        QString file;
        qint64 line = 0;
        QString function;
        qint64 calls = 0;
        qint64 primitiveCalls = 0;
        double totalTime = 0;       // seconds in the function itself
        double cumulativeTime = 0;  // seconds including its callees
        bool operator==(const ProfilerEntry&) const = default;
    };
    struct ProfilerRunResult {
        QList<ProfilerEntry> entries;
        QString output;
        double duration = 0;  // seconds
        qint64 totalCalls = 0;
        qint64 primitiveCalls = 0;
        qint64 exitCode = 0;
        bool operator==(const ProfilerRunResult&) const = default;
    };

    using ProjectTaskResult = CorvelExternalHelperClient::ProjectTaskResult;
    using CoverageRunResult = CorvelExternalHelperClient::CoverageRunResult;

    // Runs made without the helper name their interpreter so.
    static inline const QString kBundledPython = QStringLiteral("Bundled Python 3.11");
    static inline const QString kBundledRuff = QStringLiteral("Bundled Ruff");

    // ---- Module runs in the embedded interpreter ------------------------------

    // The limit of one module run in the embedded interpreter, seconds.
    static constexpr double kEmbeddedTimeLimit = 60.0;
    static inline const QString kEmbeddedDomain = QStringLiteral("CorvelEmbeddedPython");

    // Runs a module as `python -m` would, in the embedded interpreter's shared
    // session, within 60 seconds; the exit status comes back from the runner
    // beside the output (and as a marker line). A run that misses the limit
    // is interrupted, and further module runs are refused until it has
    // ended. Main thread.
    static QCoro::Task<Result<ProcessOutput>> runEmbeddedModule(QString module, QStringList arguments, QUrl projectURL,
                                                                bool addsProjectToImportPath);
    // Executes Python source in the embedded interpreter, capturing both
    // streams; the exit status is the one the source reported to the runner,
    // else the exit-code marker's. Main thread.
    static QCoro::Task<Result<ProcessOutput>> runEmbeddedPython(QString source,
                                                                std::shared_ptr<CorvelReplInterruption> interruption = {});
    // The runner script of one module run.
    static QString moduleRunnerScript(const QString& module, const QStringList& arguments, const QString& projectPath,
                                      bool addsProjectToImportPath);
    // The result of captured output. With the status the runner reported,
    // that is the exit code, and the last marker line leaves the output when
    // it says the same (the runner's own). Without one, the last marker line
    // decides and leaves the output; without that, 1 when standard error
    // holds anything, else 0.
    static ProcessOutput processOutputFromCapture(const QString& standardOutput, const QString& standardError,
                                                  std::optional<qint64> reportedStatus = std::nullopt);
    // Domain "CorvelEmbeddedPython", code 2: "… did not answer within 60s."
    static CorvelError embeddedTimeoutError(double seconds);
    // Whether a module run that missed its limit is still ending.
    static bool isEndingTimedOutModuleRun();
    // Tests shorten the module limit (0 restores it).
    static void setEmbeddedTimeLimitForTesting(double seconds);

    // Races a started task against a time limit: its result, or the time-out
    // error as soon as the limit passes (then `onTimedOut` runs). The losing
    // task goes on; its result is dropped.
    template <typename T>
    static QCoro::Task<Result<T>> withEmbeddedTimeout(double seconds, QCoro::Task<Result<T>> operation,
                                                      std::function<void()> onTimedOut = {});

    // ---- Toolchain executables as bounded child processes ----------------------

    // Runs one executable through the bounded runner on a worker thread.
    // `onOutput` gets all standard output so far (UTF-8, invalid bytes
    // replaced) on the reader thread. The result's texts are empty when not
    // valid UTF-8.
    static QCoro::Task<Result<ProcessOutput>> runProcess(QString executablePath, QStringList arguments,
                                                         QUrl currentDirectoryURL, QMap<QString, QString> environment,
                                                         std::shared_ptr<CorvelProcessCancellation> cancellation,
                                                         OutputCallback onOutput, double timeout);

    // ---- Buffer transforms -------------------------------------------------------

    // Extract Method (`method`) or Extract Variable named `name` with rope on
    // a private copy of the buffer. The selection is the editor's location
    // and length in UTF-16 units. The project folder is not used. Main thread.
    static QCoro::Task<Result<TransformResult>> extractRefactoring(QString text, std::pair<qint64, qint64> selection,
                                                                   QUrl fileURL, QUrl projectURL, bool method,
                                                                   QString name);
    // A UTF-16 offset of `text` as a count of code points (rope's unit); an
    // offset inside a surrogate pair counts the whole pair before it.
    static qint64 codePointOffset(const QString& text, qint64 utf16Offset);
    // Reformat Code (ruff format) or Optimize Imports (ruff's import rules)
    // on a private copy: through the helper when it is ready, else (or when
    // that fails) with the toolchain's ruff. Main thread.
    static QCoro::Task<Result<TransformResult>> ruffTransform(QString source, QUrl fileURL, QUrl projectURL,
                                                              bool optimizeImports,
                                                              std::optional<QString> customInterpreterPath,
                                                              CorvelExternalHelperClient* client = nullptr);
    static inline const QString kRopeDomain = QStringLiteral("CorvelRopeRefactor");
    static inline const QString kRuffDomain = QStringLiteral("CorvelRuffTransform");

    // ---- Project tasks --------------------------------------------------------------

    // Runs a project task in the helper when it is ready (and not
    // `preferToolchain`), else on the application's toolchain; ruff runs on
    // the toolchain whenever its lint capability is there. Every route gives
    // the helper's result shape. Main thread.
    static QCoro::Task<Result<ProjectTaskResult>> runProjectTask(
        CorvelProjectTask task, QUrl projectURL, QStringList arguments, bool trackAsActiveRun,
        std::optional<QString> customInterpreterPath, bool preferToolchain, bool useAnalysisConfiguration,
        std::shared_ptr<CorvelProcessCancellation> cancellation, OutputCallback onOutput,
        CorvelExternalHelperClient* client = nullptr, std::optional<QString> requestID = std::nullopt);
    // "Corvel Helper counts as ready": ok and authenticated.
    static bool isHelperReady(const std::optional<CorvelExternalHelperClient::HelperStatus>& status);
    // The environment of a test run on the application's Python executable.
    static QMap<QString, QString> bundledPythonEnvironment(const QString& projectPath);
    static inline const QString kLanguageServerDomain = QStringLiteral("CorvelBundledLanguageServerError");

    // ---- Coverage and profiler ----------------------------------------------------

    // Coverage of the project's tests (`wholeProject`) or of the open file:
    // in the helper when it is ready, else with the toolchain's coverage.py
    // in the embedded interpreter. Both measure branches too. A given
    // `requestID` names the helper's run (for `stopRun`). Main thread.
    static QCoro::Task<Result<CoverageRunResult>> runCoverage(QUrl projectURL, std::optional<QUrl> currentFileURL,
                                                              bool wholeProject,
                                                              std::optional<QString> customInterpreterPath,
                                                              CorvelExternalHelperClient* client = nullptr,
                                                              std::optional<QString> requestID = std::nullopt);
    // The one omit option of every coverage command.
    static QString coverageOmitOption();
    // Profiles the run configuration's script in the helper and reads back
    // its report. Main thread.
    static QCoro::Task<Result<ProfilerRunResult>> runProfiler(QUrl projectURL, QUrl targetURL,
                                                              CorvelRunConfiguration configuration,
                                                              std::optional<QString> customInterpreterPath,
                                                              CorvelExternalHelperClient* client = nullptr,
                                                              std::optional<QString> requestID = std::nullopt);
    // The profiler script for a target, its working folder and arguments.
    static QString profilerScript(const QString& path, const QString& workingDirectory, const QStringList& arguments);
    // The report between the last begin marker and the first end marker
    // after it; the output before it, then standard error.
    static Result<ProfilerRunResult> profilerResult(const QString& standardOutput, const QString& standardError);
    static inline const QString kProfileBegin = QStringLiteral("__CORVEL_PROFILE_BEGIN__");
    static inline const QString kProfileEnd = QStringLiteral("__CORVEL_PROFILE_END__");

    // ---- Temporary work folders ------------------------------------------------

    // A new folder "Corvel-<label>-<UUID>" in the user's temporary folder,
    // private to the user (0700): tool runs put copies of the user's code there.
    static tl::expected<QUrl, CorvelError> makeTemporaryWorkFolder(const QString& label);
    // Removes a file or folder with everything in it; failures are ignored.
    static void removeItemQuietly(const QUrl& url);

    // ---- Pyright analysis configuration --------------------------------------

    // Writes a temporary "pyrightconfig.json" for one analysis of the project,
    // unless the project configures pyright itself or `arguments` name a
    // project ("-p", "--project", "--project=…"); its URL, or none.
    static tl::expected<std::optional<QUrl>, CorvelError> writeAnalysisConfiguration(const QUrl& projectURL,
                                                                                      const QStringList& arguments);
    // The configuration's content, for a configuration folder and a project.
    static QJsonObject analysisConfiguration(const QString& configurationFolder, const QUrl& projectURL);
    // Whether the project folder or any folder above it holds a
    // "pyrightconfig.json", or a "pyproject.toml" with a [tool.pyright] table.
    static bool hasOwnPyrightConfiguration(const QUrl& projectURL);
    // The project-relative paths of the virtual environments (folders with a
    // "pyvenv.cfg") in the project, in the order of a depth-first walk that
    // skips hidden entries, links, node_modules and __pycache__.
    static QStringList virtualEnvironmentFolders(const QUrl& projectURL);
    // Removes the folder of a written configuration; never fails.
    static void removeAnalysisConfiguration(const std::optional<QUrl>& configurationURL);
    // The path from one folder to another ("../../src/demo"), links resolved.
    static QString relativePath(const QString& fromFolder, const QString& toFolder);
    // The patterns every generated configuration excludes, in order.
    static const QStringList& fixedExcludePatterns();

    // Once per project and interpreter, asks the helper to run its analyze
    // task with "--version", so the project's pyright is in place before the
    // first analysis. A failure is dropped and tried again next time. On the
    // main thread; `client` defaults to the shared client.
    static QCoro::Task<void> preparePyrightThroughHelper(QUrl projectURL, std::optional<QString> customInterpreterPath,
                                                         CorvelExternalHelperClient* client = nullptr);
    // The warm-up's key: the standardized project path, U+0001, the interpreter path.
    static QString pyrightWarmUpKey(const QUrl& projectURL, const std::optional<QString>& customInterpreterPath);
};

template <typename T>
QCoro::Task<CorvelProjectToolExecutor::Result<T>> CorvelProjectToolExecutor::withEmbeddedTimeout(
    double seconds, QCoro::Task<Result<T>> operation, std::function<void()> onTimedOut)
{
    struct Race {
        CorvelRaceSignal signal;
        std::optional<Result<T>> result;
    };
    // The operation hands its result over whenever it ends, also after the
    // limit has passed and nobody waits any more.
    struct Deliver {
        static QCoro::Task<> run(QCoro::Task<Result<T>> task, std::shared_ptr<Race> race)
        {
            Result<T> value = co_await task;
            race->result = std::move(value);
            Q_EMIT race->signal.finished();
        }
    };
    auto race = std::make_shared<Race>();
    Deliver::run(std::move(operation), race);
    if (!race->result) {
        const auto limit = std::chrono::milliseconds(static_cast<qint64>(seconds * 1000.0));
        const bool fired = co_await nextSignal(&race->signal, &CorvelRaceSignal::finished, limit);
        if (!fired && !race->result) {
            if (onTimedOut) {
                onTimedOut();
            }
            co_return tl::make_unexpected(embeddedTimeoutError(seconds));
        }
    }
    Result<T> value = std::move(*race->result);
    co_return value;
}
