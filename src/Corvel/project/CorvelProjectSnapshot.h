#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include "CorvelDependencyStatus.h"
#include "CorvelPackageManagerState.h"
#include "CorvelProject.h"
#include "CorvelProjectAccessPresentation.h"
#include "CorvelProjectStructure.h"
#include "CorvelProjectToolStatus.h"
#include "CorvelPythonRequirementStatus.h"
#include "CorvelRunConfiguration.h"

enum class CorvelProjectHealthSeverity { ok, warning, error };

struct CorvelProjectHealthIssue {
    QString id;  // dotted, such as "venv.missing"
    QString message;
    CorvelProjectHealthSeverity severity = CorvelProjectHealthSeverity::ok;

    bool operator==(const CorvelProjectHealthIssue&) const = default;
};

struct CorvelProjectHealth {
    CorvelProjectHealthSeverity severity = CorvelProjectHealthSeverity::ok;
    QList<CorvelProjectHealthIssue> issues;

    bool operator==(const CorvelProjectHealth&) const = default;
};

// What the overview, status and settings views show of a project; only the
// project store makes one.
struct CorvelProjectSnapshot {
    QString projectName;
    std::optional<QString> projectPath;
    CorvelProjectAccessStatus projectAccessStatus = CorvelProjectAccessStatus::none;
    std::optional<CorvelProjectStructure> structure;
    CorvelProjectHealth health;
    std::optional<CorvelDependencyStatus> dependencyStatus;
    std::optional<CorvelPythonRequirementStatus> pythonRequirementStatus;
    CorvelInterpreterMode interpreterMode = CorvelInterpreterMode::embedded;  // the effective mode
    QString interpreterPath;
    std::optional<QString> interpreterWarning;
    QString pythonVersion;
    QString helperStatus;  // "On" or "Off"
    bool helperAvailable = false;
    std::optional<QString> helperVersion;
    std::optional<QString> virtualEnvironmentPath;
    bool virtualEnvironmentExists = false;
    std::optional<QString> terminalWorkingDirectoryPath;
    QMap<QString, QString> runEnvironmentVariables;
    int packageCount = 0;
    bool packagesInspected = false;
    CorvelPackageManagerState packageManagerState;
    CorvelProjectToolStatus projectToolStatus;
    bool languageServerEnabled = true;
    QStringList languageCompletionWords;
    bool canCreateVirtualEnvironment = false;
    bool canInstallProjectDependencies = false;
    std::optional<QString> dependencyInstallDisplayName;
    std::optional<CorvelRunConfiguration> selectedRunConfiguration;
    bool selectedRunConfigurationIsDetected = false;
    std::optional<CorvelProjectTaskRecord> lastTaskResult;
    QMap<QString, QStringList> projectTaskArguments;
};

// The package and dependency texts of a snapshot.
struct CorvelPackageStatusPresentation {
    QString overviewTitle;
    QString overviewValue;
    QString statusStripText;
    QString sidebarLabel;
    QString sidebarValue;
    QString help;
    std::optional<CorvelDependencyStatus> dependencyStatus;

    explicit CorvelPackageStatusPresentation(const CorvelProjectSnapshot& snapshot);
};
