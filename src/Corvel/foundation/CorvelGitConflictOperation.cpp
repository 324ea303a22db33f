/*
 * Works out which operation has stopped a Git repository by probing for marker files and folders
 * in its control folder, and supplies the words that name the operation. detect and rebasingBranch
 * both begin with gitDirectory and give nothing when it does. Nothing is cached: each call reads
 * the file system again, so the answers can differ from one call to the next.
 */
#include "CorvelGitConflictOperation.h"

#include "CorvelFileManager.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

namespace CorvelGitConflictOperations {

std::optional<QUrl> gitDirectory(const QUrl& projectFolder)
{
    // Folder URLs often end in "/": clean first so the result is a plain path.
    const QString root = QDir::cleanPath(projectFolder.toLocalFile());
    if (root.isEmpty()) {
        return std::nullopt;
    }
    const QString dotGit = QDir(root).filePath(QStringLiteral(".git"));
    const QFileInfo info(dotGit);
    if (!info.exists()) {
        return std::nullopt;
    }
    if (info.isDir()) {
        return QUrl::fromLocalFile(dotGit + u'/');
    }
    // Linked worktrees and submodules have a .git file in place of a folder, and it points at the
    // real control folder.
    const auto bytes = CorvelFileManager::contentsOfFile(dotGit);
    if (!bytes) {
        return std::nullopt;
    }
    // Stateless makes a byte sequence cut off at the end count as an error rather than being held
    // for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(*bytes);
    if (utf8.hasError() || !text.startsWith(QLatin1String("gitdir:"))) {
        return std::nullopt;
    }
    // Drops the seven characters of "gitdir:", then the space after it and the newline at the end.
    const QString remainder = text.mid(7).trimmed();
    if (remainder.isEmpty()) {
        return std::nullopt;
    }
    if (remainder.startsWith(u'/')) {
        return QUrl::fromLocalFile(QDir::cleanPath(remainder) + u'/');
    }
    // With root /work/app, "../.git/modules/app" becomes /work/.git/modules/app/.
    return QUrl::fromLocalFile(QDir::cleanPath(root + u'/' + remainder) + u'/');
}

std::optional<CorvelGitConflictOperation> detect(const QUrl& projectFolder)
{
    const auto gitDir = gitDirectory(projectFolder);
    if (!gitDir) {
        return std::nullopt;
    }
    // cleanPath takes off the slash that gitDirectory appends, so a marker joins with a single
    // one.
    const QString control = QDir::cleanPath(gitDir->toLocalFile());
    const auto holds = [&](const char* marker) {
        return CorvelFileManager::fileExists(control + u'/' + QLatin1String(marker));
    };
    // Not REBASE_HEAD: Git leaves it behind once a rebase has ended.
    if (holds("rebase-merge") || holds("rebase-apply")) {
        return CorvelGitConflictOperation::rebase;
    }
    // Tested after the rebase folders, so a repository holding both counts as rebasing.
    if (holds("MERGE_HEAD")) {
        return CorvelGitConflictOperation::merge;
    }
    if (holds("CHERRY_PICK_HEAD") || holds("sequencer")) {
        return CorvelGitConflictOperation::cherryPick;
    }
    return std::nullopt;
}

std::optional<QString> rebasingBranch(const QUrl& projectFolder)
{
    const auto gitDir = gitDirectory(projectFolder);
    if (!gitDir) {
        return std::nullopt;
    }
    const QString control = QDir::cleanPath(gitDir->toLocalFile());
    for (const char* folder : {"rebase-merge", "rebase-apply"}) {
        const QString path = control + u'/' + QLatin1String(folder) + QStringLiteral("/head-name");
        // A small file of Git's own; anything large or odd is no branch name.
        if (QFileInfo(path).size() > 4096) {
            continue;
        }
        const auto bytes = CorvelFileManager::contentsOfFile(path);
        if (!bytes) {
            continue;
        }
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString name = QString(utf8(*bytes)).trimmed();
        const QString prefix = QStringLiteral("refs/heads/");
        // A rebase of a detached HEAD has no refs/heads/ name here, and the bare prefix is refused
        // too, so a returned name is never empty. "refs/heads/feature/x" gives "feature/x".
        if (!utf8.hasError() && name.startsWith(prefix) && name.size() > prefix.size()) {
            return name.mid(prefix.size());
        }
    }
    return std::nullopt;
}

namespace {

struct Words {
    CorvelGitConflictOperation operation;
    const char* noun;
    const char* sentenceStart;
    const char* title;
};
// Rows are found by their operation, so their order is free except that the first one is the
// fallback of wordsOf.
constexpr Words kWords[] = {{CorvelGitConflictOperation::merge, "merge", "Merge", "Merge"},
                            {CorvelGitConflictOperation::rebase, "rebase", "Rebase", "Rebase"},
                            {CorvelGitConflictOperation::cherryPick, "cherry-pick", "Cherry-pick", "Cherry-Pick"}};

const Words& wordsOf(CorvelGitConflictOperation operation)
{
    for (const Words& words : kWords) {
        if (words.operation == operation) {
            return words;
        }
    }
    return kWords[0];
}

}  // namespace

QString noun(CorvelGitConflictOperation operation)
{
    return QString::fromLatin1(wordsOf(operation).noun);
}

QString sentenceStart(CorvelGitConflictOperation operation)
{
    return QString::fromLatin1(wordsOf(operation).sentenceStart);
}

QString title(CorvelGitConflictOperation operation)
{
    return QString::fromLatin1(wordsOf(operation).title);
}

}  // namespace CorvelGitConflictOperations
