#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The version-control operation a repository is in the middle of: it has
// stopped on conflicts, or waits to be continued once they are resolved.
enum class CorvelGitConflictOperation { merge, rebase, cherryPick };

namespace CorvelGitConflictOperations {

// rebase when rebase-merge or rebase-apply is in the repository's control
// folder; else merge when MERGE_HEAD is; else cherryPick when
// CHERRY_PICK_HEAD or sequencer is; else nothing.
std::optional<CorvelGitConflictOperation> detect(const QUrl& projectFolder);

// The repository's control folder: ".git" itself, or the folder a ".git"
// file names with "gitdir:" (absolute, or relative to the project folder).
std::optional<QUrl> gitDirectory(const QUrl& projectFolder);

// The branch a stopped rebase works on ("main" of refs/heads/main), read
// from the rebase's own folder; nothing when no rebase names one.
std::optional<QString> rebasingBranch(const QUrl& projectFolder);

// "merge", "rebase", "cherry-pick": the word in the window's sentences.
QString noun(CorvelGitConflictOperation operation);
// "Merge", "Rebase", "Cherry-pick": the word that begins a sentence.
QString sentenceStart(CorvelGitConflictOperation operation);
// "Merge", "Rebase", "Cherry-Pick": the word in a button's or menu's title.
QString title(CorvelGitConflictOperation operation);

}  // namespace CorvelGitConflictOperations
