/*
 * Makes and resolves bookmark data in the form of a JSON record of a path with the device and
 * inode found there. bookmarkData() writes the record; resolveBookmarkData() looks at the same
 * path again and compares the numbers. Access counts are separate from this, in one hash under a
 * mutex, keyed by standardized path.
 */
#include "CorvelURLBookmarks.h"

#include "CorvelFileURL.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

namespace {

// An inode number is unique only within its device, so both are needed to tell one item from
// another.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    bool isDirectory = false;
};

std::optional<FileIdentity> identity(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino), S_ISDIR(st.st_mode)};
}

CorvelError corruptData()
{
    return CorvelError(CorvelError::kFileDomain, 259,
                       QStringLiteral("The file couldn’t be opened because it isn’t in the correct format."));
}

}  // namespace

std::shared_ptr<CorvelURLBookmarks> CorvelURLBookmarks::system()
{
    static const std::shared_ptr<CorvelURLBookmarks> shared = std::make_shared<CorvelPathBookmarks>();
    return shared;
}

tl::expected<QByteArray, CorvelError> CorvelPathBookmarks::bookmarkData(const QUrl& url, quint32 creationOptions)
{
    const QString path = CorvelFileURL::path(CorvelFileURL::standardized(url));
    // A URL that is not a local file is refused without touching the disk.
    const auto id = url.isLocalFile() ? identity(path) : std::nullopt;
    if (!id) {
        return tl::unexpected(CorvelError::fileError(CorvelError::FileReadNoSuchFile, path));
    }
    // The numbers are stored as text because a JSON number held as a double is exact only up to
    // 2^53.
    const QJsonObject record{
        {QStringLiteral("path"), path},
        {QStringLiteral("device"), QString::number(id->device)},
        {QStringLiteral("inode"), QString::number(id->inode)},
        {QStringLiteral("readOnly"), (creationOptions & securityScopeAllowOnlyReadAccess) != 0},
    };
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

tl::expected<CorvelURLBookmarks::Resolution, CorvelError> CorvelPathBookmarks::resolveBookmarkData(
    const QByteArray& data, quint32)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    const QJsonObject record = document.object();
    const QString path = record.value(QStringLiteral("path")).toString();
    bool deviceOk = false;
    bool inodeOk = false;
    const quint64 device = record.value(QStringLiteral("device")).toString().toULongLong(&deviceOk);
    const quint64 inode = record.value(QStringLiteral("inode")).toString().toULongLong(&inodeOk);
    // A missing key reads as empty text, which fails the slash test or the number conversion, so
    // it needs no test of its own.
    if (!document.isObject() || !path.startsWith(u'/') || !deviceOk || !inodeOk) {
        return tl::unexpected(corruptData());
    }
    const auto now = identity(path);
    if (!now) {
        return tl::unexpected(CorvelError::fileError(CorvelError::FileReadNoSuchFile, path));
    }
    Resolution resolution;
    resolution.url = CorvelFileURL::fileURL(path, now->isDirectory);
    // A replaced item still resolves: recorded inode 10 and present inode 12 give the URL with
    // isStale set.
    resolution.isStale = now->device != device || now->inode != inode;
    return resolution;
}

bool CorvelPathBookmarks::startAccessingSecurityScopedResource(const QUrl& url)
{
    QMutexLocker lock(&m_mutex);
    ++m_accessCounts[CorvelFileURL::path(CorvelFileURL::standardized(url))];
    return true;
}

void CorvelPathBookmarks::stopAccessingSecurityScopedResource(const QUrl& url)
{
    QMutexLocker lock(&m_mutex);
    const QString key = CorvelFileURL::path(CorvelFileURL::standardized(url));
    // A stop without a start takes the count from 0 to -1 and the entry is removed, so no negative
    // count stays behind.
    if (--m_accessCounts[key] <= 0) {
        m_accessCounts.remove(key);
    }
}

int CorvelPathBookmarks::activeAccessCount(const QUrl& url) const
{
    QMutexLocker lock(&m_mutex);
    return m_accessCounts.value(CorvelFileURL::path(CorvelFileURL::standardized(url)));
}
