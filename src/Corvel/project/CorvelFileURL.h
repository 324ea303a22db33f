#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// File URLs as the project code uses them: a folder's URL ends with "/", its
// absolute string carries percent escapes (a space is %20), standardizing
// drops "." and ".." components and keeps links as they are.
namespace CorvelFileURL {

// A file URL for `path`; a folder URL (ending with "/") when `isDirectory`.
QUrl fileURL(const QString& path, bool isDirectory = false);
// A file URL for `path` that ends with "/" when a folder is there now.
QUrl fileURLCheckingDirectory(const QString& path);
// Without "." and ".." components; a trailing "/" is kept.
QUrl standardized(const QUrl& url);
// The file-system path, without a trailing "/" (except for the root).
QString path(const QUrl& url);
// The URL text with its percent escapes.
QString absoluteString(const QUrl& url);
// The last component of the path ("" for the root).
QString lastPathComponent(const QUrl& url);
// `url` with one more component; a folder URL when `isDirectory`.
QUrl appending(const QUrl& url, const QString& component, bool isDirectory = false);
// The folder that holds `url`, as a folder URL.
QUrl deletingLastPathComponent(const QUrl& url);
// The path with symbolic links resolved where the item exists.
QString resolvedPath(const QUrl& url);
// Whether a folder (links followed) is at `path`.
bool isDirectory(const QString& path);

}  // namespace CorvelFileURL
