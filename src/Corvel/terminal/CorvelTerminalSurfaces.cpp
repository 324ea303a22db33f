#include "CorvelTerminalSurfaces.h"

#include "CorvelConsoleLayout.h"
#include "CorvelConsoleTargetBar.h"
#include "CorvelDebugSurface.h"
#include "CorvelInteractiveTerminalView.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelPythonConsole.h"
#include "CorvelThemeManager.h"
#include "CorvelWorkspaceTerminalSessions.h"
#include "CorvelWorkspaceViewFactories.h"

#include <QVBoxLayout>

CorvelTerminalSurface::CorvelTerminalSurface(CorvelNativeWorkspaceModel& model, CorvelResultsSurface surface,
                                             const CorvelInk& ink, QWidget* parent)
    : QWidget(parent)
    , m_surface(surface)
    , m_terminal(new CorvelInteractiveTerminalView(model, surface, ink, this))
{
    setObjectName(QStringLiteral("terminalSurface"));
    setFocusProxy(m_terminal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_terminal);
}

void CorvelTerminalSurface::install()
{
    CorvelWorkspaceTerminalSessions::install();
    CorvelPythonConsole::install();
    using Factories = CorvelWorkspaceViewFactories;
    Factories::addResultsSurface(CorvelResultsSurface::terminal, [](CorvelNativeWorkspaceModel& model) -> QWidget* {
        return new CorvelTerminalSurface(model, CorvelResultsSurface::terminal, CorvelInk{CorvelThemeManager::shared().palette()});
    });
    Factories::addResultsSurface(CorvelResultsSurface::console, [](CorvelNativeWorkspaceModel& model) -> QWidget* {
        // The target bar over the console's transcript, divider and variables column.
        const CorvelInk ink{CorvelThemeManager::shared().palette()};
        auto* layout = new CorvelConsoleLayout(model, ink);
        layout->setTranscriptView(new CorvelTerminalSurface(model, CorvelResultsSurface::console, ink));
        return makeConsoleStack(model, ink, layout);
    });
    Factories::addResultsSurface(CorvelResultsSurface::debug, [](CorvelNativeWorkspaceModel& model) -> QWidget* {
        const CorvelInk ink{CorvelThemeManager::shared().palette()};
        auto* debug = new CorvelDebugSurface(model, ink);
        debug->setBody(new CorvelTerminalSurface(model, CorvelResultsSurface::debug, ink));
        return debug;
    });
}

#include "moc_CorvelTerminalSurfaces.cpp"
