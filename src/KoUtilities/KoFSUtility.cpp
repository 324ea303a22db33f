#include "KoFSUtility.h"

#include "CorvelFileManager.h"
#include "KoError.h"

#include <QFileInfo>

QUrl koFirstFreeFileUrl(const QUrl& url, const std::function<std::pair<QString, QString>(const QString&)>& splitExtension)
{
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    const QString folder = info.path();
    // Named members, not a structured binding: clang 14 cannot capture bindings in a lambda.
    const std::pair<QString, QString> parts = splitExtension(info.fileName());
    const QString& base = parts.first;
    const QString& extension = parts.second;
    // An explicit QString: with QStringBuilder an `auto` result would keep
    // references to the temporaries built here.
    const auto candidate = [&](const QString& name) -> QString {
        return folder + u'/' + (extension.isEmpty() ? name : name + u'.' + extension);
    };
    QString next = candidate(base);
    if (!CorvelFileManager::fileExists(next)) {
        return QUrl::fromLocalFile(next);
    }
    for (qint64 n = 1;; ++n) {
        next = candidate(base + u'_' + QString::number(n));
        if (!CorvelFileManager::fileExists(next)) {
            return QUrl::fromLocalFile(next);
        }
    }
}

std::pair<QString, QString> koSplitPathExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot <= 0 || dot == fileName.size() - 1) {
        return {fileName, QString()};
    }
    return {fileName.left(dot), fileName.mid(dot + 1)};
}

tl::expected<QUrl, CorvelError> KoFSUtility::ko_duplicate(const std::optional<QUrl>& url)
{
    if (!url) {
        return tl::unexpected(toCorvelError(KoGenericError::errorWithMessage(QStringLiteral("missing url"))));
    }
    const std::optional<QUrl> target = ko_unique_file_url(*url);
    if (!target) {
        return tl::unexpected(toCorvelError(KoGenericError::errorWithMessage(QStringLiteral("create file"))));
    }
    return CorvelFileManager::copyItem(url->toLocalFile(), target->toLocalFile()).map([&] { return *target; });
}

std::optional<QUrl> KoFSUtility::ko_unique_file_url(const QUrl& url)
{
    if (!url.isLocalFile()) {
        return std::nullopt;
    }
    return koFirstFreeFileUrl(url, koSplitPathExtension);
}

tl::expected<void, CorvelError> KoFSUtility::ko_delete_file_url(const QUrl& url)
{
    const QString path = url.toLocalFile();
    if (!CorvelFileManager::fileExists(path)) {
        return {};
    }
    return CorvelFileManager::removeItem(path);
}

tl::expected<void, CorvelError> KoFSUtility::ko_rename_file_url(const QUrl& url, const QString& newName)
{
    const QString path = url.toLocalFile();
    // A name, not a path: it must not lead out of the item's folder.
    if (newName.isEmpty() || newName.contains(u'/') || newName == QLatin1String(".")
        || newName == QLatin1String("..") || newName.contains(QChar(0))) {
        return tl::unexpected(CorvelError::fileError(CorvelError::FileWriteUnknown, path));
    }
    return CorvelFileManager::moveItem(path, QFileInfo(path).path() + u'/' + newName);
}
