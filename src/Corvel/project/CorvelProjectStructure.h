#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The record of one scan of a project folder: its manifests, tools, layout,
// declared dependencies and file counts, with short summaries for table cells
// and longer detail sentences for help texts. Paths are full file-system paths.
struct CorvelProjectStructure {
    std::optional<QString> pyprojectPath;
    std::optional<QString> requirementsPath;
    QStringList requirementFilePaths;
    std::optional<QString> setupPath;
    std::optional<QString> pixiPath;
    std::optional<QString> lockfilePath;
    QString dependencyToolName = QStringLiteral("Not detected");
    std::optional<QString> dependencyToolSource;
    QString buildBackendName = QStringLiteral("Not declared");
    std::optional<QString> buildBackendSource;
    std::optional<QString> testsPath;
    std::optional<QString> sourcePath;
    std::optional<QString> gitPath;
    std::optional<QString> gitBranchName;
    std::optional<QString> entryPointPath;
    QStringList manifestScriptNames;
    QStringList packageNames;
    QStringList frameworkNames;
    QStringList localVirtualEnvironmentPaths;
    QStringList environmentFilePaths;
    QStringList taskRunnerNames;
    QStringList taskRunnerPaths;
    std::optional<QString> pytestConfigPath;
    std::optional<QString> ruffConfigPath;
    std::optional<QString> mypyConfigPath;
    std::optional<QString> blackConfigPath;
    std::optional<QString> isortConfigPath;
    std::optional<QString> pyrightConfigPath;
    std::optional<QString> coverageConfigPath;
    std::optional<QString> preCommitConfigPath;
    int topLevelPythonFileCount = 0;
    int pythonFileCount = 0;
    int testFileCount = 0;
    int notebookFileCount = 0;
    QStringList testFrameworkNames;
    bool fileScanLimitReached = false;
    QStringList declaredDependencies;
    QStringList dependencyGroupNames;
    QStringList dependencyGroupDependencies;
    std::optional<QString> requiredPythonVersion;
    std::optional<QString> pythonVersionHint;
    std::optional<QString> pythonVersionHintSource;

    // The bare distribution name of one requirement entry (a line of a
    // requirements file or a manifest's dependency string), or none.
    static std::optional<QString> requirementName(const QString& line);

    QString dependencySummary() const;
    std::optional<QString> installTarget() const;
    std::optional<QString> unsupportedDependencyMetadataName() const;
    QString requirementFilesSummary() const;
    QString requirementFilesDetail() const;
    QString declaredDependencySummary() const;
    QString declaredDependencyPreview() const;
    QString dependencyGroupSummary() const;
    QString dependencyGroupDetail() const;
    QString groupDependencySummary() const;
    QString groupDependencyPreview() const;
    static QString requirementFileDisplayName(const QString& path);
    QString manifestScriptSummary() const;
    QString packageSummary() const;
    QString sourceSummary() const;
    QString sourceDetail() const;
    QString importRootSummary() const;
    QString importRootDetail() const;
    QString entryPointSummary() const;
    QString testsSummary() const;  // looks at the disk
    QString gitDetail() const;
    QString localVirtualEnvironmentSummary() const;
    QString environmentFileSummary() const;
    QString taskRunnerSummary() const;
    QString pythonFileCountText() const;
    QString testFileCountText() const;
    QString notebookCountText() const;
    QStringList configuredToolNames() const;
    QString toolConfigurationDetail() const;
    QString pyrightToolName() const;  // may read pyproject.toml

    // The first `k` items joined by ", ", then ", +N more" for the rest.
    static QString shortenedList(const QStringList& items, int k, const QString& emptyText);
};
