/*
 * Derives display texts and the argument list from a run configuration without changing it.
 * executionDescription builds on two of the others: it takes its arguments from
 * effectiveArguments, quoted so that they can be read back, and shortens the environment through
 * environmentSummary unless the multi-line form is asked for.
 */
#include "CorvelRunConfigurationValues.h"

#include "CorvelShellArguments.h"

#include <QFileInfo>

namespace CorvelRunConfigurationValues {

QString displayName(const CorvelRunConfiguration& configuration)
{
    if (configuration.name != QLatin1String("Current Editor")) {
        return configuration.name;
    }
    if (configuration.scriptRelativePath) {
        return *configuration.scriptRelativePath;
    }
    // The relative path above is shown whole, while this one is cut to its last part:
    // /work/app/main.py gives main.py.
    if (configuration.scriptPath) {
        return QFileInfo(*configuration.scriptPath).fileName();
    }
    return configuration.name;
}

QStringList effectiveArguments(const CorvelRunConfiguration& configuration)
{
    // The script app.py with the argument --x gives run, app.py, --x. Without a relative path the
    // arguments stay as they are, even for this module.
    if (configuration.moduleName == QStringLiteral("streamlit") && configuration.scriptRelativePath) {
        return QStringList{QStringLiteral("run"), *configuration.scriptRelativePath} + configuration.arguments;
    }
    return configuration.arguments;
}

QString environmentSummary(const CorvelRunConfiguration& configuration)
{
    const qsizetype count = configuration.environmentVariables.size();
    return QString::number(count) + QStringLiteral(" variable") + (count == 1 ? QString() : QStringLiteral("s"));
}

QString executionDescription(const CorvelRunConfiguration& configuration, bool detectedEntryPoint,
                             const QString& fallbackWorkingDirectory, bool multilineEnvironment)
{
    QStringList lines;
    lines.append(QStringLiteral("Source: ") +
                 (detectedEntryPoint ? QStringLiteral("Detected project entry point") : QStringLiteral("Saved run configuration")));
    lines.append(QStringLiteral("Run configuration: ") + configuration.name);
    // scriptPath wins over scriptRelativePath here, the reverse of displayName, and the
    // configuration's name stands in when neither is set.
    lines.append(QStringLiteral("Script: ") +
                 configuration.scriptPath.value_or(configuration.scriptRelativePath.value_or(configuration.name)));
    lines.append(QStringLiteral("Working directory: ") + configuration.workingDirectoryPath.value_or(fallbackWorkingDirectory));
    if (configuration.moduleName) {
        lines.append(QStringLiteral("Module: ") + *configuration.moduleName);
    }
    // Tests the effective list, so a streamlit configuration with a relative script and no
    // arguments of its own still gets this line.
    if (const QStringList arguments = effectiveArguments(configuration); !arguments.isEmpty()) {
        lines.append(QStringLiteral("Arguments: ") + quoteShellArguments(arguments));
    }
    if (!configuration.environmentVariables.isEmpty()) {
        lines.append(multilineEnvironment
                         ? QStringLiteral("Environment:\n") + formatEnvironmentText(configuration.environmentVariables)
                         : QStringLiteral("Environment: ") + environmentSummary(configuration));
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace CorvelRunConfigurationValues
