// The application folders, bundle resources, project package folder, MCP state and launch.
#include "CorvelTest.h"

#include "CorvelFileWriter.h"
#include "CorvelLogCapture.h"
#include "CorvelProjectLaunch.h"
#include "CorvelProjectStore.h"
#include "CorvelProjectTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The part of the manifest before the setuptools section, standing in the tests for what an
// earlier release installed. It must stay above kManifest, which is built from it: globals of one
// file are initialised in the order they are written.
const QByteArray kManifestHead = "[project]\nname = \"demo\"\nversion = \"1.0.0\"\n";
const QByteArray kManifest = kManifestHead + "\n[tool.setuptools]\npy-modules = [\"demo\"]\n";

// The sandbox's bundle with every resource the set-up reads.
QString makeBundle(const ProjectSandbox& sandbox)
{
    // Adds to what the sandbox's constructor has already written there, the ace page and
    // Examples/hello.py. Call it before setupAppFolders(), which copies from this folder.
    const QString bundle = sandbox.bundle();
    ProjectSandbox::writeFile(bundle + "/new_doc.py", "print('new')\n");
    ProjectSandbox::writeFile(bundle + "/Examples/more/deep.py", "print('deep')\n");
    // The two starter projects differ on purpose: 02_Beta has a manifest and a tests folder,
    // 01_Alpha only a main.py. Beta is written first, so a list that has Alpha first was not
    // simply taken in order of creation.
    ProjectSandbox::writeFile(bundle + "/Examples/StarterProjects/02_Beta/pyproject.toml", kManifest);
    ProjectSandbox::writeFile(bundle + "/Examples/StarterProjects/02_Beta/tests/test_beta.py", "def test(): pass\n");
    ProjectSandbox::writeFile(bundle + "/Examples/StarterProjects/01_Alpha/main.py", "print(1)\n");
    // A plain file beside the project folders, which the set-up must not take for a project.
    ProjectSandbox::writeFile(bundle + "/Examples/StarterProjects/README.txt", "not a project\n");
    return bundle;
}

}  // namespace

// The slots do not lean on each other. The folder URLs, the defaults and the environment are
// process-wide, so each slot but the last makes its own ProjectSandbox, which clears them on the
// way in and puts them back on the way out. The last one runs the application as a separate
// process instead.
class TestAppFolders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstLaunchCreatesTheTree();
    void relaunchKeepsUserEditsAndAddsNewItems();
    void manifestUpdate_data();
    void manifestUpdate();
    void testsFileInPlaceOfFolder();
    void bundleWithoutStarterProjects();
    void failingCopyDoesNotCostTheLaunch();
    void webEditorFilesArriveOffTheLaunch();
    void webEditorFilesKeptWhileTheyMatch();
    void packageFolderActivationAndRestore();
    void packageFolderKeepsOutOfGit_data();
    void packageFolderKeepsOutOfGit();
    void venvSitePackages();
    void mcpState();
    void launchStepsRunInTheExecutable();
};

void TestAppFolders::firstLaunchCreatesTheTree()
{
    ProjectSandbox sandbox;
    makeBundle(sandbox);
    QVERIFY(QelUrlUtility::setupAppFolders());
    // setupAppFolders() can return before the ace copy is done, so the ace/index.html check below
    // needs this wait.
    QelUrlUtility::waitForWebEditorFiles();
    const QString app = sandbox.appFolder();
    for (const char* name : {"Sessions", "EditorPref", "ace", "Bookmark", "Projects", "Sidebar", "site-packages", "Examples"}) {
        QVERIFY2(QFileInfo(app + u'/' + QLatin1String(name)).isDir(), name);
    }
    QVERIFY(QFile::exists(app + "/ace/index.html"));
    QVERIFY(QFile::exists(app + "/Examples/more/deep.py"));
    // The set-up only settles where the state file will be. The file itself appears with the first
    // writeMCPState() that has something to record.
    QCOMPARE(QelUrlUtility::mcpStateURL, CorvelFileURL::fileURL(app + "/mcp-state.json"));
    QVERIFY(!QFile::exists(app + "/mcp-state.json"));
    QCOMPARE(CorvelFileURL::path(*QelUrlUtility::editorPrefFileURL), app + "/EditorPref/Pref.json");
    const QString starters = sandbox.home() + "/Documents/Corvel Projects";
    QCOMPARE(QelUrlUtility::installedStarterProjectURLs,
             (QList<QUrl>{CorvelFileURL::fileURL(starters + "/01_Alpha", true), CorvelFileURL::fileURL(starters + "/02_Beta", true)}));
    QVERIFY(QFile::exists(starters + "/02_Beta/tests/test_beta.py"));
    QVERIFY(!QFile::exists(starters + "/README.txt"));
}

void TestAppFolders::relaunchKeepsUserEditsAndAddsNewItems()
{
    ProjectSandbox sandbox;
    const QString bundle = makeBundle(sandbox);
    QelUrlUtility::setupAppFolders();
    const QString app = sandbox.appFolder();
    const QString starters = sandbox.home() + "/Documents/Corvel Projects";
    // Each change tries another rule of the relaunch: an edited example, a leftover among the web
    // editor files, a new example in a subfolder that is already installed, an edited starter
    // test, a new starter test, and a starter project deleted whole.
    ProjectSandbox::writeFile(app + "/Examples/hello.py", "edited\n");
    ProjectSandbox::writeFile(app + "/ace/stale.js", "old");
    ProjectSandbox::writeFile(bundle + "/Examples/more/new.py", "print('new')\n");
    ProjectSandbox::writeFile(starters + "/02_Beta/tests/test_beta.py", "changed by the user\n");
    ProjectSandbox::writeFile(bundle + "/Examples/StarterProjects/02_Beta/tests/test_more.py", "def test(): pass\n");
    QDir(starters + "/01_Alpha").removeRecursively();

    // Made after the first set-up, so the messages checked below can only come from the relaunch.
    CorvelLogCapture log;
    QVERIFY(QelUrlUtility::setupAppFolders());
    QelUrlUtility::waitForWebEditorFiles();
    // Examples and starter tests are merged: what exists stays as the user left it, and missing
    // items are added, inside existing subfolders too. The ace folder follows the bundle instead,
    // so stale.js goes.
    QCOMPARE(ProjectSandbox::readFile(app + "/Examples/hello.py"), QByteArray("edited\n"));
    QVERIFY(QFile::exists(app + "/Examples/more/new.py"));
    QVERIFY(!QFile::exists(app + "/ace/stale.js"));
    QCOMPARE(ProjectSandbox::readFile(starters + "/02_Beta/tests/test_beta.py"), QByteArray("changed by the user\n"));
    QVERIFY(QFile::exists(starters + "/02_Beta/tests/test_more.py"));
    // A starter project the user deleted comes back on the next launch.
    QVERIFY(QFile::exists(starters + "/01_Alpha/main.py"));
    QVERIFY(log.messages(kolog_level::debug).contains("Added bundled example: new.py"));
    QVERIFY(log.messages(kolog_level::debug).contains("Installed missing starter test: " + starters + "/02_Beta/tests/test_more.py"));
}

void TestAppFolders::manifestUpdate_data()
{
    QTest::addColumn<QString>("project");
    QTest::addColumn<QByteArray>("bundled");
    QTest::addColumn<QByteArray>("installed");
    QTest::addColumn<bool>("replaced");

    // Blank lines around the installed text do not count: trimmed, it equals the bundled text up
    // to its [tool.setuptools] line, so the user has not touched it and the bundled manifest may
    // take its place.
    QTest::newRow("unchanged earlier release, extra blank lines") << "02_Beta" << kManifest << "\n\n" + kManifestHead + "\n\n" << true;
    // Cutting the last three characters of the head (0, the quote and the newline) and adding X, a
    // quote and a newline turns version 1.0.0 into 1.0.X. One changed character makes the file the
    // user's own, and it is kept.
    QTest::newRow("one character differs") << "02_Beta" << kManifest << kManifestHead.left(kManifestHead.size() - 3) + "X\"\n"
                                           << false;
    QTest::newRow("already current") << "02_Beta" << kManifest << kManifest << false;
    // The bundled section header ends the file with no newline after it. It then does not count as
    // the start of the section, so even an untouched earlier manifest stays.
    QTest::newRow("header without newline after it") << "02_Beta" << kManifestHead + "\n[tool.setuptools]" << kManifestHead
                                                    << false;
    QTest::newRow("neural network earlier manifest")
        << "06_AI_Neural_Network" << QelUrlUtility::earlierNeuralNetworkManifest().toUtf8() + "\n\n[tool.setuptools]\npy-modules = [\"x\"]\n"
        << QelUrlUtility::earlierNeuralNetworkManifest().toUtf8() + "\n" << true;
}

void TestAppFolders::manifestUpdate()
{
    QFETCH(QString, project);
    QFETCH(QByteArray, bundled);
    QFETCH(QByteArray, installed);
    QFETCH(bool, replaced);
    ProjectSandbox sandbox;
    // Both folders end in the project's name. The function is given nothing but these two URLs, so
    // the name has to reach it through them.
    const QUrl bundleProject = sandbox.makeFolder("bundle/" + project);
    const QUrl installedProject = sandbox.makeFolder("installed/" + project);
    ProjectSandbox::writeFile(CorvelFileURL::path(bundleProject) + "/pyproject.toml", bundled);
    ProjectSandbox::writeFile(CorvelFileURL::path(installedProject) + "/pyproject.toml", installed);
    // The call succeeds whether it replaces the file or leaves it, so only the content compared
    // next tells the two apart.
    QVERIFY(QelUrlUtility::updateUnmodifiedStarterManifest(bundleProject, installedProject));
    QCOMPARE(ProjectSandbox::readFile(CorvelFileURL::path(installedProject) + "/pyproject.toml"), replaced ? bundled : installed);
}

void TestAppFolders::testsFileInPlaceOfFolder()
{
    ProjectSandbox sandbox;
    makeBundle(sandbox);
    QelUrlUtility::setupAppFolders();
    const QString beta = sandbox.home() + "/Documents/Corvel Projects/02_Beta";
    // The folder has to go first, since a file cannot be written under a name that a folder holds.
    QDir(beta + "/tests").removeRecursively();
    ProjectSandbox::writeFile(beta + "/tests", "a file");
    CorvelLogCapture log;
    QVERIFY(QelUrlUtility::setupAppFolders());
    // The warning names the project folder, not the tests path inside it. The set-up still
    // succeeds, and the user's file is left alone.
    QVERIFY(log.messages(kolog_level::warning).contains("Skipped starter tests because tests is not a directory: " + beta));
    QCOMPARE(ProjectSandbox::readFile(beta + "/tests"), QByteArray("a file"));
}

void TestAppFolders::bundleWithoutStarterProjects()
{
    ProjectSandbox sandbox;
    const QString bundle = makeBundle(sandbox);
    QDir(bundle + "/Examples/StarterProjects").removeRecursively();
    CorvelLogCapture log;
    QVERIFY(QelUrlUtility::setupAppFolders());
    QVERIFY(log.messages(kolog_level::warning).contains("Starter projects were not found in the app bundle"));
    // The folder for projects is made even with nothing to put in it, and the missing bundle
    // folder costs a warning, not the launch.
    QVERIFY(QFileInfo(sandbox.home() + "/Documents/Corvel Projects").isDir());
    QVERIFY(QelUrlUtility::installedStarterProjectURLs.isEmpty());
}

void TestAppFolders::failingCopyDoesNotCostTheLaunch()
{
    // An example, a starter project or a manifest that cannot be copied must
    // not keep the session from its bookmarks, its store binding and the rest.
    ProjectSandbox sandbox;
    makeBundle(sandbox);
    QelUrlUtility::setupAppFolders();
    const QString app = sandbox.appFolder();
    // With hello.py gone, the relaunch has one example it can copy besides the one it cannot,
    // which shows that the failure does not undo the rest.
    QFile::remove(app + "/Examples/hello.py");
    QDir().mkpath(app + "/Examples/more");
    QDir(app + "/Examples/more").removeRecursively();
    ProjectSandbox::writeFile(app + "/Examples/more", "a file where the bundle has a folder");
    const QString beta = sandbox.home() + "/Documents/Corvel Projects/02_Beta";
    // Without write permission on the folder nothing can be added to it or renamed into it. The
    // manifest below can still be rewritten, because writeFile() truncates the existing file in
    // place, and that needs permission on the file only.
    QFile::setPermissions(beta, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    ProjectSandbox::writeFile(beta + "/pyproject.toml", kManifestHead);  // unchanged earlier manifest
    QFile::setPermissions(beta, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Drops the URLs left by the first set-up, so those checked below must come from prepare().
    QelUrlUtility::resetValues();

    CorvelLogCapture log;
    const bool prepared = CorvelProjectLaunch::prepare();
    // Restored before the first check on purpose: a failing QVERIFY returns from the function at
    // once, and the temporary folder could not be fully removed while this one is read-only. That
    // is why the result is held in a variable.
    QFile::setPermissions(beta, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(prepared);
    QVERIFY(QelBookmark::shared().bookmarkURL());
    QVERIFY(QFile::exists(app + "/Bookmark/Bookmarks.json"));
    QVERIFY(QelUrlUtility::examplesURL);
    QVERIFY(QFile::exists(app + "/Examples/hello.py"));  // copied before the failing item
    const QStringList errors = log.messages(kolog_level::error);
    // Only the start of the message is compared, as the reason after the colon depends on the
    // system.
    QVERIFY2(std::any_of(errors.begin(), errors.end(), [](const QString& m) { return m.startsWith("Could not add bundled examples: "); }),
             qPrintable(errors.join('\n')));
    if (::geteuid() != 0) {  // root writes into read-only folders
        QVERIFY(std::any_of(errors.begin(), errors.end(),
                            [](const QString& m) { return m.startsWith("Could not install starter project 02_Beta: "); }));
    }
    // Beta still counts as installed although its update failed, because its folder is there from
    // the first set-up.
    QCOMPARE(QelUrlUtility::installedStarterProjectURLs.size(), 2);
}

// The web editor files are copied while the launch goes on: their folder is
// recorded only once the copy is whole, and what waits for them runs then,
// on the main thread, without anyone blocking for it.
void TestAppFolders::webEditorFilesArriveOffTheLaunch()
{
    ProjectSandbox sandbox;
    const QString bundle = makeBundle(sandbox);
    for (int i = 0; i < 200; ++i)
        ProjectSandbox::writeFile(bundle + QStringLiteral("/ace/mode-%1.js").arg(i), QByteArray(4096, 'x'));
    const QString app = sandbox.appFolder();
    // Put in place before the first copy, so the finished folder has to be free of files the
    // bundle lacks, not just hold the new ones.
    ProjectSandbox::writeFile(app + "/ace/stale.js", "old");
    QelUrlUtility::resetValues();

    QVERIFY(QelUrlUtility::setupAppFolders());
    std::optional<QUrl> recordedWhenReady;
    bool wholeWhenReady = false;
    int runs = 0;
    QelUrlUtility::whenWebEditorFilesAreReady([&] {
        ++runs;
        // Read inside the step, not after it: this is what shows that the URL is recorded and the
        // folder whole by the time the step runs.
        recordedWhenReady = QelUrlUtility::aceURL;
        wholeWhenReady = QFile::exists(app + "/ace/mode-199.js") && QFile::exists(app + "/ace/index.html") &&
                         !QFile::exists(app + "/ace/stale.js");
    });
    // Recorded on the main thread only, by the event loop or a reader.
    QCOMPARE(runs, 0);
    QVERIFY(!QelUrlUtility::aceURL);
    // QTRY_COMPARE runs the event loop while it waits, and that is what lets the finished copy be
    // recorded and the step be called.
    QTRY_COMPARE(runs, 1);
    QCOMPARE(recordedWhenReady, CorvelFileURL::fileURL(app + "/ace", true));
    QVERIFY(wholeWhenReady);
    // Once there, a later step runs at once; waiting again changes nothing.
    QelUrlUtility::whenWebEditorFilesAreReady([&] { ++runs; });
    // No event loop runs between the call and this check, so the count can reach 2 only if the
    // step ran inside the call.
    QCOMPARE(runs, 2);
    QelUrlUtility::waitForWebEditorFiles();
    QCOMPARE(QelUrlUtility::aceURL, CorvelFileURL::fileURL(app + "/ace", true));
}

// A relaunch keeps a copy of the web editor files that still matches the
// bundle's and copies afresh one whose file was changed in place.
void TestAppFolders::webEditorFilesKeptWhileTheyMatch()
{
    ProjectSandbox sandbox;
    makeBundle(sandbox);
    const QString index = sandbox.appFolder() + "/ace/index.html";
    QVERIFY(QelUrlUtility::setupAppFolders());
    QelUrlUtility::waitForWebEditorFiles();
    const QByteArray bundled = ProjectSandbox::readFile(index);
    // A second name for the copied file: it keeps both only while the file
    // itself is kept.
    const QString secondName = sandbox.home() + "/index-second-name.html";
    QCOMPARE(::link(QFile::encodeName(index).constData(), QFile::encodeName(secondName).constData()), 0);
    // Counts the names of the file now at this path. A fresh copy put there is another file with
    // one name, even when its bytes are the same. A missing file gives -1, which matches neither
    // expected count.
    const auto links = [&index] {
        struct stat st {};
        return ::stat(QFile::encodeName(index).constData(), &st) == 0 ? int(st.st_nlink) : -1;
    };
    QCOMPARE(links(), 2);

    QVERIFY(QelUrlUtility::setupAppFolders());
    QelUrlUtility::waitForWebEditorFiles();
    // Still 2, so the relaunch left the file itself in place. Comparing contents could not show
    // this, since a new copy would read the same.
    QCOMPARE(links(), 2);

    {
        // ReadWrite does not truncate, so the X replaces just the first byte and the length stays
        // at 13 bytes: a comparison of sizes alone would miss the change. The block closes the
        // file, and so flushes it, before it is read back.
        QFile file(index);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.write("X"), 1);
    }
    QVERIFY(ProjectSandbox::readFile(index) != bundled);
    QVERIFY(QelUrlUtility::setupAppFolders());
    QelUrlUtility::waitForWebEditorFiles();
    QCOMPARE(ProjectSandbox::readFile(index), bundled);
    // The path now holds a new file, while the changed one lives on under the second name only.
    QCOMPARE(links(), 1);
    QCOMPARE(QelUrlUtility::aceURL, CorvelFileURL::fileURL(sandbox.appFolder() + "/ace", true));
}

void TestAppFolders::packageFolderActivationAndRestore()
{
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    const QUrl project = sandbox.makeFolder("Demo");
    const auto package = QelUrlUtility::activateProjectPackageFolder(project);
    QVERIFY(package);
    QVERIFY(QFileInfo(sandbox.root() + "/Demo/.corvel-packages/site-packages").isDir());
    QCOMPARE(QelUrlUtility::currentProjectURL, project);
    const QString id = *CorvelUserDefaults::standard().string(QelUrlUtility::kProjectPackageFolderBookmarkIDKey);
    QCOMPARE(QelBookmark::shared().bookmark(id)->resolvedUrl, project);

    // Relaunch: restored from the bookmark.
    QelUrlUtility::currentProjectURL.reset();
    QelUrlUtility::projectPackageFolderURL.reset();
    {
        // The archive is loaded under the store's lock, as in the sandbox's setUpFolders(). The
        // block ends the lock before the restore begins.
        QMutexLocker locker(&QelBookmark::shared().lock());
        QelBookmark::shared().loadArchive(*QelUrlUtility::bookmarkURL);
    }
    QelUrlUtility::restoreProjectPackageFolder();
    QCOMPARE(QelUrlUtility::projectPackageFolderURL, package.value());

    // Relaunch after the folder is gone for good.
    QDir(sandbox.root() + "/Demo").removeRecursively();
    {
        QMutexLocker locker(&QelBookmark::shared().lock());
        QelBookmark::shared().loadArchive(*QelUrlUtility::bookmarkURL);
    }
    CorvelLogCapture log;
    QelUrlUtility::restoreProjectPackageFolder();
    QVERIFY(log.messages(kolog_level::warning).contains("[PROJECT-PACKAGES] Saved project bookmark not found"));
    // Nothing cleared these two since the first restore filled them, so the failed restore itself
    // must have emptied them. The saved ID, checked next, is kept all the same.
    QVERIFY(!QelUrlUtility::currentProjectURL && !QelUrlUtility::projectPackageFolderURL);
    QVERIFY(CorvelUserDefaults::standard().contains(QelUrlUtility::kProjectPackageFolderBookmarkIDKey));
}

void TestAppFolders::packageFolderKeepsOutOfGit_data()
{
    QTest::addColumn<QString>("before");
    // The value picks the branch in the test: empty for no ignore file, "file" for one with the
    // user's own rule, "link" for a symbolic link to a file outside the project.
    QTest::newRow("new project") << QString();
    QTest::newRow("the user's own ignore file") << "file";
    QTest::newRow("a link in its place") << "link";
}

// Opening a folder makes .corvel-packages, which ignores itself as a
// virtual environment does: `git status` of the project stays clean, and an
// ignore file or link already there is left byte for byte.
void TestAppFolders::packageFolderKeepsOutOfGit()
{
    QFETCH(QString, before);
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    const QUrl project = sandbox.makeFolder("Repo");
    const QString root = CorvelFileURL::path(project);
    const QString ignore = root + "/.corvel-packages/.gitignore";
    const QString outside = sandbox.root() + "/elsewhere";
    ProjectSandbox::writeFile(outside, "outside\n");
    if (before == QLatin1String("file")) {
        ProjectSandbox::writeFile(ignore, "!kept\n");
    } else if (before == QLatin1String("link")) {
        // QFile::link() does not make missing parent folders, whereas writeFile() in the other
        // branch does.
        QDir().mkpath(root + "/.corvel-packages");
        QVERIFY(QFile::link(outside, ignore));
    }
    // Returns what git printed, or the text "git failed" on a timeout or a non-zero exit. A
    // failure therefore cannot pass for the empty output expected of a quiet init.
    const auto git = [&](const QStringList& arguments) {
        QProcess process;
        process.setWorkingDirectory(root);
        process.start(QStringLiteral("git"), arguments);
        return process.waitForFinished(CorvelTest::scaled(30000)) && process.exitCode() == 0 ? process.readAllStandardOutput()
                                                                          : QByteArray("git failed");
    };
    QCOMPARE(git({"init", "-q"}), QByteArray());
    ProjectSandbox::writeFile(root + "/main.py", "print(1)\n");

    QVERIFY(QelUrlUtility::activateProjectPackageFolder(project));
    QVERIFY(QFileInfo(root + "/.corvel-packages/site-packages").isDir());
    if (before.isEmpty()) {
        // The single pattern * matches everything in the folder, the ignore file included, so git
        // status has nothing to list from it.
        QCOMPARE(ProjectSandbox::readFile(ignore), QByteArray("*\n"));
        // With --untracked-files=all git names each untracked file instead of folding a folder
        // into one line, so anything showing from .corvel-packages would add a line here.
        QCOMPARE(git({"status", "--porcelain", "--untracked-files=all"}), QByteArray("?? main.py\n"));
        // Opening again changes nothing.
        ProjectSandbox::writeFile(root + "/.corvel-packages/site-packages/pkg.py", "x = 1\n");
        QVERIFY(QelUrlUtility::activateProjectPackageFolder(project));
        QCOMPARE(git({"status", "--porcelain", "--untracked-files=all"}), QByteArray("?? main.py\n"));
    } else if (before == QLatin1String("file")) {
        QCOMPARE(ProjectSandbox::readFile(ignore), QByteArray("!kept\n"));
    } else {
        // Both ends are checked: the link could be replaced by a file, or a write could go through
        // it and change the file outside.
        QCOMPARE(QFileInfo(ignore).symLinkTarget(), outside);
        QCOMPARE(ProjectSandbox::readFile(outside), QByteArray("outside\n"));
    }
}

void TestAppFolders::venvSitePackages()
{
    ProjectSandbox sandbox;
    QCOMPARE(QelUrlUtility::projectVirtualEnvironmentSitePackagesURL(), std::nullopt);
    const QUrl project = sandbox.makeFolder("Demo");
    QelUrlUtility::currentProjectURL = project;
    // The folders are made in an order that does not give the answer away. python3.11 is expected
    // though python3.12 was made first, and "other" would sort before both, so it is passed over
    // for its name and not for its place.
    sandbox.makeFolder("Demo/.venv/lib/python3.12/site-packages");
    sandbox.makeFolder("Demo/.venv/lib/python3.11/site-packages");
    sandbox.makeFolder("Demo/.venv/lib/other/site-packages");
    QCOMPARE(CorvelFileURL::path(*QelUrlUtility::projectVirtualEnvironmentSitePackagesURL()),
             sandbox.root() + "/Demo/.venv/lib/python3.11/site-packages");
}

void TestAppFolders::mcpState()
{
    ProjectSandbox sandbox;
    QelUrlUtility::writeMCPState(CorvelFileURL::fileURL("/tmp/x", true), std::nullopt);  // no location yet: nothing
    QelUrlUtility::setupAppFolders();
    const QString path = CorvelFileURL::path(*QelUrlUtility::mcpStateURL);
    // Writes happen in the background. Without waiting for them, a missing file would prove
    // nothing, as it might still be on its way.
    CorvelFileWriter::waitForPendingWrites();
    QVERIFY(!QFile::exists(path));

    // The a/.. part must be gone from the stored path. Neither folder exists in this sandbox, so
    // the path is tidied without needing the disk.
    QelUrlUtility::writeMCPState(CorvelFileURL::fileURL(sandbox.root() + "/a/../Demo", true), std::nullopt);
    CorvelFileWriter::waitForPendingWrites();
    QByteArray text = ProjectSandbox::readFile(path);
    QJsonObject state = QJsonDocument::fromJson(text).object();
    // Without a selected file the key is left out altogether, not written as null. QJsonObject
    // gives its keys in sorted order, so the list can be compared as it is.
    QCOMPARE(state.keys(), (QStringList{"projectPath", "updatedAt"}));
    QCOMPARE(state.value("projectPath").toString(), sandbox.root() + "/Demo");
    QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$").match(state.value("updatedAt").toString()).hasMatch());
    // Looked for in the raw bytes, because parsing turns the escaped slash back into a plain one.
    QVERIFY(text.contains("\\/Demo\""));  // the platform writer's escaped slashes

    const QUrl demo = CorvelFileURL::fileURL(sandbox.root() + "/Demo", true);
    const QUrl main = CorvelFileURL::fileURL(sandbox.root() + "/Demo/main.py");
    QelUrlUtility::writeMCPState(demo, main);
    CorvelFileWriter::waitForPendingWrites();
    state = QJsonDocument::fromJson(ProjectSandbox::readFile(path)).object();
    QCOMPARE(state.keys(), (QStringList{"projectPath", "selectedFilePath", "updatedAt"}));
    QCOMPARE(state.value("selectedFilePath").toString(), sandbox.root() + "/Demo/main.py");

    // The same place again (a definition jump inside the file) leaves the
    // file as it is; another file is written.
    QVERIFY(QFile::remove(path));
    QelUrlUtility::writeMCPState(demo, main);
    CorvelFileWriter::waitForPendingWrites();
    QVERIFY(!QFile::exists(path));
    QelUrlUtility::writeMCPState(demo, CorvelFileURL::fileURL(sandbox.root() + "/Demo/util.py"));
    CorvelFileWriter::waitForPendingWrites();
    state = QJsonDocument::fromJson(ProjectSandbox::readFile(path)).object();
    QCOMPARE(state.value("selectedFilePath").toString(), sandbox.root() + "/Demo/util.py");
}

void TestAppFolders::launchStepsRunInTheExecutable()
{
    // The corvel executable, started in a private home, performs the launch
    // steps with the bundle of its build tree.
    QTemporaryDir home;
    QProcess corvel;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* sub : {"home", "data", "config", "runtime"}) {
        QDir().mkpath(home.path() + u'/' + QLatin1String(sub));
    }
    // The XDG base directory rules require the runtime folder to be open to its owner alone.
    QFile::setPermissions(home.path() + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert("HOME", home.path() + "/home");
    environment.insert("XDG_DATA_HOME", home.path() + "/data");
    environment.insert("XDG_CONFIG_HOME", home.path() + "/config");
    environment.insert("XDG_RUNTIME_DIR", home.path() + "/runtime");
    // Qt's offscreen platform draws without a display, so the windows can open on a machine that
    // has none.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    corvel.setProcessEnvironment(environment);
    // Without a folder on the command line the launcher would come first.
    const QString project = home.path() + "/home/Demo";
    QVERIFY(QDir().mkpath(project));
    corvel.start(QStringLiteral(CORVEL_EXECUTABLE), {project});
    QVERIFY(corvel.waitForStarted(CorvelTest::scaled(30000)));
    // After the launch steps the named project's window opens and stays:
    // wait for the last step's mark, then close the application.
    const QString defaultsPath = home.path() + "/config/corvel/defaults.json";
    // The file is read afresh on each try. While it is missing or not yet valid JSON, it parses to
    // an empty object whose value reads as 0, so the wait simply goes on.
    QTRY_VERIFY_WITH_TIMEOUT(
        QJsonDocument::fromJson(ProjectSandbox::readFile(defaultsPath)).object().value("Corvel.StarterProjectsRegistrationVersion").toInt() == 5,
        60000);
    // The project it opens becomes the current one: its package folder is
    // made and its bookmark ID kept for the next launch.
    const QString app = home.path() + "/data/corvel/RuvuziRedo";
    const auto openedProject = [&] {
        return QJsonDocument::fromJson(ProjectSandbox::readFile(app + "/mcp-state.json")).object().value("projectPath").toString();
    };
    // Compared with the canonical path, because the temporary folder may itself be reached through
    // a symbolic link.
    QTRY_COMPARE_WITH_TIMEOUT(openedProject(), QDir(project).canonicalPath(), 60000);
    QVERIFY2(QFileInfo(openedProject() + "/.corvel-packages/site-packages").isDir(), qPrintable(openedProject()));
    QTRY_VERIFY_WITH_TIMEOUT(
        QJsonDocument::fromJson(ProjectSandbox::readFile(defaultsPath)).object().value("Corvel.ProjectPackageFolderBookmarkID").isString(),
        10000);
    // The sample file comes once the first window is on screen.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(home.path() + "/home/Documents/sample.py").isFile(), 60000);
    // Shows that the application stayed open through all of the above and did not end by itself
    // after the launch steps.
    QCOMPARE(corvel.state(), QProcess::Running);
    corvel.terminate();
    QVERIFY(corvel.waitForFinished(CorvelTest::scaled(60000)));

    // From here on the files are read after the process has ended, so none of them can change
    // between two checks.
    QVERIFY(QFileInfo(app + "/Bookmark/Bookmarks.json").isFile());
    QVERIFY(QFileInfo(app + "/Projects/catalog.json").isFile());
    QVERIFY(QFileInfo(app + "/Examples/StarterProjects/06_AI_Neural_Network/pyproject.toml").isFile());
    QVERIFY(QFileInfo(home.path() + "/home/Documents/Corvel Projects/01_Personal_Greeting/main.py").isFile());
    const QJsonObject catalog = QJsonDocument::fromJson(ProjectSandbox::readFile(app + "/Projects/catalog.json")).object();
    // The six starter projects and the one opened.
    QCOMPARE(catalog.value("projects").toArray().size(), 7);
    const QJsonObject defaults = QJsonDocument::fromJson(ProjectSandbox::readFile(home.path() + "/config/corvel/defaults.json")).object();
    // The recent projects hold the same seven entries as the catalog, so the starter projects are
    // registered there along with the opened one.
    QCOMPARE(defaults.value("Corvel.RecentProjectBookmarkIDs").toArray().size(), 7);
    QCOMPARE(defaults.value("Corvel.StarterProjectsRegistrationVersion").toInt(), 5);
}

CORVEL_TEST_CLASS(TestAppFolders)
#include "tst_app_folders.moc"
