#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

#include "CorvelExternalHelperClient.h"
#include "CorvelGitConflictOperation.h"
#include "CorvelGitWorkingTreeDiff.h"
#include "CorvelLocalHistorySnapshot.h"

// A finished diff, shared by the states that show it: publishing it again
// copies no rows. Equal when the diffs are.
struct CorvelSharedDiff {
    std::shared_ptr<const CorvelGitWorkingTreeDiff> diff;
    explicit operator bool() const { return bool(diff); }
    const CorvelGitWorkingTreeDiff& operator*() const { return *diff; }
    const CorvelGitWorkingTreeDiff* operator->() const { return diff.get(); }
    bool operator==(const CorvelSharedDiff& other) const
    {
        return diff == other.diff || (diff && other.diff && *diff == *other.diff);
    }
};

// The side-by-side working-tree diff pane of the selected file: `loading`
// and `failed` (with its message) name the file and path; `loaded` carries
// the diff, whose file and path are the state's too.
struct CorvelGitWorkingTreeDiffState {
    enum class Phase { hidden, loading, loaded, failed };
    Phase phase = Phase::hidden;
    std::optional<QUrl> fileURL;
    QString path;
    QString message;
    CorvelSharedDiff diff;
    static CorvelGitWorkingTreeDiffState hidden() { return {}; }
    static CorvelGitWorkingTreeDiffState loaded(CorvelGitWorkingTreeDiff diff)
    {
        CorvelGitWorkingTreeDiffState state{Phase::loaded, diff.fileURL, diff.path, {}, {}};
        state.diff.diff = std::make_shared<const CorvelGitWorkingTreeDiff>(std::move(diff));
        return state;
    }
    bool operator==(const CorvelGitWorkingTreeDiffState&) const = default;
};

// The Local History pane of the selected file.
struct CorvelLocalHistoryState {
    enum class Phase { hidden, loading, loaded, failed };
    Phase phase = Phase::hidden;
    std::optional<QUrl> fileURL;
    QString path;
    QList<CorvelLocalHistorySnapshot> snapshots;
    std::optional<QString> selectedID;
    QString currentText;
    QString message;
    CorvelSharedDiff diff;  // the selected version against `currentText`
    static CorvelLocalHistoryState hidden() { return {}; }
    bool operator==(const CorvelLocalHistoryState&) const = default;
};

// Version control and the local-history pane.
struct CorvelWorkspaceVersionControlState {
    QStringList gitChangedPaths;
    QList<CorvelExternalHelperClient::GitChange> gitChanges;
    QSet<QString> selectedGitPaths;
    QString gitStatus = QStringLiteral("Checking repository…");
    QString gitBranch = QStringLiteral("—");
    QList<CorvelExternalHelperClient::GitBranch> gitBranches;
    QStringList gitConflictPaths;
    std::optional<CorvelGitConflictOperation> gitConflictOperation;
    bool gitBranchCreationPresented = false;
    QString newGitBranchName;
    std::optional<QString> gitRemoteURL;
    bool gitStatusNeedsRefresh = true;
    bool gitStatusRefreshing = false;
    CorvelGitWorkingTreeDiffState gitWorkingTreeDiffState;
    CorvelLocalHistoryState localHistoryState;
    QString gitCommitMessage;
    bool gitAmend = false;
    bool gitOperationInProgress = false;
    QList<CorvelExternalHelperClient::GitCommit> gitCommits;
    std::optional<CorvelExternalHelperClient::GitCommit> selectedGitCommit;
    QString selectedGitCommitDiff;
    bool operator==(const CorvelWorkspaceVersionControlState&) const = default;
};
