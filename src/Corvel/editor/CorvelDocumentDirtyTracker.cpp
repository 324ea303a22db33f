#include "CorvelDocumentDirtyTracker.h"

#include <QDir>

namespace {

bool canonicallyEqual(const QString& a, const QString& b)
{
    if (a == b) {
        return true;
    }
    // Normalization is only paid for when the plain comparison differs.
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

}  // namespace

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
    return !canonicallyEqual(text, *it);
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
