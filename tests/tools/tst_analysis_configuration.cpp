/*
 * Tests how CorvelProjectToolExecutor prepares a project for pyright: private work folders,
 * relative paths, the search for settings the project already has, the generated configuration and
 * the warm-up request to the helper. Most tests lay out a small project in a QTemporaryDir, call a
 * static function of the executor and compare its result with exact values. The resource directory
 * and the toolchain belong to the whole process, so a test that redirects them sets the directory
 * first and reloads second, and cleanup() resets both afterwards.
 */
#include "CorvelBundle.h"
#include "CorvelBundledToolchain.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelProjectToolExecutor.h"
#include "CorvelTest.h"
#include "FakeHelper.h"
#include "ToolsTestSupport.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using Executor = CorvelProjectToolExecutor;

namespace {

// The slash at the end makes the URL name a folder: QUrl resolves a relative name beneath
// "/tmp/p/", but beside "p" when the path is "/tmp/p".
QUrl folderURL(const QString& path)
{
    return QUrl::fromLocalFile(path + QLatin1Char('/'));
}

}  // namespace

class TestAnalysisConfiguration : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this after each test function and each data row, failed ones included. A
    // resource directory set by one test lies in a QTemporaryDir that is deleted when the test
    // returns, so it must not stay in force for the next.
    void cleanup()
    {
        CorvelBundle::setResourceDirectory(QString());
        CorvelBundledToolchain::reloadForTesting();
    }

    void workFoldersArePrivate()
    {
        const auto folder = Executor::makeTemporaryWorkFolder(QStringLiteral("format"));
        QVERIFY(folder);
        // The returned URL ends with a slash. With it, QFileInfo would see an empty file name and
        // take the folder itself as the parent path.
        const QString path = folder->toLocalFile().chopped(1);
        const QFileInfo info(path);
        QCOMPARE(info.path(), QDir::tempPath());
        // The name is the label between a fixed prefix and an upper-case UUID without braces, in
        // groups of 8, 4, 4, 4 and 12 digits.
        QVERIFY(QRegularExpression(QStringLiteral("^Corvel-format-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(info.fileName())
                    .hasMatch());
        struct stat status{};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
        // st_mode also holds the file type; the mask keeps the permission bits alone. 0700 lets
        // the owner in and shuts out group and others.
        QCOMPARE(status.st_mode & 0777, mode_t(0700));
        // The same label again must give another folder, so two runs of one tool do not share
        // files.
        QVERIFY(folder != Executor::makeTemporaryWorkFolder(QStringLiteral("format")));

        // A file in a subfolder makes the removal below recursive: deleting an empty folder would
        // not be enough.
        ToolsTest::writeFile(path + QStringLiteral("/inside/a.py"), "x = 1\n");
        Executor::removeItemQuietly(*folder);
        QVERIFY(!QFileInfo::exists(path));
        Executor::removeItemQuietly(*folder);  // gone already: nothing to report
    }

    void relativePath_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("relative");
        // The common part is "/data". The two components left of `from`, "tmp" and "work", become
        // "../..", and the rest of `to` follows.
        QTest::newRow("shared prefix") << "/data/tmp/work" << "/data/src/demo" << "../../src/demo";
        QTest::newRow("only the root") << "/tmp/Corvel-x" << "/home/u/p" << "../../home/u/p";
        QTest::newRow("below") << "/a" << "/a/b/c" << "b/c";
        // The comparison goes by whole components. "/data/src" is a textual prefix of
        // "/data/srcx/p", yet they share just "/data": one step up, then "srcx/p".
        QTest::newRow("prefix of a name is no component") << "/data/src" << "/data/srcx/p" << "../srcx/p";
    }
    void relativePath()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, relative);
        QCOMPARE(Executor::relativePath(from, to), relative);
    }

    void ownPyrightConfiguration_data()
    {
        QTest::addColumn<QString>("file");  // relative to the parent of the project
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("own");
        QTest::newRow("none") << QString() << QByteArray() << false;
        QTest::newRow("pyrightconfig.json in the project") << "project/pyrightconfig.json" << QByteArray("{}") << true;
        QTest::newRow("pyrightconfig.json above") << "pyrightconfig.json" << QByteArray("{}") << true;
        QTest::newRow("indented table in the parent") << "pyproject.toml" << QByteArray("[project]\n  [tool.pyright]\n") << true;
        QTest::newRow("sub-table") << "project/pyproject.toml" << QByteArray("[tool.pyright.defineConstant]\nX = 1\n") << true;
        // Lone carriage returns end lines here, and a tab before the header and a blank after it
        // do not hide the table.
        QTest::newRow("carriage returns") << "project/pyproject.toml" << QByteArray("a = 1\r\t[tool.pyright] \r") << true;
        // After "tool.pyright" the name has to end or go on with a dot, as in the sub-table row;
        // more letters make it another table.
        QTest::newRow("longer table name") << "project/pyproject.toml" << QByteArray("[tool.pyrightish]\n") << false;
        QTest::newRow("other tool") << "project/pyproject.toml" << QByteArray("[tool.ruff]\n") << false;
        QTest::newRow("in a comment") << "project/pyproject.toml" << QByteArray("# [tool.pyright]\n") << false;
    }
    void ownPyrightConfiguration()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(bool, own);
        QTemporaryDir root;
        // The folder "src" gives the second comparison a start one level deeper. With a file in
        // the parent of the project, the search then has to climb two levels.
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("project/src"))));
        if (!file.isEmpty()) {
            ToolsTest::writeFile(root.filePath(file), content);
        }
        QCOMPARE(Executor::hasOwnPyrightConfiguration(folderURL(root.filePath(QStringLiteral("project")))), own);
        // The project's own folders see what their ancestors say.
        QCOMPARE(Executor::hasOwnPyrightConfiguration(folderURL(root.filePath(QStringLiteral("project/src")))), own);
    }

    void argumentsThatNameAProject_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("written");
        QTest::newRow("none") << QStringList() << true;
        QTest::newRow("-p") << QStringList{"-p", "other"} << false;
        QTest::newRow("--project") << QStringList{"--project", "x.json"} << false;
        QTest::newRow("--project=") << QStringList{"src", "--project=x.json"} << false;
        // An option is matched as a whole or up to its "=". Merely beginning like one, as
        // "--projects" and "-pX" do, does not count as naming a project.
        QTest::newRow("--projects") << QStringList{"--projects"} << true;
        QTest::newRow("-pX") << QStringList{"-pX"} << true;
    }
    void argumentsThatNameAProject()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, written);
        QTemporaryDir project;
        const auto url = Executor::writeAnalysisConfiguration(folderURL(project.path()), arguments);
        // The result has two layers. The outer one says that nothing failed; the inner optional is
        // empty when the arguments already name a project and no file was written.
        QVERIFY(url);
        QCOMPARE(url->has_value(), written);
        Executor::removeAnalysisConfiguration(*url);
    }

    void virtualEnvironmentFolders()
    {
        QTemporaryDir project;
        // Six folders carry the marker file, but four of them are or lie in folders that are
        // skipped: dot folders, node_modules and __pycache__. That leaves "env" and "tools/venv".
        for (const char* venv : {"env", "tools/venv", "node_modules/pkg/venv", ".hidden/venv", ".venv", "src/__pycache__/venv"}) {
            ToolsTest::writeFile(project.filePath(QLatin1String(venv) + QStringLiteral("/pyvenv.cfg")), "home = /usr/bin\n");
        }
        // Not entered: nothing inside a virtual environment is listed.
        ToolsTest::writeFile(project.filePath(QStringLiteral("env/inner/pyvenv.cfg")), "");
        ToolsTest::writeFile(project.filePath(QStringLiteral("src/app.py")), "");
        // The link leads to a folder with a marker file, yet "linked" is not in the expected list:
        // links are not followed.
        QVERIFY(QFile::link(project.filePath(QStringLiteral("env")), project.filePath(QStringLiteral("linked"))));
        QCOMPARE(Executor::virtualEnvironmentFolders(folderURL(project.path())),
                 (QStringList{QStringLiteral("env"), QStringLiteral("tools/venv")}));
    }

    void writtenConfiguration()
    {
        // No site-packages and no toolchain in these resources.
        QTemporaryDir resources;
        CorvelBundle::setResourceDirectory(resources.path());
        // The reload has to follow the new directory, or the toolchain of the earlier one could
        // remain in use.
        CorvelBundledToolchain::reloadForTesting();
        QTemporaryDir project;
        ToolsTest::writeFile(project.filePath(QStringLiteral("env/pyvenv.cfg")), "");
        ToolsTest::writeFile(project.filePath(QStringLiteral("tools/venv/pyvenv.cfg")), "");

        const auto url = Executor::writeAnalysisConfiguration(folderURL(project.path()), {});
        QVERIFY(url && *url);
        const QString file = (*url)->toLocalFile();
        const QString folder = QFileInfo(file).path();
        QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("pyrightconfig.json"));
        QVERIFY(QFileInfo(folder).fileName().startsWith(QStringLiteral("Corvel-pyright-analysis-")));

        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        // JSON escapes line breaks within strings, so a raw newline could only come from indented
        // output.
        QVERIFY(!bytes.contains('\n'));  // compact
        const QJsonObject object = QJsonDocument::fromJson(bytes).object();
        // QJsonObject returns its keys sorted, so the expected list is alphabetical; comparing the
        // full list also rules out further keys.
        QCOMPARE(object.keys(), (QStringList{"exclude", "executionEnvironments", "extraPaths", "include"}));

        const QString relative = Executor::relativePath(folder, project.path());
        QVERIFY(relative.startsWith(QStringLiteral("../")));
        // cleanPath folds ".." by text alone, without looking at the disk. Arriving at the
        // canonical path shows that the relative path holds even where a temporary folder is
        // reached through a link.
        QCOMPARE(QDir::cleanPath(folder + QLatin1Char('/') + relative), QFileInfo(project.path()).canonicalFilePath());
        QCOMPARE(object.value("include").toArray(), QJsonArray{relative});
        QCOMPARE(object.value("executionEnvironments").toArray(), (QJsonArray{QJsonObject{{"root", relative}}}));
        QStringList exclude;
        // The fixed patterns come first, then the virtual environments found in this project. Each
        // needs the relative prefix because the configuration file lies outside the project.
        for (const char* pattern : {"**/.*", "**/node_modules", "**/__pycache__", ".venv", ".corvel-run",
                                       ".corvel-packages", ".pytest_cache", ".git", "env", "tools/venv"}) {
            exclude.append(relative + QLatin1Char('/') + QLatin1String(pattern));
        }
        QCOMPARE(object.value("exclude").toArray(), QJsonArray::fromStringList(exclude));
        // Unlike the other entries this path is absolute. It stands alone because these resources
        // offer no further Python folders.
        QCOMPARE(object.value("extraPaths").toArray(), QJsonArray{project.path()});

        Executor::removeAnalysisConfiguration(*url);
        QVERIFY(!QFileInfo::exists(folder));
        // Removing nothing is allowed, so a caller can pass on the inner optional unchecked, as
        // argumentsThatNameAProject() does.
        Executor::removeAnalysisConfiguration(std::nullopt);
    }

    void extraPathsOfTheBundle()
    {
        QTemporaryDir resources;
        QVERIFY(QDir().mkpath(resources.filePath(QStringLiteral("site-packages"))));
        const QString arch = CorvelBundledToolchain::hostArchitecture();
        ToolsTest::makeToolchainFolder(resources.filePath(QStringLiteral("IDE-Toolchain")),
                                       ToolsTest::acceptedManifest(arch), arch);
        CorvelBundle::setResourceDirectory(resources.path());
        CorvelBundledToolchain::reloadForTesting();
        QTemporaryDir project;
        const QJsonObject object = Executor::analysisConfiguration(QDir::tempPath(), folderURL(project.path()));
        // The order is part of the result: the project comes before the bundle's site-packages and
        // the toolchain's packages.
        QCOMPARE(object.value("extraPaths").toArray(),
                 (QJsonArray{project.path(), resources.filePath(QStringLiteral("site-packages")),
                             resources.filePath(QStringLiteral("IDE-Toolchain/python"))}));
    }

    void helperWarmUpOncePerProjectAndInterpreter()
    {
        FakeHelper helper;
        QVERIFY(helper.listen());
        int status = 500;
        // The handler holds `status` by reference, so assigning it later changes the answer to the
        // next request.
        helper.setHandler([&status](const CorvelXPCRequestFrame&) -> std::optional<FakeReply> {
            return FakeReply{status, jsonText({{"ok", true}, {"exitCode", 0}, {"stdout", "pyright 1.1"}, {"stderr", ""}})};
        });
        CorvelExternalHelperClient client(helper.socketPath());
        QTemporaryDir project;
        const QUrl url = folderURL(project.path());
        const auto warmUp = [&](std::optional<QString> interpreter) {
            // waitFor runs an event loop until the task has ended, so the request count is read
            // after the whole exchange.
            QCoro::waitFor(Executor::preparePyrightThroughHelper(url, interpreter, &client));
        };

        warmUp(std::nullopt);  // fails: nothing is remembered
        QCOMPARE(helper.received().size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(helper.received().first().body).object();
        QCOMPARE(body.value("task").toString(), QStringLiteral("analyze"));
        QCOMPARE(body.value("arguments").toArray(), QJsonArray{"--version"});

        status = 200;
        // The failed attempt left no mark, so this call asks again and succeeds. The repeat below
        // then sends nothing, and the count stays at 2.
        warmUp(std::nullopt);
        QCOMPARE(helper.received().size(), 2);
        warmUp(std::nullopt);
        QCOMPARE(helper.received().size(), 2);
        // An interpreter makes a different key, so the success without one does not cover it: one
        // more request, then silence again.
        warmUp(QStringLiteral("/usr/bin/python3"));
        QCOMPARE(helper.received().size(), 3);
        warmUp(QStringLiteral("/usr/bin/python3"));
        QCOMPARE(helper.received().size(), 3);
        // The key is the project path without its final slash, U+0001 and the interpreter. Without
        // an interpreter nothing follows the separator.
        QCOMPARE(Executor::pyrightWarmUpKey(url, std::nullopt), project.path() + QChar(0x0001));
    }
};

CORVEL_TEST_CLASS(TestAnalysisConfiguration)
#include "tst_analysis_configuration.moc"
