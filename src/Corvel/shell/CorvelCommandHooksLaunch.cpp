#include "CorvelCommandHooksLaunch.h"

#include "CorvelAppURL.h"
#include "CorvelApplicationCommandHooks.h"
#include "CorvelCommandModel.h"
#include "CorvelUpdaterController.h"

namespace CorvelCommandHooksLaunch {

void install()
{
    CorvelApplicationCommandHooks& hooks = CorvelApplicationCommandHooks::installed();
    if (const auto& showPreferences = CorvelAppURLHandler::shared().hooks().showPreferenceWindow)
        hooks.showSettings = [showPreferences] { showPreferences(std::nullopt); };
    CorvelUpdaterController& updater = CorvelUpdaterController::shared();
    hooks.canCheckForUpdates = [&updater] { return updater.canCheckForUpdates(); };
    hooks.checkForUpdates = [&updater] { updater.checkForUpdates(); };
    QObject::connect(&updater, &CorvelUpdaterController::canCheckForUpdatesChanged, &updater,
                     [] { CorvelCommandModel::shared().invalidate(); });
}

}  // namespace CorvelCommandHooksLaunch
