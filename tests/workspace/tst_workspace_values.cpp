// The workspace value types and the project needs.
#include "CorvelRunController.h"
#include "CorvelTest.h"

#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectNeed.h"
#include "CorvelRecordTest.h"
#include "CorvelTestingState.h"
#include "CorvelWorkspaceValueTypes.h"
#include "CorvelWorkspaceWindowStateStore.h"
#include "KoJsonable.h"

#include <QTest>

namespace {

// Text that fails to parse becomes a null JSON value and still goes through fromJson, so broken
// JSON and a wrongly shaped bookmark both end in the decoder's answer. A typo in a row that
// expects failure would therefore still pass; keep those rows valid JSON.
tl::expected<CorvelBookmark, CorvelError> bookmarkFrom(const QByteArray& json)
{
    return CorvelBookmark::fromJson(KoJson::parse(json).value_or(QJsonValue()));
}

}  // namespace

// Qt Test pairs a slot with the slot of the same name plus _data and runs it once per row. The
// slots share no members, so they can run alone or in another order.
class TestWorkspaceValueTypes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bookmarkDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QString>("id");
        // With no kind in the JSON the id still starts with "bookmark", which pins the default
        // kind. The id is built as kind:path:line:column.
        QTest::newRow("minimal") << QByteArray("{\"relativePath\":\"a.py\",\"line\":3,\"column\":1}") << true
                                 << QStringLiteral("bookmark:a.py:3:1");
        // The unknown key "x" is ignored rather than failing the decode.
        QTest::newRow("breakpoint, extra key")
            << QByteArray("{\"relativePath\":\"src/app.py\",\"line\":12,\"column\":1,\"kind\":\"breakpoint\",\"x\":1}") << true
            << QStringLiteral("breakpoint:src/app.py:12:1");
        // A kind that is present but unknown is an error; it doesn't fall back to the default used
        // when the key is absent.
        QTest::newRow("unknown kind") << QByteArray("{\"relativePath\":\"a.py\",\"line\":3,\"column\":1,\"kind\":\"mark\"}")
                                      << false << QString();
        QTest::newRow("missing column") << QByteArray("{\"relativePath\":\"a.py\",\"line\":3}") << false << QString();
        QTest::newRow("fractional line") << QByteArray("{\"relativePath\":\"a.py\",\"line\":3.5,\"column\":1}") << false
                                         << QString();
        // The condition may be left out, but a value of the wrong type rejects the whole bookmark
        // instead of dropping the condition.
        QTest::newRow("condition not text")
            << QByteArray("{\"relativePath\":\"a.py\",\"line\":3,\"column\":1,\"condition\":4}") << false << QString();
    }

    void bookmarkDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        QFETCH(QString, id);
        const auto bookmark = bookmarkFrom(json);
        // A failed QCOMPARE returns from the slot, so the dereferences below are reached only when
        // the result holds a bookmark.
        QCOMPARE(bool(bookmark), decodes);
        if (decodes) {
            QCOMPARE(bookmark->id(), id);
            QVERIFY(!bookmark->condition);
        }
    }

    void bookmarkIdentityAndStoredForm()
    {
        const CorvelBookmark plain{QStringLiteral("a.py"), 4, 2, CorvelBookmark::Kind::breakpoint, std::nullopt};
        CorvelBookmark conditioned = plain;
        conditioned.condition = QStringLiteral("x > \"1\"");
        QVERIFY(plain != conditioned);
        // The condition counts for equality but not for the id: both values give
        // "breakpoint:a.py:4:2". Code that looks up by id can't tell them apart.
        QCOMPARE(plain.id(), conditioned.id());

        // Compact, keys in declared order, condition only when present.
        const QByteArray plainJson = "{\"relativePath\":\"a.py\",\"line\":4,\"column\":2,\"kind\":\"breakpoint\"}";
        // Escaped twice: once for C++ and once for JSON. The stored bytes hold \"1\" inside the
        // condition string.
        const QByteArray conditionedJson =
            "{\"relativePath\":\"a.py\",\"line\":4,\"column\":2,\"kind\":\"breakpoint\",\"condition\":\"x > \\\"1\\\"\"}";
        QCOMPARE(plain.toJsonBytes(), plainJson);
        QCOMPARE(conditioned.toJsonBytes(), conditionedJson);
        // Both entries have the same id, yet both must come back in their order, so the array form
        // may not merge bookmarks by id.
        const auto back = CorvelBookmark::arrayFromJson(CorvelBookmark::arrayJsonBytes({plain, conditioned}));
        QCOMPARE(back.value(), (QList<CorvelBookmark>{plain, conditioned}));
    }

    // The stored values: the exact text each is written as.
    void wireForms_data()
    {
        // Qt Test needs the columns in place before a row is added, so this call stays first.
        CorvelRecordTest::addWireColumns();
        using CorvelRecordTest::wireRow;

        const CorvelBookmark breakpoint{"src/a.py", 12, 3, CorvelBookmark::Kind::breakpoint, "x > 1"};
        // Here the keys are in alphabetical order, as QJsonObject keeps them. The next row takes
        // the same value through toJsonBytes, which writes relativePath first and condition last.
        wireRow("bookmark", breakpoint,
                R"({"column":3,"condition":"x > 1","kind":"breakpoint","line":12,"relativePath":"src/a.py"})");
        wireRow("bookmark, stored form", breakpoint, breakpoint.toJsonBytes(),
                R"({"relativePath":"src/a.py","line":12,"column":3,"kind":"breakpoint","condition":"x > 1"})");
        // An absent condition leaves its key out of the text; it isn't written as null.
        const CorvelBookmark plain{"a.py", 1, 1, CorvelBookmark::Kind::bookmark, std::nullopt};
        wireRow("bookmark without condition, stored form", plain, plain.toJsonBytes(),
                R"({"relativePath":"a.py","line":1,"column":1,"kind":"bookmark"})");
        const CorvelNavigationLocation location{"b.py", 7, 9};
        wireRow("navigation location", location,
                R"({"column":9,"line":7,"relativePath":"b.py"})");

        // Values are grouped by type into three maps. schemaVersion isn't set here but must appear
        // in the text, so toJson supplies it.
        CorvelWorkspaceWindowStateStore::StateDocument state;
        state.booleans = {{"bottomCollapsed", true}};
        // 216.5 has an exact binary form, so its decimal text has no rounding digits to worry
        // about.
        state.numbers = {{"leftContentWidth", 216.5}};
        state.strings = {{"selectedBottomTool", "problems"}};
        // The final newline is added here, not by KoJson::text. If the text can't be made, the
        // fallback leaves a lone newline, which fails against the expected document.
        wireRow("window-state.json", state, KoJson::text(state.toJson(), true).value_or(QByteArray()) + '\n',
                "{\n"
                "    \"booleans\": {\n"
                "        \"bottomCollapsed\": true\n"
                "    },\n"
                "    \"numbers\": {\n"
                "        \"leftContentWidth\": 216.5\n"
                "    },\n"
                "    \"schemaVersion\": 1,\n"
                "    \"strings\": {\n"
                "        \"selectedBottomTool\": \"problems\"\n"
                "    }\n"
                "}\n");

        // Read only: written here by their field tables.
        const CorvelProfilerEntry entry{"a.py", 3, "f", 2, 1, 0.5, 1.25};
        // The two call counts differ, as do the two times, so swapping neighbouring fields in the
        // table would change the text.
        wireRow("profiler entry", entry,
                R"({"calls":2,"cumulativeTime":1.25,"file":"a.py","function":"f","line":3,"primitiveCalls":1,"totalTime":0.5})");
        const CorvelConsoleVariable variable{"x", "int", "1", "local", "instance"};
        wireRow("console variable", variable,
                R"({"category":"instance","name":"x","scope":"local","type":"int","value":"1"})");
    }

    void wireForms() { CorvelRecordTest::checkWireRow(); }

    void fileNodesCompareMemberwise()
    {
        // A missing list and an empty list are different values, so these nodes are unequal
        // although path and folder flag match. Their ids still agree, and the name is the last
        // part of the path.
        const CorvelFileNode folder{QStringLiteral("/p/src"), true, std::nullopt};
        const CorvelFileNode listed{QStringLiteral("/p/src"), true, QList<CorvelFileNode>{}};
        QVERIFY(folder != listed);
        QCOMPARE(folder.id(), listed.id());
        QCOMPARE(folder.name(), QStringLiteral("src"));
    }

    void consoleVariables()
    {
        const auto variable = CorvelConsoleVariable::fromJson(
            QJsonObject{{QStringLiteral("name"), QStringLiteral("x")}, {QStringLiteral("type"), QStringLiteral("int")},
                        {QStringLiteral("value"), QStringLiteral("1")}});
        // The JSON gives no scope, so the "global" in the id comes from the decoder's default.
        QCOMPARE(variable->id(), QStringLiteral("global:x"));
        QVERIFY(!variable->isTypeOrModule());
        CorvelConsoleVariable classy = *variable;
        classy.category = QStringLiteral("class");
        QVERIFY(classy.isTypeOrModule());
        // Category is set back to a neutral value first, so the next check can succeed through the
        // type name alone.
        classy.category = QStringLiteral("value");
        classy.type = QStringLiteral("module");
        QVERIFY(classy.isTypeOrModule());  // either the category or the type name
        // A name alone isn't enough: without type and value the decode fails.
        QVERIFY(!CorvelConsoleVariable::fromJson(QJsonObject{{QStringLiteral("name"), QStringLiteral("x")}}));
    }

    void appendRunSegments_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("added");
        // The last newline ends "b" and doesn't start a third, empty line.
        QTest::newRow("two lines") << QStringLiteral("a\nb\n") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
        // An empty line between others is kept as an empty segment, and the trailing "b" counts
        // even without a newline.
        QTest::newRow("empty middle line")
            << QStringLiteral("a\n\nb") << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")};
        QTest::newRow("empty") << QString() << QStringList{};
    }

    void appendRunSegments()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, added);
        QList<CorvelRunSegment> segments;
        // Five earlier segments with ids 0 to 4 show that numbering goes on from what the list
        // already holds. For "a\nb\n" the new ids are 5 and 6.
        for (int i = 0; i < 5; ++i) {
            segments.append(CorvelRunSegment{i, QStringLiteral("old"), false});
        }
        CorvelRunController::appendRunSegments(text, true, segments);
        // Checked before the loop so that at() can't run past the end when too few segments were
        // added.
        QCOMPARE(segments.size(), 5 + added.size());
        for (qsizetype i = 0; i < added.size(); ++i) {
            // The parentheses are needed because the preprocessor would split the braced commas
            // into extra macro arguments. The flag passed to appendRunSegments must reach each new
            // segment.
            QCOMPARE(segments.at(5 + i), (CorvelRunSegment{5 + i, added.at(i), true}));
        }
    }

    void findReplaceErrors()
    {
        using Kind = CorvelFindReplaceError::Kind;
        // This goes through the conversion to CorvelError, which must carry the full text with the
        // path filled in; the checks below read message() directly.
        QCOMPARE(CorvelFindReplaceError(Kind::unreadableFile, QStringLiteral("a.py")).toCorvelError().localizedDescription(),
                 QStringLiteral("Could not read a.py as UTF-8 text."));
        QCOMPARE(CorvelFindReplaceError(Kind::changedOnDisk, QStringLiteral("a.py")).message(),
                 QStringLiteral("a.py changed while Replace was preparing. Search again before replacing it."));
        // This kind needs no path, and its text names none.
        QCOMPARE(CorvelFindReplaceError(Kind::invalidTarget).message(),
                 QStringLiteral("The replacement target is outside this project."));
    }
};

// Covers the wording and comparison of the project needs. Titles and messages are compared as
// whole strings, so a change of wording has to be made here too.
class TestProjectNeed : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void texts_data()
    {
        // An index into the list built in texts(), so the row order here and the list order there
        // must change together.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("helper") << 0 << QStringLiteral("Corvel Helper is required")
                                << QStringLiteral("Set up the optional Corvel Helper before using Run Tests.");
        QTest::newRow("no names") << 1 << QStringLiteral("Project dependencies are missing")
                                  << QStringLiteral("Install the dependencies declared by this project before continuing.");
        // Four names are all listed. With five, as in the next row, the first four stay and "and
        // more" stands in for "e".
        QTest::newRow("four names") << 2 << QStringLiteral("Project dependencies are missing")
                                    << QStringLiteral("Install the project dependencies: a, b, c, d.");
        QTest::newRow("five names") << 3 << QStringLiteral("Project dependencies are missing")
                                    << QStringLiteral("Install the project dependencies: a, b, c, d, and more.");
        // The text uses the tool's second value, "Pyright", not the lower-case first one.
        QTest::newRow("tool") << 4 << QStringLiteral("Pyright is required")
                              << QStringLiteral("Install Pyright in the active project environment before continuing.");
        QTest::newRow("environment")
            << 5 << QStringLiteral("The project environment is not ready")
            << QStringLiteral("Create the project .venv, or choose a different Python interpreter in Project Settings.");
    }

    void texts()
    {
        QFETCH(int, row);
        QFETCH(QString, title);
        QFETCH(QString, message);
        // Positions 0 to 5 match the row column. Inserting a need in the middle shifts the later
        // ones, so the indexes in texts_data() must follow.
        const QList<CorvelProjectNeed> needs{
            CorvelProjectNeed::Helper{QStringLiteral("Run Tests")},
            CorvelProjectNeed::Dependencies{},
            CorvelProjectNeed::Dependencies{{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}},
            CorvelProjectNeed::Dependencies{{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                             QStringLiteral("d"), QStringLiteral("e")}},
            CorvelProjectNeed::Tool{QStringLiteral("pyright"), QStringLiteral("Pyright")},
            CorvelProjectNeed::Environment{}};
        QCOMPARE(needs.at(row).title(), title);
        QCOMPARE(needs.at(row).message(), message);
    }

    void equality()
    {
        using Need = CorvelProjectNeed;
        // Dependency names compare in order: a, b isn't equal to b, a, though the same names are
        // missing.
        QVERIFY(Need(Need::Dependencies{{QStringLiteral("a"), QStringLiteral("b")}}) !=
                Need(Need::Dependencies{{QStringLiteral("b"), QStringLiteral("a")}}));
        QVERIFY(Need(Need::Environment{}) == Need(Need::Environment{}));
        // The first value is the same in both tools, so the second one must take part in the
        // comparison.
        QVERIFY(Need(Need::Tool{QStringLiteral("a"), QStringLiteral("A")}) != Need(Need::Tool{QStringLiteral("a"), QStringLiteral("B")}));
        QCOMPARE(Need(Need::Tool{QStringLiteral("a"), QStringLiteral("A")}).systemImage(), QStringLiteral("wrench.and.screwdriver"));
    }
};

// Q_OBJECT classes defined in a .cpp need their moc output included after the definitions, which
// is why the .moc include comes last.
CORVEL_TEST_CLASS(TestWorkspaceValueTypes)
CORVEL_TEST_CLASS(TestProjectNeed)
#include "tst_workspace_values.moc"
