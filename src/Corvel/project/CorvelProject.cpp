#include "CorvelProject.h"

#include "CorvelJSONReader.h"

#include <QJsonArray>

QString corvelInterpreterModeRawValue(CorvelInterpreterMode mode)
{
    switch (mode) {
    case CorvelInterpreterMode::embedded: return QStringLiteral("embedded");
    case CorvelInterpreterMode::helperVirtualEnvironment: return QStringLiteral("helperVirtualEnvironment");
    case CorvelInterpreterMode::custom: return QStringLiteral("custom");
    }
    return {};
}

std::optional<CorvelInterpreterMode> corvelInterpreterModeFromRaw(const QString& raw)
{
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

QJsonObject CorvelProject::toJson() const
{
    QJsonObject object;
    corvelInsertIfPresent(object, QStringLiteral("rootPath"), rootPath);
    corvelInsertIfPresent(object, QStringLiteral("rootBookmarkID"), rootBookmarkID);
    object.insert(QStringLiteral("interpreterMode"), corvelInterpreterModeRawValue(interpreterMode));
    corvelInsertIfPresent(object, QStringLiteral("customInterpreterPath"), customInterpreterPath);
    corvelInsertIfPresent(object, QStringLiteral("virtualEnvironmentPath"), virtualEnvironmentPath);
    corvelInsertIfPresent(object, QStringLiteral("lastRunConfigurationID"), lastRunConfigurationID);
    QJsonArray configurations;
    for (const CorvelRunConfiguration& configuration : runConfigurations) {
        configurations.append(configuration.toJson());
    }
    object.insert(QStringLiteral("runConfigurations"), configurations);
    object.insert(QStringLiteral("packageManagerState"), packageManagerState.toJson());
    corvelInsertIfPresent(object, QStringLiteral("terminalWorkingDirectoryPath"), terminalWorkingDirectoryPath);
    object.insert(QStringLiteral("languageServerEnabled"), languageServerEnabled);
    if (lastTaskResult) {
        object.insert(QStringLiteral("lastTaskResult"), lastTaskResult->toJson());
    }
    QJsonObject taskArguments;
    for (auto it = projectTaskArguments.begin(); it != projectTaskArguments.end(); ++it) {
        taskArguments.insert(it.key(), QJsonArray::fromStringList(it.value()));
    }
    object.insert(QStringLiteral("projectTaskArguments"), taskArguments);
    QJsonArray links;
    for (const CorvelCloudServiceLink& link : cloudServiceLinks) {
        links.append(link.toJson());
    }
    object.insert(QStringLiteral("cloudServiceLinks"), links);
    return object;
}

tl::expected<CorvelProject, CorvelError> CorvelProject::decodeJson(const QJsonValue& json)
{
    CorvelJSONReader reader(json);
    CorvelProject project;
    project.rootPath = reader.optionalString(QStringLiteral("rootPath"));
    project.rootBookmarkID = reader.optionalString(QStringLiteral("rootBookmarkID"));
    if (const auto mode = reader.optionalString(QStringLiteral("interpreterMode"))) {
        const auto parsed = corvelInterpreterModeFromRaw(*mode);
        if (!parsed) {
            reader.failType(QStringLiteral("interpreterMode"));
        }
        project.interpreterMode = parsed.value_or(CorvelInterpreterMode::embedded);
    }
    project.customInterpreterPath = reader.optionalString(QStringLiteral("customInterpreterPath"));
    project.virtualEnvironmentPath = reader.optionalString(QStringLiteral("virtualEnvironmentPath"));
    project.lastRunConfigurationID = reader.optionalString(QStringLiteral("lastRunConfigurationID"));
    project.runConfigurations =
        reader.optionalRecordList<CorvelRunConfiguration>(QStringLiteral("runConfigurations")).value_or(QList<CorvelRunConfiguration>{});
    project.packageManagerState = reader.optionalRecord<CorvelPackageManagerState>(QStringLiteral("packageManagerState"))
                                      .value_or(CorvelPackageManagerState::empty());
    project.terminalWorkingDirectoryPath = reader.optionalString(QStringLiteral("terminalWorkingDirectoryPath"));
    project.languageServerEnabled = reader.optionalBoolean(QStringLiteral("languageServerEnabled")).value_or(true);
    project.lastTaskResult = reader.optionalRecord<CorvelProjectTaskRecord>(QStringLiteral("lastTaskResult"));
    project.projectTaskArguments = reader.stringListMap(QStringLiteral("projectTaskArguments"));
    project.cloudServiceLinks =
        reader.optionalRecordList<CorvelCloudServiceLink>(QStringLiteral("cloudServiceLinks")).value_or(QList<CorvelCloudServiceLink>{});
    if (reader.error()) {
        return tl::unexpected(*reader.error());
    }
    return project;
}
