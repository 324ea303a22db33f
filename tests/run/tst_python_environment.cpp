// The embedded Python environment: script texts, installed module names and
// the pip copied out of the application bundle.
#include "CorvelTest.h"

#include "CorvelBundle.h"
#include "CorvelEmbeddedPythonEnvironment.h"
#include "CorvelEmbeddedRuntimeFacts.h"
#include "CorvelLogCapture.h"
#include "RunTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLocalServer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroTask>

#include <atomic>
#include <memory>
#include <thread>

namespace Env = CorvelEmbeddedPythonEnvironment;

namespace {

void writeFile(const QString& path, const QByteArray& contents = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// Points the application bundle at a folder of the test's own while it lives.
class BundleOverride {
public:
    explicit BundleOverride(const QString& path) { CorvelBundle::setResourceDirectory(path); }
    ~BundleOverride() { CorvelBundle::setResourceDirectory({}); }
};

// Facts over a project package folder that holds one module, "alpha".
struct AlphaFacts {
    QTemporaryDir bundle;
    QTemporaryDir folders;
    BundleOverride override{bundle.path()};
    std::shared_ptr<CorvelEmbeddedRuntimeFacts> facts;

    AlphaFacts()
    {
        writeFile(folders.filePath(QStringLiteral("project/alpha.py")));
        CorvelEmbeddedPythonFolders known;
        known.projectPackageFolder = folders.filePath(QStringLiteral("project"));
        facts = std::make_shared<CorvelEmbeddedRuntimeFacts>(nullptr, QStringLiteral("3.11.2"), known);
    }
};

}  // namespace

class TestEmbeddedPythonEnvironment : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pythonStringLiteral_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("literal");
        QTest::newRow("plain") << QStringLiteral("/usr/bin/python3.11") << QStringLiteral("\"/usr/bin/python3.11\"");
        QTest::newRow("quotes and backslashes") << QStringLiteral("a\"b\\c") << QStringLiteral("\"a\\\"b\\\\c\"");
        QTest::newRow("line break") << QStringLiteral("a\nb") << QStringLiteral("\"a\\nb\"");
        QTest::newRow("non-ASCII") << QStringLiteral("Zoë ünd 名前") << QStringLiteral("\"Zoë ünd 名前\"");
        QTest::newRow("empty") << QString() << QStringLiteral("\"\"");
    }

    void pythonStringLiteral()
    {
        QFETCH(QString, text);
        QFETCH(QString, literal);
        QCOMPARE(Env::pythonStringLiteral(text), literal);
    }

    // Python reads the literal back as the same text, whatever it holds.
    void pythonReadsTheLiteralBack()
    {
        const QString text = QStringLiteral("it's \"quoted\" \\ back\\slashed, tab\t, Zoë, 😀, \u2028, '''");
        const QString out = RunTestSupport::captured(QStringLiteral("import json\nprint(json.dumps(%1))")
                                                         .arg(Env::pythonStringLiteral(text)));
        const QJsonDocument document = QJsonDocument::fromJson("[" + out.trimmed().toUtf8() + "]");
        QCOMPARE(document.array().at(0).toString(), text);
    }

    void runtimeBootstrapScript()
    {
        QCOMPARE(Env::runtimeBootstrapScript(QStringLiteral("/b/python3.11"), QStringLiteral("o'neil")),
                 QStringLiteral("import os as _corvel_runtime_os\n"
                                "import sys as _corvel_runtime_sys\n"
                                "\n"
                                "_corvel_runtime_executable = \"/b/python3.11\"\n"
                                "_corvel_runtime_login = \"o'neil\"\n"
                                "\n"
                                "_corvel_runtime_sys.executable = _corvel_runtime_executable\n"
                                "_corvel_runtime_sys._base_executable = _corvel_runtime_executable\n"
                                "\n"
                                "def _corvel_getlogin():\n"
                                "    return _corvel_runtime_login\n"
                                "\n"
                                "_corvel_runtime_os.getlogin = _corvel_getlogin\n"));
    }

    void embeddedPythonVersion()
    {
        RunTestSupport::ensureInterpreter();
        QVERIFY(Env::embeddedPythonVersion().startsWith(QLatin1String("Python 3.11.")));
        QCOMPARE(Env::embeddedPythonVersion().count(u'.'), 2);
    }

    void moduleNames()
    {
        QTemporaryDir folder;
        const QString root = folder.path();
        writeFile(root + QStringLiteral("/requests/__init__.py"));
        writeFile(root + QStringLiteral("/requests-2.31.0.dist-info/METADATA"),
                  "Metadata-Version: 2.1\r\nName: requests\r\nVersion: 2.31.0\r\n");
        writeFile(root + QStringLiteral("/six.py"));
        writeFile(root + QStringLiteral("/six.pyc"));
        writeFile(root + QStringLiteral("/easy-install.pth"));
        writeFile(root + QStringLiteral("/__pycache__/six.cpython-311.pyc"));
        QCOMPARE(Env::moduleNames(root).value(), QStringList({QStringLiteral("requests"), QStringLiteral("six")}));

        writeFile(root + QStringLiteral("/foo-1.0.dist-info/RECORD"));
        writeFile(root + QStringLiteral("/bar.egg-info"));
        writeFile(root + QStringLiteral("/.hidden.py"));
        writeFile(root + QStringLiteral("/_speedups.cpython-311-x86_64-linux-gnu.so"));
        QCOMPARE(Env::moduleNames(root).value(),
                 QStringList({QStringLiteral("_speedups.cpython-311-x86_64-linux-gnu.so"), QStringLiteral("bar"),
                              QStringLiteral("foo-1.0"), QStringLiteral("requests"), QStringLiteral("six")}));

        QVERIFY(!Env::moduleNames(root + QStringLiteral("/missing")).has_value());
    }

    void distributionName_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("expected");  // null: none
        QTest::newRow("name line") << QByteArray("Metadata-Version: 2.1\nName:  Flask \nVersion: 3\n") << QStringLiteral("Flask");
        QTest::newRow("carriage returns") << QByteArray("Name: six\r\n") << QStringLiteral("six");
        QTest::newRow("empty name") << QByteArray("Name: \nName: later\n") << QString();
        QTest::newRow("no name line") << QByteArray("Version: 1\n") << QString();
        QTest::newRow("not UTF-8") << QByteArray("Name: caf\xe9\n") << QString();
    }

    void distributionName()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, expected);
        QTemporaryDir folder;
        writeFile(folder.filePath(QStringLiteral("METADATA")), contents);
        const std::optional<QString> name = Env::distributionName(folder.filePath(QStringLiteral("METADATA")));
        QCOMPARE(name.value_or(QString()), expected);
        QCOMPARE(name.has_value(), !expected.isNull());
        QVERIFY(!Env::distributionName(folder.filePath(QStringLiteral("absent"))).has_value());
    }

    void installedModuleNamesJoinsTheFolders()
    {
        QTemporaryDir bundle;
        QTemporaryDir folders;
        BundleOverride override(bundle.path());
        writeFile(bundle.filePath(QStringLiteral("site-packages/Bundled.py")));
        writeFile(bundle.filePath(QStringLiteral("site-packages/shared/__init__.py")));
        writeFile(folders.filePath(QStringLiteral("project/shared/__init__.py")));
        writeFile(folders.filePath(QStringLiteral("project/alpha.py")));
        writeFile(folders.filePath(QStringLiteral("user/pip/__init__.py")));
        writeFile(folders.filePath(QStringLiteral("toolchain/rope/__init__.py")));

        CorvelEmbeddedPythonFolders known;
        known.projectPackageFolder = folders.filePath(QStringLiteral("project"));
        known.userSitePackages = folders.filePath(QStringLiteral("user"));
        known.toolchainPythonPackages = folders.filePath(QStringLiteral("toolchain"));
        // Code-point order: upper case first; "shared" once.
        QCOMPARE(Env::installedModuleNames(known),
                 QStringList({QStringLiteral("Bundled"), QStringLiteral("alpha"), QStringLiteral("pip"),
                              QStringLiteral("rope"), QStringLiteral("shared")}));

        known.userSitePackages = folders.filePath(QStringLiteral("missing"));
        QVERIFY(!Env::installedModuleNames(known).contains(QStringLiteral("pip")));
    }

    // Rescans one after another, each over folders so small that it can end
    // at once: each publishes its names and rescan() returns.
    void rescansPublishTheirNames()
    {
        AlphaFacts alpha;
        const std::shared_ptr<CorvelEmbeddedRuntimeFacts> facts = alpha.facts;

        // On a thread of its own, so a rescan that never returns fails the
        // test instead of hanging it.
        auto finished = std::make_shared<std::atomic<bool>>(false);
        std::thread([facts, finished] {
            for (int round = 0; round < 300; ++round) {
                facts->rescan().waitForFinished();
            }
            *finished = true;
        }).detach();
        QTRY_VERIFY_WITH_TIMEOUT(finished->load(), 60000);
        QCOMPARE(facts->installedModuleNames(), QStringList{QStringLiteral("alpha")});
    }

    // The pip copy waits for its rescan on a worker of the global pool. With
    // every worker taken (the only one, on a one-core machine), the wait must
    // run the scan itself: a wait for a free worker never ends, and Qt's own
    // painting, which shares the pool, waits behind it.
    void aRescanWaitedOnByTheOnlyWorkerEnds()
    {
        AlphaFacts alpha;
        const std::shared_ptr<CorvelEmbeddedRuntimeFacts> facts = alpha.facts;

        QThreadPool* pool = QThreadPool::globalInstance();
        QVERIFY(pool->waitForDone(10000));
        const int workers = pool->maxThreadCount();
        pool->setMaxThreadCount(1);
        // On a failure the stuck wait gets a worker for its scan again, so the
        // test ends instead of hanging at exit.
        const auto restore = qScopeGuard([pool, workers] { pool->setMaxThreadCount(std::max(workers, 2)); });
        QFuture<void> waiting = QtConcurrent::run([facts] { facts->rescan().waitForFinished(); });
        QTRY_VERIFY_WITH_TIMEOUT(waiting.isFinished(), 10000);
        QCOMPARE(facts->installedModuleNames(), QStringList{QStringLiteral("alpha")});
    }

    void pipNeedsFolders()
    {
        auto noSite = Env::installBundledPip(QString());
        QVERIFY(!noSite);
        QCOMPARE(noSite.error(), CorvelError(QStringLiteral("PipInstall"), 1, QStringLiteral("User site-packages not found")));

        QTemporaryDir bundle;
        QTemporaryDir site;
        BundleOverride override(bundle.path());
        CorvelLogCapture log;
        auto noBundle = Env::installBundledPip(site.path());
        QVERIFY(!noBundle);
        QCOMPARE(noBundle.error(), CorvelError(QStringLiteral("PipInstall"), 2, QStringLiteral("pip bundle not found")));
        QVERIFY(log.messages(kolog_level::error).contains(QStringLiteral("⚠️ pip-bundle not found in app bundle")));
    }

    // The copy is staged and moved into place, dist-info last: a copy that
    // fails leaves nothing that counts as installed, and the next launch
    // replaces what an interrupted one left.
    void pipCopyIsAllOrNothing()
    {
        QTemporaryDir bundle;
        QTemporaryDir site;
        BundleOverride override(bundle.path());
        const QString pipBundle = bundle.filePath(QStringLiteral("pip-bundle"));
        writeFile(pipBundle + QStringLiteral("/pip/__init__.py"), "__version__ = '99.0'\n");
        writeFile(pipBundle + QStringLiteral("/pip-99.0.dist-info/METADATA"), "Name: pip\n");
        // An entry no copy can read: a socket.
        QLocalServer unreadable;
        QVERIFY(unreadable.listen(pipBundle + QStringLiteral("/pip/zz.sock")));

        auto failed = Env::installBundledPip(site.path());
        QVERIFY(!failed);
        QVERIFY(!Env::isPipInstalled(site.path()));
        QCOMPARE(QDir(site.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());

        // What an interrupted copy of an older version left: a pip folder
        // without its dist-info. It is replaced, not merged.
        unreadable.close();
        QFile::remove(pipBundle + QStringLiteral("/pip/zz.sock"));
        writeFile(site.filePath(QStringLiteral("pip/stale.py")));
        CorvelLogCapture log;
        QVERIFY(Env::installBundledPip(site.path()).has_value());
        QVERIFY(Env::isPipInstalled(site.path()));
        QVERIFY(QFile::exists(site.filePath(QStringLiteral("pip/__init__.py"))));
        QVERIFY(!QFile::exists(site.filePath(QStringLiteral("pip/stale.py"))));
        QVERIFY(!QFile::exists(site.filePath(QStringLiteral(".pip-staging"))));
        QVERIFY(log.messages(kolog_level::debug).contains(QStringLiteral("✓ pip installed to user site-packages: ") + site.path()));

        // Installed: a newer pip in the bundle is not copied.
        writeFile(pipBundle + QStringLiteral("/pip/newer.py"));
        QVERIFY(Env::installBundledPip(site.path()).has_value());
        QVERIFY(!QFile::exists(site.filePath(QStringLiteral("pip/newer.py"))));
    }

    // The application bundle's own pip-bundle comes from Debian's wheel.
    void bundledPipInstalls()
    {
        QTemporaryDir site;
        QVERIFY(QFileInfo(CorvelBundle::resourceDirectory() + QStringLiteral("/pip-bundle/pip/__init__.py")).isFile());
        QVERIFY(Env::installBundledPip(site.path()).has_value());
        QVERIFY(Env::isPipInstalled(site.path()));
        QVERIFY(QFileInfo(site.filePath(QStringLiteral("pip/__main__.py"))).isFile());
        QVERIFY(Env::moduleNames(site.path()).value().contains(QStringLiteral("pip")));
    }
};

CORVEL_TEST_CLASS(TestEmbeddedPythonEnvironment)
#include "tst_python_environment.moc"
