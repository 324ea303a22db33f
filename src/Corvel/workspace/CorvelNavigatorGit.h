#pragma once

#include <QMetaObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

#include "CorvelExternalHelperClient.h"

class CorvelNativeWorkspaceModel;
class QObject;

// What the navigator shows of its window's Git and asks of it, without the
// Git controller's header: a file's change (its badge and its Git submenu),
// whether a path is ticked for the commit, whether an operation or a
// status refresh runs, and the submenu's entries, each the Git
// controller's own. Main thread only.
namespace CorvelNavigatorGit {

using Change = CorvelExternalHelperClient::GitChange;

// The change Git reports for the file (by its path or its original path in
// the project); none for a file without one.
std::optional<Change> change(const CorvelNativeWorkspaceModel& model, const QUrl& file);
// The path is ticked for the next commit.
bool isSelected(const CorvelNativeWorkspaceModel& model, const QString& path);
// Whether a Git operation (which refuses a discard) or a status refresh runs.
struct Progress {
    bool operationInProgress = false;
    bool statusRefreshing = false;
};
Progress progress(const CorvelNativeWorkspaceModel& model);

// Show Working Tree Diff (after the unsaved-changes check).
void openChange(CorvelNativeWorkspaceModel& model, const Change& change);
void refreshStatus(CorvelNativeWorkspaceModel& model);
void toggleSelected(CorvelNativeWorkspaceModel& model, const QString& path);
void setSelected(CorvelNativeWorkspaceModel& model, const QString& path, bool selected);
// Reverts the changes of the path (and a rename's original path).
void discardChanges(CorvelNativeWorkspaceModel& model, const QString& path, const std::optional<QString>& originalPath);

// Calls `changed` (in `receiver`'s context, for as long as it lives) after
// every change of the window's Git state.
QMetaObject::Connection watch(const CorvelNativeWorkspaceModel& model, const QObject* receiver,
                              std::function<void()> changed);

}  // namespace CorvelNavigatorGit
