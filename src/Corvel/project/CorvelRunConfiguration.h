#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <tl/expected.hpp>

#include <optional>

#include "CorvelError.h"

// A named run target: a script or a module, where it runs, its arguments and
// extra environment. JSON keys are the field names; "id", "name", "arguments"
// and "environmentVariables" are required when reading.
struct CorvelRunConfiguration {
    QString id;
    QString name;
    std::optional<QString> scriptPath;          // absolute
    std::optional<QString> scriptRelativePath;  // relative to the project folder
    std::optional<QString> moduleName;
    std::optional<QString> workingDirectoryPath;
    QStringList arguments;
    QMap<QString, QString> environmentVariables;

    QJsonObject toJson() const;
    static tl::expected<CorvelRunConfiguration, CorvelError> decodeJson(const QJsonValue& json);

    bool operator==(const CorvelRunConfiguration&) const = default;
};

// Writes `value` under `key` when present.
void corvelInsertIfPresent(QJsonObject& object, const QString& key, const std::optional<QString>& value);
QJsonObject corvelStringMapJson(const QMap<QString, QString>& map);
