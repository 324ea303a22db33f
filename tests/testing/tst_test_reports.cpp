// The readers of pytest's and coverage.py's reports.
#include "CorvelTest.h"
#include "CorvelTestReports.h"
#include "WorkspaceTestSupport.h"

#include <QDir>
#include <QTest>

#include <sys/stat.h>

// Feeds fixed report texts to the readers and compares the results, line numbers and coverage
// marks they return. For pytest, the output becomes one result per test and a map of failure
// locations. For coverage.py, the text table becomes entries, whose missing-lines text is then
// expanded into line sets no longer than the file, with the line count coming from a callback or
// from the project's files. The JSON reader yields such line sets directly, along with partly
// covered lines. The functions ending in _data supply rows to the test of the same name, which
// runs once for each.
class TestTestReports : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void testResults()
    {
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
        const QList<CorvelTestCaseResult> results = CorvelTestReports::parseTestResults(output);
        // Only the three lines with a node id followed by a status make results. The summary line
        // for test_b puts the status first and adds no fourth.
        QCOMPARE(results.size(), 3);
        QCOMPARE(results.at(0).id, QStringLiteral("tests/test_a.py::TestX::test_y"));
        QCOMPARE(results.at(0).relativePath, QStringLiteral("tests/test_a.py"));
        // The display name drops the file part and joins the class and the test with an angle
        // mark.
        QCOMPARE(results.at(0).name, QStringLiteral("TestX › test_y"));
        QCOMPARE(results.at(0).status, QStringLiteral("PASSED"));
        // The phases of a test are summed: 0.25 s call plus 0.05 s setup gives 0.30 s. The fuzzy
        // comparison absorbs the rounding of that sum.
        QVERIFY(qFuzzyCompare(results.at(0).duration.value_or(0), 0.30));
        // A test that passed gets no line, although the output has locations in its file.
        QVERIFY(!results.at(0).line);
        QCOMPARE(results.at(1).status, QStringLiteral("FAILED"));
        QCOMPARE(results.at(1).line, std::optional<qint64>(40));  // the last location in its section
        // No location of its own or of its file (the overflowing one is skipped).
        QCOMPARE(results.at(2).status, QStringLiteral("ERROR"));
        QVERIFY(!results.at(2).line);

        // The map has two kinds of keys, file paths and node ids. The same section supplies 12 for
        // the file and 40 for the test.
        const QHash<QString, qint64> locations = CorvelTestReports::testFailureLocations(output);
        QCOMPARE(locations.value(QStringLiteral("tests/test_a.py")), 12);  // the first of a file
        QCOMPARE(locations.value(QStringLiteral("tests/test_a.py::TestX::test_z")), 40);
    }

    // The report is read field by field and only lines shaped like a
    // location go through the pattern: white space of any kind separates
    // fields, and a location must read as a number.
    void testReportEdges_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<double>("duration");
        QTest::addColumn<qint64>("line");  // -1: none
        QTest::newRow("fields split by tabs and no-break spaces")
            << QStringLiteral("t.py::a FAILED\n0.20s\tcall\u00a0 t.py::a\nt.py:7: AssertionError\n") << 0.2 << qint64(7);
        // U+0663 is the Arabic-Indic digit three: a digit in Unicode, but not one accepted in a
        // location.
        QTest::newRow("a location in other digits is no line")
            << QStringLiteral("t.py::a FAILED\n_____ a _____\nt.py:\u0663: boom\n") << 0.0 << qint64(-1);
        // The line starts with the node id, so the t.py:12: further along it does not count.
        QTest::newRow("a node id before the location")
            << QStringLiteral("t.py::a FAILED\n_____ a _____\nt.py::a t.py:12: in a\n") << 0.0 << qint64(-1);
        // Indentation before the location does no harm, and the phases add up in whatever order
        // they come: 0.5 + 0.25 = 0.75.
        QTest::newRow("the section's own location")
            << QStringLiteral("t.py::a FAILED\n_____ a _____\n  t.py:12: in a\n0.5s setup t.py::a\n0.25s call t.py::a\n")
            << 0.75 << qint64(12);
    }
    void testReportEdges()
    {
        QFETCH(QString, output);
        QFETCH(double, duration);
        QFETCH(qint64, line);
        const QList<CorvelTestCaseResult> results = CorvelTestReports::parseTestResults(output);
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.at(0).id, QStringLiteral("t.py::a"));
        // qFuzzyCompare is relative and does not work against zero, so 1.0 is added to both sides;
        // a missing duration then compares 1.0 with 1.0.
        QVERIFY(qFuzzyCompare(1.0 + results.at(0).duration.value_or(0), 1.0 + duration));
        QCOMPARE(results.at(0).line, line < 0 ? std::nullopt : std::optional<qint64>(line));
    }

    void coverageReport()
    {
        const QUrl project = QUrl::fromLocalFile(QStringLiteral("/work/proj"));
        const QString report = QStringLiteral(
            "Name              Stmts   Miss  Cover   Missing\n"
            "-----------------------------------------------\n"
            "app.py               10      2    80%   3-4\n"
            "/work/proj/pkg/m.py   5      0   100%\n"
            ".venv/lib/x.py       50     50     0%   1-50\n"
            "/elsewhere/y.py       3      3     0%\n"
            "TOTAL                68     55    19%\n");
        const QList<CorvelCoverageEntry> rows = CorvelTestReports::parseCoverageReport(report, project);
        // The header, the dashes, the .venv file and the file outside the project give no rows,
        // which leaves app.py, pkg/m.py and TOTAL.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0), (CorvelCoverageEntry{QStringLiteral("app.py"), 10, 2, 80, QStringLiteral("3-4")}));
        QCOMPARE(rows.at(1).name, QStringLiteral("pkg/m.py"));
        // TOTAL is computed from the rows kept, not copied from the report: 10 + 5 = 15
        // statements, 2 + 0 = 2 missed, and 13 of 15 covered rounds to 87%.
        QCOMPARE(rows.at(2), (CorvelCoverageEntry{QStringLiteral("TOTAL"), 15, 2, 87, QString()}));
        // When no file row is kept, no TOTAL row is made either.
        QVERIFY(CorvelTestReports::parseCoverageReport(QStringLiteral(".venv/x.py 1 1 0%\n"), project).isEmpty());

        QVERIFY(!CorvelTestReports::parseCoverageRow(QStringLiteral("a.py 99999999999999999999 0 0%")));  // overflow
        QVERIFY(!CorvelTestReports::parseCoverageRow(QStringLiteral("a.py 1 0 %")));
        // Signed numbers are accepted, and the last column keeps the space inside it.
        QCOMPARE(CorvelTestReports::parseCoverageRow(QStringLiteral("a.py +3 -1 50%  1, 2"))->missingLines, QStringLiteral("1, 2"));
        QCOMPARE(CorvelTestReports::coverageRelativePath(QStringLiteral("/work/proj/../proj/a.py"), project), QStringLiteral("a.py"));
        // /work/project2 begins with the same characters as /work/proj, so the match has to end at
        // a folder boundary.
        QVERIFY(!CorvelTestReports::coverageRelativePath(QStringLiteral("/work/project2/a.py"), project));
        // A relative path is resolved against the project first; this one leads to /work/a.py,
        // outside it.
        QVERIFY(!CorvelTestReports::coverageRelativePath(QStringLiteral("../a.py"), project));
        QCOMPARE(CorvelTestReports::coverageRelativePath(QStringLiteral("./src/a.py"), project), QStringLiteral("src/a.py"));
    }

    void coverageLinesFromTheTextReport()
    {
        const QList<CorvelCoverageEntry> entries{
            {QStringLiteral("a.py"), 9, 4, 50, QStringLiteral("3-5, 9, 12->15, x, 0-2, 7-6")},
            {QStringLiteral("TOTAL"), 9, 4, 50, QStringLiteral("1-9")}};
        // With 20 lines in the file nothing is cut off: 3-5 and 9 give the four marks. The branch
        // 12->15, the word x, the range starting at 0 and the reversed 7-6 add none, and the TOTAL
        // row gets no entry.
        const auto data = CorvelTestReports::coverageLineDataFromReport(entries, [](const QString&) { return qint64(20); });
        QCOMPARE(data.size(), 1);
        QCOMPARE(data.value(QStringLiteral("a.py")).uncovered, (QSet<qint64>{3, 4, 5, 9}));
    }

    void hugeRangesAreBoundedByTheFile()
    {
        // "1-2000000000" once expanded into two billion marks.
        const QList<CorvelCoverageEntry> hostile{
            {QStringLiteral("x"), 1, 1, 0, QStringLiteral("1-2000000000")},
            {QStringLiteral("y"), 1, 1, 0, QStringLiteral("5-99999999999999999999")}};
        const auto counted = CorvelTestReports::coverageLineDataFromReport(hostile, [](const QString&) { return qint64(10); });
        QCOMPARE(counted.value(QStringLiteral("x")).uncovered.size(), 10);
        // The upper bound does not parse as a number: the piece is line 5 alone.
        QCOMPARE(counted.value(QStringLiteral("y")).uncovered, QSet<qint64>{5});
        // A file whose lines cannot be counted keeps its row, without marks.
        const auto uncounted = CorvelTestReports::coverageLineDataFromReport(hostile, [](const QString&) { return std::optional<qint64>(); });
        QCOMPARE(uncounted.size(), 2);
        // QHash::value returns a default for an absent key, which would look like a row without
        // marks, so the row's presence is checked on its own.
        QVERIFY(uncounted.contains(QStringLiteral("x")));
        QVERIFY(uncounted.value(QStringLiteral("x")).uncovered.isEmpty());
        QVERIFY(uncounted.value(QStringLiteral("y")).uncovered.isEmpty());
    }

    // The project's own files give the line counts; only regular files are read.
    void coverageMarksOfProjectFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSet<qint64>>("uncovered");
        // The entry's range 2-2000000000 is cut at the file's three lines, leaving 2 and 3.
        QTest::newRow("regular file") << QStringLiteral("file") << QSet<qint64>{2, 3};
        QTest::newRow("missing file") << QStringLiteral("missing") << QSet<qint64>{};
        QTest::newRow("folder") << QStringLiteral("folder") << QSet<qint64>{};
        // Opening a FIFO for reading normally blocks until a writer appears, so a reader that did
        // not check the file type first could hang here.
        QTest::newRow("FIFO") << QStringLiteral("fifo") << QSet<qint64>{};
    }

    void coverageMarksOfProjectFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QSet<qint64>, uncovered);
        WorkspaceFixture fixture;
        const QString path = fixture.path(QStringLiteral("app.py"));
        // The "missing" kind matches no branch, so nothing is created at the path.
        if (kind == QStringLiteral("file")) {
            // The last line has no newline at its end and still counts: two newlines, three lines.
            fixture.write(QStringLiteral("app.py"), "a = 1\nb = 2\nc = 3");  // three lines
        } else if (kind == QStringLiteral("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QStringLiteral("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        const QList<CorvelCoverageEntry> entries{{QStringLiteral("app.py"), 9, 4, 50, QStringLiteral("2-2000000000")}};
        const auto data = CorvelTestReports::coverageLineDataInProject(entries, fixture.projectURL());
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
        const auto data = CorvelTestReports::decodeCoverageLineData(json, project);
        QVERIFY(data);
        // venv/b.py is left out as part of an environment, even though its name is relative to the
        // project.
        QCOMPARE(data->size(), 2);
        QCOMPARE(data->value(QStringLiteral("a.py")),
                 (CorvelCoverageLineData{QSet<qint64>{1, 3}, QSet<qint64>{4}, QSet<qint64>{2}}));
        // A file without any lists keeps its entry, with three empty sets.
        QCOMPARE(data->value(QStringLiteral("c.py")), CorvelCoverageLineData{});
        // One line number given as a string rejects the whole document, not just that file. A
        // document without "files" and an absent one are refused too.
        QVERIFY(!CorvelTestReports::decodeCoverageLineData(QStringLiteral("{\"files\": {\"a.py\": {\"executed_lines\": [\"1\"]}}}"), project));
        QVERIFY(!CorvelTestReports::decodeCoverageLineData(QStringLiteral("{}"), project));
        QVERIFY(!CorvelTestReports::decodeCoverageLineData(std::nullopt, project));
    }
};

CORVEL_TEST_CLASS(TestTestReports)
#include "tst_test_reports.moc"
