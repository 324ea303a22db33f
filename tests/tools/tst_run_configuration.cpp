/*
 * Checks how a saved run configuration is turned into text and into something that can be run.
 * Most tests fill one configuration, change a field at a time and compare the result, so the order
 * in which fields take precedence becomes visible. The same quoting function is tested alone and
 * shows up again in the execution description. The last test resolves a configuration against a
 * project folder and a selected file, and expects no result when there is no usable script.
 */
#include "CorvelConfiguredExecution.h"
#include "CorvelRunConfigurationValues.h"
#include "CorvelShellArguments.h"
#include "CorvelTest.h"

#include <QTest>

namespace Values = CorvelRunConfigurationValues;

namespace {

// Everything but the id and name stays at its default, so each test sets exactly the fields it is
// about.
CorvelRunConfiguration configuration(const QString& name)
{
    CorvelRunConfiguration c;
    c.id = QStringLiteral("id");
    c.name = name;
    return c;
}

}  // namespace

class TestRunConfigurationValues : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void displayName()
    {
        // This exact name is a placeholder that gives way to the script: first to the file name of
        // scriptPath, then to scriptRelativePath once that is set.
        CorvelRunConfiguration editor = configuration(QStringLiteral("Current Editor"));
        QCOMPARE(Values::displayName(editor), QStringLiteral("Current Editor"));
        editor.scriptPath = QStringLiteral("/p/src/app.py");
        QCOMPARE(Values::displayName(editor), QStringLiteral("app.py"));
        editor.scriptRelativePath = QStringLiteral("src/app.py");
        QCOMPARE(Values::displayName(editor), QStringLiteral("src/app.py"));

        CorvelRunConfiguration other = editor;
        // The match is case-sensitive. In lower case it is an ordinary name and is shown as it
        // stands, although both paths are still set.
        other.name = QStringLiteral("current editor");
        QCOMPARE(Values::displayName(other), QStringLiteral("current editor"));
    }

    void effectiveArguments()
    {
        CorvelRunConfiguration c = configuration(QStringLiteral("Dashboard"));
        c.moduleName = QStringLiteral("streamlit");
        c.scriptRelativePath = QStringLiteral("app.py");
        c.arguments = {QStringLiteral("--server.port"), QStringLiteral("8502")};
        // For this module the arguments get "run" and the script in front, so two arguments become
        // four.
        QCOMPARE(Values::effectiveArguments(c), (QStringList{"run", "app.py", "--server.port", "8502"}));
        // A different case or a missing script path switches the special form off, and the plain
        // arguments come back unchanged.
        c.moduleName = QStringLiteral("Streamlit");
        QCOMPARE(Values::effectiveArguments(c), c.arguments);
        c.moduleName = QStringLiteral("streamlit");
        c.scriptRelativePath.reset();
        QCOMPARE(Values::effectiveArguments(c), c.arguments);
    }

    void environmentSummary_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("summary");
        QTest::newRow("none") << 0 << "0 variables";
        QTest::newRow("one") << 1 << "1 variable";
        QTest::newRow("three") << 3 << "3 variables";
    }
    void environmentSummary()
    {
        QFETCH(int, count);
        QFETCH(QString, summary);
        CorvelRunConfiguration c = configuration(QStringLiteral("x"));
        for (int i = 0; i < count; ++i) {
            // The keys K0, K1 and so on are distinct, since a repeated key would replace its entry
            // and lower the count.
            c.environmentVariables.insert(QStringLiteral("K%1").arg(i), QStringLiteral("v"));
        }
        QCOMPARE(Values::environmentSummary(c), summary);
    }

    void executionDescription()
    {
        // With only a name, the script line falls back to that name and the working directory to
        // the given text; module, arguments and environment get no line.
        CorvelRunConfiguration bare = configuration(QStringLiteral("Main"));
        QCOMPARE(Values::executionDescription(bare, false, QStringLiteral("Project folder"), false),
                 QStringLiteral("Source: Saved run configuration\nRun configuration: Main\nScript: Main\n"
                                "Working directory: Project folder"));

        CorvelRunConfiguration full = configuration(QStringLiteral("Main"));
        full.scriptRelativePath = QStringLiteral("app.py");
        full.workingDirectoryPath = QStringLiteral("/work");
        full.moduleName = QStringLiteral("pkg");
        full.arguments = {QStringLiteral("a b"), QStringLiteral("c")};
        // Entered as B before A, but the description must list them sorted by name. The last flag
        // chooses between that list and the mere count.
        full.environmentVariables = {{QStringLiteral("B"), QStringLiteral("2")}, {QStringLiteral("A"), QStringLiteral("1")}};
        QCOMPARE(Values::executionDescription(full, true, QStringLiteral("/p"), false),
                 QStringLiteral("Source: Detected project entry point\nRun configuration: Main\nScript: app.py\n"
                                "Working directory: /work\nModule: pkg\nArguments: \"a b\" c\nEnvironment: 2 variables"));
        QVERIFY(Values::executionDescription(full, true, QStringLiteral("/p"), true)
                    .endsWith(QStringLiteral("\nEnvironment:\nA=1\nB=2")));
    }

    void quoting_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << QStringList{"-q", "tests"} << "-q tests";
        QTest::newRow("blank") << QStringList{"a b", "c"} << "\"a b\" c";
        // Each inner quote and each backslash gets a backslash in front: C:\x is written as
        // "C:\\x" inside its quotes.
        QTest::newRow("quotes and backslash") << QStringList{"say \"hi\"", "C:\\x"} << "\"say \\\"hi\\\"\" \"C:\\\\x\"";
        QTest::newRow("single quote") << QStringList{"it's"} << "\"it's\"";
        QTest::newRow("empty argument") << QStringList{"", "x"} << "\"\" x";
        QTest::newRow("line break") << QStringList{"a\nb"} << "\"a\nb\"";
        QTest::newRow("none") << QStringList{} << "";
    }
    void quoting()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, line);
        QCOMPARE(quoteShellArguments(arguments), line);
    }

    void resolveConfiguredExecution()
    {
        const QUrl project = QUrl::fromLocalFile(QStringLiteral("/home/u/proj/"));
        // The detour through pkg/.. must be removed, so the target becomes /home/u/proj/tool.py.
        const QUrl selected = QUrl::fromLocalFile(QStringLiteral("/home/u/proj/pkg/../tool.py"));
        CorvelRunConfiguration c = configuration(QStringLiteral("Main"));

        auto resolved = CorvelConfiguredExecution::resolve(c, project, selected);
        QVERIFY(resolved);
        QCOMPARE(resolved->targetURL.toLocalFile(), QStringLiteral("/home/u/proj/tool.py"));
        QCOMPARE(resolved->workingDirectoryURL.toLocalFile(), QStringLiteral("/home/u/proj/"));
        // The configuration names no script yet, so the selected file is the only source for a
        // target; without it nothing can be resolved.
        QVERIFY(!CorvelConfiguredExecution::resolve(c, project, std::nullopt));

        // The configured script now beats the selected file and is joined to the project folder.
        // The upper-case PYW shows that the extension check ignores case.
        c.scriptRelativePath = QStringLiteral("src/main.PYW");
        c.workingDirectoryPath = QStringLiteral("/tmp/run");
        resolved = CorvelConfiguredExecution::resolve(c, project, selected);
        QVERIFY(resolved);
        QCOMPARE(resolved->targetURL.toLocalFile(), QStringLiteral("/home/u/proj/src/main.PYW"));
        QCOMPARE(resolved->workingDirectoryURL.toLocalFile(), QStringLiteral("/tmp/run/"));
        QCOMPARE(resolved->configuration, c);

        // The absolute path takes precedence over the relative one. Its .txt file is refused
        // outright, with no fallback to src/main.PYW.
        c.scriptPath = QStringLiteral("/opt/notes.txt");
        QVERIFY(!CorvelConfiguredExecution::resolve(c, project, selected));
        c.scriptPath = QString();  // empty: the relative path counts
        QVERIFY(CorvelConfiguredExecution::resolve(c, project, selected));
    }
};

CORVEL_TEST_CLASS(TestRunConfigurationValues)
#include "tst_run_configuration.moc"
