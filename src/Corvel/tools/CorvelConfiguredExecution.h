#pragma once

#include <QUrl>

#include <optional>

#include "CorvelRunConfiguration.h"

// A run configuration resolved for one run: the configuration, the file to
// run and the folder it runs in.
struct CorvelConfiguredExecution {
    CorvelRunConfiguration configuration;
    QUrl targetURL;
    QUrl workingDirectoryURL;

    // Resolves a saved configuration against the project folder. The target
    // is the configuration's script path when not empty, else its relative
    // script path under the project folder when not empty, else the selected
    // file; none without a target or when the target is not a ".py" or ".pyw"
    // file. The working directory is the configuration's when not empty, else
    // the project folder. Both URLs come back standardized.
    static std::optional<CorvelConfiguredExecution> resolve(const CorvelRunConfiguration& configuration,
                                                            const QUrl& projectURL,
                                                            const std::optional<QUrl>& selectedFileURL);
    // Whether a file's lower-cased extension is "py" or "pyw".
    static bool isPythonTarget(const QUrl& fileURL);

    bool operator==(const CorvelConfiguredExecution&) const = default;
};
