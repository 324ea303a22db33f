#include "CorvelAppDelegate.h"

#include "CorvelFileURL.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectFileOperations.h"
#include "CorvelOpenProjectList.h"
#include "CorvelProjectLaunch.h"
#include "CorvelRecentProjectStore.h"
#include "CorvelSceneRouter.h"
#include "CorvelWorkspaceRegistry.h"

namespace CorvelAppDelegate {

Hooks& hooks()
{
    static Hooks installed;
    return installed;
}

bool hasProjectsToRestore()
{
    return CorvelOpenProjectList::hasProjectsToRestore();
}

bool restoreOpenProjectsIfNeeded()
{
    return CorvelOpenProjectList::restoreOpenProjectsIfNeeded([](const QUrl& folder) { openProject(folder); });
}

void openProjectsAtLaunch(const QList<QUrl>& folders)
{
    // The projects open at the last quit come back too; the named folders
    // open last, in their order, the last in front.
    restoreOpenProjectsIfNeeded();
    for (const QUrl& folder : folders)
        openProject(folder);
}

void openProject(const QUrl& folder)
{
    // Links resolved: one folder is one project, in the recent projects, the
    // open projects and the windows alike.
    const QUrl project = QUrl::fromLocalFile(CorvelSceneRouter::canonicalPath(folder));
    CorvelOpenProjectList::noteOpened(CorvelRecentProjectStore::shared().recordProject(project));
    activateProject(project);
    CorvelSceneRouter& router = CorvelSceneRouter::shared();
    // The project's window comes first, so the application never stands
    // without one.
    if (router.openProjectAction)
        router.openProjectAction(project);
    if (QWidget* launcher = router.launcherWindow)
        launcher->hide();
    else
        router.shouldHideLauncherWhenAvailable = true;
}

void activateProject(const QUrl& folder)
{
    if (!CorvelProjectLaunch::activateProject(folder))
        return;
    if (hooks().publishProjectName)
        hooks().publishProjectName(CorvelFileURL::lastPathComponent(folder));
}

void forgetOpenProject(const QUrl& folder)
{
    CorvelOpenProjectList::forgetOpenProject(folder);
}

void newDocument(QObject* sender)
{
    if (CorvelNativeWorkspaceModel* workspace = CorvelWorkspaceRegistry::shared().activeWorkspace())
        workspace->files().createUntitledPythonFile();
    else
        CorvelSceneRouter::shared().showLauncher(sender);
}

bool applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (!hasVisibleWindows)
        CorvelSceneRouter::shared().showLauncher();
    return true;
}

void showProjectLauncher(QObject* sender)
{
    CorvelSceneRouter::shared().showLauncher(sender);
}

}  // namespace CorvelAppDelegate
