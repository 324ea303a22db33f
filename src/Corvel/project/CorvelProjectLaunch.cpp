/*
 * Carries out the project side of application launch and exit by calling the shared stores and the
 * URL helpers in a fixed order. Folder set-up comes first because the bookmark and project steps
 * build on it. Failures are logged here; prepare and activateProject also report them to the
 * caller as false.
 */
#include "CorvelProjectLaunch.h"

#include "CorvelFileManager.h"
#include "CorvelFileURL.h"
#include "CorvelLaunchTrace.h"
#include "CorvelProjectStore.h"
#include "CorvelRecentProjectStore.h"
#include "KoLogger.h"
#include "QelBookmark.h"
#include "QelUrlUtility.h"

namespace CorvelProjectLaunch {

bool prepare()
{
    if (auto folders = QelUrlUtility::setupAppFolders(); !folders) {
        ALog.generic_log(QStringLiteral("awakeFromNib ") + folders.error().description(), kolog_level::error);
        return false;
    }
    if (QelUrlUtility::bookmarkURL) {
        // The lock covers loading the archive and is released at the end of this block, before the
        // project folder is restored.
        QelBookmark& bookmarks = QelBookmark::shared();
        QMutexLocker locker(&bookmarks.lock());
        bookmarks.loadArchive(*QelUrlUtility::bookmarkURL);
    }
    CorvelLaunchTrace::step("starter projects, bookmarks");
    QelUrlUtility::restoreProjectPackageFolder();
    // Comes after the restore, so that the store is bound to the project that is current by then.
    CorvelProjectStore::shared().setProjectRoot(QelUrlUtility::currentProjectURL);
    return true;
}

void installSampleFile()
{
    const auto templateURL = QelUrlUtility::newDocumentTemplateURL();
    const auto sample = QelUrlUtility::sampleFileURL();
    // An existing sample is left alone, so changes made to it survive later launches.
    if (!templateURL || !sample || CorvelFileManager::fileExists(CorvelFileURL::path(*sample)))
        return;
    if (auto copied = CorvelFileManager::copyItem(CorvelFileURL::path(*templateURL), CorvelFileURL::path(*sample)); !copied)
        ALog.generic_log(QStringLiteral("save_sample ") + copied.error().description(), kolog_level::debug);
}

bool activateProject(const QUrl& folder)
{
    if (auto activated = QelUrlUtility::activateProjectPackageFolder(folder); !activated) {
        ALog.generic_log(QStringLiteral("[Project] Failed to activate project: ") + activated.error().description(),
                         kolog_level::error);
        // Returning here leaves the project store and the state file as they were before the call.
        return false;
    }
    CorvelProjectStore::shared().setProjectRoot(folder);
    QelUrlUtility::writeMCPState(folder, std::nullopt);
    return true;
}

void didFinishLaunching()
{
    CorvelRecentProjectStore& recents = CorvelRecentProjectStore::shared();
    recents.migrateLegacySidebarFolders(QelUrlUtility::sidebarURL);
    recents.registerStarterProjects(QelUrlUtility::installedStarterProjectURLs);
}

void willTerminate()
{
    QelBookmark& bookmarks = QelBookmark::shared();
    QMutexLocker locker(&bookmarks.lock());
    bookmarks.stopAccessingAllScopes();
}

}  // namespace CorvelProjectLaunch
