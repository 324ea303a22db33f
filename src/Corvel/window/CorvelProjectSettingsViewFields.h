#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>
#include <tl/expected.hpp>

#include <functional>
#include <optional>

#include "CorvelError.h"
#include "CorvelProject.h"
#include "CorvelProjectAccessPresentation.h"
#include "CorvelProjectSettingsRecords.h"
#include "CorvelProjectSnapshot.h"
#include "CorvelProjectToolStatus.h"
#include "CorvelPythonRequirementStatus.h"
#include "CorvelRunConfiguration.h"
#include "CorvelWorkspaceState.h"

// What the project settings view is made with: the project's stored
// settings and the snapshot's status to start from, and the callbacks that
// reach the workspace model. The view owns its edits until Save or Cancel.
struct CorvelProjectSettingsViewFields {
    CorvelInterpreterMode interpreterMode = CorvelInterpreterMode::embedded;
    QString customInterpreterPath;
    QString terminalWorkingDirectoryPath;
    bool languageServerEnabled = true;
    // Never empty; the selected identifier names one of them.
    QList<CorvelRunConfiguration> runConfigurations;
    QString selectedRunConfigurationID;
    QString runConfigurationName;
    QString runScriptPath;
    QString runWorkingDirectoryPath;
    QString runArgumentsText;
    QString runEnvironmentText;
    QString compileArgumentsText;
    QString testArgumentsText;
    QString ruffArgumentsText;
    QString mypyArgumentsText;
    QString analyzeArgumentsText;
    CorvelProjectSettingsSection selectedSection = CorvelProjectSettingsSection::interpreter;
    bool displayedHelperAvailable = false;
    std::optional<QString> displayedHelperVersion;
    std::optional<QString> displayedVirtualEnvironmentPath;
    bool displayedVirtualEnvironmentExists = false;
    std::optional<CorvelProjectToolStatus> displayedProjectToolStatus;
    QString displayedActivePythonVersion;
    QString displayedActiveInterpreterPath;
    std::optional<CorvelPythonRequirementStatus> displayedPythonRequirementStatus;
    bool isRefreshingHelperStatus = false;
    bool isInstallingPyright = false;
    std::optional<CorvelError> pyrightInstallationError;
    bool automaticPyrightInstallationAttempted = false;
    QString projectName;
    QString projectPath;
    CorvelProjectAccessStatus projectAccessStatus = CorvelProjectAccessStatus::none;

    using InstallPyright = std::function<QCoro::Task<tl::expected<CorvelProjectSettingsHelperStatus, CorvelError>>(
        CorvelInterpreterMode interpreterMode, QString customInterpreterPath)>;
    // Closes the sheet and asks for the project launcher.
    std::function<void()> onOpenProject;
    std::function<void()> onOpenHelperDownload;
    std::function<QCoro::Task<CorvelProjectSettingsHelperStatus>()> onRefreshHelperStatus;
    // Its error reaches the view as the model gave it.
    InstallPyright onInstallPyright;
    // Stores the settings and closes the sheet.
    std::function<void(const CorvelProjectSettingsResult& result)> onSave;
    std::function<void()> onCancel;

    // The values (callbacks left empty) for a project record, its folder,
    // the snapshot and the section to open on. The run configurations
    // follow one rule: the snapshot's selected configuration, else the
    // project's active one, is shown first and appended when the project
    // does not have it; an empty list becomes "Current Editor".
    static CorvelProjectSettingsViewFields make(const CorvelProject& project, const QUrl& projectURL,
                                                const CorvelProjectSnapshot& snapshot,
                                                CorvelProjectSettingsSection section);
};
