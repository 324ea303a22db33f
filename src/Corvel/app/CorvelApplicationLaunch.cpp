#include "CorvelApplicationLaunch.h"

#include "CRVTExe.h"
#include "CorvelBundledToolchain.h"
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

}  // namespace CorvelApplicationLaunch
