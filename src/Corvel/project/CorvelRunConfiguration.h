#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <tl/expected.hpp>

#include <optional>

#include "CorvelError.h"
#include "CorvelJSONReader.h"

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

    static const CorvelJSONReader::Fields<CorvelRunConfiguration>& fields();
    QJsonObject toJson() const { return fields().encode(*this); }
    static tl::expected<CorvelRunConfiguration, CorvelError> decodeJson(const QJsonValue& json) { return fields().decode(json); }

    bool operator==(const CorvelRunConfiguration&) const = default;
};
