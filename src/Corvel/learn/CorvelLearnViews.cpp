/*
 * Hands the workspace the callbacks that build the Learn panel and the welcome page for the model
 * passed to them, and the one that opens the guide.
 */
#include "CorvelLearnViews.h"

#include "CorvelLearnPanel.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectFileOperations.h"
#include "CorvelSideViewRows.h"
#include "CorvelThemeManager.h"
#include "CorvelWelcomeView.h"
#include "CorvelWorkspaceToolbarHooks.h"
#include "CorvelWorkspaceViewFactories.h"
#include "ZVKGuide.h"

#include <QPointer>

namespace CorvelLearnViews {

void install()
{
    // A second call returns early, so nothing is registered twice. The flag is a plain bool
    // without a lock, so calls must come from one thread.
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    CorvelWorkspaceViewFactories::addPanel(CorvelWorkspacePanelID::learn, [](CorvelNativeWorkspaceModel& model) {
        return new CorvelLearnPanel(model, CorvelInk{CorvelThemeManager::shared().palette()});
    });
    CorvelWorkspaceViewFactories& factories = CorvelWorkspaceViewFactories::installed();
    factories.welcome = [](CorvelNativeWorkspaceModel& model) -> QWidget* {
        // The view keeps its callbacks for its whole life, so they hold a QPointer, which turns
        // null when the model is destroyed; a click after that does nothing.
        QPointer<CorvelNativeWorkspaceModel> window(&model);
        return new CorvelWelcomeView(
            [window] {
                if (window) {
                    window->files().createUntitledPythonFile();
                }
            },
            [] {
                // The application's open-project panel; without one, nothing.
                if (const auto& show = CorvelWorkspaceToolbarHooks::installed().showOpenProjectPanel) {
                    show();
                }
            });
    };
    CorvelSideViewHooks::installed().showGuideBook = [] { ZVKGuide::show_guide_window(); };
}

}  // namespace CorvelLearnViews
