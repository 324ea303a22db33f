#pragma once

#include "CorvelRecentProjectStore.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

class CorvelTerminationCoordinator;

// The projects whose windows are open, in the order they were opened, kept
// in the standard user defaults across launches so that the next launch reopens the
// projects open at quit. A window the user closes leaves the list; windows
// closing while the application terminates stay in it. Main thread only.
namespace CorvelOpenProjectList {

// Bookmark identifiers, the project opened last at the end.
inline const QString openProjectBookmarkIDsKey = QStringLiteral("Corvel.OpenProjectBookmarkIDs");

// A project opened (or brought forward): its identifier moves to the end.
void noteOpened(const QString& bookmarkID);
// A project window went away: its folder leaves the list, unless the
// application is terminating.
void forgetOpenProject(const QUrl& folder);

// Whether a launch has something to reopen: a non-empty list or, when no list
// was ever written, the project package folder of an earlier version.
bool hasProjectsToRestore();
// The projects to reopen, in list order, leaving out those whose folder is
// gone; without a list, the project package folder (recorded as the most
// recent project).
QList<CorvelRecentProject> restorableProjects();
// At launch, once per process: rewrites the list to the restorable projects
// and opens each with `open`, in order. Answers whether any was reopened
// (later calls answer the first one's result and open nothing).
bool restoreOpenProjectsIfNeeded(const std::function<void(const QUrl&)>& open);
// Whether this process's launch restore has run (and so answered).
bool didRestoreProjectsOnLaunch();
// Lets a test restore again.
void resetRestoreForTesting();
// Tests quit through their own coordinator (none: the application's).
void setCoordinatorForTesting(const CorvelTerminationCoordinator* coordinator);

}  // namespace CorvelOpenProjectList
