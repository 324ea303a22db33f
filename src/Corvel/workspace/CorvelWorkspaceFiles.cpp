/*
 * Answers the workspace's questions about files on disk: what kind of document a path holds, when
 * it was modified, whether it lies in a folder and what a folder contains. Classification goes
 * from cheap to costly checks, from stat through the image test to reading the content. Paths are
 * standardized before they are compared or listed.
 */
#include "CorvelWorkspaceFiles.h"

#include "CorvelDataHelpers.h"
#include "CorvelDocumentDirtyTracker.h"
#include "CorvelProjectTreeBuilder.h"
#include "CorvelRegularFile.h"

#include <QFile>

#include <sys/stat.h>

namespace {

constexpr qsizetype kClassificationPrefix = 8192;

}  // namespace

namespace CorvelWorkspaceFiles {

std::optional<CorvelDocumentKind> examineDocument(const QString& path)
{
    struct stat info {};
    const bool sizeKnown = ::stat(QFile::encodeName(path).constData(), &info) == 0;
    if (sizeKnown && !S_ISREG(info.st_mode)) {
        // Reading a FIFO or a device would block or never end.
        return CorvelDocumentKind::binary;
    }
    // Decided before the image test, so an oversized image is not reported as an image. A file of
    // exactly largeFileThreshold bytes still counts as small.
    const bool large = sizeKnown && info.st_size > largeFileThreshold;
    if (!large && isImageFile(QUrl::fromLocalFile(path))) {
        return CorvelDocumentKind::image;
    }
    const auto file = CorvelRegularFile::open(path);
    if (!file) {
        // The path may have been replaced since the stat above, so opening can still find
        // something other than a regular file.
        if (file.error().refusal == CorvelRegularFile::Refusal::notRegular) {
            return CorvelDocumentKind::binary;
        }
        // The size alone is enough to call an unreadable file large text; a smaller one gets no
        // kind at all.
        return large ? std::optional(CorvelDocumentKind::largeText) : std::nullopt;
    }
    // The descriptor's size counts too: the file may have grown since.
    if (large || file->size() > largeFileThreshold) {
        const auto prefix = file->read(kClassificationPrefix);
        if (!prefix) {
            return CorvelDocumentKind::largeText;
        }
        // Only the prefix is searched: a zero byte at offset 100 makes the file binary, one at
        // offset 9000 goes unseen and the file counts as large text.
        return prefix->contains('\0') ? CorvelDocumentKind::binary : CorvelDocumentKind::largeText;
    }
    const auto bytes = file->read();
    if (!bytes) {
        return std::nullopt;
    }
    return CorvelRegularFile::utf8Text(*bytes) ? CorvelDocumentKind::text : CorvelDocumentKind::binary;
}

std::optional<qint64> modificationDate(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    // Nanoseconds: two writes within one millisecond still differ.
    return qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

bool isInside(const QUrl& url, const QUrl& folderURL)
{
    const QString path = CorvelDocumentDirtyTracker::standardized(url).toLocalFile();
    const QString folder = CorvelDocumentDirtyTracker::standardized(folderURL).toLocalFile();
    // The added slash keeps siblings apart: "/a/bc" is not inside "/a/b", while "/a/b/c" and
    // "/a/b" itself are.
    return path == folder || path.startsWith(folder + u'/');
}

QString realPath(const QUrl& url)
{
    return CorvelProjectTreeBuilder::realPath(url.toLocalFile());
}

QList<QUrl> directoryEntries(const QUrl& folderURL)
{
    const QString folder = CorvelDocumentDirtyTracker::standardized(folderURL).toLocalFile();
    QList<QUrl> entries;
    for (const QString& name : CorvelProjectTreeBuilder::directoryEntryNames(folder)) {
        // The root already ends in a slash, so "etc" becomes "/etc" and not "//etc".
        entries.append(QUrl::fromLocalFile(folder == QLatin1String("/") ? u'/' + name : folder + u'/' + name));
    }
    return entries;
}

}  // namespace CorvelWorkspaceFiles
