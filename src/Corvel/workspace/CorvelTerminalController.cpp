// The terminal sessions of a project window's results dock and its Python
// Console: each action hands its work to the terminal or console seam.
#include "CorvelTerminalController.h"

#include "CorvelHelperProtocol.h"
#include "CorvelProjectStore.h"
#include "CorvelRunController.h"
#include "CorvelStateChange.h"
#include "CorvelWorkspaceSubsystems.h"

#include <QJsonObject>

namespace {

// Closes helper terminal sessions that a released window left behind; owns
// its identifiers and touches no controller.
QCoro::Task<> closeTerminalSession(QString sessionID)
{
    // Built before the wait: g++ 12 cannot keep a braced list across co_await.
    QJsonObject body;
    body.insert(QStringLiteral("sessionID"), sessionID);
    const auto closed =
        co_await CorvelExternalHelperClient::shared().terminalRequest(
            CorvelHelperProtocol::path(CorvelHelperRoute::terminalClose), body);
    Q_UNUSED(closed);
}

// All at once: each close is sent now, none waits for another's answer (a
// window closing as the application ends has no later turn to send them).
void closeTerminalSessions(const QSet<QString>& sessionIDs)
{
    for (const QString& sessionID : sessionIDs) {
        // QCoro tasks start at once, so the request goes out within this loop. The dropped task
        // runs on with its own copy of the id and does not need the set to outlive the call.
        closeTerminalSession(sessionID);
    }
}

}  // namespace

// The functions in `window` are called later without a check, and an empty std::function throws
// when called, so the owner must fill in each one that its calls can reach.
CorvelTerminalController::CorvelTerminalController(Window window, QObject* parent)
    : QObject(parent), m_window(std::move(window))
{
}

// Defined here and not in the header, because the unique_ptr members need the complete seam types
// to delete them and the header only forward-declares those.
CorvelTerminalController::~CorvelTerminalController() = default;

void CorvelTerminalController::update(const std::function<void(CorvelWorkspaceTerminalState&)>& change)
{
    // The signal comes after the change, so a slot that reads state() sees the new values.
    if (corvelChangeState(m_state, change)) {
        Q_EMIT changed();
    }
}

// Starting, typing, resizing, interrupting and clearing check this list before they reach the
// sessions seam. The run surface is not in it, so a start for run is silently ignored.
const QList<CorvelResultsSurface>& CorvelTerminalController::terminalSurfaces()
{
    static const QList<CorvelResultsSurface> surfaces{CorvelResultsSurface::terminal, CorvelResultsSurface::console,
                                                      CorvelResultsSurface::debug};
    return surfaces;
}

void CorvelTerminalController::setSessions(std::unique_ptr<CorvelWorkspaceTerminals> sessions)
{
    // Destroys the seam held before, so a pointer taken earlier from sessions() must not be used
    // after this.
    m_sessions = std::move(sessions);
}

void CorvelTerminalController::setConsole(std::unique_ptr<CorvelWorkspaceConsole> console)
{
    m_console = std::move(console);
}

// ---- Terminal sessions ------------------------------------------------------

void CorvelTerminalController::startTerminalSession(CorvelResultsSurface surface, bool restart)
{
    if (m_sessions && terminalSurfaces().contains(surface)) {
        m_sessions->startTerminalSession(surface, restart);
    }
}

void CorvelTerminalController::stopTerminalSession(CorvelResultsSurface surface)
{
    if (!m_sessions) {
        return;
    }
    // No id means that there is nothing to close in the helper. That lets stopTerminalSessions
    // call this for every surface, whether or not it has a session.
    const auto sessionID = m_sessions->stopTerminalSession(surface);
    if (!sessionID) {
        return;
    }
    // The id stays in the set after its close is sent, because closeEndedSessions sends the close
    // again at tear-down. The helper can therefore get more than one close for the same id.
    m_teardownTerminalSessionIDs.insert(*sessionID);
    closeTerminalSessions({*sessionID});
}

void CorvelTerminalController::stopTerminalSessions()
{
    for (const CorvelResultsSurface surface : terminalSurfaces()) {
        stopTerminalSession(surface);
    }
}

void CorvelTerminalController::closeEndedSessions()
{
    // Only ids already in the set are sent. stopTerminalSession puts them there, so a session that
    // still runs has to be stopped before this call.
    if (!m_teardownTerminalSessionIDs.isEmpty()) {
        closeTerminalSessions(m_teardownTerminalSessionIDs);
    }
}

void CorvelTerminalController::sendTerminalInput(const QByteArray& bytes, CorvelResultsSurface surface)
{
    if (m_sessions && terminalSurfaces().contains(surface)) {
        m_sessions->sendTerminalInput(bytes, surface);
    }
}

void CorvelTerminalController::resizeTerminal(int columns, int rows, CorvelResultsSurface surface)
{
    if (m_sessions && terminalSurfaces().contains(surface)) {
        m_sessions->resizeTerminal(columns, rows, surface);
    }
}

void CorvelTerminalController::interruptTerminalSession(CorvelResultsSurface surface)
{
    if (m_sessions && terminalSurfaces().contains(surface)) {
        m_sessions->interruptTerminalSession(surface);
    }
}

void CorvelTerminalController::restartTerminalSession(CorvelResultsSurface surface)
{
    startTerminalSession(surface, true);
}

void CorvelTerminalController::clearTerminalOutput(CorvelResultsSurface surface)
{
    if (m_sessions && terminalSurfaces().contains(surface)) {
        m_sessions->clearTerminalOutput(surface);
    }
    // Done even when no seam took the clear: the higher revision makes the state differ, so
    // `changed` fires and the views read their text again.
    update([](CorvelWorkspaceTerminalState& terminal) { ++terminal.terminalRevision; });
}

bool CorvelTerminalController::terminalIsRunning(CorvelResultsSurface surface) const
{
    return m_sessions && m_sessions->terminalIsRunning(surface);
}

// ---- What the terminal views and sessions read of the runs ------------------

CorvelTerminalController::OutputLook CorvelTerminalController::outputLook() const
{
    const CorvelWorkspaceRunState& run = m_window.runs().state();
    // A copy of the two settings at this moment; a view that must follow them calls this again
    // from its watchOutputLook callback.
    return OutputLook{run.softWrapOutput, run.scrollOutputToken};
}

QMetaObject::Connection CorvelTerminalController::watchOutputLook(const QObject* receiver,
                                                                  std::function<void()> changed) const
{
    // Fires for every change of the runs, not just the look, so a receiver that cares about the
    // look alone has to compare it. The returned connection lets it stop watching before it is
    // destroyed.
    return connect(&m_window.runs(), &CorvelRunController::changed, receiver, std::move(changed));
}

std::optional<CorvelConfiguredExecution> CorvelTerminalController::activeConfiguredExecution() const
{
    return m_window.runs().activeConfiguredExecution();
}

// ---- The Python Console -----------------------------------------------------

void CorvelTerminalController::runActiveConfigurationInPythonConsole()
{
    const std::optional<CorvelConfiguredExecution> execution = activeConfiguredExecution();
    // A missing run target is reported to the user, whereas runSelectedFileInPythonConsole returns
    // silently when no Python file is selected.
    if (!execution) {
        m_window.showError(CorvelRunController::noRunTargetMessage);
        return;
    }
    runInPythonConsole(*execution);
}

void CorvelTerminalController::runSelectedFileInPythonConsole()
{
    const std::optional<QUrl> selected = m_window.selectedFileURL();
    if (!selected || !m_window.selectedFileIsPython()) {
        return;
    }
    const QUrl url = *selected;
    const QString fileName = url.fileName();
    CorvelConfiguredExecution execution;
    // The configuration is derived from the selected file itself, so this run does not depend on
    // the target chosen in the toolbar.
    execution.configuration = m_window.projectStore().currentEditorRunConfiguration(url, fileName);
    execution.targetURL = url;
    runInPythonConsole(execution);
}

void CorvelTerminalController::runInPythonConsole(const CorvelConfiguredExecution& execution)
{
    // The console seam takes precedence and the sessions seam is only the fallback, so a run is
    // never handed to both. refreshConsoleVariables chooses the same way.
    if (m_console) {
        m_console->runInPythonConsole(execution);
    } else if (m_sessions) {
        m_sessions->runInPythonConsole(execution);
    }
}

void CorvelTerminalController::refreshConsoleVariables()
{
    if (m_console) {
        m_console->refreshConsoleVariables();
    } else if (m_sessions) {
        m_sessions->refreshConsoleVariables();
    }
}

void CorvelTerminalController::setConsoleVariable(const CorvelConsoleVariable& variable, const QString& expression)
{
    // Unlike the run and the refresh, this has no fallback to the sessions seam: without a console
    // the new value is dropped.
    if (m_console) {
        m_console->setConsoleVariable(variable, expression);
    }
}

// Both arguments are taken by value because a coroutine can outlive its caller's variables.
// Without a console the task finishes without launching anything.
QCoro::Task<> CorvelTerminalController::launchPythonConsole(QString sessionID,
                                                            std::optional<CorvelConfiguredExecution> execution)
{
    if (m_console) {
        co_await m_console->launch(std::move(sessionID), std::move(execution));
    }
}

QString CorvelTerminalController::consumeConsoleOutput(const QString& chunk)
{
    // Without a console the chunk comes back unchanged, so the shell's output is still shown.
    return m_console ? m_console->consumeConsoleOutput(chunk) : chunk;
}

void CorvelTerminalController::debugSessionStarting()
{
    m_window.forgetDebugLocation();
}

void CorvelTerminalController::debugOutputShown(const QString& chunk)
{
    m_window.trackDebugLocation(chunk);
}

void CorvelTerminalController::stopPythonConsole()
{
    const CorvelResultsSurface console = CorvelResultsSurface::console;
    // Read before the stop below, which ends the session. A console that has neither a session nor
    // a running process gets no stop message and keeps its variables status.
    const bool hadSession = m_sessions && m_sessions->terminalSessionID(console).has_value();
    if (!hadSession && !terminalIsRunning(console)) {
        stopTerminalSession(console);
        return;
    }
    stopTerminalSession(console);
    if (m_sessions) {
        const QString output = m_sessions->terminalOutput(console);
        // The message starts on its own line: after "x = 1" a line break is added first, after "x
        // = 1\n" none is.
        const QString separator = output.endsWith(QLatin1Char('\n')) ? QString() : QStringLiteral("\n");
        m_sessions->appendTerminalOutput(separator + QStringLiteral("Python Console stopped.\n"), console);
    }
    update([&](CorvelWorkspaceTerminalState& terminal) {
        CorvelTerminalModeState& state = terminal.terminalStates[console];
        state.resetConsoleState();
        // Set separately because resetConsoleState leaves the status as it is, and the old text
        // would otherwise stay beside an emptied variables list.
        state.variablesStatus = QStringLiteral("Start a new Python Console to inspect variables.");
        ++terminal.terminalRevision;
    });
}

#include "moc_CorvelTerminalController.cpp"
