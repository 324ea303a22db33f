#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

#include "CorvelConfiguredExecution.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelRecentProjectStore.h"

class CorvelNativeWorkspaceModel;

// A Git operation the toolbar asks for, with the progress text shown while
// it runs and whether the Git state is refreshed afterwards.
struct CorvelGitOperationRequest {
    enum class Kind {
        initializeRepository,
        fetch,
        pull,
        pullWithRebase,
        push,
        abortMerge,
        abortRebase,
        switchBranch,
        mergeBranch,
        abortCherryPick
    };

    Kind kind = Kind::fetch;
    QString progressText;
    bool refresh = false;
    std::optional<CorvelExternalHelperClient::GitBranch> branch;  // switch and merge

    bool operator==(const CorvelGitOperationRequest&) const = default;
};

// What the toolbar reaches outside the workspace model: the application's
// open-project panel, launcher and preference window, the Git operations,
// the debugger and the Python Console. The application and the issues that
// build those parts install each once; a missing one leaves its entry idle.
// Main thread only.
struct CorvelWorkspaceToolbarHooks {
    std::function<void()> showOpenProjectPanel;
    // Opens a folder as a project, with no file to open in it.
    std::function<void(const QUrl& folder)> openProject;
    std::function<void()> showLauncher;
    // Shows the one preference window of the process (made on first use).
    std::function<void()> showPreferences;
    // Runs one Git operation; the toolbar has already refused it while
    // another runs.
    std::function<void(CorvelNativeWorkspaceModel& model, const CorvelGitOperationRequest& request)> runGitOperation;
    std::function<void(CorvelNativeWorkspaceModel& model)> startDebugging;
    std::function<void(CorvelNativeWorkspaceModel& model, const CorvelConfiguredExecution& execution)>
        runInPythonConsole;
    // The recent projects, most recent first; without one the shared store's.
    std::function<QList<CorvelRecentProject>()> recentProjects;
    // Shows a file or folder selected in the file manager; without one the
    // desktop's file manager is asked over D-Bus (else its parent folder is
    // opened; the item itself never is).
    std::function<void(const QString& path)> revealInFileManager;

    static CorvelWorkspaceToolbarHooks& installed();
};

namespace CorvelFileManagerReveal {
// org.freedesktop.FileManager1.ShowItems for the item; when no file manager
// answers, the item's parent folder is opened.
void reveal(const QString& path);
}  // namespace CorvelFileManagerReveal
