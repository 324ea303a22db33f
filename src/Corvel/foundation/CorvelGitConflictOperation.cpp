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
    const auto bytes = CorvelFileManager::contentsOfFile(dotGit);
    if (!bytes) {
        return std::nullopt;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(*bytes);
    if (utf8.hasError() || !text.startsWith(QLatin1String("gitdir:"))) {
        return std::nullopt;
    }
    const QString remainder = text.mid(7).trimmed();
    if (remainder.isEmpty()) {
        return std::nullopt;
    }
    if (remainder.startsWith(u'/')) {
        return QUrl::fromLocalFile(QDir::cleanPath(remainder) + u'/');
    }
    return QUrl::fromLocalFile(QDir::cleanPath(root + u'/' + remainder) + u'/');
}

std::optional<CorvelGitConflictOperation> detect(const QUrl& projectFolder)
{
    const auto gitDir = gitDirectory(projectFolder);
    if (!gitDir) {
        return std::nullopt;
    }
    const QString control = QDir::cleanPath(gitDir->toLocalFile());
    for (const char* marker : {"REBASE_HEAD", "rebase-merge", "rebase-apply"}) {
        if (CorvelFileManager::fileExists(control + u'/' + QLatin1String(marker))) {
            return CorvelGitConflictOperation::rebase;
        }
    }
    if (CorvelFileManager::fileExists(control + QStringLiteral("/MERGE_HEAD"))) {
        return CorvelGitConflictOperation::merge;
    }
    return std::nullopt;
}

}  // namespace CorvelGitConflictOperations
