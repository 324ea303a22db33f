#pragma once

// The model's fields and internal steps. Included only by the model's own
// source files: nothing outside the model reaches past its public interface.

#include "CorvelNativeWorkspaceModel.h"

#include "CorvelDocumentDirtyTracker.h"
#include "CorvelExternalHelperClient.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

struct CorvelNativeWorkspaceModel::Private {
    explicit Private(CorvelNativeWorkspaceModel& model);
    ~Private();
    Private(const Private&) = delete;
    Private& operator=(const Private&) = delete;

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
    void classifyDocument(const QUrl& url);
    void addRecentFile(const QUrl& url);
    QList<CorvelNavigationLocation> restoredNavigationLocations(const std::optional<QString>& json) const;
    std::optional<CorvelNavigationLocation> currentNavigationLocation() const;
    // Writes the recent files and the navigation stacks to the window state.
    void saveWorkspaceWindowState();
    // The same write, within `windowStateSaveDelay`: each jump changes the
    // history, and writing it at once was the largest part of the jump's
    // turn. A run of jumps writes once; the store's readers through the
    // model, the window's close and the application's quit write what waits.
    void scheduleWorkspaceWindowStateSave();
    void flushWorkspaceWindowState();
    static constexpr int windowStateSaveDelay = 1000;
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

    void makeProjectNeedSnapshot();

    CorvelNativeWorkspaceModel& q;

    // The fields below are destroyed in reverse order right after the
    // model's destructor body, before its children (the controllers).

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
    // A scheduled write of the history to the window state, pending while active (scheduleWorkspaceWindowStateSave).
    QTimer m_windowStateSave;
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
};
