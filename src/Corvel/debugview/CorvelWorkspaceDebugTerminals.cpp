/*
 * Runs visual debugging on the workspace's debug surface and falls back to pdb when the visual
 * session can't start. A start takes a generation, then a coroutine saves the target if it has
 * unsaved edits, starts the session and reports the outcome. The coroutine can outlive the objects
 * it works on, so it holds them through QPointer and checks the generation again before it reports
 * a result. Stopping the debug surface stops the visual session first and then leaves the rest to
 * the base class.
 */
#include "CorvelWorkspaceDebugTerminals.h"

#include "CorvelDebugSessionModel.h"
#include "CorvelExecutionActivity.h"
#include "CorvelFileURL.h"
#include "CorvelMarksController.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectStore.h"
#include "CorvelWorkspaceDebugger.h"

void CorvelWorkspaceDebugTerminals::install()
{
    CorvelWorkspaceSubsystems::installed().terminals = [](CorvelNativeWorkspaceModel& model) {
        return std::make_unique<CorvelWorkspaceDebugTerminals>(model);
    };
}

QString CorvelWorkspaceDebugTerminals::fallbackMessage(const QString& failure, bool conditionalBreakpoints)
{
    QString message = QStringLiteral("Visual debugger unavailable (") + failure + QStringLiteral("); using interactive pdb.");
    if (conditionalBreakpoints) {
        message += QStringLiteral(" Conditional breakpoint expressions are not supported in the pdb fallback.");
    }
    return message;
}

void CorvelWorkspaceDebugTerminals::startVisualDebugger(const CorvelConfiguredExecution& execution,
                                                        const QString& adapterPath)
{
    CorvelDebugSessionModel* session = CorvelWorkspaceDebugger::sessionOf(model());
    // Without a session model the base class handles the request, and no generation is taken here.
    if (!session) {
        CorvelWorkspaceTerminalSessions::startVisualDebugger(execution, adapterPath);
        return;
    }
    // The generation identifies this start. The coroutine carries it across its suspensions, so a
    // result that arrives after a newer start or a stop can be told from the current one.
    const QUuid generation = beginVisualDebugStart();
    runVisualStart(this, session, execution, adapterPath, generation);
}

QCoro::Task<> CorvelWorkspaceDebugTerminals::runVisualStart(QPointer<CorvelWorkspaceDebugTerminals> self,
                                                            QPointer<CorvelDebugSessionModel> session,
                                                            CorvelConfiguredExecution execution, QString adapterPath,
                                                            QUuid generation)
{
    constexpr CorvelResultsSurface debug = CorvelResultsSurface::debug;
    if (!self || !session) {
        co_return;
    }
    {
        CorvelNativeWorkspaceModel& model = self->model();
        const auto selected = model.documents().selectedFileURL;
        // Unsaved edits matter here only when the selected document is the file to be debugged.
        // Both URLs are standardized first, so two spellings of one path still match.
        if (selected && CorvelFileURL::standardized(*selected) == CorvelFileURL::standardized(execution.targetURL) &&
            model.isDirty()) {
            QCoro::Task<> saving = model.saveSelectedFile(false);
            co_await saving;
            // The save suspends, so the window may have closed or the start been superseded
            // meanwhile; going on would launch a program nobody is waiting for.
            if (!self || !session || !self->isCurrentStart(debug, generation)) {
                co_return;
            }
        }
    }
    CorvelNativeWorkspaceModel& model = self->model();
    // The interpreter Run's packages are seen with; the configuration's own
    // variables win.
    const CorvelExecutionActivity::ProcessInterpreter interpreter = model.activity().processInterpreter();
    const QMap<QString, QString> environment = interpreter.variablesWith(execution.configuration.environmentVariables);
    auto started = co_await session->start(model.projectURL(), execution.workingDirectoryURL, execution.targetURL,
                                           execution.configuration.arguments, environment, interpreter.path,
                                           adapterPath, model.marks().breakpoints());
    if (!self) {
        co_return;
    }
    if (started) {
        if (self->isCurrentStart(debug, generation)) {
            self->endVisualDebugStart(generation,
                                      QStringLiteral("Visual debugger · ") +
                                          CorvelFileURL::lastPathComponent(execution.targetURL) + u'\n' +
                                          self->model().activity().interpreterLine(session->pythonExecutable()),
                                      true);
        } else {
            // A newer start or a stop came while this one ran.
            co_await CorvelWorkspaceDebugger::stopSession(session);
        }
        co_return;
    }
    // A superseded start fails silently: reporting it or opening pdb would disturb whatever
    // replaced it.
    if (!self->isCurrentStart(debug, generation)) {
        co_return;
    }
    // The visual start is closed without a message, since pdb's own opening message carries the
    // failure. The warning about conditions is added only if the target file itself has
    // conditional breakpoints.
    self->endVisualDebugStart(generation, std::nullopt, false);
    const bool conditional = !self->model().marks().breakpointConditions(execution.targetURL).isEmpty();
    self->startPdb(execution, fallbackMessage(started.error().description(), conditional));
}

std::optional<QString> CorvelWorkspaceDebugTerminals::stopTerminalSession(CorvelResultsSurface surface)
{
    if (surface == CorvelResultsSurface::debug) {
        // The stop is not awaited, so the terminal below is stopped without waiting for the
        // adapter. A null session is fine, as stopSession checks for it.
        CorvelWorkspaceDebugger::stopSession(CorvelWorkspaceDebugger::sessionOf(model()));
    }
    return CorvelWorkspaceTerminalSessions::stopTerminalSession(surface);
}

#include "moc_CorvelWorkspaceDebugTerminals.cpp"
