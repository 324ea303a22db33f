// The client's Git operations through the real corvel-helper and Debian's
// git, on repositories made here, with a bare one as the remote over file://.
#include "CorvelExternalHelperClient.h"
#include "CorvelGitTestRepository.h"
#include "CorvelTest.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

using Client = CorvelExternalHelperClient;
using Change = Client::GitChange;
using namespace Qt::StringLiterals;
namespace Repo = CorvelGitTestRepository;

namespace {

// Takes any result type that tests as a bool and has error(). A success gives an empty text, so
// comparing with QString() asserts success and comparing with a sentence asserts that exact
// failure; error() is read only after the test for success.
QString errorText(const auto& result)
{
    return result ? QString() : result.error().message();
}

// Asks git directly, not the helper, so it checks independently what a client call did. With -z
// each entry is two status letters, a blank, the unquoted path and a closing NUL; naming the
// untracked mode overrides whatever the user's git configuration sets.
QByteArray statusOf(const QString& folder)
{
    return Repo::git(folder, {u"status"_s, u"--porcelain=v1"_s, u"-z"_s, u"--untracked-files=normal"_s}).standardOutput;
}

}  // namespace

// One helper and one client serve all the tests, so a test must leave both usable for the next.
// Each test makes its repositories under names of its own in the shared folder; a new test needs
// unused names too.
class TestHelperGitReal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        Repo::configure(m_folder.path());
        // The helper's temporary files in a folder of this test's own.
        QDir().mkpath(m_folder.filePath(u"tmp"_s));
        // Has to come before the helper starts, because a child process gets its environment at
        // launch. The continue test later searches this same folder for leftover message folders,
        // so its check relies on this setting.
        qputenv("TMPDIR", QFile::encodeName(m_folder.filePath(u"tmp"_s)));
        m_socket = m_folder.filePath(u"helper.sock"_s);
        QVERIFY(Repo::startHelper(m_helper, QString::fromUtf8(CORVEL_HELPER_EXECUTABLE), m_socket));
        m_client = std::make_unique<Client>(m_socket);
    }

    void cleanupTestCase()
    {
        // The client goes first, so that it is no longer on the socket when the helper is stopped.
        m_client.reset();
        Repo::stopHelper(m_helper);
    }

    void status_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QList<Change>>("expected");
        // In each code the first letter is the index against HEAD and the second the working tree
        // against the index. A blank is therefore significant: " M" is changed but not staged, "M
        // " is staged with nothing changed since.
        QTest::newRow("modified") << u"modified"_s << QList<Change>{{u" M"_s, u"a.py"_s, {}}};
        QTest::newRow("staged") << u"staged"_s << QList<Change>{{u"M "_s, u"a.py"_s, {}}};
        QTest::newRow("staged then modified") << u"MM"_s << QList<Change>{{u"MM"_s, u"a.py"_s, {}}};
        // Git reports a wholly untracked folder as one entry with a trailing slash: the scene
        // writes new/b.py, yet only "new/" is expected.
        QTest::newRow("untracked folder") << u"folder"_s << QList<Change>{{u"??"_s, u"new/"_s, {}}};
        // Only a rename fills the third field: the second is the path as it is now, the third the
        // path it had before.
        QTest::newRow("moved") << u"mv"_s << QList<Change>{{u"R "_s, u"renamed.py"_s, u"a.py"_s}};
        QTest::newRow("deleted") << u"deleted"_s << QList<Change>{{u" D"_s, u"a.py"_s, {}}};
        QTest::newRow("both modified") << u"UU"_s << QList<Change>{{u"UU"_s, u"a.py"_s, {}}};
        QTest::newRow("both added") << u"AA"_s << QList<Change>{{u"AA"_s, u"n.py"_s, {}}};
        QTest::newRow("both deleted") << u"DD"_s << QList<Change>{{u"DD"_s, u"a.py"_s, {}}};
    }

    // Each scene is made with git itself; the helper's status reads it.
    void status()
    {
        QFETCH(QString, scene);
        QFETCH(QList<Change>, expected);
        const QString repo = m_folder.filePath(u"status-"_s + scene);
        QVERIFY(Repo::makeRepository(repo, {{u"a.py"_s, "one\n"_ba}}));
        // Branches from the commit checked out now, commits there whatever the change left, and
        // returns to main. A commit made on main afterwards therefore diverges from the branch,
        // which the conflict scenes need.
        const auto branchWith = [&](const QString& branch, const std::function<void()>& change) {
            Repo::git(repo, {u"switch"_s, u"-q"_s, u"-c"_s, branch});
            change();
            Repo::git(repo, {u"add"_s, u"-A"_s});
            Repo::git(repo, {u"commit"_s, u"-q"_s, u"-m"_s, branch});
            Repo::git(repo, {u"switch"_s, u"-q"_s, u"main"_s});
        };
        // Three scenes share these steps and stop at different points. For "MM" the index holds
        // "two" and the file "three" while HEAD holds "one", so both columns show a change.
        if (scene == "modified"_L1 || scene == "MM"_L1 || scene == "staged"_L1) {
            Repo::writeFile(repo + u"/a.py"_s, "two\n");
            if (scene != "modified"_L1) {
                Repo::git(repo, {u"add"_s, u"a.py"_s});
            }
            if (scene == "MM"_L1) {
                Repo::writeFile(repo + u"/a.py"_s, "three\n");
            }
        } else if (scene == "folder"_L1) {
            Repo::writeFile(repo + u"/new/b.py"_s, "b\n");
        } else if (scene == "mv"_L1) {
            Repo::git(repo, {u"mv"_s, u"a.py"_s, u"renamed.py"_s});
        } else if (scene == "deleted"_L1) {
            QFile::remove(repo + u"/a.py"_s);
        } else if (scene == "UU"_L1 || scene == "DD"_L1) {
            // Two plain deletions would merge without conflict. Moving a.py to x.py on one side
            // and to y.py on the other makes git leave a.py unmerged as deleted by both, which is
            // "DD".
            const bool deletes = scene == "DD"_L1;
            // Both sides rename or both change a.py.
            branchWith(u"other"_s, [&] {
                // Both arms of the conditional must have one type, and the two calls return
                // different ones, hence the casts to void.
                deletes ? (void)Repo::git(repo, {u"mv"_s, u"a.py"_s, u"x.py"_s}) : (void)Repo::writeFile(repo + u"/a.py"_s, "other\n");
            });
            if (deletes) {
                Repo::git(repo, {u"mv"_s, u"a.py"_s, u"y.py"_s});
            } else {
                Repo::writeFile(repo + u"/a.py"_s, "mine\n");
            }
            Repo::git(repo, {u"commit"_s, u"-q"_s, u"-am"_s, u"mine"_s});
            Repo::git(repo, {u"add"_s, u"-A"_s});
            Repo::git(repo, {u"commit"_s, u"-q"_s, u"-m"_s, u"mine"_s});
            // The merge is expected to stop, so its exit code is not tested; the unmerged index it
            // leaves behind is the scene itself.
            Repo::git(repo, {u"merge"_s, u"-q"_s, u"other"_s});
        } else if (scene == "AA"_L1) {
            // n.py is absent from the common ancestor and gets different text on each side. The
            // same text on both sides would merge cleanly and leave no "AA".
            branchWith(u"other"_s, [&] { Repo::writeFile(repo + u"/n.py"_s, "other\n"); });
            Repo::writeFile(repo + u"/n.py"_s, "mine\n");
            Repo::git(repo, {u"add"_s, u"n.py"_s});
            Repo::git(repo, {u"commit"_s, u"-q"_s, u"-m"_s, u"mine"_s});
            Repo::git(repo, {u"merge"_s, u"-q"_s, u"other"_s});
        }
        const auto changes = QCoro::waitFor(m_client->gitStatus(QUrl::fromLocalFile(repo)));
        QVERIFY2(changes, qPrintable(errorText(changes)));
        QList<Change> got = *changes;
        if (scene == "DD"_L1) {
            // The renames on both sides add their own entries.
            got.removeIf([](const Change& change) { return change.path != "a.py"_L1; });
        }
        // Compares the whole list, so an extra entry fails the test as surely as a missing one.
        QCOMPARE(got, expected);
    }

    // Ticking a file is staging it, and a commit takes just what is staged. The test begins with
    // the wrong file staged, swaps the two, and then follows one repository through a commit, an
    // amend and a refused commit; every step depends on the state the previous one left.
    void commitTicksAndAmends()
    {
        const QString repo = m_folder.filePath(u"commit"_s);
        QVERIFY(Repo::makeRepository(repo, {{u"a.py"_s, "one\n"_ba}, {u"b.py"_s, "one\n"_ba}}));
        const QUrl project = QUrl::fromLocalFile(repo);
        Repo::writeFile(repo + u"/a.py"_s, "two\n");
        Repo::writeFile(repo + u"/b.py"_s, "two\n");
        Repo::git(repo, {u"add"_s, u"b.py"_s});
        // The user ticks a.py and unticks the staged b.py.
        QVERIFY(QCoro::waitFor(m_client->gitStage(project, {u"a.py"_s}, true)));
        QVERIFY(QCoro::waitFor(m_client->gitStage(project, {u"b.py"_s}, false)));
        // A message of nothing but white space is refused before anything is committed: a.py is
        // still staged for the next call, and the log checked after the amend has no extra commit.
        const auto blank = QCoro::waitFor(m_client->gitCommit(project, u" \n\t"_s, false));
        QCOMPARE(errorText(blank), u"Enter a commit message first."_s);
        const auto committed = QCoro::waitFor(m_client->gitCommit(project, u"  second\n"_s, false));
        QVERIFY2(committed, qPrintable(errorText(committed)));
        QVERIFY(committed->contains(u"second"_s));
        // The format puts a NUL between subject and author, and --name-only adds the committed
        // files after an empty line. That a.py stands alone there shows that b.py was left out.
        // The _ba literal carries its length, so the NUL inside it is compared too.
        QCOMPARE(Repo::git(repo, {u"log"_s, u"-1"_s, u"--format=%s%x00%an"_s, u"--name-only"_s}).standardOutput,
                 "second\0Corvel Test\n\na.py\n"_ba);
        QCOMPARE(statusOf(repo), " M b.py\0"_ba);
        // Nothing is staged at this point, so the amend changes only the message. The log must
        // still hold two commits; three would mean that a new commit was added instead.
        const auto amended = QCoro::waitFor(m_client->gitCommit(project, u"second, amended"_s, true));
        QVERIFY2(amended, qPrintable(errorText(amended)));
        QCOMPARE(Repo::git(repo, {u"log"_s, u"--format=%s"_s}).standardOutput, "second, amended\nfirst\n"_ba);
        // Nothing staged: git's own refusal, not a bare exit code.
        Repo::git(repo, {u"checkout"_s, u"--"_s, u"b.py"_s});
        // b.py was restored first because git words its refusal by the state of the tree: with
        // b.py still modified it would speak of no changes added to commit, and the text looked
        // for below would be absent.
        const auto nothing = QCoro::waitFor(m_client->gitCommit(project, u"third"_s, false));
        QVERIFY(!nothing);
        QVERIFY2(nothing.error().message().contains(u"nothing to commit"_s), qPrintable(nothing.error().message()));
    }

    void discard_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QByteArray>("statusAfter");
        QTest::addColumn<QString>("error");
        QTest::newRow("modified") << u"modified"_s << QStringList{u"a.py"_s} << QByteArray("?? keep.txt\0", 12) << QString();
        QTest::newRow("staged") << u"staged"_s << QStringList{u"a.py"_s} << QByteArray("?? keep.txt\0", 12) << QString();
        QTest::newRow("added") << u"added"_s << QStringList{u"n.py"_s} << QByteArray("?? keep.txt\0", 12) << QString();
        QTest::newRow("untracked file") << u"untracked"_s << QStringList{u"u.py"_s} << QByteArray("?? keep.txt\0", 12) << QString();
        QTest::newRow("untracked folder") << u"folder"_s << QStringList{u"dir/"_s} << QByteArray("?? keep.txt\0", 12) << QString();
        QTest::newRow("link") << u"link"_s << QStringList{u"link"_s} << QByteArray("?? keep.txt\0", 12) << QString();
        // Undoing a rename takes both paths: the new name has to go and the old one has to come
        // back from HEAD.
        QTest::newRow("rename, both paths") << u"rename"_s << QStringList{u"moved.py"_s, u"a.py"_s}
                                            << QByteArray("?? keep.txt\0", 12) << QString();
        // Pathspec magic is plain text: nothing of that name changes.
        QTest::newRow("top magic") << u"modified"_s << QStringList{u":/"_s} << QByteArray(" M a.py\0?? keep.txt\0", 20)
                                   << QString();
        QTest::newRow("glob") << u"modified"_s << QStringList{u"*"_s} << QByteArray(" M a.py\0?? keep.txt\0", 20) << QString();
        // These last two rows expect an error as well as an unchanged tree. "." would mean the
        // whole project, and a/../../x climbs out of it.
        QTest::newRow("the project folder") << u"modified"_s << QStringList{u"."_s}
                                            << QByteArray(" M a.py\0?? keep.txt\0", 20)
                                            << u"Git received an invalid project path."_s;
        QTest::newRow("outside") << u"modified"_s << QStringList{u"a/../../x"_s} << QByteArray(" M a.py\0?? keep.txt\0", 20)
                                 << u"Git received an invalid project path."_s;
    }

    void discard()
    {
        QFETCH(QString, scene);
        QFETCH(QStringList, paths);
        QFETCH(QByteArray, statusAfter);
        QFETCH(QString, error);
        // Named after the row and not the scene, because five rows use the scene "modified" and
        // would otherwise share one repository. "top magic" becomes discard-top-magic.
        const QString repo = m_folder.filePath(u"discard-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        QVERIFY(Repo::makeRepository(repo, {{u"a.py"_s, "one\n"_ba}}));
        Repo::writeFile(repo + u"/keep.txt"_s, "keep\n");
        const QString outside = m_folder.filePath(u"outside-"_s + scene);
        if (scene == "modified"_L1 || scene == "staged"_L1) {
            Repo::writeFile(repo + u"/a.py"_s, "two\n");
            if (scene == "staged"_L1) {
                Repo::git(repo, {u"add"_s, u"a.py"_s});
            }
        } else if (scene == "added"_L1) {
            Repo::writeFile(repo + u"/n.py"_s, "n\n");
            Repo::git(repo, {u"add"_s, u"n.py"_s});
        } else if (scene == "untracked"_L1) {
            Repo::writeFile(repo + u"/u.py"_s, "u\n");
        } else if (scene == "folder"_L1) {
            Repo::writeFile(repo + u"/dir/x/y.py"_s, "y\n");
        } else if (scene == "link"_L1) {
            // A link to a folder outside: the link goes, the folder stays whole.
            Repo::writeFile(outside + u"/precious.txt"_s, "precious\n");
            QVERIFY(QFile::link(outside, repo + u"/link"_s));
        } else if (scene == "rename"_L1) {
            Repo::git(repo, {u"mv"_s, u"a.py"_s, u"moved.py"_s});
        }
        // The rows for ":/" and "*" expect success here: as plain names they match no changed
        // file, so the call has nothing to do and reports no error.
        const auto discarded = QCoro::waitFor(m_client->gitDiscard(QUrl::fromLocalFile(repo), paths));
        QCOMPARE(errorText(discarded), error);
        QCOMPARE(statusOf(repo), statusAfter);
        // A file left changed keeps the user's text; a discarded one is back to HEAD.
        const bool untouched = statusAfter.contains(" M a.py");
        // Status alone could not tell whether the right text came back, so the file is read as
        // well. In the rename row this also proves that a.py exists again under its old name.
        QCOMPARE(Repo::readFile(repo + u"/a.py"_s), untouched ? "two\n"_ba : "one\n"_ba);
        if (scene == "link"_L1) {
            QCOMPARE(Repo::readFile(outside + u"/precious.txt"_s), "precious\n"_ba);
        }
    }

    // The project folder is not created, so no git command could do useful work in it. The
    // refusals and the successes here therefore have to come from the checks on the paths alone.
    void pathChecksSendNothing()
    {
        const QUrl project = QUrl::fromLocalFile(m_folder.filePath(u"nowhere"_s));
        // One bad path refuses the whole list, even though ok.py before it is acceptable; nothing
        // is discarded by halves.
        QCOMPARE(errorText(QCoro::waitFor(m_client->gitDiscard(project, {u"ok.py"_s, u"/abs"_s}))),
                 u"Git received an invalid project path."_s);
        // Refused although a/../b would resolve to a place inside the project: a parent step is
        // rejected wherever it leads.
        QCOMPARE(errorText(QCoro::waitFor(m_client->gitMarkResolved(project, u"a/../b"_s))),
                 u"Git received an invalid project path."_s);
        QCOMPARE(errorText(QCoro::waitFor(m_client->gitStage(project, {u"a\tb"_s}, true))),
                 u"Git received an invalid project path."_s);
        // An empty list is a success and not an error. In a folder that does not exist, that can
        // hold only if git is not run at all.
        QVERIFY(QCoro::waitFor(m_client->gitStage(project, {}, true)));
        QVERIFY(QCoro::waitFor(m_client->gitDiscard(project, {})));
    }

    // Branches of a clone of a bare remote; remote branches are switched to
    // through a local branch that tracks them, never a detached HEAD.
    void branchesSwitchCreateAndMerge()
    {
        const QString bare = m_folder.filePath(u"remote.git"_s);
        const QString seed = m_folder.filePath(u"seed"_s);
        QVERIFY(Repo::makeRepository(seed, {{u"a.py"_s, "a\n"_ba}}));
        Repo::git(seed, {u"switch"_s, u"-q"_s, u"-c"_s, u"feature"_s});
        Repo::writeFile(seed + u"/f.py"_s, "f\n");
        Repo::git(seed, {u"add"_s, u"-A"_s});
        Repo::git(seed, {u"commit"_s, u"-q"_s, u"-m"_s, u"feature"_s});
        QCOMPARE(Repo::git(m_folder.path(), {u"clone"_s, u"-q"_s, u"--bare"_s, seed, bare}).exitCode, 0);
        const QString work = m_folder.filePath(u"work"_s);
        // The branch is named because the seed was left on feature, and the bare clone took that
        // as its default branch. Without -b main the work clone would start on feature, and the
        // expected list below would be wrong.
        QCOMPARE(Repo::git(m_folder.path(), {u"clone"_s, u"-q"_s, u"-b"_s, u"main"_s, u"file://"_s + bare, work}).exitCode, 0);
        const QUrl project = QUrl::fromLocalFile(work);

        auto branches = QCoro::waitFor(m_client->gitBranches(project));
        QVERIFY2(branches, qPrintable(errorText(branches)));
        // The fields are full name, short name, remote or not, current or not, and upstream. Local
        // branches come before remote ones. The clone also has a symbolic origin/HEAD, which must
        // not appear as a branch.
        QCOMPARE(*branches, (QList<Client::GitBranch>{
                                {u"refs/heads/main"_s, u"main"_s, false, true, u"origin/main"_s},
                                {u"refs/remotes/origin/feature"_s, u"origin/feature"_s, true, false, {}},
                                {u"refs/remotes/origin/main"_s, u"origin/main"_s, true, false, {}}}));

        // Entry 1 is origin/feature, for which no local branch exists yet. symbolic-ref fails on a
        // detached HEAD, so its answer below proves that a real local branch was checked out.
        const auto switched = QCoro::waitFor(m_client->gitCheckout(project, branches->at(1)));
        QVERIFY2(switched, qPrintable(errorText(switched)));
        QCOMPARE(Repo::git(work, {u"symbolic-ref"_s, u"HEAD"_s}).standardOutput, "refs/heads/feature\n"_ba);
        QCOMPARE(Repo::git(work, {u"rev-parse"_s, u"--abbrev-ref"_s, u"feature@{upstream}"_s}).standardOutput,
                 "origin/feature\n"_ba);
        // The first list is out of date, as the switch added a local feature branch. main is
        // looked up by its full name because positions may have shifted, and the iterator points
        // into this list, so the list must not be fetched again while it is in use.
        branches = QCoro::waitFor(m_client->gitBranches(project));
        QVERIFY(branches);
        const auto local = std::find_if(branches->cbegin(), branches->cend(),
                                        [](const auto& branch) { return branch.fullName == "refs/heads/main"_L1; });
        QVERIFY(local != branches->cend());
        QVERIFY(QCoro::waitFor(m_client->gitCheckout(project, *local)));
        QCOMPARE(Repo::git(work, {u"symbolic-ref"_s, u"HEAD"_s}).standardOutput, "refs/heads/main\n"_ba);

        // A name that starts with a dash could be read by git as an option. The call has to fail
        // and HEAD has to stay on main.
        QVERIFY(!QCoro::waitFor(m_client->gitCreateBranch(project, u"-x"_s)));
        QCOMPARE(Repo::git(work, {u"symbolic-ref"_s, u"HEAD"_s}).standardOutput, "refs/heads/main\n"_ba);
        const auto created = QCoro::waitFor(m_client->gitCreateBranch(project, u"topic/x"_s));
        QVERIFY2(created, qPrintable(errorText(created)));
        QCOMPARE(Repo::git(work, {u"symbolic-ref"_s, u"HEAD"_s}).standardOutput, "refs/heads/topic/x\n"_ba);

        // A clean merge, then one that stops on two conflicts.
        const auto merged = QCoro::waitFor(
            m_client->gitMerge(project, {u"refs/heads/feature"_s, u"feature"_s, false, false, {}}));
        QVERIFY2(merged, qPrintable(errorText(merged)));
        // An empty list is how a clean merge is told apart. topic/x was made from main, which
        // lacks f.py, so finding that file proves that feature was merged in.
        QCOMPARE(merged->conflictFiles, QStringList());
        QVERIFY(QFileInfo::exists(work + u"/f.py"_s));
        // side starts after the merge, so both files are in the common ancestor. Changing each of
        // them differently on side and on topic/x gives exactly the two conflicts expected.
        Repo::git(work, {u"switch"_s, u"-q"_s, u"-c"_s, u"side"_s});
        Repo::writeFile(work + u"/a.py"_s, "side\n");
        Repo::writeFile(work + u"/f.py"_s, "side\n");
        Repo::git(work, {u"commit"_s, u"-q"_s, u"-am"_s, u"side"_s});
        Repo::git(work, {u"switch"_s, u"-q"_s, u"topic/x"_s});
        Repo::writeFile(work + u"/a.py"_s, "mine\n");
        Repo::writeFile(work + u"/f.py"_s, "mine\n");
        Repo::git(work, {u"commit"_s, u"-q"_s, u"-am"_s, u"mine"_s});
        const auto conflicted =
            QCoro::waitFor(m_client->gitMerge(project, {u"refs/heads/side"_s, u"side"_s, false, false, {}}));
        // A merge that stops on conflicts is still a successful result, and the caller has to look
        // at conflictFiles to notice it.
        QVERIFY2(conflicted, qPrintable(errorText(conflicted)));
        QCOMPARE(conflicted->conflictFiles, (QStringList{u"a.py"_s, u"f.py"_s}));
        QVERIFY(QCoro::waitFor(m_client->gitMarkResolved(project, u"a.py"_s)));
        // Marking as resolved stages the file as it stands. a.py still holds the conflict text,
        // which differs from HEAD, so it shows as "M ", while f.py stays unmerged.
        QCOMPARE(statusOf(work), "M  a.py\0UU f.py\0"_ba);
        const auto aborted = QCoro::waitFor(m_client->gitMergeAbort(project));
        QVERIFY2(aborted, qPrintable(errorText(aborted)));
        QCOMPARE(statusOf(work), QByteArray());
        // A merge that cannot start is an error, not a payload.
        QVERIFY(!QCoro::waitFor(m_client->gitMerge(project, {u"refs/heads/none"_s, u"none"_s, false, false, {}})));
    }

    // Diverged branches: plain pull would refuse; both ways reconcile, and
    // a rebase that stops is found and aborted.
    void pullFetchPushAndRebase()
    {
        const QString bare = m_folder.filePath(u"pull.git"_s);
        const QString seed = m_folder.filePath(u"pull-seed"_s);
        QVERIFY(Repo::makeRepository(seed, {{u"a.py"_s, "a\n"_ba}, {u"b.py"_s, "b\n"_ba}}));
        Repo::git(m_folder.path(), {u"clone"_s, u"-q"_s, u"--bare"_s, seed, bare});
        const QString mine = m_folder.filePath(u"pull-mine"_s);
        const QString theirs = m_folder.filePath(u"pull-theirs"_s);
        Repo::git(m_folder.path(), {u"clone"_s, u"-q"_s, u"file://"_s + bare, mine});
        Repo::git(m_folder.path(), {u"clone"_s, u"-q"_s, u"file://"_s + bare, theirs});
        const QUrl project = QUrl::fromLocalFile(mine);
        // Returns whether the push went through, since every later step needs the remote to have
        // moved. commit -a picks up tracked files only, so the file must be one that the seed
        // already has.
        const auto theirCommit = [&](const QString& file, const QByteArray& text) {
            Repo::writeFile(theirs + u'/' + file, text);
            Repo::git(theirs, {u"commit"_s, u"-q"_s, u"-am"_s, u"theirs"_s});
            return Repo::git(theirs, {u"push"_s, u"-q"_s}).exitCode == 0;
        };
        // Commits without pushing; together with a pushed commit from the other clone, this is
        // what makes the two histories diverge.
        const auto myCommit = [&](const QString& file, const QByteArray& text) {
            Repo::writeFile(mine + u'/' + file, text);
            Repo::git(mine, {u"commit"_s, u"-q"_s, u"-am"_s, u"mine"_s});
        };
        QVERIFY(theirCommit(u"a.py"_s, "their a\n"));
        myCommit(u"b.py"_s, "my b\n");
        const auto fetched = QCoro::waitFor(m_client->gitFetch(project));
        QVERIFY2(fetched, qPrintable(errorText(fetched)));
        // The fetch brings their commit in but must not merge it: it is still counted as missing
        // from HEAD.
        QCOMPARE(Repo::git(mine, {u"rev-list"_s, u"--count"_s, u"HEAD..origin/main"_s}).standardOutput, "1\n"_ba);
        const auto merged = QCoro::waitFor(m_client->gitPull(project, false));
        QVERIFY2(merged, qPrintable(errorText(merged)));
        // The two sides changed different files, so the merge needs no help, and its one merge
        // commit shows that the branches were joined rather than rebased.
        QCOMPARE(Repo::git(mine, {u"rev-list"_s, u"--count"_s, u"--merges"_s, u"HEAD"_s}).standardOutput, "1\n"_ba);
        const auto pushed = QCoro::waitFor(m_client->gitPush(project));
        QVERIFY2(pushed, qPrintable(errorText(pushed)));
        QCOMPARE(Repo::git(bare, {u"rev-parse"_s, u"main"_s}).standardOutput,
                 Repo::git(mine, {u"rev-parse"_s, u"HEAD"_s}).standardOutput);

        // The other clone has to take in the merge just pushed; otherwise its next push would be
        // refused as not a fast-forward.
        Repo::git(theirs, {u"pull"_s, u"-q"_s, u"--no-rebase"_s});
        QVERIFY(theirCommit(u"a.py"_s, "their a again\n"));
        myCommit(u"b.py"_s, "my b again\n");
        const auto rebased = QCoro::waitFor(m_client->gitPull(project, true));
        QVERIFY2(rebased, qPrintable(errorText(rebased)));
        // Counted from origin/main because the full history already contains the merge commit of
        // the first pull. No merge and one commit in this range mean that the local commit was
        // replayed on top of theirs.
        QCOMPARE(Repo::git(mine, {u"rev-list"_s, u"--count"_s, u"--merges"_s, u"origin/main..HEAD"_s}).standardOutput,
                 "0\n"_ba);
        QCOMPARE(Repo::git(mine, {u"rev-list"_s, u"--count"_s, u"origin/main..HEAD"_s}).standardOutput, "1\n"_ba);

        // Both change a.py: the rebase stops, and is aborted.
        QVERIFY(theirCommit(u"a.py"_s, "their third\n"));
        myCommit(u"a.py"_s, "my third\n");
        // Kept to show that the abort undoes everything. Two local commits are unpushed here: the
        // one to b.py replays cleanly and the one to a.py stops, so the rebase is already partly
        // done when it is aborted.
        const QByteArray before = Repo::git(mine, {u"rev-parse"_s, u"HEAD"_s}).standardOutput;
        QVERIFY(!QCoro::waitFor(m_client->gitPull(project, true)));
        // A failed result could also mean that the pull did not begin. This folder is git's record
        // of a rebase in progress, so the abort below has something to act on.
        QVERIFY(QFileInfo::exists(mine + u"/.git/rebase-merge"_s));
        const auto changes = QCoro::waitFor(m_client->gitStatus(project));
        QVERIFY(changes);
        QCOMPARE(*changes, (QList<Change>{{u"UU"_s, u"a.py"_s, {}}}));
        const auto aborted = QCoro::waitFor(m_client->gitRebaseAbort(project));
        QVERIFY2(aborted, qPrintable(errorText(aborted)));
        QCOMPARE(Repo::git(mine, {u"rev-parse"_s, u"HEAD"_s}).standardOutput, before);
        QCOMPARE(statusOf(mine), QByteArray());
    }

    // "continue": refused with nothing stopped or a path still unmerged;
    // else the operation commits with the message as it is written (never
    // read by a shell) and keeps the picked commit's author.
    void continueAStoppedOperation()
    {
        const QString repo = m_folder.filePath(u"continue"_s);
        QVERIFY(Repo::makeRepository(repo, {{u"a.py"_s, "a\n"_ba}}));
        const QUrl project = QUrl::fromLocalFile(repo);
        const auto nothing = QCoro::waitFor(m_client->gitContinueOperation(project, u"x"_s));
        QCOMPARE(errorText(nothing), u"No merge, rebase or cherry-pick is in progress."_s);

        Repo::git(repo, {u"switch"_s, u"-q"_s, u"-c"_s, u"other"_s});
        Repo::writeFile(repo + u"/a.py"_s, "other\n");
        // The author is set apart from the configured user so that the check at the end can tell a
        // kept author from a replaced one.
        Repo::git(repo, {u"commit"_s, u"-q"_s, u"-am"_s, u"other"_s, u"--author=Other Person <other@example.invalid>"_s});
        Repo::git(repo, {u"switch"_s, u"-q"_s, u"main"_s});
        Repo::writeFile(repo + u"/a.py"_s, "mine\n");
        Repo::git(repo, {u"commit"_s, u"-q"_s, u"-am"_s, u"mine"_s});
        // Must fail: both branches changed the same line of a.py, and the stopped pick is what the
        // rest of the test continues.
        QVERIFY(Repo::git(repo, {u"cherry-pick"_s, u"other"_s}).exitCode != 0);
        const auto unmerged = QCoro::waitFor(m_client->gitContinueOperation(project, u"x"_s));
        QCOMPARE(errorText(unmerged), u"Resolve every conflict and mark it resolved before continuing."_s);
        // The refusal must not end the operation, or there would be nothing left to continue after
        // the conflict is resolved.
        QVERIFY(QFileInfo::exists(repo + u"/.git/CHERRY_PICK_HEAD"_s));

        // This text differs from the "mine" in HEAD, so the continued pick has a change to commit
        // and is not empty.
        Repo::writeFile(repo + u"/a.py"_s, "both\n");
        QVERIFY(QCoro::waitFor(m_client->gitMarkResolved(project, u"a.py"_s)));
        const QString planted = m_folder.filePath(u"planted-by-message"_s);
        // If a shell expanded this message, the touch would create the planted file, whose absence
        // is checked below. The quotes, backticks and empty line must come through unchanged, and
        // only the blanks at both ends are trimmed.
        const QString message = u"  Both $(touch "_s + planted + u") `id` \"quoted\" it's\n\nBody line  "_s;
        const auto continued = QCoro::waitFor(m_client->gitContinueOperation(project, message));
        QVERIFY2(continued, qPrintable(errorText(continued)));
        QVERIFY(!QFileInfo::exists(repo + u"/.git/CHERRY_PICK_HEAD"_s));
        QVERIFY(!QFileInfo::exists(planted));
        // One of the two line breaks ends the stored message; git log adds the other after the
        // entry.
        QCOMPARE(Repo::git(repo, {u"log"_s, u"-1"_s, u"--format=%B"_s}).standardOutput,
                 (message.trimmed() + u"\n\n"_s).toUtf8());
        QCOMPARE(Repo::git(repo, {u"log"_s, u"-1"_s, u"--format=%an"_s}).standardOutput, "Other Person\n"_ba);
        QCOMPARE(Repo::git(repo, {u"symbolic-ref"_s, u"HEAD"_s}).standardOutput, "refs/heads/main\n"_ba);
        QCOMPARE(statusOf(repo), QByteArray());
        // The message's private folder is gone with the request.
        QVERIFY(QDir(m_folder.filePath(u"tmp"_s)).entryList({u"corvel-helper-message-*"_s}, QDir::Dirs).isEmpty());
    }

    void historyAndFiles()
    {
        const QString empty = m_folder.filePath(u"empty"_s);
        QDir().mkpath(empty);
        Repo::git(empty, {u"init"_s, u"-q"_s});
        // git log itself fails in a repository without commits, so the client's empty list is a
        // deliberate case. The parent folder, which is no repository, must still give an error.
        const auto none = QCoro::waitFor(m_client->gitHistory(QUrl::fromLocalFile(empty), 100));
        QVERIFY2(none, qPrintable(errorText(none)));
        QVERIFY(none->isEmpty());
        QVERIFY(!QCoro::waitFor(m_client->gitHistory(QUrl::fromLocalFile(m_folder.path()), 100)));

        const QString repo = m_folder.filePath(u"history"_s);
        // The explicit length keeps the NUL in bin.dat, which is what makes it count as binary.
        // empty.txt is there to show that an empty file is a valid answer.
        QVERIFY(Repo::makeRepository(repo, {{u"a.py"_s, "a\n"_ba}, {u"bin.dat"_s, QByteArray("x\0y", 3)},
                                            {u"empty.txt"_s, QByteArray()}}));
        Repo::writeFile(repo + u"/a.py"_s, "b\n");
        Repo::git(repo, {u"commit"_s, u"-q"_s, u"-am"_s, u"second: with a colon"_s});
        const QUrl project = QUrl::fromLocalFile(repo);
        const auto commits = QCoro::waitFor(m_client->gitHistory(project, 1));
        QVERIFY2(commits, qPrintable(errorText(commits)));
        QCOMPARE(commits->size(), 1);
        QCOMPARE(commits->first().subject, u"second: with a colon"_s);
        QCOMPARE(commits->first().author, u"Corvel Test"_s);
        QVERIFY(commits->first().date);
        QCOMPARE(commits->first().hash.toUtf8() + '\n', Repo::git(repo, {u"rev-parse"_s, u"HEAD"_s}).standardOutput);

        // The fallback text makes a failure visible. In the next line the right answer is itself
        // empty, so an empty fallback would let an error pass as a success.
        QCOMPARE(QCoro::waitFor(m_client->gitFileAtHead(project, u"a.py"_s)).value_or(u"<error>"_s), u"b\n"_s);
        QCOMPARE(QCoro::waitFor(m_client->gitFileAtHead(project, u"empty.txt"_s)).value_or(u"<error>"_s), QString());
        QCOMPARE(errorText(QCoro::waitFor(m_client->gitFileAtHead(project, u"bin.dat"_s))),
                 u"Binary files cannot be compared in the editor."_s);
        const auto diff = QCoro::waitFor(m_client->gitCommitDiff(project, commits->first().hash));
        // The message is the diff itself if it lacks the line, or the error if there is no diff.
        // The inner test is needed because the argument of value_or is evaluated even when a value
        // is present.
        QVERIFY2(diff && diff->contains(u"+b"_s), qPrintable(diff.value_or(diff ? QString() : diff.error().message())));
        // Git would take this text as an option naming a file to write, so it must be refused as a
        // commit.
        QVERIFY(!QCoro::waitFor(m_client->gitCommitDiff(project, u"--output=/tmp/x"_s)));

        // A blob over the output bound fails with a sentence, not a huge frame.
        QByteArray big(17 * 1024 * 1024, 'x');
        // 17 MiB is 17,825,792 bytes, 1 MiB above the 16,777,216 that the expected sentence names.
        Repo::writeFile(repo + u"/big.txt"_s, big);
        Repo::git(repo, {u"add"_s, u"big.txt"_s});
        Repo::git(repo, {u"commit"_s, u"-q"_s, u"-m"_s, u"big"_s});
        QCOMPARE(errorText(QCoro::waitFor(m_client->gitFileAtHead(project, u"big.txt"_s))),
                 u"Git's output passed 16 MiB and the command was stopped."_s);
    }

    // A pre-push hook that sleeps holds the push; the caller's cancel stops
    // it, the hook's process group with it.
    void cancellingAPushStopsItsHook()
    {
        const QString bare = m_folder.filePath(u"hook.git"_s);
        const QString repo = m_folder.filePath(u"hook"_s);
        QVERIFY(Repo::makeRepository(repo, {{u"a.py"_s, "a\n"_ba}}));
        Repo::git(m_folder.path(), {u"init"_s, u"-q"_s, u"--bare"_s, bare});
        Repo::git(repo, {u"remote"_s, u"add"_s, u"origin"_s, u"file://"_s + bare});
        // The branch has no upstream, and git's default would refuse a plain push. With "current"
        // it goes to the branch of the same name.
        Repo::git(repo, {u"config"_s, u"push.default"_s, u"current"_s});
        const QString pidFile = m_folder.filePath(u"hook.pid"_s);
        // The shell writes its own process number and then turns into sleep through exec, which
        // keeps that number. The pid in the file is therefore that of the process holding up the
        // push.
        QVERIFY(Repo::writeFile(repo + u"/.git/hooks/pre-push"_s,
                                ("#!/bin/sh\necho $$ > '" + pidFile + "'\nexec sleep 120\n").toUtf8()));
        // Git skips a hook that is not executable, and the push would then finish before it could
        // be cancelled.
        QFile::setPermissions(repo + u"/.git/hooks/pre-push"_s, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                   QFileDevice::ExeOwner);
        auto cancellation = std::make_shared<Client::GitCancellation>();
        std::optional<Client::Result<QString>> result;
        QElapsedTimer clock;
        clock.start();
        // The lambda captures nothing because it is a temporary, gone once this statement ends,
        // while the coroutine is still waiting. The URL and the cancellation are copied into the
        // coroutine; the client and the result are references and have to outlive it.
        [](Client& client, QUrl project, Client::GitCancellationPointer cancellation,
           std::optional<Client::Result<QString>>& result) -> QCoro::Task<> {
            result = co_await client.gitPush(project, cancellation);
        }(*m_client, QUrl::fromLocalFile(repo), cancellation, result);
        // Waiting this way keeps the event loop running, which the push needs to make progress.
        // Text in the file means that the hook is running, so the cancel below reaches it and does
        // not come too early.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, 20000);
        const qint64 hook = Repo::readFile(pidFile).trimmed().toLongLong();
        // Unreadable text converts to 0, and kill() treats 0 as the caller's own process group,
        // hence the lower bound. Signal 0 sends nothing and only asks whether the process exists.
        QVERIFY(hook > 1 && ::kill(static_cast<pid_t>(hook), 0) == 0);
        // Cancelled twice on purpose: the second call must change nothing, and the push must still
        // end with one result.
        cancellation->cancel();
        cancellation->cancel();
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000);
        QVERIFY(!*result);
        QVERIFY2(result->error().message().contains(u"stopped"_s), qPrintable(result->error().message()));
        QVERIFY(clock.elapsed() < CorvelTest::scaled(30000));
        // Polled, since a killed process still answers signal 0 until its parent has collected it.
        QTRY_VERIFY_WITH_TIMEOUT(::kill(static_cast<pid_t>(hook), 0) != 0, 10000);
        // With -q --verify git exits with 1 for a name it cannot find: main did not arrive in the
        // remote.
        QCOMPARE(Repo::git(bare, {u"rev-parse"_s, u"-q"_s, u"--verify"_s, u"main"_s}).exitCode, 1);
    }

    // A remote that asks for credentials: nothing prompts, the push fails at once.
    void pushToARemoteAskingForCredentialsFailsAtOnce()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // One signal may stand for several waiting connections, so the loop takes them all. The
        // server runs on the test's own event loop, which keeps turning while the push is awaited;
        // that is how it can answer at all.
        connect(&server, &QTcpServer::newConnection, &server, [&server] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    // The challenge makes git look for a user name. The zero length and the close
                    // tell it that the reply is complete, so it does not wait for more.
                    socket->write("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n"
                                  "Content-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
            }
        });
        const QString repo = m_folder.filePath(u"http"_s);
        QVERIFY(Repo::makeRepository(repo, {{u"a.py"_s, "a\n"_ba}}));
        Repo::git(repo, {u"remote"_s, u"add"_s, u"origin"_s,
                         u"http://127.0.0.1:%1/repo.git"_s.arg(server.serverPort())});
        Repo::git(repo, {u"config"_s, u"push.default"_s, u"current"_s});
        QElapsedTimer clock;
        clock.start();
        const auto pushed = QCoro::waitFor(m_client->gitPush(QUrl::fromLocalFile(repo)));
        QVERIFY(!pushed);
        QVERIFY(clock.elapsed() < CorvelTest::scaled(15000));
        // These are git's own words when it needs credentials but may not ask. They show that the
        // push got as far as the challenge and did not fail earlier, for instance on connecting.
        QVERIFY2(pushed.error().message().contains(u"terminal prompts disabled"_s), qPrintable(pushed.error().message()));
    }

    void initializeAndClone()
    {
        const QString folder = m_folder.filePath(u"fresh"_s);
        QDir().mkpath(folder);
        QVERIFY(QCoro::waitFor(m_client->gitInitialize(QUrl::fromLocalFile(folder))));
        QVERIFY(QFileInfo(folder + u"/.git"_s).isDir());
        const auto status = QCoro::waitFor(m_client->gitStatus(QUrl::fromLocalFile(folder)));
        // A repository without any commit has no HEAD to compare with, yet its status must be an
        // empty list and not an error.
        QVERIFY(status && status->isEmpty());

        const QString seed = m_folder.filePath(u"clone-seed"_s);
        QVERIFY(Repo::makeRepository(seed, {{u"a.py"_s, "a\n"_ba}}));
        const QUrl destination = QUrl::fromLocalFile(m_folder.filePath(u"clone-copy"_s));
        // An option given as the URL stays a URL.
        QVERIFY(!QCoro::waitFor(m_client->gitClone(QUrl::fromLocalFile(m_folder.path()),
                                                   u"--upload-pack=touch /tmp/corvel-owned"_s, destination)));
        QVERIFY(!QFileInfo::exists(u"/tmp/corvel-owned"_s));
        // The blanks around the URL must be trimmed for this to work. It also relies on the
        // refused clone above having left no folder at the destination.
        const auto cloned = QCoro::waitFor(
            m_client->gitClone(QUrl::fromLocalFile(m_folder.path()), u"  file://"_s + seed + u"  "_s, destination));
        QVERIFY2(cloned, qPrintable(errorText(cloned)));
        QCOMPARE(Repo::readFile(destination.toLocalFile() + u"/a.py"_s), "a\n"_ba);
        // The same clone is refused now only because the one before it filled the destination. The
        // sentence gives the folder's name and not its full path.
        QCOMPARE(errorText(QCoro::waitFor(m_client->gitClone(QUrl::fromLocalFile(m_folder.path()), u"file://"_s + seed,
                                                             destination))),
                 u"A file or folder named clone-copy already exists."_s);
    }

private:
    // Members are destroyed in reverse order, so the folder, which deletes its contents, goes
    // last, after the client and the helper that use the socket in it.
    QTemporaryDir m_folder;
    QString m_socket;
    QProcess m_helper;
    // Held by pointer because the socket path is known only once initTestCase has run, and so that
    // the client can be dropped before the helper stops.
    std::unique_ptr<Client> m_client;
};

CORVEL_TEST_CLASS(TestHelperGitReal)
#include "tst_helper_git_real.moc"
