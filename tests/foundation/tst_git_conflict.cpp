// Finding the repository's control folder and the operation stopped on conflicts.
#include "CorvelTest.h"

#include "CorvelGitConflictOperation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Op = std::optional<CorvelGitConflictOperation>;

namespace {

// False when the file cannot be opened or fewer bytes are accepted. Empty content succeeds, as 0
// bytes written equals size 0, which the "empty file" row of dotGitFile needs. The parent folder
// must exist already.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Creates each entry under `root`: a name ending in "/" is a folder, any other a file.
bool makeEntries(const QString& root, const QStringList& entries)
{
    for (const QString& entry : entries) {
        const QString path = root + u'/' + entry;
        // A file gets its parent folders first, so ".git/HEAD" also creates ".git". The content is
        // a filler: these entries matter by name and kind only.
        const bool ok = entry.endsWith(u'/') ? QDir().mkpath(path) : (QDir().mkpath(QFileInfo(path).path()) && writeFile(path, "x\n"));
        if (!ok) {
            return false;
        }
    }
    return true;
}

// A missing URL becomes an empty string, and cleanPath drops a trailing slash. "/t/.git/" and
// "/t/.git" therefore compare equal here, and tests that care about the exact URL must look at it
// directly.
QString folderOf(const std::optional<QUrl>& url)
{
    return url ? QDir::cleanPath(url->toLocalFile()) : QString();
}

}  // namespace

// The tests build a small folder tree, then put the same project URL to gitDirectory, which finds
// the control folder, and to detect, which names the operation from the markers inside it. No git
// program is run; the trees hold just the entries under test.
class TestGitConflict : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void controlFolderMarkers_data();
    void controlFolderMarkers();
    void dotGitFile_data();
    void dotGitFile();
    void absoluteGitdirIsUsedAsIs();
    void withoutDotGitThereIsNothing();
    void projectUrlWithTrailingSlash();
};

// An empty Op means that no operation is under way. Where several markers are present, the rows
// fix the order of precedence: rebase, then merge, then cherry-pick.
void TestGitConflict::controlFolderMarkers_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<Op>("expected");

    QTest::newRow("clean repository") << QStringList{".git/HEAD"} << Op();
    // Git leaves REBASE_HEAD behind when a rebase has ended.
    QTest::newRow("REBASE_HEAD alone") << QStringList{".git/REBASE_HEAD"} << Op();
    // The leftover REBASE_HEAD must neither count as a rebase nor hide the merge that is really
    // stopped.
    QTest::newRow("REBASE_HEAD with a merge") << QStringList{".git/REBASE_HEAD", ".git/MERGE_HEAD"}
                                              << Op(CorvelGitConflictOperation::merge);
    QTest::newRow("rebase-merge folder") << QStringList{".git/rebase-merge/"} << Op(CorvelGitConflictOperation::rebase);
    QTest::newRow("rebase-apply folder") << QStringList{".git/rebase-apply/"} << Op(CorvelGitConflictOperation::rebase);
    // A marker counts by existing, whether it is a file or a folder; the "MERGE_HEAD as a folder"
    // row checks the same from the other side.
    QTest::newRow("rebase-apply as a file") << QStringList{".git/rebase-apply"} << Op(CorvelGitConflictOperation::rebase);
    QTest::newRow("MERGE_HEAD") << QStringList{".git/MERGE_HEAD"} << Op(CorvelGitConflictOperation::merge);
    QTest::newRow("MERGE_HEAD as a folder") << QStringList{".git/MERGE_HEAD/"} << Op(CorvelGitConflictOperation::merge);
    QTest::newRow("rebase wins over merge")
        << QStringList{".git/rebase-apply/", ".git/MERGE_HEAD"} << Op(CorvelGitConflictOperation::rebase);
    QTest::newRow("CHERRY_PICK_HEAD") << QStringList{".git/CHERRY_PICK_HEAD"} << Op(CorvelGitConflictOperation::cherryPick);
    // The sequencer folder is enough by itself, without a CHERRY_PICK_HEAD beside it.
    QTest::newRow("a sequence of picks") << QStringList{".git/sequencer/"} << Op(CorvelGitConflictOperation::cherryPick);
    QTest::newRow("merge wins over cherry-pick")
        << QStringList{".git/CHERRY_PICK_HEAD", ".git/MERGE_HEAD"} << Op(CorvelGitConflictOperation::merge);
    QTest::newRow("marker names are case-sensitive") << QStringList{".git/merge_head", ".git/Rebase-Merge/"} << Op();
    // .git/HEAD is there so that a control folder exists; without it the row would pass merely
    // because no repository was found.
    QTest::newRow("markers beside .git do not count") << QStringList{".git/HEAD", "MERGE_HEAD", "REBASE_HEAD"} << Op();
}

void TestGitConflict::controlFolderMarkers()
{
    QFETCH(QStringList, entries);
    QFETCH(Op, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(makeEntries(dir.path(), entries));
    const QUrl project = QUrl::fromLocalFile(dir.path());

    // Checked for the rows without an operation too: the control folder is found whether or not
    // something is stopped in it.
    QCOMPARE(folderOf(CorvelGitConflictOperations::gitDirectory(project)), dir.path() + QStringLiteral("/.git"));
    QCOMPARE(CorvelGitConflictOperations::detect(project), expected);
}

void TestGitConflict::dotGitFile_data()
{
    // The project lives at <tmp>/work/proj; real control folders are made under <tmp>.
    QTest::addColumn<QByteArray>("dotGit");
    QTest::addColumn<QString>("expectedFolder");  // relative to <tmp>; empty for none
    QTest::addColumn<Op>("expected");

    // A relative target starts at the project folder: work/proj/../x/../real comes down to
    // work/real, where MERGE_HEAD lies.
    QTest::newRow("relative with .. and line break")
        << QByteArray("gitdir: ../x/../real\n") << "work/real" << Op(CorvelGitConflictOperation::merge);
    QTest::newRow("no space after the prefix")
        << QByteArray("gitdir:../real") << "work/real" << Op(CorvelGitConflictOperation::merge);
    // White space on both sides of the path is dropped, including the CRLF pairs. From work/proj,
    // ../../modules/sub leads to modules/sub, which holds the rebase marker.
    QTest::newRow("surrounding white space and CRLF")
        << QByteArray("gitdir:   ../../modules/sub \r\n\r\n") << "modules/sub" << Op(CorvelGitConflictOperation::rebase);
    // In this row and the next two the target work/real does exist, so it is the prefix alone that
    // makes the file unusable: it must be present, in lower case and at the very start.
    QTest::newRow("without the prefix") << QByteArray("../real\n") << "" << Op();
    QTest::newRow("prefix in another case") << QByteArray("GITDIR: ../real\n") << "" << Op();
    QTest::newRow("prefix after white space") << QByteArray(" gitdir: ../real\n") << "" << Op();
    // An empty path must count as no target; resolved like the others it would name the project
    // folder itself.
    QTest::newRow("empty gitdir line") << QByteArray("gitdir:   \n") << "" << Op();
    QTest::newRow("empty file") << QByteArray() << "" << Op();
    // A lone E9 byte is not valid UTF-8. The literal is split because the "a" after it would
    // otherwise be read as another hex digit of the escape.
    QTest::newRow("not UTF-8") << QByteArray("gitdir: ../r\xE9" "al\n") << "" << Op();
}

void TestGitConflict::dotGitFile()
{
    QFETCH(QByteArray, dotGit);
    QFETCH(QString, expectedFolder);
    QFETCH(Op, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString project = dir.path() + QStringLiteral("/work/proj");
    // Two candidate control folders, with different markers, so the test sees which one was read.
    QVERIFY(makeEntries(dir.path(), {"work/proj/", "work/real/MERGE_HEAD", "modules/sub/rebase-merge/", "work/x/"}));
    // Here .git is a file and not a folder. It comes after makeEntries, which creates the project
    // folder it is written into.
    QVERIFY(writeFile(project + QStringLiteral("/.git"), dotGit));

    const auto gitDir = CorvelGitConflictOperations::gitDirectory(QUrl::fromLocalFile(project));
    if (expectedFolder.isEmpty()) {
        QVERIFY(!gitDir);
    } else {
        // Must come before the lines below, which dereference the optional; a failed QVERIFY
        // leaves the function.
        QVERIFY(gitDir);
        QVERIFY(gitDir->isLocalFile());
        QCOMPARE(folderOf(gitDir), dir.path() + u'/' + expectedFolder);
        // folderOf has already cleaned the path it compared, so a ".." left in the URL would go
        // unseen without this look at the raw path.
        QVERIFY(!gitDir->toLocalFile().contains(QStringLiteral("..")));
    }
    QCOMPARE(CorvelGitConflictOperations::detect(QUrl::fromLocalFile(project)), expected);
}

void TestGitConflict::absoluteGitdirIsUsedAsIs()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The target lies outside the project and is not called .git, so neither its place nor its
    // name can help to find it.
    const QString elsewhere = dir.path() + QStringLiteral("/elsewhere/repo.git");
    QVERIFY(makeEntries(dir.path(), {"proj/", "elsewhere/repo.git/rebase-merge/"}));
    QVERIFY(writeFile(dir.path() + QStringLiteral("/proj/.git"), "gitdir: " + QFile::encodeName(elsewhere) + '\n'));

    const QUrl project = QUrl::fromLocalFile(dir.path() + QStringLiteral("/proj"));
    QCOMPARE(folderOf(CorvelGitConflictOperations::gitDirectory(project)), elsewhere);
    QCOMPARE(CorvelGitConflictOperations::detect(project), Op(CorvelGitConflictOperation::rebase));
}

void TestGitConflict::withoutDotGitThereIsNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Markers lying around in the project itself are not a repository.
    QVERIFY(makeEntries(dir.path(), {"MERGE_HEAD", "rebase-apply/"}));
    const QUrl project = QUrl::fromLocalFile(dir.path());
    QVERIFY(!CorvelGitConflictOperations::gitDirectory(project));
    QCOMPARE(CorvelGitConflictOperations::detect(project), Op());

    // A project folder that does not exist at all.
    const QUrl missing = QUrl::fromLocalFile(dir.path() + QStringLiteral("/gone"));
    // A missing project folder gives the same answer as one without .git: nothing, and no separate
    // error.
    QVERIFY(!CorvelGitConflictOperations::gitDirectory(missing));
    QCOMPARE(CorvelGitConflictOperations::detect(missing), Op());
}

void TestGitConflict::projectUrlWithTrailingSlash()
{
    // Folder URLs often end in "/"; the control folder must still be a clean path.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(makeEntries(dir.path(), {".git/MERGE_HEAD"}));
    const QUrl project = QUrl::fromLocalFile(dir.path() + u'/');

    const auto gitDir = CorvelGitConflictOperations::gitDirectory(project);
    QVERIFY(gitDir);
    // Compares the URL itself and not through folderOf, because QUrl treats ".git" and ".git/" as
    // different. The result must end in exactly one slash, with no double slash from the project's
    // own.
    QCOMPARE(*gitDir, QUrl::fromLocalFile(dir.path() + QStringLiteral("/.git/")));
    QCOMPARE(CorvelGitConflictOperations::detect(project), Op(CorvelGitConflictOperation::merge));
}

CORVEL_TEST_CLASS(TestGitConflict)
#include "tst_git_conflict.moc"
