#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

#include <tl/expected.hpp>

#include "CorvelError.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelProject.h"
#include "CorvelProjectAccessPresentation.h"
#include "CorvelProjectDiagnostic.h"
#include "CorvelProjectSnapshot.h"
#include "CorvelProjectStructure.h"
#include "CorvelProjectStructureScanner.h"
#include "CorvelProjectTask.h"
#include "CorvelProjectWorkspaceDocument.h"
#include "CorvelRunConfiguration.h"

// The settings of one project: bound to a project folder through its bookmark,
// loaded from the project's workspace.json (else the legacy user-defaults
// copy, else the defaults), overlaid with the folder's .corvel/project.json,
// and saved again on every change. Also computes the project's interpreter,
// status values and snapshot for the views.
//
// One process-wide store (`shared`, with legacy user-defaults copies) and one
// per project window (without them). Main thread only; the only lock it
// takes is the bookmark store's.
class CorvelProjectStore : public QObject {
    Q_OBJECT
public:
    using HelperStatus = CorvelExternalHelperClient::HelperStatus;
    using ProjectEnvironment = CorvelExternalHelperClient::ProjectEnvironment;

    static CorvelProjectStore& shared();

    explicit CorvelProjectStore(const std::optional<QUrl>& projectURL = std::nullopt, bool persistsLegacyDefaults = false,
                                QObject* parent = nullptr);

    static inline const QString defaultsKey = QStringLiteral("Corvel.ProjectModel");
    static inline const QString projectDefaultsKeyPrefix = QStringLiteral("Corvel.ProjectModel.");
    static inline const QString interpreterModeExplicitDefaultsKey = QStringLiteral("Corvel.ProjectModel.InterpreterModeExplicit");
    static inline const QString currentEditorConfigurationID = QStringLiteral("current-editor");
    static inline const QString detectedEntryPointConfigurationID = QStringLiteral("detected-entry-point");

    // The settings; change a field, then call save().
    CorvelProject project;

    bool persistsLegacyDefaults() const { return m_persistsLegacyDefaults; }
    const std::optional<QUrl>& activeWorkspaceURL() const { return m_activeWorkspaceURL; }

    // ---- Binding and persistence ---------------------------------------
    // Writes the settings; a failed write of the workspace document leaves
    // the file (and the legacy copies) as they were and says why.
    tl::expected<void, CorvelError> save();
    void setProjectRoot(const std::optional<QUrl>& folderURL);
    void loadProject(const QUrl& folderURL, const QString& bookmarkID);
    void applyProjectConfiguration(const QUrl& folderURL);
    bool configurationFileExists(const QUrl& folderURL) const;
    // The project folder; follows a moved folder's bookmark (and then saves).
    std::optional<QUrl> projectRootURL();
    CorvelProjectAccessStatus projectAccessStatus() const;
    static std::optional<QString> relativePath(const QUrl& fileURL, const std::optional<QUrl>& projectRoot);

    // The helper's own support folder; its presence marks an installed helper.
    static QUrl helperSupportDirectoryURL();
    static void setHelperSupportDirectoryURL(const std::optional<QUrl>& url);  // tests

    // ---- Settings operations -------------------------------------------
    std::optional<QString> selectedCustomInterpreterPath() const;
    std::optional<CorvelRunConfiguration> activeRunConfiguration() const;
    bool selectRunConfiguration(const QString& id);
    void setRunConfigurations(const QList<CorvelRunConfiguration>& configurations, const QString& activeID);
    void saveRunConfiguration(const std::optional<CorvelRunConfiguration>& configuration,
                              const std::optional<QString>& workingDirectoryPath, const QStringList& arguments,
                              const QMap<QString, QString>& environmentVariables);
    CorvelRunConfiguration currentEditorRunConfiguration(const std::optional<QUrl>& fileURL, const QString& fileName);
    // The project's configurations, and the entry point its structure shows
    // unless one of them runs it already. The first form inspects the
    // folder (a bounded walk); callers on the main thread pass a structure
    // inspected on a worker.
    QList<CorvelRunConfiguration> availableRunConfigurations();
    QList<CorvelRunConfiguration> availableRunConfigurations(const std::optional<CorvelProjectStructure>& structure);
    QStringList projectTaskArguments(CorvelProjectTask task) const;
    void setProjectTaskArguments(const QMap<QString, QStringList>& arguments);
    void setTerminalWorkingDirectory(const std::optional<QString>& path);
    // The same three changes without the save, for callers that change
    // several settings and then save once.
    void assignRunConfigurations(const QList<CorvelRunConfiguration>& configurations, const QString& activeID);
    void assignProjectTaskArguments(const QMap<QString, QStringList>& arguments);
    void assignTerminalWorkingDirectory(const std::optional<QString>& path);
    void setCloudServiceLink(const CorvelCloudServiceLink& link);
    void removeCloudServiceLink(const QString& id);
    void recordAnalysisDiagnostics(const QList<CorvelProjectDiagnostic>& diagnostics);

    // ---- Status values, interpreter, snapshot --------------------------
    static bool projectRequiresHelper(const QUrl& folderURL);
    CorvelInterpreterMode effectiveInterpreterMode(bool helperReady) const;
    // A structure inspected already (on a worker) is used as it is; without
    // one the folder is inspected here.
    CorvelProjectSnapshot makeSnapshot(const std::optional<HelperStatus>& helperStatus,
                                       const std::optional<ProjectEnvironment>& environment,
                                       const std::optional<CorvelProjectStructure>& structure = std::nullopt);

    struct HealthInputs {
        std::optional<QUrl> projectURL;
        std::optional<CorvelProjectStructure> structure;
        CorvelInterpreterMode storedMode = CorvelInterpreterMode::embedded;
        bool helperConnected = false;
        bool virtualEnvironmentExists = false;
        std::optional<QString> interpreterWarning;
        CorvelProjectAccessStatus accessStatus = CorvelProjectAccessStatus::none;
        std::optional<QString> terminalWorkingDirectoryPath;
        std::optional<CorvelRunConfiguration> selectedRunConfiguration;
        std::optional<CorvelDependencyStatus> dependencyStatus;
        std::optional<CorvelPythonRequirementStatus> pythonRequirementStatus;
        std::optional<QString> storedCustomInterpreterPath;
        // Why the folder's .corvel/project.json was not applied.
        std::optional<QString> configurationProblem;
    };
    static CorvelProjectHealth evaluateHealth(const HealthInputs& inputs);
    static QStringList languageCompletionWords(const std::optional<CorvelProjectStructure>& structure,
                                               const QStringList& installedPackages, bool languageServerEnabled);
    static void appendCompletionWord(const QString& candidate, QSet<QString>& seen, QStringList& words);

    // ---- Entry-point detection -----------------------------------------
    enum class AppFramework { fastAPI, flask, celery };
    static std::optional<CorvelRunConfiguration> detectedEntryPointConfiguration(
        const std::optional<QUrl>& rootURL, const std::optional<CorvelProjectStructure>& structure);
    static std::optional<QString> moduleName(const QString& relativePath);
    static std::optional<QString> moduleName(const QUrl& fileURL, const QUrl& rootURL, const std::optional<QString>& sourcePath);
    static std::optional<QString> frameworkAppTarget(AppFramework framework, const QUrl& fileURL, const QUrl& rootURL,
                                                     const std::optional<QString>& sourcePath);
    static QMap<QString, QString> sourceRootEnvironment(const QUrl& rootURL, const std::optional<QString>& sourcePath);

    // ---- Analysis diagnostics and output previews ----------------------
    std::optional<QList<CorvelProjectDiagnostic>> parseDiagnostics(CorvelProjectTask task,
                                                                   const std::optional<QString>& standardOutput,
                                                                   const std::optional<QString>& standardError);
    static std::optional<QString> outputPreview(const std::optional<QString>& text);
    static constexpr int kOutputPreviewLength = 4000;

    // The folder scan; the process-wide scanner unless one is given.
    void setStructureScanner(std::shared_ptr<const CorvelProjectStructureScanner> scanner);
    CorvelProjectStructure inspectStructure(const QUrl& projectURL) const;
    // The scanner `inspectStructure` uses, for scans handed to a worker.
    std::shared_ptr<const CorvelProjectStructureScanner> structureScanner() const;

private:
    std::optional<CorvelProjectWorkspaceDocument> readWorkspaceDocument(const QUrl& url) const;
    std::optional<CorvelProject> legacyProject(const QString& key) const;

    bool m_persistsLegacyDefaults = false;
    std::optional<QUrl> m_activeWorkspaceURL;
    // Why the folder's configuration file was not applied, in the user's words.
    std::optional<QString> m_configurationProblem;
    std::shared_ptr<const CorvelProjectStructureScanner> m_scanner;
};
