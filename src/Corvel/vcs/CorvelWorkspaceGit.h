#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>
#include <tl/expected.hpp>

#include <functional>
#include <optional>

#include "CorvelExternalHelperClient.h"
#include "CorvelGitConflictOperation.h"
#include "CorvelGitController.h"
#include "CorvelWorkspaceToolbarHooks.h"

class CorvelNativeWorkspaceModel;

// The Git side of a project window: the workspace model's version-control
// subsystem. It reads the status, head, branches and history of the
// project's repository through Corvel Helper and publishes them in the
// window's Git controller, and runs every Git action that changes the
// repository one at a time (`runGitOperation`), bringing the window's
// files and state up to date afterwards. Main thread only; owned by its
// model, whose end ends every pending step silently.
class CorvelWorkspaceGit : public QObject, public CorvelWorkspaceVersionControl {
    Q_OBJECT
public:
    using GitChange = CorvelExternalHelperClient::GitChange;
    using GitBranch = CorvelExternalHelperClient::GitBranch;
    using GitCommit = CorvelExternalHelperClient::GitCommit;
    using Result = tl::expected<void, CorvelExternalHelperError>;
    // An operation body: the Git work of one action, its error or nothing.
    using Body = std::function<QCoro::Task<Result>()>;

    static inline const QString notARepository = QStringLiteral("Not a Git repository");
    static constexpr qint64 historyLimit = 100;

    explicit CorvelWorkspaceGit(CorvelNativeWorkspaceModel& model);
    ~CorvelWorkspaceGit() override;

    // Every new workspace model gets one; the toolbar's and the menus' Git
    // operations run through it.
    static void install();
    // The model's Git subsystem, when it is this one.
    static CorvelWorkspaceGit* of(CorvelNativeWorkspaceModel& model);
    // The client the operations use (the shared one unless a test sets one).
    static CorvelExternalHelperClient& client();
    static void setClient(CorvelExternalHelperClient* client);

    // ---- The subsystem's seam ------------------------------------------
    void refreshGitStatus() override;
    void refreshGitBranches() override;
    bool ensureHelperSupportsBranchOperations() override;
    void createBranch(const QString& name) override;
    QCoro::Task<> loadGitLog() override;
    void discardGitChanges(const QString& path, const std::optional<QString>& originalPath) override;

    // ---- Operations ------------------------------------------------------
    // Runs `body` unless an operation runs already (then nothing happens):
    // `progressText` in the status until it ends, its error's text on
    // failure, and with `refreshAfter` the refresh afterwards.
    void runGitOperation(const QString& progressText, bool refreshAfter, Body body);
    QCoro::Task<> refreshAfterGitOperation();
    // Runs what the toolbar and the menus ask for (they made their checks).
    void run(const CorvelGitOperationRequest& request);

    // The actions of the commit panel and its banner.
    void commitGitChanges();
    void markGitConflictResolved(const QString& path);
    void pushFromPanel();
    void initializeFromPanel();
    // The banner's abort: the version check, then the recorded kind.
    void abortConflictOperation();
    // Whether the commit panel's commit continues a stopped operation.
    bool continuesOperation() const;

    // Branches and remotes.
    void switchGitBranch(const GitBranch& branch);
    void mergeGitBranch(const GitBranch& branch);

    // The operation bodies.
    QCoro::Task<Result> performGitCommit();
    // Stages the ticked files (nothing is unstaged: the index holds the
    // operation's own changes), then continues the operation with the message.
    QCoro::Task<Result> performGitContinue(CorvelGitConflictOperation operation);
    QCoro::Task<Result> performGitDiscard(QStringList paths, QList<QUrl> fileURLs);
    QCoro::Task<Result> initializeGitRepository();
    QCoro::Task<Result> fetchFromRemote();
    QCoro::Task<Result> pullFromRemote(bool rebase);
    QCoro::Task<Result> pushToRemote();
    QCoro::Task<Result> checkoutBranch(GitBranch branch);
    QCoro::Task<Result> createBranchBody(QString name);
    QCoro::Task<Result> mergeBranchBody(GitBranch branch);
    QCoro::Task<Result> abortGitConflictOperation(CorvelGitConflictOperation operation);
    QCoro::Task<Result> resolveGitConflict(QString path);

    // ---- Status, head, branches and history ------------------------------
    QCoro::Task<> loadGitStatus(int generation);
    void finishGitStatusRefresh(int generation);
    // `keepStatusText`: the changes only, the status line left as it is.
    void applyGitStatus(const QList<GitChange>& changes, bool keepStatusText = false);
    // The branch name and the remote URL from the project's ".git" folder;
    // while a rebase runs on a detached HEAD, the branch it rebases.
    void readGitHead();
    // The message a stopped operation proposes (its MERGE_MSG without
    // Git's comment lines); empty when there is none.
    QString stoppedOperationMessage() const;
    std::optional<QString> readGitRemoteURL() const;
    QCoro::Task<> loadGitHistory();
    // Selects a commit of the log and loads its diff; a reply for a commit
    // no longer selected is dropped.
    void selectGitCommit(const GitCommit& commit);
    QCoro::Task<> loadGitCommitDiff(GitCommit commit);

    // The whole text of the last failed operation when it takes more than
    // the status line (Git's hints); empty once another operation starts.
    const QString& failureDetails() const { return m_failureDetails; }
    // A failure's text as the status line shows it, and the whole text
    // beside it when it holds more than one line.
    struct ReadableFailure {
        QString summary;
        QString details;
        bool operator==(const ReadableFailure&) const = default;
    };
    static ReadableFailure readableFailure(const QString& text);

    // The pure rules.
    static QString statusSummary(int conflicts, int changes);
    static QString branchFromHead(const std::optional<QString>& headText);
    static std::optional<QString> remoteURLFromConfig(const QString& config);
    // A path's last piece ("dir/" gives "dir").
    static QString lastPathComponent(const QString& path);
    // Not empty, and neither " " nor "?" in the index column.
    static bool isStaged(const GitChange& change);

private:
    using TextCall = std::function<QCoro::Task<CorvelExternalHelperClient::Result<QString>>(CorvelExternalHelperClient&,
                                                                                         QUrl)>;
    using TextDone = std::function<void(CorvelWorkspaceGit& git, const QString& output)>;
    // A body of one helper operation whose output text `done` shows.
    QCoro::Task<Result> textBody(TextCall call, TextDone done);
    QCoro::Task<> runOperation(bool refreshAfter, Body body);
    void reconcileSelectedFile();
    // The open diff or Local History pane again when Git changed what it shows.
    void reloadLocalHistoryPane();
    // Local History copies of what a discard of `paths` overwrites or removes.
    QCoro::Task<Result> keepCopiesBeforeDiscard(QStringList paths);
    bool hasRepositoryEntry() const;
    void setStatus(const QString& text);
    void clearConflicts();
    const CorvelWorkspaceVersionControlState& state() const;
    void update(const std::function<void(CorvelWorkspaceVersionControlState&)>& change);

    QPointer<CorvelNativeWorkspaceModel> m_model;
    bool m_gitRefreshRequested = false;
    // Operations that have failed so far: a status refresh begun before one
    // failed leaves its error standing.
    quint64 m_operationsFailed = 0;
    // The message a stopped operation last offered (`stoppedOperationMessage`).
    QString m_proposedMessage;
    QString m_failureDetails;
};
