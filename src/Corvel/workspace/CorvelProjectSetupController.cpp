// The project settings sheet, the snapshots behind it and the environment
// set-up entry points of a project window.
#include "CorvelProjectSetupController.h"

#include "CorvelPackagesController.h"
#include "CorvelProjectStore.h"
#include "CorvelProjectStructureScanner.h"
#include "CorvelStateChange.h"
#include "CorvelUserDefaults.h"
#include "CorvelWorkspaceSubsystems.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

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

CorvelProjectSetupController::CorvelProjectSetupController(Window window, QObject* parent)
    : QObject(parent), m_window(std::move(window))
{
}

CorvelProjectSetupController::~CorvelProjectSetupController() = default;

void CorvelProjectSetupController::setEnvironmentSetup(std::unique_ptr<CorvelWorkspaceEnvironmentSetup> setup)
{
    m_environmentSetup = std::move(setup);
}

void CorvelProjectSetupController::update(const std::function<void(CorvelProjectSettingsState&)>& change)
{
    if (corvelChangeState(m_state, change)) {
        Q_EMIT changed();
    }
}

void CorvelProjectSetupController::presentProjectSettings(CorvelProjectSettingsSection section, bool fromProjectStatus)
{
    update([section, fromProjectStatus](CorvelProjectSettingsState& sheet) {
        sheet.projectSettingsInitialSection = section;
        sheet.projectSettingsFromStatus = fromProjectStatus;
        sheet.projectSettingsSnapshot.reset();
        sheet.projectSettingsPresented = true;
    });
}

void CorvelProjectSetupController::closeProjectSettings()
{
    update([](CorvelProjectSettingsState& sheet) {
        sheet.projectSettingsPresented = false;
        sheet.projectSettingsSnapshot.reset();
    });
}

void CorvelProjectSetupController::presentHelperSetup()
{
    m_window.presentHelperSetup();
}

void CorvelProjectSetupController::offerSettingsSnapshot(const CorvelProjectSnapshot& snapshot)
{
    update([&snapshot](CorvelProjectSettingsState& sheet) {
        if (sheet.projectSettingsPresented) {
            sheet.projectSettingsSnapshot = snapshot;
        }
    });
}

CorvelError CorvelProjectSetupController::helperNotReady()
{
    return CorvelError(QStringLiteral("CorvelProjectSettings"), 2,
                       QStringLiteral("Start Corvel Helper before installing project editor tools."));
}

QString CorvelProjectSetupController::environmentStatusText(const ProjectEnvironment& environment)
{
    if (!environment.venvExists) {
        return QStringLiteral("Project .venv not created");
    }
    return environment.pythonVersion.value_or(QStringLiteral("Python")) + QStringLiteral(" \u00b7 ") +
           environment.virtualEnvironment.value_or(QStringLiteral(".venv"));
}

QCoro::Task<CorvelProjectSettingsHelperStatus> CorvelProjectSetupController::refreshProjectSnapshots()
{
    const QPointer<CorvelProjectSetupController> self(this);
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
        auto reading = client.projectEnvironment(m_window.projectURL(), false,
                                                 m_window.projectStore().selectedCustomInterpreterPath());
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

QCoro::Task<CorvelProjectSetupController::ScannedStructure> CorvelProjectSetupController::scanProjectStructure()
{
    const QPointer<CorvelProjectSetupController> self(this);
    CorvelProjectStore& store = m_window.projectStore();
    const std::optional<QUrl> root = store.projectRootURL();
    const quint64 generation = beginStructureScan();
    if (!root) {
        co_return ScannedStructure{std::nullopt, true, generation};
    }
    const std::shared_ptr<const CorvelProjectStructureScanner> scanner = store.structureScanner();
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
    co_return ScannedStructure{std::move(structure), current, generation};
}

QCoro::Task<> CorvelProjectSetupController::ensureProjectStructure()
{
    if (m_projectStructure) {
        co_return;
    }
    const QPointer<CorvelProjectSetupController> self(this);
    auto scanning = scanProjectStructure();
    const ScannedStructure scanned = co_await scanning;
    // A superseded scan still beats none until the later one ends.
    if (self && !m_projectStructure && scanned.structure) {
        m_projectStructure = scanned.structure;
    }
}

void CorvelProjectSetupController::adoptWalkedStructure(quint64 generation, const CorvelProjectStructure& structure)
{
    // A scan started meanwhile read the folder later: its result stays.
    if (generation == m_structureScanGeneration || !m_projectStructure) {
        m_projectStructure = structure;
    }
}

CorvelProjectSettingsHelperStatus CorvelProjectSetupController::publishProjectSnapshots(
    bool helperReady, const std::optional<HelperStatus>& status, const std::optional<ProjectEnvironment>& environment,
    const ScannedStructure& scanned)
{
    // Without a project folder the snapshot has no structure to scan; a
    // superseded scan takes a later one's structure where it has ended.
    const std::optional<CorvelProjectStructure> structure =
        scanned.structure && (scanned.current || !m_projectStructure) ? scanned.structure : m_projectStructure;
    const CorvelProjectSnapshot snapshot = m_window.projectStore().makeSnapshot(status, environment, structure);
    if (scanned.generation < m_publishedScanGeneration) {
        // A later refresh has published its own.
        return CorvelProjectSettingsHelperStatus::from(snapshot);
    }
    // Also when a tree walk began a later scan: the walk publishes no
    // snapshot, and the sheet would wait for one for ever.
    m_publishedScanGeneration = scanned.generation;
    // The client's account, which a failed request since the read may have changed.
    m_window.updateHelper([helperReady](CorvelWorkspaceHelperState& helper) {
        helper.helperAvailable = helperReady && CorvelExternalHelperClient::shared().isHelperAvailable();
        helper.helperStatusChecked = true;
    });
    // The need checks have it by the time the sheet shows it.
    m_window.updateProject([&snapshot](CorvelWorkspaceProjectState& project) { project.projectNeedSnapshot = snapshot; });
    update([&snapshot](CorvelProjectSettingsState& sheet) { sheet.projectSettingsSnapshot = snapshot; });
    return CorvelProjectSettingsHelperStatus::from(snapshot);
}

QCoro::Task<tl::expected<CorvelProjectSettingsHelperStatus, CorvelError>>
CorvelProjectSetupController::installProjectEditorTools(CorvelInterpreterMode interpreterMode,
                                                        QString customInterpreterPath)
{
    // Without a folder the helper would be asked about no project at all.
    if (!m_window.projectStore().projectRootURL()) {
        co_return tl::unexpected(
            CorvelError(QStringLiteral("CorvelProjectSettings"), 1, QStringLiteral("No project folder is selected.")));
    }
    const QPointer<CorvelProjectSetupController> self(this);
    CorvelExternalHelperClient& client = CorvelExternalHelperClient::shared();
    auto fetching = client.fetchStatus();
    const std::optional<HelperStatus> status = co_await fetching;
    if (!isReady(status)) {
        co_return tl::unexpected(helperNotReady());
    }
    if (!self) {
        co_return tl::unexpected(CorvelExternalHelperError::unavailable().toCorvelError());
    }
    // A blank path is no custom interpreter: the project's own .venv is used.
    std::optional<QString> custom;
    if (interpreterMode == CorvelInterpreterMode::custom && !customInterpreterPath.trimmed().isEmpty()) {
        custom = customInterpreterPath.trimmed();
    }
    auto installing = client.ensureLanguageServerTools(m_window.projectURL(), custom,
                                                       m_window.packages().state().packageRepositoryURLs);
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
    m_window.packages().publishInstalledPackages(environment.installedPackages.value_or(QStringList()),
                                                 environmentStatusText(environment));
    co_return published;
}

tl::expected<void, CorvelError> CorvelProjectSetupController::applyProjectSettings(
    const CorvelProjectSettingsResult& result)
{
    CorvelProjectStore& store = m_window.projectStore();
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
    m_window.adoptStoredRunConfiguration();
    closeProjectSettings();
    // The views that show the stored project read it again now, not only
    // once the helper's status has come back.
    m_window.updateProject([](CorvelWorkspaceProjectState&) {});
    m_window.updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperStatusChecked = false; });
    // The status, snapshots and helper panels follow the new settings.
    QMetaObject::invokeMethod(this, [this] { m_window.refreshHelperStatus(); }, Qt::QueuedConnection);
    return {};
}

bool CorvelProjectSetupController::mayStartSetUp()
{
    if (!m_window.helperAvailable()) {
        m_window.presentHelperSetup();
        return false;
    }
    return !m_window.packages().state().environmentPreparing && m_environmentSetup;
}

void CorvelProjectSetupController::prepareProjectEnvironment()
{
    if (mayStartSetUp()) {
        m_environmentSetup->prepareProjectEnvironment();
    }
}

void CorvelProjectSetupController::installProjectDependencies()
{
    if (mayStartSetUp()) {
        m_environmentSetup->installProjectDependencies();
    }
}

void CorvelProjectSetupController::installProjectTool(const QString& package, const QString& displayName)
{
    if (mayStartSetUp()) {
        m_environmentSetup->installProjectTool(package, displayName);
    }
}

CorvelProjectSnapshot CorvelProjectSetupController::makeProjectSnapshot(
    const std::optional<HelperStatus>& status, const std::optional<ProjectEnvironment>& environment)
{
    // The walked structure spares the snapshot a scan of its own.
    return m_window.projectStore().makeSnapshot(status, environment, m_projectStructure);
}

QCoro::Task<> CorvelProjectSetupController::refreshProjectEnvironment()
{
    if (CorvelWorkspaceServices* services = m_window.services()) {
        co_await services->refreshProjectEnvironment();
    }
}

void CorvelProjectSetupController::scheduleEnvironmentRefresh()
{
    QMetaObject::invokeMethod(
        this, [this] { refreshProjectEnvironment(); }, Qt::QueuedConnection);
}

// ---- The project's own .venv ----------------------------------------------------------

void CorvelProjectSetupController::useProjectVirtualEnvironment()
{
    const QFileInfo venv(QDir(m_window.projectURL().toLocalFile()).filePath(QStringLiteral(".venv")));
    if (!venv.exists() && !venv.isSymLink()) {
        return;
    }
    CorvelProjectStore& store = m_window.projectStore();
    store.project.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
    CorvelUserDefaults::standard().setValue(CorvelProjectStore::interpreterModeExplicitDefaultsKey, true);
    store.save();
    scheduleEnvironmentRefresh();
}

#include "moc_CorvelProjectSetupController.cpp"
