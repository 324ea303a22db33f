#pragma once

#include "CorvelInk.h"
#include "CorvelResultsSurface.h"

#include <QWidget>


class CorvelInteractiveTerminalView;
class CorvelNativeWorkspaceModel;

// A helper terminal session in a project window: the interactive terminal
// view of the terminal surface, and the transcript of the Python Console
// (beside its variables column) and of the debug surface (under the
// debugger strip). The view starts nothing: sessions belong to the
// workspace model.
class CorvelTerminalSurface : public QWidget {
    Q_OBJECT
public:
    CorvelTerminalSurface(CorvelNativeWorkspaceModel& model, CorvelResultsSurface surface, const CorvelInk& ink,
                          QWidget* parent = nullptr);

    CorvelResultsSurface surface() const { return m_surface; }
    CorvelInteractiveTerminalView* terminalView() const { return m_terminal; }

    // The project windows' terminal, Python Console and debug surfaces, and
    // the workspace models' terminal sessions.
    static void install();

private:
    CorvelResultsSurface m_surface;
    CorvelInteractiveTerminalView* m_terminal = nullptr;
};
