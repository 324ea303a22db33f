// The navigator's view of the working tree's changes: the change of one
// file, opening a change's diff and discarding a change.
#include "CorvelNativeWorkspaceModel.h"

#include "CorvelProjectTreeBuilder.h"

#include <QFileInfo>
#include <QPointer>

bool CorvelNativeWorkspaceModel::projectFolderIgnoresCase() const
{
    if (!m_projectFolderIgnoresCase) {
        m_projectFolderIgnoresCase = CorvelProjectTreeBuilder::ignoresCase(
            CorvelDocumentDirtyTracker::standardized(m_projectURL).toLocalFile());
    }
    return *m_projectFolderIgnoresCase;
}

std::optional<CorvelExternalHelperClient::GitChange> CorvelNativeWorkspaceModel::gitChange(const QUrl& fileURL) const
{
    const QList<CorvelExternalHelperClient::GitChange>& changes = m_versionControlState.gitChanges;
    if (changes.isEmpty() || !isURL(fileURL, m_projectURL)) {
        return std::nullopt;
    }
    const QString path = relativePath(fileURL);
    if (path.isEmpty()) {
        return std::nullopt;  // the project folder itself
    }
    const auto find = [&](Qt::CaseSensitivity sensitivity) -> std::optional<CorvelExternalHelperClient::GitChange> {
        for (const CorvelExternalHelperClient::GitChange& change : changes) {
            if (change.path.compare(path, sensitivity) == 0 ||
                (change.originalPath && change.originalPath->compare(path, sensitivity) == 0)) {
                return change;
            }
        }
        return std::nullopt;
    };
    if (auto exact = find(Qt::CaseSensitive)) {
        return exact;
    }
    // Git writes the spelling of its index, which may differ from the one on
    // disk only where the file system folds case.
    if (projectFolderIgnoresCase()) {
        return find(Qt::CaseInsensitive);
    }
    return std::nullopt;
}

void CorvelNativeWorkspaceModel::discardGitChanges(const QString& path, const std::optional<QString>& originalPath)
{
    if (m_versionControlState.gitOperationInProgress || !m_versionControl) {
        return;
    }
    m_versionControl->discardGitChanges(path, originalPath);
}
