#include "CorvelApplicationLaunch.h"

#include "CRVTExe.h"
#include "CorvelBundledToolchain.h"
#include "CorvelFileURL.h"
#include "CorvelLauncherWindow.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectSettingsSheet.h"
#include "CorvelNotificationCenter.h"
#include "CorvelOpenProjectList.h"
#include "CorvelProjectLaunch.h"
#include "CorvelRecentProjectStore.h"
#include "CorvelWorkspaceToolbarHooks.h"
#include "CorvelWorkspaceWindow.h"
#include "QelUrlUtility.h"

#include <QGuiApplication>
#include "CorvelEmbeddedPythonEnvironment.h"
#include "CorvelEmbeddedRuntimeFacts.h"
#include "KoLogger.h"
#include "QelUrlUtility.h"

#include <QCoro/QCoroFuture>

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

QCoro::Task<> startBundledPipCopy()
{
    const QString userSitePackages =
        QelUrlUtility::userSitePackagesURL ? QelUrlUtility::userSitePackagesURL->toLocalFile() : QString();
    auto copying = CorvelEmbeddedPythonEnvironment::installBundledPip(userSitePackages);
    const tl::expected<void, CorvelError> copied = co_await copying;
    if (!copied)
        ALog.generic_log(QStringLiteral("[PIP] Could not install pip: ") + copied.error().localizedDescription(),
                         kolog_level::error);
    if (const auto facts = CorvelEmbeddedRuntimeFacts::installed()) {
        QFuture<void> scanning = facts->rescan();
        co_await scanning;
    }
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
    const QUrl project = CorvelFileURL::standardized(folder);
    CorvelOpenProjectList::noteOpened(CorvelRecentProjectStore::shared().recordProject(project));
    CorvelProjectLaunch::activateProject(project);
    auto* window = new CorvelWorkspaceWindow(project);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Gone once closed; a window closing at quit stays listed.
    // At the close itself, not at the deferred delete: closing the last
    // window ends the event loop before that delete would run.
    QObject::connect(window, &CorvelWorkspaceWindow::tornDown,
                     [project] { CorvelOpenProjectList::forgetOpenProject(project); });
    window->show();
    return window;
}

void installWindowHooks(std::function<QUrl()> chooseFolder)
{
    CorvelWorkspaceToolbarHooks& hooks = CorvelWorkspaceToolbarHooks::installed();
    hooks.openProject = [](const QUrl& folder) { openProject(folder); };
    hooks.showLauncher = [] { CorvelLauncherWindow::show(); };
    CorvelProjectSettingsSheetHooks::installed().showLauncher = [] { CorvelLauncherWindow::show(); };
    hooks.showOpenProjectPanel = [chooseFolder = std::move(chooseFolder)] {
        const QUrl folder = chooseFolder();
        if (folder.isValid())
            openProject(folder);
    };
}

}  // namespace CorvelApplicationLaunch
