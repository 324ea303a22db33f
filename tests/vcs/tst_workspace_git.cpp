// A project window's Git through the real corvel-helper and real git: the
// status refresh and its summary, commit, discard, branches, merge
// conflicts, pull and the reload of open files, and the pure rules.
#include "CorvelControllerTestAccess.h"
#include "CorvelTest.h"

#include "CorvelCommitPanel.h"
#include "CorvelGitTestRepository.h"
#include "CorvelHelperSetupController.h"
#include "CorvelLocalHistoryStore.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelWorkspaceGit.h"
#include "CorvelXPCWire.h"
#include "WorkspaceTestSupport.h"

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;
namespace Repo = CorvelGitTestRepository;
using Git = CorvelWorkspaceGit;
using Change = CorvelExternalHelperClient::GitChange;

namespace {

const CorvelWorkspaceVersionControlState& stateOf(CorvelNativeWorkspaceModel& model)
{
    return model.git().state();
}

bool idle(CorvelNativeWorkspaceModel& model)
{
    return !stateOf(model).gitOperationInProgress && !stateOf(model).gitStatusRefreshing;
}

void supportBranches(CorvelNativeWorkspaceModel& model, const QString& version = u"0.5.1"_s)
{
    model.updateHelper([&](CorvelWorkspaceHelperState& helper) {
        helper.helperAvailable = true;
        helper.helperVersion = version;
    });
}

}  // namespace

class TestWorkspaceGit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        Repo::configure(m_folder.path());
        // The default socket (in the test's private runtime folder): the
        // model's own reads of HEAD's texts (the diff pane) reach it too.
        const QString socket = CorvelXPCWire::defaultSocketPath();
        QDir().mkpath(QFileInfo(socket).path());
        QFile::setPermissions(QFileInfo(socket).path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(Repo::startHelper(m_helper, QString::fromUtf8(CORVEL_HELPER_EXECUTABLE), socket));
        m_client = std::make_unique<CorvelExternalHelperClient>(socket);
        Git::setClient(m_client.get());
    }

    void cleanupTestCase()
    {
        Git::setClient(nullptr);
        m_client.reset();
        Repo::stopHelper(m_helper);
    }

    void headAndRemoteRules_data()
    {
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("branch");
        QTest::newRow("branch with slashes") << "ref: refs/heads/feature/login\n" << "feature/login";
        QTest::newRow("detached") << "0123456789abcdef0123456789abcdef01234567\n" << "0123456";
        QTest::newRow("a tag is not a branch") << "ref: refs/tags/release" << "ref: re";
    }
    void headAndRemoteRules()
    {
        QFETCH(QString, head);
        QTEST(Git::branchFromHead(head), "branch");
        QCOMPARE(Git::branchFromHead(std::nullopt), u"—"_s);
    }

    void remoteURL_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<std::optional<QString>>("url");
        QTest::newRow("origin wins wherever it stands")
            << "[remote \"upstream\"]\n\turl = A\n[remote \"origin\"]\n\turl = B\n" << std::optional<QString>(u"B"_s);
        QTest::newRow("first other remote") << "[remote \"upstream\"]\n url = A\n[remote \"fork\"]\n url = C\n"
                                           << std::optional<QString>(u"A"_s);
        QTest::newRow("outside remotes, empty, upper-case key")
            << "url = X\n[branch \"main\"]\n url = Y\n[remote \"origin\"]\n URL = Z\n url =\n url = \"Q\"\n"
            << std::optional<QString>(u"\"Q\""_s);
        QTest::newRow("none") << "[core]\n\tbare = false\n" << std::optional<QString>();
    }
    void remoteURL()
    {
        QFETCH(QString, config);
        QTEST(Git::remoteURLFromConfig(config), "url");
    }

    void summary()
    {
        QCOMPARE(Git::statusSummary(1, 4), u"Resolve 1 conflicted file before committing"_s);
        QCOMPARE(Git::statusSummary(3, 3), u"Resolve 3 conflicted files before committing"_s);
        QCOMPARE(Git::statusSummary(0, 1), u"1 changed file"_s);
        QCOMPARE(Git::statusSummary(0, 2), u"2 changed files"_s);
        QCOMPARE(Git::statusSummary(0, 0), u"Working tree clean"_s);
    }

    // The status read from a real repository: selection of what is staged,
    // conflicts never selected, the branch and the remote from ".git".
    void statusRefresh()
    {
        WorkspaceFixture fixture;
        Git::install();
        const QString repo = fixture.projectPath();
        QVERIFY(Repo::makeRepository(repo, {{u"a.py"_s, "a\n"_ba}, {u"b.py"_s, "b\n"_ba}}));
        Repo::git(repo, {u"remote"_s, u"add"_s, u"origin"_s, u"https://user:secret@example.invalid/r.git"_s});
        Repo::writeFile(repo + u"/a.py"_s, "a2\n");
        Repo::git(repo, {u"add"_s, u"a.py"_s});
        Repo::writeFile(repo + u"/b.py"_s, "b2\n");
        Repo::writeFile(repo + u"/c.py"_s, "c\n");
        auto model = fixture.makeModel();
        QTRY_VERIFY_WITH_TIMEOUT(stateOf(*model).gitChanges.size() == 3 && idle(*model), 15000);
        QCOMPARE(stateOf(*model).gitChanges, (QList<Change>{{u"M "_s, u"a.py"_s, {}}, {u" M"_s, u"b.py"_s, {}},
                                                             {u"??"_s, u"c.py"_s, {}}}));
        QCOMPARE(stateOf(*model).selectedGitPaths, QSet<QString>{u"a.py"_s});
        QCOMPARE(stateOf(*model).gitStatus, u"3 changed files"_s);
        QCOMPARE(stateOf(*model).gitBranch, u"main"_s);
        QCOMPARE(stateOf(*model).gitRemoteURL, std::optional<QString>(u"https://user:secret@example.invalid/r.git"_s));
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(*model).gitCommits.size(), 1, 10000);

        // A path ticked by the user stays ticked while it is still listed.
        model->git().setGitPathSelected(u"b.py"_s, true);
        QFile::remove(repo + u"/c.py"_s);
        // Three requests while one runs give exactly one more refresh.
        model->git().refreshGitStatus();
        model->git().refreshGitStatus();
        model->git().refreshGitStatus();
        QVERIFY(stateOf(*model).gitStatusRefreshing);
        QTRY_VERIFY_WITH_TIMEOUT(idle(*model), 15000);
        QCOMPARE(stateOf(*model).selectedGitPaths, (QSet<QString>{u"a.py"_s, u"b.py"_s}));
        QCOMPARE(stateOf(*model).gitStatus, u"2 changed files"_s);
    }

    void notARepository()
    {
        WorkspaceFixture fixture;
        Git::install();
        auto model = fixture.makeModel();
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(*model).gitStatus, Git::notARepository, 10000);
        supportBranches(*model);
        Git::of(*model)->refreshGitBranches();
        QVERIFY(stateOf(*model).gitBranches.isEmpty());
        // The Git Log shown asks for the history: outside a repository that
        // keeps saying so, not Git's error (under which the panels offer a push).
        QCoro::waitFor(model->git().loadGitLog());
        QCOMPARE(stateOf(*model).gitStatus, Git::notARepository);
        QVERIFY(stateOf(*model).gitCommits.isEmpty());
        // "Start a local repository": the first refresh replaces the progress text.
        Git::of(*model)->initializeFromPanel();
        QCOMPARE(stateOf(*model).gitStatus, u"Initializing repository…"_s);
        QTRY_VERIFY_WITH_TIMEOUT(idle(*model) && stateOf(*model).gitStatus == u"Working tree clean"_s, 15000);
        QVERIFY(QFileInfo(fixture.path(u".git"_s)).isDir());
        // An empty repository has an empty history, not an error.
        QTRY_VERIFY_WITH_TIMEOUT(idle(*model), 10000);
        QCOMPARE(stateOf(*model).gitStatus, u"Working tree clean"_s);
    }

    // Ticking and unticking become stage and unstage; then the commit.
    void commitTheTickedFiles()
    {
        WorkspaceFixture fixture;
        Git::install();
        const QString repo = fixture.projectPath();
        QVERIFY(Repo::makeRepository(repo, {{u"a.py"_s, "a\n"_ba}, {u"b.py"_s, "b\n"_ba}}));
        Repo::writeFile(repo + u"/b.py"_s, "b2\n");
        Repo::git(repo, {u"add"_s, u"b.py"_s});
        Repo::writeFile(repo + u"/new.py"_s, "n\n");
        auto model = fixture.makeModel();
        QTRY_VERIFY_WITH_TIMEOUT(stateOf(*model).gitChanges.size() == 2 && idle(*model), 15000);
        Git& git = *Git::of(*model);
        model->git().setGitPathSelected(u"new.py"_s, true);
        model->git().setGitPathSelected(u"b.py"_s, false);
        updateGit(*model, [](CorvelWorkspaceVersionControlState& state) { state.gitCommitMessage = u"  "_s; });
        git.commitGitChanges();
        QTRY_VERIFY_WITH_TIMEOUT(idle(*model), 15000);
        QCOMPARE(stateOf(*model).gitStatus, u"Enter a commit message first."_s);
        QCOMPARE(stateOf(*model).gitCommitMessage, u"  "_s);

        updateGit(*model, [](CorvelWorkspaceVersionControlState& state) { state.gitCommitMessage = u"Add new"_s; });
        git.commitGitChanges();
        QCOMPARE(stateOf(*model).gitStatus, u"Creating commit…"_s);
        QTRY_VERIFY_WITH_TIMEOUT(idle(*model) && stateOf(*model).gitStatus == u"1 changed file"_s, 15000);
        QCOMPARE(Repo::git(repo, {u"log"_s, u"-1"_s, u"--format=%s"_s, u"--name-only"_s}).standardOutput,
                 "Add new\n\nnew.py\n"_ba);
        QCOMPARE(stateOf(*model).gitChanges, (QList<Change>{{u" M"_s, u"b.py"_s, {}}}));
        QVERIFY(stateOf(*model).gitCommitMessage.isEmpty());
        QVERIFY(stateOf(*model).selectedGitPaths.isEmpty());

        // Amend with nothing ticked.
        updateGit(*model, [](CorvelWorkspaceVersionControlState& state) {
            state.gitCommitMessage = u"Add new, amended"_s;
            state.gitAmend = true;
        });
        git.commitGitChanges();
        QCOMPARE(stateOf(*model).gitStatus, u"Amending commit…"_s);
        QTRY_VERIFY_WITH_TIMEOUT(idle(*model) && !stateOf(*model).gitAmend, 15000);
        QCOMPARE(Repo::git(repo, {u"log"_s, u"--format=%s"_s}).standardOutput, "Add new, amended\nfirst\n"_ba);
    }

    // A discard re-reads the open files: the selected one shows the disk
    // text and is clean; a discarded new file is closed.
    void discardReloadsOpenFiles()
    {
        WorkspaceFixture fixture;
        Git::install();
        const QString repo = fixture.projectPath();
        QVERIFY(Repo::makeRepository(repo, {{u"a.py"_s, "a\n"_ba}}));
        Repo::writeFile(repo + u"/new.py"_s, "n\n");
        Repo::git(repo, {u"add"_s, u"new.py"_s});
        ShownFile shown = showFile(fixture, u"a.py"_s, "changed\n", u"changed, edited\n"_s);
        CorvelNativeWorkspaceModel& model = *shown.model;
        model.openFile(fixture.url(u"new.py"_s));
        model.openFile(shown.url);
        QTRY_VERIFY_WITH_TIMEOUT(stateOf(model).gitChanges.size() == 2 && idle(model), 15000);
        QVERIFY(model.isDirty());
        const int revision = model.editor().editorRevision;
        model.git().discardGitChanges(u"a.py"_s, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(idle(model) && stateOf(model).gitChanges.size() == 1, 15000);
        QCOMPARE(fixture.read(u"a.py"_s), "a\n"_ba);
        QVERIFY(!model.isDirty());
        QVERIFY(model.editor().editorRevision > revision);
        model.git().discardGitChanges(u"new.py"_s, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(idle(model) && stateOf(model).gitChanges.isEmpty(), 15000);
        QVERIFY(!model.documents().openFiles.contains(fixture.url(u"new.py"_s)));
        QCOMPARE(stateOf(model).gitStatus, u"Working tree clean"_s);
    }

    // Branches through the toolbar's runner; a merge stopping on two
    // conflicts, marking one resolved, aborting; the save-first rule.
    void branchesAndConflicts()
    {
        WorkspaceFixture fixture;
        Git::install();
        const QString repo = fixture.projectPath();
        QVERIFY(Repo::makeRepository(repo, {{u"a.py"_s, "a\n"_ba}, {u"b.py"_s, "b\n"_ba}}));
        Repo::git(repo, {u"switch"_s, u"-q"_s, u"-c"_s, u"other"_s});
        Repo::writeFile(repo + u"/a.py"_s, "other\n");
        Repo::writeFile(repo + u"/b.py"_s, "other\n");
        Repo::git(repo, {u"commit"_s, u"-q"_s, u"-am"_s, u"other"_s});
        Repo::git(repo, {u"switch"_s, u"-q"_s, u"main"_s});
        Repo::writeFile(repo + u"/a.py"_s, "mine\n");
        Repo::writeFile(repo + u"/b.py"_s, "mine\n");
        Repo::git(repo, {u"commit"_s, u"-q"_s, u"-am"_s, u"mine"_s});
        auto model = fixture.makeModel();
        supportBranches(*model, u"0.10.1"_s);
        model->git().refreshGitStatus();
        QTRY_VERIFY_WITH_TIMEOUT(stateOf(*model).gitBranches.size() == 2 && idle(*model), 15000);
        Git& git = *Git::of(*model);
        const auto other = stateOf(*model).gitBranches.at(1);
        QCOMPARE(other.name, u"other"_s);

        git.mergeGitBranch(other);
        QCOMPARE(stateOf(*model).gitStatus, u"Merging other…"_s);
        QTRY_VERIFY_WITH_TIMEOUT(idle(*model), 15000);
        QCOMPARE(stateOf(*model).gitConflictPaths, (QStringList{u"a.py"_s, u"b.py"_s}));
        QCOMPARE(stateOf(*model).gitConflictOperation, std::optional(CorvelGitConflictOperation::merge));
        QCOMPARE(stateOf(*model).gitStatus, u"Resolve 2 conflicted files before committing"_s);
        QCOMPARE(model->layout().leftTopTool, CorvelToolWindowID::commit);
        git.commitGitChanges();
        QCOMPARE(stateOf(*model).gitStatus, u"Resolve conflicts before committing"_s);

        Repo::writeFile(repo + u"/a.py"_s, "resolved\n");
        git.markGitConflictResolved(u"a.py"_s);
        QCOMPARE(stateOf(*model).gitStatus, u"Marking a.py resolved…"_s);
        QTRY_VERIFY_WITH_TIMEOUT(idle(*model), 15000);
        QCOMPARE(stateOf(*model).gitStatus, u"Marked a.py resolved"_s);
        QCOMPARE(stateOf(*model).gitConflictPaths, QStringList{u"b.py"_s});
        git.markGitConflictResolved(u"c.py"_s);
        QVERIFY(!stateOf(*model).gitOperationInProgress);

        git.abortConflictOperation();
        QCOMPARE(stateOf(*model).gitStatus, u"Aborting merge…"_s);
        QTRY_VERIFY_WITH_TIMEOUT(idle(*model) && stateOf(*model).gitStatus == u"Working tree clean"_s, 15000);
        QVERIFY(stateOf(*model).gitConflictPaths.isEmpty());
        QCOMPARE(fixture.read(u"a.py"_s), "mine\n"_ba);

        // Switching with the toolbar's runner: the local branch, HEAD attached.
        model->setDirty(true);
        git.switchGitBranch(other);
        QCOMPARE(model->errorMessage(), std::optional<QString>(u"Save the active file before changing the Git working tree."_s));
        model->setErrorMessage(std::nullopt);
        model->setDirty(false);
        CorvelWorkspaceToolbarHooks::installed().runGitOperation(
            *model, CorvelGitOperationRequest{CorvelGitOperationRequest::Kind::switchBranch, u"Switching to other…"_s,
                                              true, other});
        QTRY_VERIFY_WITH_TIMEOUT(idle(*model) && stateOf(*model).gitBranch == u"other"_s, 15000);
        QCOMPARE(Repo::git(repo, {u"symbolic-ref"_s, u"HEAD"_s}).standardOutput, "refs/heads/other\n"_ba);

        // A new branch from the prompt, its name trimmed.
        updateGit(*model, [](CorvelWorkspaceVersionControlState& state) {
            state.newGitBranchName = u"  feature/x  "_s;
            state.gitBranchCreationPresented = true;
        });
        model->git().createGitBranch();
        QVERIFY(!stateOf(*model).gitBranchCreationPresented);
        QCOMPARE(stateOf(*model).gitStatus, u"Creating feature/x…"_s);
        QTRY_VERIFY_WITH_TIMEOUT(idle(*model) && stateOf(*model).gitBranch == u"feature/x"_s, 15000);

        // Too old a helper: the set-up opens and nothing runs.
        supportBranches(*model, u"0.4.9"_s);
        git.mergeGitBranch(other);
        QVERIFY(model->helperSetup().state().presented);
        QCOMPARE(stateOf(*model).gitStatus, u"Update Corvel Helper to 0.5.0 for branch and pull operations."_s);
        QVERIFY(!stateOf(*model).gitOperationInProgress);
        // The branch prompt is checked before it closes: it stays open with
        // its name, and the version comes before the unsaved edits.
        model->helperSetup().dismiss();
        updateGit(*model, [](CorvelWorkspaceVersionControlState& state) {
            state.newGitBranchName = u"later"_s;
            state.gitBranchCreationPresented = true;
            state.gitStatus.clear();
        });
        model->setDirty(true);
        model->git().createGitBranch();
        QVERIFY(stateOf(*model).gitBranchCreationPresented);
        QCOMPARE(stateOf(*model).newGitBranchName, u"later"_s);
        QVERIFY(model->helperSetup().state().presented);
        QCOMPARE(stateOf(*model).gitStatus, u"Update Corvel Helper to 0.5.0 for branch and pull operations."_s);
        QCOMPARE(model->errorMessage(), std::optional<QString>());
        QVERIFY(!stateOf(*model).gitOperationInProgress);
        supportBranches(*model);
        model->git().createGitBranch();
        QVERIFY(stateOf(*model).gitBranchCreationPresented);
        QCOMPARE(model->errorMessage(), std::optional<QString>(u"Save the active file before changing the Git working tree."_s));
        QVERIFY(!stateOf(*model).gitOperationInProgress);
        model->setDirty(false);
        QCOMPARE(Repo::git(repo, {u"branch"_s, u"--list"_s, u"later"_s}).standardOutput, QByteArray());
    }

    // A pull that changes the open file: reloaded when clean, the prompt
    // when edited; a pull that fails shows git's text after the refresh.
    void pullReloadsOrAsks()
    {
        WorkspaceFixture fixture;
        Git::install();
        const QString bare = m_folder.filePath(u"pull.git"_s);
        const QString seed = m_folder.filePath(u"pull-seed"_s);
        QVERIFY(Repo::makeRepository(seed, {{u"a.py"_s, "a\n"_ba}, {u"b.py"_s, "b\n"_ba}}));
        Repo::git(m_folder.path(), {u"clone"_s, u"-q"_s, u"--bare"_s, seed, bare});
        QDir(fixture.projectPath()).removeRecursively();
        Repo::git(m_folder.path(), {u"clone"_s, u"-q"_s, u"file://"_s + bare, fixture.projectPath()});
        const auto theirCommit = [&](const QString& file, const QByteArray& text) {
            Repo::writeFile(seed + u'/' + file, text);
            Repo::git(seed, {u"commit"_s, u"-q"_s, u"-am"_s, u"theirs"_s});
            Repo::git(seed, {u"push"_s, u"-q"_s, bare, u"main"_s});
        };
        theirCommit(u"a.py"_s, "their a\n");
        ShownFile shown = showFile(fixture, u"a.py"_s, "a\n", u"a\n"_s);
        CorvelNativeWorkspaceModel& model = *shown.model;
        supportBranches(model);
        QTRY_VERIFY_WITH_TIMEOUT(idle(model) && stateOf(model).gitStatus == u"Working tree clean"_s, 15000);
        const int revision = model.editor().editorRevision;
        CorvelWorkspaceToolbarHooks::installed().runGitOperation(
            model, CorvelGitOperationRequest{CorvelGitOperationRequest::Kind::pull, u"Pulling…"_s, true, std::nullopt});
        QTRY_VERIFY_WITH_TIMEOUT(idle(model) && fixture.read(u"a.py"_s) == "their a\n", 15000);
        QVERIFY(model.editor().editorRevision > revision);
        QVERIFY(!model.isDirty());
        QVERIFY(!model.prompts().gitFileReloadConflictURL);

        // Edited while Git writes the very same text: keeping the edits leaves the file clean.
        theirCommit(u"a.py"_s, "edited\n");
        shown.editor->content = u"edited\n"_s;
        model.editorContentDidChange(u"edited\n"_s, shown.url);
        QVERIFY(model.isDirty());
        CorvelWorkspaceToolbarHooks::installed().runGitOperation(
            model, CorvelGitOperationRequest{CorvelGitOperationRequest::Kind::pullWithRebase, u"Pulling with rebase…"_s,
                                             true, std::nullopt});
        QTRY_VERIFY_WITH_TIMEOUT(idle(model) && fixture.read(u"a.py"_s) == "edited\n", 15000);
        QCOMPARE(model.prompts().gitFileReloadConflictURL, std::optional<QUrl>(shown.url));
        model.keepEditorChangesAfterGitReload();
        QVERIFY(!model.prompts().gitFileReloadConflictURL);
        QTRY_VERIFY(!model.isDirty());

        // Git refuses (a local change would be overwritten): its text stays.
        theirCommit(u"b.py"_s, "their b again\n");
        Repo::writeFile(fixture.path(u"b.py"_s), "local\n");
        CorvelWorkspaceToolbarHooks::installed().runGitOperation(
            model, CorvelGitOperationRequest{CorvelGitOperationRequest::Kind::pull, u"Pulling…"_s, true, std::nullopt});
        QTRY_VERIFY_WITH_TIMEOUT(idle(model), 15000);
        QVERIFY2(stateOf(model).gitStatus.contains(u"b.py"_s), qPrintable(stateOf(model).gitStatus));
        QVERIFY(stateOf(model).gitStatus != u"1 changed file"_s);
    }

    // A failure's status line and the whole text beside it.
    void readableFailures_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("details");
        QTest::newRow("one line stays as it is") << u"Enter a commit message first."_s
                                                 << u"Enter a commit message first."_s << false;
        QTest::newRow("a rejected push")
            << u"To /r.git\n ! [rejected]        main -> main (fetch first)\nerror: failed to push some refs to '/r.git'\n"
               "hint: Updates were rejected because the remote contains work that you do\n"_s
            << u"Push rejected: the remote branch has commits that are not here yet. Pull, then push again."_s << true;
        QTest::newRow("Git's sentence with the files it names")
            << u"error: Your local changes to the following files would be overwritten by merge:\n\tb.py\n\tc.py\n"
               "Please commit your changes or stash them before you merge.\nAborting\n"_s
            << u"Your local changes to the following files would be overwritten by merge: b.py, c.py"_s << true;
        QTest::newRow("a fatal line after others")
            << u"Cloning…\nfatal: could not read Username for 'https://host': terminal prompts disabled\n"_s
            << u"Could not read Username for 'https://host': terminal prompts disabled"_s << true;
        QTest::newRow("no sentence of Git's: the first line")
            << u"first line\nsecond line\n"_s << u"first line"_s << true;
    }
    void readableFailures()
    {
        QFETCH(QString, text);
        QFETCH(QString, summary);
        QFETCH(bool, details);
        const Git::ReadableFailure readable = Git::readableFailure(text);
        QCOMPARE(readable.summary, summary);
        QCOMPARE(readable.details, details ? text.trimmed() : QString());
    }

    // A rebase, merge or cherry-pick stopped on conflicts: the conflicts
    // resolved and marked, the banner stays and the commit panel continues
    // the operation with its message until it ends; a rebase that stops
    // again on its next commit shows the new conflicts. The toolbar names
    // the branch being rebased.
    void stoppedOperationsContinue_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("pull with rebase") << u"rebase"_s;
        QTest::newRow("merge") << u"merge"_s;
        QTest::newRow("cherry-pick") << u"cherry-pick"_s;
    }
    void stoppedOperationsContinue()
    {
        QFETCH(QString, kind);
        WorkspaceFixture fixture;
        Git::install();
        const QString repo = fixture.projectPath();
        const QString seed = m_folder.filePath(u"stopped-seed-"_s + kind);
        const QString bare = m_folder.filePath(u"stopped-"_s + kind + u".git"_s);
        QVERIFY(Repo::makeRepository(seed, {{u"a.py"_s, "a\n"_ba}, {u"b.py"_s, "b\n"_ba}}));
        Repo::git(m_folder.path(), {u"clone"_s, u"-q"_s, u"--bare"_s, seed, bare});
        QDir(repo).removeRecursively();
        Repo::git(m_folder.path(), {u"clone"_s, u"-q"_s, u"file://"_s + bare, repo});
        // Theirs upstream and on a branch; two commits of mine on main, each
        // meeting theirs in a.py.
        Repo::writeFile(seed + u"/a.py"_s, "theirs\n");
        Repo::git(seed, {u"commit"_s, u"-q"_s, u"-am"_s, u"theirs"_s});
        Repo::git(seed, {u"push"_s, u"-q"_s, bare, u"main"_s});
        Repo::git(repo, {u"fetch"_s, u"-q"_s});
        Repo::git(repo, {u"branch"_s, u"-q"_s, u"other"_s, u"origin/main"_s});
        Repo::writeFile(repo + u"/a.py"_s, "mine\n");
        Repo::git(repo, {u"commit"_s, u"-q"_s, u"-am"_s, u"mine"_s});
        Repo::writeFile(repo + u"/a.py"_s, "mine again\n");
        Repo::git(repo, {u"commit"_s, u"-q"_s, u"-am"_s, u"mine again"_s});
        const QByteArray mainBefore = Repo::git(repo, {u"rev-parse"_s, u"main"_s}).standardOutput.trimmed();
        const QByteArray theirs = Repo::git(repo, {u"rev-parse"_s, u"origin/main"_s}).standardOutput.trimmed();

        auto model = fixture.makeModel();
        supportBranches(*model);
        model->git().refreshGitStatus();
        QTRY_VERIFY_WITH_TIMEOUT(idle(*model) && stateOf(*model).gitBranches.size() >= 2, 15000);
        Git& git = *Git::of(*model);
        CorvelCommitPanel panel(*model, CorvelInk{});
        const auto operation = kind == u"rebase"_s  ? CorvelGitConflictOperation::rebase
                               : kind == u"merge"_s ? CorvelGitConflictOperation::merge
                                                    : CorvelGitConflictOperation::cherryPick;
        if (kind == u"rebase"_s) {
            CorvelWorkspaceToolbarHooks::installed().runGitOperation(
                *model, CorvelGitOperationRequest{CorvelGitOperationRequest::Kind::pullWithRebase,
                                                  u"Pulling with rebase…"_s, true, std::nullopt});
        } else if (kind == u"merge"_s) {
            const auto branches = stateOf(*model).gitBranches;
            const auto other = std::find_if(branches.cbegin(), branches.cend(),
                                            [](const auto& branch) { return branch.name == u"other"_s; });
            QVERIFY(other != branches.cend());
            git.mergeGitBranch(*other);
        } else {
            // No window action starts one; the status finds it.
            QVERIFY(Repo::git(repo, {u"cherry-pick"_s, u"other"_s}).exitCode != 0);
            model->git().refreshGitStatus();
        }
        QTRY_VERIFY_WITH_TIMEOUT(idle(*model) && stateOf(*model).gitConflictPaths == QStringList{u"a.py"_s}, 15000);
        QCOMPARE(stateOf(*model).gitConflictOperation, std::optional(operation));
        if (kind == u"rebase"_s) {
            QCOMPARE(stateOf(*model).gitBranch, u"main"_s);
        }
        QVERIFY(panel.banner()->isVisibleTo(&panel));
        QVERIFY(!panel.commitButton()->isEnabled());

        // Resolved and marked: the operation waits to be continued.
        const auto resolveAndMark = [&](const QByteArray& text) {
            Repo::writeFile(repo + u"/a.py"_s, text);
            git.markGitConflictResolved(u"a.py"_s);
            QTRY_VERIFY_WITH_TIMEOUT(idle(*model) && stateOf(*model).gitConflictPaths.isEmpty(), 15000);
        };
        resolveAndMark("resolved\n");
        QCOMPARE(stateOf(*model).gitConflictOperation, std::optional(operation));
        QVERIFY(panel.banner()->isVisibleTo(&panel));
        QVERIFY(panel.banner()->hint()->isVisibleTo(&panel));
        QCOMPARE(panel.banner()->abortButton()->text(), u"Abort "_s + CorvelGitConflictOperations::title(operation));
        QVERIFY(panel.showsCommitForm());
        QCOMPARE(panel.commitButton()->text(), u"Continue "_s + CorvelGitConflictOperations::title(operation));
        QVERIFY(panel.commitButton()->isEnabled());
        if (kind == u"rebase"_s) {
            QCOMPARE(stateOf(*model).gitBranch, u"main"_s);
            // The commit being replayed offers its message.
            QCOMPARE(stateOf(*model).gitCommitMessage, u"mine"_s);
        }

        updateGit(*model, [](CorvelWorkspaceVersionControlState& state) {
            state.gitCommitMessage = u"Mine, on top of theirs"_s;
        });
        panel.commitButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(idle(*model), 30000);
        if (kind == u"rebase"_s) {
            // Its second commit meets the resolution: stopped again.
            QTRY_VERIFY_WITH_TIMEOUT(idle(*model) && stateOf(*model).gitConflictPaths == QStringList{u"a.py"_s}, 15000);
            QCOMPARE(stateOf(*model).gitConflictOperation, std::optional(CorvelGitConflictOperation::rebase));
            QVERIFY(panel.banner()->isVisibleTo(&panel));
            QCOMPARE(stateOf(*model).gitBranch, u"main"_s);
            resolveAndMark("resolved again\n");
            QCOMPARE(stateOf(*model).gitCommitMessage, u"mine again"_s);
            panel.commitButton()->click();
            QTRY_VERIFY_WITH_TIMEOUT(idle(*model), 30000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(idle(*model) && !stateOf(*model).gitConflictOperation, 15000);
        QVERIFY(stateOf(*model).gitConflictPaths.isEmpty());
        QVERIFY(!panel.banner()->isVisibleTo(&panel));
        QCOMPARE(stateOf(*model).gitBranch, u"main"_s);
        QCOMPARE(stateOf(*model).gitStatus, u"Working tree clean"_s);

        // The branch itself moved on, attached, and the operation is over.
        QCOMPARE(Repo::git(repo, {u"symbolic-ref"_s, u"HEAD"_s}).standardOutput, "refs/heads/main\n"_ba);
        QCOMPARE(Repo::git(repo, {u"status"_s, u"--porcelain"_s}).standardOutput, QByteArray());
        const QByteArray subjects =
            Repo::git(repo, {u"log"_s, u"--format=%s"_s, u"-3"_s, u"main"_s}).standardOutput;
        const QByteArray parents = Repo::git(repo, {u"log"_s, u"--format=%P"_s, u"-1"_s, u"main"_s}).standardOutput.trimmed();
        if (kind == u"rebase"_s) {
            QCOMPARE(subjects, "mine again\nMine, on top of theirs\ntheirs\n"_ba);
            QCOMPARE(Repo::git(repo, {u"rev-parse"_s, u"main~2"_s}).standardOutput.trimmed(), theirs);
            QCOMPARE(fixture.read(u"a.py"_s), "resolved again\n"_ba);
        } else if (kind == u"merge"_s) {
            QCOMPARE(subjects.split('\n').first(), "Mine, on top of theirs"_ba);
            QCOMPARE(parents, mainBefore + ' ' + theirs);
            QCOMPARE(fixture.read(u"a.py"_s), "resolved\n"_ba);
        } else {
            QCOMPARE(subjects.split('\n').first(), "Mine, on top of theirs"_ba);
            QCOMPARE(parents, mainBefore);
            QCOMPARE(fixture.read(u"a.py"_s), "resolved\n"_ba);
        }
        QVERIFY(stateOf(*model).gitCommitMessage.isEmpty());
    }

    // Abort is offered as long as the operation lasts, also with its
    // conflicts resolved, and ends it.
    void abortAfterResolving()
    {
        WorkspaceFixture fixture;
        Git::install();
        const QString repo = fixture.projectPath();
        QVERIFY(Repo::makeRepository(repo, {{u"a.py"_s, "a\n"_ba}}));
        Repo::git(repo, {u"switch"_s, u"-q"_s, u"-c"_s, u"other"_s});
        Repo::writeFile(repo + u"/a.py"_s, "other\n");
        Repo::git(repo, {u"commit"_s, u"-q"_s, u"-am"_s, u"other"_s});
        Repo::git(repo, {u"switch"_s, u"-q"_s, u"main"_s});
        Repo::writeFile(repo + u"/a.py"_s, "mine\n");
        Repo::git(repo, {u"commit"_s, u"-q"_s, u"-am"_s, u"mine"_s});
        QVERIFY(Repo::git(repo, {u"cherry-pick"_s, u"other"_s}).exitCode != 0);
        auto model = fixture.makeModel();
        supportBranches(*model);
        model->git().refreshGitStatus();
        QTRY_VERIFY_WITH_TIMEOUT(idle(*model) && !stateOf(*model).gitConflictPaths.isEmpty(), 15000);
        Git& git = *Git::of(*model);
        Repo::writeFile(repo + u"/a.py"_s, "resolved\n");
        git.markGitConflictResolved(u"a.py"_s);
        QTRY_VERIFY_WITH_TIMEOUT(idle(*model) && stateOf(*model).gitConflictPaths.isEmpty(), 15000);
        QCOMPARE(stateOf(*model).gitConflictOperation, std::optional(CorvelGitConflictOperation::cherryPick));
        git.abortConflictOperation();
        QCOMPARE(stateOf(*model).gitStatus, u"Aborting cherry-pick…"_s);
        QTRY_VERIFY_WITH_TIMEOUT(idle(*model) && stateOf(*model).gitStatus == u"Working tree clean"_s, 15000);
        QVERIFY(!stateOf(*model).gitConflictOperation);
        QCOMPARE(fixture.read(u"a.py"_s), "mine\n"_ba);
    }

    // A push the remote rejects: the status line says what happened and
    // what to do; the whole of Git's text stands readable beside it.
    void rejectedPushReadsPlainly()
    {
        WorkspaceFixture fixture;
        Git::install();
        const QString bare = m_folder.filePath(u"rejected.git"_s);
        const QString seed = m_folder.filePath(u"rejected-seed"_s);
        QVERIFY(Repo::makeRepository(seed, {{u"a.py"_s, "a\n"_ba}}));
        Repo::git(m_folder.path(), {u"clone"_s, u"-q"_s, u"--bare"_s, seed, bare});
        QDir(fixture.projectPath()).removeRecursively();
        Repo::git(m_folder.path(), {u"clone"_s, u"-q"_s, u"file://"_s + bare, fixture.projectPath()});
        Repo::writeFile(seed + u"/b.py"_s, "theirs\n");
        Repo::git(seed, {u"add"_s, u"b.py"_s});
        Repo::git(seed, {u"commit"_s, u"-q"_s, u"-m"_s, u"theirs"_s});
        Repo::git(seed, {u"push"_s, u"-q"_s, bare, u"main"_s});
        Repo::writeFile(fixture.path(u"c.py"_s), "mine\n");
        Repo::git(fixture.projectPath(), {u"add"_s, u"c.py"_s});
        Repo::git(fixture.projectPath(), {u"commit"_s, u"-q"_s, u"-m"_s, u"mine"_s});
        Repo::writeFile(fixture.path(u"d.py"_s), "pending\n");
        auto model = fixture.makeModel();
        QTRY_VERIFY_WITH_TIMEOUT(idle(*model) && stateOf(*model).gitChanges.size() == 1, 15000);
        CorvelCommitPanel panel(*model, CorvelInk{});
        Git::of(*model)->pushFromPanel();
        QTRY_VERIFY_WITH_TIMEOUT(idle(*model) && stateOf(*model).gitStatus != u"Pushing…"_s, 30000);
        const QString status = stateOf(*model).gitStatus;
        QCOMPARE(status, u"Push rejected: the remote branch has commits that are not here yet. Pull, then push again."_s);
        QCOMPARE(panel.statusText()->text(), status);
        const QString details = panel.failureDetails()->text();
        QVERIFY(panel.failureDetails()->isVisibleTo(&panel));
        QVERIFY2(details.contains(u"[rejected]"_s) && details.contains(u"main -> main"_s) && details.contains(u"hint:"_s),
                 qPrintable(details));
        QVERIFY(panel.failureDetails()->wordWrap());
        // The next operation starts without the old text.
        Git::of(*model)->pushFromPanel();
        QVERIFY(!panel.failureDetails()->isVisibleTo(&panel));
        QTRY_VERIFY_WITH_TIMEOUT(idle(*model), 30000);
    }

    // Views that show what Git changes follow it: the open diff after a
    // commit of its file, the Local History's current text after a discard,
    // the log's details after a branch switch; and the change list after a
    // Local History restore made the file equal to HEAD.
    void viewsFollowWhatGitChanged()
    {
        WorkspaceFixture fixture;
        Git::install();
        const QString repo = fixture.projectPath();
        QVERIFY(Repo::makeRepository(repo, {{u"a.py"_s, "a\n"_ba}, {u"b.py"_s, "b\n"_ba}}));
        Repo::git(repo, {u"switch"_s, u"-q"_s, u"-c"_s, u"other"_s});
        Repo::git(repo, {u"switch"_s, u"-q"_s, u"main"_s});
        Repo::writeFile(repo + u"/b.py"_s, "b on main\n");
        Repo::git(repo, {u"commit"_s, u"-q"_s, u"-am"_s, u"main only"_s});
        ShownFile shown = showFile(fixture, u"a.py"_s, "a\nmore\n", u"a\nmore\n"_s);
        CorvelNativeWorkspaceModel& model = *shown.model;
        supportBranches(model);
        model.git().refreshGitStatus();
        QTRY_VERIFY_WITH_TIMEOUT(idle(model) && stateOf(model).gitChanges.size() == 1, 15000);
        Git& git = *Git::of(model);
        const auto diffShown = [&] { return stateOf(model).gitWorkingTreeDiffState; };
        model.git().openGitChange(stateOf(model).gitChanges.first());
        QTRY_VERIFY_WITH_TIMEOUT(diffShown().phase == CorvelGitWorkingTreeDiffState::Phase::loaded, 15000);
        QCOMPARE(diffShown().diff->addedLines, 1);

        updateGit(model, [](CorvelWorkspaceVersionControlState& state) {
            state.gitCommitMessage = u"more"_s;
            state.selectedGitPaths = {u"a.py"_s};
        });
        git.commitGitChanges();
        QTRY_VERIFY_WITH_TIMEOUT(idle(model) && stateOf(model).gitChanges.isEmpty(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(diffShown().phase == CorvelGitWorkingTreeDiffState::Phase::loaded &&
                                     diffShown().diff->addedLines == 0 && diffShown().diff->removedLines == 0,
                                 15000);

        // Local History of a.py (HEAD's text kept as a version), then Git rewrites the file.
        QVERIFY(QCoro::waitFor(model.recordLocalHistorySnapshot(shown.url, u"something else"_s)));
        Repo::writeFile(repo + u"/a.py"_s, "edited\n");
        WorkspaceFixture::openLoaded(model, shown.url, u"edited\n"_s);
        model.git().showLocalHistory(shown.url);
        const auto history = [&] { return stateOf(model).localHistoryState; };
        QTRY_VERIFY_WITH_TIMEOUT(history().phase == CorvelLocalHistoryState::Phase::loaded && history().diff, 15000);
        QCOMPARE(history().currentText, u"edited\n"_s);
        model.git().refreshGitStatus();
        QTRY_VERIFY_WITH_TIMEOUT(idle(model) && stateOf(model).gitChanges.size() == 1, 15000);
        model.git().discardGitChanges(u"a.py"_s, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(idle(model) && stateOf(model).gitChanges.isEmpty(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(history().phase == CorvelLocalHistoryState::Phase::loaded &&
                                     history().currentText == u"a\nmore\n"_s,
                                 15000);

        // Restoring the kept version (equal to HEAD's "a\nmore\n" once more
        // after an edit) leaves no change behind.
        Repo::writeFile(repo + u"/a.py"_s, "edited again\n");
        WorkspaceFixture::openLoaded(model, shown.url, u"edited again\n"_s);
        model.git().refreshGitStatus();
        QTRY_VERIFY_WITH_TIMEOUT(idle(model) && stateOf(model).gitChanges.size() == 1, 15000);
        model.git().showLocalHistory(shown.url);
        QTRY_VERIFY_WITH_TIMEOUT(history().phase == CorvelLocalHistoryState::Phase::loaded && history().diff &&
                                     history().currentText == u"edited again\n"_s,
                                 15000);
        const QString headHash = CorvelLocalHistoryStore::sha256Hex("a\nmore\n");
        qsizetype atHead = -1;
        for (qsizetype i = 0; i < history().snapshots.size(); ++i) {
            atHead = history().snapshots.at(i).contentHash == headHash ? i : atHead;
        }
        QVERIFY(atHead >= 0);
        model.git().selectLocalHistorySnapshot(headHash);
        QTRY_VERIFY_WITH_TIMEOUT(history().diff && history().selectedID == headHash &&
                                     history().snapshots.value(atHead).content,
                                 15000);
        model.git().restoreSelectedLocalHistorySnapshot();
        QTRY_VERIFY_WITH_TIMEOUT(fixture.read(u"a.py"_s) == "a\nmore\n", 15000);
        QTRY_VERIFY_WITH_TIMEOUT(idle(model) && stateOf(model).gitChanges.isEmpty(), 15000);
        QVERIFY(!model.git().gitChange(shown.url));

        // A commit of main selected in the log, then the switch to a branch without it.
        QTRY_VERIFY_WITH_TIMEOUT(!stateOf(model).gitCommits.isEmpty(), 15000);
        const auto mainOnly = stateOf(model).gitCommits.at(1);
        QCOMPARE(mainOnly.subject, u"main only"_s);
        git.selectGitCommit(mainOnly);
        QTRY_VERIFY_WITH_TIMEOUT(stateOf(model).selectedGitCommitDiff.contains(u"b on main"_s), 15000);
        const auto branches = stateOf(model).gitBranches;
        const auto other = std::find_if(branches.cbegin(), branches.cend(),
                                        [](const auto& branch) { return branch.name == u"other"_s; });
        QVERIFY(other != branches.cend());
        git.switchGitBranch(*other);
        QTRY_VERIFY_WITH_TIMEOUT(idle(model) && stateOf(model).gitBranch == u"other"_s, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!stateOf(model).gitCommits.isEmpty() &&
                                     !stateOf(model).gitCommits.contains(mainOnly),
                                 15000);
        QCOMPARE(stateOf(model).selectedGitCommit, std::nullopt);
        QCOMPARE(stateOf(model).selectedGitCommitDiff, QString());
    }

    // A discard keeps Local History copies of what it overwrites or removes
    // (a changed file, the files of an untracked folder) first; without a
    // copy it discards nothing.
    void discardKeepsCopies()
    {
        WorkspaceFixture fixture;
        Git::install();
        const QString repo = fixture.projectPath();
        QVERIFY(Repo::makeRepository(repo, {{u"a.py"_s, "a\n"_ba}, {u"c.py"_s, "c\n"_ba}}));
        Repo::writeFile(repo + u"/a.py"_s, "my work\n");
        Repo::writeFile(repo + u"/scratch/notes.txt"_s, "notes\n");
        Repo::writeFile(repo + u"/scratch/sub/deep.txt"_s, "deep\n");
        auto model = fixture.makeModel();
        QTRY_VERIFY_WITH_TIMEOUT(idle(*model) && stateOf(*model).gitChanges.size() == 2, 15000);
        const auto keptTexts = [&](const QString& path) {
            const QUrl url = fixture.url(path);
            const auto snapshots = QCoro::waitFor(model->localHistoryStore().snapshots(url, model->projectURL()));
            QStringList hashes;
            for (const auto& snapshot : snapshots.value_or(QList<CorvelLocalHistorySnapshot>{})) {
                hashes.append(snapshot.contentHash);
            }
            return hashes;
        };
        model->git().discardGitChanges(u"a.py"_s, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(idle(*model) && stateOf(*model).gitChanges.size() == 1, 15000);
        QCOMPARE(fixture.read(u"a.py"_s), "a\n"_ba);
        QCOMPARE(keptTexts(u"a.py"_s), QStringList{CorvelLocalHistoryStore::sha256Hex("my work\n")});
        model->git().discardGitChanges(u"scratch/"_s, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(idle(*model) && stateOf(*model).gitChanges.isEmpty(), 15000);
        QVERIFY(!QFileInfo::exists(fixture.path(u"scratch"_s)));
        QCOMPARE(keptTexts(u"scratch/notes.txt"_s), QStringList{CorvelLocalHistoryStore::sha256Hex("notes\n")});
        QCOMPARE(keptTexts(u"scratch/sub/deep.txt"_s), QStringList{CorvelLocalHistoryStore::sha256Hex("deep\n")});

        // The history cannot take c.py's copy (its folder is a file): c.py stays.
        Repo::writeFile(repo + u"/c.py"_s, "precious\n");
        model->git().refreshGitStatus();
        QTRY_VERIFY_WITH_TIMEOUT(idle(*model) && stateOf(*model).gitChanges.size() == 1, 15000);
        const auto folder = model->localHistoryStore().historyDirectory(fixture.url(u"c.py"_s), model->projectURL());
        QVERIFY(folder);
        const QString where = QDir::cleanPath(folder->toLocalFile());
        QDir().mkpath(QFileInfo(where).path());
        QVERIFY(Repo::writeFile(where, "not a folder"));
        model->git().discardGitChanges(u"c.py"_s, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(idle(*model), 15000);
        QCOMPARE(fixture.read(u"c.py"_s), "precious\n"_ba);
        QVERIFY2(stateOf(*model).gitStatus.contains(u"nothing was discarded"_s), qPrintable(stateOf(*model).gitStatus));
    }

    // A late commit diff is not shown for a newer selection.
    void commitSelection()
    {
        WorkspaceFixture fixture;
        Git::install();
        const QString repo = fixture.projectPath();
        QVERIFY(Repo::makeRepository(repo, {{u"a.py"_s, "a\n"_ba}}));
        Repo::writeFile(repo + u"/a.py"_s, "b\n");
        Repo::git(repo, {u"commit"_s, u"-q"_s, u"-am"_s, u"second"_s});
        auto model = fixture.makeModel();
        QTRY_VERIFY_WITH_TIMEOUT(stateOf(*model).gitCommits.size() == 2 && idle(*model), 15000);
        Git& git = *Git::of(*model);
        const auto first = stateOf(*model).gitCommits.at(1);
        const auto second = stateOf(*model).gitCommits.at(0);
        git.selectGitCommit(first);
        QCOMPARE(stateOf(*model).selectedGitCommitDiff, u"Loading "_s + first.shortHash + u"…"_s);
        git.selectGitCommit(second);
        QTRY_VERIFY_WITH_TIMEOUT(stateOf(*model).selectedGitCommitDiff.contains(u"+b"_s), 10000);
        QVERIFY(stateOf(*model).selectedGitCommitDiff.contains(u"second"_s));
        QCOMPARE(stateOf(*model).selectedGitCommit, std::optional(second));
    }

private:
    QTemporaryDir m_folder;
    QProcess m_helper;
    std::unique_ptr<CorvelExternalHelperClient> m_client;
};

CORVEL_TEST_CLASS(TestWorkspaceGit)
#include "tst_workspace_git.moc"
