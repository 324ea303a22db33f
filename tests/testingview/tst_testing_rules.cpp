// The pure rules of the Tests, Coverage and Profiler surfaces: statuses and
// colours, counts, number formats, the first missed line, the summaries and
// the profiler's filter, search and order.
#include "CorvelTest.h"

#include "CorvelCoverageSurface.h"
#include "CorvelProfilerSurface.h"
#include "CorvelTestsSurface.h"
#include "TestingViewTestSupport.h"

#include <QLocale>
#include <QTest>

namespace {

using TestingViewTest::ink;

// The status is the one thing that varies, and it also names the test: PASSED gives the id
// tests/test_app.py::test_passed. Two results of the same status therefore share one id, which is
// fine for the counts, since they go by entry and not by id.
CorvelTestCaseResult statusResult(const QString& status)
{
    return CorvelTestCaseResult{QStringLiteral("tests/test_app.py::test_") + status.toLower(),
                                QStringLiteral("test_") + status.toLower(), QStringLiteral("tests/test_app.py"), status,
                                std::nullopt, std::nullopt};
}

// The parameters run in another order than the fields: cumulative comes early here because it is
// the default sort key, while the struct takes total before it. The calls argument fills both call
// counts, so an entry looks free of recursion until a test overwrites primitiveCalls.
CorvelProfilerEntry entry(const QString& file, const QString& function, double cumulative, qint64 calls = 1,
                          double total = 0, qint64 line = 1)
{
    return CorvelProfilerEntry{file, line, function, calls, calls, total, cumulative};
}

// Reduces the entries to names in the order given, so one comparison checks both which entries
// were kept and how they were sorted.
QStringList functions(const QList<CorvelProfilerEntry>& entries)
{
    QStringList names;
    for (const CorvelProfilerEntry& e : entries) {
        names.append(e.function);
    }
    return names;
}

// Sets the default locale for one scope.
struct DefaultLocale {
    // The default locale belongs to the whole process, so it has to be put back even when a failed
    // QCOMPARE leaves the test function early. The destructor sees to that.
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    // Goes back to the C locale and not to whatever was set before, so an inner scope would also
    // end the effect of an outer one.
    ~DefaultLocale() { QLocale::setDefault(QLocale::c()); }
};

// No test here creates this folder, so the rules get nothing but the path text to work with. It
// has no trailing slash: tests append "/app.py" for a file inside it and "-old" for a sibling.
const QString kProject = QStringLiteral("/work/projects/shop");

}  // namespace

// These tests call static functions of the surfaces and need neither a widget nor a workspace
// model. Qt Test runs a method once for each row of the _data method with the same name, and
// QFETCH must use the column's exact name and type.
class TestTestingRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One state, one outcome: the mark, its colour and the count it joins
    // agree for every state.
    void statusSymbolColourAndCount_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("passed");
        QTest::addColumn<int>("failed");
        // Green and red are fixed values, while gold is read from the palette of the current
        // theme, so the gold rows stay right when that palette changes.
        const QColor green(74, 222, 128), red(229, 115, 90), gold = ink().palette.gold;
        QTest::newRow("passed") << "PASSED" << "checkmark.circle.fill" << green << 1 << 0;
        QTest::newRow("xpass") << "XPASS" << "checkmark.circle.fill" << green << 1 << 0;
        QTest::newRow("failed") << "FAILED" << "xmark.circle.fill" << red << 0 << 1;
        QTest::newRow("error") << "ERROR" << "xmark.circle.fill" << red << 0 << 1;
        // SKIPPED and XFAIL join neither count, so passed and failed together can be less than the
        // total.
        QTest::newRow("skipped") << "SKIPPED" << "minus.circle.fill" << gold << 0 << 0;
        QTest::newRow("xfail") << "XFAIL" << "minus.circle.fill" << gold << 0 << 0;
        // The comparison is exact.
        QTest::newRow("lower case") << "passed" << "minus.circle.fill" << gold << 0 << 0;
    }
    void statusSymbolColourAndCount()
    {
        QFETCH(QString, status);
        QFETCH(QString, symbol);
        QFETCH(QColor, colour);
        QFETCH(int, passed);
        QFETCH(int, failed);
        QCOMPARE(CorvelTestsSurface::statusSymbol(status), symbol);
        QCOMPARE(CorvelTestsSurface::statusColour(status, ink()), colour);
        // With a single result in the list, the counts show how that status alone is classed:
        // ERROR gives {1, 0, 1} and SKIPPED {1, 0, 0}. The extra parentheses keep the commas
        // inside the braces from splitting the macro's arguments.
        QCOMPARE(CorvelTestsSurface::summary({statusResult(status)}), (CorvelTestsSurface::Summary{1, passed, failed}));
    }

    // Checks the counts over mixed lists. In the first, PASSED and XPASS make 2 passed, ERROR
    // makes 1 failed, and SKIPPED appears in the total of 4 alone.
    void summaryCounts()
    {
        using Summary = CorvelTestsSurface::Summary;
        // An XPASS is green in its row and counted with the passes.
        QCOMPARE(CorvelTestsSurface::summary({statusResult("PASSED"), statusResult("XPASS"), statusResult("SKIPPED"), statusResult("ERROR")}),
                 (Summary{4, 2, 1}));
        // The two failures carry the same id and still count as 2, so summary must not merge
        // duplicates.
        QCOMPARE(CorvelTestsSurface::summary({statusResult("FAILED"), statusResult("FAILED"), statusResult("XFAIL")}), (Summary{3, 0, 2}));
        QCOMPARE(CorvelTestsSurface::summary({}), (Summary{0, 0, 0}));
    }

    // Test durations follow the user's locale, with two decimals and an "s" directly behind the
    // number. The profiler's durations, tested further down, do not.
    void testDuration_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("small") << "en_US" << 0.05 << "0.05s";
        QTest::newRow("grouped") << "en_US" << 1234.5 << "1,234.50s";
        // A very short test still shows a duration, rounded down to zero, and does not switch to
        // milliseconds.
        QTest::newRow("rounded") << "en_US" << 0.004 << "0.00s";
        QTest::newRow("german") << "de_DE" << 0.05 << "0,05s";
        QTest::newRow("german grouped") << "de_DE" << 1234.5 << "1.234,50s";
    }
    void testDuration()
    {
        QFETCH(QString, locale);
        QFETCH(double, seconds);
        QFETCH(QString, text);
        // The locale must be set before durationText runs, because the function takes no locale
        // argument and reads the default one.
        DefaultLocale scope{QLocale(locale)};
        QCOMPARE(CorvelTestsSurface::durationText(seconds), text);
    }

    void testLocation_data()
    {
        QTest::addColumn<std::optional<qint64>>("line");
        QTest::addColumn<qint64>("opened");
        QTest::newRow("line") << std::optional<qint64>(12) << qint64(12);
        QTest::newRow("no line") << std::optional<qint64>() << qint64(1);
        // A stored 0 is not the same as no value: falling back for an empty optional alone would
        // let the 0 through.
        QTest::newRow("line 0") << std::optional<qint64>(0) << qint64(1);
    }
    void testLocation()
    {
        QFETCH(std::optional<qint64>, line);
        QFETCH(qint64, opened);
        CorvelTestCaseResult failed = statusResult("FAILED");
        failed.line = line;
        // The result's path is relative to the project folder and is joined to it here. The pair
        // holds the file's URL first and the line to open second.
        const auto [url, at] = CorvelTestsSurface::location(QUrl::fromLocalFile(kProject), failed);
        QCOMPARE(url, QUrl::fromLocalFile(kProject + QStringLiteral("/tests/test_app.py")));
        QCOMPARE(at, opened);
    }

    // The rows stand on both sides of each limit: 80 and above is green, 50 to 79 is gold and
    // anything lower is red. Moving a limit by one point breaks a row.
    void percentColour_data()
    {
        QTest::addColumn<qint64>("percent");
        QTest::addColumn<QColor>("colour");
        const QColor green(74, 222, 128), red(229, 115, 90), gold = ink().palette.gold;
        QTest::newRow("100") << qint64(100) << green;
        QTest::newRow("80") << qint64(80) << green;
        QTest::newRow("79") << qint64(79) << gold;
        QTest::newRow("50") << qint64(50) << gold;
        QTest::newRow("49") << qint64(49) << red;
        QTest::newRow("0") << qint64(0) << red;
    }
    void percentColour()
    {
        QFETCH(qint64, percent);
        QFETCH(QColor, colour);
        QCOMPARE(CorvelCoverageSurface::percentColour(percent, ink()), colour);
    }

    // The title takes its figure from the TOTAL entry, and the flag chooses between the project
    // and the current-file wording.
    void coverageSummary_data()
    {
        QTest::addColumn<QList<CorvelCoverageEntry>>("entries");
        QTest::addColumn<bool>("currentFile");
        QTest::addColumn<QString>("title");
        // The file's 85 differs from the total's 87, so a title built from the wrong entry would
        // fail the comparison.
        const CorvelCoverageEntry file{QStringLiteral("app.py"), 20, 3, 85, QStringLiteral("4-6")};
        const CorvelCoverageEntry total{QStringLiteral("TOTAL"), 30, 4, 87, QString()};
        const CorvelCoverageEntry other{QStringLiteral("TOTAL"), 30, 30, 0, QString()};
        QTest::newRow("project") << QList{file, total} << false << "Project coverage · 87%";
        QTest::newRow("current file") << QList{file, total} << true << "Current file coverage · 87%";
        // With two TOTAL entries the first one wins. Taking the last would give 0%.
        QTest::newRow("first total") << QList{total, other} << false << "Project coverage · 87%";
        // Without a TOTAL entry no percentage is shown, not even the 85 of the one file present.
        QTest::newRow("no total") << QList{file} << false << "Coverage";
        // The flag is on here and makes no difference: without a total the title is the plain
        // word.
        QTest::newRow("empty") << QList<CorvelCoverageEntry>{} << true << "Coverage";
    }
    void coverageSummary()
    {
        QFETCH(QList<CorvelCoverageEntry>, entries);
        QFETCH(bool, currentFile);
        QFETCH(QString, title);
        QCOMPARE(CorvelCoverageSurface::summaryTitle(entries, currentFile), title);
    }

    // The text is a list of missed lines and ranges as a coverage report prints them, and the
    // result is the line where a click on the row lands. Commas and hyphens both end a number, so
    // "12-15, 20" gives 12 and "22->24, 30" gives 22. When no number can be read the result is 1,
    // which is a valid line in an editor.
    void firstMissingLine_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::addColumn<qint64>("line");
        QTest::newRow("range") << "12-15, 20" << qint64(12);
        QTest::newRow("branch arc") << "22->24, 30" << qint64(22);
        QTest::newRow("single") << "20" << qint64(20);
        QTest::newRow("empty") << "" << qint64(1);
        // The empty piece before the comma is passed over, and does not trigger the fallback to 1.
        QTest::newRow("leading comma") << ", 7" << qint64(7);
        QTest::newRow("spaces") << "  8 , 9" << qint64(8);
        QTest::newRow("plus sign") << "+5" << qint64(5);
        // The hyphen counts as a separator and not as a minus sign, so the result cannot be a
        // negative line.
        QTest::newRow("leading hyphen") << "-3" << qint64(3);
        QTest::newRow("not a number") << "abc" << qint64(1);
        QTest::newRow("decimal point") << "1.5" << qint64(1);
        QTest::newRow("arc to exit") << "22->exit" << qint64(22);
        // This value does not fit a qint64. It must fall back to 1 and neither wrap around nor be
        // cut to the largest value, which the next row shows is still accepted.
        QTest::newRow("too large") << "99999999999999999999" << qint64(1);
        QTest::newRow("largest") << "9223372036854775807" << qint64(9223372036854775807LL);
        // These are digits to Unicode, and QChar::isDigit accepts them, but they are not read as a
        // line number here.
        QTest::newRow("other digits") << "١٢" << qint64(1);
    }
    void firstMissingLine()
    {
        QFETCH(QString, missing);
        QFETCH(qint64, line);
        QCOMPARE(CorvelCoverageSurface::firstMissingLine(missing), line);
    }

    void coverageEntryURL()
    {
        const QUrl project = QUrl::fromLocalFile(kProject);
        // An absolute path is taken as it stands, even outside the project. Joining it to the
        // project folder would point at a file that does not exist. The empty braces at the end
        // are the entry's text of missed lines.
        QCOMPARE(CorvelCoverageSurface::entryURL(project, {QStringLiteral("/tmp/x.py"), 1, 0, 100, {}}),
                 QUrl::fromLocalFile(QStringLiteral("/tmp/x.py")));
        // A relative path is resolved against the project folder, and its subfolder is kept.
        QCOMPARE(CorvelCoverageSurface::entryURL(project, {QStringLiteral("app/core.py"), 1, 0, 100, {}}),
                 QUrl::fromLocalFile(kProject + QStringLiteral("/app/core.py")));
    }

    // From 1 second up the text is in seconds with three decimals; below that it is in
    // milliseconds with one decimal, so 0.0123 becomes 12.3ms.
    void profilerDuration_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("one second") << 1.0 << "1.000s";
        QTest::newRow("seconds") << 2.5 << "2.500s";
        QTest::newRow("no grouping") << 1234.5 << "1234.500s";
        QTest::newRow("milliseconds") << 0.0123 << "12.3ms";
        QTest::newRow("below a millisecond") << 0.0004 << "0.4ms";
        // The unit is chosen before rounding. The value is below 1, so it becomes 999.96
        // milliseconds, which one decimal rounds to 1000.0ms and not to 1.000s.
        QTest::newRow("just below a second") << 0.99996 << "1000.0ms";
        QTest::newRow("zero") << 0.0 << "0.0ms";
    }
    void profilerDuration()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        // The user's locale changes nothing.
        DefaultLocale scope{QLocale(QStringLiteral("de_DE"))};
        // A format that followed the German default would write 2,500s for 2.5, so the locale set
        // above makes any such dependence visible.
        QCOMPARE(CorvelProfilerSurface::formattedDuration(seconds), text);
    }

    // Equal counts print once. When they differ, the total comes first and the primitive calls,
    // those not made through recursion, follow the slash, as in the tables of Python's pstats.
    void formattedCalls_data()
    {
        QTest::addColumn<qint64>("calls");
        QTest::addColumn<qint64>("primitive");
        QTest::addColumn<QString>("text");
        QTest::newRow("equal") << qint64(12) << qint64(12) << "12";
        QTest::newRow("recursive") << qint64(12) << qint64(3) << "12/3";
        QTest::newRow("no grouping") << qint64(1234567) << qint64(1234567) << "1234567";
        QTest::newRow("recursive large") << qint64(20000) << qint64(1) << "20000/1";
    }
    void formattedCalls()
    {
        QFETCH(qint64, calls);
        QFETCH(qint64, primitive);
        QFETCH(QString, text);
        // Under this locale a grouped format would turn 1234567 into 1,234,567 and fail the row.
        DefaultLocale scope{QLocale(QStringLiteral("en_US"))};
        CorvelProfilerEntry e = entry(kProject + QStringLiteral("/main.py"), QStringLiteral("f"), 0, calls);
        // entry() has set both counts to the same number, so the recursive rows need this second
        // step.
        e.primitiveCalls = primitive;
        QCOMPARE(CorvelProfilerSurface::formattedCalls(e), text);
    }

    // Covers the two texts that depend on whether a session exists. For the header, the duration
    // decides: without one it shows the plain name, whatever the number of calls.
    void headerSummaryAndRawOutput()
    {
        DefaultLocale scope{QLocale(QStringLiteral("en_US"))};
        QCOMPARE(CorvelProfilerSurface::headerSummary(std::nullopt, 0), QStringLiteral("Python cProfile"));
        // The word stays in the plural for a single call.
        QCOMPARE(CorvelProfilerSurface::headerSummary(1.0, 1), QStringLiteral("1.000s · 1 calls"));
        QCOMPARE(CorvelProfilerSurface::headerSummary(0.0123, 12345), QStringLiteral("12.3ms · 12345 calls"));

        // With empty output, the invitation to run appears just when there is no duration and the
        // flag is false. The three cases after it show that either of the two is enough for the
        // other message.
        QCOMPARE(CorvelProfilerSurface::rawOutputText(QString(), std::nullopt, false),
                 QStringLiteral("No profiling session yet. Choose Run to profile the active run configuration."));
        QCOMPARE(CorvelProfilerSurface::rawOutputText(QString(), 0.5, true),
                 QStringLiteral("The profiled program produced no output."));
        QCOMPARE(CorvelProfilerSurface::rawOutputText(QString(), 0.5, false),
                 QStringLiteral("The profiled program produced no output."));
        QCOMPARE(CorvelProfilerSurface::rawOutputText(QString(), std::nullopt, true),
                 QStringLiteral("The profiled program produced no output."));
        // Output that is not empty comes first: it is returned unchanged, with its final newline,
        // although nothing else points to a session.
        QCOMPARE(CorvelProfilerSurface::rawOutputText(QStringLiteral("hello\n"), std::nullopt, false),
                 QStringLiteral("hello\n"));
    }

    void sortRawValues()
    {
        using Sort = CorvelProfilerSurface::Sort;
        QCOMPARE(CorvelProfilerSurface::sortFromRawValue(QStringLiteral("Cumulative")), Sort::cumulative);
        // The label and the enumerator differ here: "Self time" stands for Sort::total, the time
        // spent in the function itself, without the functions it calls.
        QCOMPARE(CorvelProfilerSurface::sortFromRawValue(QStringLiteral("Self time")), Sort::total);
        QCOMPARE(CorvelProfilerSurface::sortFromRawValue(QStringLiteral("Calls")), Sort::calls);
        // The comparison is exact, and an unknown text gives no value where a silent default would
        // hide a mistyped label.
        QCOMPARE(CorvelProfilerSurface::sortFromRawValue(QStringLiteral("calls")), std::nullopt);
    }

    // Two separate rules share these rows. Whether a file is inside is decided on the resolved
    // path, while the location text just drops the project folder from the front of the path as
    // written, so the two can disagree.
    void isProjectFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("inside");
        QTest::addColumn<QString>("location");
        QTest::newRow("inside") << kProject + "/app/core.py" << true << "app/core.py:42";
        // The folder is not a file inside itself, and its location text keeps the full path.
        QTest::newRow("project folder itself") << kProject << false << kProject + ":42";
        // The match has to end at a folder separator. A bare prefix test would take shop-old for a
        // part of shop.
        QTest::newRow("sibling with the same start") << kProject + "-old/app.py" << false << kProject + "-old/app.py:42";
        // Resolving the ".." leads into the project, so the file counts as inside. The written
        // path does not start with the project folder, so nothing is cut from it.
        QTest::newRow("through ..") << "/work/projects/other/../shop/app.py" << true
                                    << "/work/projects/other/../shop/app.py:42";
        QTest::newRow("dot segment") << kProject + "/./app.py" << true << "./app.py:42";
        // The reverse case: the path starts with the project folder, which is cut off, but the
        // ".." leads out of it again.
        QTest::newRow("climbing out") << kProject + "/../elsewhere.py" << false << "../elsewhere.py:42";
        QTest::newRow("standard library") << "/usr/lib/python3.11/json/__init__.py" << false
                                          << "/usr/lib/python3.11/json/__init__.py:42";
        // The profiler gives "~" as the file of built-in functions, so it must not be read as a
        // path in the project.
        QTest::newRow("built-in") << "~" << false << "~:42";
    }
    void isProjectFile()
    {
        QFETCH(QString, file);
        QFETCH(bool, inside);
        QFETCH(QString, location);
        const QUrl project = QUrl::fromLocalFile(kProject);
        QCOMPARE(CorvelProfilerSurface::isProjectFile(file, project), inside);
        QCOMPARE(CorvelProfilerSurface::locationText(entry(file, QStringLiteral("f"), 0, 1, 0, 42), project), location);
    }

    // Filter, search and sort are combined here over one fixed list of nine entries; each row
    // changes some of them and names the functions expected, in order.
    void visibleEntries_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("projectOnly");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QStringList>("shown");
        // The filter drops the standard library, the sibling folder, and also the entries below
        // .venv and site-packages, although those two lie inside the project folder.
        QTest::newRow("project files by cumulative") << kProject << "" << true << "Cumulative"
                                                     << QStringList{"main", "json_dump", "walk", "tie_b", "tie_a"};
        QTest::newRow("every file") << kProject << "" << false << "Cumulative"
                                    << QStringList{"main", "loads", "json_dump", "walk", "vendored", "helper", "tie_b",
                                                   "tie_a", "sibling"};
        // Largest self time first: 1.5, 0.3, 0.2, then the two at 0.05.
        QTest::newRow("self time") << kProject << "" << true << "Self time"
                                   << QStringList{"walk", "json_dump", "main", "tie_b", "tie_a"};
        // The counts run 20, 6, 4, 2, 1. The two entries that tie on both times have different
        // counts, so this order separates them.
        QTest::newRow("calls") << kProject << "" << true << "Calls"
                               << QStringList{"walk", "tie_b", "json_dump", "tie_a", "main"};
        // The search looks at the path as well as the name: loads matches through its folder json,
        // not through its own name.
        QTest::newRow("search trimmed, lower-cased") << kProject << "  JSON \n" << false << "Cumulative"
                                                     << QStringList{"loads", "json_dump"};
        QTest::newRow("search in project files") << kProject << "json" << true << "Cumulative"
                                                 << QStringList{"json_dump"};
        QTest::newRow("nothing matches") << kProject << "zzz" << false << "Cumulative" << QStringList{};
        // A project below a folder named venv keeps nothing while the filter is on.
        QTest::newRow("project under venv") << "/opt/venv/shop" << "" << true << "Cumulative" << QStringList{};
    }
    void visibleEntries()
    {
        QFETCH(QString, project);
        QFETCH(QString, search);
        QFETCH(bool, projectOnly);
        QFETCH(QString, sort);
        QFETCH(QStringList, shown);
        const QString root = project;
        // The arguments after the name are cumulative time, calls and self time. The files are
        // built from the row's own project folder, so for the project under venv every path below
        // that root contains a folder with that name.
        const QList<CorvelProfilerEntry> entries{
            entry(root + "/main.py", "main", 5.0, 1, 0.2),
            entry("/usr/lib/python3.11/json/decoder.py", "loads", 4.0, 3, 0.1),
            entry(root + "/app/json/dump.py", "json_dump", 3.0, 4, 0.3),
            entry(root + "/app/tree.py", "walk", 2.0, 20, 1.5),
            entry(root + "/.venv/lib/python3.11/site-packages/x/y.py", "vendored", 1.5, 2, 0.01),
            entry(root + "/lib/site-packages/z.py", "helper", 1.2, 2, 0.01),
            // Equal keys keep the model's order.
            entry(root + "/app/a.py", "tie_b", 1.0, 6, 0.05),
            entry(root + "/app/b.py", "tie_a", 1.0, 2, 0.05),
            entry(root + "-old/sibling.py", "sibling", 0.5, 1, 0.01),
        };
        const auto order = CorvelProfilerSurface::sortFromRawValue(sort);
        // Stops the test on a mistyped sort label before the optional is read below.
        QVERIFY(order);
        QCOMPARE(functions(CorvelProfilerSurface::visibleEntries(entries, QUrl::fromLocalFile(project), search,
                                                                projectOnly, *order)),
                 shown);
    }
};

CORVEL_TEST_CLASS(TestTestingRules)
#include "tst_testing_rules.moc"
