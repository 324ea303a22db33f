#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <tl/expected.hpp>

#include <optional>

#include "CorvelCloudServiceLink.h"
#include "CorvelError.h"
#include "CorvelJSONReader.h"
#include "CorvelPackageManagerState.h"
#include "CorvelProjectTaskRecord.h"
#include "CorvelRunConfiguration.h"

// How a project runs Python.
enum class CorvelInterpreterMode { embedded, helperVirtualEnvironment, custom };

QString corvelInterpreterModeRawValue(CorvelInterpreterMode mode);
std::optional<CorvelInterpreterMode> corvelInterpreterModeFromRaw(const QString& raw);
QList<CorvelInterpreterMode> corvelInterpreterModeAllCases();

// Everything the application remembers about one project folder. Decoding is
// tolerant: a missing or null key takes its default; a present value of the
// wrong shape fails the whole record.
struct CorvelProject {
    std::optional<QString> rootPath;
    std::optional<QString> rootBookmarkID;
    CorvelInterpreterMode interpreterMode = CorvelInterpreterMode::embedded;
    std::optional<QString> customInterpreterPath;
    std::optional<QString> virtualEnvironmentPath;
    std::optional<QString> lastRunConfigurationID;
    QList<CorvelRunConfiguration> runConfigurations;
    CorvelPackageManagerState packageManagerState;
    std::optional<QString> terminalWorkingDirectoryPath;
    bool languageServerEnabled = true;
    std::optional<CorvelProjectTaskRecord> lastTaskResult;
    QMap<QString, QStringList> projectTaskArguments;  // keyed by the task's raw name
    QList<CorvelCloudServiceLink> cloudServiceLinks;

    static const CorvelProject& empty();

    static const CorvelJSONReader::Fields<CorvelProject>& fields();
    QJsonObject toJson() const { return fields().encode(*this); }
    static tl::expected<CorvelProject, CorvelError> decodeJson(const QJsonValue& json) { return fields().decode(json); }

    bool operator==(const CorvelProject&) const = default;
};
