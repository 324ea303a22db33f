// Run output and the parsers of pytest and coverage output.
#include "CorvelTest.h"

#include "WorkspaceTestSupport.h"

#include <QDir>
#include <QTest>

#include <sys/stat.h>

using Model = CorvelNativeWorkspaceModel;

namespace {

// The model does not know this type, so makeRunSegments has to be generic over the chunks it is
// given.
struct Chunk {
    QString text;
    bool isStderr = false;
};

// Drops ids and stream flags for comparisons by text alone. An empty line stays as an empty
// string, so the number of segments can still be checked.
QStringList texts(const QList<CorvelRunSegment>& segments)
{
    QStringList result;
    for (const CorvelRunSegment& segment : segments) {
        result.append(segment.text);
    }
    return result;
}

}  // namespace

class TestRunOutput : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void capRunOutput()
    {
        // The limit is inclusive: text of exactly this length comes back without a marker.
        const QString exact(Model::runOutputLimit, u'x');
        QCOMPARE(Model::capRunOutput(exact), exact);

        // One character more: the last 65,536 characters, from their first line start.
        QString longer = QString(Model::runOutputLimit - Model::runOutputKeptTail, u'a') + QStringLiteral("b\nc") +
                         QString(Model::runOutputKeptTail - 2, u'd');
        // The parts add up to (limit - tail) + 3 + (tail - 2), one over the limit. The kept tail
        // begins with the line feed before "c", so the result starts just after it and holds one
        // character less than the tail allows.
        QCOMPARE(longer.size(), Model::runOutputLimit + 1);
        const QString capped = Model::capRunOutput(longer);
        QCOMPARE(capped, QStringLiteral("… earlier output was dropped …\nc") + QString(Model::runOutputKeptTail - 2, u'd'));

        // Characters, not UTF-16 units: a CR LF pair counts once.
        const QString pairs = QString(QStringLiteral("\r\n")).repeated(Model::runOutputLimit);
        // Twice the limit in UTF-16 units, yet exactly the limit in characters, so nothing is
        // dropped.
        QCOMPARE(Model::capRunOutput(pairs), pairs);
        // A few combining marks among plain text: counted as characters
        // wherever they stand (the marker itself is not plain).
        const QString accent = QStringLiteral("e\u0301");
        QString mixed = QStringLiteral("… earlier output was dropped …\n") + QString(Model::runOutputLimit - 40, u'a') + u'\n' +
                        accent + QString(Model::runOutputKeptTail - 2, u'z');
        // This text has already been capped once. Its old marker lies in the part that is cut, so
        // the result carries one marker, not two. The accented letter takes two units but one
        // character: with the z's and the line feed before it, it fills the tail exactly.
        const QString mixedCapped = Model::capRunOutput(mixed);
        QCOMPARE(mixedCapped, QStringLiteral("… earlier output was dropped …\n") + accent +
                                  QString(Model::runOutputKeptTail - 2, u'z'));
        // Just under the limit in characters, over it in units: kept whole.
        const QString marks = QString(Model::runOutputLimit - 10, u'a') + accent.repeated(10);
        QCOMPARE(Model::capRunOutput(marks), marks);
    }

    void runSegmentsFromChunks()
    {
        // Expected result: "a" and "b" join across chunks of one stream, while "d" on the other
        // stream starts a new segment although "c" had no line feed. Neither the final line feed
        // nor the empty chunk adds a segment.
        const QList<Chunk> chunks{{QStringLiteral("a"), false}, {QStringLiteral("b\nc"), false},
                                  {QStringLiteral("d\n"), true}, {QString(), true}};
        const QList<CorvelRunSegment> segments = Model::makeRunSegments(chunks);
        QCOMPARE(segments, (QList<CorvelRunSegment>{{0, QStringLiteral("ab"), false},
                                                    {1, QStringLiteral("c"), false},
                                                    {2, QStringLiteral("d"), true}}));
    }

    void streamedSegments()
    {
        // The list and the flag together are the state of the stream. Both must be passed on
        // unchanged from one call to the next; the flag says that the last segment still waits for
        // its line feed.
        QList<CorvelRunSegment> segments;
        bool lineOpen = false;
        Model::appendStreamedRunSegments(QStringLiteral("x"), false, segments, lineOpen);
        QVERIFY(lineOpen);
        // Completes the open line in place: "xy" keeps id 0, and the line feed closes it without
        // adding an empty segment.
        Model::appendStreamedRunSegments(QStringLiteral("y\n"), false, segments, lineOpen);
        QCOMPARE(segments, (QList<CorvelRunSegment>{{0, QStringLiteral("xy"), false}}));
        QVERIFY(!lineOpen);

        Model::appendStreamedRunSegments(QStringLiteral("p"), false, segments, lineOpen);
        // Text from the other stream does not continue the open "p". It becomes "q", an empty line
        // and an open "r", which makes five segments with ids 0 to 4.
        Model::appendStreamedRunSegments(QStringLiteral("q\n\nr"), true, segments, lineOpen);  // another stream
        QCOMPARE(texts(segments), (QStringList{QStringLiteral("xy"), QStringLiteral("p"), QStringLiteral("q"), QString(),
                                               QStringLiteral("r")}));
        QCOMPARE(segments.last().id, 4);
        // An empty chunk leaves the state alone, so "r" can still be continued.
        Model::appendStreamedRunSegments(QString(), true, segments, lineOpen);
        QVERIFY(lineOpen);
    }

    // Keeping only the last segments gives what appending everything and
    // then cutting the oldest gives, ids included, without making the lines
    // that are cut at once.
    void streamedSegmentsKeepTheLast_data()
    {
        QTest::addColumn<QList<Chunk>>("chunks");
        // QTest insists that the values of a row have the exact type of their column, hence the
        // explicit qsizetype around the literals below.
        QTest::addColumn<qsizetype>("keep");
        const QString manyLines = QStringLiteral("line\n").repeated(9);
        QTest::newRow("fewer than kept") << QList<Chunk>{{QStringLiteral("a\nb\n"), false}} << qsizetype(5);
        QTest::newRow("one chunk of more lines than kept") << QList<Chunk>{{manyLines, false}} << qsizetype(4);
        QTest::newRow("old lines cut by new ones")
            << QList<Chunk>{{QStringLiteral("a\nb\nc\n"), false}, {QStringLiteral("d\ne\n"), true}} << qsizetype(4);
        // The second chunk first completes "open more" as id 0, then adds nine lines as ids 1 to
        // 9. The three kept segments therefore have ids 7, 8 and 9, though the continued line
        // itself is cut.
        QTest::newRow("an open line continued, then cut")
            << QList<Chunk>{{QStringLiteral("open"), false}, {QStringLiteral(" more\n") + manyLines, false}} << qsizetype(3);
        // Here the continued line survives: "x" is id 0, "open more" id 1 and "last" id 2, and the
        // last two are kept.
        QTest::newRow("an open line continued and kept")
            << QList<Chunk>{{QStringLiteral("x\nopen"), false}, {QStringLiteral(" more\nlast"), false}} << qsizetype(2);
        QTest::newRow("an open line of the other stream")
            << QList<Chunk>{{QStringLiteral("open"), true}, {QStringLiteral("a\nb\nc"), false}} << qsizetype(2);
        QTest::newRow("exactly as many as kept") << QList<Chunk>{{QStringLiteral("1\n2\n3\n"), false}} << qsizetype(3);
        QTest::newRow("only line feeds") << QList<Chunk>{{QStringLiteral("\n\n\n\n"), false}} << qsizetype(2);
        // The list stays empty, but "b" has no line feed, so the flag must still report an open
        // line as it does for the full list.
        QTest::newRow("nothing kept") << QList<Chunk>{{QStringLiteral("a\nb"), false}} << qsizetype(0);
    }

    void streamedSegmentsKeepTheLast()
    {
        QFETCH(QList<Chunk>, chunks);
        QFETCH(qsizetype, keep);
        // The reference: it receives each chunk without a limit and is cut afterwards. The other
        // list is cut by the function itself, and the two must agree after each chunk, not only at
        // the end.
        QList<CorvelRunSegment> all;
        QList<CorvelRunSegment> kept;
        bool allOpen = false;
        bool keptOpen = false;
        for (const Chunk& chunk : chunks) {
            Model::appendStreamedRunSegments(chunk.text, chunk.isStderr, all, allOpen);
            Model::appendStreamedRunSegments(chunk.text, chunk.isStderr, kept, keptOpen, keep);
            // While there are fewer segments than the limit the difference is negative; the
            // maximum turns that into a start at 0, which keeps the whole list.
            QCOMPARE(kept, all.mid(std::max<qsizetype>(0, all.size() - keep)));
            QCOMPARE(keptOpen, allOpen);
            // What the full list still holds is what the next chunk sees.
            all = all.mid(std::max<qsizetype>(0, all.size() - keep));
        }
    }

    // Characters are counted wherever a character of several units stands:
    // at the start, across the blocks the count is made in, at the end.
    void capRunOutputCountsEveryCharacter_data()
    {
        QTest::addColumn<qsizetype>("position");
        QTest::newRow("start") << qsizetype(0);
        // The inserted characters take two units each. From unit 60 the pairs end exactly at unit
        // 63, so no character is split at the block boundary of 64; from unit 63, in the next row,
        // the first pair lies in units 63 and 64.
        QTest::newRow("end of the first block") << qsizetype(60);
        QTest::newRow("across two blocks") << qsizetype(63);
        QTest::newRow("start of a block") << qsizetype(64);
        QTest::newRow("middle") << Model::runOutputLimit / 2;
        // Equal to the length of the plain text before the insertion, so the characters are
        // appended at its very end.
        QTest::newRow("end") << Model::runOutputLimit - 10;
    }

    void capRunOutputCountsEveryCharacter()
    {
        QFETCH(qsizetype, position);
        for (const QString& character : {QStringLiteral("e\u0301"), QStringLiteral("\r\n")}) {
            // As many characters as the limit, in more units: kept whole.
            QString text(Model::runOutputLimit - 10, u'a');
            // The count becomes (limit - 10) + 10, exactly the limit in characters, while the
            // units come to the limit plus 10. A count in units would wrongly cap this text.
            text.insert(position, character.repeated(10));
            QCOMPARE(Model::capRunOutput(text), text);
            // One character more: capped.
            text.append(u'b');
            QVERIFY(Model::capRunOutput(text).startsWith(Model::droppedOutputMarker));
        }
    }

    void missingModuleName_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("module");
        // Only the first part of a dotted name counts, in lower case: PIL.Image gives "pil", the
        // form in which it can be compared with package names.
        QTest::newRow("dotted") << QStringLiteral("ModuleNotFoundError: No module named 'PIL.Image'") << QStringLiteral("pil");
        QTest::newRow("error word only") << QStringLiteral("ModuleNotFoundError") << QString();
        // The wording may start in lower case and the name may stand in backquotes instead of
        // apostrophes.
        QTest::newRow("import error") << QStringLiteral("ImportError: no module named `yaml`\n") << QStringLiteral("yaml");
        QTest::newRow("nothing") << QStringLiteral("Traceback") << QString();
    }

    void missingModuleName()
    {
        QFETCH(QString, output);
        QFETCH(QString, module);
        // A missing result is turned into an empty string, so the rows that expect an empty name
        // are the ones where no module is found.
        QCOMPARE(Model::missingModuleName(output).value_or(QString()), module);
    }

    void analysisFailureSummary()
    {
        // The error output wins over the ordinary output. Blank lines are skipped, and the chosen
        // line loses its indentation and the carriage return.
        QCOMPARE(Model::analysisFailureSummary(QStringLiteral("out"), QStringLiteral("\n\n  first\r\nsecond")),
                 QStringLiteral("first"));
        // Error output that is only white space counts as empty, so the first line of the ordinary
        // output is used.
        QCOMPARE(Model::analysisFailureSummary(QStringLiteral("only out\nmore"), QStringLiteral(" \n")),
                 QStringLiteral("only out"));
        QCOMPARE(Model::analysisFailureSummary(QString(), QString()),
                 QStringLiteral("Analysis failed. Open Run to see the complete output."));
    }

    void testResults()
    {
        // Three progress lines give three results. The underlined heading opens the section of
        // test_z, the two timing lines belong to test_y, and the summary line for test_b must not
        // create a fourth result.
        const QString output = QStringLiteral(
            "tests/test_a.py::TestX::test_y PASSED [ 50%]\n"
            "tests/test_a.py::TestX::test_z FAILED [100%]\n"
            "tests/test_b.py::test_e ERROR\n"
            "_______________ TestX.test_z _______________\n"
            "tests/test_a.py:12: in test_z\n"
            "    assert 0\n"
            "tests/test_a.py:40: AssertionError\n"
            "0.25s call     tests/test_a.py::TestX::test_y\n"
            "0.05s setup    tests/test_a.py::TestX::test_y\n"
            "FAILED tests/test_a.py::test_b - assert 0\n"
            "tests/test_b.py:99999999999999999999999: huge\n");
        const QList<CorvelTestCaseResult> results = Model::parseTestResults(output);
        QCOMPARE(results.size(), 3);
        QCOMPARE(results.at(0).id, QStringLiteral("tests/test_a.py::TestX::test_y"));
        QCOMPARE(results.at(0).relativePath, QStringLiteral("tests/test_a.py"));
        QCOMPARE(results.at(0).name, QStringLiteral("TestX › test_y"));
        QCOMPARE(results.at(0).status, QStringLiteral("PASSED"));
        // Set-up and call times are added: 0.05 + 0.25. The sum is compared approximately because
        // these fractions have no exact binary form; a missing duration would count as 0 and fail.
        QVERIFY(qFuzzyCompare(results.at(0).duration.value_or(0), 0.30));
        // A passed test gets no line, even though the output names locations in its file.
        QVERIFY(!results.at(0).line);
        QCOMPARE(results.at(1).status, QStringLiteral("FAILED"));
        QCOMPARE(results.at(1).line, std::optional<qint64>(40));  // the last location in its section
        // No location of its own or of its file (the overflowing one is skipped).
        QCOMPARE(results.at(2).status, QStringLiteral("ERROR"));
        // The only location in test_b.py has a line number too large for 64 bits. It is ignored,
        // not clamped to some other line.
        QVERIFY(!results.at(2).line);

        // One table holds two kinds of key. A file path keeps the first location found in that
        // file, 12, while a test id keeps the last one of its section, 40.
        const QHash<QString, qint64> locations = Model::testFailureLocations(output);
        QCOMPARE(locations.value(QStringLiteral("tests/test_a.py")), 12);  // the first of a file
        QCOMPARE(locations.value(QStringLiteral("tests/test_a.py::TestX::test_z")), 40);
    }

    void coverageReport()
    {
        const QUrl project = QUrl::fromLocalFile(QStringLiteral("/work/proj"));
        // The heading and the rule are not rows, and the files in .venv and outside the project
        // are left out. What remains is app.py, m.py with its path made relative, and the total.
        const QString report = QStringLiteral(
            "Name              Stmts   Miss  Cover   Missing\n"
            "-----------------------------------------------\n"
            "app.py               10      2    80%   3-4\n"
            "/work/proj/pkg/m.py   5      0   100%\n"
            ".venv/lib/x.py       50     50     0%   1-50\n"
            "/elsewhere/y.py       3      3     0%\n"
            "TOTAL                68     55    19%\n");
        const QList<CorvelCoverageEntry> rows = Model::parseCoverageReport(report, project);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0), (CorvelCoverageEntry{QStringLiteral("app.py"), 10, 2, 80, QStringLiteral("3-4")}));
        QCOMPARE(rows.at(1).name, QStringLiteral("pkg/m.py"));
        // The printed total of 68 statements includes the excluded files, so it is computed again
        // from the kept rows: 10 + 5 statements, 2 + 0 missed, 13 of 15 covered, which rounds to
        // 87 percent.
        QCOMPARE(rows.at(2), (CorvelCoverageEntry{QStringLiteral("TOTAL"), 15, 2, 87, QString()}));
        // With no row left there is no total either, so the list is empty instead of holding a
        // lone zero row.
        QVERIFY(Model::parseCoverageReport(QStringLiteral(".venv/x.py 1 1 0%\n"), project).isEmpty());

        QVERIFY(!Model::parseCoverageRow(QStringLiteral("a.py 99999999999999999999 0 0%")));  // overflow
        QVERIFY(!Model::parseCoverageRow(QStringLiteral("a.py 1 0 %")));
        // Signed counts are accepted, and everything after the percentage is kept as one string,
        // including its comma and inner space.
        QCOMPARE(Model::parseCoverageRow(QStringLiteral("a.py +3 -1 50%  1, 2"))->missingLines, QStringLiteral("1, 2"));
        QCOMPARE(Model::coverageRelativePath(QStringLiteral("/work/proj/../proj/a.py"), project), QStringLiteral("a.py"));
        // The path begins with the same characters as /work/proj but is another folder. The
        // comparison has to respect the folder boundary, not just the text prefix.
        QVERIFY(!Model::coverageRelativePath(QStringLiteral("/work/project2/a.py"), project));
        QVERIFY(!Model::coverageRelativePath(QStringLiteral("../a.py"), project));
        QCOMPARE(Model::coverageRelativePath(QStringLiteral("./src/a.py"), project), QStringLiteral("src/a.py"));
    }

    void coverageLinesFromTheTextReport()
    {
        const QList<CorvelCoverageEntry> entries{
            {QStringLiteral("a.py"), 9, 4, 50, QStringLiteral("3-5, 9, 12->15, x, 0-2, 7-6")},
            {QStringLiteral("TOTAL"), 9, 4, 50, QStringLiteral("1-9")}};
        const auto data = Model::coverageLineDataFromReport(entries, [](const QString&) { return qint64(20); });
        QCOMPARE(data.size(), 1);
        QCOMPARE(data.value(QStringLiteral("a.py")).uncovered, (QSet<qint64>{3, 4, 5, 9}));
    }

    void hugeRangesAreBoundedByTheFile()
    {
        // "1-2000000000" once expanded into two billion marks.
        const QList<CorvelCoverageEntry> hostile{
            {QStringLiteral("x"), 1, 1, 0, QStringLiteral("1-2000000000")},
            {QStringLiteral("y"), 1, 1, 0, QStringLiteral("5-99999999999999999999")}};
        const auto counted = Model::coverageLineDataFromReport(hostile, [](const QString&) { return qint64(10); });
        QCOMPARE(counted.value(QStringLiteral("x")).uncovered.size(), 10);
        // The upper bound does not parse as a number: the piece is line 5 alone.
        QCOMPARE(counted.value(QStringLiteral("y")).uncovered, QSet<qint64>{5});
        // A file whose lines cannot be counted keeps its row, without marks.
        const auto uncounted = Model::coverageLineDataFromReport(hostile, [](const QString&) { return std::optional<qint64>(); });
        QCOMPARE(uncounted.size(), 2);
        // Asking the hash for an absent key would also give an empty set, so presence is checked
        // separately from the marks.
        QVERIFY(uncounted.contains(QStringLiteral("x")));
        QVERIFY(uncounted.value(QStringLiteral("x")).uncovered.isEmpty());
        QVERIFY(uncounted.value(QStringLiteral("y")).uncovered.isEmpty());
    }

    // The project's own files give the line counts; only regular files are read.
    void coverageMarksOfProjectFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSet<qint64>>("uncovered");
        QTest::newRow("regular file") << QStringLiteral("file") << QSet<qint64>{2, 3};
        QTest::newRow("missing file") << QStringLiteral("missing") << QSet<qint64>{};
        QTest::newRow("folder") << QStringLiteral("folder") << QSet<qint64>{};
        // Opening a FIFO for reading normally blocks until a writer appears. None does here, so
        // reading it like a file would hang the test.
        QTest::newRow("FIFO") << QStringLiteral("fifo") << QSet<qint64>{};
    }

    void coverageMarksOfProjectFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QSet<qint64>, uncovered);
        WorkspaceFixture fixture;
        const QString path = fixture.path(QStringLiteral("app.py"));
        if (kind == QStringLiteral("file")) {
            // There is no final line feed: the two line feeds separate three lines, and the last
            // one must be counted too. For the kind "missing" none of these branches applies and
            // the path stays absent.
            fixture.write(QStringLiteral("app.py"), "a = 1\nb = 2\nc = 3");  // three lines
        } else if (kind == QStringLiteral("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QStringLiteral("fifo")) {
            // mkfifo takes a path in the file system's own encoding, hence encodeName. A result
            // other than 0 means that the FIFO was not made and the row would test a missing file
            // instead.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        const auto model = fixture.makeModel();
        const QList<CorvelCoverageEntry> entries{{QStringLiteral("app.py"), 9, 4, 50, QStringLiteral("2-2000000000")}};
        const auto data = model->coverageLineDataFromReportInProject(entries);
        // The row must survive for each kind of path, even where it has no marks to show.
        QVERIFY(data.contains(QStringLiteral("app.py")));
        QCOMPARE(data.value(QStringLiteral("app.py")).uncovered, uncovered);
    }

    void coverageJSON()
    {
        const QUrl project = QUrl::fromLocalFile(QStringLiteral("/work/proj"));
        const QString json = QStringLiteral(
            "{\"meta\": {}, \"files\": {\n"
            "\"/work/proj/a.py\": {\"executed_lines\": [1, 2, 3], \"missing_lines\": [4], \"missing_branches\": [[2, 4], []]},\n"
            "\"venv/b.py\": {\"executed_lines\": [1]},\n"
            "\"c.py\": {}}}");
        const auto data = Model::decodeCoverageLineData(json, project);
        QVERIFY(data);
        QCOMPARE(data->size(), 2);
        QCOMPARE(data->value(QStringLiteral("a.py")),
                 (CorvelCoverageLineData{QSet<qint64>{1, 3}, QSet<qint64>{4}, QSet<qint64>{2}}));
        QCOMPARE(data->value(QStringLiteral("c.py")), CorvelCoverageLineData{});
        // A single line number given as a string makes the whole document unusable, not just that
        // file. A document without "files" and an absent one give no result either.
        QVERIFY(!Model::decodeCoverageLineData(QStringLiteral("{\"files\": {\"a.py\": {\"executed_lines\": [\"1\"]}}}"), project));
        QVERIFY(!Model::decodeCoverageLineData(QStringLiteral("{}"), project));
        QVERIFY(!Model::decodeCoverageLineData(std::nullopt, project));
    }

    void textHelpers()
    {
        // The fallback is used when nothing is left after trimming; otherwise the trimmed text
        // wins and the fallback is ignored.
        QCOMPARE(Model::trimmedOrFallback(QStringLiteral(" \n"), QStringLiteral("Fetch completed")),
                 QStringLiteral("Fetch completed"));
        QCOMPARE(Model::trimmedOrFallback(QStringLiteral(" done\n"), QStringLiteral("x")), QStringLiteral("done"));
        // The limit applies to each line separately: a line of exactly the limit stays whole, and
        // one character more is cut to the limit and then gets the note, which comes on top of
        // that length.
        const QString kept(Model::previewLineLimit, u'k');
        const QString cut(Model::previewLineLimit + 1, u'c');
        QCOMPARE(Model::previewTruncatingLongLines(kept + u'\n' + cut),
                 kept + u'\n' + QString(Model::previewLineLimit, u'c') + QStringLiteral("… [long line truncated in preview]"));
    }

    void executionSubjects()
    {
        CorvelRunConfiguration configuration;
        configuration.name = QStringLiteral("Serve");
        // The braces build a subject from a configuration, a project task or a tool. A
        // configuration brings its own name, while tasks and tools have fixed ones.
        QCOMPARE(Model::executionSubjectName({configuration}), QStringLiteral("Serve"));
        QCOMPARE(Model::executionSubjectName({CorvelProjectTask::mypy}), QStringLiteral("Mypy Check"));
        QCOMPARE(Model::executionSubjectName({CorvelExecutionSubject::Tool::profiler}), QStringLiteral("the Python profiler"));
    }
};

CORVEL_TEST_CLASS(TestRunOutput)
#include "tst_run_output.moc"
