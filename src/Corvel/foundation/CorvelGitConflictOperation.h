#pragma once

#include <QUrl>

#include <optional>

// The version-control operation that has stopped on conflicts.
enum class CorvelGitConflictOperation { merge, rebase };

namespace CorvelGitConflictOperations {

// rebase when REBASE_HEAD, rebase-merge or rebase-apply is in the
// repository's control folder; else merge when MERGE_HEAD is; else nothing.
std::optional<CorvelGitConflictOperation> detect(const QUrl& projectFolder);

// The repository's control folder: ".git" itself, or the folder a ".git"
// file names with "gitdir:" (absolute, or relative to the project folder).
std::optional<QUrl> gitDirectory(const QUrl& projectFolder);

}  // namespace CorvelGitConflictOperations
