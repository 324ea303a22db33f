#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

#include "CorvelProjectDiagnostic.h"
#include "CorvelProjectSnapshot.h"
#include "CorvelProjectTask.h"
#include "CorvelResultsSurface.h"
#include "CorvelRunConfiguration.h"
#include "CorvelToolWindowID.h"
#include "CorvelWorkspaceLayoutIdentifiers.h"
#include "CorvelWorkspacePanelID.h"
#include "CorvelWorkspaceValueTypes.h"

// The published state of a project window, one slice per feature. The
// workspace model owns one of each and announces a change of a slice with
// that slice's own signal, so a view observes only the slices it shows
// (the feature controllers hold their own: CorvelPackagesState.h,
// CorvelCloudState.h, CorvelRunState.h, CorvelTestingState.h,
// CorvelGitState.h, CorvelDebugState.h, CorvelProjectSettingsState.h,
// CorvelMarksState.h, CorvelTerminalState.h).
// Every slice is a plain value; the model replaces fields through its
// update functions on the main thread.

// The sections of the project settings sheet.
enum class CorvelProjectSettingsSection { interpreter, run, tasks, editor };

// The project tree and the navigator around it.
struct CorvelWorkspaceTreeState {
    QList<CorvelFileNode> roots;  // after a rebuild, exactly the project folder
    QString searchText;           // the find panel's query; also filters the tree
    int treeCollapseToken = 0;
    int treeReloadToken = 0;
    int projectTestFileCount = 0;
    bool operator==(const CorvelWorkspaceTreeState&) const = default;
};

// Tabs, selection, recent files and per-file view modes.
struct CorvelWorkspaceDocumentsState {
    QList<QUrl> openFiles;    // tab order
    QList<QUrl> recentFiles;  // newest first, at most 20
    std::optional<QUrl> selectedFileURL;
    QHash<QUrl, CorvelEditorViewMode> viewModes;
    std::optional<CorvelNavigationPaletteMode> navigationPaletteMode;
    std::optional<CorvelLargeFilePageInfo> largeFilePageInfo;
    bool operator==(const CorvelWorkspaceDocumentsState&) const = default;
};

// The selected buffer and the editor's status line.
struct CorvelWorkspaceEditorState {
    bool isDirty = false;
    int editorRevision = 0;
    QelACEEditorStatus editorStatus;
    std::optional<QString> editorActionStatus;
    bool editorTransformRunning = false;
    bool operator==(const CorvelWorkspaceEditorState&) const = default;
};

// The error alert and the questions the window puts to the user.
struct CorvelWorkspacePromptState {
    std::optional<QString> errorMessage;
    std::optional<QUrl> unsavedChangesConfirmationURL;
    std::optional<QUrl> externalChangeConfirmationURL;
    std::optional<QUrl> reloadDiscardConfirmationURL;
    std::optional<QUrl> gitFileReloadConflictURL;
    bool operator==(const CorvelWorkspacePromptState&) const = default;
};

// Where tools, surfaces and panels are, and the four sizes.
struct CorvelWorkspaceLayoutState {
    CorvelToolWindowID leftTopTool = CorvelToolWindowID::project;
    std::optional<CorvelToolWindowID> leftBottomTool = CorvelToolWindowID::structure;
    CorvelLeftSlot focusedLeftSlot = CorvelLeftSlot::top;
    bool sidebarVisible = true;
    std::optional<CorvelResultsSurface> resultsSurface;  // none: the dock is collapsed
    CorvelResultsSurface lastResultsSurface = CorvelResultsSurface::run;
    QSet<CorvelWorkspacePanelID> detachedPanels;
    bool aiVisible = true;
    CorvelRightColumnSurface rightColumnSurface = CorvelRightColumnSurface::assistant;
    double leftColumnWidth = 216;
    double leftSlotSplit = 240;
    double dockHeight = 190;
    double aiColumnWidth = 206;
    bool operator==(const CorvelWorkspaceLayoutState&) const = default;
};

// Corvel Helper as the window last saw it.
struct CorvelWorkspaceHelperState {
    bool helperAvailable = false;
    std::optional<QString> helperVersion;
    bool helperStatusChecked = false;
    bool operator==(const CorvelWorkspaceHelperState&) const = default;
};

// The clone sheet and the snapshot the project-need checks read (the
// settings sheet's own is CorvelProjectSettingsState.h).
struct CorvelWorkspaceProjectState {
    bool cloneRepositoryPresented = false;
    std::optional<CorvelProjectSnapshot> projectNeedSnapshot;
};

// The last analysis.
struct CorvelWorkspaceDiagnosticsState {
    QList<CorvelProjectDiagnostic> diagnostics;
    std::optional<CorvelProjectTask> runningProjectTask;
    std::optional<QString> analysisError;
    bool operator==(const CorvelWorkspaceDiagnosticsState&) const = default;
};
