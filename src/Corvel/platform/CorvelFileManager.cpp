/*
 * Copies, compares, removes, moves and reads files and folder trees through POSIX calls and Qt,
 * and turns failures into CorvelError values. The helpers in the unnamed namespace report failure
 * as false and leave the reason in errno, which the public functions read before another call can
 * change it. Existence is tested with lstat, so links count as items themselves. A move tries a
 * rename first and falls back to a copy and a removal when the two paths are on different file
 * systems.
 */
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

// Chooses the code for a failed copy, removal or move. ENOTEMPTY counts as a taken name because
// rename gives it when the target is a folder with something in it.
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
    // readlink adds no terminator and returns only the length, so the buffer is cut to it;
    // QByteArray then ends the text for symlink().
    buffer.truncate(length);
    return buffer;
}

// A regular file's bytes, permissions and modification time; with `sync`,
// once they are on the disk. Not QFile::copy: where the file system cannot
// clone, it asks strerror for a message it drops, for every file, and
// strerror reads the environment, which another thread may be changing.
bool copyRegularFile(const QString& source, const QString& destination, CopySync sync)
{
    // Not blocked by a pipe, which is refused below; no effect on a regular file.
    const int from = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (from < 0) {
        return false;
    }
    // The open descriptor is examined, not the path, so the type, size and mode belong to the very
    // file that is read. Anything but a regular file is refused with EINVAL, which writeCodeFor()
    // maps to FileWriteUnknown.
    struct stat st {};
    if (::fstat(from, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(from);
        errno = EINVAL;
        return false;
    }
    // O_EXCL makes the open fail with EEXIST when something has taken the name since the caller
    // looked. A source mode without write permission is no obstacle, since the mode does not limit
    // the descriptor that creates the file.
    const int to = ::open(QFile::encodeName(destination).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          st.st_mode & 07777);
    if (to < 0) {
        // close() may change errno, so the reason is kept across it.
        const int err = errno;
        ::close(from);
        errno = err;
        return false;
    }
    bool ok = true;
    off_t left = st.st_size;
    // Null offsets make the kernel advance both file positions. If a later round fails, the read
    // loop therefore goes on from where the copying stopped and repeats nothing.
    while (ok && left > 0) {
        const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, static_cast<size_t>(left), 0);
        if (copied > 0) {
            left -= copied;
            continue;
        }
        if (copied == 0) {
            break;  // the file got shorter meanwhile
        }
        if (errno == EINTR) {
            continue;
        }
        // Not offered between these file systems: plain reads and writes.
        char buffer[65536];
        ssize_t got = 0;
        while ((got = ::read(from, buffer, sizeof buffer)) > 0) {
            // write() may take fewer bytes than asked; the inner loop sends the rest of the block
            // before more is read.
            for (ssize_t written = 0; written < got;) {
                const ssize_t wrote = ::write(to, buffer + written, static_cast<size_t>(got - written));
                if (wrote < 0 && errno == EINTR) {
                    continue;
                }
                if (wrote <= 0) {
                    ok = false;
                    break;
                }
                written += wrote;
            }
            if (!ok) {
                break;
            }
        }
        ok = ok && got == 0;
        break;
    }
    // The first failure's errno is the one reported.
    int err = ok ? 0 : errno;
    // Runs after the call whose result it is given, and keeps errno only while everything before
    // has succeeded. If a write failed with ENOSPC and fchmod then fails too, ENOSPC stays.
    const auto step = [&](bool done) {
        if (!done && ok) {
            err = errno;
        }
        ok = done && ok;
    };
    // The mode given to open() was reduced by the umask; this sets the exact bits that
    // treesMatch() compares.
    step(::fchmod(to, st.st_mode & 07777) == 0);
    // The source's modification time: a later launch tells by it that the
    // copy is still whole (treesMatch).
    const timespec times[2] = {st.st_atim, st.st_mtim};
    // Must come after the last write, which would set the modification time anew, and before
    // fsync, so that the flush covers it.
    step(::futimens(to, times) == 0);
    if (sync == CopySync::eachFile) {
        step(::fsync(to) == 0);
    }
    // A delayed write error may show up only at close, so its result counts as well.
    step(::close(to) == 0);
    ::close(from);
    errno = err;
    return ok;
}

// Links are tested first because isDir() follows them: a link to a folder would otherwise be
// copied as the folder's contents. The first failure ends the walk and leaves what was already
// made for copyItem() to remove.
bool copyTree(const QFileInfo& source, const QString& destination, CopySync sync)
{
    if (source.isSymLink()) {
        const auto target = rawLinkTarget(source.filePath());
        return target && ::symlink(target->constData(), QFile::encodeName(destination).constData()) == 0;
    }
    if (!source.isDir()) {
        return copyRegularFile(source.filePath(), destination, sync);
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
    // Set only after the children are in place; a folder without write permission, such as 0555,
    // could not be filled if it came first.
    QFile::setPermissions(destination, QFile::permissions(source.filePath()));
    return true;
}

}  // namespace

// Compares metadata and never reads file contents, so it costs one walk of the trees. It relies on
// copyRegularFile() having carried over the modification time to the nanosecond.
bool treesMatch(const QString& source, const QString& copy)
{
    struct stat a {};
    struct stat b {};
    if (::lstat(QFile::encodeName(source).constData(), &a) != 0 ||
        ::lstat(QFile::encodeName(copy).constData(), &b) != 0 || (a.st_mode & S_IFMT) != (b.st_mode & S_IFMT)) {
        return false;
    }
    if (S_ISLNK(a.st_mode)) {
        return rawLinkTarget(source) == rawLinkTarget(copy);
    }
    if (S_ISREG(a.st_mode)) {
        return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
               a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && (a.st_mode & 07777) == (b.st_mode & 07777);
    }
    // Pipes, sockets and devices never match; copyRegularFile() does not copy them either.
    if (!S_ISDIR(a.st_mode)) {
        return false;
    }
    const QDir::Filters every = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    const QStringList names = QDir(source).entryList(every, QDir::Name);
    // Both lists are sorted by name, so an extra, absent or renamed item on either side makes them
    // differ before any child is examined.
    if (names != QDir(copy).entryList(every, QDir::Name)) {
        return false;
    }
    for (const QString& name : names) {
        if (!treesMatch(source + u'/' + name, copy + u'/' + name)) {
            return false;
        }
    }
    return true;
}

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
        // Read before removeItem(), whose own system calls would overwrite it.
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
    // isDir() is also true for a link to a folder. Without the second test the folder behind the
    // link would be emptied.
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
    // rename() silently replaces an existing file, so a taken destination has to be refused
    // beforehand.
    if (fileExists(destination)) {
        return tl::unexpected(CorvelError::fileError(CorvelError::FileWriteFileExists, destination));
    }
    if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(destination).constData()) == 0) {
        return {};
    }
    // Only EXDEV leads to the copy. It uses copyItem()'s default of syncing each file, and the
    // source is removed only if the copy succeeded.
    if (errno != EXDEV) {
        return tl::unexpected(CorvelError::fileError(writeCodeFor(errno), destination));
    }
    // Another file system: copy, then remove the original.
    return copyItem(source, destination).and_then([&] { return removeItem(source); });
}

tl::expected<QByteArray, CorvelError> contentsOfFile(const QString& path)
{
    QFile file(path);
    // A file that exists but may not be read gives FileReadUnknown, and so does a dangling link,
    // since fileExists() counts the link itself.
    if (!file.open(QIODevice::ReadOnly)) {
        return tl::unexpected(CorvelError::fileError(
            fileExists(path) ? CorvelError::FileReadUnknown : CorvelError::FileReadNoSuchFile, path));
    }
    return file.readAll();
}

}  // namespace CorvelFileManager
