// The navigator's part of the window's Git, read and asked through the Git
// controller the model owns.
#include "CorvelNavigatorGit.h"

#include "CorvelGitController.h"
#include "CorvelNativeWorkspaceModel.h"

namespace CorvelNavigatorGit {

std::optional<Change> change(const CorvelNativeWorkspaceModel& model, const QUrl& file)
{
    return model.git().gitChange(file);
}

bool isSelected(const CorvelNativeWorkspaceModel& model, const QString& path)
{
    // The match is on the whole string, so the path must be spelled as the controller stores it.
    return model.git().state().selectedGitPaths.contains(path);
}

Progress progress(const CorvelNativeWorkspaceModel& model)
{
    // Both flags are copied out of the same state, so the result does not follow later changes;
    // call again when watch() reports one.
    const CorvelWorkspaceVersionControlState& git = model.git().state();
    return Progress{git.gitOperationInProgress, git.gitStatusRefreshing};
}

void openChange(CorvelNativeWorkspaceModel& model, const Change& change)
{
    model.git().openGitChange(change);
}

void refreshStatus(CorvelNativeWorkspaceModel& model)
{
    model.git().refreshGitStatus();
}

void toggleSelected(CorvelNativeWorkspaceModel& model, const QString& path)
{
    model.git().toggleGitPathSelected(path);
}

void setSelected(CorvelNativeWorkspaceModel& model, const QString& path, bool selected)
{
    model.git().setGitPathSelected(path, selected);
}

void discardChanges(CorvelNativeWorkspaceModel& model, const QString& path, const std::optional<QString>& originalPath)
{
    model.git().discardGitChanges(path, originalPath);
}

QMetaObject::Connection watch(const CorvelNativeWorkspaceModel& model, const QObject* receiver,
                              std::function<void()> changed)
{
    // The callback gets no detail of what changed, so it has to read the functions above again.
    // With `receiver` as the context object, Qt drops the connection when either the receiver or
    // the controller is destroyed; the returned handle lets a caller disconnect sooner.
    return QObject::connect(&model.git(), &CorvelGitController::changed, receiver, std::move(changed));
}

}  // namespace CorvelNavigatorGit
