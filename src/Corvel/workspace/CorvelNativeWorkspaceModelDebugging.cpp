// Debugging from the workspace: the Debug command's checks and its choice
// between the visual debugger and pdb, the routing of debugger commands,
// and Evaluate Expression.
#include "CorvelNativeWorkspaceModel.h"

#include "CorvelBundledToolchain.h"
#include "CorvelProjectNeeds.h"
#include "CorvelRunController.h"

namespace {

// Decides where debugging starts and where its commands go. Starting resolves the configured
// execution, passes a row of checks that report on the debug surface, and ends in the visual
// debugger or in pdb. A command goes to the visual session while that is starting, running or
// paused, otherwise to the debug terminal's session, and with neither it starts debugging.
// Evaluate Expression takes the same route as a "p" command.
bool visualSessionInCharge(const CorvelWorkspaceDebugSession* debugger)
{
    using State = CorvelWorkspaceDebugSession::State;
    if (!debugger) {
        return false;
    }
    const State state = debugger->state();
    return state == State::paused || state == State::starting || state == State::running;
}

}  // namespace

void CorvelNativeWorkspaceModel::startDebugging()
{
    if (!m_terminals) {
        return;
    }
    const std::optional<CorvelConfiguredExecution> target = m_runs->resolveConfiguredExecution();
    if (!target) {
        m_terminals->reportOnDebugSurface(QStringLiteral("Select a Python file before starting Debug.\n"));
        return;
    }
    startVisualDebugger(*target);
}

void CorvelNativeWorkspaceModel::startVisualDebugger(const CorvelConfiguredExecution& execution)
{
    // Tested again because this method can be called without going through startDebugging.
    if (!m_terminals) {
        return;
    }
    if (const auto need =
            m_needs->projectNeed(CorvelExecutionSubject{CorvelExecutionSubject::Tool::activeRunConfiguration})) {
        m_terminals->reportOnDebugSurface(need->message() + u'\n');
        return;
    }
    if (!m_helper.helperAvailable) {
        m_terminals->reportOnDebugSurface(QStringLiteral("Corvel Helper is required to start Debug.\n"));
        return;
    }
    const std::optional<QString> adapter = CorvelBundledToolchain::pythonPackagesPath();
    // Any one of the three missing leads to pdb. This test also guarantees that adapter holds a
    // value when it is dereferenced below.
    if (!m_debugger || !adapter || !CorvelBundledToolchain::isAvailable(CorvelBundledToolchain::ToolCapability::debug)) {
        m_terminals->startPdb(execution, QStringLiteral("Visual debugger unavailable; using the interactive pdb fallback."));
        return;
    }
    m_terminals->startVisualDebugger(execution, *adapter);
}

void CorvelNativeWorkspaceModel::sendDebugCommand(const QString& command)
{
    if (visualSessionInCharge(m_debugger.get())) {
        m_debugger->sendCommand(command);
        return;
    }
    const std::optional<CorvelExternalHelperClient::TerminalSession> session = m_terminalState.state(CorvelResultsSurface::debug).session;
    // The command that finds no session is used up by starting one; it is not sent afterwards.
    if (!session) {
        startDebugging();
        return;
    }
    static const QStringList moving{QStringLiteral("continue"), QStringLiteral("step"), QStringLiteral("next"),
                                    QStringLiteral("return"), QStringLiteral("quit")};
    // The whole text must match, so "next" clears the stop mark while "p next" leaves it. The
    // clearing comes before the input is queued, as the old location no longer holds once the
    // program moves.
    if (moving.contains(command)) {
        updateMarks([](CorvelWorkspaceMarksState& marks) { marks.debugLocation = std::nullopt; });
        updateTerminalState([](CorvelWorkspaceTerminalState& terminals) {
            terminals.terminalStates[CorvelResultsSurface::debug].debugParserTail.clear();
            ++terminals.terminalRevision;
        });
    }
    if (m_terminals) {
        // The carriage return stands for Enter in the terminal, so "next" is sent as "next\r".
        m_terminals->enqueueTerminalInput((command + u'\r').toUtf8(), session->id, CorvelResultsSurface::debug);
    }
}

void CorvelNativeWorkspaceModel::promptEvaluateExpression()
{
    const auto& ask = CorvelWorkspaceSubsystems::installed().askExpression;
    if (!isStoppedAtDebugLocation() || !ask) {
        return;
    }
    // The answer may arrive after the model is gone, hence the QPointer. Blank input is ignored,
    // and " x + 1 " becomes "p x + 1".
    ask(*this, [model = QPointer<CorvelNativeWorkspaceModel>(this)](const QString& typed) {
        const QString expression = typed.trimmed();
        if (!model || expression.isEmpty()) {
            return;
        }
        // Both routes evaluate in the visual session while it is in charge.
        model->sendDebugCommand(QStringLiteral("p ") + expression);
    });
}
