#include "CorvelApplicationLaunch.h"

#include "CRVTExe.h"
#include "CorvelApplicationCommandHooks.h"
#include "CorvelTerminationCoordinator.h"
#include "CorvelBundledToolchain.h"
#include "CorvelAppDelegate.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelTerminalController.h"
#include "CorvelProjectSettingsSheet.h"
#include "CorvelNotificationCenter.h"
#include "CorvelSceneRouter.h"
#include "CorvelOpenProjectPanel.h"
#include "CorvelWorkspaceToolbarHooks.h"
#include "CorvelWorkspaceWindow.h"

#include <QGuiApplication>
#include "CorvelEmbeddedPythonEnvironment.h"
#include "CorvelEmbeddedRuntimeFacts.h"
#include "KoLogger.h"
#include "QelUrlUtility.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace CorvelApplicationLaunch {

void startEmbeddedInterpreter()
{
    if (CRVTExe::isInterpreterStarted())
        return;
    CorvelEmbeddedPythonFolders folders;
    if (QelUrlUtility::projectPackageFolderURL)
        folders.projectPackageFolder = QelUrlUtility::projectPackageFolderURL->toLocalFile();
    if (QelUrlUtility::userSitePackagesURL)
        folders.userSitePackages = QelUrlUtility::userSitePackagesURL->toLocalFile();
    if (const auto toolchain = CorvelBundledToolchain::pythonPackagesPath())
        folders.toolchainPythonPackages = *toolchain;
    CRVTExe::shared().startInterpreter(folders);
    if (CRVTExe::isInterpreterStarted())
        CorvelEmbeddedRuntimeFacts::install(folders);
}

QFuture<tl::expected<void, CorvelError>> startBundledPipCopy()
{
    const QString userSitePackages =
        QelUrlUtility::userSitePackagesURL ? QelUrlUtility::userSitePackagesURL->toLocalFile() : QString();
    const std::shared_ptr<CorvelEmbeddedRuntimeFacts> facts = CorvelEmbeddedRuntimeFacts::installed();
    // The copy and the scan after it are one task of a worker, watched from
    // the application: nothing waits on the event loop for them, so a quit
    // meanwhile leaves no suspended wait behind, and it waits for the copy.
    QFuture<tl::expected<void, CorvelError>> work = QtConcurrent::run([userSitePackages, facts] {
        tl::expected<void, CorvelError> copied = CorvelEmbeddedPythonEnvironment::installBundledPip(userSitePackages);
        if (facts)
            facts->rescan().waitForFinished();
        return copied;
    });
    auto* watcher = new QFutureWatcher<tl::expected<void, CorvelError>>(qApp);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher] {
        const tl::expected<void, CorvelError> copied = watcher->result();
        if (!copied)
            ALog.generic_log(QStringLiteral("Failed to install pip: ") + copied.error().localizedDescription(),
                             kolog_level::error);
        watcher->deleteLater();
    });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, watcher, [work]() mutable { work.waitForFinished(); });
    watcher->setFuture(work);
    return work;
}

void postApplicationActivation()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, qGuiApp, [](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            CorvelNotificationCenter::defaultCenter().post(CorvelNativeWorkspaceModel::applicationDidBecomeActiveNotification);
    });
}

CorvelWorkspaceWindow* openProject(const QUrl& folder)
{
    CorvelAppDelegate::openProject(folder);
    return CorvelSceneRouter::shared().projectWindow(folder);
}

void installWindowHooks()
{
    // The menus reach the launcher, the projects and the quit through these.
    CorvelApplicationCommandHooks& commands = CorvelApplicationCommandHooks::installed();
    commands.showLauncher = [] { CorvelAppDelegate::showProjectLauncher(); };
    commands.openProject = CorvelAppDelegate::openProject;
    const auto showOpenProjectPanel = [] {
        CorvelOpenProjectPanel::show(CorvelAppDelegate::openProject);
    };
    commands.showOpenProjectPanel = showOpenProjectPanel;
    commands.quit = [] { CorvelTerminationCoordinator::shared().requestQuit(); };

    CorvelWorkspaceToolbarHooks& hooks = CorvelWorkspaceToolbarHooks::installed();
    hooks.openProject = CorvelAppDelegate::openProject;
    hooks.showLauncher = [] { CorvelAppDelegate::showProjectLauncher(); };
    hooks.runInPythonConsole = [](CorvelNativeWorkspaceModel& model, const CorvelConfiguredExecution& execution) {
        model.terminals().runInPythonConsole(execution);
    };
    CorvelProjectSettingsSheetHooks::installed().showLauncher = [] { CorvelAppDelegate::showProjectLauncher(); };
    hooks.showOpenProjectPanel = showOpenProjectPanel;
}

}  // namespace CorvelApplicationLaunch
