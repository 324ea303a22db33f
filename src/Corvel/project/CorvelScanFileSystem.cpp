/*
 * Answers path tests, folder listings, text reads and tree walks with direct POSIX calls, keeping
 * no state between them. The path tests share one stat() helper, and walk() builds on list().
 * Failures come back as false or as no value, without a reason.
 */
#include "CorvelScanFileSystem.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CorvelScanFileSystem {

namespace {

// A link whose target is gone counts as missing here, because stat() fails on it.
bool statFollowing(const QString& path, struct stat& info)
{
    if (path.isEmpty()) {
        return false;
    }
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

// The root folder already ends in a slash: "/" and "etc" give "/etc", not "//etc".
QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

}  // namespace

bool exists(const QString& path)
{
    struct stat info {};
    return statFollowing(path, info);
}

bool isDirectory(const QString& path)
{
    struct stat info {};
    return statFollowing(path, info) && S_ISDIR(info.st_mode);
}

bool isNonDirectory(const QString& path)
{
    struct stat info {};
    return statFollowing(path, info) && !S_ISDIR(info.st_mode);
}

bool isExecutableFile(const QString& path)
{
    struct stat info {};
    // The folder test comes first because X_OK on a folder means permission to search it, not to
    // run it.
    return statFollowing(path, info) && !S_ISDIR(info.st_mode) &&
           ::access(QFile::encodeName(path).constData(), X_OK) == 0;
}

std::optional<QList<Entry>> list(const QString& folder)
{
    const QByteArray encoded = QFile::encodeName(folder);
    const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    // On success the stream owns the descriptor and closedir() closes both; until then fstatat()
    // below can still use it.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return std::nullopt;
    }
    QList<Entry> entries;
    while (const dirent* item = ::readdir(dir)) {
        if (item->d_name[0] == '.') {
            continue;  // ".", ".." and hidden entries
        }
        Entry entry;
        entry.name = QFile::decodeName(item->d_name);
        entry.path = joined(folder, entry.name);
        unsigned char type = item->d_type;
        // Some file systems leave the type out of the entry, so it is asked for here. What is
        // neither folder nor regular file becomes DT_LNK, which leaves both flags false.
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_LNK;
            }
        }
        entry.isDirectory = type == DT_DIR;
        entry.isRegularFile = type == DT_REG;
        entries.append(entry);
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

std::optional<QString> readText(const QString& path)
{
    if (path.isEmpty()) {
        return std::nullopt;
    }
    // Non-blocking so that a FIFO put in a regular file's place between
    // the check and the open cannot hold the scan.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    // The open descriptor is checked, not the path, so the file tested is the one read. Exactly
    // 4194304 bytes still pass; one more is refused.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maximumReadSize) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(info.st_size));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += got;
    }
    // A file that grew meanwhile is read up to its size at the check.
    char extra = 0;
    // A byte past the checked size shows growth, and the whole text is then refused. A file that
    // reports size 0 yet yields data is refused the same way.
    const bool grew = ::read(fd, &extra, 1) > 0;
    ::close(fd);
    if (grew) {
        return std::nullopt;
    }
    bytes.truncate(done);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString is what runs the decoder, so hasError() has a meaning only after
    // it.
    QString text = utf8(bytes);
    if (utf8.hasError()) {
        return std::nullopt;
    }
    return text;
}

void walk(const QString& root, const std::function<bool(const Entry&)>& visit,
          const std::function<bool(const Entry&)>& enter)
{
    struct Level {
        QList<Entry> entries;
        qsizetype next = 0;
    };
    std::optional<QList<Entry>> top = list(root);
    if (!top) {
        return;
    }
    QList<Level> stack{Level{*top, 0}};
    while (!stack.isEmpty()) {
        Level& level = stack.last();
        if (level.next >= level.entries.size()) {
            stack.removeLast();
            continue;
        }
        // Copied, since append() below may move the levels and leave `level` dangling. The index
        // advances first, so the parent resumes at its next entry.
        const Entry entry = level.entries.at(level.next++);
        if (!visit(entry)) {
            return;
        }
        if (entry.isDirectory && enter(entry)) {
            if (std::optional<QList<Entry>> below = list(entry.path)) {
                stack.append(Level{std::move(*below), 0});
            }
        }
    }
}

}  // namespace CorvelScanFileSystem
