// The Git actions menu: its entries for each repository, helper and
// operation state, and the Git operations it hands over, recorded at the
// hook the Git subsystem implements.
#include "CorvelControllerTestAccess.h"
#include "CorvelHelperSetupController.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelPasteboard.h"
#include "CorvelTest.h"
#include "CorvelGitRules.h"
#include "CorvelToolbarMenus.h"
#include "GitTestSupport.h"
#include "ToolbarTestSupport.h"
#include "WorkspaceTestSupport.h"

#include <QDir>

namespace {

using Request = CorvelGitOperationRequest;
using GitBranch = CorvelExternalHelperClient::GitBranch;

using GitTest::branch;
using GitTest::repositoryModel;
using GitTest::setHelper;

const QStringList kTail{
    QStringLiteral("Working Tree… [arrow.triangle.branch]"),
    QStringLiteral("Commit… [checkmark.circle]"),
    QStringLiteral("Git Log [clock.arrow.circlepath]"),
};

}  // namespace

Q_DECLARE_METATYPE(std::optional<CorvelGitConflictOperation>)

class TestGitActions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void entries_data()
    {
        QTest::addColumn<bool>("repository");
        QTest::addColumn<bool>("helperAvailable");
        QTest::addColumn<QString>("helperVersion");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<std::optional<CorvelGitConflictOperation>>("conflict");
        QTest::addColumn<bool>("remote");
        QTest::addColumn<QStringList>("expected");

        const QString copy = QStringLiteral("Copy Repository URL [doc.on.doc]");
        const QStringList update{QStringLiteral("Update Helper for Branches and Pull… [arrow.down.app]"), QStringLiteral("—")};
        const QStringList branches{QStringLiteral("Switch Branch >"), QStringLiteral("Merge Branch >"),
                                   QStringLiteral("New Branch… [plus]"), QStringLiteral("—"),
                                   QStringLiteral("Fetch [arrow.down.circle]"), QStringLiteral("Pull [arrow.down]"),
                                   QStringLiteral("Pull with Rebase [arrow.triangle.swap]")};
        const auto tail = [&](bool remote, bool busy) {
            return kTail + QStringList{remote ? copy : copy + QStringLiteral(" (off)"), QStringLiteral("—"),
                                       busy ? QStringLiteral("Push… [arrow.up] (off)") : QStringLiteral("Push… [arrow.up]"),
                                       QStringLiteral("Refresh Git Status [arrow.clockwise]")};
        };
        const std::optional<CorvelGitConflictOperation> none;

        QTest::newRow("no repository") << false << true << "0.6.0" << false << none << false
                                       << QStringList{QStringLiteral("Create Local Git Repository… [plus.circle]")};
        QTest::newRow("no repository, busy") << false << true << "0.6.0" << true << none << false
                                             << QStringList{QStringLiteral("Create Local Git Repository… [plus.circle] (off)")};
        QTest::newRow("no helper") << true << false << "" << false << none << false << update + tail(false, false);
        QTest::newRow("helper 0.4.9") << true << true << "0.4.9" << false << none << true << update + tail(true, false);
        QTest::newRow("helper 0.10.0 (compared as numbers)")
            << true << true << "0.10.0" << false << none << true << branches + QStringList{QStringLiteral("—")} + tail(true, false);
        QTest::newRow("merge stopped on conflicts")
            << true << true << "0.5.0" << false << std::optional(CorvelGitConflictOperation::merge) << false
            << branches + QStringList{QStringLiteral("Abort Merge [xmark.circle]"), QStringLiteral("—")} + tail(false, false);
        QTest::newRow("rebase stopped on conflicts")
            << true << true << "0.5.0" << false << std::optional(CorvelGitConflictOperation::rebase) << false
            << branches + QStringList{QStringLiteral("Abort Rebase [xmark.circle]"), QStringLiteral("—")} + tail(false, false);
        QStringList busyBranches = branches;
        busyBranches[2] = QStringLiteral("New Branch… [plus] (off)");
        QTest::newRow("an operation runs") << true << true << "0.5.0" << true << none << true
                                           << busyBranches + QStringList{QStringLiteral("—")} + tail(true, true);
    }
    void entries()
    {
        QFETCH(bool, repository);
        QFETCH(bool, helperAvailable);
        QFETCH(QString, helperVersion);
        QFETCH(bool, busy);
        QFETCH(std::optional<CorvelGitConflictOperation>, conflict);
        QFETCH(bool, remote);
        QFETCH(QStringList, expected);

        WorkspaceFixture fixture;
        if (repository) {
            QDir().mkpath(fixture.path(QStringLiteral(".git")));
        }
        auto model = fixture.makeModel();
        setHelper(*model, helperAvailable, helperVersion.isEmpty() ? std::nullopt : std::optional(helperVersion));
        updateGit(*model, [&](CorvelWorkspaceVersionControlState& git) {
            git.gitOperationInProgress = busy;
            git.gitConflictOperation = conflict;
            git.gitRemoteURL = remote ? std::optional(QStringLiteral("https://example.com/a/b.git")) : std::nullopt;
            // Branches that fill both submenus.
            git.gitBranches = {branch(QStringLiteral("main"), true), branch(QStringLiteral("feature"))};
        });
        QCOMPARE(ToolbarTest::texts(CorvelToolbarMenus::gitActions(*model)), expected);
    }

    void aWorktreeFileCountsAsARepository()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral(".git"), "gitdir: /elsewhere/.git/worktrees/x\n");
        QVERIFY(CorvelGitRules::hasGitRepository(fixture.projectURL()));
        QVERIFY(!CorvelGitRules::hasGitRepository(QUrl::fromLocalFile(fixture.root())));
    }

    void branchSubmenus()
    {
        WorkspaceFixture fixture;
        ToolbarTest::RecordingHooks hooks;
        auto model = repositoryModel(fixture);
        updateGit(*model, [](CorvelWorkspaceVersionControlState& git) {
            git.gitBranches = {branch(QStringLiteral("feature")), branch(QStringLiteral("main"), true),
                               branch(QStringLiteral("origin/main"), false, true),
                               branch(QStringLiteral("origin/dev"), false, true)};
        });
        const QList<CorvelMenuRow> rows = CorvelToolbarMenus::gitActions(*model);
        const CorvelMenuRow* switching = ToolbarTest::find(rows, QStringLiteral("Switch Branch"));
        const CorvelMenuRow* merging = ToolbarTest::find(rows, QStringLiteral("Merge Branch"));
        QVERIFY(switching && merging);
        QCOMPARE(ToolbarTest::texts(switching->rows),
                 (QStringList{QStringLiteral("feature [arrow.triangle.branch]"), QStringLiteral("main [checkmark] (off)"),
                              QStringLiteral("—"), QStringLiteral("origin/main"), QStringLiteral("origin/dev")}));
        // The current branch is never offered for merging.
        QCOMPARE(ToolbarTest::texts(merging->rows),
                 (QStringList{QStringLiteral("feature"), QStringLiteral("origin/main"), QStringLiteral("origin/dev")}));

        QVERIFY(ToolbarTest::choose(switching->rows, QStringLiteral("origin/dev")));
        QVERIFY(ToolbarTest::choose(merging->rows, QStringLiteral("feature")));
        QCOMPARE(hooks.gitRequests,
                 (QList<Request>{Request{Request::Kind::switchBranch, QStringLiteral("Switching to origin/dev…"), true,
                                         branch(QStringLiteral("origin/dev"), false, true)},
                                 Request{Request::Kind::mergeBranch, QStringLiteral("Merging feature…"), true,
                                         branch(QStringLiteral("feature"))}}));

        // No branches: both submenus are empty, with no divider.
        updateGit(*model, [](CorvelWorkspaceVersionControlState& git) { git.gitBranches.clear(); });
        const QList<CorvelMenuRow> empty = CorvelToolbarMenus::gitActions(*model);
        QVERIFY(ToolbarTest::find(empty, QStringLiteral("Switch Branch"))->rows.isEmpty());
        QVERIFY(ToolbarTest::find(empty, QStringLiteral("Merge Branch"))->rows.isEmpty());
    }

    void operationsHandedOver_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<std::optional<CorvelGitConflictOperation>>("conflict");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<bool>("refresh");
        const std::optional<CorvelGitConflictOperation> none;
        QTest::newRow("fetch") << "Fetch" << none << int(Request::Kind::fetch) << "Fetching…" << false;
        QTest::newRow("pull") << "Pull" << none << int(Request::Kind::pull) << "Pulling…" << true;
        QTest::newRow("pull with rebase") << "Pull with Rebase" << none << int(Request::Kind::pullWithRebase)
                                          << "Pulling with rebase…" << true;
        QTest::newRow("push") << "Push…" << none << int(Request::Kind::push) << "Pushing…" << false;
        QTest::newRow("abort merge") << "Abort Merge" << std::optional(CorvelGitConflictOperation::merge)
                                     << int(Request::Kind::abortMerge) << "Aborting merge…" << true;
        QTest::newRow("abort rebase") << "Abort Rebase" << std::optional(CorvelGitConflictOperation::rebase)
                                      << int(Request::Kind::abortRebase) << "Aborting rebase…" << true;
    }
    void operationsHandedOver()
    {
        QFETCH(QString, entry);
        QFETCH(std::optional<CorvelGitConflictOperation>, conflict);
        QFETCH(int, kind);
        QFETCH(QString, progress);
        QFETCH(bool, refresh);
        WorkspaceFixture fixture;
        ToolbarTest::RecordingHooks hooks;
        auto model = repositoryModel(fixture);
        updateGit(*model, [&](CorvelWorkspaceVersionControlState& git) { git.gitConflictOperation = conflict; });
        QVERIFY(ToolbarTest::choose(CorvelToolbarMenus::gitActions(*model), entry));
        QCOMPARE(hooks.gitRequests,
                 (QList<Request>{Request{Request::Kind(kind), progress, refresh, std::nullopt}}));

        // While that operation runs, a second one is refused.
        updateGit(*model, [](CorvelWorkspaceVersionControlState& git) { git.gitOperationInProgress = true; });
        QVERIFY(ToolbarTest::choose(CorvelToolbarMenus::gitActions(*model), entry));
        QCOMPARE(hooks.gitRequests.size(), 1);
    }

    void initializingARepository()
    {
        WorkspaceFixture fixture;
        ToolbarTest::RecordingHooks hooks;
        auto model = fixture.makeModel();
        QVERIFY(ToolbarTest::choose(CorvelToolbarMenus::gitActions(*model), QStringLiteral("Create Local Git Repository…")));
        QCOMPARE(hooks.gitRequests, (QList<Request>{Request{Request::Kind::initializeRepository,
                                                            QStringLiteral("Initializing repository…"), false, std::nullopt}}));
    }

    void pullWithUnsavedEditsStopsAtTheSaveFirstRule()
    {
        WorkspaceFixture fixture;
        ToolbarTest::RecordingHooks hooks;
        fixture.write(QStringLiteral("main.py"), "print(1)\n");
        auto model = repositoryModel(fixture);
        WorkspaceFixture::openLoaded(*model, fixture.url(QStringLiteral("main.py")), QStringLiteral("print(1)\n"));
        model->editorContentDidChange(QStringLiteral("print(2)\n"), fixture.url(QStringLiteral("main.py")));
        QVERIFY(model->isDirty());
        const QList<CorvelMenuRow> rows = CorvelToolbarMenus::gitActions(*model);
        for (const QString& entry : {QStringLiteral("Pull"), QStringLiteral("Pull with Rebase")}) {
            model->setErrorMessage(std::nullopt);
            QVERIFY(ToolbarTest::choose(rows, entry));
            QCOMPARE(model->errorMessage(), std::optional(CorvelGitRules::saveFirstMessage));
        }
        updateGit(*model, [](CorvelWorkspaceVersionControlState& git) {
            git.gitBranches = {branch(QStringLiteral("main"), true), branch(QStringLiteral("feature"))};
        });
        QVERIFY(ToolbarTest::choose(CorvelToolbarMenus::gitActions(*model), QStringLiteral("feature")));
        QVERIFY(hooks.gitRequests.isEmpty());
        // Fetch leaves the working tree alone: unsaved edits do not stop it.
        QVERIFY(ToolbarTest::choose(rows, QStringLiteral("Fetch")));
        QCOMPARE(hooks.gitRequests.size(), 1);
    }

    void anOutdatedHelperAtChoiceAsksForItsUpdate()
    {
        WorkspaceFixture fixture;
        ToolbarTest::RecordingHooks hooks;
        auto model = repositoryModel(fixture);
        updateGit(*model, [](CorvelWorkspaceVersionControlState& git) {
            git.gitConflictOperation = CorvelGitConflictOperation::merge;
        });
        // Drawn with a ready helper, chosen after it went away.
        const QList<CorvelMenuRow> rows = CorvelToolbarMenus::gitActions(*model);
        setHelper(*model, true, QStringLiteral("0.4.2"));
        for (const QString& entry : {QStringLiteral("Fetch"), QStringLiteral("Pull"), QStringLiteral("Abort Merge"),
                                     QStringLiteral("New Branch…")}) {
            model->helperSetup().dismiss();
            QVERIFY(ToolbarTest::choose(rows, entry));
            QVERIFY2(model->helperSetup().state().presented, qPrintable(entry));
            QCOMPARE(model->helperSetup().state().requiredVersion, QStringLiteral("0.5.0"));
            QCOMPARE(model->git().state().gitStatus,
                     QStringLiteral("Update Corvel Helper to 0.5.0 for branch and pull operations."));
        }
        QVERIFY(!model->git().state().gitBranchCreationPresented);
        // Push does not ask for the helper's version.
        QVERIFY(ToolbarTest::choose(rows, QStringLiteral("Push…")));
        QCOMPARE(hooks.gitRequests, (QList<Request>{Request{Request::Kind::push, QStringLiteral("Pushing…"), false, std::nullopt}}));
    }

    void updateHelperAndNewBranch()
    {
        WorkspaceFixture fixture;
        ToolbarTest::RecordingHooks hooks;
        auto model = repositoryModel(fixture);
        updateGit(*model, [](CorvelWorkspaceVersionControlState& git) { git.newGitBranchName = QStringLiteral("old"); });
        QVERIFY(ToolbarTest::choose(CorvelToolbarMenus::gitActions(*model), QStringLiteral("New Branch…")));
        QCOMPARE(model->git().state().newGitBranchName, QString());
        QVERIFY(model->git().state().gitBranchCreationPresented);

        setHelper(*model, false, std::nullopt);
        QVERIFY(ToolbarTest::choose(CorvelToolbarMenus::gitActions(*model),
                                    QStringLiteral("Update Helper for Branches and Pull…")));
        QCOMPARE(model->helperSetup().state().requiredVersion, QStringLiteral("0.5.0"));
        QVERIFY(model->helperSetup().state().presented);
        QVERIFY(hooks.gitRequests.isEmpty());
    }

    void commitWindowAndGitLog()
    {
        WorkspaceFixture fixture;
        auto model = repositoryModel(fixture);
        for (const QString& entry : {QStringLiteral("Working Tree…"), QStringLiteral("Commit…")}) {
            model->showToolWindow(CorvelToolWindowID::project);
            QVERIFY(ToolbarTest::choose(CorvelToolbarMenus::gitActions(*model), entry));
            QCOMPARE(model->layout().leftTopTool, CorvelToolWindowID::commit);
        }
        const int refreshes = fixture.versionControl->statusRefreshes;
        QVERIFY(ToolbarTest::choose(CorvelToolbarMenus::gitActions(*model), QStringLiteral("Git Log")));
        QCOMPARE(fixture.versionControl->statusRefreshes, refreshes + 1);
        QCOMPARE(model->layout().resultsSurface, std::optional<CorvelResultsSurface>(CorvelResultsSurface::gitLog));
    }

    // The clipboard never receives the user name or token of an http(s) remote.
    void copyRepositoryURL_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("copied");
        QTest::newRow("token in https") << "https://ann:ghp_secret@github.com/ann/tool.git"
                                        << "https://github.com/ann/tool.git";
        QTest::newRow("token as user") << "https://ghp_secret@example.com/x/y" << "https://example.com/x/y";
        QTest::newRow("http with port") << "http://u:p@git.local:8080/r.git" << "http://git.local:8080/r.git";
        QTest::newRow("upper-case scheme") << "HTTPS://u:p@example.com/r" << "https://example.com/r";
        QTest::newRow("plain https kept") << "https://github.com/ann/tool.git" << "https://github.com/ann/tool.git";
        QTest::newRow("scp form kept") << "git@github.com:ann/tool.git" << "git@github.com:ann/tool.git";
        QTest::newRow("ssh kept") << "ssh://git@example.com/ann/tool.git" << "ssh://git@example.com/ann/tool.git";
    }
    void copyRepositoryURL()
    {
        QFETCH(QString, remote);
        QFETCH(QString, copied);
        WorkspaceFixture fixture;
        auto model = repositoryModel(fixture);
        updateGit(*model, [&](CorvelWorkspaceVersionControlState& git) { git.gitRemoteURL = remote; });
        CorvelPasteboard::clearContents();
        QVERIFY(ToolbarTest::choose(CorvelToolbarMenus::gitActions(*model), QStringLiteral("Copy Repository URL")));
        QCOMPARE(CorvelPasteboard::string(), copied);
        QCOMPARE(model->git().state().gitStatus, QStringLiteral("Repository URL copied"));
    }
};

CORVEL_TEST_CLASS(TestGitActions)
#include "tst_git_actions.moc"
