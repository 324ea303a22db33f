// The transcript fed what shells write: each case's output as text and
// cursor, the same whatever way the bytes are split, and the bounds that
// keep hostile counts from hanging or exhausting memory.
#include "CorvelTerminalTranscript.h"
#include "CorvelTest.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Readable escapes for the tables: "\e" is ESC.
QString seq(const char* text)
{
    // Reading stops at the first NUL, so a table string built here cannot carry one.
    return QString::fromUtf8(text);
}

}  // namespace

// Each test builds its own transcript, so no state passes between them. Where setRows() is not
// called the screen has 30 rows, which is why 29 is the lowest row index the tables expect.
class TestTerminalTranscript : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs rendering() once for each row here. The expected row and column count from 0,
    // and the column may equal the width when a full row waits to wrap.
    void rendering_data()
    {
        // Values are streamed in the order of these columns and must have exactly these types, or
        // Qt Test aborts the run.
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");

        QTest::newRow("carriage return overwrites") << 120 << seq("abc\rX") << u"Xbc"_s << 0 << 1;
        QTest::newRow("backspace overwrites") << 120 << seq("ab\bX") << u"aX"_s << 0 << 2;
        QTest::newRow("backspace stops at 0") << 120 << seq("\b\bX") << u"X"_s << 0 << 1;
        QTest::newRow("wrap on the 121st character")
            << 120 << QString(121, u'a') << QString(120, u'a') + u"\na"_s << 1 << 1;
        // Column 120 is one past the last cell, 119. The wrap happens only when another character
        // arrives, so a row filled exactly adds no empty row.
        QTest::newRow("cursor waits past the last column") << 120 << QString(120, u'a') << QString(120, u'a') << 0 << 120;
        // Tab stops are multiples of 8: from column 1 the tab goes to 8, b is written there and
        // the cursor ends at 9.
        QTest::newRow("tab after a letter") << 120 << seq("a\tb") << u"a       b"_s << 0 << 9;
        QTest::newRow("tab on an empty line") << 120 << seq("\tb") << u"        b"_s << 0 << 9;
        QTest::newRow("line drawing") << 120 << seq("\x1b(0lqk") << u"┌─┐"_s << 0 << 3;
        QTest::newRow("ascii again") << 120 << seq("\x1b(0\x1b(Blqk") << u"lqk"_s << 0 << 3;
        // Choosing the set for G1 switches drawing on at once, with no shift-out needed before the
        // x.
        QTest::newRow("G1 set is the same flag") << 120 << seq("\x1b)0x") << u"│"_s << 0 << 1;
        // The literal is split because a hex escape takes every hex digit after it: "\x07b" would
        // be one character, not BEL and b.
        QTest::newRow("title with BEL") << 120 << seq("a\x1b]0;title\x07" "b") << u"ab"_s << 0 << 2;
        QTest::newRow("title with ST") << 120 << seq("a\x1b]0;title\x1b\\b") << u"ab"_s << 0 << 2;
        // Erasing the screen leaves the cursor where it is.
        QTest::newRow("2J") << 120 << seq("ab\ncd\x1b[2J") << u"\n"_s << 1 << 2;
        QTest::newRow("3J") << 120 << seq("ab\ncd\x1b[3J") << u"\n"_s << 1 << 2;
        // The text holds blank rows down to the cursor's row, so homing the cursor first is what
        // removes the newline that the two cases above keep.
        QTest::newRow("clear") << 120 << seq("ab\ncd\x1b[H\x1b[2J") << QString() << 0 << 0;
        QTest::newRow("colours dropped") << 120 << seq("\x1b[31mred\x1b[0m plain") << u"red plain"_s << 0 << 9;
        QTest::newRow("erase to end") << 120 << seq("hello\x1b[3D\x1b[K") << u"he"_s << 0 << 2;
        // Up to and with the cursor's cell.
        QTest::newRow("erase to start") << 120 << seq("hello\x1b[3D\x1b[1K") << u"   lo"_s << 0 << 2;
        // The cursor stays at column 5 over an empty line. Its position alone adds no spaces to
        // the text.
        QTest::newRow("erase whole line") << 120 << seq("hello\x1b[2K") << QString() << 0 << 5;
        // Sequence positions count from 1 and the cursor from 0, so 10;5 is row 9, column 4.
        QTest::newRow("position") << 120 << seq("\x1b[10;5H") << QString(9, u'\n') << 9 << 4;
        QTest::newRow("position column past margin") << 20 << seq("\x1b[1;500Hx") << QString(19, u' ') + u"x"_s << 0 << 20;
        QTest::newRow("repeat") << 120 << seq("a\x1b[3b") << u"aaaa"_s << 0 << 4;
        QTest::newRow("repeat at column 0 does nothing") << 120 << seq("\x1b[3b") << QString() << 0 << 0;
        QTest::newRow("line feed returns to column 0") << 120 << seq("ab\ncd") << u"ab\ncd"_s << 1 << 2;
        // The cursor goes from 6 back to 2. P removes c and d and pulls ef left, while X in the
        // next case blanks the same cells and leaves ef in place.
        QTest::newRow("delete characters") << 120 << seq("abcdef\x1b[4D\x1b[2P") << u"abef"_s << 0 << 2;
        QTest::newRow("erase characters") << 120 << seq("abcdef\x1b[4D\x1b[2X") << u"ab  ef"_s << 0 << 2;
        QTest::newRow("erase pads") << 120 << seq("ab\x1b[3X") << u"ab   "_s << 0 << 2;
        QTest::newRow("up stops at 0") << 120 << seq("a\nb\x1b[5Ac") << u"ac\nb"_s << 0 << 2;
        QTest::newRow("down adds lines") << 120 << seq("ab\x1b[2Bc") << u"ab\n\n  c"_s << 2 << 3;
        QTest::newRow("right then write") << 120 << seq("a\x1b[3Cb") << u"a   b"_s << 0 << 5;
        QTest::newRow("column absolute") << 120 << seq("abcdef\x1b[3GX") << u"abXdef"_s << 0 << 3;
        QTest::newRow("line absolute") << 120 << seq("ab\x1b[3dX") << u"ab\n\n  X"_s << 2 << 3;
        QTest::newRow("clear below") << 120 << seq("ab\ncd\nef\x1b[2A\x1b[J") << u"ab"_s << 0 << 2;
        // The cursor ends at row 1, column 1. Row 0 is emptied, and cells 0 and 1 of row 1 become
        // spaces because the erase includes the cursor's cell.
        QTest::newRow("clear above") << 120 << seq("ab\ncd\nef\x1b[1A\x1b[1D\x1b[1J") << u"\n  \nef"_s << 1 << 1;
        QTest::newRow("save and restore") << 120 << seq("ab\x1b" "7\ncd\x1b" "8X") << u"abX\ncd"_s << 0 << 3;
        QTest::newRow("unknown escape dropped") << 120 << seq("a\x1bZb") << u"ab"_s << 0 << 2;
        QTest::newRow("bell and shift-in ignored") << 120 << seq("a\x07\x0f\x0e" "b") << u"ab"_s << 0 << 2;
        // The combining mark takes a cell of its own, so a, e and the mark put the cursor at 3.
        QTest::newRow("DEL draws nothing, combining marks are cells") << 120 << u"a\x7f" "e\u0301"_s << u"ae\u0301"_s << 0 << 3;
        // Setting the region moves the cursor to the top left, so b replaces a. In the next case
        // the region is refused, the cursor stays and b follows a.
        QTest::newRow("scroll region homes the cursor") << 120 << seq("a\x1b[1;5rb") << u"b"_s << 0 << 1;
        QTest::newRow("scroll region of one row refused") << 120 << seq("a\x1b[3;3rb") << u"ab"_s << 0 << 2;
        QTest::newRow("index keeps the column") << 120 << seq("ab\x1b" "Dc") << u"ab\n  c"_s << 1 << 3;
        QTest::newRow("reverse index at the top moves the screen down")
            << 120 << seq("ab\ncd\x1b[H\x1bMx") << u"x\nab\ncd"_s << 0 << 1;
        // The region is rows 1 to 2 counted from 0. The line feed at its bottom drops the 2, moves
        // the 3 up and leaves a blank row for X, while 1 and 4 stay where they are.
        QTest::newRow("line feed in a scroll region moves only the region")
            << 120 << seq("1\n2\n3\n4\x1b[2;3r\x1b[3;1H\nX") << u"1\n3\nX\n4"_s << 2 << 1;
        QTest::newRow("up stops at the region's top") << 120 << seq("\x1b[3;6r\x1b[5;1H\x1b[9AX") << u"\n\nX"_s << 2 << 1;
        QTest::newRow("down stops at the region's bottom") << 120 << seq("\x1b[2;4r\x1b[2;1H\x1b[9BX") << u"\n\n\nX"_s << 3 << 1;
        // The cursor is already on row 0, so the move up goes nowhere, but it puts the cursor back
        // from 20 to cell 19. X then replaces the last a instead of wrapping.
        QTest::newRow("a move ends the wait to wrap")
            << 20 << QString(20, u'a') + seq("\x1b[AX") << QString(19, u'a') + u"X"_s << 0 << 20;
        QTest::newRow("bracketed paste mode ignored") << 120 << seq("\x1b[?2004ha") << u"a"_s << 0 << 1;
        // 64 parameter characters are the most a sequence may hold. The 65th, the 2, ends it and
        // is dropped with it, so the 3m after it is printed as plain text.
        QTest::newRow("over-long sequence abandoned")
            << 120 << u"\x1b["_s + QString(64, u'1') + u"23m"_s << u"3m"_s << 0 << 2;
        QTest::newRow("64 parameter characters still read")
            << 120 << u"\x1b["_s + QString(64, u'0') + u"m"_s + u"x"_s << u"x"_s << 0 << 1;
        // One cell, though two UTF-16 units. The splits in rendering() also fall between the two
        // surrogates, so the first half has to be held until the next feed.
        QTest::newRow("astral character") << 120 << u"a\U0001F600b"_s << u"a\U0001F600b"_s << 0 << 3;
        // Bounds of hostile input.
        QTest::newRow("tab past the margin stops at the last column")
            << 20 << seq("\x1b[19G\t\tx") << QString(19, u' ') + u"x"_s << 0 << 20;
        // The tab starts at column 16, and the next stop, 24, lies past the margin, so it stops at
        // the last cell, 20.
        QTest::newRow("tab at a margin not a multiple of 8") << 21 << seq("\x1b[17G\tx") << QString(20, u' ') + u"x"_s << 0 << 21;
        QTest::newRow("tab keeps what it passes over") << 120 << seq("abcdefghij\r\tX") << u"abcdefghXj"_s << 0 << 9;
        QTest::newRow("huge X stays within the columns") << 20 << seq("ab\x1b[99999999999X") << u"ab"_s + QString(18, u' ') << 0 << 2;
        // The move right stops at cell 19, so only one of the five cells asked for is inside the
        // row. Erasing it pads the line to 20 spaces.
        QTest::newRow("X at the last column erases one") << 20 << seq("\x1b[30C\x1b[5X") << QString(20, u' ') << 0 << 19;
        QTest::newRow("huge B stops at the bottom") << 20 << seq("a\x1b[99999999999Bb") << u"a"_s + QString(29, u'\n') + u" b"_s << 29 << 2;
        // The cursor is stopped at 19, so 18 to the left is column 1. A count kept unbounded would
        // leave it far to the right.
        QTest::newRow("huge C stops at the last column") << 20 << seq("a\x1b[99999999999C\x1b[18Db") << u"ab"_s << 0 << 2;
        QTest::newRow("huge G stops at the last column") << 20 << seq("\x1b[99999999999Gx") << QString(19, u' ') + u"x"_s << 0 << 20;
        QTest::newRow("huge H stops at the last row") << 120 << seq("\x1b[99999999999;99999999999H") << QString(29, u'\n') << 29 << 119;
        // The count is cut to the 20 columns: with the first a that makes 21, so one wraps to the
        // next row.
        QTest::newRow("huge repeat stops at the columns") << 20 << seq("a\x1b[99999999999b") << QString(20, u'a') + u"\na"_s << 1 << 1;
        QTest::newRow("huge P") << 120 << seq("abc\x1b[2D\x1b[99999999999P") << u"a"_s << 0 << 1;
        QTest::newRow("negative counts count as 1") << 120 << seq("abc\x1b[-5D") << u"abc"_s << 0 << 2;
    }

    void rendering()
    {
        QFETCH(int, columns);
        QFETCH(QString, input);
        QFETCH(QString, text);
        QFETCH(int, row);
        QFETCH(int, column);
        // Whole, and split at every position: the parser's state carries over.
        for (qsizetype cut = 0; cut <= input.size(); cut += (input.size() > 200 ? 37 : 1)) {
            // A new transcript for each cut, so nothing left by one split can hide a fault in the
            // next. At the first cut the first piece is empty.
            CorvelTerminalTranscript transcript;
            transcript.setColumns(columns);
            transcript.feed(input.left(cut));
            transcript.feed(input.mid(cut));
            QCOMPARE(transcript.renderedText(), text);
            QCOMPARE(transcript.cursorRow(), row);
            QCOMPARE(transcript.cursorColumn(), column);
            // No case here scrolls rows above the screen, so the lines are exactly the screen's
            // rows, blank ones included.
            QCOMPARE(transcript.lines().size(), size_t(transcript.rows()));
        }
    }

    void alternateScreen()
    {
        CorvelTerminalTranscript transcript;
        transcript.feed(u"one\ntwo"_s);
        transcript.feed(u"\x1b[?1049h"_s);
        QVERIFY(transcript.showsAlternateScreen());
        // A blank screen, the cursor at its top left.
        QCOMPARE(transcript.renderedText(), QString());
        QCOMPARE(transcript.cursorRow(), 0);
        QCOMPARE(transcript.cursorColumn(), 0);
        QCOMPARE(transcript.linesAboveScreen(), 0);
        // A second 1049h while the alternate screen shows is ignored. Were it obeyed, the text
        // would be cleared and the saved normal screen replaced.
        transcript.feed(u"full screen\x1b[?1049h more"_s);
        QCOMPARE(transcript.renderedText(), u"full screen more"_s);
        transcript.feed(u"\x1b[?1049l"_s);
        QCOMPARE(transcript.renderedText(), u"one\ntwo"_s);
        QCOMPARE(transcript.cursorRow(), 1);
        QCOMPARE(transcript.cursorColumn(), 3);
        // Leaving again, and 1049 without "?", do nothing.
        transcript.feed(u"\x1b[?1049l\x1b[1049h"_s);
        QCOMPARE(transcript.renderedText(), u"one\ntwo"_s);
        QVERIFY(!transcript.showsAlternateScreen());
    }

    // A new pty size: growing takes lines back from above the screen,
    // shrinking drops blank rows below the cursor before rows leave at the
    // top; the bottom stays where it was, so what the view showed last stays.
    void resizing_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("above");
        QTest::addColumn<int>("cursorRow");
        QTest::addColumn<QString>("firstScreenRow");
        // No newline after 40, so the cursor is on the last line. On 30 rows that leaves 10 lines
        // above the screen and 11 as its first row.
        QString forty;
        for (int i = 1; i <= 40; ++i) {
            forty += QString::number(i) + (i < 40 ? u"\n"_s : QString());
        }
        // Five rows more take five of the ten lines back: 5 stay above, and the screen starts at
        // 6.
        QTest::newRow("grow takes lines back") << forty << 35 << 5 << 34 << u"6"_s;
        QTest::newRow("shrink under a full screen moves rows above") << forty << 20 << 20 << 19 << u"21"_s;
        QTest::newRow("shrink drops blank rows first") << u"a\nb"_s << 10 << 0 << 1 << u"a"_s;
        // Four rows are used and 26 are blank below the cursor. Shrinking to 2 drops the blank
        // ones first, then moves a and b above.
        QTest::newRow("shrink past the blank rows") << u"a\nb\nc\nd"_s << 2 << 2 << 1 << u"c"_s;
        QTest::newRow("grow with nothing above adds blank rows") << u"a\nb"_s << 40 << 0 << 1 << u"a"_s;
    }

    void resizing()
    {
        QFETCH(QString, input);
        QFETCH(int, rows);
        QFETCH(int, above);
        QFETCH(int, cursorRow);
        QFETCH(QString, firstScreenRow);
        CorvelTerminalTranscript transcript;
        transcript.feed(input);
        const QString before = transcript.renderedText();
        transcript.setRows(rows);
        QCOMPARE(transcript.rows(), rows);
        QCOMPARE(transcript.linesAboveScreen(), above);
        QCOMPARE(transcript.cursorRow(), cursorRow);
        // A line holds one UTF-32 code point per cell, hence the conversion from UCS-4.
        const CorvelTerminalTranscript::Line& first = transcript.screenLine(0);
        QCOMPARE(QString::fromUcs4(first.data(), qsizetype(first.size())), firstScreenRow);
        // No line is lost or made up.
        QCOMPARE(transcript.renderedText(), before);
        // The scroll region is the whole new screen.
        QCOMPARE(transcript.scrollTop(), 0);
        QCOMPARE(transcript.scrollBottom(), rows - 1);
    }

    // The normal screen left while a full-screen program ran at another
    // size comes back at the size the pty has now.
    void alternateScreenAcrossAResize()
    {
        CorvelTerminalTranscript transcript;
        for (int i = 1; i <= 40; ++i) {
            transcript.feed(QString::number(i) + u"\n"_s);
        }
        transcript.feed(u"prompt"_s);
        transcript.feed(u"\x1b[?1049h\x1b[Hfull"_s);
        // This resizes the alternate screen while the normal one is put away. The normal one must
        // take the new size too, at the latest when it comes back.
        transcript.setRows(10);
        QCOMPARE(transcript.linesAboveScreen(), 0);
        transcript.feed(u"\x1b[?1049l"_s);
        QCOMPARE(transcript.rows(), 10);
        QCOMPARE(transcript.cursorRow(), 9);
        QCOMPARE(transcript.cursorColumn(), 6);
        QVERIFY(transcript.renderedText().endsWith(u"39\n40\nprompt"_s));
        // 40 numbered lines and the prompt make 41, and the last 10 of them are on the screen.
        QCOMPARE(transcript.linesAboveScreen(), 41 - 10);
    }

    void lineLimit()
    {
        CorvelTerminalTranscript transcript;
        // 2500 line feeds make 2501 lines, the last one empty. The limit keeps 2000 and drops the
        // first 501, which hold 0 to 500, so the text starts at 501.
        for (int i = 0; i < 2500; ++i) {
            transcript.feed(QString::number(i) + u"\n"_s);
        }
        QCOMPARE(int(transcript.lines().size()), 2000);
        QCOMPARE(transcript.linesAboveScreen(), 2000 - transcript.rows());
        QCOMPARE(transcript.cursorRow(), transcript.rows() - 1);
        QCOMPARE(transcript.renderedText().section(u'\n', 0, 0), u"501"_s);
        // Lines above the screen: the whole screen is there, its last row the text's end.
        QCOMPARE(transcript.renderedText().count(u'\n'), 1999);
    }

    void cursorOffset_data()
    {
        QTest::addColumn<QString>("input");
        // The offset counts UTF-16 units in renderedText(), newlines included, whereas
        // cursorColumn() counts cells. An astral character is therefore two here and one there.
        QTest::addColumn<qsizetype>("offset");
        QTest::newRow("reset screen") << QString() << qsizetype(0);
        QTest::newRow("second line") << u"ab\nc"_s << qsizetype(4);
        QTest::newRow("astral counts two") << u"\U0001F600x"_s << qsizetype(3);
        // The cursor is at column 7, but the line has only two characters, so the offset stops at
        // the line's end.
        QTest::newRow("past the line end") << u"ab\x1b[5C"_s << qsizetype(2);
        QTest::newRow("astral row above") << u"\U0001F600\nx"_s << qsizetype(4);
    }

    void cursorOffset()
    {
        QFETCH(QString, input);
        QFETCH(qsizetype, offset);
        CorvelTerminalTranscript transcript;
        transcript.feed(input);
        QCOMPARE(transcript.cursorOffset(), offset);
        QVERIFY(transcript.cursorOffset() <= transcript.renderedText().size());
    }

    void resetKeepsColumns()
    {
        CorvelTerminalTranscript transcript;
        transcript.setColumns(40);
        // Leaves everything reset() must undo: line drawing on, the alternate screen showing, a
        // cursor saved and a sequence cut off in its parameters.
        transcript.feed(u"abc\x1b(0\x1b[?1049h\x1b" "7\x1b[12"_s);
        transcript.reset();
        QCOMPARE(transcript.renderedText(), QString());
        QCOMPARE(transcript.columns(), 40);
        QVERIFY(!transcript.usesLineDrawing());
        QVERIFY(!transcript.showsAlternateScreen());
        QCOMPARE(transcript.parserState(), CorvelTerminalTranscript::ParserState::normal);
        // The q has to print as a letter, neither as a line nor as the end of the cut-off
        // sequence. Restoring then goes to the top left, where x replaces it.
        transcript.feed(u"q\x1b" "8x"_s);
        QCOMPARE(transcript.renderedText(), u"x"_s);
    }
};

// The class is declared in a .cpp file, so its generated moc code has to be included after it, as
// below.
CORVEL_TEST_CLASS(TestTerminalTranscript)
#include "tst_terminal_transcript.moc"
