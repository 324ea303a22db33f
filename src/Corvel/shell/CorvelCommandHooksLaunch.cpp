/*
 * Fills the menu command hooks with the settings window and the update check, and has the menus
 * re-evaluated when the check's availability changes.
 */
#include "CorvelCommandHooksLaunch.h"

#include "CorvelApplicationCommandHooks.h"
#include "CorvelCommandModel.h"
#include "CorvelSettingsWindow.h"
#include "CorvelUpdaterController.h"

namespace CorvelCommandHooksLaunch {

void install()
{
    CorvelApplicationCommandHooks& hooks = CorvelApplicationCommandHooks::installed();
    // Settings… shows the settings window on the section it shows.
    hooks.showSettings = [] { CorvelSettingsWindow::show(); };
    // The hooks keep a reference to this shared object and ask it at each call, so it must outlive
    // them.
    CorvelUpdaterController& updater = CorvelUpdaterController::shared();
    hooks.canCheckForUpdates = [&updater] { return updater.canCheckForUpdates(); };
    hooks.checkForUpdates = [&updater] { updater.checkForUpdates(); };
    QObject::connect(&updater, &CorvelUpdaterController::canCheckForUpdatesChanged, &updater,
                     [] { CorvelCommandModel::shared().invalidate(); });
}

}  // namespace CorvelCommandHooksLaunch
