/*
 * Converts between paths and file URLs, where a trailing "/" marks a folder. fileURL() adds that
 * mark and path() strips it, and the functions for single components build on these two. Just
 * isDirectory(), its caller fileURLCheckingDirectory() and resolvedPath() ask the file system; the
 * rest work on the text.
 */
#include "CorvelFileURL.h"

#include <QDir>
#include <QFileInfo>

namespace CorvelFileURL {

QUrl fileURL(const QString& path, bool isDirectory)
{
    QString text = path;
    if (isDirectory && !text.endsWith(u'/')) {
        text.append(u'/');
    }
    return QUrl::fromLocalFile(text);
}

QUrl fileURLCheckingDirectory(const QString& path)
{
    return fileURL(path, CorvelFileURL::isDirectory(path));
}

QUrl standardized(const QUrl& url)
{
    if (!url.isLocalFile()) {
        return url;
    }
    const QString raw = url.toLocalFile();
    QString clean = QDir::cleanPath(raw);
    // cleanPath drops the trailing "/", so it is put back: "/a/../b/" cleans to "/b" and becomes
    // "/b/". The root keeps its own and must not gain a second.
    if (raw.endsWith(u'/') && !clean.endsWith(u'/')) {
        clean.append(u'/');
    }
    return QUrl::fromLocalFile(clean);
}

QString path(const QUrl& url)
{
    QString text = url.toLocalFile();
    // The size check keeps the root: "/" stays, while "/a//" becomes "/a".
    while (text.size() > 1 && text.endsWith(u'/')) {
        text.chop(1);
    }
    return text;
}

QString absoluteString(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded);
}

QString lastPathComponent(const QUrl& url)
{
    const QString text = path(url);
    if (text == QStringLiteral("/")) {
        return text;
    }
    return text.mid(text.lastIndexOf(u'/') + 1);
}

QUrl appending(const QUrl& url, const QString& component, bool isDirectory)
{
    QString base = url.toLocalFile();
    if (!base.endsWith(u'/')) {
        base.append(u'/');
    }
    return fileURL(base + component, isDirectory);
}

QUrl deletingLastPathComponent(const QUrl& url)
{
    const QString text = path(url);
    const qsizetype slash = text.lastIndexOf(u'/');
    // For "/a/b/" the slash is at 2 and the result is "/a/". For "/a" it is at 0, where left(0)
    // would be empty, so the root is used.
    return fileURL(slash <= 0 ? QStringLiteral("/") : text.left(slash), true);
}

QString resolvedPath(const QUrl& url)
{
    const QString plain = path(standardized(url));
    const QString canonical = QFileInfo(plain).canonicalFilePath();
    // canonicalFilePath is empty for an item that does not exist; the standardized path is
    // returned then.
    return canonical.isEmpty() ? plain : canonical;
}

bool isDirectory(const QString& path)
{
    return QFileInfo(path).isDir();
}

}  // namespace CorvelFileURL
