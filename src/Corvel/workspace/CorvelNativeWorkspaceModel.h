#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroTask>
#include <tl/expected.hpp>

#include <functional>
#include <memory>
#include <optional>

#include "CorvelACEBridgeModel.h"
#include "CorvelError.h"
#include "CorvelWorkspaceFiles.h"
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
    // Posted on the process notification centre by the application shell.
    static inline const QString applicationDidBecomeActiveNotification =
        QStringLiteral("NSApplicationDidBecomeActiveNotification");
    static constexpr qint64 largeFileThreshold = CorvelWorkspaceFiles::largeFileThreshold;
    static constexpr qsizetype maximumRecentFiles = 20;
    static constexpr qsizetype maximumBackLocations = 50;

    using Action = std::function<void()>;

    // Builds the model for a project folder: binds the project store,
    // restores navigation, layout and bookmarks, builds the tree, opens the
    // default file and starts the helper status refresh. Cannot fail.
    explicit CorvelNativeWorkspaceModel(const QUrl& projectURL, QObject* parent = nullptr);
    ~CorvelNativeWorkspaceModel() override;

    // ---- Identity and collaborators ------------------------------------
    const QUuid& id() const;
    const QUrl& projectURL() const;
    CorvelProjectStore& projectStore();
    CorvelACEBridgeModel& editorBridge();
    CorvelLocalHistoryStore& localHistoryStore();
    CorvelWorkspaceWindowStateStore& workspaceState();
    CorvelWorkspaceRunActions* runActions() const;
    CorvelWorkspaceAnalysis* analysis() const;
    CorvelWorkspaceServices* services() const;

    // ---- Feature controllers, children of the model ----------------------
    CorvelHelperSetupController& helperSetup() const;
    CorvelPackagesController& packageManager() const;
    // Docker and the cloud browsers.
    CorvelCloudController& cloud() const;
    // The run target, the Run action and its output.
    CorvelRunController& runs() const;
    // Tests, coverage and the profiler, with the runs behind them.
    CorvelTestingController& testing() const;
    // Git questions and changes, Compare with HEAD and Local History.
    CorvelGitController& git() const;
    // What the project lacks for a run, a task or a tool, and what resolves it.
    CorvelProjectNeeds& needs() const;
    // The project settings sheet, the environment set-up and the project's
    // .venv, with the snapshots and the folder's structure behind them.
    CorvelProjectSetupController& projectSetup() const;
    // Whether a run, the tests or the debugger is active, the one Stop, and
    // the interpreter of Debug and the Python Console.
    CorvelExecutionActivity& activity() const;
    // Debug, the debugger's commands and where it stands.
    CorvelDebugController& debugging() const;
    // Bookmarks and breakpoints.
    CorvelMarksController& marks() const;
    // The navigator's file operations and the project replace.
    CorvelProjectFileOperations& files() const;
    // The terminal sessions of the results dock and the Python Console.
    CorvelTerminalController& terminals() const;

    // ---- Published state, one slice per feature --------------------------
    const CorvelWorkspaceTreeState& tree() const;
    const CorvelWorkspaceDocumentsState& documents() const;
    const CorvelWorkspaceEditorState& editor() const;
    const CorvelWorkspacePromptState& prompts() const;
    const CorvelWorkspaceLayoutState& layout() const;
    const CorvelWorkspaceHelperState& helper() const;
    const CorvelWorkspaceProjectState& project() const;
    const CorvelWorkspaceDiagnosticsState& diagnostics() const;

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
    const std::optional<QUrl>& selectedFileURL() const;
    bool isDirty() const;
    void setDirty(bool dirty);
    const std::optional<QString>& errorMessage() const;
    void setErrorMessage(const std::optional<QString>& message);

    // ---- Plain (unpublished) state ------------------------------------
    // Tests read the rest of it through CorvelNativeWorkspaceModelTestAccess.
    QHash<QUrl, CorvelNativeDocumentViewState>& nativeDocumentViewStates();
    QHash<QUrl, QSet<QString>>& nativeFoldKeysByFile();
    const QList<CorvelNavigationLocation>& navigationBackStack() const;
    const QList<CorvelNavigationLocation>& navigationForwardStack() const;
    // A tree walk is running (its result is published when it ends).
    bool isTreeReloading() const;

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
    // Forgets a file's recorded kind and examines it again: a text file that
    // has grown past the large-file size since is paged, never read whole.
    CorvelDocumentKind reclassifyDocument(const QUrl& url);

    // ---- Project tree ----------------------------------------------------
    // Rebuilds the tree (walked off the main thread) and what depends on the
    // folder's contents.
    void reloadProjectTree();
    QList<CorvelFileNode> filteredRoots() const;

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
    friend struct CorvelNativeWorkspaceModelTestAccess;
    // The fields and internal steps (CorvelNativeWorkspaceModel_p.h).
    struct Private;
    std::unique_ptr<Private> d;
};
