// Languages by extension, the editing rules of Return, the outline parsers and
// the section ranges that selection expansion uses.
#include "CorvelTest.h"

#include "CorvelNativeLanguage.h"
#include "CorvelNativeOutlineSymbol.h"

#include <QTest>

using Kind = CorvelNativeOutlineSymbol::Kind;

// Exercises the language value and the outline parsers directly on short in-memory texts, so no
// row needs a file on disk. Where a slot has a partner ending in _data, Qt Test runs the partner
// first and then calls the slot once for each row, which reads its columns by name and type
// through QFETCH. The language tests cover detection by path, indentation, list continuation and
// raw values; the outline tests compare names, details, depths and positions. The last test
// combines both halves by asking for section ranges in a given language. The slots share no state
// and can run in any order.
class TestNativeLanguage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void detect_data();
    void detect();
    void shouldIndent_data();
    void shouldIndent();
    void lists_data();
    void lists();
    void completionWordsAndRawValues();
    void pythonOutline_data();
    void pythonOutline();
    void pythonOutlineLineEndingsAndDepth();
    void htmlOutline();
    void cssOutline();
    void javaScriptOutline_data();
    void javaScriptOutline();
    void jsonOutline();
    void markdownOutline_data();
    void markdownOutline();
    void sectionRanges();
};

// The second column is the raw value, not an enum, so a failed row prints readable text.
// Extensions without a language of their own and paths without an extension both fall back to
// plainText.
void TestNativeLanguage::detect_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("language");
    QTest::newRow("README.MD lower-cased") << "/p/README.MD" << "markdown";
    QTest::newRow("Makefile") << "/p/Makefile" << "plainText";
    QTest::newRow("yaml") << "/p/a.yaml" << "plainText";
    QTest::newRow("no URL") << "" << "plainText";
    QTest::newRow("tsx") << "/p/App.tsx" << "javascript";
    QTest::newRow("ts") << "/p/a.ts" << "javascript";
    QTest::newRow("less") << "/p/a.less" << "css";
    QTest::newRow("sass") << "/p/a.sass" << "css";
    QTest::newRow("pyi") << "/p/a.pyi" << "python";
    QTest::newRow("xhtml") << "/p/a.xhtml" << "html";
    QTest::newRow("jsonc") << "/p/a.jsonc" << "json";
}

void TestNativeLanguage::detect()
{
    QFETCH(QString, path);
    QFETCH(QString, language);
    // An empty path stands for a document without a URL. It becomes a default QUrl, because
    // detection must give plainText for that too.
    const QUrl url = path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
    QCOMPARE(CorvelNativeLanguage::detect(url).rawValue(), language);
}

// Each row holds the line on which Return is pressed and whether the next line should go one level
// deeper.
void TestNativeLanguage::shouldIndent_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("indents");
    QTest::newRow("python colon") << "python" << "if x:" << true;
    QTest::newRow("python open parenthesis") << "python" << "print(a," << true;
    // Brackets count only outside strings. The parenthesis here is quoted, so nothing is left open
    // at the end of the line.
    QTest::newRow("python bracket in string") << "python" << "s = '('" << false;
    // The line is s = '\'(' and its second quote is escaped. A scanner that took that quote as the
    // end of the string would see the parenthesis as code and indent.
    QTest::newRow("python escaped quote keeps string open") << "python" << R"(s = '\'(')" << false;
    QTest::newRow("html opening div") << "html" << "<div class=\"a\">" << true;
    // A start tag indents only while its element is still open at the end of the line; here the
    // end tag closes it.
    QTest::newRow("html whole element") << "html" << "<div>text</div>" << false;
    // br is a void element with no end tag, so it must not open a level that nothing would close.
    QTest::newRow("html br") << "html" << "<br>" << false;
    QTest::newRow("json brace") << "json" << "{" << true;
    QTest::newRow("css closed") << "css" << "a { color: red }" << false;
    // The colon here, and the open parenthesis in the next row, would indent in Python. These two
    // languages must ignore both.
    QTest::newRow("markdown never") << "markdown" << "- item:" << false;
    QTest::newRow("plain text never") << "plainText" << "f(" << false;
}

void TestNativeLanguage::shouldIndent()
{
    QFETCH(QString, language);
    QFETCH(QString, line);
    QFETCH(bool, indents);
    // The result of fromRawValue is dereferenced unchecked, so the language column must hold an
    // exact raw value. A misspelt row would have no value to call.
    QCOMPARE(CorvelNativeLanguage::fromRawValue(language)->shouldIndent(line), indents);
}

// Null and empty strings mean different things in this table. QString() says the call returns
// nothing, while "" says it returns a value that happens to be empty.
void TestNativeLanguage::lists_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("continuation");  // null: none
    QTest::addColumn<QString>("emptyIndent");   // null: none
    QTest::newRow("bullet with indent") << "  - word" << "  - " << QString();
    // The next item gets the number plus one, so the marker may grow by a digit: "9. " is followed
    // by "10. ".
    QTest::newRow("numbered 9") << "9. nine" << "10. " << QString();
    // Return on an item without text ends the list. The continuation is present but empty, and the
    // second call gives the indent that remains.
    QTest::newRow("empty bullet") << "- " << "" << "";
    // The three blanks before the star survive as the indent; only the marker and its blank go.
    QTest::newRow("empty star with indent") << "   * " << "" << "   ";
    QTest::newRow("plain text") << "plain" << QString() << QString();
    // This is the largest signed 64-bit number. Adding one would overflow, so the marker is
    // repeated as it stands.
    QTest::newRow("largest number repeats its marker") << "9223372036854775807. x" << "9223372036854775807. "
                                                       << QString();
    QTest::newRow("digits too long to parse") << "99999999999999999999. x" << "99999999999999999999. " << QString();
}

void TestNativeLanguage::lists()
{
    QFETCH(QString, line);
    QFETCH(QString, continuation);
    QFETCH(QString, emptyIndent);
    const CorvelNativeLanguage markdown = CorvelNativeLanguage::markdown;
    const auto c = markdown.listContinuation(line);
    // Presence is compared before content, so a row fails both when a value is missing and when
    // one appears unexpectedly. The if below then guards the dereference.
    QCOMPARE(c.has_value(), !continuation.isNull());
    if (c) {
        QCOMPARE(*c, continuation);
    }
    const auto e = markdown.emptyListItemIndent(line);
    QCOMPARE(e.has_value(), !emptyIndent.isNull());
    if (e) {
        QCOMPARE(*e, emptyIndent);
    }
    // Lists are a Markdown rule: the same line, whatever its row, must give no continuation in
    // Python.
    QVERIFY(!CorvelNativeLanguage(CorvelNativeLanguage::python).listContinuation(line));
}

// The sizes pin the word tables. Adding or removing a completion word, or a void element, means
// changing the number here as well.
void TestNativeLanguage::completionWordsAndRawValues()
{
    QCOMPARE(CorvelNativeLanguage(CorvelNativeLanguage::python).completionWords().size(), 80);
    QCOMPARE(CorvelNativeLanguage(CorvelNativeLanguage::html).completionWords().size(), 65);
    QCOMPARE(CorvelNativeLanguage(CorvelNativeLanguage::css).completionWords().size(), 34);
    QCOMPARE(CorvelNativeLanguage(CorvelNativeLanguage::javascript).completionWords().size(), 54);
    QVERIFY(CorvelNativeLanguage(CorvelNativeLanguage::plainText).completionWords().isEmpty());
    QCOMPARE(CorvelNativeLanguage::htmlVoidElements().size(), 14);
    // Each case must survive the trip to its raw value and back, which catches a new language
    // added to only one of the two directions.
    for (const CorvelNativeLanguage language : CorvelNativeLanguage::allCases()) {
        QCOMPARE(CorvelNativeLanguage::fromRawValue(language.rawValue()), language);
    }
    // The lookup is case-sensitive: "python" is a raw value and "Python" is not.
    QVERIFY(!CorvelNativeLanguage::fromRawValue(QStringLiteral("Python")));
}

void TestNativeLanguage::pythonOutline_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<int>("depth");
    // A self that is the only parameter stays in the detail. The next row drops it, because other
    // parameters follow.
    QTest::newRow("method keeps lone self") << "class A:\n    def f(self):\n" << "f" << "f(self)" << 1;
    QTest::newRow("annotations, defaults and star args")
        << "def g(self, a: int = 1, *args, **kw) -> None:" << "g" << "g(a, *args, **kw)" << 0;
    // The comma inside the tuple must not split the parameter list, so the default is skipped as a
    // whole and only y remains.
    QTest::newRow("nested default") << "def h(x, y=(1, 2)):" << "h" << "h(x, y)" << 0;
    QTest::newRow("async") << "async def run():" << "run" << "run()" << 0;
    // Depth counts enclosing symbols, not indentation. The if produces no symbol, so the indented
    // k is still at depth 0.
    QTest::newRow("def inside if at top level") << "if x:\n    def k():\n" << "k" << "k()" << 0;
    // A leading cls is dropped just like self when another parameter follows.
    QTest::newRow("tab counts four") << "class A:\n\tdef t(cls, b):\n" << "t" << "t(b)" << 1;
    // Without a parameter list the symbol is still reported, with an empty pair of parentheses as
    // its detail.
    QTest::newRow("no parenthesis") << "def broken:" << "broken" << "broken()" << 0;
    // What follows the parameters on the line has parentheses of its own.
    QTest::newRow("body on the same line") << "class A:\n    def m(self) : return os.path.join( 'a','b' )\n" << "m"
                                           << "m(self)" << 1;
    QTest::newRow("called return annotation") << "def r(x) -> Tuple(int): pass" << "r" << "r(x)" << 0;
    // The defaults hold a comma, a closing parenthesis and an escaped quote, none of which may end
    // a parameter or the list. The bare star is kept as a parameter of its own.
    QTest::newRow("brackets and commas in string defaults")
        << "def q(sep=',', close=')', *, end=\"(\\\")\"):" << "q" << "q(sep, close, *, end)" << 0;
}

void TestNativeLanguage::pythonOutline()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, detail);
    QFETCH(int, depth);
    const auto symbols = CorvelNativeOutlineSymbol::parsePythonOutline(text);
    // last() needs a non-empty list, and QVERIFY leaves the slot when it fails. The last symbol is
    // the one tested because some rows start with an enclosing class.
    QVERIFY(!symbols.isEmpty());
    QCOMPARE(symbols.last().name, name);
    QCOMPARE(symbols.last().detail, detail);
    QCOMPARE(symbols.last().depth, depth);
    QCOMPARE(symbols.last().kind, Kind::function);
}

void TestNativeLanguage::pythonOutlineLineEndingsAndDepth()
{
    const QString lf = QStringLiteral("class A:\n    def load(self):\n        pass\nclassify = 1\n");
    QString crlf = lf;
    crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    const auto symbols = CorvelNativeOutlineSymbol::parsePythonOutline(lf);
    // The whole lists are compared, so a carriage return left in a name, a detail or an id would
    // fail here.
    QCOMPARE(symbols, CorvelNativeOutlineSymbol::parsePythonOutline(crlf));
    QCOMPARE(symbols.size(), 2);  // "classify = 1" is no class: the prefix needs the blank
    QCOMPARE(symbols[0].id, QStringLiteral("1:1:type:A"));
    // The id joins line, a second number, kind and name. That second number is 1 here although the
    // def is indented by four blanks.
    QCOMPARE(symbols[1].id, QStringLiteral("2:1:function:load"));
}

// The fragment leaves div and b open on purpose: the outline must work on a document that is still
// being typed.
void TestNativeLanguage::htmlOutline()
{
    const QString text = QStringLiteral(
        "<DIV id='main' class='card wide'>\n<br><div/>\n<section><p><span>\n</section><a></a><b>\n");
    const auto symbols = CorvelNativeOutlineSymbol::parseHTMLOutline(text);
    QCOMPARE(symbols.size(), 8);
    QCOMPARE(symbols[0].name, QStringLiteral("div"));
    // The detail is built from the lower-cased tag, then the id after a hash, then each class
    // after a dot, so "card wide" becomes ".card.wide".
    QCOMPARE(symbols[0].detail, QStringLiteral("<div#main.card.wide>"));
    QCOMPARE(symbols[1].name, QStringLiteral("br"));
    QCOMPARE(symbols[1].depth, 1);
    QCOMPARE(symbols[2].depth, 1);  // neither br nor the self-closing div raised the depth
    // Columns count from 1: the four characters of the br tag put the div at 5.
    QCOMPARE(symbols[2].column, 5);
    QCOMPARE(symbols[3].name, QStringLiteral("section"));
    QCOMPARE(symbols[5].depth, 3);  // span inside section > p
    // The closing section pops the open p and span too: a sits beside section.
    QCOMPARE(symbols[6].name, QStringLiteral("a"));
    QCOMPARE(symbols[6].depth, 1);
    // The a element was closed before b began, so b is its sibling and not its child.
    QCOMPARE(symbols[7].depth, 1);
    QVERIFY(symbols[6].column != symbols[7].column);
}

void TestNativeLanguage::cssOutline()
{
    const QString text = QStringLiteral("h1,\nh2 {\n  color: red;\n  a { color: red }\n  b {\n  }\n}\nc { // x {\n");
    const auto symbols = CorvelNativeOutlineSymbol::parseCSSOutline(text);
    QCOMPARE(symbols.size(), 4);
    // Selectors spread over lines are collected until the brace and joined with a comma and a
    // blank. The symbol gets the line of the brace, 2, not that of h1.
    QCOMPARE(symbols[0].name, QStringLiteral("h1, h2"));
    QCOMPARE(symbols[0].line, 2);
    QCOMPARE(symbols[1].name, QStringLiteral("a"));
    QCOMPARE(symbols[1].depth, 1);
    QCOMPARE(symbols[2].depth, 1);  // the one-line rule left the depth unchanged
    QCOMPARE(symbols[3].name, QStringLiteral("c"));
    QCOMPARE(symbols[3].depth, 0);  // "}" lines lowered it again; "// x {" is ignored
}

void TestNativeLanguage::javaScriptOutline_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("kind");  // -1: no symbol
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("detail");
    // A control statement has the same shape as a method, a name with parentheses and a brace, so
    // it must be ruled out by its keyword.
    QTest::newRow("if is excluded") << "if (x) {" << -1 << "" << "";
    QTest::newRow("export default class") << "export default class App" << int(Kind::type) << "App" << "App";
    // An arrow function is listed with empty parentheses; its parameters a and b do not reach the
    // detail, unlike those of the two rows below.
    QTest::newRow("arrow const") << "const add = (a, b) => a + b" << int(Kind::function) << "add" << "add()";
    QTest::newRow("async function") << "async function load(url)" << int(Kind::function) << "load" << "load(url)";
    QTest::newRow("method") << "  render(props) {" << int(Kind::function) << "render" << "render(props)";
}

void TestNativeLanguage::javaScriptOutline()
{
    QFETCH(QString, line);
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QString, detail);
    const auto symbols = CorvelNativeOutlineSymbol::parseJavaScriptOutline(line);
    if (kind < 0) {
        QVERIFY(symbols.isEmpty());
        // The other columns mean nothing for a row without a symbol, and symbols[0] would not
        // exist.
        return;
    }
    QCOMPARE(symbols.size(), 1);
    QCOMPARE(int(symbols[0].kind), kind);
    QCOMPARE(symbols[0].name, name);
    QCOMPARE(symbols[0].detail, detail);
    // The table rows are single lines and cannot show nesting, so a method inside a class is
    // checked separately.
    const auto nested = CorvelNativeOutlineSymbol::parseJavaScriptOutline(QStringLiteral("class A {\n  m() {\n  }\n}"));
    QCOMPARE(nested.size(), 2);
    QCOMPARE(nested[1].depth, 1);
}

void TestNativeLanguage::jsonOutline()
{
    // The outer braces are never closed, yet the keys read so far must appear. The object inside
    // the array contributes d as well.
    const auto symbols =
        CorvelNativeOutlineSymbol::parseJSONOutline(QStringLiteral("{\n  \"a\": {\n    \"b\": 1,\n    \"c\": [{\"d\": 2}]\n"));
    QCOMPARE(symbols.size(), 4);
    QCOMPARE(symbols[0].name, QStringLiteral("a"));
    // The outermost object adds no depth. Its keys are at 0, and those of the object under "a" are
    // at 1.
    QCOMPARE(symbols[0].depth, 0);
    QCOMPARE(symbols[0].column, 3);
    QCOMPARE(symbols[1].depth, 1);
    QCOMPARE(symbols[1].column, 5);
    QCOMPARE(symbols[3].name, QStringLiteral("d"));
}

void TestNativeLanguage::markdownOutline_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");  // null: no heading
    QTest::addColumn<int>("depth");
    // Depth is the number of hashes minus one, and the closing hashes are not part of the name.
    QTest::newRow("closing hashes") << "## Title ##" << "Title" << 1;
    QTest::newRow("no blank") << "#word" << QString() << 0;
    // Markdown has six heading levels, so a seventh hash makes the line ordinary text.
    QTest::newRow("seven hashes") << "####### word" << QString() << 0;
    QTest::newRow("level one") << "# A" << "A" << 0;
}

void TestNativeLanguage::markdownOutline()
{
    QFETCH(QString, line);
    QFETCH(QString, name);
    QFETCH(int, depth);
    const auto symbols = CorvelNativeOutlineSymbol::parseMarkdownOutline(line);
    QCOMPARE(symbols.isEmpty(), name.isNull());
    if (!name.isNull()) {
        QCOMPARE(symbols[0].name, name);
        QCOMPARE(symbols[0].depth, depth);
    }
}

// Ranges come in document order: a, b, c, d. The text has 79 characters, with a at 0 to 61, b at 9
// to 35 and d at 61 to 79. A range starts at the beginning of its line, indentation included, so
// selecting it takes whole lines.
void TestNativeLanguage::sectionRanges()
{
    const QString text = QStringLiteral("def a():\n    def b():\n        pass\n    def c():\n        pass\ndef d():\n    pass\n");
    const auto ranges = CorvelNativeOutlineSymbol::sectionRanges(CorvelNativeLanguage::python, text);
    QCOMPARE(ranges.size(), 4);
    const int dStart = int(text.indexOf(QStringLiteral("def d")));
    // a ends where d begins: the nested functions belong to its section and do not cut it short.
    QCOMPARE(ranges[0], CorvelTextRange::fromBounds(0, dStart));
    const int bStart = int(text.indexOf(QStringLiteral("    def b")));
    const int cStart = int(text.indexOf(QStringLiteral("    def c")));
    QCOMPARE(ranges[1], CorvelTextRange::fromBounds(bStart, cStart));  // the nested def ends at its sibling
    QCOMPARE(ranges[3], CorvelTextRange::fromBounds(dStart, int(text.size())));
    // A language without an outline gives no ranges, even for text that would be valid Python.
    QVERIFY(CorvelNativeOutlineSymbol::sectionRanges(CorvelNativeLanguage::plainText, text).isEmpty());
}

CORVEL_TEST_CLASS(TestNativeLanguage)
#include "tst_native_language.moc"
