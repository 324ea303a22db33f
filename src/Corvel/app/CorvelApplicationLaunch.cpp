#include "CorvelApplicationLaunch.h"

#include "CRVTExe.h"
#include "CorvelBundledToolchain.h"
#include "CorvelFileURL.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelNotificationCenter.h"
#include "CorvelProjectLaunch.h"
#include "CorvelRecentProjectStore.h"
#include "CorvelWorkspaceWindow.h"
#include "QelUrlUtility.h"

#include <QGuiApplication>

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
    CorvelRecentProjectStore::shared().recordProject(project);
    CorvelProjectLaunch::activateProject(project);
    auto* window = new CorvelWorkspaceWindow(project);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

}  // namespace CorvelApplicationLaunch
