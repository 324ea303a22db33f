#pragma once

#include <QString>
#include <QStringList>

#include "CorvelRunConfiguration.h"

// The values the status and settings views derive from a run configuration.
namespace CorvelRunConfigurationValues {

// For a configuration named "Current Editor": its relative script path, else
// its script's file name, else its name. Any other name as it is.
QString displayName(const CorvelRunConfiguration& configuration);
// For the module "streamlit" with a relative script: "run", the script, then
// the arguments; otherwise the arguments.
QStringList effectiveArguments(const CorvelRunConfiguration& configuration);
// "0 variables", "1 variable", "3 variables".
QString environmentSummary(const CorvelRunConfiguration& configuration);
// What Run executes, one fact per line: source, configuration, script,
// working directory, then module, arguments and environment when present.
QString executionDescription(const CorvelRunConfiguration& configuration, bool detectedEntryPoint,
                             const QString& fallbackWorkingDirectory, bool multilineEnvironment);

}  // namespace CorvelRunConfigurationValues
