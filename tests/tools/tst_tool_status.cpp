/*
 * Checks the sentences and the tint that a project tool status is turned into. Each test fills a
 * status, mostly by hand, and passes it to the text functions and to the presentation's make().
 * Whether tools were inspected decides first: until then the texts mostly ask for a refresh. After
 * that, a list of expected tools switches the summary from a count over the known tools to a count
 * over the configured ones. Every test builds its own status, so none depends on another having
 * run.
 */
#include "CorvelProjectToolStatusValues.h"
#include "CorvelTest.h"

#include <QTest>

namespace Values = CorvelProjectToolStatusValues;
using Tint = CorvelProjectToolStatusPresentation::Tint;

class TestProjectToolStatus : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A default status means "not looked yet", which differs from "looked and found nothing": the
    // messages ask for a refresh rather than an installation, and the tint stays neutral.
    void notInspected()
    {
        const CorvelProjectToolStatus status;
        QCOMPARE(Values::summaryText(status), QStringLiteral("Not inspected"));
        QCOMPARE(Values::detailText(status),
                 QStringLiteral("Connect Corvel Helper and refresh project status to inspect tool availability in the "
                                "active project environment."));
        QCOMPARE(CorvelProjectToolStatusPresentation::make(status).tint(), Tint::secondary);
        QCOMPARE(*Values::availabilityMessage(status, CorvelProjectTask::test),
                 QStringLiteral("Refresh Helper status to inspect Run Tests tool availability in the active project environment."));
        QCOMPARE(*Values::availabilityMessage(status, CorvelProjectTask::analyze),
                 QStringLiteral("Refresh Helper status to inspect Analyze Project tool availability in the active project environment."));
        // Compile counts as available even before an inspection. Package has no message at all, so
        // a caller has to test the optional before reading it.
        QCOMPARE(*Values::availabilityMessage(status, CorvelProjectTask::compile), QStringLiteral("Compile Project tool is available."));
        QVERIFY(!Values::availabilityMessage(status, CorvelProjectTask::package));
    }

    void nothingConfigured()
    {
        CorvelProjectToolStatus status;
        status.toolsInspected = true;
        // Three flags are set, hence 3 of 21 below. The total is the number of known tools, so
        // adding one to that set changes the expected summary.
        status.pytestAvailable = status.uvAvailable = status.pipenvAvailable = true;
        QCOMPARE(Values::summaryText(status), QStringLiteral("3/21 installed"));
        const QString detail = Values::detailText(status);
        // Only the start and the end of the list are compared, so the names in the middle are free
        // to change while the first three and the last two are fixed.
        QVERIFY(detail.startsWith(QStringLiteral("No configured project tools detected. Showing installed tool "
                                                 "availability across pytest, ruff, mypy, ")));
        QVERIFY(detail.endsWith(QStringLiteral(", Rye, and Pipenv.")));
        QCOMPARE(CorvelProjectToolStatusPresentation::make(status).tint(), Tint::secondary);
    }

    // Every row runs with pytest as the one installed tool, so the counts follow from the expected
    // names alone. With pytest and Poetry, one of two is found, Poetry is listed as missing and
    // the tint is orange.
    void configuredTools_data()
    {
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("detail");
        // The tint travels as an int, so the column needs no metatype for the enum; a mismatch is
        // printed as a number.
        QTest::addColumn<int>("tint");
        QTest::newRow("one missing") << QStringList{"pytest", "Poetry"} << "1/2 configured tools installed"
                                     << "Missing tools: Poetry" << int(Tint::orange);
        // The noun follows the total, not the number installed: "tool" for 1/1, but "tools" for
        // 1/2.
        QTest::newRow("all there") << QStringList{"pytest"} << "1/1 configured tool installed"
                                   << "All configured project tools are installed." << int(Tint::green);
        // A name the status does not recognise counts as missing instead of being skipped. The
        // missing names keep the order of the expected list.
        QTest::newRow("unknown name") << QStringList{"pytest", "flake8", "Rye"} << "1/3 configured tools installed"
                                      << "Missing tools: flake8, Rye" << int(Tint::orange);
        // Repeats are not merged: pytest named twice adds two to both sides of the count, giving
        // 2/2.
        QTest::newRow("repeated name") << QStringList{"pytest", "pytest"} << "2/2 configured tools installed"
                                       << "All configured project tools are installed." << int(Tint::green);
    }
    void configuredTools()
    {
        QFETCH(QStringList, expected);
        QFETCH(QString, summary);
        QFETCH(QString, detail);
        QFETCH(int, tint);
        CorvelProjectToolStatus status;
        status.toolsInspected = true;
        status.pytestAvailable = true;
        status.expectedToolNames = expected;
        QCOMPARE(Values::summaryText(status), summary);
        QCOMPARE(Values::detailText(status), detail);
        QCOMPARE(int(CorvelProjectToolStatusPresentation::make(status).tint()), tint);
    }

    // Once inspected, a missing tool turns the request for a refresh into an instruction to
    // install it. Analysis names two tools because either one is enough.
    void taskMessages()
    {
        CorvelProjectToolStatus status;
        status.toolsInspected = true;
        QCOMPARE(*Values::availabilityMessage(status, CorvelProjectTask::test),
                 QStringLiteral("Install pytest in the project environment to run tests."));
        QCOMPARE(*Values::availabilityMessage(status, CorvelProjectTask::ruff),
                 QStringLiteral("Install ruff in the project environment to run Ruff Check."));
        QCOMPARE(*Values::availabilityMessage(status, CorvelProjectTask::mypy),
                 QStringLiteral("Install mypy in the project environment to run Mypy Check."));
        QCOMPARE(*Values::availabilityMessage(status, CorvelProjectTask::analyze),
                 QStringLiteral("Install pyright or basedpyright in the project environment to run project analysis."));
        // basedpyright alone sets the pyright flag (the project store's builder).
        status = CorvelProjectToolStatus::make({QStringLiteral("basedpyright")}, true, std::nullopt, false);
        // The new status replaces the whole earlier one, so the single name basedpyright is what
        // changes the answer from the install instruction above.
        QCOMPARE(*Values::availabilityMessage(status, CorvelProjectTask::analyze), QStringLiteral("Analyze Project tool is available."));
        QCOMPARE(*Values::availabilityMessage(status, CorvelProjectTask::compile), QStringLiteral("Compile Project tool is available."));
        QVERIFY(!Values::availabilityMessage(status, CorvelProjectTask::package));
    }

    // An empty list still gives words, "no tools", so a sentence built around it stays readable.
    // The comma before "and" appears from three names on.
    void englishList_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QStringList{} << "no tools";
        QTest::newRow("one") << QStringList{"a"} << "a";
        QTest::newRow("two") << QStringList{"a", "b"} << "a and b";
        QTest::newRow("three") << QStringList{"a", "b", "c"} << "a, b, and c";
    }
    void englishList()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, text);
        QCOMPARE(Values::englishList(names), text);
    }

    // This presentation is made without a status, for the time before there is one. Its tint is
    // the one used for an uninspected project, so no colour suggests a result yet.
    void loadingPresentation()
    {
        const auto loading = CorvelProjectToolStatusPresentation::loading();
        QCOMPARE(loading.text, QStringLiteral("Loading"));
        QCOMPARE(loading.help, QStringLiteral("Loading project tool status."));
        QCOMPARE(loading.tint(), Tint::secondary);
    }
};

CORVEL_TEST_CLASS(TestProjectToolStatus)
#include "tst_tool_status.moc"
