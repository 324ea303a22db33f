/*
 * Hooks the debugger into the shared objects that project windows consult, so a window gets its
 * debug views without naming them. install() runs the other parts' own installers and then sets
 * the hooks for the results surface, the toolbar and the expression prompt. The results-surface
 * hook wraps the factory that was there before and passes a debug surface on to addVisualBody(),
 * which ties it to the window's session.
 */
#include "CorvelDebugViews.h"

#include "CorvelBookmarksPanel.h"
#include "CorvelDebugController.h"
#include "CorvelDebugSurface.h"
#include "CorvelEvaluateExpressionDialog.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelThemeManager.h"
#include "CorvelVisualDebuggerBody.h"
#include "CorvelWorkspaceDebugTerminals.h"
#include "CorvelWorkspaceDebugger.h"
#include "CorvelWorkspaceSubsystems.h"
#include "CorvelWorkspaceToolbarHooks.h"
#include "CorvelWorkspaceViewFactories.h"

#include <QApplication>

namespace CorvelDebugViews {

void addVisualBody(CorvelDebugSurface& surface, CorvelNativeWorkspaceModel& model)
{
    // A model without a session leaves its surface as the earlier factory built it.
    CorvelDebugSessionModel* session = CorvelWorkspaceDebugger::sessionOf(model);
    if (!session) {
        return;
    }
    surface.setVisualBody(new CorvelVisualDebuggerBody(*session, CorvelInk{CorvelThemeManager::shared().palette()}));
    for (const auto signal : {&CorvelDebugSessionModel::hasVisualSessionChanged, &CorvelDebugSessionModel::stateChanged,
                              &CorvelDebugSessionModel::statusMessageChanged}) {
        QObject::connect(session, signal, &surface, &CorvelDebugSurface::refresh);
    }
}

void install()
{
    // A second run would wrap the results factory around itself, and each debug surface would then
    // get its visual body twice.
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    CorvelBookmarksPanel::install();
    CorvelWorkspaceDebugger::install();
    CorvelWorkspaceDebugTerminals::install();
    CorvelWorkspaceViewFactories& factories = CorvelWorkspaceViewFactories::installed();
    // The old factory is moved into the closure by value before the assignment; reading the member
    // at call time would make the lambda call itself.
    factories.resultsSurface = [earlier = factories.resultsSurface](CorvelNativeWorkspaceModel& model,
                                                                    CorvelResultsSurface surface) -> QWidget* {
        QWidget* view = earlier ? earlier(model, surface) : nullptr;
        if (auto* debug = qobject_cast<CorvelDebugSurface*>(view); debug && surface == CorvelResultsSurface::debug) {
            addVisualBody(*debug, model);
        }
        return view;
    };
    // The toolbar's Debug item.
    CorvelWorkspaceToolbarHooks::installed().startDebugging = [](CorvelNativeWorkspaceModel& model) {
        model.debugging().start();
    };
    installExpressionPrompt();
}

void installExpressionPrompt()
{
    // The command comes from the window the user works in.
    CorvelWorkspaceSubsystems::installed().askExpression = [](CorvelNativeWorkspaceModel&,
                                                               std::function<void(const QString&)> evaluate) {
        CorvelEvaluateExpressionDialog::ask(QApplication::activeWindow(), std::move(evaluate));
    };
}

}  // namespace CorvelDebugViews
