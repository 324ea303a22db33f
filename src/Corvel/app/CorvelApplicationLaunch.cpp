#include "CorvelApplicationLaunch.h"

#include "CRVTExe.h"
#include "CorvelBundledToolchain.h"
#include "CorvelFileURL.h"
#include "CorvelProjectLaunch.h"
#include "CorvelRecentProjectStore.h"
#include "CorvelWorkspaceWindow.h"
#include "QelUrlUtility.h"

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
