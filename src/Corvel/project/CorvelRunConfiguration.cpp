#include "CorvelRunConfiguration.h"

#include "CorvelJSONReader.h"

#include <QJsonArray>

void corvelInsertIfPresent(QJsonObject& object, const QString& key, const std::optional<QString>& value)
{
    if (value) {
        object.insert(key, *value);
    }
}

QJsonObject corvelStringMapJson(const QMap<QString, QString>& map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it) {
        object.insert(it.key(), it.value());
    }
    return object;
}

QJsonObject CorvelRunConfiguration::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
    corvelInsertIfPresent(object, QStringLiteral("scriptPath"), scriptPath);
    corvelInsertIfPresent(object, QStringLiteral("scriptRelativePath"), scriptRelativePath);
    corvelInsertIfPresent(object, QStringLiteral("moduleName"), moduleName);
    corvelInsertIfPresent(object, QStringLiteral("workingDirectoryPath"), workingDirectoryPath);
    object.insert(QStringLiteral("arguments"), QJsonArray::fromStringList(arguments));
    object.insert(QStringLiteral("environmentVariables"), corvelStringMapJson(environmentVariables));
    return object;
}

tl::expected<CorvelRunConfiguration, CorvelError> CorvelRunConfiguration::decodeJson(const QJsonValue& json)
{
    CorvelJSONReader reader(json);
    CorvelRunConfiguration configuration;
    configuration.id = reader.string(QStringLiteral("id"));
    configuration.name = reader.string(QStringLiteral("name"));
    configuration.scriptPath = reader.optionalString(QStringLiteral("scriptPath"));
    configuration.scriptRelativePath = reader.optionalString(QStringLiteral("scriptRelativePath"));
    configuration.moduleName = reader.optionalString(QStringLiteral("moduleName"));
    configuration.workingDirectoryPath = reader.optionalString(QStringLiteral("workingDirectoryPath"));
    configuration.arguments = reader.stringList(QStringLiteral("arguments"));
    configuration.environmentVariables = reader.stringMap(QStringLiteral("environmentVariables"));
    if (reader.error()) {
        return tl::unexpected(*reader.error());
    }
    return configuration;
}
