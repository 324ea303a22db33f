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
#include "CorvelProjectReadiness.h"
#include "CorvelProjectStructure.h"
#include "CorvelProjectToolStatus.h"
#include "CorvelPythonRequirementStatus.h"
#include "CorvelRunConfiguration.h"

enum class CorvelProjectHealthSeverity { ok, warning, error };

// "Ready", "Warnings", "Needs Setup".
QString corvelProjectHealthSeverityTitle(CorvelProjectHealthSeverity severity);

struct CorvelProjectHealthIssue {
    QString id;  // dotted, such as "venv.missing"
    QString message;
    CorvelProjectHealthSeverity severity = CorvelProjectHealthSeverity::ok;

    bool operator==(const CorvelProjectHealthIssue&) const = default;
};

struct CorvelProjectHealth {
    CorvelProjectHealthSeverity severity = CorvelProjectHealthSeverity::ok;
    QList<CorvelProjectHealthIssue> issues;

    // Counted from the issues, never from `severity`: "Ready", "N warning(s)"
    // or, once one issue is an error, "N setup issue(s)" counting the errors.
    QString summaryText() const;
    // One "<severity title>: <message>" line per issue.
    QString detailText() const;

    bool operator==(const CorvelProjectHealth&) const = default;
};

// One run environment variable as the overview lists it.
struct CorvelRunEnvironmentEntry {
    QString key;
    QString value;

    bool operator==(const CorvelRunEnvironmentEntry&) const = default;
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

    // "None", "1 variable", "N variables".
    QString runEnvironmentSummary() const;
    // Sorted by key.
    QList<CorvelRunEnvironmentEntry> runEnvironmentEntries() const;
    // The 28 "Label: value" lines of a structure in the status summary.
    static QStringList structureSummaryLines(const CorvelProjectStructure& structure);
    // "Embedded", "Project .venv", "Custom".
    static QString interpreterModeLabel(CorvelInterpreterMode mode);
    // The one set-up step offered for a missing helper: a project folder, a
    // mode that needs the helper, and no helper.
    bool offersHelperDownload() const;

    bool operator==(const CorvelProjectSnapshot&) const = default;
};

// A set-up step the overview footer, the status strip and the interpreter
// settings offer as a button; installDependencies carries the interpreter
// mode, which decides its wording where one is shown.
struct CorvelProjectEnvironmentAction {
    enum class Kind { openProject, downloadHelper, createVirtualEnvironment, revealVirtualEnvironment, installDependencies };
    Kind kind = Kind::openProject;
    QString installTargetName{};  // installDependencies: the environment's display name
    CorvelInterpreterMode interpreterMode = CorvelInterpreterMode::embedded;

    QString title() const;
    QString symbolName() const;

    bool operator==(const CorvelProjectEnvironmentAction&) const = default;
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
