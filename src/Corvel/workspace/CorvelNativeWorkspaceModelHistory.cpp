// Compare with HEAD and Local History of a tab's file.
#include "CorvelNativeWorkspaceModel.h"

#include "CorvelLocalHistoryStore.h"

#include <QFileInfo>
#include <QPointer>


void CorvelNativeWorkspaceModel::openGitChange(const CorvelExternalHelperClient::GitChange& change)
{
    if (change.path.isEmpty() || change.path.endsWith(u'/')) {
        return;
    }
    const QUrl file = CorvelDocumentDirtyTracker::standardized(
        QUrl::fromLocalFile(CorvelDocumentDirtyTracker::standardized(m_projectURL).toLocalFile() + u'/' + change.path));
    if (!isURL(file, m_projectURL) || !QFileInfo::exists(file.toLocalFile())) {
        return;  // a deletion: nothing to open
    }
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    confirmUnsavedChanges(file, true, [self, file, path = change.path] {
        const QFileInfo info(file.toLocalFile());
        if (!self || !info.exists() || info.isDir()) {
            return;
        }
        self->openFile(file);
        ++self->m_gitWorkingTreeDiffGeneration;
        self->updateVersionControl([&](CorvelWorkspaceVersionControlState& state) {
            state.gitWorkingTreeDiffState = {CorvelGitWorkingTreeDiffState::Phase::loading, file, path, {}};
            state.localHistoryState = CorvelLocalHistoryState::hidden();
        });
        if (self->m_versionControl) {
            self->m_versionControl->loadWorkingTreeDiff(file, path);
        }
    });
}

void CorvelNativeWorkspaceModel::showLocalHistory(const QUrl& url)
{
    const QUrl file = CorvelDocumentDirtyTracker::standardized(url);
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    confirmUnsavedChanges(file, true, [self, file] {
        if (!self) {
            return;
        }
        // Opening bumps the selection generation and hides the diff pane.
        self->openFile(file);
        const QString path = self->relativePath(file);
        self->updateVersionControl([&](CorvelWorkspaceVersionControlState& state) {
            state.localHistoryState = {CorvelLocalHistoryState::Phase::loading, file, path, {}, {}, {}, {}};
        });
        const int generation = self->m_fileSelectionGeneration;
        [](QPointer<CorvelNativeWorkspaceModel> model, QUrl file, QString path, int generation) -> QCoro::Task<> {
            auto snapshots = co_await model->m_localHistoryStore->snapshots(file, model->m_projectURL);
            // A later selection has taken the pane over.
            if (!model || model->m_fileSelectionGeneration != generation ||
                model->m_versionControlState.localHistoryState.fileURL != file) {
                co_return;
            }
            model->updateVersionControl([&](CorvelWorkspaceVersionControlState& state) {
                if (snapshots) {
                    std::optional<QString> selected;
                    if (!snapshots->isEmpty()) {
                        selected = snapshots->first().id();
                    }
                    state.localHistoryState = {CorvelLocalHistoryState::Phase::loaded, file, path, *snapshots,
                                               selected, {}, {}};
                } else {
                    state.localHistoryState = {CorvelLocalHistoryState::Phase::failed, file, path, {}, {}, {},
                                               snapshots.error().localizedDescription()};
                }
            });
        }(self, file, path, generation);
    });
}

void CorvelNativeWorkspaceModel::selectLocalHistorySnapshot(const QString& id)
{
    updateVersionControl([&](CorvelWorkspaceVersionControlState& state) {
        const auto& snapshots = state.localHistoryState.snapshots;
        if (std::any_of(snapshots.begin(), snapshots.end(), [&](const auto& snapshot) { return snapshot.id() == id; })) {
            state.localHistoryState.selectedID = id;
        }
    });
}

namespace {

const CorvelLocalHistorySnapshot* selectedLocalHistorySnapshot(const CorvelLocalHistoryState& state)
{
    for (const CorvelLocalHistorySnapshot& snapshot : state.snapshots) {
        if (state.selectedID == snapshot.id()) {
            return &snapshot;
        }
    }
    return nullptr;
}

}  // namespace

void CorvelNativeWorkspaceModel::copySelectedLocalHistorySnapshot()
{
    const CorvelLocalHistorySnapshot* snapshot = selectedLocalHistorySnapshot(m_versionControlState.localHistoryState);
    if (snapshot && snapshot->content) {
        copyTextToPasteboard(*snapshot->content);
    }
}

void CorvelNativeWorkspaceModel::restoreSelectedLocalHistorySnapshot()
{
    const CorvelLocalHistoryState& state = m_versionControlState.localHistoryState;
    const CorvelLocalHistorySnapshot* snapshot = selectedLocalHistorySnapshot(state);
    if (snapshot && state.fileURL && m_versionControl) {
        m_versionControl->restoreLocalHistorySnapshot(*state.fileURL, snapshot->id());
    }
}
