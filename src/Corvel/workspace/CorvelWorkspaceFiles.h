#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

#include "CorvelWorkspaceValueTypes.h"

// What a project window asks of single files and folders on disk: their
// kind, dates, real paths and entries. Pure file-system work on the calling
// thread; nothing here reads a large file whole.
namespace CorvelWorkspaceFiles {

// Bytes; larger text is paged, never read whole.
inline constexpr qint64 largeFileThreshold = 52428800;

// The kind a file's first bytes and size give (a FIFO, socket or device is
// binary and is never read); none when it cannot be read.
std::optional<CorvelDocumentKind> examineDocument(const QString& path);
// A file's or folder's content-modification date (links followed), in
// nanoseconds since the epoch; none when it cannot be read.
std::optional<qint64> modificationDate(const QString& path);
// Whether `url` is `folderURL` itself or lies inside it (both standardized).
bool isInside(const QUrl& url, const QUrl& folderURL);
// The canonical path of `url` with links resolved, or its path when it
// cannot be resolved.
QString realPath(const QUrl& url);
// A folder's entries as the directory stream gives them (not sorted);
// empty for anything unreadable.
QList<QUrl> directoryEntries(const QUrl& folderURL);

}  // namespace CorvelWorkspaceFiles
