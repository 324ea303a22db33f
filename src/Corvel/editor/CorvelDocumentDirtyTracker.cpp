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

QUrl CorvelDocumentDirtyTracker::standardized(const QUrl& url)
{
    if (!url.isLocalFile()) {
        return url;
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
