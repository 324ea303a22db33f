#pragma once

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroTask>
#include <tl/expected.hpp>

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "CorvelACEBridgeModel.h"
#include "CorvelDocumentDirtyTracker.h"
#include "CorvelError.h"
#include "CorvelProjectTask.h"
#include "CorvelRunConfiguration.h"
#include "CorvelWorkspaceState.h"
#include "CorvelWorkspaceSubsystems.h"
#include "CorvelWorkspaceValueTypes.h"
#include "CorvelWorkspaceWindowStateStore.h"

class CorvelCloudController;
class CorvelDebugController;
class CorvelGitController;
class CorvelMarksController;
class CorvelHelperSetupController;
class CorvelPackagesController;
class CorvelRunController;
class CorvelTestingController;
class CorvelExecutionActivity;
class CorvelProjectNeeds;
class CorvelProjectSetupController;
class CorvelProjectFileOperations;
class CorvelTerminalController;
class CorvelLocalHistoryStore;
class CorvelProjectStore;

// The model of one project window: the project tree, tabs and the selected
// file, navigation, document bookkeeping, saving, outside changes,
// the panel layout, and the published state of every feature panel of the
// window. Views observe the state slices they show (each slice has one change
// signal) and call the actions; the subsystems around the window are reached
// through the seams of CorvelWorkspaceSubsystems.
//
// Main thread only. Long work (the tree walk, local-history writes) runs off
// it and is published back on it; late results are dropped by generations.
// Every file is keyed by its standardized file URL (no "." or "..", no
// trailing "/").
class CorvelNativeWorkspaceModel : public QObject {
    Q_OBJECT
public:
    // The application's did-become-active notification, posted on the
    // process notification centre by the application shell.
    static inline const QString applicationDidBecomeActiveNotification =
        QStringLiteral("NSApplicationDidBecomeActiveNotification");
    static constexpr qint64 largeFileThreshold = 52428800;  // bytes; larger text is paged
    static constexpr qsizetype maximumRecentFiles = 20;
    static constexpr qsizetype maximumBackLocations = 50;

    using Action = std::function<void()>;

    // Builds the model for a project folder: binds the project store,
    // restores navigation, layout and bookmarks, builds the tree, opens the
    // default file and starts the helper status refresh. Cannot fail.
    explicit CorvelNativeWorkspaceModel(const QUrl& projectURL, QObject* parent = nullptr);
    ~CorvelNativeWorkspaceModel() override;

    // ---- Identity and collaborators ------------------------------------
    const QUuid& id() const { return m_id; }
    const QUrl& projectURL() const { return m_projectURL; }
    CorvelProjectStore& projectStore() { return *m_projectStore; }
    CorvelACEBridgeModel& editorBridge() { return *m_editorBridge; }
    CorvelLocalHistoryStore& localHistoryStore() { return *m_localHistoryStore; }
    CorvelWorkspaceWindowStateStore& workspaceState() { return *m_workspaceState; }
    CorvelWorkspaceRunActions* runActions() const { return m_runActions.get(); }
    CorvelWorkspaceAnalysis* analysis() const { return m_analysis.get(); }
    CorvelWorkspaceServices* services() const { return m_services.get(); }

    // ---- Feature controllers, children of the model ----------------------
    CorvelHelperSetupController& helperSetup() const { return *m_helperSetup; }
    CorvelPackagesController& packageManager() const { return *m_packageManager; }
    // Docker and the cloud browsers.
    CorvelCloudController& cloud() const { return *m_cloud; }
    // The run target, the Run action and its output.
    CorvelRunController& runs() const { return *m_runs; }
    // Tests, coverage and the profiler, with the runs behind them.
    CorvelTestingController& testing() const { return *m_testing; }
    // Git questions and changes, Compare with HEAD and Local History.
    CorvelGitController& git() const { return *m_git; }
    // What the project lacks for a run, a task or a tool, and what resolves it.
    CorvelProjectNeeds& needs() const { return *m_needs; }
    // The project settings sheet, the environment set-up and the project's
    // .venv, with the snapshots and the folder's structure behind them.
    CorvelProjectSetupController& projectSetup() const { return *m_projectSetup; }
    // Whether a run, the tests or the debugger is active, the one Stop, and
    // the interpreter of Debug and the Python Console.
    CorvelExecutionActivity& activity() const { return *m_activity; }
    // Debug, the debugger's commands and where it stands.
    CorvelDebugController& debugging() const { return *m_debugging; }
    // Bookmarks and breakpoints.
    CorvelMarksController& marks() const { return *m_marks; }
    // The navigator's file operations and the project replace.
    CorvelProjectFileOperations& files() const { return *m_files; }
    // The terminal sessions of the results dock and the Python Console.
    CorvelTerminalController& terminals() const { return *m_terminals; }

    // ---- Published state, one slice per feature --------------------------
    const CorvelWorkspaceTreeState& tree() const { return m_tree; }
    const CorvelWorkspaceDocumentsState& documents() const { return m_documents; }
    const CorvelWorkspaceEditorState& editor() const { return m_editor; }
    const CorvelWorkspacePromptState& prompts() const { return m_prompts; }
    const CorvelWorkspaceLayoutState& layout() const { return m_layout; }
    const CorvelWorkspaceHelperState& helper() const { return m_helper; }
    const CorvelWorkspaceProjectState& project() const { return m_project; }
    const CorvelWorkspaceDiagnosticsState& diagnostics() const { return m_diagnostics; }

    // Changes a slice in place; its signal is emitted once afterwards when
    // the slice changed. Views' bindings and the features owning a slice
    // write through these.
    void updateTree(const std::function<void(CorvelWorkspaceTreeState&)>& change);
    void updateDocuments(const std::function<void(CorvelWorkspaceDocumentsState&)>& change);
    void updateEditor(const std::function<void(CorvelWorkspaceEditorState&)>& change);
    void updatePrompts(const std::function<void(CorvelWorkspacePromptState&)>& change);
    void updateLayout(const std::function<void(CorvelWorkspaceLayoutState&)>& change);
    void updateHelper(const std::function<void(CorvelWorkspaceHelperState&)>& change);
    void updateProject(const std::function<void(CorvelWorkspaceProjectState&)>& change);
    void updateDiagnostics(const std::function<void(CorvelWorkspaceDiagnosticsState&)>& change);

    // Shorthands of the slices.
    const std::optional<QUrl>& selectedFileURL() const { return m_documents.selectedFileURL; }
    bool isDirty() const { return m_editor.isDirty; }
    void setDirty(bool dirty);
    const std::optional<QString>& errorMessage() const { return m_prompts.errorMessage; }
    void setErrorMessage(const std::optional<QString>& message);

    // ---- Plain (unpublished) state ------------------------------------
    int fileSelectionGeneration() const { return m_fileSelectionGeneration; }
    int editGeneration() const { return m_editGeneration; }
    const QHash<QUrl, CorvelDocumentKind>& documentKinds() const { return m_documentKinds; }
    QHash<QUrl, CorvelNativeDocumentViewState>& nativeDocumentViewStates() { return m_nativeDocumentViewStates; }
    QHash<QUrl, QSet<QString>>& nativeFoldKeysByFile() { return m_nativeFoldKeysByFile; }
    const QList<CorvelNavigationLocation>& navigationBackStack() const { return m_navigationBackStack; }
    const QList<CorvelNavigationLocation>& navigationForwardStack() const { return m_navigationForwardStack; }
    const CorvelDocumentDirtyTracker& dirtyTracker() const { return m_dirtyTracker; }
    // Content-modification dates in nanoseconds since the epoch.
    const QHash<QUrl, qint64>& knownModificationDates() const { return m_knownModificationDates; }
    const QHash<QUrl, qint64>& knownDirectoryDates() const { return m_knownDirectoryDates; }
    const QHash<QUrl, qint64>& externalChangeNoticeDates() const { return m_externalChangeNoticeDates; }
    bool checkingExternalChanges() const { return m_checkingExternalChanges; }
    const QSet<QUrl>& reportedMissingDocuments() const { return m_reportedMissingDocuments; }
    const QUuid& editorActionStatusGeneration() const { return m_editorActionStatusGeneration; }
    bool hasApplicationActivationObserver() const { return static_cast<bool>(m_applicationActivationObserver); }
    // A tree walk is running (its result is published when it ends).
    bool isTreeReloading() const { return m_treeReloading; }

    // ---- Activation and tear-down ----------------------------------------
    // Makes this the active workspace, writes the MCP state file, rebuilds
    // the tree and installs the application-activation observer (once).
    void activate();
    // The window is closing: stops a run, leaves the registry, removes the
    // observer and ends the terminal sessions.
    void tearDown();
    // The active workspace re-reads its folder when the application
    // becomes active; the others do nothing.
    void applicationDidBecomeActive();
    // The selected file's name, or "Current File".
    QString selectedFileDisplayName() const;
    // Asks Corvel Helper for its status and applies the reply.
    QCoro::Task<> refreshHelperStatus();

    // ---- Documents and tabs -----------------------------------------
    // What the user opens (a row, a palette item, a tab, a result): once it
    // is selected, the window puts the keyboard focus in its editor.
    void openFile(const QUrl& url, qint64 line);
    void openFile(const QUrl& url);
    // Shows a place the program reached (a debugger's stop) and leaves the
    // keyboard focus where it is, in the console the user types into.
    void showLocation(const QUrl& url, qint64 line);
    // Runs `action` once the selected file's unsaved edits are dealt with
    // (at once, after an automatic save, or after the window's question).
    void confirmUnsavedChanges(const std::optional<QUrl>& target, bool allowAutoSave, Action action);
    // The parked action (cleared in every case); none when the question's
    // file is no longer the selected one.
    Action takeUnsavedChangesContinuation();
    // Saves the selected file, then runs `action` only when the buffer is
    // clean afterwards (the automatic save and the question's "Save").
    QCoro::Task<> saveThenContinue(Action action);
    bool shouldCloseWindow(Action closeWindow);
    void closeFile(const QUrl& url);
    void requestCloseFile(const QUrl& url);
    QString relativePath(const QUrl& url) const;
    CorvelDocumentKind documentKind(const std::optional<QUrl>& url) const;
    CorvelEditorViewMode viewMode(const std::optional<QUrl>& url) const;
    bool selectedFileIsPython() const;
    void classifyDocument(const QUrl& url);
    void addRecentFile(const QUrl& url);
    QList<CorvelNavigationLocation> restoredNavigationLocations(const std::optional<QString>& json) const;
    std::optional<CorvelNavigationLocation> currentNavigationLocation() const;
    // Writes the recent files and the navigation stacks to the window state.
    void saveWorkspaceWindowState();
    // Shows the page of the large file in the native editor that holds
    // `line` (clamped to the file); nothing without a native editor.
    void goToLine(qint64 line);

    // ---- Navigation history and problems (…ModelNavigation.cpp) ----------
    // One step Back or Forward: the last place of the one stack is taken off
    // (also when its file is gone, which then shows nothing) and the current
    // place goes onto the other stack; nothing when the stack is empty.
    void navigateBack();
    void navigateForward();
    // Shows a place of the history (after the unsaved-changes question)
    // without recording it; nothing when its file does not exist.
    void openNavigationLocation(const CorvelNavigationLocation& location);
    // Next (`forward`) or Previous Problem: the diagnostic after or before
    // the caret in file, line and column order, wrapping around; without
    // any the error alert says so.
    void goToDiagnostic(bool forward);
    static inline const QString noDiagnosticsMessage = QStringLiteral("No project diagnostics are available.");

    // ---- Editor actions' status text -------------------------------------
    // Shows `text` as the editor actions' status; it clears itself
    // `editorActionStatusMilliseconds` later unless a newer one replaced it.
    void setEditorActionStatus(const QString& text);
    static constexpr int editorActionStatusMilliseconds = 4000;
    // The editors' callbacks. An editor that holds its whole text hands it
    // over; the native editor hands over itself, to be read when needed.
    void editorContentDidChange(const std::optional<QString>& text, const std::optional<QUrl>& url);
    void editorContentDidChange(CorvelNativeEditorCoordinator& editor, const std::optional<QUrl>& url);
    void editorDidLoadDocument(const QString& text, const QUrl& url);
    void reportDocumentLoadFailure(const CorvelError& error, const QUrl& url);
    // The kind a file's first bytes and size give (a FIFO, socket or
    // device is binary and is never read); none when it cannot be read.
    static std::optional<CorvelDocumentKind> examineDocument(const QString& path);
    // Forgets a file's recorded kind and examines it again: a text file that
    // has grown past the large-file size since is paged, never read whole.
    CorvelDocumentKind reclassifyDocument(const QUrl& url);

    // ---- Project tree ----------------------------------------------------
    // Rebuilds the tree (walked off the main thread) and what depends on the
    // folder's contents.
    void reloadProjectTree();
    QList<CorvelFileNode> filteredRoots() const;
    static std::optional<CorvelFileNode> filteredNode(const CorvelFileNode& node, const QString& text);
    // A folder's entries as the navigator lists a folder it opens: in the
    // order of `roots`, each child folder with its own entries and its
    // subfolders unlisted (skipped names unlisted too); empty when the
    // folder cannot be read. Synchronous.
    QList<CorvelFileNode> childNodes(const QUrl& folderURL) const;
    static bool isExcludedFromProjectTree(const QUrl& folderURL);
    static QList<QUrl> directoryEntries(const QUrl& folderURL);
    static bool isURL(const QUrl& url, const QUrl& folderURL);
    static QString realPath(const QUrl& url);

    // ---- Saving --------------------------------------------------------
    QCoro::Task<> saveSelectedFile(bool overwritingGitChanges);
    QCoro::Task<> saveFile(QUrl url);
    QCoro::Task<> saveAs(QUrl destination);
    void markDocumentSaved(const QUrl& url);
    // Keeps the text on disk in local history before `text` replaces it.
    QCoro::Task<tl::expected<void, CorvelError>> recordLocalHistorySnapshot(QUrl url, QString text);

    // ---- External file changes -----------------------------------------
    QCoro::Task<> checkSelectedFileForExternalChange();
    bool fileChangedOnDisk(const QUrl& url) const;
    // A file's or folder's content-modification date (links followed), in
    // nanoseconds since the epoch; none when it cannot be read.
    static std::optional<qint64> modificationDate(const QString& path);
    std::optional<QUrl> takeExternalChangeConfirmation();
    void reloadAfterExternalChange();
    // A file Git rewrote under the window. Keeps the edited buffer over the
    // version Git wrote: that version becomes the known disk state, the
    // question is cleared.
    void keepEditorChangesAfterGitReload();
    // Takes the version on disk into the selected file's buffer (dropping its
    // edits) and clears the Git question.
    void reloadFileFromDisk(const QUrl& url);
    // Takes a file Git rewrote as its saved text and date (the empty text
    // when it cannot be read as UTF-8), without touching the editor.
    void recordGitUpdatedFile(const QUrl& url);
    // Reads the selected file again; with unsaved edits the window asks
    // first, and the answer's Discard is the confirmation.
    void reloadSelectedDocumentFromDisk();
    void confirmReloadDiscardingEdits();

    // ---- Panel layout ----------------------------------------------------
    void showToolWindow(CorvelToolWindowID tool);
    void toggleToolWindow(CorvelToolWindowID tool);
    void showResultsSurface(CorvelResultsSurface surface);
    void dockResultsSurface(CorvelResultsSurface surface);
    void saveResultsSurface();
    void showRightColumnSurface(CorvelRightColumnSurface surface);
    void toggleRightColumnSurface(CorvelRightColumnSurface surface);
    void toggleSidebar();
    void showPanel(CorvelWorkspacePanelID panel);
    void hidePanel(CorvelWorkspacePanelID panel);
    void detachPanel(CorvelWorkspacePanelID panel);
    // Takes the panel out of its place without hiding or detaching it.
    void removePanelFromLayout(CorvelWorkspacePanelID panel);
    void closeDetachedPanel(CorvelWorkspacePanelID panel);
    void saveLayoutMetrics();
    void setViewMode(CorvelEditorViewMode mode, const std::optional<QUrl>& url);

    // ---- Results dock operations (CorvelNativeWorkspaceModelResults.cpp) --
    // Each hands the work to its subsystem; without one it does nothing.
    // One of the six project tasks (Run surface, Problems for analyze).
    void runProjectTask(CorvelProjectTask task);
    // The clone sheet, or the helper set-up while Corvel Helper is not there.
    void presentCloneRepository();


Q_SIGNALS:
    void treeChanged();
    void documentsChanged();
    void editorChanged();
    // After editorChanged, when `isDirty()` has turned; views that show only
    // the unsaved mark follow this instead of every key and caret move.
    void dirtyChanged();
    void promptsChanged();
    void layoutChanged();
    void helperChanged();
    void projectChanged();
    void diagnosticsChanged();
    // A file the user opened is selected: its editor takes the focus.
    void editorFocusRequested();

private:
    struct OpenRequest {
        QUrl url;
        int generation = 0;
        std::optional<qint64> line;
        qint64 column = 1;
        bool recordsNavigation = true;
        Action completion;
        bool focusesEditor = true;
    };
    struct TreeWalkResult;

    template <typename State>
    void edit(State& state, void (CorvelNativeWorkspaceModel::*changed)(), const std::function<void(State&)>& change);

    // Construction steps.
    void restoreNavigationState();
    void restoreAnalysisState();
    void restoreLayout();
    void openDefaultFile();
    void installSubsystems();
    void installApplicationActivationObserver();
    void applyHelperStatus(const std::optional<CorvelExternalHelperClient::HelperStatus>& status);

    // Documents.
    // A new file selection: hides a shown diff or Local History and gives
    // the opening its generation.
    int beginFileSelection();
    void requestOpen(OpenRequest request);
    // Appends to a navigation stack, keeping its last `maximumBackLocations`.
    static void pushNavigationLocation(QList<CorvelNavigationLocation>& stack, const CorvelNavigationLocation& location);
    void navigate(QList<CorvelNavigationLocation>& from, QList<CorvelNavigationLocation>& to);
    void openDocument(const OpenRequest& request);
    void scheduleSavedFileAnalysis(const QUrl& url);
    void scheduleLiveAnalysis(const QUrl& url, CorvelEditorTextReader content);
    // The part of an edit both kinds of editor share, after the edit counters.
    void editorContentChanged(const QUrl& file, bool dirty, CorvelEditorTextReader content);
    void writeMCPState();

    // Tree.
    QCoro::Task<> walkProjectTree();

    // Saving.
    // Fetches the editor's text, keeps the text on disk in local history and
    // writes the editor's text to `url` atomically as UTF-8; the text written.
    QCoro::Task<tl::expected<QString, CorvelError>> writeEditorText(QUrl url);
    // Without `text` (a byte copy) any UTF-8 text on disk is kept.
    QCoro::Task<tl::expected<void, CorvelError>> snapshotBeforeOverwriting(QUrl url, std::optional<QString> text);
    void recordModificationDate(const QUrl& url);
    void retargetSavedAs(const QUrl& source, const QUrl& destination, CorvelDocumentKind kind,
                         const std::optional<QString>& writtenText);
    // The selected file as the project replace wrote it.
    QCoro::Task<> adoptReplacedText(QUrl file, QString text, bool editedMeanwhile);

    // Layout.
    void routeToolWindow(CorvelToolWindowID tool, bool show);
    void redock(CorvelWorkspacePanelID panel);
    void showTopSlotTool(CorvelToolWindowID tool);

    // Items the navigator moved or trashed: their tabs and per-file state.
    void retargetMovedItem(const QUrl& from, const QUrl& to);
    void closeDocuments(const QUrl& item);
    // Takes the file's text on disk as its saved text and shows it.
    void reloadAfterReading(const QUrl& file);

    // Identity and collaborators.
    QUuid m_id;
    QUrl m_projectURL;
    std::unique_ptr<CorvelProjectStore> m_projectStore;
    CorvelACEBridgeModel* m_editorBridge = nullptr;  // a child
    CorvelHelperSetupController* m_helperSetup = nullptr;  // a child
    CorvelPackagesController* m_packageManager = nullptr;  // a child
    CorvelCloudController* m_cloud = nullptr;  // a child
    CorvelRunController* m_runs = nullptr;  // a child
    CorvelTestingController* m_testing = nullptr;  // a child
    CorvelGitController* m_git = nullptr;  // a child
    CorvelProjectNeeds* m_needs = nullptr;  // a child
    CorvelProjectSetupController* m_projectSetup = nullptr;  // a child
    std::unique_ptr<CorvelExecutionActivity> m_activity;
    CorvelDebugController* m_debugging = nullptr;  // a child
    CorvelMarksController* m_marks = nullptr;  // a child
    CorvelProjectFileOperations* m_files = nullptr;  // a child
    CorvelTerminalController* m_terminals = nullptr;  // a child
    std::unique_ptr<CorvelLocalHistoryStore> m_localHistoryStore;
    std::unique_ptr<CorvelWorkspaceWindowStateStore> m_workspaceState;
    std::shared_ptr<CorvelWorkspaceRunActions> m_runActions;  // shared: a Stop awaits it
    std::unique_ptr<CorvelWorkspaceAnalysis> m_analysis;
    std::unique_ptr<CorvelWorkspaceServices> m_services;
    std::shared_ptr<CorvelDetachedPanelHost> m_detachedPanels;
    std::function<bool()> m_autoSave;
    QMetaObject::Connection m_applicationActivationObserver;

    // Published slices.
    CorvelWorkspaceTreeState m_tree;
    CorvelWorkspaceDocumentsState m_documents;
    CorvelWorkspaceEditorState m_editor;
    CorvelWorkspacePromptState m_prompts;
    CorvelWorkspaceLayoutState m_layout;
    CorvelWorkspaceHelperState m_helper;
    CorvelWorkspaceProjectState m_project;
    CorvelWorkspaceDiagnosticsState m_diagnostics;

    // Plain state.
    int m_fileSelectionGeneration = 0;
    QUuid m_editorActionStatusGeneration;
    QList<CorvelNavigationLocation> m_navigationBackStack;
    QList<CorvelNavigationLocation> m_navigationForwardStack;
    int m_editGeneration = 0;
    CorvelDocumentDirtyTracker m_dirtyTracker;
    QHash<QUrl, qint64> m_knownModificationDates;
    QHash<QUrl, qint64> m_knownDirectoryDates;
    QHash<QUrl, qint64> m_externalChangeNoticeDates;
    bool m_checkingExternalChanges = false;
    QHash<QUrl, CorvelDocumentKind> m_documentKinds;
    QHash<QUrl, CorvelNativeDocumentViewState> m_nativeDocumentViewStates;
    QHash<QUrl, QSet<QString>> m_nativeFoldKeysByFile;
    QSet<QUrl> m_reportedMissingDocuments;
    // The parked action and the file the question is about.
    Action m_unsavedChangesContinuation;
    std::optional<QUrl> m_unsavedChangesFile;
    bool m_treeReloading = false;
    bool m_treeReloadPending = false;
    // The helper status a project-need snapshot waits to be made for (with
    // the structure of the walk under way).
    std::optional<std::optional<CorvelExternalHelperClient::HelperStatus>> m_pendingSnapshotStatus;
    void makeProjectNeedSnapshot();
};
