#include "CorvelHelperSetupController.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelPackagesController.h"
#include "CorvelProjectStore.h"
#include "CorvelProjectStructureScanner.h"
#include "CorvelRunController.h"
#include "CorvelUserDefaults.h"

#include <QDir>
#include <QFileInfo>

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

// The project settings sheet and the environment set-up entry points.

void CorvelNativeWorkspaceModel::presentProjectSettings(CorvelProjectSettingsSection section, bool fromProjectStatus)
{
    updateProject([section, fromProjectStatus](CorvelWorkspaceProjectState& project) {
        project.projectSettingsInitialSection = section;
        project.projectSettingsFromStatus = fromProjectStatus;
        project.projectSettingsSnapshot.reset();
        project.projectSettingsPresented = true;
    });
}

namespace {

using HelperStatus = CorvelExternalHelperClient::HelperStatus;
using ProjectEnvironment = CorvelExternalHelperClient::ProjectEnvironment;

// The helper is ready when it answers ok and signed in; a missing
// "authenticated" counts as signed out.
bool isReady(const std::optional<HelperStatus>& status)
{
    return status && status->ok && status->authenticated.value_or(false);
}

}  // namespace

CorvelError CorvelNativeWorkspaceModel::projectSettingsHelperNotReady()
{
    return CorvelError(QStringLiteral("CorvelProjectSettings"), 2,
                       QStringLiteral("Start Corvel Helper before installing project editor tools."));
}

QString CorvelNativeWorkspaceModel::environmentStatusText(const ProjectEnvironment& environment)
{
    if (!environment.venvExists) {
        return QStringLiteral("Project .venv not created");
    }
    return environment.pythonVersion.value_or(QStringLiteral("Python")) + QStringLiteral(" \u00b7 ") +
           environment.virtualEnvironment.value_or(QStringLiteral(".venv"));
}

QCoro::Task<CorvelProjectSettingsHelperStatus> CorvelNativeWorkspaceModel::refreshProjectSnapshots()
{
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    CorvelExternalHelperClient& client = CorvelExternalHelperClient::shared();
    auto fetching = client.fetchStatus();
    const std::optional<HelperStatus> status = co_await fetching;
    if (!self) {
        co_return CorvelProjectSettingsHelperStatus{};
    }
    const bool ready = isReady(status);
    std::optional<ProjectEnvironment> environment;
    if (ready) {
        // Read only: the sheet never creates the .venv by looking. A failed
        // read leaves the snapshot without an environment.
        auto reading = client.projectEnvironment(m_projectURL, false, m_projectStore->selectedCustomInterpreterPath());
        const auto read = co_await reading;
        if (!self) {
            co_return CorvelProjectSettingsHelperStatus{};
        }
        if (read) {
            environment = *read;
        }
    }
    // The folder is read afresh, on a worker.
    auto scanning = scanProjectStructure();
    const ScannedStructure scanned = co_await scanning;
    if (!self) {
        co_return CorvelProjectSettingsHelperStatus{};
    }
    co_return publishProjectSnapshots(ready, status, environment, scanned);
}

QCoro::Task<CorvelNativeWorkspaceModel::ScannedStructure> CorvelNativeWorkspaceModel::scanProjectStructure()
{
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    const std::optional<QUrl> root = m_projectStore->projectRootURL();
    const quint64 generation = ++m_structureScanGeneration;
    if (!root) {
        co_return ScannedStructure{std::nullopt, true};
    }
    const std::shared_ptr<const CorvelProjectStructureScanner> scanner = m_projectStore->structureScanner();
    QFuture<CorvelProjectStructure> scanning =
        QtConcurrent::run([scanner, url = *root] { return scanner->inspect(url); });
    CorvelProjectStructure structure = co_await scanning;
    if (!self) {
        co_return ScannedStructure{};
    }
    const bool current = generation == m_structureScanGeneration;
    if (current) {
        m_projectStructure = structure;
    }
    co_return ScannedStructure{std::move(structure), current};
}

QCoro::Task<> CorvelNativeWorkspaceModel::ensureProjectStructure()
{
    if (m_projectStructure) {
        co_return;
    }
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    auto scanning = scanProjectStructure();
    const ScannedStructure scanned = co_await scanning;
    // A superseded scan still beats none until the later one ends.
    if (self && !m_projectStructure && scanned.structure) {
        m_projectStructure = scanned.structure;
    }
}

CorvelProjectSettingsHelperStatus CorvelNativeWorkspaceModel::publishProjectSnapshots(
    bool helperReady, const std::optional<HelperStatus>& status, const std::optional<ProjectEnvironment>& environment,
    const ScannedStructure& scanned)
{
    // Without a project folder the snapshot has no structure to scan.
    const std::optional<CorvelProjectStructure> structure = scanned.structure ? scanned.structure : m_projectStructure;
    const CorvelProjectSnapshot snapshot = m_projectStore->makeSnapshot(status, environment, structure);
    if (!scanned.current) {
        // A later refresh publishes its own.
        return CorvelProjectSettingsHelperStatus::from(snapshot);
    }
    // The client's account, which a failed request since the read may have changed.
    updateHelper([helperReady](CorvelWorkspaceHelperState& helper) {
        helper.helperAvailable = helperReady && CorvelExternalHelperClient::shared().isHelperAvailable();
        helper.helperStatusChecked = true;
    });
    updateProject([&snapshot](CorvelWorkspaceProjectState& project) {
        project.projectSettingsSnapshot = snapshot;
        project.projectNeedSnapshot = snapshot;
    });
    return CorvelProjectSettingsHelperStatus::from(snapshot);
}

QCoro::Task<tl::expected<CorvelProjectSettingsHelperStatus, CorvelError>>
CorvelNativeWorkspaceModel::installProjectEditorTools(CorvelInterpreterMode interpreterMode,
                                                      QString customInterpreterPath)
{
    // Without a folder the helper would be asked about no project at all.
    if (!m_projectStore->projectRootURL()) {
        co_return tl::unexpected(
            CorvelError(QStringLiteral("CorvelProjectSettings"), 1, QStringLiteral("No project folder is selected.")));
    }
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    CorvelExternalHelperClient& client = CorvelExternalHelperClient::shared();
    auto fetching = client.fetchStatus();
    const std::optional<HelperStatus> status = co_await fetching;
    if (!isReady(status)) {
        co_return tl::unexpected(projectSettingsHelperNotReady());
    }
    if (!self) {
        co_return tl::unexpected(CorvelExternalHelperError::unavailable().toCorvelError());
    }
    // A blank path is no custom interpreter: the project's own .venv is used.
    std::optional<QString> custom;
    if (interpreterMode == CorvelInterpreterMode::custom && !customInterpreterPath.trimmed().isEmpty()) {
        custom = customInterpreterPath.trimmed();
    }
    auto installing = client.ensureLanguageServerTools(m_projectURL, custom, m_packageManager->state().packageRepositoryURLs);
    const auto installed = co_await installing;
    if (!installed) {
        co_return tl::unexpected(installed.error().toCorvelError());
    }
    if (!self) {
        co_return tl::unexpected(CorvelExternalHelperError::unavailable().toCorvelError());
    }
    auto scanning = scanProjectStructure();
    const ScannedStructure scanned = co_await scanning;
    if (!self) {
        co_return tl::unexpected(CorvelExternalHelperError::unavailable().toCorvelError());
    }
    const ProjectEnvironment& environment = *installed;
    const CorvelProjectSettingsHelperStatus published = publishProjectSnapshots(true, status, environment, scanned);
    m_packageManager->publishInstalledPackages(environment.installedPackages.value_or(QStringList()),
                                               environmentStatusText(environment));
    co_return published;
}

tl::expected<void, CorvelError> CorvelNativeWorkspaceModel::applyProjectSettings(const CorvelProjectSettingsResult& result)
{
    CorvelProjectStore& store = *m_projectStore;
    const CorvelProject previous = store.project;
    store.project.interpreterMode = result.interpreterMode;
    const QString custom = result.customInterpreterPath.trimmed();
    store.project.customInterpreterPath = custom.isEmpty() ? std::nullopt : std::optional<QString>(custom);
    store.assignTerminalWorkingDirectory(result.terminalWorkingDirectoryPath);
    store.project.languageServerEnabled = result.languageServerEnabled;
    store.assignRunConfigurations(result.runConfigurations, result.activeRunConfigurationID);
    store.assignProjectTaskArguments(result.projectTaskArguments);
    // All in one write: a failed one leaves the document and the store as
    // they were, and the sheet open with the user's edits.
    if (auto saved = store.save(); !saved) {
        store.project = previous;
        return saved;
    }
    // The mode was chosen, not defaulted: it survives a reload.
    CorvelUserDefaults::standard().setValue(CorvelProjectStore::interpreterModeExplicitDefaultsKey, true);
    // The sheet says the selected configuration is active after Save: the
    // toolbar's "Current Selected File" gives way to it.
    m_runs->adoptStoredRunConfiguration();
    updateProject([](CorvelWorkspaceProjectState& project) {
        project.projectSettingsPresented = false;
        project.projectSettingsSnapshot.reset();
    });
    updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperStatusChecked = false; });
    // The status, snapshots and helper panels follow the new settings.
    QMetaObject::invokeMethod(this, [this] { refreshHelperStatus(); }, Qt::QueuedConnection);
    return {};
}

namespace {

// Whether a set-up may start now; without a ready helper the helper
// set-up opens instead.
bool mayStartSetUp(CorvelNativeWorkspaceModel& model)
{
    if (!model.helper().helperAvailable) {
        model.helperSetup().present();
        return false;
    }
    return !model.packageManager().state().environmentPreparing && model.environmentSetup();
}

}  // namespace

void CorvelNativeWorkspaceModel::prepareProjectEnvironment()
{
    if (mayStartSetUp(*this)) {
        m_environmentSetup->prepareProjectEnvironment();
    }
}

void CorvelNativeWorkspaceModel::installProjectDependencies()
{
    if (mayStartSetUp(*this)) {
        m_environmentSetup->installProjectDependencies();
    }
}

void CorvelNativeWorkspaceModel::installProjectTool(const QString& package, const QString& displayName)
{
    if (mayStartSetUp(*this)) {
        m_environmentSetup->installProjectTool(package, displayName);
    }
}


CorvelProjectSnapshot CorvelNativeWorkspaceModel::makeProjectSnapshot(
    const std::optional<HelperStatus>& status, const std::optional<ProjectEnvironment>& environment)
{
    // The walked structure spares the snapshot a scan of its own.
    return m_projectStore->makeSnapshot(status, environment, m_projectStructure);
}

void CorvelNativeWorkspaceModel::scheduleEnvironmentRefresh()
{
    QMetaObject::invokeMethod(
        this, [this] { refreshProjectEnvironment(); }, Qt::QueuedConnection);
}

// ---- The project's own .venv ----------------------------------------------------------

void CorvelNativeWorkspaceModel::useProjectVirtualEnvironment()
{
    const QFileInfo venv(QDir(m_projectURL.toLocalFile()).filePath(QStringLiteral(".venv")));
    if (!venv.exists() && !venv.isSymLink()) {
        return;
    }
    m_projectStore->project.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
    CorvelUserDefaults::standard().setValue(CorvelProjectStore::interpreterModeExplicitDefaultsKey, true);
    m_projectStore->save();
    scheduleEnvironmentRefresh();
}

void CorvelNativeWorkspaceModel::presentCloneRepository()
{
    // Cloning needs Corvel Helper: its set-up first.
    if (!m_helper.helperAvailable) {
        helperSetup().present();
    } else {
        updateProject([](CorvelWorkspaceProjectState& project) { project.cloneRepositoryPresented = true; });
    }
}

void CorvelNativeWorkspaceModel::editRunConfigurations()
{
    presentProjectSettings(CorvelProjectSettingsSection::run);
}
