// The line editing commands as text transforms.
#include "CorvelTest.h"

#include "CorvelNativeLineCommands.h"

#include <QTest>

using namespace CorvelNativeLineCommands;

// Each command is tested as a plain function of a text and a selection: it returns an edit,
// applied() turns that into the new text, and both the text and the edit's selection are compared.
// No editor widget takes part. QTest runs a slot once for each row of the _data function that
// shares its name.
class TestLineCommands : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void toggleComment_data();
    void toggleComment();
    void toggleCommentTwiceRestores();
    void noCommentSyntaxBeeps();
    void duplicateMoveJoinCase_data();
    void duplicateMoveJoinCase();
};

void TestLineCommands::toggleComment_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("location");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("selectionLocation");
    QTest::addColumn<int>("selectionLength");

    // The selection stops one short of the text's 16 characters, yet the whole last line is
    // commented. The marker goes after the indentation, the blank line gets none, and the new
    // selection spans the result: 7 + 1 + 1 + 11 = 20.
    QTest::newRow("python three lines") << "python" << "a = 1\n\n    b = 2" << 0 << 15 << "# a = 1\n\n    # b = 2" << 0
                                        << 20;
    // One line without a marker makes the command comment the block, so the line that already has
    // a marker gets a second one.
    QTest::newRow("python partly commented") << "python" << "# a\nb" << 0 << 5 << "# # a\n# b" << 0 << 9;
    QTest::newRow("python marker without blank") << "python" << "#a" << 0 << 0 << "a" << 0 << 1;
    QTest::newRow("python only one blank removed") << "python" << "#  a" << 0 << 0 << " a" << 0 << 2;
    // The selection is 13 long in a text of 12 characters, so the edit has to stop at the text's
    // end. The blank line does not count as uncommented.
    QTest::newRow("python blank line inside block") << "python" << "# a\n    \n# b" << 0 << 13 << "a\n    \nb" << 0
                                                    << 8;
    // A caret stands for its whole line, without the line break. The selection keeps the old 8
    // characters, moved right by the 4 of "<!--".
    QTest::newRow("html caret wraps the line") << "html" << "<p>x</p>\nnext" << 2 << 0 << "<!--<p>x</p>-->\nnext" << 4
                                               << 8;
    QTest::newRow("html caret unwraps the line") << "html" << "<!--<p>x</p>-->\nnext" << 3 << 0 << "<p>x</p>\nnext" << 0
                                                 << 8;
    // The 11 characters lose two markers of 2 each, which leaves 7.
    QTest::newRow("css keeps the blanks") << "css" << "  /* a */  " << 0 << 11 << "   a   " << 0 << 7;
    // Markers that overlap are no comment: the text is wrapped, never cut twice.
    QTest::newRow("css overlapping markers") << "css" << "/*/" << 0 << 3 << "/*/*/*/" << 2 << 3;
    // The text both begins with "<!--" and ends with "-->", but the two markers need 4 + 3 = 7
    // characters and it has 5.
    QTest::newRow("html overlapping markers") << "html" << "<!-->" << 0 << 5 << "<!--<!-->-->" << 4 << 5;
}

void TestLineCommands::toggleComment()
{
    QFETCH(QString, language);
    QFETCH(QString, text);
    QFETCH(int, location);
    QFETCH(int, length);
    QFETCH(QString, result);
    QFETCH(int, selectionLocation);
    QFETCH(int, selectionLength);
    const CommentResult r = CorvelNativeLineCommands::toggleComment(*CorvelNativeLanguage::fromRawValue(language), text,
                                                                   {location, length});
    QVERIFY(r.edit);
    QVERIFY(!r.beep);
    QVERIFY(r.edit->range.end() <= text.size());
    QCOMPARE(applied(text, *r.edit), result);
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(r.edit->selection, (CorvelTextRange{selectionLocation, selectionLength}));
}

void TestLineCommands::toggleCommentTwiceRestores()
{
    const QString text = QStringLiteral("a = 1\n\n    b = 2\n");
    const auto first = CorvelNativeLineCommands::toggleComment(CorvelNativeLanguage::python, text, {0, 15});
    const QString commented = applied(text, *first.edit);
    // The second call gets the selection the first one left, so this also fails if that selection
    // misses a commented line.
    const auto second = CorvelNativeLineCommands::toggleComment(CorvelNativeLanguage::python, commented, first.edit->selection);
    QCOMPARE(applied(commented, *second.edit), text);
}

void TestLineCommands::noCommentSyntaxBeeps()
{
    for (const auto language : {CorvelNativeLanguage::json, CorvelNativeLanguage::plainText}) {
        const auto r = CorvelNativeLineCommands::toggleComment(language, QStringLiteral("{}"), {0, 0});
        QVERIFY(r.beep);
        QVERIFY(!r.edit);
    }
}

void TestLineCommands::duplicateMoveJoinCase_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("location");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("result");  // null: nothing changes
    QTest::addColumn<int>("selectionLocation");
    QTest::addColumn<int>("selectionLength");

    // The last line has no line break to copy, so the edit supplies one. The copy then starts at 6
    // and is what ends up selected.
    QTest::newRow("duplicate last line") << "duplicate" << "x\nend" << 3 << 0 << "x\nend\nend" << 6 << 3;
    QTest::newRow("duplicate selection") << "duplicate" << "xabcx" << 1 << 3 << "xabcabcx" << 4 << 3;
    QTest::newRow("duplicate empty last line") << "duplicate" << "a\n" << 2 << 0 << QString() << 0 << 0;
    // The two lines trade the single line break, so the moved line ends the text and its selection
    // is 1 long. In "move down middle" the line keeps its break and the length is 2.
    QTest::newRow("move down above unterminated last") << "down" << "a\nb" << 0 << 0 << "b\na" << 2 << 1;
    QTest::newRow("move up unterminated last") << "up" << "a\nb" << 2 << 0 << "b\na" << 0 << 1;
    QTest::newRow("move up first line") << "up" << "a\nb" << 0 << 0 << QString() << 0 << 0;
    QTest::newRow("move down last line") << "down" << "a\nb" << 2 << 0 << QString() << 0 << 0;
    QTest::newRow("move down middle") << "down" << "a\nb\nc\n" << 0 << 0 << "b\na\nc\n" << 2 << 2;
    // The line break and the four blanks after it become one blank, which gives a joined line of 9
    // characters.
    QTest::newRow("join with next") << "join" << "foo(\n    bar)\n" << 0 << 0 << "foo( bar)\n" << 0 << 9;
    QTest::newRow("join on last line") << "join" << "a\nb" << 2 << 0 << QString() << 0 << 0;
    QTest::newRow("join three selected lines") << "join" << "a\nb\nc" << 0 << 5 << "a b c" << 0 << 5;
    // Mixed case goes up; only text that is already in capitals goes down.
    QTest::newRow("case up") << "case" << "Hello" << 2 << 0 << "HELLO" << 0 << 5;
    QTest::newRow("case down") << "case" << "HELLO" << 0 << 5 << "hello" << 0 << 5;
    QTest::newRow("case digits") << "case" << "123" << 1 << 0 << QString() << 0 << 0;
}

void TestLineCommands::duplicateMoveJoinCase()
{
    QFETCH(QString, command);
    QFETCH(QString, text);
    QFETCH(int, location);
    QFETCH(int, length);
    QFETCH(QString, result);
    QFETCH(int, selectionLocation);
    QFETCH(int, selectionLength);
    const CorvelTextRange selection{location, length};
    std::optional<Edit> edit;
    if (command == QLatin1String("duplicate")) {
        edit = duplicateSelection(text, selection);
    } else if (command == QLatin1String("down") || command == QLatin1String("up")) {
        edit = moveLines(text, selection, command == QLatin1String("down"));
    } else if (command == QLatin1String("join")) {
        edit = joinLines(text, selection);
    } else {
        edit = toggleCase(text, selection);
    }
    // A null QString marks a row without an edit. An empty but non-null result would still expect
    // one, so such rows must use QString() and not "".
    QCOMPARE(edit.has_value(), !result.isNull());
    if (edit) {
        QCOMPARE(applied(text, *edit), result);
        QCOMPARE(edit->selection, (CorvelTextRange{selectionLocation, selectionLength}));
    }
}

CORVEL_TEST_CLASS(TestLineCommands)
#include "tst_line_commands.moc"
