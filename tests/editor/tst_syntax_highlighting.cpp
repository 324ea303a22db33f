// The rule tables, the precedence of strings and comments, the three ways of
// delivering highlights, the role colours, and the layout attributes that
// carry the colours in the view.
#include "CorvelTest.h"

#include "CorvelLayoutAttributes.h"
#include "CorvelNativeSyntaxColors.h"
#include "CorvelNativeSyntaxHighlighter.h"
#include "CorvelNativeSyntaxRule.h"
#include "CorvelNativeTheme.h"
#include "CorvelSystemColors.h"

#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

using Role = CorvelNativeSyntaxRole;
using CorvelNativeSyntaxHighlighter::Match;

namespace {

// "role:text" for every emitted span, in emission order.
QStringList spans(const QString& language, const QString& text)
{
    QStringList out;
    const QStringView view(text);
    // The whole text is the range, counted in UTF-16 units. The language must be a raw value that
    // fromRawValue knows, because its result is dereferenced without a check.
    CorvelNativeSyntaxHighlighter::enumerateHighlights(
        *CorvelNativeLanguage::fromRawValue(language), view, {0, int(text.size())},
        [&](CorvelNativeSyntaxRole role, CorvelTextRange range) {
            // Ranges count from the start of the text, so mid cuts the span straight out: in "def
            // load(x):" the function range {4, 4} becomes "function:load".
            out.append(role.rawValue() + QLatin1Char(':') + view.mid(range.location, range.length).toString());
        });
    return out;
}

}  // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the rows for
// the slot it is named after, which then runs once per row.
class TestSyntaxHighlighting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyRuleCompiles();
    void highlights_data();
    void highlights();
    void rangeLimitsMatching();
    void equalStartsKeepTheLonger();
    void roleColours_data();
    void roleColours();
    void colorizeUsesTheTheme();
    void layoutAttributesFollowEdits();
    void layoutAttributesStayOutOfTheDocument();
};

void TestSyntaxHighlighting::everyRuleCompiles()
{
    for (const CorvelNativeLanguage language : CorvelNativeLanguage::allCases()) {
        for (const CorvelNativeSyntaxRule& rule : CorvelNativeSyntaxRule::rules(language)) {
            // An invalid QRegularExpression matches nothing, so a broken pattern would show merely
            // as missing colours. The message names the language and pattern because the loop
            // covers them all.
            const QRegularExpression expression(rule.pattern, QRegularExpression::UseUnicodePropertiesOption);
            QVERIFY2(expression.isValid(), qPrintable(language.rawValue() + QLatin1Char(' ') + rule.pattern));
            // Group 0 is the whole match and passes for any valid pattern. A number above
            // captureCount() would name a group that can never capture.
            QVERIFY(rule.captureGroup <= expression.captureCount());
        }
    }
    QVERIFY(CorvelNativeSyntaxRule::rules(CorvelNativeLanguage::plainText).isEmpty());
}

void TestSyntaxHighlighting::highlights_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("comment inside a string is dropped") << "python" << "x = 'a # b'" << QStringList{"string:'a # b'"};
    QTest::newRow("string and keywords inside a comment")
        << "python" << "# if 'x' in y" << QStringList{"comment:# if 'x' in y"};
    // Each expected list is complete, so this row also says that print gets no span.
    QTest::newRow("keyword inside a string") << "python" << "print('if')" << QStringList{"string:'if'"};
    QTest::newRow("def and its name") << "python" << "def load(x):"
                                      << QStringList{"keyword:def", "function:load"};
    QTest::newRow("decorator, numbers, prefixed strings")
        << "python" << "@app.route\n0x1F 1e-3 f'{x}' rb'..'"
        << QStringList{"attribute:@app.route", "number:0x1F", "number:1e-3", "string:f'{x}'", "string:rb'..'"};
    QTest::newRow("triple-quoted string over lines")
        << "python" << "s = \"\"\"a\nif b\"\"\"" << QStringList{"string:\"\"\"a\nif b\"\"\""};
    // Emission order is not text order: both keys come first, then the number, then the string
    // values, although "1" stands before "b" in the text. Expected lists have to follow emission
    // order.
    QTest::newRow("json keys, values, array elements")
        << "json" << "{\"a\": \"1\", \"b\": [\"x\", 2]}"
        << QStringList{"attribute:\"a\"", "attribute:\"b\"", "number:2", "string:\"1\"", "string:\"x\""};
    QTest::newRow("html comment hides its tag") << "html" << "<!-- <div> -->" << QStringList{"comment:<!-- <div> -->"};
    QTest::newRow("html entities and attribute")
        << "html" << "<p class=\"a\">&amp;&#169;"
        << QStringList{"tag:p", "attribute:class", "constant:&amp;", "constant:&#169;", "string:\"a\""};
    // Spans may overlap: the link lies inside the heading and both are emitted, the heading first.
    QTest::newRow("markdown heading with link")
        << "markdown" << "# See [a](b)" << QStringList{"heading:# See [a](b)", "link:[a](b)"};
    // Code inside a heading removes the heading's span entirely instead of splitting it around the
    // code. The quote in the next row does the opposite: its comment span stays whole and the code
    // gets none.
    QTest::newRow("markdown heading with code loses its colour")
        << "markdown" << "# Use `x`" << QStringList{"string:`x`"};
    QTest::newRow("markdown quote with code") << "markdown" << "> say `x`" << QStringList{"comment:> say `x`"};
    QTest::newRow("plain text") << "plainText" << "if x: 'a'" << QStringList{};
}

void TestSyntaxHighlighting::highlights()
{
    QFETCH(QString, language);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(spans(language, text), expected);
}

void TestSyntaxHighlighting::rangeLimitsMatching()
{
    // A triple-quoted string that opens above the range is not recognised
    // inside it; the range's ends are the ends of the text for anchors.
    const QString text = QStringLiteral("s = '''\nif x\n'''\n");
    const int second = int(text.indexOf(QStringLiteral("if")));
    // The text has "if" at 8, so {8, 4} covers exactly "if x", without the line feeds or the
    // quotes around it.
    const auto matches = CorvelNativeSyntaxHighlighter::matches(CorvelNativeLanguage::python, text, {second, 4});
    QCOMPARE(matches.size(), 1);
    QCOMPARE(matches[0].role, Role(Role::keyword));
    // The match is reported in positions of the whole text, {8, 2}, not relative to the requested
    // range.
    QCOMPARE(matches[0].range, (CorvelTextRange{second, 2}));
}

void TestSyntaxHighlighting::equalStartsKeepTheLonger()
{
    // "'''" starts a triple string and an empty '' string at the same place.
    const auto matches =
        CorvelNativeSyntaxHighlighter::matches(CorvelNativeLanguage::python, QStringLiteral("'''a'''"), {0, 7});
    // Had the empty string at {0, 2} won, the rest would read as 'a' at {2, 3} and '' at {5, 2},
    // so the count matters as well as the range.
    QCOMPARE(matches.size(), 1);
    QCOMPARE(matches[0].range, (CorvelTextRange{0, 7}));
}

void TestSyntaxHighlighting::roleColours_data()
{
    // Both enums travel as int, which Qt Test can store without a metatype declaration;
    // roleColours() casts them back.
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("systemColour");
    using CorvelSystemColors::Name;
    QTest::newRow("keyword") << int(Role::keyword) << int(Name::blue);
    QTest::newRow("type") << int(Role::type) << int(Name::teal);
    QTest::newRow("function") << int(Role::function) << int(Name::blue);
    QTest::newRow("string") << int(Role::string) << int(Name::green);
    QTest::newRow("number") << int(Role::number) << int(Name::orange);
    QTest::newRow("comment") << int(Role::comment) << int(Name::secondaryLabel);
    QTest::newRow("tag") << int(Role::tag) << int(Name::teal);
    QTest::newRow("attribute") << int(Role::attribute) << int(Name::purple);
    QTest::newRow("constant") << int(Role::constant) << int(Name::orange);
    QTest::newRow("heading") << int(Role::heading) << int(Name::blue);
    QTest::newRow("link") << int(Role::link) << int(Name::blue);
}

void TestSyntaxHighlighting::roleColours()
{
    QFETCH(int, role);
    QFETCH(int, systemColour);
    const Role r(static_cast<Role::Value>(role));
    // The expected colour is asked for with an explicit appearance, while the role without a theme
    // has to pick up the override by itself.
    for (const bool dark : {false, true}) {
        CorvelSystemColors::setDarkAppearanceOverride(dark);
        QCOMPARE(r.color(std::nullopt), CorvelSystemColors::color(static_cast<CorvelSystemColors::Name>(systemColour), dark));
    }
    // The override is shared state; left in place it would carry over into later rows and tests.
    CorvelSystemColors::setDarkAppearanceOverride(std::nullopt);

    // With a theme: seven slots for eleven roles; the coordinator's colours map the same way.
    CorvelNativeTheme theme = CorvelNativeTheme::applyingAppPalette(std::nullopt);
    // Each slot gets its own red value, so a role that reads the wrong slot yields a different
    // colour.
    theme.keyword = QColor(1, 0, 0);
    theme.type = QColor(2, 0, 0);
    theme.function = QColor(3, 0, 0);
    theme.string = QColor(4, 0, 0);
    theme.number = QColor(5, 0, 0);
    theme.comment = QColor(6, 0, 0);
    theme.attribute = QColor(7, 0, 0);
    // Initialised by position, in another order than the assignments above. All the members are
    // colours, so a swapped pair would still compile.
    const CorvelNativeSyntaxColors colors{theme.keyword, theme.number, theme.function, theme.string,
                                          theme.comment, theme.type,   theme.attribute};
    // Compares the two mappings with each other: a role moved to another slot has to move in both.
    QCOMPARE(colors.color(r), r.color(theme));
}

void TestSyntaxHighlighting::colorizeUsesTheTheme()
{
    CorvelNativeTheme theme = CorvelNativeTheme::applyingAppPalette(std::nullopt);
    theme.number = QColor(10, 20, 30);
    theme.type = QColor(40, 50, 60);
    QList<QTextLayout::FormatRange> formats;
    // Two spans are expected, null at {4, 4} and 2 at {11, 1}. Constants have no slot of their own
    // and share the one for numbers, as tags share the one for types below.
    CorvelNativeSyntaxHighlighter::colorize(formats, CorvelNativeLanguage::javascript, u"x = null + 2", {0, 12}, theme);
    QCOMPARE(formats.size(), 2);
    QCOMPARE(formats[0].format.foreground().color(), theme.number);  // constant
    QCOMPARE(formats[1].format.foreground().color(), theme.number);  // number
    // Emptied so that the next size check counts the ranges of the second call alone.
    formats.clear();
    CorvelNativeSyntaxHighlighter::colorize(formats, CorvelNativeLanguage::html, u"<p>", {0, 3}, theme);
    QCOMPARE(formats.size(), 1);
    QCOMPARE(formats[0].format.foreground().color(), theme.type);  // tag
}

void TestSyntaxHighlighting::layoutAttributesFollowEdits()
{
    QTextDocument document(QStringLiteral("alpha beta\ngamma"));
    CorvelLayoutAttributes attributes(&document);
    const QColor red(255, 0, 0);
    const QColor yellow(255, 255, 0);
    // Positions are document positions, where the break between two blocks takes one: "beta" is 6
    // to 9, the break 10, and "gamma" starts at 11.
    attributes.add(CorvelLayoutAttributes::Kind::foreground, red, {6, 4});         // "beta"
    attributes.add(CorvelLayoutAttributes::Kind::background, yellow, {11, 5});     // "gamma"
    QCOMPARE(document.firstBlock().layout()->formats().size(), 1);

    QTextCursor cursor(&document);
    cursor.setPosition(0);
    cursor.insertText(QStringLiteral("xx"));  // before both spans: they move
    // After two inserted characters "beta" covers 8 to 11 and "gamma" starts at 13; 7 is now the
    // space before "beta".
    QCOMPARE(attributes.attribute(CorvelLayoutAttributes::Kind::foreground, 8), red);
    QVERIFY(!attributes.attribute(CorvelLayoutAttributes::Kind::foreground, 7));
    QCOMPARE(attributes.attribute(CorvelLayoutAttributes::Kind::background, 13), yellow);
    cursor.setPosition(12);  // right after "beta": typed text stays uncoloured
    cursor.insertText(QStringLiteral("!"));
    // The span ended before 12, so the "!" that now stands there is outside it.
    QVERIFY(!attributes.attribute(CorvelLayoutAttributes::Kind::foreground, 12));
    cursor.setPosition(9);  // inside "beta": the span widens
    cursor.insertText(QStringLiteral("e"));
    // "beta" has become "beeta" at 8 to 12, and the "!" has moved on to 13.
    QCOMPARE(attributes.attribute(CorvelLayoutAttributes::Kind::foreground, 12), red);
    // Format ranges count from the start of their block; the first block starts at 0, so here they
    // equal document positions.
    QCOMPARE(document.firstBlock().layout()->formats().constFirst().start, 8);
    QCOMPARE(document.firstBlock().layout()->formats().constFirst().length, 5);

    // characterCount() includes the final block separator, hence the minus one to cover just the
    // text.
    attributes.remove(CorvelLayoutAttributes::Kind::foreground, {0, document.characterCount() - 1});
    QVERIFY(document.firstBlock().layout()->formats().isEmpty());
    QCOMPARE(document.lastBlock().layout()->formats().size(), 1);  // other kinds stay
}

void TestSyntaxHighlighting::layoutAttributesStayOutOfTheDocument()
{
    QTextDocument document(QStringLiteral("def f(): pass"));
    CorvelLayoutAttributes attributes(&document);
    const int undoSteps = document.availableUndoSteps();
    const CorvelNativeSyntaxColors colors = CorvelNativeSyntaxColors::defaults();
    // toRawText() has one unit for each document position, so ranges found in the string can serve
    // as layout attribute positions unchanged.
    CorvelNativeSyntaxHighlighter::highlight(CorvelNativeLanguage::python, document.toRawText(), {0, 13}, attributes,
                                             &colors, Qt::black);
    QCOMPARE(attributes.attribute(CorvelLayoutAttributes::Kind::foreground, 0), colors.keywordColor);
    QCOMPARE(attributes.attribute(CorvelLayoutAttributes::Kind::foreground, 4), colors.functionColor);
    // Colouring must add no undo step, or undo would step through colours instead of the user's
    // edits.
    QCOMPARE(document.availableUndoSteps(), undoSteps);
    // The character format belongs to the document's content, so a foreground here would mean the
    // colour had leaked out of the layout.
    QVERIFY(!QTextCursor(&document).charFormat().hasProperty(QTextFormat::ForegroundBrush));
}

CORVEL_TEST_CLASS(TestSyntaxHighlighting)
#include "tst_syntax_highlighting.moc"
