#include "CorvelDocumentDirtyTracker.h"

#include <QDir>

#include "CorvelEditorBuffer.h"

bool CorvelDocumentDirtyTracker::isCanonicallyEqual(const QString& a, const QString& b)
{
    if (a == b) {
        return true;
    }
    // Normalization is only paid for when the plain comparison differs.
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

namespace {

// Whether `path` is absolute and as QDir::cleanPath leaves it: no empty,
// "." or ".." part and no separator at its end.
bool isCleanAbsolutePath(QStringView path)
{
    if (path.isEmpty() || path.front() != u'/') {
        return false;
    }
    if (path.size() == 1) {
        return true;
    }
    qsizetype start = 1;
    for (qsizetype i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != u'/') {
            continue;
        }
        const QStringView part = path.sliced(start, i - start);
        if (part.isEmpty() || part == u"." || part == u"..") {
            return false;
        }
        start = i + 1;
    }
    return true;
}

}  // namespace

QUrl CorvelDocumentDirtyTracker::standardized(const QUrl& url)
{
    if (!url.isLocalFile()) {
        return url;
    }
    // Most file URLs are made from clean paths already: such a URL is the
    // one made again from its path (equal, and hashed alike), and making
    // that copy took a fifth of going to a line of the open file. A path
    // with anything escaped (an encoded separator, a percent sign, a letter
    // outside ASCII) is made again.
    if (!url.hasQuery() && !url.hasFragment() && url.host().isEmpty() && url.userInfo().isEmpty() &&
        url.port() == -1) {
        const QString path = url.path(QUrl::FullyEncoded);
        if (!path.contains(u'%') && isCleanAbsolutePath(path)) {
            return url;
        }
    }
    return QUrl::fromLocalFile(QDir::cleanPath(url.toLocalFile()));
}

bool CorvelDocumentDirtyTracker::isDirty(const QString& text, const QUrl& url) const
{
    const auto it = persistedContents.constFind(standardized(url));
    if (it == persistedContents.constEnd()) {
        return true;
    }
    return !isCanonicallyEqual(text, *it);
}

bool CorvelDocumentDirtyTracker::isDirty(const CorvelEditorBuffer& buffer, const QUrl& url) const
{
    const auto it = persistedContents.constFind(standardized(url));
    if (it == persistedContents.constEnd()) {
        return true;
    }
    return !buffer.isCanonicallyEqual(*it);
}

void CorvelDocumentDirtyTracker::markPersisted(const QString& text, const QUrl& url)
{
    persistedContents.insert(standardized(url), text);
}

bool CorvelDocumentSaveSnapshot::matches(const std::optional<QUrl>& url, int generation) const
{
    if (!url) {
        return false;
    }
    return CorvelDocumentDirtyTracker::standardized(*url) == CorvelDocumentDirtyTracker::standardized(fileURL) &&
           generation == editGeneration;
}
