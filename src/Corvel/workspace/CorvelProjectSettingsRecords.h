#pragma once

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

#include "CorvelProject.h"
#include "CorvelProjectSnapshot.h"
#include "CorvelProjectToolStatus.h"
#include "CorvelPythonRequirementStatus.h"
#include "CorvelRunConfiguration.h"

// What the project settings sheet hands back on Save; the workspace model
// writes it into the project store.
struct CorvelProjectSettingsResult {
    CorvelInterpreterMode interpreterMode = CorvelInterpreterMode::embedded;
    QString customInterpreterPath;
    QString terminalWorkingDirectoryPath;  // empty: the project folder
    bool languageServerEnabled = true;
    QList<CorvelRunConfiguration> runConfigurations;
    QString activeRunConfigurationID;
    QMap<QString, QStringList> projectTaskArguments;  // keyed by the task's raw name
};

// The helper and environment facts the settings sheet shows, as the last
// snapshot saw them.
struct CorvelProjectSettingsHelperStatus {
    bool available = false;
    std::optional<QString> version;
    std::optional<QString> virtualEnvironmentPath;
    bool virtualEnvironmentExists = false;
    std::optional<CorvelProjectToolStatus> projectToolStatus;
    std::optional<QString> activePythonVersion;
    std::optional<QString> activeInterpreterPath;
    std::optional<CorvelPythonRequirementStatus> pythonRequirementStatus;

    static CorvelProjectSettingsHelperStatus from(const CorvelProjectSnapshot& snapshot)
    {
        return {snapshot.helperAvailable,        snapshot.helperVersion,
                snapshot.virtualEnvironmentPath, snapshot.virtualEnvironmentExists,
                snapshot.projectToolStatus,      snapshot.pythonVersion,
                snapshot.interpreterPath,        snapshot.pythonRequirementStatus};
    }
    bool operator==(const CorvelProjectSettingsHelperStatus&) const = default;
};

// Carried by the window action that applies the sheet.
Q_DECLARE_METATYPE(CorvelProjectSettingsResult)
