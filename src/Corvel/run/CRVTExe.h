#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include <tl/expected.hpp>

#include "CorvelEmbeddedPythonFolders.h"
#include "CorvelEmbeddedRunError.h"
#include "CorvelError.h"
#include "CorvelRunConfiguration.h"

class CorvelProjectStore;

// What a run takes from its run configuration.
struct CorvelReplRunConfiguration {
    std::optional<QString> scriptPath;
    std::optional<QString> workingDirectoryPath;
    QStringList arguments;
    QMap<QString, QString> environmentVariables;

    bool operator==(const CorvelReplRunConfiguration&) const = default;
};

// Lets whoever made a capture request end it early (the tool executor's
// time limit): a request still waiting for its turn never starts; a running
// one is interrupted as forceStop interrupts a piped run, again every half
// second while its code still runs. Main thread only.
class CorvelReplInterruption {
public:
    void request() { m_requested = true; }
    bool isRequested() const { return m_requested; }

private:
    bool m_requested = false;
};

// One request to run Python source in the embedded interpreter.
struct CorvelReplRequest {
    QString code;
    // Piped: output streams live through the callbacks and input() asks the
    // user. Capture: output goes to two private files read back at the end
    // (the tool executor's mode).
    bool piped = true;
    // The script's name or path: sys.argv[0], and the script path when the
    // configuration has none.
    std::optional<QString> scriptName;
    std::optional<CorvelReplRunConfiguration> configuration;
    // Called on the main thread for each piece of output: is-error false for
    // standard output, true for standard error.
    std::function<void(const QString& text, std::optional<bool> isError)> output;
    // Called on the main thread when the code waits in input().
    std::function<void(const QString& prompt)> inputRequest;
    // Capture requests only: ends the request early when requested.
    std::shared_ptr<CorvelReplInterruption> interruption;
};

struct CorvelReplResult {
    QString standardOutput;
    QString standardError;  // without input-prompt markers
    bool hasOutput = false;
    // The run was force-stopped: both texts are empty.
    bool forceStopped = false;
    // The integer the code left in the session name `__corvel_exit_status`
    // (the module runner's exit status): a channel beside the output, which
    // the code it runs cannot forge by printing. Taken out after each run.
    std::optional<qint64> exitStatus;

    bool operator==(const CorvelReplResult&) const = default;
};

// How typed input and Stop reach a run that streams through Corvel Helper.
struct CorvelHelperRunHooks {
    std::function<bool()> isStreaming;
    std::function<void(const QString& line)> sendInput;
    // Starts stopping the helper's active run; does not wait for it.
    std::function<void()> stopActiveRun;
};

// One script run of the workspace's Run action.
struct CorvelScriptRunRequest {
    QString code;
    // The script file's name: logged, sys.argv[0] or the helper's file name.
    std::optional<QString> scriptName;
    std::optional<CorvelRunConfiguration> configuration;
    bool includeEntryPoint = true;
    // The project whose interpreter settings apply; the shared store when none.
    CorvelProjectStore* projectStore = nullptr;
    // Names a run through Corvel Helper, so its starter stops that run alone.
    std::optional<QString> helperRequestID;
    // Main thread. Helper runs deliver their output with is-error absent.
    std::function<void(const QString& text, std::optional<bool> isError)> output;
    // Main thread. Helper runs ask with an empty prompt.
    std::function<void(const QString& prompt)> inputRequest;
};

// The embedded Python 3.11 interpreter and its runner: start-up, the REPL
// session whose globals every run shares, and runs on a Python thread.
//
// Every call into the interpreter is made on the main thread, which takes
// the interpreter lock only for the call: between calls a run's thread runs
// freely and tells the main side when it is done. Requests are
// served one at a time, in the order they came: a tool's request during a
// run waits for it, so the two never share sys.stdout, the working folder
// or sys.argv. While a capture request that was interrupted for its time
// limit still runs, piped requests are refused rather than left waiting.
class CRVTExe : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype kDefaultCollectedOutputLimit = 8'388'608;

    static CRVTExe& shared();
    explicit CRVTExe(QObject* parent = nullptr);
    ~CRVTExe() override;

    // Starts the process's interpreter, once, on the main thread at launch.
    // `folders` are the package folders known at that time.
    void startInterpreter(const CorvelEmbeddedPythonFolders& folders);
    // How a request starts the interpreter when the launch has not yet (it
    // starts it once the first window is on screen); none: a request before
    // the start fails as without a session.
    void setStartOnDemand(std::function<void()> start);
    static bool isInterpreterStarted();
    // The packages a beginner imports first (numpy, pandas, matplotlib,
    // requests) have been loaded, or failed to, since the start.
    bool arePackagesPreloaded() const;
    // The packages are loading on their own thread (runs wait for them).
    bool isPreloadingPackages() const;
    // Starts this runner's REPL session (the last step of start-up).
    void repl_init();
    bool hasSession() const;

    // Runs `request.code` on a new Python thread and completes when that
    // thread has ended and its output has been read to the end.
    QCoro::Task<tl::expected<CorvelReplResult, CorvelEmbeddedRunError>> repl_execute(CorvelReplRequest request);

    // The Run action's entry: runs the script in the embedded interpreter,
    // or, for a custom interpreter or the project's helper environment,
    // streams it through Corvel Helper. Gives (standard output, standard
    // error); both empty when the run was force-stopped.
    QCoro::Task<tl::expected<std::pair<QString, QString>, CorvelError>> crvt_execute_script(CorvelScriptRunRequest request);

    // A line the user typed (without line feed): to the helper's streaming
    // run, else to the piped run under way, else dropped.
    void provideInput(const QString& text);

    // Stops the piped run under way: its input ends (input() returns ""),
    // its output goes nowhere, and its thread is interrupted with
    // KeyboardInterrupt, again every half second while user code still runs.
    // The runner stays busy (`isExecuting()`, `isStopping()`, new piped runs
    // refused) until the thread has ended; the task completes then, after
    // `executionStopped()`. A piped request still waiting for its turn
    // leaves the queue without starting (its result is force-stopped). With
    // `stopHelperRun`, the helper's active run is stopped as well.
    QCoro::Task<> forceStop(bool stopHelperRun);

    // Busy for one script request: the request marks itself with the ticket
    // this returns and clears only its own mark. Refused while a stopped run
    // is still ending.
    tl::expected<quint64, CorvelEmbeddedRunError> beginExecuting(const std::optional<QString>& scriptName);
    void endExecuting(quint64 ticket);
    bool isExecuting() const;
    std::optional<QString> currentExecutingFile() const;
    bool isStopping() const;

    void setHelperRunHooks(CorvelHelperRunHooks hooks);
    // The most characters each collected text of a piped run keeps (its end).
    void setCollectedOutputLimit(qsizetype characters);

Q_SIGNALS:
    // A force-stopped run's thread has ended.
    void executionStopped();
    // A request finished and the next one in line may start, or the
    // waiting requests must look at their turn again (a stop, a request
    // interrupted for its time limit).
    void requestQueueAdvanced();
    // The start's package loading has ended (its log is written).
    void packagesPreloaded();

private:
    void preloadPackages();

    struct Private;
    struct ActiveRun;
    class QueueTurn;
    std::unique_ptr<Private> d;

    tl::expected<std::shared_ptr<ActiveRun>, CorvelEmbeddedRunError> prepareRun(const CorvelReplRequest& request);
    bool pollRun(ActiveRun& run);
    tl::expected<CorvelReplResult, CorvelEmbeddedRunError> completeRun(ActiveRun& run);
    void interruptRun(ActiveRun& run);
    void setStopping(ActiveRun& run);
    void finishStop();
};
