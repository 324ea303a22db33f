// The operations of the results dock's buttons: each hands its work to the
// subsystem that does it (debugger, project tasks, terminals, analysis, services,
// version control); without that subsystem it does nothing.
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelHelperSetupController.h"
#include "CorvelProjectStore.h"
#include "CorvelRunController.h"
#include "CorvelTestingController.h"

void CorvelNativeWorkspaceModel::sendTerminalInput(const QByteArray& bytes, CorvelResultsSurface surface)
{
    if (m_terminals && terminalSurfaces().contains(surface)) {
        m_terminals->sendTerminalInput(bytes, surface);
    }
}

void CorvelNativeWorkspaceModel::resizeTerminal(int columns, int rows, CorvelResultsSurface surface)
{
    if (m_terminals && terminalSurfaces().contains(surface)) {
        m_terminals->resizeTerminal(columns, rows, surface);
    }
}

void CorvelNativeWorkspaceModel::interruptTerminalSession(CorvelResultsSurface surface)
{
    if (m_terminals && terminalSurfaces().contains(surface)) {
        m_terminals->interruptTerminalSession(surface);
    }
}

void CorvelNativeWorkspaceModel::restartTerminalSession(CorvelResultsSurface surface)
{
    startTerminalSession(surface, true);
}

void CorvelNativeWorkspaceModel::clearTerminalOutput(CorvelResultsSurface surface)
{
    if (m_terminals && terminalSurfaces().contains(surface)) {
        m_terminals->clearTerminalOutput(surface);
    }
    updateTerminalState([](CorvelWorkspaceTerminalState& terminal) { ++terminal.terminalRevision; });
}

void CorvelNativeWorkspaceModel::runActiveConfigurationInPythonConsole()
{
    const std::optional<CorvelConfiguredExecution> execution = m_runs->activeConfiguredExecution();
    if (!execution) {
        setErrorMessage(CorvelRunController::noRunTargetMessage);
        return;
    }
    runInPythonConsole(*execution);
}

void CorvelNativeWorkspaceModel::runSelectedFileInPythonConsole()
{
    if (!m_documents.selectedFileURL || !selectedFileIsPython()) {
        return;
    }
    const QUrl url = *m_documents.selectedFileURL;
    const QString fileName = url.fileName();
    CorvelConfiguredExecution execution;
    execution.configuration = m_projectStore->currentEditorRunConfiguration(url, fileName);
    execution.targetURL = url;
    runInPythonConsole(execution);
}

void CorvelNativeWorkspaceModel::runInPythonConsole(const CorvelConfiguredExecution& execution)
{
    if (m_console) {
        m_console->runInPythonConsole(execution);
    } else if (m_terminals) {
        m_terminals->runInPythonConsole(execution);
    }
}

void CorvelNativeWorkspaceModel::refreshConsoleVariables()
{
    if (m_console) {
        m_console->refreshConsoleVariables();
    } else if (m_terminals) {
        m_terminals->refreshConsoleVariables();
    }
}

void CorvelNativeWorkspaceModel::setConsoleVariable(const CorvelConsoleVariable& variable, const QString& expression)
{
    if (m_console) {
        m_console->setConsoleVariable(variable, expression);
    }
}

QCoro::Task<> CorvelNativeWorkspaceModel::launchPythonConsole(QString sessionID,
                                                              std::optional<CorvelConfiguredExecution> execution)
{
    if (m_console) {
        co_await m_console->launch(std::move(sessionID), std::move(execution));
    }
}

QString CorvelNativeWorkspaceModel::consumeConsoleOutput(const QString& chunk)
{
    return m_console ? m_console->consumeConsoleOutput(chunk) : chunk;
}

void CorvelNativeWorkspaceModel::stopPythonConsole()
{
    const CorvelResultsSurface console = CorvelResultsSurface::console;
    const bool hadSession = m_terminals && m_terminals->terminalSessionID(console).has_value();
    if (!hadSession && !terminalIsRunning(console)) {
        stopTerminalSession(console);
        return;
    }
    stopTerminalSession(console);
    if (m_terminals) {
        const QString output = m_terminals->terminalOutput(console);
        const QString separator = output.endsWith(QLatin1Char('\n')) ? QString() : QStringLiteral("\n");
        m_terminals->appendTerminalOutput(separator + QStringLiteral("Python Console stopped.\n"), console);
    }
    updateTerminalState([&](CorvelWorkspaceTerminalState& terminal) {
        CorvelTerminalModeState& state = terminal.terminalStates[console];
        state.resetConsoleState();
        state.variablesStatus = QStringLiteral("Start a new Python Console to inspect variables.");
        ++terminal.terminalRevision;
    });
}

void CorvelNativeWorkspaceModel::runProjectTask(CorvelProjectTask task)
{
    if (CorvelWorkspaceTests* runs = m_testing->runs(); runs && runs->runProjectTask(task)) {
        return;
    }
    if (m_analysis) {
        m_analysis->runProjectTask(task);
    }
}

void CorvelNativeWorkspaceModel::presentCloneRepository()
{
    // Cloning needs Corvel Helper: its set-up first.
    if (!m_helper.helperAvailable) {
        helperSetup().present();
    } else {
        updateProject([](CorvelWorkspaceProjectState& project) { project.cloneRepositoryPresented = true; });
    }
}


bool CorvelNativeWorkspaceModel::terminalIsRunning(CorvelResultsSurface surface) const
{
    return m_terminals && m_terminals->terminalIsRunning(surface);
}
