// Tool output: missing modules, analysis summaries, previews, the subjects
// of project needs.
#include "CorvelTest.h"

#include "WorkspaceTestSupport.h"

#include <QTest>

using Model = CorvelNativeWorkspaceModel;

// The helpers under test are static, so the cases call them without building a model and compare
// exact text.
class TestToolOutput : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void missingModuleName_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("module");
        // The name is cut at its first dot and lower-cased: 'PIL.Image' gives "pil".
        QTest::newRow("dotted") << QStringLiteral("ModuleNotFoundError: No module named 'PIL.Image'") << QStringLiteral("pil");
        QTest::newRow("error word only") << QStringLiteral("ModuleNotFoundError") << QString();
        QTest::newRow("import error") << QStringLiteral("ImportError: no module named `yaml`\n") << QStringLiteral("yaml");
        QTest::newRow("nothing") << QStringLiteral("Traceback") << QString();
    }

    void missingModuleName()
    {
        QFETCH(QString, output);
        QFETCH(QString, module);
        // An empty optional becomes an empty string here, so the rows that expect no module leave
        // the module column empty.
        QCOMPARE(Model::missingModuleName(output).value_or(QString()), module);
    }

    void analysisFailureSummary()
    {
        // The second text wins over the first when it has something to show: blank lines are
        // skipped, and the line is trimmed, including its carriage return.
        QCOMPARE(Model::analysisFailureSummary(QStringLiteral("out"), QStringLiteral("\n\n  first\r\nsecond")),
                 QStringLiteral("first"));
        // A second text of white space alone counts as empty, so the first line of the first text
        // is used.
        QCOMPARE(Model::analysisFailureSummary(QStringLiteral("only out\nmore"), QStringLiteral(" \n")),
                 QStringLiteral("only out"));
        QCOMPARE(Model::analysisFailureSummary(QString(), QString()),
                 QStringLiteral("Analysis failed. Open Run to see the complete output."));
    }

    void textHelpers()
    {
        QCOMPARE(Model::trimmedOrFallback(QStringLiteral(" \n"), QStringLiteral("Fetch completed")),
                 QStringLiteral("Fetch completed"));
        QCOMPARE(Model::trimmedOrFallback(QStringLiteral(" done\n"), QStringLiteral("x")), QStringLiteral("done"));
        const QString kept(Model::previewLineLimit, u'k');
        // The limit holds for each line, not the whole text: a line exactly at the limit stays
        // whole, while one character more is cut back to the limit and marked.
        const QString cut(Model::previewLineLimit + 1, u'c');
        QCOMPARE(Model::previewTruncatingLongLines(kept + u'\n' + cut),
                 kept + u'\n' + QString(Model::previewLineLimit, u'c') + QStringLiteral("… [long line truncated in preview]"));
    }

    void executionSubjects()
    {
        CorvelRunConfiguration configuration;
        configuration.name = QStringLiteral("Serve");
        // A configuration is shown by its own name; the task and the tool below have fixed names.
        QCOMPARE(Model::executionSubjectName({configuration}), QStringLiteral("Serve"));
        QCOMPARE(Model::executionSubjectName({CorvelProjectTask::mypy}), QStringLiteral("Mypy Check"));
        QCOMPARE(Model::executionSubjectName({CorvelExecutionSubject::Tool::profiler}), QStringLiteral("the Python profiler"));
    }
};

CORVEL_TEST_CLASS(TestToolOutput)
#include "tst_tool_output.moc"
