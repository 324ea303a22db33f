#include "CorvelLaunchSequence.h"

#include "CorvelApplicationLaunch.h"
#include "CorvelProjectEntity.h"
#include "CorvelProjectLaunch.h"
#include "CorvelThemeManager.h"
#include "CorvelToolchainRuntimeFacts.h"
#include "CorvelUpdaterController.h"
#include "KoLogger.h"

#include <QCoreApplication>
#include <QTimer>

namespace CorvelLaunchSequence {

Hooks::Hooks()
    : startInterpreter(CorvelApplicationLaunch::startEmbeddedInterpreter)
{
}

Hooks& hooks()
{
    static Hooks installed;
    return installed;
}

void prepareLaunch()
{
    CorvelThemeManager::shared();
    CorvelThemeManager::applyDarkAppearance();
    ALog.configure(koapp_env::prd);
    ALog.generic_log(QStringLiteral("App launched"), kolog_level::info);
    // The project model asks the toolchain folder which tools it offers.
    CorvelToolchainRuntimeFacts::install();
    prepareProcess();
}

bool prepareProcess()
{
    // Logs its own failure ("awakeFromNib ").
    if (!CorvelProjectLaunch::prepare())
        return false;
    // The web editor's modes are its own: a table that does not load costs
    // the editor its modes, not the process its interpreter.
    if (hooks().loadEditorModes) {
        if (const tl::expected<void, CorvelError> loaded = hooks().loadEditorModes(); !loaded)
            ALog.generic_log(QStringLiteral("awakeFromNib ") + loaded.error().description(), kolog_level::error);
    }
    if (hooks().startInterpreter)
        hooks().startInterpreter();
    CorvelProjectLaunch::installSampleFile();
    return true;
}

void didFinishLaunching()
{
    if (hooks().configureServices)
        hooks().configureServices();
    if (hooks().showTesterWelcome)
        QTimer::singleShot(0, qApp, [] {
            if (hooks().showTesterWelcome)
                hooks().showTesterWelcome();
        });
    if (hooks().loadPreferences)
        hooks().loadPreferences();
    CorvelProjectLaunch::didFinishLaunching();
    CorvelSpotlightCoordinator::shared().start();
    if (hooks().startHelperUpdateCheck)
        hooks().startHelperUpdateCheck();
    CorvelUpdaterController::shared();
    CorvelApplicationLaunch::startBundledPipCopy();
}

}  // namespace CorvelLaunchSequence
