// Tool output read as text: missing modules, analysis summaries, the
// previews' long lines; and the wording of what a need is about.
#include "CorvelExecutionSubject.h"
#include "CorvelTest.h"
#include "CorvelToolOutput.h"

#include <QTest>

namespace {

// Follows the last kept character directly, so a cut line is the limit plus this text. The
// expected previews compare it exactly, ellipsis and space included.
const QString kMarker = QStringLiteral("… [long line truncated in preview]");

// `count` characters of "e" and a combining acute accent: two units each.
QString accented(qsizetype count)
{
    // Writing the accent as an escape keeps it a separate unit. Two repeats are 4 units but 2
    // characters, and the preview and offset tests rest on that difference.
    return QStringLiteral("e\u0301").repeated(count);
}

}  // namespace

class TestToolOutput : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An empty module column stands for "no name found". A dotted name is cut to its first part
    // and lowercased, so 'PIL.Image' gives pil. Quotes and backticks both delimit a name, and the
    // error word without a name gives nothing.
    void missingModuleName_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("module");
        QTest::newRow("dotted") << QStringLiteral("ModuleNotFoundError: No module named 'PIL.Image'") << QStringLiteral("pil");
        QTest::newRow("error word only") << QStringLiteral("ModuleNotFoundError") << QString();
        QTest::newRow("import error") << QStringLiteral("ImportError: no module named `yaml`\n") << QStringLiteral("yaml");
        QTest::newRow("nothing") << QStringLiteral("Traceback") << QString();
    }

    void missingModuleName()
    {
        QFETCH(QString, output);
        QFETCH(QString, module);
        // An absent result is compared as an empty string, which lets one column hold both
        // outcomes.
        QCOMPARE(CorvelToolOutput::missingModuleName(output).value_or(QString()), module);
    }

    // The rows follow the order of preference: the first line with text in the errors, then the
    // first line of the output, then a fixed sentence.
    void analysisFailureSummary_data()
    {
        QTest::addColumn<QString>("standardOutput");
        QTest::addColumn<QString>("standardError");
        QTest::addColumn<QString>("summary");
        QTest::newRow("first line of the errors") << "out" << "\n\n  first\r\nsecond" << "first";
        QTest::newRow("blank errors: the output") << "only out\nmore" << " \n" << "only out";
        QTest::newRow("nothing") << QString() << QString()
                                 << "Analysis failed. Open Run to see the complete output.";
        // The toolchain's node runs pyright with --jitless; what node says of
        // itself is not why the analysis failed.
        QTest::newRow("node's flag warning first")
            << "" << "Warning: disabling flag --expose_wasm due to conflicting flags\nUnexpected option --strict.\n"
            << "Unexpected option --strict.";
        // Two lines have to be passed over here, the "(node:...)" warning and the hint after it,
        // before the third one becomes the summary.
        QTest::newRow("node's process warning first")
            << "" << "(node:4211) ExperimentalWarning: something\n(Use `node --trace-warnings ...` to show where the warning was created)\nNo configuration file found.\n"
            << "No configuration file found.";
        // With node's warning set aside the errors count as blank, so the choice falls through to
        // the output, as it does for " \n" above.
        QTest::newRow("only node's warning: the output")
            << "1 error\n" << "Warning: disabling flag --expose_wasm due to conflicting flags\n" << "1 error";
    }

    void analysisFailureSummary()
    {
        QFETCH(QString, standardOutput);
        QFETCH(QString, standardError);
        QFETCH(QString, summary);
        QCOMPARE(CorvelToolOutput::analysisFailureSummary(standardOutput, standardError), summary);
    }

    void trimmedOrFallback()
    {
        // Text that is blank after trimming gives the fallback; otherwise the trimmed text is
        // returned and the fallback "x" plays no part.
        QCOMPARE(CorvelToolOutput::trimmedOrFallback(QStringLiteral(" \n"), QStringLiteral("Fetch completed")),
                 QStringLiteral("Fetch completed"));
        QCOMPARE(CorvelToolOutput::trimmedOrFallback(QStringLiteral(" done\n"), QStringLiteral("x")), QStringLiteral("done"));
    }

    // Lines are cut by characters, never inside one.
    void previewTruncatingLongLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("preview");
        const QString kept(CorvelToolOutput::previewLineLimit, u'k');
        // Each line is measured on its own: the first, exactly at the limit, stays whole, and the
        // second loses its one extra character and gains the marker.
        QTest::newRow("at the limit, and one past it")
            << kept + u'\n' + QString(CorvelToolOutput::previewLineLimit + 1, u'c')
            << kept + u'\n' + QString(CorvelToolOutput::previewLineLimit, u'c') + kMarker;
        // This text has twice the limit in units but only the limit in characters, so counting by
        // QString::size() would cut it wrongly.
        QTest::newRow("more units than the limit, as many characters") << accented(CorvelToolOutput::previewLineLimit)
                                                                       << accented(CorvelToolOutput::previewLineLimit);
        QTest::newRow("one character past the limit")
            << accented(CorvelToolOutput::previewLineLimit + 1) << accented(CorvelToolOutput::previewLineLimit) + kMarker;
    }

    void previewTruncatingLongLines()
    {
        QFETCH(QString, text);
        QFETCH(QString, preview);
        QCOMPARE(CorvelToolOutput::previewTruncatingLongLines(text), preview);
    }

    // The text is 6 units long and 4 characters: "a", two accented letters, "b". Two characters
    // end after 1 + 2 = 3 units, and all four at the end of the text. Asking for a fifth gives -1,
    // which tells "too short" apart from an offset at the end.
    void offsetAfterCharacters()
    {
        const QString text = QStringLiteral("a") + accented(2) + QStringLiteral("b");
        QCOMPARE(CorvelToolOutput::offsetAfterCharacters(text, 0), 0);
        QCOMPARE(CorvelToolOutput::offsetAfterCharacters(text, 2), 3);
        QCOMPARE(CorvelToolOutput::offsetAfterCharacters(text, 4), text.size());
        QCOMPARE(CorvelToolOutput::offsetAfterCharacters(text, 5), -1);
    }

    // A subject can be built from a run configuration, a project task or a tool. The first is
    // called by its own name, the others by fixed wording.
    void executionSubjects()
    {
        CorvelRunConfiguration configuration;
        configuration.name = QStringLiteral("Serve");
        QCOMPARE(corvelExecutionSubjectName({configuration}), QStringLiteral("Serve"));
        QCOMPARE(corvelExecutionSubjectName({CorvelProjectTask::mypy}), QStringLiteral("Mypy Check"));
        QCOMPARE(corvelExecutionSubjectName({CorvelExecutionSubject::Tool::profiler}), QStringLiteral("the Python profiler"));
    }
};

// The moc output is included after this because the Q_OBJECT class is declared in a source file,
// not in a header.
CORVEL_TEST_CLASS(TestToolOutput)
#include "tst_tool_output.moc"
