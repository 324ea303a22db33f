#pragma once

// A workspace model of a temporary project whose terminal surfaces run real
// shells in the real corvel-helper, shown in an interactive terminal view.
#include "CorvelInteractiveTerminalView.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelTerminalController.h"
#include "CorvelPythonConsole.h"
#include "CorvelTerminalTextView.h"
#include "CorvelWorkspaceTerminalSessions.h"
#include "WorkspaceTestSupport.h"

#include <QTest>

#include <memory>

struct TerminalFixture {
    WorkspaceFixture workspace;
    std::unique_ptr<CorvelNativeWorkspaceModel> model;

    explicit TerminalFixture(const QString& projectName = QStringLiteral("Project")) : workspace(projectName)
    {
        CorvelWorkspaceSubsystems::installed().terminals = [](CorvelNativeWorkspaceModel& model) {
            return std::make_unique<CorvelWorkspaceTerminalSessions>(model);
        };
        // As in the application: the console's protocol over the console session.
        CorvelPythonConsole::install();
        model = workspace.makeModel();
    }
    ~TerminalFixture()
    {
        if (model) {
            model->tearDown();
        }
    }

    CorvelWorkspaceTerminalSessions& sessions() const
    {
        return *static_cast<CorvelWorkspaceTerminalSessions*>(model->terminals().sessions());
    }
    CorvelTerminalModeState state(CorvelResultsSurface surface) const
    {
        return model->terminals().state().state(surface);
    }
    std::optional<QString> sessionID(CorvelResultsSurface surface) const
    {
        const auto session = state(surface).session;
        return session ? std::optional<QString>(session->id) : std::nullopt;
    }
};

// The text a view shows now.
inline QString shown(const CorvelInteractiveTerminalView& view)
{
    return view.textView()->toPlainText();
}

// The shown text's last `count` lines.
inline QString lastLines(const CorvelInteractiveTerminalView& view, int count)
{
    const QStringList lines = shown(view).split(u'\n');
    return lines.mid(std::max<qsizetype>(0, lines.size() - count)).join(u'\n');
}
