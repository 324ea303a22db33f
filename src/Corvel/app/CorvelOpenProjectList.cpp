/*
 * Keeps a list of bookmark identifiers in the user defaults and replays it once at launch. Opening
 * a project moves its identifier to the end and closing one takes it out; both read the whole
 * stored list, change a copy and write it back. The restore turns the identifiers into recent
 * projects through the recent project store, saves the ones it got back and then hands their
 * folders to the caller's `open`. Two flags remember that the restore ran and what it answered.
 */
#include "CorvelOpenProjectList.h"

#include "CorvelFileURL.h"
#include "CorvelTerminationCoordinator.h"
#include "CorvelUserDefaults.h"
#include "QelBookmark.h"
#include "QelUrlUtility.h"

#include <QMutexLocker>

namespace CorvelOpenProjectList {
namespace {

const CorvelTerminationCoordinator* g_coordinator = nullptr;
bool g_didRestore = false;
bool g_restored = false;

CorvelUserDefaults& defaults()
{
    return CorvelUserDefaults::standard();
}

QStringList storedList()
{
    return defaults().stringArray(openProjectBookmarkIDsKey).value_or(QStringList());
}

}  // namespace

void noteOpened(const QString& bookmarkID)
{
    if (bookmarkID.isEmpty())
        return;
    QStringList list = storedList();
    // Removing first keeps an identifier from being listed twice: with A, B, C stored, opening A
    // gives B, C, A.
    list.removeAll(bookmarkID);
    list.append(bookmarkID);
    defaults().setValue(openProjectBookmarkIDsKey, list);
}

void forgetOpenProject(const QUrl& folder)
{
    // The windows closing at quit stay listed: the next launch reopens them.
    const CorvelTerminationCoordinator& coordinator = g_coordinator ? *g_coordinator : CorvelTerminationCoordinator::shared();
    if (coordinator.isTerminating())
        return;
    const QUrl project = CorvelFileURL::standardized(folder);
    QStringList bookmarkIDs;
    {
        QelBookmark& bookmarks = QelBookmark::shared();
        QMutexLocker locker(&bookmarks.lock());
        if (const std::optional<QString> id = bookmarks.bookmarkID(QelBookmark::folderURL(project)))
            bookmarkIDs.append(*id);
    }
    // A project remembered under an identifier of its own (no bookmark record).
    for (const CorvelRecentProject& recent : CorvelRecentProjectStore::shared().recentProjects())
        if (CorvelFileURL::resolvedPath(recent.url) == CorvelFileURL::resolvedPath(project))
            bookmarkIDs.append(recent.bookmarkID);
    QStringList list = storedList();
    qsizetype removed = 0;
    for (const QString& id : bookmarkIDs)
        removed += list.removeAll(id);
    // A folder that matched nothing leaves the defaults unwritten. A list that was never written
    // so stays absent, and the fallback to the earlier single project still applies.
    if (removed > 0)
        defaults().setValue(openProjectBookmarkIDsKey, list);
}

bool hasProjectsToRestore()
{
    // A stored but empty list answers false here; the older key counts when the list is absent,
    // not when it is empty.
    if (const auto list = defaults().stringArray(openProjectBookmarkIDsKey))
        return !list->isEmpty();
    return defaults().string(QelUrlUtility::kProjectPackageFolderBookmarkIDKey).has_value();
}

QList<CorvelRecentProject> restorableProjects()
{
    CorvelRecentProjectStore& recents = CorvelRecentProjectStore::shared();
    if (const auto list = defaults().stringArray(openProjectBookmarkIDsKey))
        return recents.recentProjects(*list);
    // No list written yet: an earlier version kept only the current project.
    if (QelUrlUtility::projectPackageFolderURL) {
        const QString bookmarkID = recents.recordProject(*QelUrlUtility::projectPackageFolderURL);
        return recents.recentProjects(QStringList{bookmarkID});
    }
    return {};
}

bool restoreOpenProjectsIfNeeded(const std::function<void(const QUrl&)>& open)
{
    if (g_didRestore)
        return g_restored;
    // Set before anything is opened, so a call made from inside `open` returns at once instead of
    // restoring again.
    g_didRestore = true;
    const QList<CorvelRecentProject> projects = restorableProjects();
    g_restored = !projects.isEmpty();
    // The trimmed list is saved ahead of the loop that opens: a noteOpened reached from `open`
    // then works on it, and its change is not overwritten afterwards.
    QStringList kept;
    for (const CorvelRecentProject& project : projects)
        kept.append(project.bookmarkID);
    // Drops the identifiers that can no longer be reopened.
    defaults().setValue(openProjectBookmarkIDsKey, kept);
    for (const CorvelRecentProject& project : projects)
        open(project.url);
    return g_restored;
}

bool didRestoreProjectsOnLaunch()
{
    return g_didRestore;
}

void resetRestoreForTesting()
{
    g_didRestore = false;
    g_restored = false;
}

void setCoordinatorForTesting(const CorvelTerminationCoordinator* coordinator)
{
    g_coordinator = coordinator;
}

}  // namespace CorvelOpenProjectList
