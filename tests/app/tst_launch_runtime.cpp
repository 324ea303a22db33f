// The launch steps of the application: the embedded interpreter's own facts
// reach the project model, and the bundle's pip is copied into the user
// site-packages folder.
#include "CorvelRunController.h"
#include "CorvelTest.h"

#include "AppTestSupport.h"

#include "CRVTExe.h"
#include "CorvelApplicationLaunch.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectLaunch.h"
#include "CorvelProjectNeed.h"
#include "CorvelProjectRuntimeFacts.h"
#include "CorvelWorkspaceRunner.h"
#include "CorvelWorkspaceWindow.h"
#include "QelUrlUtility.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

namespace {


// What `code` prints, run in the embedded interpreter.
QString printed(const QString& code)
{
    CorvelReplRequest request;
    request.code = code;
    request.piped = false;
    // Runs the event loop until the interpreter has answered, so callers can use the text at once.
    const auto result = QCoro::waitFor(CRVTExe::shared().repl_execute(request));
    // The marker fits neither a version number nor any other expected text, so a failed run shows
    // up in the caller's comparison.
    return result ? result->standardOutput.trimmed() : QStringLiteral("<failed>");
}

// A package the user installed for the embedded interpreter (after launch,
// as pip would put it there).
void installProbePackage()
{
    // Reads the optional without a check; initTestCase verifies it before calling.
    const QString site = QelUrlUtility::userSitePackagesURL->toLocalFile();
    writeFile(site + QStringLiteral("/corvel_probe_pkg/__init__.py"), "VALUE = 'probe ok'\n");
    // The metadata spells the name with hyphens, while the folder and the import use underscores.
    // The installed names are later checked for the hyphen form.
    writeFile(site + QStringLiteral("/corvel_probe_pkg-1.0.dist-info/METADATA"),
              "Metadata-Version: 2.1\nName: corvel-probe-pkg\nVersion: 1.0\n");
}

}  // namespace

// The launch steps run once in initTestCase, and the tests only read what they left: the started
// interpreter, the probe package and the copied pip.
class TestLaunchRuntime : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        CorvelWorkspaceRunner::install();
        QVERIFY(CorvelProjectLaunch::prepare());
        CorvelApplicationLaunch::startEmbeddedInterpreter();
        QVERIFY(CRVTExe::isInterpreterStarted());
        QVERIFY(QelUrlUtility::userSitePackagesURL);
        // Has to come before the pip copy, since the reading of modules at the end of that copy is
        // what makes the package known.
        installProbePackage();
        // The launch's pip copy; the modules are read again when it is done.
        QVERIFY(CorvelApplicationLaunch::startBundledPipCopy().result().has_value());
    }

    void pipIsCopiedAndImports()
    {
        const QDir site(QelUrlUtility::userSitePackagesURL->toLocalFile());
        // The folder's name carries pip's version, hence the wildcard.
        QVERIFY(!site.entryList({QStringLiteral("pip-*.dist-info")}, QDir::Dirs).isEmpty());
        QVERIFY(site.exists(QStringLiteral("pip/__init__.py")));
        // Importing pip shows that the copy works in the interpreter, beyond its files being
        // there.
        const QString version = printed(QStringLiteral("import pip\nprint(pip.__version__)"));
        // Needs at least two numeric parts: `24.0` passes, `24` and `<failed>` do not.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+(\\.\\d+)+$")).match(version).hasMatch(), qPrintable(version));
        QVERIFY(CorvelProjectRuntimeFacts::shared()->installedModuleNames().contains(QStringLiteral("pip")));
    }

    void factsAreTheInterpreters()
    {
        const auto facts = CorvelProjectRuntimeFacts::shared();
        // The expected version comes from the interpreter itself, so a newer Python needs no
        // change here.
        QCOMPARE(facts->embeddedPythonVersion(),
                 QStringLiteral("Python ") + printed(QStringLiteral("import sys\nprint('%d.%d.%d' % sys.version_info[:3])")));
        const QStringList names = facts->installedModuleNames();
        QVERIFY(names.contains(QStringLiteral("corvel-probe-pkg")));
        QVERIFY(!names.contains(QStringLiteral("corvel-absent-pkg")));
    }

    // A project's Run: a requirement the interpreter has lets it run, one it
    // lacks stops it with the project's need.
    void projectRequirementsBeforeARun_data()
    {
        QTest::addColumn<QByteArray>("requirement");
        QTest::addColumn<bool>("runs");
        // The requirement is written with underscores and must still match the hyphenated name.
        // The bound is inclusive, so version 1.0 meets it.
        QTest::newRow("installed") << QByteArray("corvel_probe_pkg>=1.0\n") << true;
        QTest::newRow("missing") << QByteArray("corvel-absent-pkg\n") << false;
    }

    void projectRequirementsBeforeARun()
    {
        QFETCH(QByteArray, requirement);
        QFETCH(bool, runs);
        QTemporaryDir dir;
        const QString root = QDir(dir.path()).canonicalPath();
        writeFile(root + QStringLiteral("/requirements.txt"), requirement);
        // The script imports only the probe package, which is installed in both rows. In the
        // missing row it is therefore the requirement alone that stops the run.
        writeFile(root + QStringLiteral("/main.py"), "import corvel_probe_pkg\nprint(corvel_probe_pkg.VALUE)\n");

        CorvelWorkspaceWindow window(QUrl::fromLocalFile(root));
        CorvelNativeWorkspaceModel& model = window.model();
        // The snapshot is made some time after the window opens, so it is waited for before the
        // optional is read.
        QTRY_VERIFY_WITH_TIMEOUT(model.project().projectNeedSnapshot.has_value(), 20000);
        // A copy, so later updates of the model do not change what is checked.
        const CorvelProjectSnapshot snapshot = *model.project().projectNeedSnapshot;
        QCOMPARE(snapshot.pythonVersion, CorvelProjectRuntimeFacts::shared()->embeddedPythonVersion());
        QVERIFY(snapshot.dependencyStatus);
        QCOMPARE(snapshot.dependencyStatus->missingDependencies.isEmpty(), runs);

        // Returns when the run has ended, so the output compared below is complete.
        QCoro::waitFor(model.runs().runScript(QUrl::fromLocalFile(root + QStringLiteral("/main.py")), {}));
        if (runs) {
            QCOMPARE(model.runs().state().output, QStringLiteral("probe ok\n"));
        } else {
            // Builds the expected text from the same type that words the need, so a change of
            // wording does not break the test.
            QCOMPARE(model.runs().state().output,
                     CorvelProjectNeed(CorvelProjectNeed::Helper{QStringLiteral("this run configuration")}).message());
        }
    }
};

CORVEL_TEST_CLASS(TestLaunchRuntime)
#include "tst_launch_runtime.moc"
