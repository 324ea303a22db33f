#include "CorvelFileManager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace CorvelFileManager {
namespace {

CorvelError::FileCode writeCodeFor(int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
        return CorvelError::FileWriteNoPermission;
    case EEXIST:
    case ENOTEMPTY:
        return CorvelError::FileWriteFileExists;
    case ENOENT:
        return CorvelError::FileNoSuchFile;
    default:
        return CorvelError::FileWriteUnknown;
    }
}

// The link's own text, relative or not, so a copied tree's links keep pointing inside it.
std::optional<QByteArray> rawLinkTarget(const QString& path)
{
    QByteArray buffer(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer.data(), static_cast<size_t>(buffer.size()));
    if (length < 0) {
        return std::nullopt;
    }
    buffer.truncate(length);
    return buffer;
}

// A file's bytes and permissions, without the sync QFile::copy makes: on a
// busy disk each sync waits for the writes before it, and a tree of a few
// hundred files takes seconds to minutes.
bool copyFileUnsynced(const QFileInfo& source, const QString& destination)
{
    QFile in(source.filePath());
    if (!in.open(QIODevice::ReadOnly)) {
        return false;
    }
    const int fd = ::open(QFile::encodeName(destination).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (qint64 n = in.read(buffer.data(), buffer.size()); ok && n != 0; n = in.read(buffer.data(), buffer.size())) {
        ok = n > 0;
        for (qint64 written = 0; ok && written < n;) {
            const ssize_t w = ::write(fd, buffer.constData() + written, static_cast<size_t>(n - written));
            if (w < 0 && errno == EINTR) {
                continue;
            }
            ok = w > 0;
            written += w;
        }
    }
    const int err = errno;
    ok = ::close(fd) == 0 && ok;
    ok = ok && QFile::setPermissions(destination, source.permissions());
    if (!ok) {
        ::unlink(QFile::encodeName(destination).constData());
        errno = err;
    }
    return ok;
}

bool copyTree(const QFileInfo& source, const QString& destination, CopySync sync)
{
    if (source.isSymLink()) {
        const auto target = rawLinkTarget(source.filePath());
        return target && ::symlink(target->constData(), QFile::encodeName(destination).constData()) == 0;
    }
    if (!source.isDir()) {
        return sync == CopySync::none ? copyFileUnsynced(source, destination)
                                      : QFile::copy(source.filePath(), destination);
    }
    if (!QDir().mkdir(destination)) {
        return false;
    }
    QDir dir(source.filePath());
    const QFileInfoList children =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& child : children) {
        if (!copyTree(child, destination + u'/' + child.fileName(), sync)) {
            return false;
        }
    }
    QFile::setPermissions(destination, QFile::permissions(source.filePath()));
    return true;
}

}  // namespace

bool fileExists(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

tl::expected<void, CorvelError> copyItem(const QString& source, const QString& destination, CopySync sync)
{
    const QFileInfo info(source);
    if (!fileExists(source)) {
        return tl::unexpected(CorvelError::fileError(CorvelError::FileReadNoSuchFile, source));
    }
    if (fileExists(destination)) {
        return tl::unexpected(CorvelError::fileError(CorvelError::FileWriteFileExists, destination));
    }
    if (!copyTree(info, destination, sync)) {
        const int err = errno;
        removeItem(destination);  // no partial copy stays behind
        return tl::unexpected(CorvelError::fileError(writeCodeFor(err), destination));
    }
    return {};
}

tl::expected<void, CorvelError> removeItem(const QString& path)
{
    const QFileInfo info(path);
    if (!fileExists(path)) {
        return tl::unexpected(CorvelError::fileError(CorvelError::FileNoSuchFile, path));
    }
    bool ok = false;
    if (info.isDir() && !info.isSymLink()) {
        ok = QDir(path).removeRecursively();
    } else {
        ok = ::remove(QFile::encodeName(path).constData()) == 0;
    }
    if (!ok) {
        return tl::unexpected(CorvelError::fileError(writeCodeFor(errno), path));
    }
    return {};
}

tl::expected<void, CorvelError> moveItem(const QString& source, const QString& destination)
{
    if (!fileExists(source)) {
        return tl::unexpected(CorvelError::fileError(CorvelError::FileNoSuchFile, source));
    }
    if (fileExists(destination)) {
        return tl::unexpected(CorvelError::fileError(CorvelError::FileWriteFileExists, destination));
    }
    if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(destination).constData()) == 0) {
        return {};
    }
    if (errno != EXDEV) {
        return tl::unexpected(CorvelError::fileError(writeCodeFor(errno), destination));
    }
    // Another file system: copy, then remove the original.
    return copyItem(source, destination).and_then([&] { return removeItem(source); });
}

tl::expected<QByteArray, CorvelError> contentsOfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return tl::unexpected(CorvelError::fileError(
            fileExists(path) ? CorvelError::FileReadUnknown : CorvelError::FileReadNoSuchFile, path));
    }
    return file.readAll();
}

}  // namespace CorvelFileManager
