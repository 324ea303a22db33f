/*
 * Hosts a Python prompt inside a project's shell session by typing text into that shell and
 * watching state flags. launch() waits for the shell, asks for the project environment and pastes
 * the line that starts Python; run() saves the file, waits for bootstrapReady and types the call
 * that executes it. Output comes back through consumeConsoleOutput(), which hands the filter the
 * same CorvelTerminalModeState that the waits poll. The flows are coroutines, so after an await
 * they test the model again, and several compare the session ID too, before going on.
 */
#include "CorvelPythonConsole.h"

#include "KoSleep.h"

#include "CorvelConsoleProtocol.h"
#include "CorvelExecutionActivity.h"
#include "CorvelFileURL.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelTerminalController.h"
#include "CorvelProjectStore.h"

namespace {

constexpr CorvelResultsSurface consoleSurface = CorvelResultsSurface::console;

}  // namespace

CorvelPythonConsole::CorvelPythonConsole(CorvelNativeWorkspaceModel& model, EnvironmentRequest environment)
    : m_model(&model), m_environment(std::move(environment))
{
    if (!m_environment) {
        // The lambda captures nothing and takes its arguments by value, so the coroutine frame
        // owns all it needs after suspending. Captures would live in the function object instead,
        // which the frame does not keep alive.
        m_environment = [](QUrl projectURL, std::optional<QString> customInterpreterPath)
            -> QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::ProjectEnvironment>> {
            auto request = CorvelExternalHelperClient::shared().projectEnvironment(std::move(projectURL), false,
                                                                                  std::move(customInterpreterPath));
            auto reply = co_await request;
            co_return reply;
        };
    }
}

void CorvelPythonConsole::install()
{
    // Consoles made by this factory pass no environment request and so get the default one, which
    // asks the shared helper client.
    CorvelWorkspaceSubsystems::installed().console = [](CorvelNativeWorkspaceModel& model) {
        return std::make_unique<CorvelPythonConsole>(model);
    };
}

std::optional<QString> CorvelPythonConsole::consoleSessionID() const
{
    // No value stands for a model that is gone as well as for a window without terminal sessions.
    // It compares unequal to any session ID, so the checks against a remembered ID fail in both
    // cases.
    if (!m_model || !m_model->terminals().sessions()) {
        return std::nullopt;
    }
    return m_model->terminals().sessions()->terminalSessionID(consoleSurface);
}

CorvelTerminalModeState CorvelPythonConsole::consoleState() const
{
    // This is a snapshot by value: a caller that waits or changes the state has to ask again to
    // see the new flags.
    return m_model ? m_model->terminals().state().state(consoleSurface) : CorvelTerminalModeState{};
}

void CorvelPythonConsole::updateConsole(const std::function<void(CorvelTerminalModeState&)>& change)
{
    if (!m_model) {
        return;
    }
    // The change and the revision bump happen inside one update, so observers get them together.
    // The revision rises even when the change writes the values that were already there.
    m_model->terminals().update([&](CorvelWorkspaceTerminalState& terminal) {
        change(terminal.terminalStates[consoleSurface]);
        ++terminal.terminalRevision;
    });
}

void CorvelPythonConsole::setStatus(const QString& status)
{
    updateConsole([&](CorvelTerminalModeState& state) { state.variablesStatus = status; });
}

void CorvelPythonConsole::enqueue(const QByteArray& bytes, const QString& sessionID)
{
    // Without sessions the bytes are dropped and the caller is not told.
    if (m_model && m_model->terminals().sessions()) {
        m_model->terminals().sessions()->enqueueTerminalInput(bytes, sessionID, consoleSurface);
    }
}

QCoro::Task<bool> CorvelPythonConsole::waitForConsole(QString sessionID,
                                                      std::function<bool(const CorvelTerminalModeState&)> ready)
{
    const QPointer<CorvelNativeWorkspaceModel> model = m_model;
    // With the default values this makes up to 160 checks with a 50 ms sleep after each one that
    // fails. The state is tested before the sleep, so a console that is already ready costs no
    // delay.
    for (int poll = 0; poll < readinessPolls; ++poll) {
        if (!model || consoleSessionID() != sessionID) {
            co_return false;
        }
        if (ready(consoleState())) {
            co_return true;
        }
        QCoro::Task<> sleeping = sleepFor(pollInterval);
        co_await sleeping;
    }
    co_return false;
}

QCoro::Task<> CorvelPythonConsole::awaitConsoleStart()
{
    // Returns at once when there are no sessions; run() notices that afterwards because
    // consoleSessionID() gives no value.
    if (m_model && m_model->terminals().sessions()) {
        QCoro::Task<> starting = m_model->terminals().sessions()->awaitTerminalStart(consoleSurface);
        co_await starting;
    }
}

QCoro::Task<> CorvelPythonConsole::launch(QString sessionID, std::optional<CorvelConfiguredExecution> execution)
{
    // This copy lives in the coroutine frame, so it can be tested after an await without reading a
    // member of this object.
    const QPointer<CorvelNativeWorkspaceModel> model = m_model;
    // Both flags are needed: the launch line is sent as a bracketed paste, which a line editor has
    // to be there to interpret.
    QCoro::Task<bool> waiting = waitForConsole(
        sessionID, [](const CorvelTerminalModeState& state) { return state.shellReady && state.lineEditorReady; });
    const bool shellReady = co_await waiting;
    if (!model) {
        co_return;
    }
    if (!shellReady) {
        updateConsole([](CorvelTerminalModeState& state) {
            state.suppressesCommandEcho = false;
            state.variablesStatus = QStringLiteral("The project shell did not become ready. Try a new Python Console.");
        });
        co_return;
    }
    // Copied before the request is awaited, so the path sent to the helper and the variables put
    // on the launch line come from the same interpreter, even if the selection changes in between.
    const CorvelExecutionActivity::ProcessInterpreter interpreter = model->activity().processInterpreter();
    auto request = m_environment(model->projectURL(), interpreter.path);
    const auto environment = co_await request;
    // appendTerminalOutput() takes a surface, not a session ID. Without this check a launch that
    // was overtaken by a restart would print its text into the newer session.
    if (!model || consoleSessionID() != sessionID) {
        co_return;
    }
    CorvelWorkspaceTerminals* terminals = model->terminals().sessions();
    if (!terminals) {
        co_return;
    }
    if (!environment) {
        terminals->appendTerminalOutput(environment.error().message() + QLatin1Char('\n'), consoleSurface);
        co_return;
    }
    // The interpreter's variables (the packages Run sees), the run's over them.
    const CorvelConsoleProtocol::LaunchLine launch = CorvelConsoleProtocol::launchLine(
        *environment,
        interpreter.variablesWith(execution ? execution->configuration.environmentVariables : QMap<QString, QString>{}));
    // The refusal is dereferenced without a test, so launchLine() must set it whenever it gives no
    // line.
    if (!launch.line) {
        // Nothing is typed: a name or value the shell would run as a command.
        terminals->appendTerminalOutput(*launch.refusal, consoleSurface);
        co_return;
    }
    // The launch line is not shown: the console says what it runs.
    terminals->appendTerminalOutput(model->activity().interpreterLine(environment->pythonExecutable), consoleSurface);
    // Set before the write, because the shell can echo the pasted line while the write is still
    // being awaited.
    updateConsole([](CorvelTerminalModeState& state) { state.suppressesCommandEcho = true; });
    QCoro::Task<std::optional<QString>> writing =
        terminals->writeTerminalInput(CorvelConsoleProtocol::bracketedPasteInput(*launch.line), sessionID);
    const std::optional<QString> failure = co_await writing;
    // A value here is the text of a failed write. The sessions are fetched again, since the
    // pointer taken before the await may no longer be valid.
    if (failure && model && consoleSessionID() == sessionID && model->terminals().sessions()) {
        model->terminals().sessions()->appendTerminalOutput(*failure + QLatin1Char('\n'), consoleSurface);
    }
}

QString CorvelPythonConsole::consumeConsoleOutput(const QString& chunk)
{
    // With no model there is no state to filter against, so the chunk passes through unchanged.
    if (!m_model) {
        return chunk;
    }
    QString shown;
    // This does not use updateConsole(), which would bump the revision for each chunk. Here it
    // rises only when the filter reports an effect that calls for it.
    m_model->terminals().update([&](CorvelWorkspaceTerminalState& terminal) {
        CorvelTerminalModeState& state = terminal.terminalStates[consoleSurface];
        CorvelConsoleProtocol::FilterEffects effects;
        shown = CorvelConsoleProtocol::consumeConsoleOutput(
            state, chunk, [&state](const QString& json) { CorvelConsoleProtocol::applyVariablesBlock(state, json); },
            effects);
        if (effects.bumped) {
            ++terminal.terminalRevision;
        }
    });
    return shown;
}

void CorvelPythonConsole::refreshConsoleVariables()
{
    const std::optional<QString> session = consoleSessionID();
    const CorvelTerminalModeState state = consoleState();
    // Before the console's program is loaded the call would go to the shell
    // and the echo would hide everything until the next marker.
    if (!session || !state.bootstrapReady) {
        setStatus(QStringLiteral("Start Python Console before refreshing variables."));
        return;
    }
    // Text typed during a run would reach the running program's input instead of the Python
    // prompt.
    if (state.executionRunning) {
        setStatus(QStringLiteral("Variables are available after the current console run finishes."));
        return;
    }
    // Status and echo flag change in one update, ahead of the queued call, so the flag is already
    // set when the echo arrives.
    updateConsole([](CorvelTerminalModeState& console) {
        console.variablesStatus = QStringLiteral("Refreshing variables…");
        console.suppressesCommandEcho = true;
    });
    enqueue(CorvelConsoleProtocol::refreshCall(), *session);
}

void CorvelPythonConsole::setConsoleVariable(const CorvelConsoleVariable& variable, const QString& expression)
{
    // Other variables are ignored without a status message.
    if (!variable.isEditableGlobal()) {
        return;
    }
    const std::optional<QString> session = consoleSessionID();
    const CorvelTerminalModeState state = consoleState();
    if (!session || !state.bootstrapReady) {
        setStatus(QStringLiteral("Start Python Console before editing variables."));
        return;
    }
    if (state.executionRunning) {
        setStatus(QStringLiteral("Finish the current console run before editing global values."));
        return;
    }
    const QByteArray call = CorvelConsoleProtocol::setVariableCall(variable.name, expression);
    setStatus(QStringLiteral("Updating ") + variable.name + QStringLiteral("…"));
    updateConsole([](CorvelTerminalModeState& console) { console.suppressesCommandEcho = true; });
    // Nothing suspends between reading the session and this point, so the ID checked above is
    // still the one in use.
    enqueue(call, *session);
}

void CorvelPythonConsole::runInPythonConsole(const CorvelConfiguredExecution& execution)
{
    if (!m_model) {
        return;
    }
    if (!m_model->helper().helperAvailable) {
        m_model->setErrorMessage(QStringLiteral("Start Corvel Helper before using the project Python Console."));
        return;
    }
    if (consoleState().executionRunning) {
        setStatus(QStringLiteral("Finish or interrupt the current console run before starting another."));
        return;
    }
    // The task is dropped on purpose: QCoro starts it at once and lets it finish detached. run()
    // takes the execution by value, so its frame does not depend on the caller's reference.
    run(execution);
}

QCoro::Task<> CorvelPythonConsole::run(CorvelConfiguredExecution execution)
{
    const QPointer<CorvelNativeWorkspaceModel> model = m_model;
    // The model needs no test before the first await, because runInPythonConsole() has just
    // checked it and the task runs synchronously up to there.
    if (model->isDirty()) {
        QCoro::Task<> saving = model->saveSelectedFile(false);
        co_await saving;
        if (!model) {
            co_return;
        }
        // Running the old file on disk would run what the user did not write.
        if (model->isDirty()) {
            // An error the save itself reported is kept, as it says more than the general message.
            if (!model->errorMessage()) {
                model->setErrorMessage(QStringLiteral("Save the file before running it."));
            }
            co_return;
        }
    }
    model->showResultsSurface(consoleSurface);
    QCoro::Task<> starting = awaitConsoleStart();
    co_await starting;
    if (!model) {
        co_return;
    }
    std::optional<QString> session = consoleSessionID();
    if (!session) {
        model->setErrorMessage(QStringLiteral("The project Python Console could not be started."));
        co_return;
    }
    setStatus(QStringLiteral("Starting Python Console…"));
    const auto bootstrapped = [](const CorvelTerminalModeState& state) { return state.bootstrapReady; };
    QCoro::Task<bool> firstWait = waitForConsole(*session, bootstrapped);
    bool ready = co_await firstWait;
    if (!model) {
        co_return;
    }
    // There is a single retry. With the default polling a console that never loads is given up
    // after two waits of about 8 seconds each, plus the time the starts take.
    if (!ready) {
        setStatus(QStringLiteral("Retrying Python Console…"));
        // The new console's launch line carries this run's variables.
        if (CorvelWorkspaceTerminals* terminals = model->terminals().sessions()) {
            terminals->restartTerminalSession(consoleSurface, execution);
        }
        QCoro::Task<> restarting = awaitConsoleStart();
        co_await restarting;
        if (!model) {
            co_return;
        }
        // The ID is read again because waitForConsole() gives up as soon as the current session
        // differs from the one it was given; the old ID would fail on the first poll after a
        // restart that changed it.
        session = consoleSessionID();
        if (!session) {
            model->setErrorMessage(QStringLiteral("The project Python Console could not be restarted."));
            co_return;
        }
        QCoro::Task<bool> secondWait = waitForConsole(*session, bootstrapped);
        ready = co_await secondWait;
        if (!model) {
            co_return;
        }
    }
    if (!ready) {
        updateConsole([](CorvelTerminalModeState& state) {
            // Left on, the flag would go on hiding what the console prints, including any hint why
            // it did not start.
            state.suppressesCommandEcho = false;
            state.variablesStatus =
                QStringLiteral("Python Console did not become ready. Start a new console and try again.");
        });
        co_return;
    }
    const QByteArray call =
        CorvelConsoleProtocol::runCall(CorvelConsoleProtocol::runPayload(execution, model->projectURL().toLocalFile()));
    const QUrl target = CorvelFileURL::standardized(execution.targetURL);
    // Set before the call is queued, so output of the run already finds the flag. While
    // executionRunning holds, refreshing, editing a variable and starting another run answer with
    // a status and type nothing.
    updateConsole([&](CorvelTerminalModeState& state) {
        state.pendingFileURL = target;
        state.executionRunning = true;
    });
    // For a target /work/app/main.py the status begins with "Running main.py…".
    updateConsole([&](CorvelTerminalModeState& state) {
        state.suppressesCommandEcho = true;
        state.variablesStatus =
            QStringLiteral("Running ") + target.fileName() + QStringLiteral("… Variables update before interactive input.");
    });
    enqueue(call, *session);
}
