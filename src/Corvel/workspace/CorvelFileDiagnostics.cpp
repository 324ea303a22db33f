/*
 * Filters the workspace's diagnostics down to those of one file, comparing URLs only after both
 * sides have been standardized the same way.
 */
#include "CorvelFileDiagnostics.h"

#include "CorvelDocumentDirtyTracker.h"

namespace CorvelFileDiagnostics {

QList<CorvelProjectDiagnostic> of(const QList<CorvelProjectDiagnostic>& diagnostics, const QUrl& fileURL,
                                  const QUrl& projectURL)
{
    const QUrl file = CorvelDocumentDirtyTracker::standardized(fileURL);
    QList<CorvelProjectDiagnostic> kept;
    for (const CorvelProjectDiagnostic& diagnostic : diagnostics) {
        const bool byPath = CorvelDocumentDirtyTracker::standardized(QUrl::fromLocalFile(diagnostic.filePath)) == file;
        // With project /p, a record at /old/a.py whose relative path is a.py still matches
        // /p/a.py; without a relative path only the file path decides.
        const bool byRelativePath =
            diagnostic.relativePath &&
            CorvelDocumentDirtyTracker::standardized(
                QUrl::fromLocalFile(projectURL.toLocalFile() + u'/' + *diagnostic.relativePath)) == file;
        if (byPath || byRelativePath) {
            kept.append(diagnostic);
        }
    }
    return kept;
}

}  // namespace CorvelFileDiagnostics
