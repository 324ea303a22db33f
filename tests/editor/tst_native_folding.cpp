// Fold regions per language, their keys, and hiding folded lines in a layout.
#include "CorvelTest.h"

#include "CorvelNativeFoldGlyphFilter.h"
#include "CorvelNativeFoldIndex.h"
#include "CorvelNativeFolding.h"
#include "CorvelRandomEdits.h"

#include <QPlainTextDocumentLayout>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

Q_DECLARE_METATYPE(CorvelNativeFoldRegion)

namespace {

// "start-end" per region, e.g. "1-3".
QStringList lines(const QList<CorvelNativeFoldRegion>& regions)
{
    QStringList out;
    for (const CorvelNativeFoldRegion& region : regions) {
        // Only the line numbers are kept, counted from 1 with the end line included. The hidden
        // characters are left out and have tests of their own.
        out.append(QStringLiteral("%1-%2").arg(region.startLine).arg(region.endLine));
    }
    return out;
}

}  // namespace

// Folding is tested at three levels. CorvelNativeFolding::regions() works on a whole text and is
// checked against written results; CorvelNativeFoldIndex follows a document's edits and is checked
// against regions(); the glyph filter takes a region's hidden range and hides the blocks it
// covers. A mistake in regions() can thus show up in the other two.
class TestNativeFolding : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void regions_data();
    void regions();
    void pythonHiddenRangeKeepsTrailingBlankLine();
    void pythonHeaderOverTwoLines();
    void keyFormat();
    void keysNameTheirRegions_data();
    void keysNameTheirRegions();
    void indexFollowsEdits_data();
    void indexFollowsEdits();
    void indexWithALineSeparatorNeedsTheWholeText();
    void glyphFilterHidesAndShowsLines();
};

void TestNativeFolding::regions_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("python def block") << "python" << "def f():\n    a = 1\n    b = 2\n\nx = 3\n" << QStringList{"1-3"};
    QTest::newRow("python colon and brackets in strings and comments")
        << "python" << "s = 'a:'  # (\nt = \"\"\"\nif x:\n    y\n\"\"\"\nz = 1\n" << QStringList{};
    QTest::newRow("python header without deeper body") << "python" << "if x:\ny = 1\n" << QStringList{};
    QTest::newRow("python nested") << "python" << "class A:\n    def f(self):\n        pass\n"
                                   << QStringList{"1-3", "2-3"};
    // There is no line between the tags, so a fold would have nothing to hide.
    QTest::newRow("html adjacent lines") << "html" << "<div>\n</div>\n" << QStringList{};
    QTest::newRow("html one line between") << "html" << "<div>\n<p>x</p>\n</div>\n" << QStringList{"1-3"};
    QTest::newRow("html void and self-closing open nothing")
        << "html" << "<br>\n<img src=a>\n<div/>\nx\n</div>\n" << QStringList{};
    QTest::newRow("html capitals closed by lower case") << "html" << "<DIV>\nx\n</div>\n" << QStringList{"1-3"};
    // The end of the list closes its own tag past the open item, and the item itself gets no
    // region.
    QTest::newRow("html unclosed li stays on the stack") << "html" << "<ul>\n<li>a\n</ul>\n" << QStringList{"1-3"};
    QTest::newRow("json brace in string and stray closer")
        << "json" << "{\n  \"a\": \"{\",\n  \"b\": 1\n}\n}\n" << QStringList{"1-4"};
    QTest::newRow("javascript comments") << "javascript" << "f() {\n  // {\n  /* { */\n}\n" << QStringList{"1-4"};
    QTest::newRow("markdown sections") << "markdown" << "# A\ntext\n## B\ntext\n# C\ntext"
                                       << QStringList{"1-4", "3-4", "5-6"};
    QTest::newRow("markdown fence markers must match")
        << "markdown" << "~~~\n```\n# not a heading\n~~~\n" << QStringList{"1-4"};
    QTest::newRow("plain text") << "plainText" << "a:\n    b\n" << QStringList{};
}

void TestNativeFolding::regions()
{
    QFETCH(QString, language);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(lines(CorvelNativeFolding::regions(*CorvelNativeLanguage::fromRawValue(language), text)), expected);
}

void TestNativeFolding::pythonHiddenRangeKeepsTrailingBlankLine()
{
    const QString text = QStringLiteral("def f():\n    a = 1\n    b = 2\n\nx = 3\n");
    const auto regions = CorvelNativeFolding::regions(CorvelNativeLanguage::python, text);
    QCOMPARE(regions.size(), 1);
    const int bodyStart = int(text.indexOf(QStringLiteral("    a")));
    // Adding 1 steps over the line break that ends the body and gives the start of the blank line.
    // The hidden range is 9 to 29, so that break is hidden and the blank line stays.
    const int blank = int(text.indexOf(QStringLiteral("\n\n"))) + 1;
    QCOMPARE(regions[0].hiddenCharacterRange, CorvelTextRange::fromBounds(bodyStart, blank));
}

void TestNativeFolding::pythonHeaderOverTwoLines()
{
    const QString text = QStringLiteral("def f(a,\n      b):\n    return a\n");
    const auto regions = CorvelNativeFolding::regions(CorvelNativeLanguage::python, text);
    QCOMPARE(regions.size(), 1);
    QCOMPARE(regions[0].startLine, 1);
    QCOMPARE(regions[0].hiddenCharacterRange.location, int(text.indexOf(QStringLiteral("    return"))));
}

void TestNativeFolding::keyFormat()
{
    const CorvelNativeFoldRegion region{12, 20, {340, 188}};
    // The order is first line, last line, location and length of the hidden range.
    QCOMPARE(region.key(), QStringLiteral("12:20:340:188"));
}

void TestNativeFolding::keysNameTheirRegions_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("valid");
    QTest::newRow("a region's key") << "12:20:340:188" << true;
    QTest::newRow("three numbers") << "12:20:340" << false;
    // A lenient number parser would accept the sign here and the leading zero below. Both are
    // refused because key() would not write them that way, and one region would then have several
    // keys.
    QTest::newRow("a sign") << "+12:20:340:188" << false;
    QTest::newRow("a leading zero") << "12:020:340:188" << false;
    QTest::newRow("a word") << "a:20:340:188" << false;
    QTest::newRow("empty") << "" << false;
}

void TestNativeFolding::keysNameTheirRegions()
{
    QFETCH(QString, key);
    QFETCH(bool, valid);
    const auto region = CorvelNativeFoldRegion::fromKey(key);
    QCOMPARE(bool(region), valid);
    if (region) {
        QCOMPARE(region->key(), key);
    }
}

namespace {

// The text of a view's document, "\n" between its blocks.
QString viewText(const QTextDocument& document)
{
    // The raw text marks block ends with paragraph separators, and only those are replaced.
    // toPlainText() would also change other characters, such as line separators and hard blanks.
    return document.toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

}  // namespace

void TestNativeFolding::indexFollowsEdits_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<quint32>("seed");
    for (const char* language : {"python", "html", "css", "javascript", "json", "markdown"}) {
        for (quint32 seed = 1; seed <= 3; ++seed) {
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(language)).arg(seed)))
                << QString::fromLatin1(language) << seed;
        }
    }
}

// After every edit, the index's regions are those of the whole text: edits
// that open or close strings, comments and blocks far above other lines.
void TestNativeFolding::indexFollowsEdits()
{
    QFETCH(QString, language);
    QFETCH(quint32, seed);
    const CorvelNativeLanguage lang = *CorvelNativeLanguage::fromRawValue(language);
    const QStringList pieces{
        QStringLiteral("def f(x):\n"), QStringLiteral("class A:\n"), QStringLiteral("    "), QStringLiteral("\t"),
        QStringLiteral("\n"),          QStringLiteral("#"),          QStringLiteral("'"),    QStringLiteral("\""),
        QStringLiteral("\"\"\""),      QStringLiteral("\\"),         QStringLiteral("("),    QStringLiteral(")"),
        QStringLiteral("{"),            QStringLiteral("}"),          QStringLiteral("<div>"), QStringLiteral("</div>"),
        QStringLiteral("<br>"),         QStringLiteral("/*"),         QStringLiteral("*/"),   QStringLiteral("//"),
        QStringLiteral("```\n"),        QStringLiteral("~~~"),        QStringLiteral("# H\n"), QStringLiteral("## I\n"),
        QStringLiteral("x = 1\n"),      QStringLiteral(":"),          QStringLiteral("`")};
    // The seed fixes the sequence of edits, so a failing row fails in the same way when it is run
    // again.
    CorvelRandomEdits edits(pieces, seed);
    const std::unique_ptr<QTextDocument> made = edits.document(60);
    QTextDocument& document = *made;
    CorvelNativeFoldIndex index;
    // The index reads the whole document once here and from then on learns of changes only through
    // the signal, so no edit may come between this and the connection.
    index.reset(lang, document);
    QObject::connect(&document, &QTextDocument::contentsChange, &document,
                     [&](int position, int removed, int added) { index.update(document, position, removed, added); });
    QCOMPARE(index.regions(), CorvelNativeFolding::regions(lang, viewText(document)));
    for (int step = 0; step < 150; ++step) {
        edits.edit(document, 8);
        // None of the pieces contains a line separator, so the index must manage with its own
        // facts, one for each block.
        QVERIFY(!index.needsWholeText());
        QCOMPARE(index.facts().size(), std::size_t(document.blockCount()));
        // The full parse is the reference. Comparing after each of the 150 steps shows the very
        // edit that put the index wrong, not just that one did.
        QCOMPARE(index.regions(), CorvelNativeFolding::regions(lang, viewText(document)));
    }
}

void TestNativeFolding::indexWithALineSeparatorNeedsTheWholeText()
{
    QTextDocument document(QStringLiteral("def f():\n    a\n    b\n"));
    // The document takes ownership of the layout.
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
    CorvelNativeFoldIndex index;
    index.reset(CorvelNativeLanguage::python, document);
    QObject::connect(&document, &QTextDocument::contentsChange, &document, [&](int position, int removed, int added) {
        index.update(document, position, removed, added);
    });
    QVERIFY(!index.needsWholeText());
    QTextCursor cursor(&document);
    // The first line takes 9 characters with its break, so 12 lies within the indentation of the
    // second line.
    cursor.setPosition(12);
    // U+2028 breaks a line of text without starting a new block, so the blocks no longer match the
    // lines that a parse of the whole text would see.
    cursor.insertText(QString(QChar(0x2028)));
    QVERIFY(index.needsWholeText());
    cursor.deletePreviousChar();
    // The state is not final: once the character is gone, the index works from its blocks again
    // and has to give correct regions without a reset.
    QVERIFY(!index.needsWholeText());
    QCOMPARE(index.regions(), CorvelNativeFolding::regions(CorvelNativeLanguage::python, viewText(document)));
}

void TestNativeFolding::glyphFilterHidesAndShowsLines()
{
    QTextDocument document(QStringLiteral("def f():\n    a\n    b\nx\ny"));
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
    const auto regions = CorvelNativeFolding::regions(CorvelNativeLanguage::python, document.toPlainText());
    QCOMPARE(regions.size(), 1);
    CorvelNativeFoldGlyphFilter filter;
    filter.setHiddenCharacterRanges({regions[0].hiddenCharacterRange}, &document);
    QVERIFY(document.findBlockByNumber(0).isVisible());
    QVERIFY(!document.findBlockByNumber(1).isVisible());
    QVERIFY(!document.findBlockByNumber(2).isVisible());
    QVERIFY(document.findBlockByNumber(3).isVisible());
    QCOMPARE(document.toPlainText(), QStringLiteral("def f():\n    a\n    b\nx\ny"));  // the text is untouched

    // Lines hidden before an edit moved them are shown again.
    QTextCursor cursor(&document);
    // The new line is 6 characters long and moves the hidden blocks from 1 and 2 to 2 and 3. A
    // filter that went by the old positions would leave one of them hidden.
    cursor.insertText(QStringLiteral("# top\n"));
    filter.setHiddenCharacterRanges({}, &document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QVERIFY(block.isVisible());
    }
}

CORVEL_TEST_CLASS(TestNativeFolding)
#include "tst_native_folding.moc"
