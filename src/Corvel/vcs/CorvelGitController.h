#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>
#include <tl/expected.hpp>

#include <functional>
#include <memory>
#include <optional>

#include "CorvelError.h"
#include "CorvelGitState.h"

class CorvelLocalHistoryStore;

// Version control of the project folder, as a project window reaches it: the
// Git subsystem installed at launch implements it; without one the window's
// Git does nothing. Main thread only.
class CorvelWorkspaceVersionControl {
public:
    virtual ~CorvelWorkspaceVersionControl() = default;
    virtual void refreshGitStatus() = 0;
    virtual void refreshGitBranches() = 0;
    // True when the helper can run branch operations; otherwise asks for
    // its update and answers false.
    virtual bool ensureHelperSupportsBranchOperations() { return true; }
    // Creates a branch from the current one and switches to it.
    virtual void createBranch(const QString& name) { Q_UNUSED(name) }
    // Reads the history of the Git Log panel anew.
    virtual QCoro::Task<> loadGitLog() { co_return; }
    // Reverts the working-tree changes of `path` and, for a rename, of
    // `originalPath` (each once) as one git operation; the controller has
    // already refused it while another one runs.
    virtual void discardGitChanges(const QString& path, const std::optional<QString>& originalPath)
    {
        Q_UNUSED(path)
        Q_UNUSED(originalPath)
    }
    // The commit window has been asked for (its paths are ticked already).
    virtual void showCommitWindow() {}
};

// Git questions and changes of one project window, owned by its workspace
// model: the version-control state (`changed` fires only when it really
// changed), the entries the Git views, menus and the navigator call, the
// working-tree diff against HEAD and the Local History pane, and the
// version-control seam behind them. Main thread only; every task holds the
// controller weakly, and late results are dropped by generations.
class CorvelGitController : public QObject {
    Q_OBJECT
public:
    // What the controller reads of and asks from its window.
    struct Window {
        std::function<QUrl()> projectURL;
        // The file's path inside the project ("" for the folder itself).
        std::function<QString(const QUrl&)> relativePath;
        // Whether the file is the project folder or inside it.
        std::function<bool(const QUrl&)> isInProject;
        // Whether the project folder's file system folds case.
        std::function<bool()> probeIgnoresCase;
        std::function<std::optional<QUrl>()> selectedFileURL;
        std::function<bool()> isDirty;
        std::function<void(const QString&)> showError;
        // Opens a file as the user's choice (after the unsaved-changes check,
        // an automatic save allowed) and calls `shown` once it is selected;
        // `refusesFolder`: nothing when the file has become a folder meanwhile.
        std::function<void(const QUrl&, bool refusesFolder, std::function<void()> shown)> openFile;
        // Runs `action` once the file's unsaved edits are dealt with, never
        // through an automatic save.
        std::function<void(const QUrl&, std::function<void()> action)> confirmUnsavedChanges;
        std::function<void(const QString&)> copyText;
        std::function<CorvelLocalHistoryStore&()> localHistoryStore;
        // Keeps the text on disk in Local History before `text` replaces it.
        std::function<QCoro::Task<tl::expected<void, CorvelError>>(QUrl, QString)> recordLocalHistorySnapshot;
        // `text` was written into the selected file: it is the file's saved
        // text and date now, and the editor and the tree read it again.
        std::function<void(const QUrl&, const QString&)> fileRewritten;
    };

    CorvelGitController(Window window, QObject* parent = nullptr);
    ~CorvelGitController() override;

    const CorvelWorkspaceVersionControlState& state() const { return m_state; }

    // ---- The version-control seam ------------------------------------
    CorvelWorkspaceVersionControl* versionControl() const { return m_versionControl.get(); }
    void setVersionControl(std::unique_ptr<CorvelWorkspaceVersionControl> versionControl);
    // Counts the tree reloads: a status read begun before the last one is
    // not the current one.
    int gitStatusGeneration() const { return m_gitStatusGeneration; }
    int gitWorkingTreeDiffGeneration() const { return m_gitWorkingTreeDiffGeneration; }

    // ---- Status, history and the commit window ---------------------------
    void refreshGitStatus();
    QCoro::Task<> loadGitLog();
    // The project folder was read again: the status is stale, and read
    // again at once when the folder holds a repository.
    void projectReloaded();
    // Refreshes the status and tells the subsystem the window is asked for.
    void showCommitWindow();
    // The status line says `text` (a copy, a refusal).
    void showStatus(const QString& text);
    void setCommitMessage(const QString& text);
    void setAmend(bool amend);
    void setGitPathSelected(const QString& path, bool selected);
    void toggleGitPathSelected(const QString& path);
    // Every path but the conflicts, or none.
    void setAllGitChangesSelected(bool selected);

    // ---- Branches ----------------------------------------------------------
    // The new-branch question, its name as typed, and its Cancel.
    void presentBranchCreation();
    void setNewBranchName(const QString& name);
    void dismissBranchCreation();
    // Creates the branch `newGitBranchName` names (trimmed; nothing when
    // blank) and switches to it, through the version-control seam; unsaved
    // edits are refused with a message.
    void createGitBranch();

    // ---- Changes of the navigator ---------------------------------------
    // The change whose path or original path is the file's project-relative
    // path; only on a file system that ignores case, else one equal to it
    // ignoring case. "README.md" and "readme.md" are two files where case
    // counts, and the one must not take the other's change.
    std::optional<CorvelExternalHelperClient::GitChange> gitChange(const QUrl& fileURL) const;
    // Whether the project folder's file system folds case (probed once).
    bool projectFolderIgnoresCase() const;
    // Reverts the changes of the paths through the version-control seam;
    // refused while a git operation runs.
    void discardGitChanges(const QString& path, const std::optional<QString>& originalPath);

    // ---- Compare with HEAD ---------------------------------------------
    // After the unsaved-changes check: opens the change's file and shows its
    // working-tree diff against HEAD; nothing for a deleted file.
    void openGitChange(const CorvelExternalHelperClient::GitChange& change);
    // Loads the committed text (none for a new file) and the file on disk
    // and publishes their diff, unless a newer load or hiding came first.
    void showGitWorkingTreeDiff(const QUrl& fileURL, const QString& path, bool isNew, const QString& originalPath);
    // The pane's close button; a diff still loading for it is dropped.
    void closeGitWorkingTreeDiff();
    // A new file selection hides both panes.
    void hidePanes();

    // ---- Local History -------------------------------------------------
    // After the unsaved-changes check: opens the file and loads its saved
    // versions into the Local History pane.
    void showLocalHistory(const QUrl& url);
    void closeLocalHistory();
    // Lists the file's versions into the pane and diffs the first one.
    QCoro::Task<> loadLocalHistory(QUrl fileURL, QString path);
    // The pane's rows and buttons: select a saved version, copy its text
    // (once read) to the clipboard, restore it into the file.
    void selectLocalHistorySnapshot(const QString& id);
    void copySelectedLocalHistorySnapshot();
    void restoreSelectedLocalHistorySnapshot();
    // Writes a version back into the file, keeping the replaced text.
    QCoro::Task<> restoreLocalHistorySnapshot(QString id, QUrl fileURL);
    // A text the diff panes compare: a regular file of at most 16 MB,
    // strict UTF-8.
    static tl::expected<QString, CorvelError> readComparedText(const QString& path);

Q_SIGNALS:
    void changed();

private:
    // The Git subsystem behind the seam publishes what it reads and runs.
    friend class CorvelWorkspaceGit;
    // Tests set up a state through it.
    friend struct CorvelGitControllerTestAccess;
    void update(const std::function<void(CorvelWorkspaceVersionControlState&)>& change);

    bool isSelectedFile(const QUrl& standardizedFile) const;
    // Reads the selected version's text and builds its diff.
    QCoro::Task<> loadLocalHistoryDiff(QString id);
    // A saved version's text from the file's history folder.
    QCoro::Task<tl::expected<QString, CorvelError>> readSnapshotText(QUrl file, QString id);

    Window m_window;
    CorvelWorkspaceVersionControlState m_state;
    std::unique_ptr<CorvelWorkspaceVersionControl> m_versionControl;
    int m_gitStatusGeneration = 0;
    int m_gitWorkingTreeDiffGeneration = 0;
    mutable std::optional<bool> m_projectFolderIgnoresCase;
};
