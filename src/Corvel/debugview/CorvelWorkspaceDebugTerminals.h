#pragma once

#include "CorvelWorkspaceTerminalSessions.h"

class CorvelDebugSessionModel;

// The helper shell sessions with the visual debugger's start and stop on
// the debug surface: a visual start that fails hands over to pdb, and
// stopping the debug surface stops the visual session too.
class CorvelWorkspaceDebugTerminals : public CorvelWorkspaceTerminalSessions {
    Q_OBJECT
public:
    using CorvelWorkspaceTerminalSessions::CorvelWorkspaceTerminalSessions;

    // Makes every new workspace model use these sessions.
    static void install();

    void startVisualDebugger(const CorvelConfiguredExecution& execution, const QString& adapterPath) override;
    std::optional<QString> stopTerminalSession(CorvelResultsSurface surface) override;

    // The message pdb starts with after a failed visual start.
    static QString fallbackMessage(const QString& failure, bool conditionalBreakpoints);

private:
    static QCoro::Task<> runVisualStart(QPointer<CorvelWorkspaceDebugTerminals> self,
                                        QPointer<CorvelDebugSessionModel> session,
                                        CorvelConfiguredExecution execution, QString adapterPath, QUuid generation);
};
