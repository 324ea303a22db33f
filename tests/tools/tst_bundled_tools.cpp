// The real tools of the toolchain folder the build laid out, run through the
// bounded runner as the application runs them.
#include "CorvelBoundedProcessRunner.h"
#include "CorvelBundledToolchain.h"
#include "CorvelProjectToolExecutor.h"
#include "CorvelTest.h"
#include "ToolsTestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The static is built on the first call and then shared by the tests, so the folder named at build
// time is set up once.
const CorvelBundledToolchain::Folder& toolchain()
{
    static const CorvelBundledToolchain::Folder folder(QStringLiteral(CORVEL_BUILT_TOOLCHAIN));
    return folder;
}

// The scaled limit is in milliseconds and the runner takes seconds: 30000 becomes 30.0 when the
// scale is 1. Dividing by 1000.0 keeps fractions.
CorvelBoundedProcessRunner::Launch launch(const QString& tool, const QStringList& arguments, const QString& folder,
                                          double timeout = CorvelTest::scaled(30000) / 1000.0)
{
    CorvelBoundedProcessRunner::Launch launch;
    // toolPath returns an optional. value_or avoids reading an absent one; initTestCase() has
    // already checked for ruff.
    launch.executableURL = QUrl::fromLocalFile(toolchain().toolPath(tool).value_or(QString()));
    launch.arguments = arguments;
    launch.currentDirectoryURL = QUrl::fromLocalFile(folder);
    launch.timeout = timeout;
    return launch;
}

// An unreadable file gives an empty array, so the comparison in the calling test fails and shows
// the difference.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Text after an emoji: the tools count in their own units; the result must
// keep every character.
const QByteArray kBuffer = "import sys\nimport os\nlabel = '😀 naïve'\nprint( label ,os.sep)\n";

}  // namespace

class TestBundledTools : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A failure in initTestCase makes QtTest skip the test functions. The pyright test depends on
    // this, since it dereferences the script path unchecked.
    void initTestCase()
    {
        if (!toolchain().toolPath(QStringLiteral("ruff")) || !toolchain().pyrightCommandLineScriptPath()) {
            QFAIL("the build's IDE-Toolchain has no ruff or pyright (scripts/setup installs them)");
        }
    }

    void ruffFormatsAFile()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("buffer.py"));
        ToolsTest::writeFile(file, kBuffer);
        const auto output = CorvelBoundedProcessRunner::run(launch(QStringLiteral("ruff"), {QStringLiteral("format"), file}, folder.path()));
        QVERIFY(output);
        QCOMPARE(output->exitCode, 0);
        // Formatting rewrites the file in place: double quotes, regular spacing and a blank line
        // after the imports. It does not sort, so "sys" stays before "os"; that takes the check in
        // ruffSortsImports().
        QCOMPARE(readAll(file), QByteArray("import sys\nimport os\n\nlabel = \"😀 naïve\"\nprint(label, os.sep)\n"));
    }

    void ruffFormatsStandardInput()
    {
        QTemporaryDir folder;
        // The "-" makes ruff read the source from standard input and write the result to standard
        // output, so no file is involved.
        auto run = launch(QStringLiteral("ruff"), {QStringLiteral("format"), QStringLiteral("-")}, folder.path());
        run.standardInput = QByteArray("x=(1,2)\n");
        const auto output = CorvelBoundedProcessRunner::run(run);
        QVERIFY(output);
        QCOMPARE(output->exitCode, 0);
        QCOMPARE(output->stdoutData, QByteArray("x = (1, 2)\n"));

        // The same launch is used again with an unclosed parenthesis. The tool's failure is still
        // a finished run: the runner returns a value, and exit code 2 tells an error apart from 1,
        // which ruff uses for findings.
        run.standardInput = QByteArray("x = (1,\n");
        const auto broken = CorvelBoundedProcessRunner::run(run);
        QVERIFY(broken);
        QCOMPARE(broken->exitCode, 2);
        QVERIFY(broken->stderrData.contains("Failed to parse"));
    }

    void ruffSortsImports()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("buffer.py"));
        ToolsTest::writeFile(file, kBuffer);
        // Selecting "I" limits the check to import sorting, and "--fix" writes the change. The
        // exit code is 0 because nothing is left unfixed.
        const auto output = CorvelBoundedProcessRunner::run(launch(
            QStringLiteral("ruff"), {QStringLiteral("check"), QStringLiteral("--select"), QStringLiteral("I"), QStringLiteral("--fix"), file},
            folder.path()));
        QVERIFY(output);
        QCOMPARE(output->exitCode, 0);
        // Only the import block changes. The unused "sys", the single quotes and the loose spacing
        // in print remain, since other rules and the formatter take no part.
        QCOMPARE(readAll(file), QByteArray("import os\nimport sys\n\nlabel = '😀 naïve'\nprint( label ,os.sep)\n"));
    }

    void ruffReportsJson()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("buffer.py"));
        ToolsTest::writeFile(file, kBuffer);
        const auto output = CorvelBoundedProcessRunner::run(launch(
            QStringLiteral("ruff"), {QStringLiteral("check"), QStringLiteral("--output-format"), QStringLiteral("json"), QStringLiteral(".")},
            folder.path()));
        QVERIFY(output);
        // Exit code 1 means that the check ran and found something, so the JSON on standard output
        // is complete and can be parsed.
        QCOMPARE(output->exitCode, 1);
        const QJsonArray diagnostics = QJsonDocument::fromJson(output->stdoutData).array();
        // "os" is used in the last line of the buffer and "sys" nowhere, which leaves one finding.
        QCOMPARE(diagnostics.size(), 1);
        const QJsonObject unused = diagnostics.first().toObject();
        QCOMPARE(unused.value("code").toString(), QStringLiteral("F401"));
        // The path comes back absolute although the argument was ".", so it can be compared with
        // the file directly.
        QCOMPARE(unused.value("filename").toString(), file);
        QCOMPARE(unused.value("location").toObject().value("row").toInt(), 1);
        // Rows and columns count from 1: "import " takes columns 1 to 7, and the name "sys" starts
        // at 8.
        QCOMPARE(unused.value("location").toObject().value("column").toInt(), 8);
        QVERIFY(unused.value("fix").isObject());

        // The project's own settings apply: a pyproject.toml selecting the import rules.
        ToolsTest::writeFile(folder.filePath(QStringLiteral("pyproject.toml")),
                             "[project]\nname = \"demo\"\n\n[tool.ruff.lint]\nselect = [\"I\"]  # imports only\n");
        // Without a path ruff checks the current directory, where it also finds the new
        // pyproject.toml. As that selects import rules alone, the unused import is no longer
        // reported and the unsorted block is.
        const auto configured = CorvelBoundedProcessRunner::run(launch(
            QStringLiteral("ruff"), {QStringLiteral("check"), QStringLiteral("--output-format=json")}, folder.path()));
        QVERIFY(configured);
        const QJsonArray sorted = QJsonDocument::fromJson(configured->stdoutData).array();
        QCOMPARE(sorted.size(), 1);
        QCOMPARE(sorted.first().toObject().value("code").toString(), QStringLiteral("I001"));
    }

    void ruffCheckOfACleanProjectPasses()
    {
        QTemporaryDir folder;
        ToolsTest::writeFile(folder.filePath(QStringLiteral("src/ok.py")), "import os\n\nprint(os.sep)\n");
        // This file has an unused import and would fail the check. The run passes because ruff
        // leaves out ".venv" by default.
        ToolsTest::writeFile(folder.filePath(QStringLiteral(".venv/lib/bad.py")), "import sys\n");
        const auto output = CorvelBoundedProcessRunner::run(launch(QStringLiteral("ruff"), {QStringLiteral("check"), QStringLiteral(".")}, folder.path()));
        QVERIFY(output);
        QCOMPARE(output->exitCode, 0);
        QCOMPARE(output->stdoutData, QByteArray("All checks passed!\n"));
    }

    void pyrightAnalyzesWithTheGeneratedConfiguration()
    {
        QTemporaryDir project;
        ToolsTest::writeFile(project.filePath(QStringLiteral("app.py")), "count: int = \"three\"\n");
        // A virtual environment inside the project is left out of the analysis.
        ToolsTest::writeFile(project.filePath(QStringLiteral("env/pyvenv.cfg")), "home = /usr/bin\n");
        // This line is a type error too. It would raise both the number of diagnostics and the
        // number of analyzed files if the folder were not excluded.
        ToolsTest::writeFile(project.filePath(QStringLiteral("env/lib/bad.py")), "value: str = 1\n");

        const QUrl projectURL = QUrl::fromLocalFile(project.path() + QLatin1Char('/'));
        const auto configuration = CorvelProjectToolExecutor::writeAnalysisConfiguration(projectURL, {});
        QVERIFY(configuration && *configuration);
        const QString node = *toolchain().toolPath(QStringLiteral("node"));
        // The order matters: "--jitless" belongs to node and must precede the script, while what
        // follows the script goes to pyright. The configuration lies outside the project, hence
        // the explicit "--project".
        auto run = launch(QStringLiteral("node"),
                          {QStringLiteral("--jitless"), *toolchain().pyrightCommandLineScriptPath(), QStringLiteral("--project"),
                           (*configuration)->toLocalFile(), QStringLiteral("--outputjson")},
                          project.path(), 120.0);
        // This replaces the inherited PATH, so programs looked up by name are found in the folder
        // of the bundled node and not elsewhere on the machine.
        run.environment = {{QStringLiteral("PATH"), QFileInfo(node).path()}};
        const auto output = CorvelBoundedProcessRunner::run(run);
        // Removal comes before the checks because a failing QVERIFY or QCOMPARE returns at once
        // and would leave the work folder behind.
        CorvelProjectToolExecutor::removeAnalysisConfiguration(*configuration);

        QVERIFY(output);
        QCOMPARE(output->exitCode, 1);
        const QJsonObject report = QJsonDocument::fromJson(output->stdoutData).object();
        const QJsonArray diagnostics = report.value("generalDiagnostics").toArray();
        QCOMPARE(diagnostics.size(), 1);
        const QJsonObject error = diagnostics.first().toObject();
        QCOMPARE(error.value("severity").toString(), QStringLiteral("error"));
        // Both sides are made canonical, so a temporary folder reached through a link does not
        // make equal files look different.
        QCOMPARE(QFileInfo(error.value("file").toString()).canonicalFilePath(),
                 QFileInfo(project.filePath(QStringLiteral("app.py"))).canonicalFilePath());
        // Pyright's JSON counts lines from 0, while ruff's rows above start at 1.
        QCOMPARE(error.value("range").toObject().value("start").toObject().value("line").toInt(), 0);
        QVERIFY(error.value("message").toString().contains(QStringLiteral("int")));
        QCOMPARE(report.value("summary").toObject().value("filesAnalyzed").toInt(), 1);
    }
};

CORVEL_TEST_CLASS(TestBundledTools)
#include "tst_bundled_tools.moc"
