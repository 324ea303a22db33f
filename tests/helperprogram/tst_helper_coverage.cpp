// Coverage and the profiler in a project's environment through the helper:
// the coverage request on the wire, then both measurements as the
// application asks for them (client and tool executor).
#include "CorvelExternalHelperClient.h"
#include "CorvelHelperCoverageRun.h"
#include "CorvelProjectToolExecutor.h"
#include "CorvelTest.h"
#include "HelperProgramFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

namespace {

// Creates missing parent folders first, so a path such as tools/main.py works in an empty project.
// The file is closed when it goes out of scope, so the text is on disk when the function returns.
// QVERIFY here records the failure and leaves only this function; the calling test runs on.
void write(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// The list is sorted by name, QDir's default, so two snapshots of the same folders compare equal.
QStringList reportFolders(const QString& temporaryFolder)
{
    return QDir(temporaryFolder).entryList({QStringLiteral("corvel-helper-coverage-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// Text that isn't valid JSON, or has no "files" object, gives an empty object, so a broken report
// shows up as a failed comparison in the calling test.
QJsonObject coverageFiles(const QString& report)
{
    return QJsonDocument::fromJson(report.toUtf8()).object().value(QStringLiteral("files")).toObject();
}

}  // namespace

// One helper process and one sample project serve the whole class;
// projectCoverageIgnoresTheOpenFile builds its own project because it compares whole-project
// totals. The expected exit codes, line numbers and call counts come from the Python sources
// written in initTestCase, so changing those sources means changing the checks too.
class TestHelperCoverage : public QObject {
    Q_OBJECT

    std::unique_ptr<HelperProgram> m_helper;
    QTemporaryDir m_project;
    // The helper's own temporary folder: other test programs running at the
    // same time make their report folders in the shared one.
    QTemporaryDir m_helperTemporary;

private Q_SLOTS:
    void initTestCase()
    {
        m_helper = std::make_unique<HelperProgram>(QStringLiteral("coverage"));
        // Has to come before start(), since a process receives its environment at launch.
        m_helper->setEnvironmentVariable(QStringLiteral("TMPDIR"), m_helperTemporary.path());
        QVERIFY2(m_helper->start(), qPrintable(m_helper->log()));
        write(m_project.filePath(QStringLiteral("calc.py")), "def half(n):\n    if n < 0:\n        return 0\n    return n / 2\n");
        // half(4) is 2 and passes; half(2) is 1, not 2, so the second test fails on purpose and
        // pytest exits with 1.
        write(m_project.filePath(QStringLiteral("test_calc.py")),
              "from calc import half\n\n\ndef test_half():\n    assert half(4) == 2\n\n\ndef test_wrong():\n    assert half(2) == 2\n");
        // The import of calc works through '.', so the script has to run with the project folder
        // as its working directory. run(30) calls half for 0 to 29, which is 30 calls; the script
        // then prints that count with its arguments and exits with 3.
        write(m_project.filePath(QStringLiteral("tools/main.py")),
              "import sys\nsys.path.insert(0, '.')\nfrom calc import half\n\n\ndef run(times):\n"
              "    return [half(i) for i in range(times)]\n\n\nprint(len(run(30)), sys.argv[1:])\nsys.exit(3)\n");
    }
    void cleanupTestCase()
    {
        // Destroys the helper object while both temporary folders still exist. Left to the
        // destructor, members go in reverse order of declaration, and the folders would be removed
        // first.
        m_helper.reset();
    }

    void coverageOfTheTests()
    {
        HelperClient client(m_helper->socketPath());
        // Taken before the request, so the last check looks for a return to this state and not for
        // an empty folder.
        const QStringList before = reportFolders(m_helperTemporary.path());
        const HelperReply reply = client.post(QStringLiteral("v1/project/coverage"),
                                              {{"projectPath", m_project.path()}, {"usePytest", true}, {"requestID", "C-1"}}, 120000);
        QCOMPARE(reply.status, qint64(200));
        QCOMPARE(reply.body.value("exitCode").toInt(), 1);  // one test fails
        // A failing test run is still an answered request: the status is 200, and the failure
        // shows in "ok" and "exitCode".
        QCOMPARE(reply.body.value("ok").toBool(), false);
        const QString out = reply.body.value("stdout").toString();
        QVERIFY2(out.contains(QStringLiteral("1 failed, 1 passed")) && out.contains(QStringLiteral("TOTAL")), qPrintable(out));
        const QJsonObject files = coverageFiles(reply.body.value("coverageJSON").toString());
        QCOMPARE(files.value("calc.py").toObject().value("missing_lines").toArray(), QJsonArray{3});
        QCOMPARE(reply.body.value("pythonExecutable").toString(), QStringLiteral("/usr/bin/python3"));
        // The helper removes the report's folder with the run, right after it
        // has sent the answer.
        QTRY_COMPARE_WITH_TIMEOUT(reportFolders(m_helperTemporary.path()), before, 10000);
    }

    void coverageOfOneFile()
    {
        HelperClient client(m_helper->socketPath());
        const HelperReply reply = client.post(QStringLiteral("v1/project/coverage"),
                                              {{"projectPath", m_project.path()}, {"usePytest", false},
                                               {"currentFilePath", "tools/main.py"}, {"requestID", "C-2"}},
                                              120000);
        QCOMPARE(reply.status, qint64(200));
        // The script's own sys.exit(3) comes through as the exit code.
        QCOMPARE(reply.body.value("exitCode").toInt(), 3);
        const QJsonObject files = coverageFiles(reply.body.value("coverageJSON").toString());
        // calc.py is imported and run as well, yet the report holds only the requested file, keyed
        // by its path relative to the project.
        QCOMPARE(files.keys(), QStringList{"tools/main.py"});
        QVERIFY(reply.body.value("stdout").toString().startsWith(QStringLiteral("30 []")));
    }

    // The project's tests measure the whole project whichever file is open:
    // the helper's totals are coverage.py's own, run the same way.
    void projectCoverageIgnoresTheOpenFile_data()
    {
        QTest::addColumn<QString>("openFile");
        QTest::newRow("untested file open") << QStringLiteral("untested.py");
        QTest::newRow("tested file open") << QStringLiteral("shapes.py");
        // The empty string stands for leaving "currentFilePath" out of the request.
        QTest::newRow("no file open") << QString();
    }
    void projectCoverageIgnoresTheOpenFile()
    {
        QFETCH(QString, openFile);
        QTemporaryDir project;
        write(project.filePath(QStringLiteral("shapes.py")),
              "def area(w, h):\n    if w < 0 or h < 0:\n        raise ValueError('negative')\n    return w * h\n");
        // Nothing imports this file, so it appears in the report only if files that never ran are
        // counted too.
        write(project.filePath(QStringLiteral("untested.py")), "def unused(x):\n    y = x + 1\n    return y * 2\n");
        write(project.filePath(QStringLiteral("tests/test_shapes.py")),
              "import sys, pathlib\nsys.path.insert(0, str(pathlib.Path(__file__).parent.parent))\n"
              "from shapes import area\n\n\ndef test_area():\n    assert area(2, 3) == 6\n");
        QJsonObject body{{"projectPath", project.path()}, {"usePytest", true}, {"requestID", "C-project"}};
        if (!openFile.isEmpty()) {
            body.insert("currentFilePath", openFile);
        }
        HelperClient client(m_helper->socketPath());
        const HelperReply reply = client.post(QStringLiteral("v1/project/coverage"), body, 120000);
        QCOMPARE(reply.status, qint64(200));
        QCOMPARE(reply.body.value("exitCode").toInt(), 0);
        const QJsonObject report = QJsonDocument::fromJson(reply.body.value("coverageJSON").toString().toUtf8()).object();
        // QJsonObject returns its keys sorted, so the expected names have to be in that order.
        QCOMPARE(report.value("files").toObject().keys(),
                 (QStringList{"shapes.py", "tests/test_shapes.py", "untested.py"}));

        // coverage.py itself, the same steps in the same folder.
        const auto coverage = [&](const QStringList& arguments) {
            QProcess process;
            process.setWorkingDirectory(project.path());
            process.start(QStringLiteral("/usr/bin/python3"), QStringList{"-m", "coverage"} + arguments);
            process.waitForFinished(120000);
            return process.readAllStandardOutput();
        };
        const QString omit = CorvelHelperCoverageRun::omitOption();
        // This run has to come first: it leaves the data file in the project folder that the json
        // and report steps read. Branch measurement changes the percentage: 8 of 12 statements and
        // 1 of 2 branches are covered, so the total is 9 of 14, about 64.3, where statements alone
        // would give 66.7.
        coverage({"run", "--branch", "--source=.", omit, "-m", "pytest", "-q"});
        const QJsonObject expected = QJsonDocument::fromJson(coverage({"json", "-q", "-o", "-", omit})).object();
        const QJsonObject totals = report.value("totals").toObject();
        const QJsonObject expectedTotals = expected.value("totals").toObject();
        // Without this check, two missing totals would compare as equal undefined values and the
        // test would pass with nothing measured.
        QVERIFY(!expectedTotals.isEmpty());
        QCOMPARE(totals.value("covered_lines"), expectedTotals.value("covered_lines"));
        QCOMPARE(totals.value("num_statements"), expectedTotals.value("num_statements"));
        QCOMPARE(totals.value("percent_covered"), expectedTotals.value("percent_covered"));
        // The text table's total row is the same measurement.
        const QString expectedTotalRow = QString::fromUtf8(coverage({"report", "-m", omit}))
                                             .split(u'\n')
                                             .filter(QRegularExpression(QStringLiteral("^TOTAL ")))
                                             .value(0);
        // value(0) gives an empty string when no row matches, and every string contains the empty
        // string, so the next check would then prove nothing.
        QVERIFY(!expectedTotalRow.isEmpty());
        QVERIFY2(reply.body.value("stdout").toString().contains(expectedTotalRow),
                 qPrintable(reply.body.value("stdout").toString() + QStringLiteral("\nexpected: ") + expectedTotalRow));
    }

    void refusals_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("file outside the project")
            << QJsonObject{{"usePytest", false}, {"currentFilePath", "../elsewhere.py"}}
            << "The current file must be a path inside the project folder.";
        // The path is refused even with pytest on, where the open file has no effect on what is
        // measured.
        QTest::newRow("absolute file") << QJsonObject{{"usePytest", true}, {"currentFilePath", "/etc/passwd"}}
                                       << "The current file must be a path inside the project folder.";
        QTest::newRow("neither tests nor file") << QJsonObject{{"usePytest", false}}
                                                << "Open a Python file or install pytest before running coverage.";
    }
    void refusals()
    {
        QFETCH(QJsonObject, body);
        QFETCH(QString, message);
        // Added here because the rows share the same project and differ only in the other fields.
        body.insert("projectPath", m_project.path());
        HelperClient client(m_helper->socketPath());
        const HelperReply reply = client.post(QStringLiteral("v1/project/coverage"), body);
        // A refusal is also answered with 200; the reason is in "stderr".
        QCOMPARE(reply.status, qint64(200));
        QCOMPARE(reply.body.value("ok").toBool(), false);
        QVERIFY2(reply.body.value("stderr").toString().contains(message), qPrintable(QJsonDocument(reply.body).toJson()));
    }

    // As the application asks: the client checks the environment first, the
    // executor takes the helper's route because it answers signed in.
    void coverageThroughTheClient()
    {
        CorvelExternalHelperClient client(m_helper->socketPath());
        // waitFor runs an event loop until the coroutine ends, so the local client outlives the
        // call that holds its pointer.
        const auto result = QCoro::waitFor(CorvelProjectToolExecutor::runCoverage(
            QUrl::fromLocalFile(m_project.path()), QUrl::fromLocalFile(m_project.filePath(QStringLiteral("calc.py"))), true,
            std::nullopt, &client));
        // The conditional keeps error() from being called on a result that holds a value.
        QVERIFY2(result, qPrintable(result ? QString() : result.error().localizedDescription()));
        // The failing test arrives as a result with exit code 1, not as an error.
        QCOMPARE(result->exitCode, 1);
        QVERIFY(!result->wasStopped);
        QCOMPARE(result->pythonExecutable, QStringLiteral("/usr/bin/python3"));
        QVERIFY(result->coverageJSON);
        QVERIFY(coverageFiles(*result->coverageJSON).contains(QStringLiteral("calc.py")));
    }

    void profilerInTheProjectEnvironment()
    {
        CorvelExternalHelperClient client(m_helper->socketPath());
        CorvelRunConfiguration configuration;
        configuration.scriptRelativePath = QStringLiteral("tools/main.py");
        // One argument with a space and a non-ASCII letter: split at the space, it would print as
        // two list items instead of ['é x'].
        configuration.arguments = {QStringLiteral("é x")};
        // A working directory of only spaces has to act as the project folder, or the script's
        // import of calc would fail.
        configuration.workingDirectoryPath = QStringLiteral("   ");
        const auto result = QCoro::waitFor(CorvelProjectToolExecutor::runProfiler(
            QUrl::fromLocalFile(m_project.path()), QUrl::fromLocalFile(m_project.filePath(QStringLiteral("tools/main.py"))),
            configuration, std::nullopt, &client));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().localizedDescription()));
        QCOMPARE(result->exitCode, 3);
        // Compared without the newline that print adds.
        QCOMPARE(result->output, QString::fromUtf8("30 ['é x']"));
        bool sawHalf = false;
        for (const auto& entry : result->entries) {
            // Name and count have to match in the same entry, wherever it stands in the list; the
            // 30 comes from run(30) in the script.
            sawHalf = sawHalf || (entry.function == QStringLiteral("half") && entry.calls == 30);
        }
        QVERIFY(sawHalf);
    }
};

CORVEL_TEST_CLASS(TestHelperCoverage)
#include "tst_helper_coverage.moc"
