// The terminal's views and their rules without a shell: the bytes keys
// send, the keys the view keeps from the window, paste and copy, the cells
// of a content size, the console's column widths and divider, drawing once
// per event-loop turn, following the end, the output limit, and the text
// typed into shells.
#include "CorvelRunController.h"
#include "CorvelShellText.h"
#include "CorvelTerminalController.h"
#include "CorvelTerminalSurfaces.h"
#include "CorvelTest.h"
#include "TerminalTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

class TestTerminalViews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keyBytes_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        const int none = Qt::NoModifier;
        const int ctrl = Qt::ControlModifier;
        QTest::newRow("letter") << int(Qt::Key_A) << none << u"a"_s << QByteArray("a");
        QTest::newRow("composed é") << int(Qt::Key_Eacute) << none << u"é"_s << QByteArray("\xc3\xa9");
        QTest::newRow("Return") << int(Qt::Key_Return) << none << u"\r"_s << QByteArray("\r");
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << u"\r"_s << QByteArray("\r");
        QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << ctrl << QString() << QByteArray("\r");
        QTest::newRow("Tab") << int(Qt::Key_Tab) << none << u"\t"_s << QByteArray("\t");
        QTest::newRow("Shift+Tab is Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << QString() << QByteArray("\t");
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << none << u"\b"_s << QByteArray("\x7f");
        QTest::newRow("forward Delete") << int(Qt::Key_Delete) << none << u"\x7f"_s << QByteArray("\x7f");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << none << u"\x1b"_s << QByteArray("\x1b");
        QTest::newRow("Up") << int(Qt::Key_Up) << none << QString() << QByteArray("\x1b[A");
        QTest::newRow("Down") << int(Qt::Key_Down) << none << QString() << QByteArray("\x1b[B");
        QTest::newRow("Right") << int(Qt::Key_Right) << none << QString() << QByteArray("\x1b[C");
        QTest::newRow("Ctrl+Left") << int(Qt::Key_Left) << ctrl << QString() << QByteArray("\x1b[D");
        QTest::newRow("Ctrl+C") << int(Qt::Key_C) << ctrl << u"\x03"_s << QByteArray("\x03");
        QTest::newRow("Ctrl+D") << int(Qt::Key_D) << ctrl << u"\x04"_s << QByteArray("\x04");
        QTest::newRow("Ctrl+[") << int(Qt::Key_BracketLeft) << ctrl << QString() << QByteArray("\x1b");
        QTest::newRow("Ctrl+Space") << int(Qt::Key_Space) << ctrl << QString() << QByteArray(1, '\0');
        QTest::newRow("Ctrl+]") << int(Qt::Key_BracketRight) << ctrl << QString() << QByteArray("\x1d");
        QTest::newRow("Ctrl+/ is Ctrl+_") << int(Qt::Key_Slash) << ctrl << QString() << QByteArray("\x1f");
        // What makes no control character is the window's.
        QTest::newRow("Ctrl+Shift+O is the window's") << int(Qt::Key_O) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                                      << QString() << QByteArray();
        QTest::newRow("Ctrl+Alt+O is the window's") << int(Qt::Key_O) << int(Qt::ControlModifier | Qt::AltModifier)
                                                    << QString() << QByteArray();
        QTest::newRow("Ctrl+, is the window's") << int(Qt::Key_Comma) << ctrl << QString() << QByteArray();
        QTest::newRow("Ctrl+. is the window's") << int(Qt::Key_Period) << ctrl << QString() << QByteArray();
        QTest::newRow("Ctrl+2 is the window's") << int(Qt::Key_2) << ctrl << QString() << QByteArray();
        QTest::newRow("Alt+Left is the window's") << int(Qt::Key_Left) << int(Qt::AltModifier) << QString() << QByteArray();
        QTest::newRow("Alt+J is the window's") << int(Qt::Key_J) << int(Qt::AltModifier) << u"j"_s << QByteArray();
        QTest::newRow("Meta+R is the window's") << int(Qt::Key_R) << int(Qt::MetaModifier) << u"r"_s << QByteArray();
        QTest::newRow("Ctrl+Shift+C is the view's") << int(Qt::Key_C) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                                    << QString() << QByteArray();
        QTest::newRow("Shift+Insert is the view's") << int(Qt::Key_Insert) << int(Qt::ShiftModifier) << QString() << QByteArray();
        QTest::newRow("Home sends nothing") << int(Qt::Key_Home) << none << QString() << QByteArray();
        QTest::newRow("F5 sends nothing") << int(Qt::Key_F5) << ctrl << QString() << QByteArray();
    }

    void keyBytes()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(CorvelTerminalTextView::bytesForKey(key, Qt::KeyboardModifiers(modifiers), text), bytes);
    }

    // Ctrl+W reaches the shell, not the window's action on the same keys;
    // Ctrl+Shift+C copies and Ctrl+Shift+V pastes both lines as one chunk.
    void keysGoToTheShellBeforeTheWindow()
    {
        QWidget window;
        auto* view = new CorvelTerminalTextView(&window);
        QList<QByteArray> sent;
        view->onInput = [&](const QByteArray& bytes) { sent.append(bytes); };
        auto* close = new QAction(&window);
        close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
        window.addAction(close);
        QSignalSpy triggered(close, &QAction::triggered);
        auto* refresh = new QAction(&window);
        refresh->setShortcut(QKeySequence(Qt::Key_F5));
        window.addAction(refresh);
        QSignalSpy refreshed(refresh, &QAction::triggered);
        window.show();
        window.activateWindow();
        QVERIFY(CorvelTest::waitForWindowActive(&window));
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());

        auto* goToFile = new QAction(&window);
        goToFile->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
        window.addAction(goToFile);
        QSignalSpy palette(goToFile, &QAction::triggered);

        QTest::keyClick(view, Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(sent, QList<QByteArray>{QByteArray("\x17")});
        QCOMPARE(triggered.count(), 0);
        // A key the shell has no use for is the window's.
        QTest::keyClick(view, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(palette.count(), 1);
        QCOMPARE(sent.size(), 1);
        // A key without bytes leaves the window's shortcut alone.
        QTest::keyClick(view, Qt::Key_F5);
        QCOMPARE(refreshed.count(), 1);
        QCOMPARE(sent.size(), 1);

        view->setPlainText(u"alpha beta"_s);
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(view->textCursor().selectedText(), u"alpha beta"_s);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QApplication::clipboard()->text(), u"alpha beta"_s);
        QApplication::clipboard()->setText(u"one\ntwo"_s);
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(view, Qt::Key_Insert, Qt::ShiftModifier);
        QCOMPARE(sent.mid(1), (QList<QByteArray>{QByteArray("one\ntwo"), QByteArray("one\ntwo")}));
        // Tab stays in the view and goes to the shell.
        QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(view->hasFocus());
        QCOMPARE(sent.last(), QByteArray("\t"));
        // Nothing typed changed the text.
        QCOMPARE(view->toPlainText(), u"alpha beta"_s);
    }

    // A click without dragging puts the caret back on the terminal cursor;
    // a drag keeps its selection.
    void clickReturnsToTheTerminalCursor()
    {
        CorvelTerminalTextView view;
        view.resize(400, 200);
        view.setPlainText(u"first line\nsecond line\nprompt> ls"_s);
        view.terminalCursorOffset = 33;
        view.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&view));
        const QPoint start = view.cursorRect(QTextCursor(view.document()->findBlockByNumber(0))).center();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, start);
        QCOMPARE(view.textCursor().position(), 33);
        QVERIFY(!view.textCursor().hasSelection());
        QTextCursor end(view.document()->findBlockByNumber(1));
        end.movePosition(QTextCursor::EndOfBlock);
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, start);
        QTest::mouseMove(view.viewport(), view.cursorRect(end).center());
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, view.cursorRect(end).center());
        QVERIFY(view.textCursor().hasSelection());
        QVERIFY(view.textCursor().selectedText().endsWith(u"second line"_s));
    }

    void cells_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("height");
        QTest::addColumn<qreal>("characterWidth");
        QTest::addColumn<qreal>("lineHeight");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        // Whole cells of the text area: a row or column cut at the edge is not one the view shows.
        QTest::newRow("800 wide") << 800.0 << 400.0 << 6.3 << 13.0 << 126 << 30;
        QTest::newRow("a row short of whole") << 800.0 << 389.9 << 6.3 << 13.0 << 126 << 29;
        // The text view shows a last line only with room below it.
        QTest::newRow("an exact multiple of the line") << 630.0 << 390.0 << 6.3 << 13.0 << 100 << 29;
        QTest::newRow("narrow and low") << 100.0 << 30.0 << 6.3 << 13.0 << 15 << 2;
        QTest::newRow("less than one cell is one") << 3.0 << 3.0 << 6.3 << 13.0 << 1 << 1;
    }

    void cells()
    {
        QFETCH(qreal, width);
        QFETCH(qreal, height);
        QFETCH(qreal, characterWidth);
        QFETCH(qreal, lineHeight);
        QFETCH(int, columns);
        QFETCH(int, rows);
        const auto size = CorvelInteractiveTerminalView::cellsFor(width, height, characterWidth, lineHeight);
        QCOMPARE(size.columns, columns);
        QCOMPARE(size.rows, rows);
    }

    // Output arriving in many pieces within one turn is drawn once; new
    // output is followed at the end but not when the user scrolled up; a
    // selection inside the new text stays.
    void drawsOncePerTurnAndFollowsTheEnd()
    {
        TerminalFixture fixture;
        CorvelInteractiveTerminalView view(*fixture.model, CorvelResultsSurface::terminal, CorvelInk{});
        view.resize(600, 200);
        view.show();
        QCoreApplication::processEvents();
        const int before = view.renderCount();
        for (int i = 0; i < 100; ++i) {
            fixture.sessions().appendTerminalOutput(u"line "_s + QString::number(i) + u"\r\n"_s, CorvelResultsSurface::terminal);
        }
        QCOMPARE(view.renderCount(), before);
        QTRY_COMPARE(view.renderCount(), before + 1);
        QCoreApplication::processEvents();
        QCOMPARE(view.renderCount(), before + 1);
        QScrollBar* vertical = view.textView()->verticalScrollBar();
        QVERIFY(vertical->maximum() > 10);
        QCOMPARE(vertical->value(), vertical->maximum());
        QCOMPARE(view.textView()->textCursor().position(), int(view.textView()->toPlainText().size()));

        // Scrolled up: new output leaves the view where it is, and the
        // selection made meanwhile stays.
        vertical->setValue(0);
        QTextCursor selection(view.textView()->document());
        selection.setPosition(0);
        selection.setPosition(6, QTextCursor::KeepAnchor);
        view.textView()->setTextCursor(selection);
        fixture.sessions().appendTerminalOutput(u"more\r\n"_s, CorvelResultsSurface::terminal);
        QTRY_VERIFY(view.textView()->toPlainText().contains(u"more"_s));
        QCOMPARE(vertical->value(), 0);
        QCOMPARE(view.textView()->textCursor().selectedText(), u"line 0"_s);

        // Back at the end: followed again.
        vertical->setValue(vertical->maximum());
        fixture.sessions().appendTerminalOutput(u"last\r\n"_s, CorvelResultsSurface::terminal);
        QTRY_VERIFY(view.textView()->toPlainText().contains(u"last"_s));
        QCOMPARE(vertical->value(), vertical->maximum());
        // A surface without a session sends no size.
        QVERIFY(!view.pendingSize());
        QCOMPARE(view.lastSize().columns, 0);
    }

    // Soft wrap follows the model: long lines wrap at the view's width with
    // no horizontal scroller; without it the scroller comes back at the left edge.
    void softWrapFollowsTheModel()
    {
        TerminalFixture fixture;
        CorvelInteractiveTerminalView view(*fixture.model, CorvelResultsSurface::terminal, CorvelInk{});
        view.resize(300, 200);
        view.show();
        fixture.sessions().appendTerminalOutput(QString(200, u'w') + u"\r\n"_s, CorvelResultsSurface::terminal);
        fixture.model->runs().setSoftWrapOutput(true);
        QTRY_VERIFY(view.textView()->toPlainText().startsWith(u"www"_s));
        QCOMPARE(view.textView()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(view.textView()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QTRY_VERIFY(view.textView()->document()->firstBlock().layout()->lineCount() > 1);
        fixture.model->runs().setSoftWrapOutput(false);
        QTRY_COMPARE(view.textView()->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(view.textView()->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        QTRY_VERIFY(view.textView()->horizontalScrollBar()->maximum() > 0);
        QCOMPARE(view.textView()->horizontalScrollBar()->value(), 0);
        QTRY_COMPARE(view.textView()->document()->firstBlock().layout()->lineCount(), 1);
        // Typing reaches the view once it is shown.
        QTRY_VERIFY(view.textView()->hasFocus());
    }

    // Past 524,288 UTF-8 bytes the output keeps its last 393,216 characters
    // (grapheme clusters): an accented letter of two scalars counts once.
    void outputLimit()
    {
        const QString cluster = u"e\u0301"_s;  // two code units, three UTF-8 bytes, one character
        QString output;
        for (int i = 0; i < 200000; ++i) {
            output += cluster;
        }
        // Fewer characters than are kept: all of them stay.
        const QString text = u"head"_s + output;
        QCOMPARE(CorvelWorkspaceTerminalSessions::boundedOutput(text, 600000), text);
        output.clear();
        for (int i = 0; i < 400000; ++i) {
            output += cluster;
        }
        const QString bounded = CorvelWorkspaceTerminalSessions::boundedOutput(output, 1200000);
        QCOMPARE(bounded.size(), 2 * 393216);
        QVERIFY(bounded.startsWith(cluster));
        QCOMPARE(CorvelWorkspaceTerminalSessions::boundedOutput(u"small"_s, 5), u"small"_s);

        TerminalFixture fixture;
        const QString chunk(100000, u'x');
        for (int i = 0; i < 6; ++i) {
            fixture.sessions().appendTerminalOutput(chunk, CorvelResultsSurface::terminal);
        }
        QCOMPARE(fixture.model->terminals().terminalOutput(CorvelResultsSurface::terminal).size(), 393216);
    }

    // The tail kept is the one grapheme clusters give, whatever the text
    // holds at the cut: each row puts `beforeCut` right before the last
    // 393,216 clusters (the plain-text count stops where it cannot be sure).
    void outputLimitCutsBetweenClusters_data()
    {
        QTest::addColumn<QString>("beforeCut");
        QTest::addColumn<QString>("unit");  // repeated to make the kept tail
        QTest::addColumn<int>("clusters");  // in one unit
        QTest::newRow("plain") << u"abc"_s << u"x"_s << 1;
        QTest::newRow("CR before the cut, LF after") << u"ab\r"_s << u"\n"_s << 1;
        QTest::newRow("CR LF lines") << u"ab"_s << u"l\r\n"_s << 2;
        QTest::newRow("longer CR LF lines") << u"ab"_s << u"a line of text\r\n"_s << 15;
        QTest::newRow("CR LF lines, CR before the cut") << u"ab\r"_s << u"\na line"_s << 7;
        QTest::newRow("a mark right after the cut") << u"ab"_s << u"\u0301x"_s << 1;
        QTest::newRow("accented tail") << u"ab"_s << u"e\u0301"_s << 1;
        QTest::newRow("a prepended sign before the cut") << u"ab\u0600"_s << u"x"_s << 1;
        QTest::newRow("emoji") << u"ab"_s << u"\U0001F600"_s << 1;
        QTest::newRow("Latin-1") << u"\u00e9"_s << u"\u00fc"_s << 1;
    }
    void outputLimitCutsBetweenClusters()
    {
        QFETCH(QString, beforeCut);
        QFETCH(QString, unit);
        QFETCH(int, clusters);
        const qsizetype keep = CorvelWorkspaceTerminalSessions::kOutputKeepCharacters;
        // Padded past the 524,288 bytes that start the cut.
        const QString output = QString(200000, u'h') + beforeCut + unit.repeated(keep / clusters);
        // What the boundary finder keeps: the last 393,216 clusters.
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, output);
        graphemes.toEnd();
        qsizetype position = output.size();
        for (qsizetype kept = 0; kept < keep; ++kept)
            position = graphemes.toPreviousBoundary();
        QVERIFY(position > 0);
        QCOMPARE(CorvelWorkspaceTerminalSessions::boundedOutput(output, output.toUtf8().size()), output.sliced(position));
    }

    void quoting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << u"/home/me/.venv"_s << u"'/home/me/.venv'"_s;
        QTest::newRow("space and dollar") << u"a b$c"_s << u"'a b$c'"_s;
        QTest::newRow("single quote") << u"it's"_s << u"'it'\\''s'"_s;
        QTest::newRow("empty") << QString() << u"''"_s;
    }

    void quoting()
    {
        QFETCH(QString, text);
        QFETCH(QString, quoted);
        QCOMPARE(CorvelShellText::quoted(text), quoted);
    }

    // Names that are not identifiers, and control characters anywhere, are
    // never typed: the whole line is refused with one line naming the variable.
    void environmentAssignments_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("typable");
        QTest::newRow("identifier") << u"DEBUG_LEVEL2"_s << u"x y'z"_s << true;
        QTest::newRow("underscore first") << u"_X"_s << QString() << true;
        QTest::newRow("command in the name") << u"X=1; rm -rf ~; Y"_s << u"1"_s << false;
        QTest::newRow("digit first") << u"1X"_s << u"1"_s << false;
        QTest::newRow("empty name") << QString() << u"1"_s << false;
        QTest::newRow("non-ASCII letter") << u"ÄX"_s << u"1"_s << false;
        QTest::newRow("ESC in the value") << u"X"_s << u"a\x1b[201~b"_s << false;
        QTest::newRow("line break in the value") << u"X"_s << u"a\nrm"_s << false;
        QTest::newRow("C1 control in the value") << u"X"_s << u"a\u009bb"_s << false;
    }

    void environmentAssignmentsAreSortedByName()
    {
        const auto line = CorvelShellText::environmentAssignments({{u"B"_s, u"x y"_s}, {u"A"_s, u"1"_s}});
        QCOMPARE(line.value_or(QString()), u"A='1' B='x y'"_s);
    }

    void environmentAssignments()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(bool, typable);
        QCOMPARE(CorvelShellText::isTypableVariable(name, value), typable);
        const QMap<QString, QString> variables{{u"A"_s, u"1"_s}, {name, value}};
        const auto line = CorvelShellText::environmentAssignments(variables);
        QCOMPARE(bool(line), typable);
        if (typable) {
            QVERIFY(line->contains(name + u"="_s + CorvelShellText::quoted(value)));
        } else {
            QVERIFY(line.error().endsWith(u'\n'));
            QCOMPARE(line.error().count(u'\n'), 1);
            QVERIFY(!line.error().contains(QChar(0x1b)));
            QVERIFY(line.error().contains(u"environment variable"_s));
        }
    }
};

CORVEL_TEST_CLASS(TestTerminalViews)
#include "tst_terminal_views.moc"
