// Construction, the state slices, activation and tear-down, and the helper
// status of a project window's model.
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelNativeWorkspaceModel_p.h"
#include "CorvelNativeWorkspaceModelTestAccess.h"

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
#include "CorvelRunActions.h"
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
#include <concepts>

namespace {

using Key = CorvelWorkspaceWindowStateStore::Key;

// The project's support folder, as the project store names it: from the
// folder's bookmark and its instance identifier.
std::optional<QUrl> projectSupportFolder(const QUrl& projectFolder)
{
    // The lock stays held for both lookups and until the function returns, so the bookmark and its
    // instance identifier are read from one state of the shared bookmarks. A folder without a
    // bookmark, or a bookmark without an instance identifier, gives no folder.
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

// Raises the value to the lower bound first and then cuts it at the upper one, so the bounds must
// be given in that order. With 180 and 380, a value of 50 becomes 180, 900 becomes 380 and 216
// stays.
double clamped(double value, double lower, double upper)
{
    return std::min(std::max(value, lower), upper);
}

}  // namespace

// The controllers come first and receive callbacks that look through d when they are called, so
// one may name a collaborator that is created further down. None of these callbacks may run before
// its target exists. After the controllers come the subsystems, the project URL and the stores,
// then the restored state, and last the work that starts asynchronously.
CorvelNativeWorkspaceModel::CorvelNativeWorkspaceModel(const QUrl& projectURL, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>(*this))
{
    d->m_id = QUuid::createUuid();
    d->m_editorBridge = new CorvelACEBridgeModel(this);
    d->m_helperSetup = new CorvelHelperSetupController(this);
    // The environment callback reaches m_projectSetup, which is created later in this constructor.
    // The controller is a QObject child of the model, and QObject deletes children after the
    // model's own members are gone, so its destructor must not use these callbacks.
    d->m_packageManager = new CorvelPackagesController(
        {[this] { return d->m_projectURL; }, [this]() -> CorvelProjectStore& { return *d->m_projectStore; },
         [this] { return d->m_helper.helperAvailable; }, [this] { d->m_projectSetup->scheduleEnvironmentRefresh(); }},
        this);
    d->m_cloud = new CorvelCloudController(
        {[this] { return d->m_projectURL; }, [this]() -> CorvelProjectStore& { return *d->m_projectStore; },
         [this] { return d->m_helper.helperAvailable; },
         [this] {
             // Services exist only if a factory for them was installed; without one the request to
             // connect is dropped.
             if (d->m_services) {
                 d->m_services->connectDocker();
             }
         }},
        this);
    // The run controller keeps no copy of the selection, the dirty flag or the error message; it
    // asks for them at the moment it needs them. The run actions are returned by value from a
    // shared pointer, so a caller can hold on to them for the length of its work.
    d->m_runs = new CorvelRunController(
        {[this] { return d->m_projectURL; }, [this]() -> CorvelProjectStore& { return *d->m_projectStore; },
         [this]() -> const std::optional<CorvelProjectStructure>& { return d->m_projectSetup->projectStructure(); },
         [this] { return d->m_documents.selectedFileURL; }, [this] { return selectedFileIsPython(); },
         [this] { return selectedFileDisplayName(); }, [this] { return d->m_editor.isDirty; },
         [this] { return d->m_prompts.errorMessage; }, [this](const QString& message) { setErrorMessage(message); },
         [this] { return saveSelectedFile(false); }, [this] { showResultsSurface(CorvelResultsSurface::run); },
         [this] {
             return d->m_needs->projectNeed(CorvelExecutionSubject{CorvelExecutionSubject::Tool::activeRunConfiguration});
         },
         [this] { return d->m_runActions; },
         [this] {
             // The flag goes down before the new request starts and comes up again in
             // applyHelperStatus, so in between the status counts as not yet known.
             updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperStatusChecked = false; });
             refreshHelperStatus();
         }},
        this);
    d->m_testing = new CorvelTestingController(
        {[this] { return d->m_projectURL; }, [this] { return d->m_editor.editorRevision; }}, this);
    d->m_git = new CorvelGitController(
        {[this] { return d->m_projectURL; }, [this](const QUrl& url) { return relativePath(url); },
         [this](const QUrl& url) { return CorvelWorkspaceFiles::isInside(url, d->m_projectURL); },
         [this] {
             // Whether names differ by case is asked of the folder the project lies in, since that
             // depends on the file system and not on the platform alone.
             return CorvelProjectTreeBuilder::ignoresCase(
                 CorvelDocumentDirtyTracker::standardized(d->m_projectURL).toLocalFile());
         },
         [this] { return d->m_documents.selectedFileURL; }, [this] { return d->m_editor.isDirty; },
         [this](const QString& message) { setErrorMessage(message); },
         [this](const QUrl& file, bool refusesFolder, std::function<void()> shown) {
             // The generation is taken before the question about unsaved changes, so the open
             // request carries the number of the moment the file was asked for and not of the
             // moment the user answered.
             const int generation = d->beginFileSelection();
             const QPointer<CorvelNativeWorkspaceModel> self(this);
             confirmUnsavedChanges(file, true, [self, file, refusesFolder, generation, shown] {
                 // The answer can come after the model has gone, hence the guarded pointer. The
                 // folder test also belongs here, because the item on disk may have changed while
                 // the question was open.
                 if (!self || (refusesFolder && QFileInfo(file.toLocalFile()).isDir())) {
                     return;
                 }
                 self->d->openDocument(Private::OpenRequest{file, generation, std::nullopt, 1, true, shown});
             });
         },
         [this](const QUrl& file, std::function<void()> action) {
             confirmUnsavedChanges(file, false, std::move(action));
         },
         [this](const QString& text) { d->m_files->copyTextToPasteboard(text); },
         [this]() -> CorvelLocalHistoryStore& { return *d->m_localHistoryStore; },
         [this](QUrl file, QString text) { return recordLocalHistorySnapshot(std::move(file), std::move(text)); },
         [this](const QUrl& file, const QString& text) {
             // The text and the file's date are recorded as the persisted state before the editor
             // reloads and the tree is read again, so both of these later steps already meet the
             // new record.
             d->m_dirtyTracker.markPersisted(text, file);
             d->recordModificationDate(file);
             d->m_editorBridge->reloadActiveDocument();
             reloadProjectTree();
         }},
        this);
    // Gathers the remedies for an unmet need, such as presenting the helper setup, installing
    // dependencies or opening the packages surface, as callbacks. Several of them go to
    // m_projectSetup, which is created right after this one.
    d->m_needs = new CorvelProjectNeeds(
        {[this] { return d->m_projectURL; }, [this]() -> CorvelProjectStore& { return *d->m_projectStore; },
         [this]() -> CorvelPackagesController& { return *d->m_packageManager; },
         [this] { return d->m_helper.helperAvailable; },
         [this]() -> const std::optional<CorvelProjectSnapshot>& { return d->m_project.projectNeedSnapshot; },
         [this] { return d->m_tree.projectTestFileCount; }, [this] { d->m_helperSetup->present(); },
         [this] {
             updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperStatusChecked = false; });
             refreshHelperStatus();
         },
         [this] { d->m_projectSetup->installProjectDependencies(); },
         [this](const QString& package, const QString& displayName) {
             d->m_projectSetup->installProjectTool(package, displayName);
         },
         [this] { d->m_projectSetup->prepareProjectEnvironment(); },
         [this] { d->m_projectSetup->presentProjectSettings(); },
         [this] { dockResultsSurface(CorvelResultsSurface::packages); }},
        this);
    // This controller changes the helper and project slices through updateHelper and updateProject
    // rather than by reference, so its changes send the same signals as the model's own. The
    // services pointer it receives can be null.
    d->m_projectSetup = new CorvelProjectSetupController(
        {[this] { return d->m_projectURL; }, [this]() -> CorvelProjectStore& { return *d->m_projectStore; },
         [this]() -> CorvelPackagesController& { return *d->m_packageManager; },
         [this] { return d->m_helper.helperAvailable; },
         [this](const std::function<void(CorvelWorkspaceHelperState&)>& change) { updateHelper(change); },
         [this](const std::function<void(CorvelWorkspaceProjectState&)>& change) { updateProject(change); },
         [this] { d->m_helperSetup->present(); }, [this] { d->m_runs->adoptStoredRunConfiguration(); },
         [this] { refreshHelperStatus(); }, [this] { return d->m_services.get(); }},
        this);
    // Unlike the controllers around it, this object has no QObject parent: Private owns it and
    // destroys it with the rest of d. Its callback for m_debugging names a controller that is
    // created next.
    d->m_activity = std::make_unique<CorvelExecutionActivity>(CorvelExecutionActivity::Window{
        [this] { return d->m_projectURL; }, [this]() -> CorvelProjectStore& { return *d->m_projectStore; },
        [this]() -> CorvelRunController& { return *d->m_runs; },
        [this]() -> CorvelTestingController& { return *d->m_testing; },
        [this]() -> CorvelDebugController& { return *d->m_debugging; },
        [this] { d->m_terminals->stopTerminalSession(CorvelResultsSurface::debug); },
        [this] { return d->m_terminals->terminalIsRunning(CorvelResultsSurface::console); },
        [this] { return d->m_diagnostics.runningProjectTask.has_value(); }});
    // The debug controller does not know the terminals. It reports, starts and ends sessions
    // through callbacks that ask for sessions() each time, and a call is dropped when no terminal
    // subsystem is installed.
    d->m_debugging = new CorvelDebugController(
        {[this] { return d->m_projectURL; }, [this] { return d->m_documents.selectedFileURL; }, [this] { return d->m_runs->resolveConfiguredExecution(); },
         [this] { return d->m_needs->projectNeed(CorvelExecutionSubject{CorvelExecutionSubject::Tool::activeRunConfiguration}); },
         [this] { return d->m_helper.helperAvailable; },
         [this](const QUrl& url, qint64 line) { showLocation(url, line); },
         [this](std::function<void(const QString&)> evaluate) {
             // The installed question is looked up at each request and not copied at construction.
             // Without one, evaluate is not called.
             if (const auto& ask = CorvelWorkspaceSubsystems::installed().askExpression) {
                 ask(*this, std::move(evaluate));
             }
         },
         [this](const QString& text) {
             if (CorvelWorkspaceTerminals* sessions = d->m_terminals->sessions()) {
                 sessions->reportOnDebugSurface(text);
             }
         },
         [this](const CorvelConfiguredExecution& execution, const QString& message) {
             if (CorvelWorkspaceTerminals* sessions = d->m_terminals->sessions()) {
                 sessions->startPdb(execution, message);
             }
         },
         [this](const CorvelConfiguredExecution& execution, const QString& adapterPath) {
             if (CorvelWorkspaceTerminals* sessions = d->m_terminals->sessions()) {
                 sessions->startVisualDebugger(execution, adapterPath);
             }
         },
         [this](const std::optional<QString>& message) {
             if (CorvelWorkspaceTerminals* sessions = d->m_terminals->sessions()) {
                 sessions->debugSessionDidEnd(message);
             }
         },
         [this]() -> std::optional<QString> {
             // The identifier comes from the debug surface's current session, so it is empty
             // whenever that surface has none, and it can differ from one call to the next.
             const auto& session = d->m_terminals->state().state(CorvelResultsSurface::debug).session;
             return session ? std::optional<QString>(session->id) : std::nullopt;
         },
         [this] { return d->m_terminals->terminalIsRunning(CorvelResultsSurface::debug); },
         [this](const QByteArray& bytes, const QString& sessionID) {
             if (CorvelWorkspaceTerminals* sessions = d->m_terminals->sessions()) {
                 sessions->enqueueTerminalInput(bytes, sessionID, CorvelResultsSurface::debug);
             }
         }},
        this);
    // The state store is handed out through workspaceState() and not through the member, so a
    // pending window state is flushed before the marks controller touches the store.
    d->m_marks = new CorvelMarksController(
        {[this] { return d->m_projectURL; }, [this](const QUrl& url) { return relativePath(url); },
         [this](const QUrl& url) { return CorvelWorkspaceFiles::isInside(url, d->m_projectURL); }, [this] { return d->m_documents.selectedFileURL; },
         [this]() -> const QelACEEditorStatus& { return d->m_editor.editorStatus; },
         [this](const QUrl& file) -> std::optional<QString> {
             // The editor's text is given out only if the editor has a view, does not treat the
             // document as large and has loaded exactly this file. In the other cases the result
             // is empty, so text of another file is never taken for this one's.
             CorvelNativeEditorCoordinator* editor = d->m_editorBridge->nativeCoordinator();
             if (editor && editor->hasTextView() && !editor->largeDocument() && editor->loadedURL() == file) {
                 return editor->text();
             }
             return std::nullopt;
         },
         [this](const QList<CorvelBookmark>& breakpoints, const QUrl& file) {
             d->m_debugging->updateBreakpoints(breakpoints, file);
         },
         [this](const std::function<void(CorvelWorkspaceLayoutState&)>& change) { updateLayout(change); },
         [this]() -> CorvelWorkspaceWindowStateStore& { return workspaceState(); }},
        this);
    d->m_files = new CorvelProjectFileOperations(
        {[this] { return d->m_projectURL; }, [this](const QString& message) { setErrorMessage(message); },
         [this] { reloadProjectTree(); }, [this](const QUrl& url) { openFile(url); },
         [this](const QUrl& item) {
             // The dirty flag belongs to the selected document, so the question is answered by
             // that flag together with whether this document lies inside the item about to be
             // changed.
             return d->m_editor.isDirty && d->m_documents.selectedFileURL && CorvelWorkspaceFiles::isInside(*d->m_documents.selectedFileURL, item);
         },
         [this](const QUrl& from, const QUrl& to) { d->retargetMovedItem(from, to); },
         [this](const QUrl& item) { d->closeDocuments(item); }, [this] { return d->m_documents.selectedFileURL; },
         [this] { reloadSelectedDocumentFromDisk(); }, [this] { return d->m_editor.isDirty; },
         [this] { return d->m_editGeneration; },
         [this](QUrl file, QString text) { return recordLocalHistorySnapshot(std::move(file), std::move(text)); },
         [this](QUrl file, QString text, bool editedMeanwhile) {
             return d->adoptReplacedText(std::move(file), std::move(text), editedMeanwhile);
         },
         largeFileThreshold},
        this);
    // The terminal controller reports back to the debug controller: output chunks go to
    // trackDebugLocation, and forgetLocation clears the place the debugger had reached.
    d->m_terminals = new CorvelTerminalController(
        {[this]() -> CorvelProjectStore& { return *d->m_projectStore; }, [this]() -> CorvelRunController& { return *d->m_runs; },
         [this] { return d->m_documents.selectedFileURL; }, [this] { return selectedFileIsPython(); },
         [this](const QString& message) { setErrorMessage(message); }, [this] { d->m_debugging->forgetLocation(); },
         [this](const QString& chunk) { d->m_debugging->trackDebugLocation(chunk); }},
        this);
    d->m_localHistoryStore = std::make_unique<CorvelLocalHistoryStore>();
    d->m_editorActionStatusGeneration = QUuid::createUuid();
    // The controllers must exist by now, because several subsystems are set into them. The project
    // URL is still empty and the project store not yet made, so a factory may keep the reference
    // to the model but must not read either of them while it runs.
    d->installSubsystems();
    // The standardized form is kept because file URLs are standardized in the same way before they
    // are compared with it or stored beside it.
    d->m_projectURL = CorvelDocumentDirtyTracker::standardized(projectURL);
    d->m_projectStore = std::make_unique<CorvelProjectStore>(d->m_projectURL, false);

    // The run controller reaches the project store through its callback, which dereferences the
    // pointer, so this cannot move above the creation of the store.
    d->m_runs->readStoredTarget();

    // The support folder is passed as a function, so the store can ask for it by itself. The
    // restore steps and the bookmarks below read from this store and need it to be in place.
    d->m_workspaceState = std::make_unique<CorvelWorkspaceWindowStateStore>(d->m_projectURL, CorvelUserDefaults::standard(),
                                                                         projectSupportFolder);
    d->m_projectStore->setProjectRoot(d->m_projectURL);
    d->restoreNavigationState();
    // Single-shot, so one start leads to at most one write, and the delay gathers changes that
    // come close together.
    d->m_windowStateSave.setSingleShot(true);
    d->m_windowStateSave.setInterval(Private::windowStateSaveDelay);
    // A single-shot timer is no longer active when it fires: its timeout writes.
    connect(&d->m_windowStateSave, &QTimer::timeout, this, [this] { d->saveWorkspaceWindowState(); });
    // A quit that leaves the window to the process's end still writes it.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { d->flushWorkspaceWindowState(); });

    // The packages and the cloud links are read through callbacks into the project store, and
    // restoreAnalysisState reads the same store directly, so these steps follow its creation.
    d->m_packageManager->readStoredPackageIndexes();
    d->m_cloud->readStoredLinks();
    d->restoreAnalysisState();
    // Has to come before the end of the constructor, where the restored results surface decides
    // whether a terminal session is started.
    d->restoreLayout();
    reloadProjectTree();
    d->m_marks->loadBookmarks();
    // Runs after the recent files and the navigation stacks have been restored, so opening the
    // default file builds on them and is not overwritten by them.
    d->openDefaultFile();

    d->m_helper.helperStatusChecked = false;
    // A request that finds the helper gone (or back) changes what every
    // window shows at once.
    connect(&CorvelExternalHelperClient::shared(), &CorvelExternalHelperClient::helperStatusChanged, this, [this] {
        // A signal that only confirms what this window already knows is ignored. Otherwise each
        // one would run applyHelperStatus again, which starts or stops terminal sessions and
        // refreshes other parts of the window.
        const CorvelExternalHelperClient& client = CorvelExternalHelperClient::shared();
        if (client.isHelperAvailable() != d->m_helper.helperAvailable) {
            d->applyHelperStatus(client.knownStatus());
        }
    });
    // Like every asynchronous start here, the refresh begins after the
    // construction has finished.
    QMetaObject::invokeMethod(
        this, [this] { refreshHelperStatus(); }, Qt::QueuedConnection);
    d->m_git->refreshGitStatus();
    // A session is started only for a dock that was restored open on the terminal or the console.
    // With the run surface, or with a collapsed dock, nothing is started here.
    if (d->m_layout.resultsSurface && (*d->m_layout.resultsSurface == CorvelResultsSurface::terminal ||
                                    *d->m_layout.resultsSurface == CorvelResultsSurface::console)) {
        d->m_terminals->startTerminalSession(*d->m_layout.resultsSurface, false);
    }
}

CorvelNativeWorkspaceModel::~CorvelNativeWorkspaceModel()
{
    // Comes first because the write needs the layout, the navigation stacks and the state store,
    // which are destroyed with d once this body has ended.
    d->flushWorkspaceWindowState();
    // The Git subsystem ends while the model it reads is still whole.
    d->m_git->setVersionControl(nullptr);
    d->m_terminals->closeEndedSessions();
    // The debug session too, before the subsystems it reports to.
    d->m_debugging->setSession(nullptr);
}

// The model is still being constructed at this point, so the reference may be stored but not used.
CorvelNativeWorkspaceModel::Private::Private(CorvelNativeWorkspaceModel& model) : q(model) {}

// Defined here and not in the class, at a place where the types its owning pointers delete are
// complete.
CorvelNativeWorkspaceModel::Private::~Private() = default;

// ---- Identity, collaborators and plain state ------------------------------

const QUuid& CorvelNativeWorkspaceModel::id() const
{
    return d->m_id;
}

// Returns the standardized form, which can differ from the URL that was passed to the constructor.
const QUrl& CorvelNativeWorkspaceModel::projectURL() const
{
    return d->m_projectURL;
}

CorvelProjectStore& CorvelNativeWorkspaceModel::projectStore()
{
    return *d->m_projectStore;
}

CorvelACEBridgeModel& CorvelNativeWorkspaceModel::editorBridge()
{
    return *d->m_editorBridge;
}

CorvelLocalHistoryStore& CorvelNativeWorkspaceModel::localHistoryStore()
{
    return *d->m_localHistoryStore;
}

// Flushes before it hands the store out, so a caller that reads or changes the store starts from
// the window's current state and not from one that still waits for the save timer. Code inside
// Private that needs no flush uses the member directly.
CorvelWorkspaceWindowStateStore& CorvelNativeWorkspaceModel::workspaceState()
{
    d->flushWorkspaceWindowState();
    return *d->m_workspaceState;
}

// Null when no factory for run actions is installed; analysis() and services() follow the same
// rule, so callers have to test the result. The model keeps its ownership.
CorvelWorkspaceRunActions* CorvelNativeWorkspaceModel::runActions() const
{
    return d->m_runActions.get();
}

CorvelWorkspaceAnalysis* CorvelNativeWorkspaceModel::analysis() const
{
    return d->m_analysis.get();
}

CorvelWorkspaceServices* CorvelNativeWorkspaceModel::services() const
{
    return d->m_services.get();
}

// This and the following accessors are const for the model, yet they return controllers that can
// be changed. The references hold for the model's lifetime, and the model keeps ownership.
CorvelHelperSetupController& CorvelNativeWorkspaceModel::helperSetup() const
{
    return *d->m_helperSetup;
}

CorvelPackagesController& CorvelNativeWorkspaceModel::packageManager() const
{
    return *d->m_packageManager;
}

CorvelCloudController& CorvelNativeWorkspaceModel::cloud() const
{
    return *d->m_cloud;
}

CorvelRunController& CorvelNativeWorkspaceModel::runs() const
{
    return *d->m_runs;
}

CorvelTestingController& CorvelNativeWorkspaceModel::testing() const
{
    return *d->m_testing;
}

CorvelGitController& CorvelNativeWorkspaceModel::git() const
{
    return *d->m_git;
}

CorvelProjectNeeds& CorvelNativeWorkspaceModel::needs() const
{
    return *d->m_needs;
}

CorvelProjectSetupController& CorvelNativeWorkspaceModel::projectSetup() const
{
    return *d->m_projectSetup;
}

CorvelExecutionActivity& CorvelNativeWorkspaceModel::activity() const
{
    return *d->m_activity;
}

CorvelDebugController& CorvelNativeWorkspaceModel::debugging() const
{
    return *d->m_debugging;
}

CorvelMarksController& CorvelNativeWorkspaceModel::marks() const
{
    return *d->m_marks;
}

CorvelProjectFileOperations& CorvelNativeWorkspaceModel::files() const
{
    return *d->m_files;
}

CorvelTerminalController& CorvelNativeWorkspaceModel::terminals() const
{
    return *d->m_terminals;
}

// The slices are given out read-only, because a change has to go through the matching update
// method to be announced. The reference shows the live state: code that compares before and after
// has to make a copy.
const CorvelWorkspaceTreeState& CorvelNativeWorkspaceModel::tree() const
{
    return d->m_tree;
}

const CorvelWorkspaceDocumentsState& CorvelNativeWorkspaceModel::documents() const
{
    return d->m_documents;
}

const CorvelWorkspaceEditorState& CorvelNativeWorkspaceModel::editor() const
{
    return d->m_editor;
}

const CorvelWorkspacePromptState& CorvelNativeWorkspaceModel::prompts() const
{
    return d->m_prompts;
}

const CorvelWorkspaceLayoutState& CorvelNativeWorkspaceModel::layout() const
{
    return d->m_layout;
}

const CorvelWorkspaceHelperState& CorvelNativeWorkspaceModel::helper() const
{
    return d->m_helper;
}

const CorvelWorkspaceProjectState& CorvelNativeWorkspaceModel::project() const
{
    return d->m_project;
}

const CorvelWorkspaceDiagnosticsState& CorvelNativeWorkspaceModel::diagnostics() const
{
    return d->m_diagnostics;
}

const std::optional<QUrl>& CorvelNativeWorkspaceModel::selectedFileURL() const
{
    return d->m_documents.selectedFileURL;
}

bool CorvelNativeWorkspaceModel::isDirty() const
{
    return d->m_editor.isDirty;
}

const std::optional<QString>& CorvelNativeWorkspaceModel::errorMessage() const
{
    return d->m_prompts.errorMessage;
}

// Returned for changing, unlike the slices. The editor side reads and writes these entries by file
// URL, and no signal of the model announces a change.
QHash<QUrl, CorvelNativeDocumentViewState>& CorvelNativeWorkspaceModel::nativeDocumentViewStates()
{
    return d->m_nativeDocumentViewStates;
}

QHash<QUrl, QSet<QString>>& CorvelNativeWorkspaceModel::nativeFoldKeysByFile()
{
    return d->m_nativeFoldKeysByFile;
}

const QList<CorvelNavigationLocation>& CorvelNativeWorkspaceModel::navigationBackStack() const
{
    return d->m_navigationBackStack;
}

const QList<CorvelNavigationLocation>& CorvelNativeWorkspaceModel::navigationForwardStack() const
{
    return d->m_navigationForwardStack;
}

// Kept outside the tree slice, so a change of this flag alone does not come with treeChanged.
bool CorvelNativeWorkspaceModel::isTreeReloading() const
{
    return d->m_treeReloading;
}

// ---- What tests reach of the plain state and the internal steps -----------

int CorvelNativeWorkspaceModelTestAccess::editGeneration(const Model& model)
{
    // Reads the private state directly, without going through the model's public interface. A
    // plain number such as this one is a copy, while the functions below that return a reference
    // show the live model.
    return model.d->m_editGeneration;
}

const QHash<QUrl, CorvelDocumentKind>& CorvelNativeWorkspaceModelTestAccess::documentKinds(const Model& model)
{
    return model.d->m_documentKinds;
}

const CorvelDocumentDirtyTracker& CorvelNativeWorkspaceModelTestAccess::dirtyTracker(const Model& model)
{
    return model.d->m_dirtyTracker;
}

const QHash<QUrl, qint64>& CorvelNativeWorkspaceModelTestAccess::knownModificationDates(const Model& model)
{
    return model.d->m_knownModificationDates;
}

const QHash<QUrl, qint64>& CorvelNativeWorkspaceModelTestAccess::knownDirectoryDates(const Model& model)
{
    return model.d->m_knownDirectoryDates;
}

const QHash<QUrl, qint64>& CorvelNativeWorkspaceModelTestAccess::externalChangeNoticeDates(const Model& model)
{
    return model.d->m_externalChangeNoticeDates;
}

bool CorvelNativeWorkspaceModelTestAccess::checkingExternalChanges(const Model& model)
{
    return model.d->m_checkingExternalChanges;
}

const QUuid& CorvelNativeWorkspaceModelTestAccess::editorActionStatusGeneration(const Model& model)
{
    return model.d->m_editorActionStatusGeneration;
}

// The connection converts to true while it is connected. tearDown replaces it with an empty one,
// after which this reports false.
bool CorvelNativeWorkspaceModelTestAccess::hasApplicationActivationObserver(const Model& model)
{
    return static_cast<bool>(model.d->m_applicationActivationObserver);
}

// Runs the internal step immediately and leaves its result in the model, where documentKinds() can
// read it.
void CorvelNativeWorkspaceModelTestAccess::classifyDocument(Model& model, const QUrl& url)
{
    model.d->classifyDocument(url);
}

std::optional<CorvelNavigationLocation> CorvelNativeWorkspaceModelTestAccess::currentNavigationLocation(const Model& model)
{
    return model.d->currentNavigationLocation();
}

// Writes immediately, without waiting for the save timer.
void CorvelNativeWorkspaceModelTestAccess::saveWorkspaceWindowState(Model& model)
{
    model.d->saveWorkspaceWindowState();
}

void CorvelNativeWorkspaceModel::Private::installSubsystems()
{
    const CorvelWorkspaceSubsystems& installed = CorvelWorkspaceSubsystems::installed();
    // A missing factory gives a null pointer, which is also what the setters below then receive.
    // Null is how the rest of the model recognises a subsystem that is not installed, so each use
    // has to test for it.
    const auto make = [this](const auto& factory) { return factory ? factory(q) : nullptr; };
    m_runActions = make(installed.runActions);
    m_analysis = make(installed.analysis);
    m_git->setVersionControl(make(installed.versionControl));
    m_terminals->setSessions(make(installed.terminals));
    m_terminals->setConsole(make(installed.console));
    m_testing->setRuns(make(installed.tests));
    m_services = make(installed.services);
    m_debugging->setSession(make(installed.debugSession));
    m_projectSetup->setEnvironmentSetup(make(installed.environmentSetup));
    // Taken over as they stand, without a call to a factory. Automatic saving falls back to the
    // stored preference, so m_autoSave is set in either case.
    m_detachedPanels = installed.detachedPanels;
    m_autoSave = installed.autoSave ? installed.autoSave : &CorvelWorkspaceSubsystems::storedAutoSavePreference;
}

// ---- State slices -----------------------------------------------------------

template <typename State>
void CorvelNativeWorkspaceModel::Private::edit(State& state, void (CorvelNativeWorkspaceModel::*changed)(),
                                      const std::function<void(State&)>& change)
{
    // A state that can be compared is announced only if the change left it different; setting a
    // flag that is already set sends nothing. The copy must be made before the change runs, and
    // the signal follows it, so listeners already read the new state.
    if constexpr (std::equality_comparable<State>) {
        const State before = state;
        change(state);
        if (!(before == state)) {
            Q_EMIT(q.*changed)();
        }
    } else {
        // Without a comparison there is no telling whether anything changed, so the signal is sent
        // each time, even after a change that did nothing.
        change(state);
        Q_EMIT(q.*changed)();
    }
}

// As in the other update methods, the change runs at once, before the call returns, and may set
// several fields: together they lead to a single signal. Setting the fields in separate calls
// could send one for each.
void CorvelNativeWorkspaceModel::updateTree(const std::function<void(CorvelWorkspaceTreeState&)>& change)
{
    d->edit(d->m_tree, &CorvelNativeWorkspaceModel::treeChanged, change);
}

void CorvelNativeWorkspaceModel::updateDocuments(const std::function<void(CorvelWorkspaceDocumentsState&)>& change)
{
    d->edit(d->m_documents, &CorvelNativeWorkspaceModel::documentsChanged, change);
}

// The old flag is read before the edit, and dirtyChanged follows editorChanged only if the flag
// has flipped. Going from clean to dirty sends both; a new revision of a document that is already
// dirty does not send dirtyChanged.
void CorvelNativeWorkspaceModel::updateEditor(const std::function<void(CorvelWorkspaceEditorState&)>& change)
{
    const bool wasDirty = d->m_editor.isDirty;
    d->edit(d->m_editor, &CorvelNativeWorkspaceModel::editorChanged, change);
    if (d->m_editor.isDirty != wasDirty) {
        Q_EMIT dirtyChanged();
    }
}

void CorvelNativeWorkspaceModel::updatePrompts(const std::function<void(CorvelWorkspacePromptState&)>& change)
{
    d->edit(d->m_prompts, &CorvelNativeWorkspaceModel::promptsChanged, change);
}

void CorvelNativeWorkspaceModel::updateLayout(const std::function<void(CorvelWorkspaceLayoutState&)>& change)
{
    d->edit(d->m_layout, &CorvelNativeWorkspaceModel::layoutChanged, change);
}

void CorvelNativeWorkspaceModel::updateHelper(const std::function<void(CorvelWorkspaceHelperState&)>& change)
{
    d->edit(d->m_helper, &CorvelNativeWorkspaceModel::helperChanged, change);
}

void CorvelNativeWorkspaceModel::updateProject(const std::function<void(CorvelWorkspaceProjectState&)>& change)
{
    d->edit(d->m_project, &CorvelNativeWorkspaceModel::projectChanged, change);
}

void CorvelNativeWorkspaceModel::updateDiagnostics(const std::function<void(CorvelWorkspaceDiagnosticsState&)>& change)
{
    d->edit(d->m_diagnostics, &CorvelNativeWorkspaceModel::diagnosticsChanged, change);
}

// Goes through updateEditor, so a change of the flag also sends dirtyChanged.
void CorvelNativeWorkspaceModel::setDirty(bool dirty)
{
    updateEditor([dirty](CorvelWorkspaceEditorState& editor) { editor.isDirty = dirty; });
}

// An empty optional clears the message that is shown.
void CorvelNativeWorkspaceModel::setErrorMessage(const std::optional<QString>& message)
{
    updatePrompts([&](CorvelWorkspacePromptState& prompts) { prompts.errorMessage = message; });
}

// ---- Construction steps -------------------------------------------------

void CorvelNativeWorkspaceModel::Private::restoreNavigationState()
{
    // The restored values are put straight into the members and not through updateDocuments, so no
    // change signal goes out while the model is still being constructed.
    QList<QUrl> recent;
    // Locations are stored relative to the project folder and are joined with it here. With the
    // folder /work/app, the entry src/main.py becomes /work/app/src/main.py.
    for (const CorvelNavigationLocation& location : restoredNavigationLocations(m_workspaceState->string(Key::recentFiles))) {
        const QUrl url = CorvelDocumentDirtyTracker::standardized(
            QUrl::fromLocalFile(m_projectURL.toLocalFile() + u'/' + location.relativePath));
        // Files that have gone since the last session are dropped. QFileInfo::exists follows a
        // link to its target, so the second test keeps a link whose target is missing but which is
        // itself still in the project.
        if (QFileInfo::exists(url.toLocalFile()) || QFileInfo(url.toLocalFile()).isSymLink()) {
            recent.append(url);
        }
    }
    m_documents.recentFiles = recent;
    // The two stacks stay as relative locations and are not checked against the disk, unlike the
    // recent files.
    m_navigationBackStack = restoredNavigationLocations(m_workspaceState->string(Key::navigationBack));
    m_navigationForwardStack = restoredNavigationLocations(m_workspaceState->string(Key::navigationForward));
}

void CorvelNativeWorkspaceModel::Private::restoreAnalysisState()
{
    // Only the last task is recorded, so after a run of another kind there is no analysis to
    // restore and the diagnostics stay as they were.
    const auto& record = m_projectStore->project.lastTaskResult;
    if (!record || record->task != CorvelProjectTask::analyze) {
        return;
    }
    m_diagnostics.diagnostics = record->diagnostics.value_or(QList<CorvelProjectDiagnostic>());
    // A failed analysis that did list diagnostics explains itself through them. One that failed
    // with no list, or with an empty one, gets a summary made from its output, so the failure is
    // not taken for a project without findings.
    if (!record->ok && (!record->diagnostics || record->diagnostics->isEmpty())) {
        m_diagnostics.analysisError = CorvelToolOutput::analysisFailureSummary(
            record->stdoutPreview.value_or(QString()), record->stderrPreview.value_or(QString()));
    }
}

void CorvelNativeWorkspaceModel::Private::restoreLayout()
{
    // Works on the members directly, without layoutChanged. A stored name that is missing or not
    // recognised leaves the layout's own default in place.
    const CorvelWorkspaceWindowStateStore& state = *m_workspaceState;
    CorvelWorkspaceLayoutState& layout = m_layout;
    layout.sidebarVisible = state.boolValue(Key::leftContentVisible, true);

    if (const auto stored = state.string(Key::leftTopTool)) {
        // A name can be a known tool and still not belong in this slot. Only these four are
        // accepted here, and the lower slot accepts only structure and bookmarks.
        const auto tool = CorvelToolWindowID::fromRawValue(*stored);
        if (tool && (*tool == CorvelToolWindowID::project || *tool == CorvelToolWindowID::commit ||
                     *tool == CorvelToolWindowID::learn || *tool == CorvelToolWindowID::search)) {
            layout.leftTopTool = *tool;
        }
    }
    // A hidden lower slot is an empty optional and has to be set as such, because the default may
    // name a tool. A visible slot without a usable stored name keeps that default.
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

    // The store records the opposite, whether the column is collapsed, so a project with nothing
    // stored starts with the column visible.
    layout.aiVisible = !state.boolValue(Key::aiCollapsed, false);
    if (const auto stored = state.string(Key::selectedRightTool)) {
        if (const auto surface = CorvelRightColumnSurface::fromRawValue(*stored)) {
            layout.rightColumnSurface = *surface;
        }
    }

    // An unknown name becomes empty here just as a missing one does, and both then fall back to
    // the run surface below.
    const auto storedSurface = state.string(Key::resultsSurface);
    const auto surface = storedSurface ? CorvelResultsSurface::fromRawValue(*storedSurface) : std::nullopt;
    if (surface && (*surface == CorvelResultsSurface::services || *surface == CorvelResultsSurface::ollama)) {
        // These two live in the right column.
        layout.rightColumnSurface = *surface == CorvelResultsSurface::services ? CorvelRightColumnSurface::services
                                                                               : CorvelRightColumnSurface::ollama;
        // Set after the stored value was read, so it wins over a column stored as collapsed;
        // otherwise the surface that was open would come back hidden. The dock itself stays closed
        // and remembers the run surface for its next opening.
        layout.aiVisible = true;
        layout.lastResultsSurface = CorvelResultsSurface::run;
        layout.resultsSurface = std::nullopt;
    } else {
        // The surface is remembered even if the dock is collapsed. With packages stored and
        // collapsed set, lastResultsSurface is packages and resultsSurface is empty, so the dock
        // can open on packages again.
        const CorvelResultsSurface shown = surface.value_or(CorvelResultsSurface::run);
        layout.lastResultsSurface = shown;
        layout.resultsSurface = state.boolValue(Key::resultsCollapsed, false)
                                    ? std::nullopt
                                    : std::optional<CorvelResultsSurface>(shown);
    }

    // Stored sizes are brought into the range the layout works with. A left column stored as 900
    // comes back as 380, one stored as 50 as 180, and one never stored as 216.
    layout.leftColumnWidth = clamped(state.doubleValue(Key::leftContentWidth, 216), 180, 380);
    layout.leftSlotSplit = clamped(state.doubleValue(Key::leftSlotSplit, 240), 90, 520);
    layout.dockHeight = clamped(state.doubleValue(Key::bottomHeight, 190), 120, 520);
    layout.aiColumnWidth = clamped(state.doubleValue(Key::aiWidth, 206), 180, 420);
}

void CorvelNativeWorkspaceModel::Private::openDefaultFile()
{
    // The order is the preference: README.md is opened only if there is no main.py. Only the top
    // folder is looked at, and with neither file present nothing is opened.
    for (const QString& name : {QStringLiteral("main.py"), QStringLiteral("README.md")}) {
        const QString path = m_projectURL.toLocalFile() + u'/' + name;
        if (QFileInfo::exists(path)) {
            q.openFile(QUrl::fromLocalFile(path));
            return;
        }
    }
}

// ---- Activation and tear-down ----------------------------------------

void CorvelNativeWorkspaceModel::activate()
{
    // The window becomes the active one first, because applyHelperStatus and
    // applicationDidBecomeActive ask the registry for the active workspace before they act.
    CorvelWorkspaceRegistry::shared().activate(this);
    d->writeMCPState();
    reloadProjectTree();
    // Installed at activation and not at construction, so a model that was never activated does
    // not react when the application comes to the front.
    d->installApplicationActivationObserver();
}

void CorvelNativeWorkspaceModel::Private::installApplicationActivationObserver()
{
    // A window can be activated many times. A second observer would reload the tree twice each
    // time the application comes to the front.
    if (m_applicationActivationObserver) {
        return;
    }
    const QPointer<CorvelNativeWorkspaceModel> self(&q);
    m_applicationActivationObserver = CorvelNotificationCenter::defaultCenter().observe(
        applicationDidBecomeActiveNotification, &q, [self](const QVariantMap&) {
            if (self) {
                self->applicationDidBecomeActive();
            }
        });
}

void CorvelNativeWorkspaceModel::applicationDidBecomeActive()
{
    // Each activated model has its own observer, so the notification reaches several windows. Only
    // the active one reads its folder again; another one does so in activate() when its turn
    // comes.
    if (CorvelWorkspaceRegistry::shared().activeWorkspace() != this) {
        return;
    }
    reloadProjectTree();
    // The check is queued, so it begins after the notification has been delivered and not in the
    // middle of it. If the model is destroyed first, Qt drops the call.
    QMetaObject::invokeMethod(
        this, [this] { checkSelectedFileForExternalChange(); }, Qt::QueuedConnection);
}

void CorvelNativeWorkspaceModel::tearDown()
{
    if (d->m_runs->isRunning()) {
        // Started now: the window's model may be released right after this.
        d->m_runs->stopRun();
    }
    // Once it is removed, the registry should no longer name this window as the active one, and
    // the observer goes next, so a later notification does not reload the tree of a closing
    // window.
    CorvelWorkspaceRegistry::shared().remove(this);
    if (d->m_applicationActivationObserver) {
        QObject::disconnect(d->m_applicationActivationObserver);
        // Clearing the connection resets the guard in installApplicationActivationObserver, so a
        // model that is activated again gets a new observer.
        d->m_applicationActivationObserver = {};
    }
    d->m_terminals->stopTerminalSessions();
}

// Only the last part of the path is used, so src/main.py is shown as main.py. The fixed text
// stands in while no file is selected.
QString CorvelNativeWorkspaceModel::selectedFileDisplayName() const
{
    if (!d->m_documents.selectedFileURL) {
        return QStringLiteral("Current File");
    }
    return CorvelFileURL::lastPathComponent(*d->m_documents.selectedFileURL);
}

void CorvelNativeWorkspaceModel::Private::writeMCPState()
{
    // The selected file may be empty, in which case the project folder is written without one.
    QelUrlUtility::writeMCPState(m_projectURL, m_documents.selectedFileURL);
}

// ---- Helper status -----------------------------------------------------

QCoro::Task<> CorvelNativeWorkspaceModel::refreshHelperStatus()
{
    // The model can be destroyed while the request is under way, and the coroutine then resumes
    // with a dangling this. The guarded pointer is therefore tested before d is touched. Callers
    // may drop the returned task, since a QCoro task starts at once and runs on without it.
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    const auto status = co_await CorvelExternalHelperClient::shared().fetchStatus();
    if (!self) {
        co_return;
    }
    d->applyHelperStatus(status);
}

void CorvelNativeWorkspaceModel::Private::applyHelperStatus(const std::optional<CorvelExternalHelperClient::HelperStatus>& status)
{
    // Usable only once it has also accepted this application, and only while
    // the client (the one account of the helper's state) still finds it.
    const bool available = status && status->ok && status->authenticated.value_or(false) &&
                           CorvelExternalHelperClient::shared().isHelperAvailable();
    // The status counts as checked even if the request failed. The version is taken from any
    // answer: a helper that replies but has not authenticated this application leaves
    // helperAvailable false and still shows its version.
    q.updateHelper([&](CorvelWorkspaceHelperState& helper) {
        helper.helperAvailable = available;
        helper.helperVersion = status ? status->version : std::nullopt;
        helper.helperStatusChecked = true;
    });
    if (available) {
        const auto surface = m_layout.resultsSurface;
        // Only the active window starts a terminal session when the helper appears; otherwise each
        // open window with such a surface would start one at the same moment. Connecting Docker
        // for the services surface does not depend on the window being active.
        if (CorvelWorkspaceRegistry::shared().activeWorkspace() == &q && surface &&
            (*surface == CorvelResultsSurface::terminal || *surface == CorvelResultsSurface::console)) {
            m_terminals->startTerminalSession(*surface, false);
        } else if (surface && *surface == CorvelResultsSurface::services && m_services) {
            m_services->connectDocker();
        }
        if (m_services) {
            // Queued so that this method finishes first. The model is the context object, so Qt
            // drops the call if the model is destroyed before it runs, and with it the access to
            // m_services.
            QMetaObject::invokeMethod(
                &q, [this] { m_services->refreshProjectEnvironment(); }, Qt::QueuedConnection);
        }
        // Tests for existence and not for a folder, because .git is a plain file in a linked
        // worktree or a submodule. The branches are refreshed only if a Git subsystem is
        // installed.
        if (QFileInfo::exists(m_projectURL.toLocalFile() + QStringLiteral("/.git")) && m_git->versionControl()) {
            m_git->versionControl()->refreshGitBranches();
        }
        return;
    }
    // The snapshot reads the folder's structure, which the tree's worker
    // scans: it is made with that scan, here or when the walk ends.
    m_pendingSnapshotStatus = status;
    // With the structure already scanned the snapshot is made now. Otherwise the status stays
    // pending until the scan calls makeProjectNeedSnapshot, and a newer status that arrives before
    // then replaces it.
    if (m_projectSetup->projectStructure()) {
        makeProjectNeedSnapshot();
    }
    m_packageManager->publishNoEnvironment(QStringLiteral("Corvel Helper is not running"));
    // The sessions depend on the helper, so they are stopped in each window that learns it is
    // gone, whether or not that window is active.
    m_terminals->stopTerminalSessions();
}

void CorvelNativeWorkspaceModel::Private::makeProjectNeedSnapshot()
{
    // Makes it harmless to call this at the end of a scan that nothing was waiting for.
    if (!m_pendingSnapshotStatus) {
        return;
    }
    const CorvelProjectSnapshot snapshot =
        m_projectStore->makeSnapshot(*m_pendingSnapshotStatus, std::nullopt, m_projectSetup->projectStructure());
    // Cleared before the update sends its signal, so a listener that leads back here finds nothing
    // pending and does not make the same snapshot twice.
    m_pendingSnapshotStatus.reset();
    q.updateProject([&](CorvelWorkspaceProjectState& project) { project.projectNeedSnapshot = snapshot; });
}

// ---- Seams to the subsystems around the window ---------------------------

void CorvelNativeWorkspaceModel::Private::scheduleSavedFileAnalysis(const QUrl& url)
{
    // Analysis is optional: without it, saving a file goes on as usual and no analysis is
    // scheduled.
    if (m_analysis) {
        m_analysis->scheduleSavedFileAnalysis(url);
    }
}

void CorvelNativeWorkspaceModel::Private::scheduleLiveAnalysis(const QUrl& url, CorvelEditorTextReader content)
{
    // The reader is moved on to the analysis and must not be used here afterwards. Without an
    // analysis subsystem it is simply released when the call ends.
    if (m_analysis) {
        m_analysis->scheduleLiveAnalysis(url, std::move(content));
    }
}

#include "moc_CorvelNativeWorkspaceModel.cpp"
