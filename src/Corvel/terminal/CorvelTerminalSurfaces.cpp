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
    CorvelWorkspaceViewFactories& factories = CorvelWorkspaceViewFactories::installed();
    factories.resultsSurface = [earlier = factories.resultsSurface](CorvelNativeWorkspaceModel& model,
                                                                    CorvelResultsSurface surface) -> QWidget* {
        if (QWidget* view = earlier ? earlier(model, surface) : nullptr) {
            return view;
        }
        const CorvelInk ink{CorvelThemeManager::shared().palette()};
        if (surface == CorvelResultsSurface::terminal) {
            return new CorvelTerminalSurface(model, surface, ink);
        }
        if (surface == CorvelResultsSurface::console) {
            // The target bar over the console's transcript, divider and variables column.
            auto* layout = new CorvelConsoleLayout(model, ink);
            layout->setTranscriptView(new CorvelTerminalSurface(model, surface, ink));
            return makeConsoleStack(model, ink, layout);
        }
        if (surface == CorvelResultsSurface::debug) {
            auto* debug = new CorvelDebugSurface(model, ink);
            debug->setBody(new CorvelTerminalSurface(model, surface, ink));
            return debug;
        }
        return nullptr;
    };
}

#include "moc_CorvelTerminalSurfaces.cpp"
