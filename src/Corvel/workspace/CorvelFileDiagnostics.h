#pragma once

#include <QList>
#include <QUrl>

#include "CorvelProjectDiagnostic.h"

namespace CorvelFileDiagnostics {

// The diagnostics of the workspace that belong to `fileURL`, in order: by
// their "filePath", or by their "relativePath" inside `projectURL` (a record
// of the same file written elsewhere).
QList<CorvelProjectDiagnostic> of(const QList<CorvelProjectDiagnostic>& diagnostics, const QUrl& fileURL,
                                  const QUrl& projectURL);

}  // namespace CorvelFileDiagnostics
