/*
 * Maps a project record and its interpreter mode to and from JSON. The field table drives both
 * directions, and toJson() and decodeJson() in the header go through it. The mode is stored as
 * text by way of the two raw-value functions, so reordering the enumerators does not change what
 * saved files mean.
 */
#include "CorvelProject.h"

using CorvelJsonFields::defaulted;
using CorvelJsonFields::optional;

QString corvelInterpreterModeRawValue(CorvelInterpreterMode mode)
{
    switch (mode) {
    case CorvelInterpreterMode::embedded: return QStringLiteral("embedded");
    case CorvelInterpreterMode::helperVirtualEnvironment: return QStringLiteral("helperVirtualEnvironment");
    case CorvelInterpreterMode::custom: return QStringLiteral("custom");
    }
    // Reached only by a value outside the enumerators; it yields a null string.
    return {};
}

std::optional<CorvelInterpreterMode> corvelInterpreterModeFromRaw(const QString& raw)
{
    // Searches with the forward mapping, so the names are spelled in one place. A mode left out of
    // corvelInterpreterModeAllCases() could be written but not read back. The match is exact:
    // "Custom" finds nothing.
    for (CorvelInterpreterMode mode : corvelInterpreterModeAllCases()) {
        if (corvelInterpreterModeRawValue(mode) == raw) {
            return mode;
        }
    }
    return std::nullopt;
}

QList<CorvelInterpreterMode> corvelInterpreterModeAllCases()
{
    return {CorvelInterpreterMode::embedded, CorvelInterpreterMode::helperVirtualEnvironment,
            CorvelInterpreterMode::custom};
}

const CorvelProject& CorvelProject::empty()
{
    static const CorvelProject project;
    return project;
}

const CorvelJSONReader::Fields<CorvelProject>& CorvelProject::fields()
{
    // The defaults given here repeat the member initialisers in the header. Change both together,
    // or a new project and one decoded from an empty object will differ, for example in
    // languageServerEnabled.
    static const CorvelJSONReader::Fields<CorvelProject> table{
        optional("rootPath", &CorvelProject::rootPath),
        optional("rootBookmarkID", &CorvelProject::rootBookmarkID),
        defaulted("interpreterMode", &CorvelProject::interpreterMode, CorvelInterpreterMode::embedded)
            .via(corvelInterpreterModeRawValue, corvelInterpreterModeFromRaw),
        optional("customInterpreterPath", &CorvelProject::customInterpreterPath),
        optional("virtualEnvironmentPath", &CorvelProject::virtualEnvironmentPath),
        optional("lastRunConfigurationID", &CorvelProject::lastRunConfigurationID),
        defaulted("runConfigurations", &CorvelProject::runConfigurations),
        defaulted("packageManagerState", &CorvelProject::packageManagerState, CorvelPackageManagerState::empty()),
        optional("terminalWorkingDirectoryPath", &CorvelProject::terminalWorkingDirectoryPath),
        defaulted("languageServerEnabled", &CorvelProject::languageServerEnabled, true),
        optional("lastTaskResult", &CorvelProject::lastTaskResult),
        defaulted("projectTaskArguments", &CorvelProject::projectTaskArguments),
        defaulted("cloudServiceLinks", &CorvelProject::cloudServiceLinks)};
    return table;
}
