/*
 * Turns a saved run configuration into a concrete target and working folder. The target is chosen
 * first and must be a Python file; only then is the folder chosen and are both URLs standardized.
 */
#include "CorvelConfiguredExecution.h"

#include "CorvelFileURL.h"

#include <QFileInfo>

bool CorvelConfiguredExecution::isPythonTarget(const QUrl& fileURL)
{
    // suffix() takes what follows the last dot, so "Main.test.PYW" counts as "pyw".
    const QString extension = QFileInfo(CorvelFileURL::path(fileURL)).suffix().toLower();
    return extension == QLatin1String("py") || extension == QLatin1String("pyw");
}

std::optional<CorvelConfiguredExecution> CorvelConfiguredExecution::resolve(const CorvelRunConfiguration& configuration,
                                                                            const QUrl& projectURL,
                                                                            const std::optional<QUrl>& selectedFileURL)
{
    std::optional<QUrl> target;
    if (configuration.scriptPath && !configuration.scriptPath->isEmpty()) {
        target = CorvelFileURL::fileURL(*configuration.scriptPath);
    } else if (configuration.scriptRelativePath && !configuration.scriptRelativePath->isEmpty()) {
        target = CorvelFileURL::appending(projectURL, *configuration.scriptRelativePath);
    } else {
        target = selectedFileURL;
    }
    // A configured script of another kind ends the search instead of falling back to the selected
    // file: "tool.sh" in the configuration gives none even while "main.py" is selected.
    if (!target || !isPythonTarget(*target)) {
        return std::nullopt;
    }
    const QUrl workingDirectory =
        configuration.workingDirectoryPath && !configuration.workingDirectoryPath->isEmpty()
            ? CorvelFileURL::fileURL(*configuration.workingDirectoryPath, true)
            : projectURL;
    return CorvelConfiguredExecution{configuration, CorvelFileURL::standardized(*target),
                                     CorvelFileURL::standardized(workingDirectory)};
}
