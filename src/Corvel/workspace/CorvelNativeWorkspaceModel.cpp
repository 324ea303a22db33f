// Construction, the state slices, activation and tear-down, and the helper
// status of a project window's model.
#include "CorvelNativeWorkspaceModel.h"

#include "CorvelCloudController.h"
#include "CorvelDebugController.h"
#include "CorvelExecutionActivity.h"
#include "CorvelFileURL.h"
#include "CorvelGitController.h"
#include "CorvelHelperSetupController.h"
#include "CorvelMarksController.h"
#include "CorvelPackagesController.h"
#include "CorvelProjectFileOperations.h"
#include "CorvelProjectNeeds.h"
#include "CorvelProjectSetupController.h"
#include "CorvelRunController.h"
#include "CorvelTerminalController.h"
#include "CorvelTestingController.h"
#include "CorvelToolOutput.h"
#include "CorvelLocalHistoryStore.h"
#include "CorvelNotificationCenter.h"
#include "CorvelProjectStore.h"
#include "CorvelProjectTreeBuilder.h"
#include "CorvelProjectWorkspaceDocument.h"
#include "CorvelUserDefaults.h"
#include "CorvelWorkspaceRegistry.h"
#include "QelBookmark.h"
#include "QelUrlUtility.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>

#include <algorithm>

namespace {

using Key = CorvelWorkspaceWindowStateStore::Key;

// The project's support folder, as the project store names it: from the
// folder's bookmark and its instance identifier.
std::optional<QUrl> projectSupportFolder(const QUrl& projectFolder)
{
    QelBookmark& bookmarks = QelBookmark::shared();
    QMutexLocker locker(&bookmarks.lock());
    const auto bookmarkID = bookmarks.bookmarkID(projectFolder);
    if (!bookmarkID) {
        return std::nullopt;
    }
    const auto instanceID = bookmarks.projectInstanceID(*bookmarkID);
    if (!instanceID) {
        return std::nullopt;
    }
    const auto folder = CorvelProjectWorkspaceDocument::supportDirectory(*instanceID);
    return folder ? std::optional<QUrl>(*folder) : std::nullopt;
}

double clamped(double value, double lower, double upper)
{
    return std::min(std::max(value, lower), upper);
}

}  // namespace

CorvelNativeWorkspaceModel::CorvelNativeWorkspaceModel(const QUrl& projectURL, QObject* parent)
    : QObject(parent),
      m_id(QUuid::createUuid()),
      m_editorBridge(new CorvelACEBridgeModel(this)),
      m_helperSetup(new CorvelHelperSetupController(this)),
      m_packageManager(new CorvelPackagesController(
          {[this] { return m_projectURL; }, [this]() -> CorvelProjectStore& { return *m_projectStore; },
           [this] { return m_helper.helperAvailable; }, [this] { m_projectSetup->scheduleEnvironmentRefresh(); }},
          this)),
      m_cloud(new CorvelCloudController(
          {[this] { return m_projectURL; }, [this]() -> CorvelProjectStore& { return *m_projectStore; },
           [this] { return m_helper.helperAvailable; },
           [this] {
               if (m_services) {
                   m_services->connectDocker();
               }
           }},
          this)),
      m_runs(new CorvelRunController(
          {[this] { return m_projectURL; }, [this]() -> CorvelProjectStore& { return *m_projectStore; },
           [this]() -> const std::optional<CorvelProjectStructure>& { return m_projectSetup->projectStructure(); },
           [this] { return m_documents.selectedFileURL; }, [this] { return selectedFileIsPython(); },
           [this] { return selectedFileDisplayName(); }, [this] { return m_editor.isDirty; },
           [this] { return m_prompts.errorMessage; }, [this](const QString& message) { setErrorMessage(message); },
           [this] { return saveSelectedFile(false); }, [this] { showResultsSurface(CorvelResultsSurface::run); },
           [this] {
               return m_needs->projectNeed(CorvelExecutionSubject{CorvelExecutionSubject::Tool::activeRunConfiguration});
           },
           [this] { return m_runActions; },
           [this] {
               updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperStatusChecked = false; });
               refreshHelperStatus();
           }},
          this)),
      m_testing(new CorvelTestingController(
          {[this] { return m_projectURL; }, [this] { return m_editor.editorRevision; }}, this)),
      m_git(new CorvelGitController(
          {[this] { return m_projectURL; }, [this](const QUrl& url) { return relativePath(url); },
           [this](const QUrl& url) { return isURL(url, m_projectURL); },
           [this] {
               return CorvelProjectTreeBuilder::ignoresCase(
                   CorvelDocumentDirtyTracker::standardized(m_projectURL).toLocalFile());
           },
           [this] { return m_documents.selectedFileURL; }, [this] { return m_editor.isDirty; },
           [this](const QString& message) { setErrorMessage(message); },
           [this](const QUrl& file, bool refusesFolder, std::function<void()> shown) {
               const int generation = beginFileSelection();
               const QPointer<CorvelNativeWorkspaceModel> self(this);
               confirmUnsavedChanges(file, true, [self, file, refusesFolder, generation, shown] {
                   if (!self || (refusesFolder && QFileInfo(file.toLocalFile()).isDir())) {
                       return;
                   }
                   self->openDocument(OpenRequest{file, generation, std::nullopt, 1, true, shown});
               });
           },
           [this](const QUrl& file, std::function<void()> action) {
               confirmUnsavedChanges(file, false, std::move(action));
           },
           [this](const QString& text) { m_files->copyTextToPasteboard(text); },
           [this]() -> CorvelLocalHistoryStore& { return *m_localHistoryStore; },
           [this](QUrl file, QString text) { return recordLocalHistorySnapshot(std::move(file), std::move(text)); },
           [this](const QUrl& file, const QString& text) {
               m_dirtyTracker.markPersisted(text, file);
               recordModificationDate(file);
               m_editorBridge->reloadActiveDocument();
               reloadProjectTree();
           }},
          this)),
      m_needs(new CorvelProjectNeeds(
          {[this] { return m_projectURL; }, [this]() -> CorvelProjectStore& { return *m_projectStore; },
           [this]() -> CorvelPackagesController& { return *m_packageManager; },
           [this] { return m_helper.helperAvailable; },
           [this]() -> const std::optional<CorvelProjectSnapshot>& { return m_project.projectNeedSnapshot; },
           [this] { return m_tree.projectTestFileCount; }, [this] { m_helperSetup->present(); },
           [this] {
               updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperStatusChecked = false; });
               refreshHelperStatus();
           },
           [this] { m_projectSetup->installProjectDependencies(); },
           [this](const QString& package, const QString& displayName) {
               m_projectSetup->installProjectTool(package, displayName);
           },
           [this] { m_projectSetup->prepareProjectEnvironment(); },
           [this] { m_projectSetup->presentProjectSettings(); },
           [this] { dockResultsSurface(CorvelResultsSurface::packages); }},
          this)),
      m_projectSetup(new CorvelProjectSetupController(
          {[this] { return m_projectURL; }, [this]() -> CorvelProjectStore& { return *m_projectStore; },
           [this]() -> CorvelPackagesController& { return *m_packageManager; },
           [this] { return m_helper.helperAvailable; },
           [this](const std::function<void(CorvelWorkspaceHelperState&)>& change) { updateHelper(change); },
           [this](const std::function<void(CorvelWorkspaceProjectState&)>& change) { updateProject(change); },
           [this] { m_helperSetup->present(); }, [this] { m_runs->adoptStoredRunConfiguration(); },
           [this] { refreshHelperStatus(); }, [this] { return m_services.get(); }},
          this)),
      m_activity(std::make_unique<CorvelExecutionActivity>(CorvelExecutionActivity::Window{
          [this] { return m_projectURL; }, [this]() -> CorvelProjectStore& { return *m_projectStore; },
          [this]() -> CorvelRunController& { return *m_runs; },
          [this]() -> CorvelTestingController& { return *m_testing; }, [this] { return m_debugging->isActive(); },
          [this] { m_terminals->stopTerminalSession(CorvelResultsSurface::debug); },
          [this] { return m_terminals->terminalIsRunning(CorvelResultsSurface::console); },
          [this] { return m_diagnostics.runningProjectTask.has_value(); }})),
      m_debugging(new CorvelDebugController(
          {[this] { return m_projectURL; }, [this] { return m_documents.selectedFileURL; }, [this] { return m_runs->resolveConfiguredExecution(); },
           [this] { return m_needs->projectNeed(CorvelExecutionSubject{CorvelExecutionSubject::Tool::activeRunConfiguration}); },
           [this] { return m_helper.helperAvailable; },
           [this](const QUrl& url, qint64 line) { showLocation(url, line); },
           [this](std::function<void(const QString&)> evaluate) {
               if (const auto& ask = CorvelWorkspaceSubsystems::installed().askExpression) {
                   ask(*this, std::move(evaluate));
               }
           },
           [this](const QString& text) {
               if (CorvelWorkspaceTerminals* sessions = m_terminals->sessions()) {
                   sessions->reportOnDebugSurface(text);
               }
           },
           [this](const CorvelConfiguredExecution& execution, const QString& message) {
               if (CorvelWorkspaceTerminals* sessions = m_terminals->sessions()) {
                   sessions->startPdb(execution, message);
               }
           },
           [this](const CorvelConfiguredExecution& execution, const QString& adapterPath) {
               if (CorvelWorkspaceTerminals* sessions = m_terminals->sessions()) {
                   sessions->startVisualDebugger(execution, adapterPath);
               }
           },
           [this](const std::optional<QString>& message) {
               if (CorvelWorkspaceTerminals* sessions = m_terminals->sessions()) {
                   sessions->debugSessionDidEnd(message);
               }
           },
           [this]() -> std::optional<QString> {
               const auto& session = m_terminals->state().state(CorvelResultsSurface::debug).session;
               return session ? std::optional<QString>(session->id) : std::nullopt;
           },
           [this] { return m_terminals->terminalIsRunning(CorvelResultsSurface::debug); },
           [this](const QByteArray& bytes, const QString& sessionID) {
               if (CorvelWorkspaceTerminals* sessions = m_terminals->sessions()) {
                   sessions->enqueueTerminalInput(bytes, sessionID, CorvelResultsSurface::debug);
               }
           }},
          this)),
      m_marks(new CorvelMarksController(
          {[this] { return m_projectURL; }, [this](const QUrl& url) { return relativePath(url); },
           [this](const QUrl& url) { return isURL(url, m_projectURL); }, [this] { return m_documents.selectedFileURL; },
           [this]() -> const QelACEEditorStatus& { return m_editor.editorStatus; },
           [this](const QUrl& file) -> std::optional<QString> {
               CorvelNativeEditorCoordinator* editor = m_editorBridge->nativeCoordinator();
               if (editor && editor->hasTextView() && !editor->largeDocument() && editor->loadedURL() == file) {
                   return editor->text();
               }
               return std::nullopt;
           },
           [this](const QList<CorvelBookmark>& breakpoints, const QUrl& file) {
               m_debugging->updateBreakpoints(breakpoints, file);
           },
           [this](const std::function<void(CorvelWorkspaceLayoutState&)>& change) { updateLayout(change); },
           [this]() -> CorvelWorkspaceWindowStateStore& { return *m_workspaceState; }},
          this)),
      m_files(new CorvelProjectFileOperations(
          {[this] { return m_projectURL; }, [this](const QString& message) { setErrorMessage(message); },
           [this] { reloadProjectTree(); }, [this](const QUrl& url) { openFile(url); },
           [this](const QUrl& item) {
               return m_editor.isDirty && m_documents.selectedFileURL && isURL(*m_documents.selectedFileURL, item);
           },
           [this](const QUrl& from, const QUrl& to) { retargetMovedItem(from, to); },
           [this](const QUrl& item) { closeDocuments(item); }, [this] { return m_documents.selectedFileURL; },
           [this] { reloadSelectedDocumentFromDisk(); }, [this] { return m_editor.isDirty; },
           [this] { return m_editGeneration; },
           [this](QUrl file, QString text) { return recordLocalHistorySnapshot(std::move(file), std::move(text)); },
           [this](QUrl file, QString text, bool editedMeanwhile) {
               return adoptReplacedText(std::move(file), std::move(text), editedMeanwhile);
           },
           largeFileThreshold},
          this)),
      m_terminals(new CorvelTerminalController(
          {[this]() -> CorvelProjectStore& { return *m_projectStore; }, [this]() -> CorvelRunController& { return *m_runs; },
           [this] { return m_documents.selectedFileURL; }, [this] { return selectedFileIsPython(); },
           [this](const QString& message) { setErrorMessage(message); }},
          this)),
      m_localHistoryStore(std::make_unique<CorvelLocalHistoryStore>()),
      m_editorActionStatusGeneration(QUuid::createUuid())
{
    installSubsystems();
    m_projectURL = CorvelDocumentDirtyTracker::standardized(projectURL);
    m_projectStore = std::make_unique<CorvelProjectStore>(m_projectURL, false);

    m_runs->readStoredTarget();

    m_workspaceState = std::make_unique<CorvelWorkspaceWindowStateStore>(m_projectURL, CorvelUserDefaults::standard(),
                                                                         projectSupportFolder);
    m_projectStore->setProjectRoot(m_projectURL);
    restoreNavigationState();

    m_packageManager->readStoredPackageIndexes();
    m_cloud->readStoredLinks();
    restoreAnalysisState();
    restoreLayout();
    reloadProjectTree();
    m_marks->loadBookmarks();
    openDefaultFile();

    m_helper.helperStatusChecked = false;
    // A request that finds the helper gone (or back) changes what every
    // window shows at once.
    connect(&CorvelExternalHelperClient::shared(), &CorvelExternalHelperClient::helperStatusChanged, this, [this] {
        const CorvelExternalHelperClient& client = CorvelExternalHelperClient::shared();
        if (client.isHelperAvailable() != m_helper.helperAvailable) {
            applyHelperStatus(client.knownStatus());
        }
    });
    // Like every asynchronous start here, the refresh begins after the
    // construction has finished.
    QMetaObject::invokeMethod(
        this, [this] { refreshHelperStatus(); }, Qt::QueuedConnection);
    m_git->refreshGitStatus();
    if (m_layout.resultsSurface && (*m_layout.resultsSurface == CorvelResultsSurface::terminal ||
                                    *m_layout.resultsSurface == CorvelResultsSurface::console)) {
        m_terminals->startTerminalSession(*m_layout.resultsSurface, false);
    }
}

CorvelNativeWorkspaceModel::~CorvelNativeWorkspaceModel()
{
    // The Git subsystem ends while the model it reads is still whole.
    m_git->setVersionControl(nullptr);
    m_terminals->closeEndedSessions();
    // The debug session too, before the subsystems it reports to.
    m_debugging->setSession(nullptr);
}

void CorvelNativeWorkspaceModel::installSubsystems()
{
    const CorvelWorkspaceSubsystems& installed = CorvelWorkspaceSubsystems::installed();
    const auto make = [this](const auto& factory) { return factory ? factory(*this) : nullptr; };
    m_runActions = make(installed.runActions);
    m_analysis = make(installed.analysis);
    m_git->setVersionControl(make(installed.versionControl));
    m_terminals->setSessions(make(installed.terminals));
    m_terminals->setConsole(make(installed.console));
    m_testing->setRuns(make(installed.tests));
    m_services = make(installed.services);
    m_debugging->setSession(make(installed.debugSession));
    m_projectSetup->setEnvironmentSetup(make(installed.environmentSetup));
    m_detachedPanels = installed.detachedPanels;
    m_autoSave = installed.autoSave ? installed.autoSave : &CorvelWorkspaceSubsystems::storedAutoSavePreference;
}

// ---- State slices -----------------------------------------------------------

template <typename State>
void CorvelNativeWorkspaceModel::edit(State& state, void (CorvelNativeWorkspaceModel::*changed)(),
                                      const std::function<void(State&)>& change)
{
    if constexpr (std::equality_comparable<State>) {
        const State before = state;
        change(state);
        if (!(before == state)) {
            Q_EMIT(this->*changed)();
        }
    } else {
        change(state);
        Q_EMIT(this->*changed)();
    }
}

void CorvelNativeWorkspaceModel::updateTree(const std::function<void(CorvelWorkspaceTreeState&)>& change)
{
    edit(m_tree, &CorvelNativeWorkspaceModel::treeChanged, change);
}

void CorvelNativeWorkspaceModel::updateDocuments(const std::function<void(CorvelWorkspaceDocumentsState&)>& change)
{
    edit(m_documents, &CorvelNativeWorkspaceModel::documentsChanged, change);
}

void CorvelNativeWorkspaceModel::updateEditor(const std::function<void(CorvelWorkspaceEditorState&)>& change)
{
    const bool wasDirty = m_editor.isDirty;
    edit(m_editor, &CorvelNativeWorkspaceModel::editorChanged, change);
    if (m_editor.isDirty != wasDirty) {
        Q_EMIT dirtyChanged();
    }
}

void CorvelNativeWorkspaceModel::updatePrompts(const std::function<void(CorvelWorkspacePromptState&)>& change)
{
    edit(m_prompts, &CorvelNativeWorkspaceModel::promptsChanged, change);
}

void CorvelNativeWorkspaceModel::updateLayout(const std::function<void(CorvelWorkspaceLayoutState&)>& change)
{
    edit(m_layout, &CorvelNativeWorkspaceModel::layoutChanged, change);
}

void CorvelNativeWorkspaceModel::updateHelper(const std::function<void(CorvelWorkspaceHelperState&)>& change)
{
    edit(m_helper, &CorvelNativeWorkspaceModel::helperChanged, change);
}

void CorvelNativeWorkspaceModel::updateProject(const std::function<void(CorvelWorkspaceProjectState&)>& change)
{
    edit(m_project, &CorvelNativeWorkspaceModel::projectChanged, change);
}

void CorvelNativeWorkspaceModel::updateDiagnostics(const std::function<void(CorvelWorkspaceDiagnosticsState&)>& change)
{
    edit(m_diagnostics, &CorvelNativeWorkspaceModel::diagnosticsChanged, change);
}

void CorvelNativeWorkspaceModel::setDirty(bool dirty)
{
    updateEditor([dirty](CorvelWorkspaceEditorState& editor) { editor.isDirty = dirty; });
}

void CorvelNativeWorkspaceModel::setErrorMessage(const std::optional<QString>& message)
{
    updatePrompts([&](CorvelWorkspacePromptState& prompts) { prompts.errorMessage = message; });
}

// ---- Construction steps -------------------------------------------------

void CorvelNativeWorkspaceModel::restoreNavigationState()
{
    QList<QUrl> recent;
    for (const CorvelNavigationLocation& location : restoredNavigationLocations(m_workspaceState->string(Key::recentFiles))) {
        const QUrl url = CorvelDocumentDirtyTracker::standardized(
            QUrl::fromLocalFile(m_projectURL.toLocalFile() + u'/' + location.relativePath));
        if (QFileInfo::exists(url.toLocalFile()) || QFileInfo(url.toLocalFile()).isSymLink()) {
            recent.append(url);
        }
    }
    m_documents.recentFiles = recent;
    m_navigationBackStack = restoredNavigationLocations(m_workspaceState->string(Key::navigationBack));
    m_navigationForwardStack = restoredNavigationLocations(m_workspaceState->string(Key::navigationForward));
}

void CorvelNativeWorkspaceModel::restoreAnalysisState()
{
    const auto& record = m_projectStore->project.lastTaskResult;
    if (!record || record->task != CorvelProjectTask::analyze) {
        return;
    }
    m_diagnostics.diagnostics = record->diagnostics.value_or(QList<CorvelProjectDiagnostic>());
    if (!record->ok && (!record->diagnostics || record->diagnostics->isEmpty())) {
        m_diagnostics.analysisError = CorvelToolOutput::analysisFailureSummary(
            record->stdoutPreview.value_or(QString()), record->stderrPreview.value_or(QString()));
    }
}

void CorvelNativeWorkspaceModel::restoreLayout()
{
    const CorvelWorkspaceWindowStateStore& state = *m_workspaceState;
    CorvelWorkspaceLayoutState& layout = m_layout;
    layout.sidebarVisible = state.boolValue(Key::leftContentVisible, true);

    if (const auto stored = state.string(Key::leftTopTool)) {
        const auto tool = CorvelToolWindowID::fromRawValue(*stored);
        if (tool && (*tool == CorvelToolWindowID::project || *tool == CorvelToolWindowID::commit ||
                     *tool == CorvelToolWindowID::learn || *tool == CorvelToolWindowID::search)) {
            layout.leftTopTool = *tool;
        }
    }
    if (state.boolValue(Key::leftBottomVisible, true)) {
        if (const auto stored = state.string(Key::leftBottomTool)) {
            const auto tool = CorvelToolWindowID::fromRawValue(*stored);
            if (tool && (*tool == CorvelToolWindowID::structure || *tool == CorvelToolWindowID::bookmarks)) {
                layout.leftBottomTool = *tool;
            }
        }
    } else {
        layout.leftBottomTool = std::nullopt;
    }

    layout.aiVisible = !state.boolValue(Key::aiCollapsed, false);
    if (const auto stored = state.string(Key::selectedRightTool)) {
        if (const auto surface = CorvelRightColumnSurface::fromRawValue(*stored)) {
            layout.rightColumnSurface = *surface;
        }
    }

    const auto storedSurface = state.string(Key::resultsSurface);
    const auto surface = storedSurface ? CorvelResultsSurface::fromRawValue(*storedSurface) : std::nullopt;
    if (surface && (*surface == CorvelResultsSurface::services || *surface == CorvelResultsSurface::ollama)) {
        // These two live in the right column.
        layout.rightColumnSurface = *surface == CorvelResultsSurface::services ? CorvelRightColumnSurface::services
                                                                               : CorvelRightColumnSurface::ollama;
        layout.aiVisible = true;
        layout.lastResultsSurface = CorvelResultsSurface::run;
        layout.resultsSurface = std::nullopt;
    } else {
        const CorvelResultsSurface shown = surface.value_or(CorvelResultsSurface::run);
        layout.lastResultsSurface = shown;
        layout.resultsSurface = state.boolValue(Key::resultsCollapsed, false)
                                    ? std::nullopt
                                    : std::optional<CorvelResultsSurface>(shown);
    }

    layout.leftColumnWidth = clamped(state.doubleValue(Key::leftContentWidth, 216), 180, 380);
    layout.leftSlotSplit = clamped(state.doubleValue(Key::leftSlotSplit, 240), 90, 520);
    layout.dockHeight = clamped(state.doubleValue(Key::bottomHeight, 190), 120, 520);
    layout.aiColumnWidth = clamped(state.doubleValue(Key::aiWidth, 206), 180, 420);
}

void CorvelNativeWorkspaceModel::openDefaultFile()
{
    for (const QString& name : {QStringLiteral("main.py"), QStringLiteral("README.md")}) {
        const QString path = m_projectURL.toLocalFile() + u'/' + name;
        if (QFileInfo::exists(path)) {
            openFile(QUrl::fromLocalFile(path));
            return;
        }
    }
}

// ---- Activation and tear-down ----------------------------------------

void CorvelNativeWorkspaceModel::activate()
{
    CorvelWorkspaceRegistry::shared().activate(this);
    writeMCPState();
    reloadProjectTree();
    installApplicationActivationObserver();
}

void CorvelNativeWorkspaceModel::installApplicationActivationObserver()
{
    if (m_applicationActivationObserver) {
        return;
    }
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    m_applicationActivationObserver = CorvelNotificationCenter::defaultCenter().observe(
        applicationDidBecomeActiveNotification, this, [self](const QVariantMap&) {
            if (self) {
                self->applicationDidBecomeActive();
            }
        });
}

void CorvelNativeWorkspaceModel::applicationDidBecomeActive()
{
    if (CorvelWorkspaceRegistry::shared().activeWorkspace() != this) {
        return;
    }
    reloadProjectTree();
    QMetaObject::invokeMethod(
        this, [this] { checkSelectedFileForExternalChange(); }, Qt::QueuedConnection);
}

void CorvelNativeWorkspaceModel::tearDown()
{
    if (m_runs->isRunning()) {
        // Started now: the window's model may be released right after this.
        m_runs->stopRun();
    }
    CorvelWorkspaceRegistry::shared().remove(this);
    if (m_applicationActivationObserver) {
        QObject::disconnect(m_applicationActivationObserver);
        m_applicationActivationObserver = {};
    }
    m_terminals->stopTerminalSessions();
}

QString CorvelNativeWorkspaceModel::selectedFileDisplayName() const
{
    if (!m_documents.selectedFileURL) {
        return QStringLiteral("Current File");
    }
    return CorvelFileURL::lastPathComponent(*m_documents.selectedFileURL);
}

void CorvelNativeWorkspaceModel::writeMCPState()
{
    QelUrlUtility::writeMCPState(m_projectURL, m_documents.selectedFileURL);
}

// ---- Helper status -----------------------------------------------------

QCoro::Task<> CorvelNativeWorkspaceModel::refreshHelperStatus()
{
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    const auto status = co_await CorvelExternalHelperClient::shared().fetchStatus();
    if (!self) {
        co_return;
    }
    applyHelperStatus(status);
}

void CorvelNativeWorkspaceModel::applyHelperStatus(const std::optional<CorvelExternalHelperClient::HelperStatus>& status)
{
    // Usable only once it has also accepted this application, and only while
    // the client (the one account of the helper's state) still finds it.
    const bool available = status && status->ok && status->authenticated.value_or(false) &&
                           CorvelExternalHelperClient::shared().isHelperAvailable();
    updateHelper([&](CorvelWorkspaceHelperState& helper) {
        helper.helperAvailable = available;
        helper.helperVersion = status ? status->version : std::nullopt;
        helper.helperStatusChecked = true;
    });
    if (available) {
        const auto surface = m_layout.resultsSurface;
        if (CorvelWorkspaceRegistry::shared().activeWorkspace() == this && surface &&
            (*surface == CorvelResultsSurface::terminal || *surface == CorvelResultsSurface::console)) {
            m_terminals->startTerminalSession(*surface, false);
        } else if (surface && *surface == CorvelResultsSurface::services && m_services) {
            m_services->connectDocker();
        }
        if (m_services) {
            QMetaObject::invokeMethod(
                this, [this] { m_services->refreshProjectEnvironment(); }, Qt::QueuedConnection);
        }
        if (QFileInfo::exists(m_projectURL.toLocalFile() + QStringLiteral("/.git")) && m_git->versionControl()) {
            m_git->versionControl()->refreshGitBranches();
        }
        return;
    }
    // The snapshot reads the folder's structure, which the tree's worker
    // scans: it is made with that scan, here or when the walk ends.
    m_pendingSnapshotStatus = status;
    if (m_projectSetup->projectStructure()) {
        makeProjectNeedSnapshot();
    }
    m_packageManager->publishNoEnvironment(QStringLiteral("Corvel Helper is not running"));
    m_terminals->stopTerminalSessions();
}

void CorvelNativeWorkspaceModel::makeProjectNeedSnapshot()
{
    if (!m_pendingSnapshotStatus) {
        return;
    }
    const CorvelProjectSnapshot snapshot =
        m_projectStore->makeSnapshot(*m_pendingSnapshotStatus, std::nullopt, m_projectSetup->projectStructure());
    m_pendingSnapshotStatus.reset();
    updateProject([&](CorvelWorkspaceProjectState& project) { project.projectNeedSnapshot = snapshot; });
}

// ---- Seams to the subsystems around the window ---------------------------

void CorvelNativeWorkspaceModel::scheduleSavedFileAnalysis(const QUrl& url)
{
    if (m_analysis) {
        m_analysis->scheduleSavedFileAnalysis(url);
    }
}

void CorvelNativeWorkspaceModel::scheduleLiveAnalysis(const QUrl& url, CorvelEditorTextReader content)
{
    if (m_analysis) {
        m_analysis->scheduleLiveAnalysis(url, std::move(content));
    }
}

#include "moc_CorvelNativeWorkspaceModel.cpp"
