// Typing, pairing, indentation, several carets, completion and the selection
// commands of the code text view, driven by key and mouse events.
#include "CorvelTest.h"
#include "CorvelTestPixels.h"

#include "CorvelCompletionScrollBarStyle.h"
#include "CorvelLayoutAttributes.h"
#include "CorvelNativeCodeTextView.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QListView>
#include <QSignalSpy>
#include <QCompleter>
#include <QStringListModel>
#include <QTest>
#include <QScrollBar>
#include <QTextBlock>

#include <array>
#include <functional>

namespace {

using Range = CorvelTextRange;

// A view of 600 × 300 on screen (offscreen), holding `text` with the caret at `caret`.
std::unique_ptr<CorvelNativeCodeTextView> makeView(const QString& language, const QString& text, int caret = -1)
{
    auto view = std::make_unique<CorvelNativeCodeTextView>();
    view->setLanguage(*CorvelNativeLanguage::fromRawValue(language));
    view->resize(600, 300);
    view->loadText(text);
    view->setSelectedRange({caret < 0 ? int(text.size()) : caret, 0});
    view->show();
    return view;
}

void type(QWidget* view, const QString& text)
{
    QTest::keyClicks(view, text);
}

// Where the caret for `position` is drawn, in viewport coordinates.
QPoint pointOf(CorvelNativeCodeTextView* view, int position)
{
    QTextCursor cursor(view->document());
    cursor.setPosition(position);
    return view->cursorRect(cursor).center();
}

}  // namespace

class TestCodeTextView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void returnIndents_data();
    void returnIndents();
    void typing_data();
    void typing();
    void pythonDedent_data();
    void pythonDedent();
    void tabAndBacktab();
    void deleteBackward_data();
    void deleteBackward();
    void groupedEditUndoRedo();
    void altClickCaretsTypeAndUndoAsOne();
    void carets_data();
    void carets();
    void deleteWithCaretAtEndOfSelectionDeletesOnce();
    void navigationKeyDropsExtraCarets();
    void occurrences();
    void extendAndShrink();
    void controlSpace();
    void completion();
    void completionReplacesTheWordTail();
    void completionListPaintsOnce();
    void completionListFitsItsWidestWord_data();
    void completionListFitsItsWidestWord();
    void completionListScrollBar();
    void completionRowsLookAsTheCompletersOwn_data();
    void completionRowsLookAsTheCompletersOwn();
    void lineEndingsRoundTrip();
    void readOnlyRefusesGroupedEdit();
    void fontChangeLaysOutOnce();
    void loadedTextGetsItsScrollRange_data();
    void loadedTextGetsItsScrollRange();
    void loadedTextLeavesTheViewAsSetPlainTextDoes_data();
    void loadedTextLeavesTheViewAsSetPlainTextDoes();
    void theShownScreenKeepsItsGlyphsUntilPainted();
    void keptGlyphsPaintWhatChangedBeforeThePaint_data();
    void keptGlyphsPaintWhatChangedBeforeThePaint();
};

void TestCodeTextView::returnIndents_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("caretAfter");

    QTest::newRow("keeps indent") << "python" << "    if x" << 8 << "    if x\n    " << 13;
    QTest::newRow("colon indents") << "python" << "    if x:" << 9 << "    if x:\n        " << 18;
    QTest::newRow("tab indent kept, spaces added") << "python" << "\tif x:" << 6 << "\tif x:\n\t    " << 12;
    QTest::newRow("between parentheses") << "python" << "foo()" << 4 << "foo(\n    \n)" << 9;
    QTest::newRow("kinds need not match") << "plainText" << "[}" << 1 << "[\n\n}" << 2;
    QTest::newRow("between html tags") << "html" << "<div class=\"a\"></div>" << 15
                                       << "<div class=\"a\">\n    \n</div>" << 20;
    QTest::newRow("void element does not expand") << "html" << "<br></br>" << 4 << "<br>\n</br>" << 5;
    QTest::newRow("tag case differs") << "html" << "<DIV></div>" << 5 << "<DIV>\n    \n</div>" << 10;
    QTest::newRow("markdown bullet continues") << "markdown" << "- word" << 6 << "- word\n- " << 9;
    QTest::newRow("markdown empty item ends the list") << "markdown" << "- word\n- " << 9 << "- word\n" << 7;
    QTest::newRow("markdown number counts up") << "markdown" << "3. three" << 8 << "3. three\n4. " << 12;
}

void TestCodeTextView::returnIndents()
{
    QFETCH(QString, language);
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, result);
    QFETCH(int, caretAfter);
    auto view = makeView(language, text, caret);
    QTest::keyClick(view.get(), Qt::Key_Return);
    QCOMPARE(view->string(), result);
    QCOMPARE(view->selectedRange(), (Range{caretAfter, 0}));
}

void TestCodeTextView::typing_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("location");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("selectionLocation");
    QTest::addColumn<int>("selectionLength");

    QTest::newRow("wrap selection") << "python" << "abc" << 0 << 3 << "(" << "(abc)" << 1 << 3;
    QTest::newRow("pair at caret") << "python" << "" << 0 << 0 << "[" << "[]" << 1 << 0;
    QTest::newRow("type over") << "python" << "f()" << 2 << 0 << ")" << "f()" << 3 << 0;
    QTest::newRow("escaped quote alone") << "python" << "\\" << 1 << 0 << "\"" << "\\\"" << 2 << 0;
    QTest::newRow("apostrophe at start paired") << "python" << "" << 0 << 0 << "'" << "''" << 1 << 0;
    QTest::newRow("html closing tag") << "html" << "<p class=\"a\"" << 12 << 0 << ">" << "<p class=\"a\"></p>" << 13
                                      << 0;
    QTest::newRow("html void element") << "html" << "<img" << 4 << 0 << ">" << "<img>" << 5 << 0;
    QTest::newRow("plain character") << "plainText" << "a" << 1 << 0 << "b" << "ab" << 2 << 0;
}

void TestCodeTextView::typing()
{
    QFETCH(QString, language);
    QFETCH(QString, text);
    QFETCH(int, location);
    QFETCH(int, length);
    QFETCH(QString, typed);
    QFETCH(QString, result);
    QFETCH(int, selectionLocation);
    QFETCH(int, selectionLength);
    auto view = makeView(language, text);
    view->setSelectedRange({location, length});
    type(view.get(), typed);
    QCOMPARE(view->string(), result);
    QCOMPARE(view->selectedRange(), (Range{selectionLocation, selectionLength}));
}

void TestCodeTextView::pythonDedent_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    QTest::newRow("else") << "if x:\n    pass\n    else" << "if x:\n    pass\nelse:";
    QTest::newRow("elif") << "if x:\n    pass\n    elif y" << "if x:\n    pass\nelif y:";
    QTest::newRow("other indent above") << "if x:\n        pass\n    else" << "if x:\n        pass\n    else:";
    QTest::newRow("no indent") << "if x:\n    pass\nelse" << "if x:\n    pass\nelse:";
    QTest::newRow("other word") << "if x:\n    pass\n    elsewhere" << "if x:\n    pass\n    elsewhere:";
}

void TestCodeTextView::pythonDedent()
{
    QFETCH(QString, text);
    QFETCH(QString, result);
    auto view = makeView(QStringLiteral("python"), text);
    type(view.get(), QStringLiteral(":"));
    QCOMPARE(view->string(), result);
    QCOMPARE(view->selectedRange(), (Range{int(result.size()), 0}));
}

void TestCodeTextView::tabAndBacktab()
{
    auto view = makeView(QStringLiteral("python"), QStringLiteral("abcde"), 5);
    QTest::keyClick(view.get(), Qt::Key_Tab);
    QCOMPARE(view->string(), QStringLiteral("abcde   "));  // column 5: 3 spaces
    view->loadText(QStringLiteral("abcdefgh"));
    view->setSelectedRange({8, 0});
    QTest::keyClick(view.get(), Qt::Key_Tab);
    QCOMPARE(view->string(), QStringLiteral("abcdefgh    "));

    view->loadText(QStringLiteral("a\nb\n\nc\nd"));
    view->setSelectedRange({2, 4});  // lines 2 to 4, the empty one between
    QTest::keyClick(view.get(), Qt::Key_Tab);
    QCOMPARE(view->string(), QStringLiteral("a\n    b\n\n    c\nd"));
    QCOMPARE(view->selectedRange(), (Range{2, 13}));  // the lines whole, terminator included
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    QCoreApplication::processEvents();
    QCOMPARE(view->string(), QStringLiteral("a\nb\n\nc\nd"));
    QCOMPARE(view->selectedRange(), (Range{2, 4}));  // the selection before the edit

    view->loadText(QStringLiteral("\tx\n      y\n  z\n"));
    view->setSelectedRange({0, 13});
    QTest::keyClick(view.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(view->string(), QStringLiteral("x\n  y\nz\n"));
    view->loadText(QString());
    QTest::keyClick(view.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(view->string(), QString());
}

void TestCodeTextView::deleteBackward_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("result");
    QTest::newRow("empty pair") << "()" << 1 << "";
    QTest::newRow("different kinds") << "(]" << 1 << "]";
    QTest::newRow("at start") << "()" << 0 << "()";
    QTest::newRow("plain") << "ab" << 2 << "a";
}

void TestCodeTextView::deleteBackward()
{
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, result);
    auto view = makeView(QStringLiteral("python"), text, caret);
    QTest::keyClick(view.get(), Qt::Key_Backspace);
    QCOMPARE(view->string(), result);
}

void TestCodeTextView::groupedEditUndoRedo()
{
    auto view = makeView(QStringLiteral("plainText"), QStringLiteral("a b c"), 0);
    view->applySelectionRanges({{0, 0}, {2, 0}, {4, 0}});
    view->applySelectionReplacements({{{0, 1}, QStringLiteral("xx"), 2, 0},
                                      {{2, 1}, QStringLiteral("yy"), 2, 0},
                                      {{4, 1}, QStringLiteral("zz"), 2, 0}});
    QCOMPARE(view->string(), QStringLiteral("xx yy zz"));
    QCOMPARE(view->effectiveSelectionRanges(), (QList<Range>{{2, 0}, {5, 0}, {8, 0}}));
    for (int round = 0; round < 2; ++round) {
        view->undo();
        QCoreApplication::processEvents();
        QCOMPARE(view->string(), QStringLiteral("a b c"));
        QCOMPARE(view->effectiveSelectionRanges(), (QList<Range>{{0, 0}, {2, 0}, {4, 0}}));
        view->redo();
        QCoreApplication::processEvents();
        QCOMPARE(view->string(), QStringLiteral("xx yy zz"));
        QCOMPARE(view->effectiveSelectionRanges(), (QList<Range>{{2, 0}, {5, 0}, {8, 0}}));
    }
}

void TestCodeTextView::altClickCaretsTypeAndUndoAsOne()
{
    auto view = makeView(QStringLiteral("plainText"), QStringLiteral("aaaa\nbbbb\ncccc"), 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::AltModifier, pointOf(view.get(), 7));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, pointOf(view.get(), 12));
    QCOMPARE(view->virtualSelections(), (QList<Range>{{0, 0}, {7, 0}, {12, 0}}));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::AltModifier, pointOf(view.get(), 7));  // already there
    QCOMPARE(view->virtualSelections().size(), 3);
    // The extra carets are drawn at their places in the caret colour (the
    // native caret blinks and is left out); the text between them is not.
    const QColor caretColour(255, 0, 255);
    view->setInsertionPointColor(caretColour);
    const QImage frame = view->viewport()->grab().toImage();
    const int native = view->textCursor().position();
    int drawn = 0;
    for (const Range& caret : view->virtualSelections()) {
        if (caret.location == native) {
            continue;
        }
        QTextCursor cursor(view->document());
        cursor.setPosition(caret.location);
        const QRect r = view->cursorRect(cursor);
        const QColor at = pixelAt(frame, view->viewport(), view->viewport(), QPointF(r.left(), r.center().y()));
        QVERIFY2(sameColour(at, caretColour), qPrintable(describe(at)));
        ++drawn;
    }
    QCOMPARE(drawn, 2);
    const QPoint between = pointOf(view.get(), 2);
    QVERIFY(!sameColour(pixelAt(frame, view->viewport(), view->viewport(), between), caretColour, 60));

    type(view.get(), QStringLiteral("x"));
    QCOMPARE(view->string(), QStringLiteral("xaaaa\nbbxbb\nccxcc"));
    view->undo();
    QCOMPARE(view->string(), QStringLiteral("aaaa\nbbbb\ncccc"));

    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(view.get(), 3));
    QVERIFY(view->virtualSelections().isEmpty());
}

void TestCodeTextView::carets_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<Range>>("carets");
    QTest::addColumn<int>("key");  // a Qt key, or a character when below 0 (its negation)
    QTest::addColumn<QString>("result");

    QTest::newRow("return after colons")
        << "python" << "if a:\nif b:\n  if c:" << QList<Range>{{5, 0}, {11, 0}, {19, 0}} << int(Qt::Key_Return)
        << "if a:\n    \nif b:\n    \n  if c:\n      ";
    QTest::newRow("all followed by a parenthesis: moved over")
        << "plainText" << "()\n()\n()" << QList<Range>{{1, 0}, {4, 0}, {7, 0}} << -int(')') << "()\n()\n()";
    QTest::newRow("not all followed: inserted")
        << "plainText" << "()\n()\n(" << QList<Range>{{1, 0}, {4, 0}, {7, 0}} << -int(')') << "())\n())\n()";
    QTest::newRow("quote after backslash paired")
        << "plainText" << "\\\n\\" << QList<Range>{{1, 0}, {3, 0}} << -int('"') << "\\\"\"\n\\\"\"";
    QTest::newRow("delete at 0 and 5") << "plainText" << "abcdef" << QList<Range>{{0, 0}, {5, 0}}
                                       << int(Qt::Key_Backspace) << "abcdf";
    QTest::newRow("delete between parentheses deletes one")
        << "plainText" << "()x" << QList<Range>{{1, 0}, {3, 0}} << int(Qt::Key_Backspace) << ")";
    QTest::newRow("two carets in one empty markdown item")
        << "markdown" << "- " << QList<Range>{{1, 0}, {2, 0}} << int(Qt::Key_Return) << "\n";
    QTest::newRow("tab at carets") << "plainText" << "a\nabcde" << QList<Range>{{1, 0}, {7, 0}} << int(Qt::Key_Tab)
                                   << "a   \nabcde   ";
}

void TestCodeTextView::carets()
{
    QFETCH(QString, language);
    QFETCH(QString, text);
    QFETCH(QList<Range>, carets);
    QFETCH(int, key);
    QFETCH(QString, result);
    auto view = makeView(language, text, 0);
    view->applySelectionRanges(carets);
    if (key < 0) {
        type(view.get(), QString(QChar(-key)));
    } else {
        QTest::keyClick(view.get(), Qt::Key(key));
    }
    QCOMPARE(view->string(), result);
    view->undo();
    QCoreApplication::processEvents();
    QCOMPARE(view->string(), text);  // one undo step
}

void TestCodeTextView::deleteWithCaretAtEndOfSelectionDeletesOnce()
{
    auto view = makeView(QStringLiteral("plainText"), QStringLiteral("0123456789"), 0);
    view->applySelectionRanges({{2, 3}, {5, 0}, {8, 0}});
    QTest::keyClick(view.get(), Qt::Key_Backspace);
    QCOMPARE(view->string(), QStringLiteral("0156789").remove(4, 1));  // "01" + "567" - the 7 + "89"
    QCOMPARE(view->effectiveSelectionRanges(), (QList<Range>{{2, 0}, {4, 0}}));
}

void TestCodeTextView::navigationKeyDropsExtraCarets()
{
    auto view = makeView(QStringLiteral("plainText"), QStringLiteral("abc\ndef"), 0);
    view->applySelectionRanges({{0, 0}, {4, 0}, {6, 0}});
    QCOMPARE(view->virtualSelections().size(), 3);
    QTest::keyClick(view.get(), Qt::Key_Escape);
    QVERIFY(view->virtualSelections().isEmpty());
    QCOMPARE(view->selectedRange(), (Range{0, 0}));
}

void TestCodeTextView::occurrences()
{
    const QString text = QStringLiteral("count = 1\ncount += count\n");
    auto view = makeView(QStringLiteral("python"), text, 2);
    view->selectNextOccurrence();
    QCOMPARE(view->effectiveSelectionRanges(), (QList<Range>{{0, 5}, {10, 5}}));
    view->selectNextOccurrence();
    QCOMPARE(view->effectiveSelectionRanges(), (QList<Range>{{0, 5}, {10, 5}, {19, 5}}));
    view->selectNextOccurrence();  // wraps to the first, already selected
    QCOMPARE(view->effectiveSelectionRanges().size(), 3);
    type(view.get(), QStringLiteral("n"));
    QCOMPARE(view->string(), QStringLiteral("n = 1\nn += n\n"));

    view->loadText(QStringLiteral("banana"));
    view->setSelectedRange({1, 1});
    view->selectAllOccurrences();
    QCOMPARE(view->effectiveSelectionRanges(), (QList<Range>{{1, 1}, {3, 1}, {5, 1}}));
    view->loadText(QStringLiteral("aaaa"));
    view->setSelectedRange({0, 2});
    view->selectAllOccurrences();
    QCOMPARE(view->effectiveSelectionRanges(), (QList<Range>{{0, 2}, {2, 2}}));

    view->loadText(QStringLiteral("unique word"));
    view->setSelectedRange({1, 0});
    view->selectNextOccurrence();
    QCOMPARE(view->effectiveSelectionRanges(), (QList<Range>{{1, 0}}));
}

void TestCodeTextView::extendAndShrink()
{
    const QString text = QStringLiteral("x = 0\nclass A:\n    def run(self):\n        total = 1\n        return total\n");
    auto view = makeView(QStringLiteral("python"), text, int(text.indexOf(QStringLiteral("otal"))));
    const Range caret = view->selectedRange();
    QList<Range> steps;
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(view.get(), Qt::Key_Up, Qt::AltModifier);
        steps.append(view->selectedRange());
    }
    const int word = int(text.indexOf(QStringLiteral("total")));
    const int line = int(text.indexOf(QStringLiteral("        total")));
    const int method = int(text.indexOf(QStringLiteral("    def")));
    const int cls = int(text.indexOf(QStringLiteral("class")));
    QCOMPARE(steps[0], (Range{word, 5}));
    QCOMPARE(steps[1], (Range{line, 18}));
    QCOMPARE(steps[2], Range::fromBounds(method, int(text.size())));
    QCOMPARE(steps[3], Range::fromBounds(cls, int(text.size())));
    QCOMPARE(steps[4], (Range{0, int(text.size())}));
    for (int i = 3; i >= 0; --i) {
        QTest::keyClick(view.get(), Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(view->selectedRange(), steps[i]);
    }
    QTest::keyClick(view.get(), Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(view->selectedRange(), caret);

    QTest::keyClick(view.get(), Qt::Key_Up, Qt::AltModifier);
    view->setSelectedRange({0, 0});  // a click between the steps
    QTest::keyClick(view.get(), Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(view->selectedRange(), (Range{0, 0}));
}

void TestCodeTextView::controlSpace()
{
    auto view = makeView(QStringLiteral("python"), QStringLiteral("a"), 1);
    QTest::keyClick(view.get(), Qt::Key_Space, Qt::ControlModifier);  // no callback: nothing, no space
    QCOMPARE(view->string(), QStringLiteral("a"));
    int calls = 0;
    view->requestLanguageCompletions = [&calls] { ++calls; };
    QTest::keyClick(view.get(), Qt::Key_Space, Qt::ControlModifier);
    QTest::keyClick(view.get(), Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(calls, 2);
    QCOMPARE(view->string(), QStringLiteral("a"));
}

void TestCodeTextView::completion()
{
    const QString text = QStringLiteral("counter_value = Count\ni = x\ncou");
    auto view = makeView(QStringLiteral("python"), text);
    const Range partial{int(text.size()) - 3, 3};
    // The partial word itself is a word of the document and comes first.
    QCOMPARE(view->completionCandidates(partial), (QStringList{"cou", "Count", "counter_value"}));
    view->setLanguageCompletionWords({QStringLiteral("couple")});
    QCOMPARE(view->completionCandidates(partial), (QStringList{"cou", "Count", "counter_value", "couple"}));
    QVERIFY(!view->completionCandidates({0, 0}).contains(QStringLiteral("i")));  // one-letter words are not offered
    view->loadText(QStringLiteral("counter count\ncount"));
    QCOMPARE(view->completionCandidates({14, 5}).first(), QStringLiteral("count"));  // the exact word comes first
    view->loadText(QStringLiteral("\u0130zmir Izgara\ni"));  // lower-cased, the dotted capital I begins with i
    QVERIFY(view->completionCandidates({13, 1}).contains(QStringLiteral("\u0130zmir")));
    QVERIFY(view->completionCandidates({13, 1}).contains(QStringLiteral("Izgara")));
    // In the order of the user's language, as it is when the list is made.
    view->loadText(QStringLiteral("zebra \u00e4rlig abbot\n"));
    const auto ours = [&view] {
        QStringList words = view->completionCandidates({0, 0});
        words.removeIf([](const QString& word) { return !QStringList{"zebra", "\u00e4rlig", "abbot"}.contains(word); });
        return words;
    };
    const QLocale before;
    const auto restore = qScopeGuard([before] { QLocale::setDefault(before); });
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    QCOMPARE(ours(), (QStringList{"abbot", "zebra", "\u00e4rlig"}));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(ours(), (QStringList{"abbot", "\u00e4rlig", "zebra"}));

    view->loadText(QStringLiteral("counter_value = 1\nco"));
    view->setSelectedRange({20, 0});
    view->complete();
    QAbstractItemView* popup = view->completer()->popup();
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->model()->index(0, 0).data().toString(), QStringLiteral("co"));
    QCOMPARE(popup->model()->index(1, 0).data().toString(), QStringLiteral("continue"));
    QCOMPARE(view->string(), QStringLiteral("counter_value = 1\nco"));  // opening inserts nothing
    QTest::keyClick(popup, Qt::Key_Down);
    QCOMPARE(view->string(), QStringLiteral("counter_value = 1\ncontinue"));  // moving inserts
    QTest::keyClick(popup, Qt::Key_Down);
    QCOMPARE(view->string(), QStringLiteral("counter_value = 1\ncounter_value"));
    QTest::keyClick(popup, Qt::Key_Return);
    QVERIFY(!popup->isVisible());
    QCOMPARE(view->string(), QStringLiteral("counter_value = 1\ncounter_value"));

    view->loadText(QStringLiteral("counter_value = 1\nco"));
    view->setSelectedRange({20, 0});
    view->complete();
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Escape);  // what the list inserted stays
    QCOMPARE(view->string(), QStringLiteral("counter_value = 1\ncontinue"));
}

void TestCodeTextView::completionReplacesTheWordTail()
{
    auto view = makeView(QStringLiteral("python"), QStringLiteral("println"), 4);
    view->insertCompletion(QStringLiteral("print"), {0, 4}, false, true);
    QCOMPARE(view->string(), QStringLiteral("print"));
    view->insertCompletion(QStringLiteral("zzz"), {0, 5}, true, true);  // the cancel movement
    QCOMPARE(view->string(), QStringLiteral("print"));
}

// The list draws once when it opens, as it is: the updates Qt queues for
// the widgets it shows would come after that first paint and draw it all
// again. Opened from a queued call, as a server's answer opens it, those
// updates wait for the next pass of the loop, after the list's exposure.
void TestCodeTextView::completionListPaintsOnce()
{
    auto view = makeView(QStringLiteral("python"), QStringLiteral("counter_value = 1\nco"));
    QAbstractItemView* popup = view->completer()->popup();
    EventCount paints(popup->viewport(), QEvent::Paint);
    QMetaObject::invokeMethod(view.get(), [&view] { view->complete(); }, Qt::QueuedConnection);
    QTRY_VERIFY(popup->isVisible());
    QVERIFY(CorvelTest::waitForWindowExposed(popup));
    QTRY_VERIFY(paints.count > 0);
    deliverQueuedEvents();
    QCOMPARE(paints.count, 1);
}

// The list is as wide as its widest row as the list itself measures it,
// whichever word that is in a proportional font, and in the list's font of
// the moment, beside the scroll bar and inside the list's frame: no row is
// cut short. Eight words and more: the list shows its scroll bar.
void TestCodeTextView::completionListFitsItsWidestWord_data()
{
    QTest::addColumn<QString>("words");
    QTest::newRow("the longest word is narrow") << QStringLiteral("ab_iiiiiiiiiiiiiiii ab_MMMMMMM");
    QTest::newRow("the longest word is widest") << QStringLiteral("ab_MMMMMMMMMMM ab_ii ab_lll");
    QTest::newRow("the widest word last") << QStringLiteral("ab_zzzzzzzzzzzzzzzzzzzz");
}

void TestCodeTextView::completionListFitsItsWidestWord()
{
    QFETCH(QString, words);
    const QString text = words + QStringLiteral(" ab_a ab_b ab_c ab_d ab_e ab_f ab_g\nab");
    auto view = makeView(QStringLiteral("plainText"), text);
    auto* popup = qobject_cast<QListView*>(view->completer()->popup());
    QVERIFY(popup);
    const auto listWidth = [popup] {
        return popup->sizeHintForColumn(0) + popup->verticalScrollBar()->sizeHint().width() + 2 * popup->frameWidth();
    };
    const auto open = [&] {
        view->setSelectedRange({int(text.size()), 0});
        view->complete();
        QVERIFY(popup->isVisible());
        QVERIFY(popup->verticalScrollBar()->isVisible());
        QCOMPARE(popup->width(), listWidth());
        QVERIFY(popup->viewport()->width() >= popup->sizeHintForColumn(0));
    };
    open();
    if (QTest::currentTestFailed()) {
        return;
    }
    const int before = popup->width();

    popup->hide();
    QFont larger = popup->font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    popup->setFont(larger);
    open();
    QVERIFY(popup->width() > before);
}

// The list's rows look as the completer's own list draws them, pixel for
// pixel: the current row and the others, in the list's font of the moment
// (its words laid out again for a new font), and a word cut short in a list
// made narrower than it.
void TestCodeTextView::completionRowsLookAsTheCompletersOwn_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<qreal>("fontScale");
    QTest::addColumn<int>("narrower");
    QTest::newRow("the first row current") << 0 << 1.0 << 0;
    QTest::newRow("a later row current") << 3 << 1.0 << 0;
    QTest::newRow("a larger font") << 1 << 1.5 << 0;
    QTest::newRow("the widest word cut short") << 0 << 1.0 << 40;
}

// The completion list's scroll bar is slim and flat, its handle drawn where
// it stands for the rows shown, and it moves as the rows do: with the current
// row, a click beside the handle and a drag of the handle.
void TestCodeTextView::completionListScrollBar()
{
    QString text;
    for (int i = 0; i < 60; ++i) {
        text += QStringLiteral("ab_%1 ").arg(i, 2, 10, QLatin1Char('0'));
    }
    text += QStringLiteral("\nab");
    auto view = makeView(QStringLiteral("plainText"), text);
    view->show();
    QVERIFY(CorvelTest::waitForWindowExposed(view.get()));
    view->setSelectedRange({int(text.size()), 0});
    view->complete();
    QAbstractItemView* popup = view->completer()->popup();
    QVERIFY(popup->isVisible());
    QScrollBar* bar = popup->verticalScrollBar();
    QTRY_VERIFY(bar->isVisible());
    QCOMPARE(bar->width(), CorvelCompletionScrollBarStyle::extent);
    QVERIFY(bar->maximum() > 0);

    const QColor ground = popup->palette().color(QPalette::Base);
    const QColor handle = CorvelCompletionScrollBarStyle::handleColour(ground, popup->palette().color(QPalette::Text), false);
    // The rows of the bar's middle column the handle covers, as drawn.
    const auto handleRows = [&] {
        const QImage drawn = bar->grab().toImage();
        int first = -1;
        int last = -1;
        for (int y = 0; y < drawn.height(); ++y) {
            const QColor colour = drawn.pixelColor(drawn.width() / 2, y);
            if (colour == handle) {
                first = first < 0 ? y : first;
                last = y;
            } else if (colour != ground) {
                return std::pair(-2, y);  // neither the groove nor the handle
            }
        }
        return std::pair(first, last);
    };
    const int length = int(qint64(bar->height()) * bar->pageStep() / (bar->maximum() - bar->minimum() + bar->pageStep()));
    auto [top, bottom] = handleRows();
    QCOMPARE(top, 0);
    QCOMPARE(bottom + 1, std::max(length, CorvelCompletionScrollBarStyle::shortestHandle));

    // The last row current: the handle at the bottom.
    popup->setCurrentIndex(popup->model()->index(popup->model()->rowCount() - 1, 0));
    QCOMPARE(bar->value(), bar->maximum());
    std::tie(top, bottom) = handleRows();
    QCOMPARE(bottom, bar->height() - 1);

    // Back at the top, a click below the handle shows the next page.
    bar->setValue(0);
    const int handleEnd = handleRows().second;
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, handleEnd + 10));
    QCOMPARE(bar->value(), bar->pageStep());

    // The handle dragged down by half the bar scrolls about half the rows.
    bar->setValue(0);
    const QPoint grip(bar->width() / 2, handleRows().second / 2);
    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(0, (bar->height() - handleEnd) / 2)),
                     bar->mapToGlobal(QPointF(grip + QPoint(0, (bar->height() - handleEnd) / 2))), Qt::NoButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grip + QPoint(0, (bar->height() - handleEnd) / 2));
    QVERIFY2(std::abs(bar->value() - bar->maximum() / 2) <= 1,
             qPrintable(QStringLiteral("%1 of %2").arg(bar->value()).arg(bar->maximum())));
}

void TestCodeTextView::completionRowsLookAsTheCompletersOwn()
{
    QFETCH(int, current);
    QFETCH(qreal, fontScale);
    QFETCH(int, narrower);
    const QString text =
        QStringLiteral("ab_alpha ab_beta ab_gamma ab_delta ab_epsilon ab_zeta ab_eta ab_theta_iota_kappa_lambda\nab");
    auto view = makeView(QStringLiteral("plainText"), text);
    QAbstractItemView* popup = view->completer()->popup();
    const auto open = [&] {
        view->setSelectedRange({int(text.size()), 0});
        view->complete();
        QVERIFY(popup->isVisible());
    };
    // Drawn once in the list's first font, so that the words are kept laid out in it.
    open();
    popup->grab();
    popup->hide();
    if (fontScale != 1.0) {
        QFont larger = popup->font();
        larger.setPointSizeF(larger.pointSizeF() * fontScale);
        popup->setFont(larger);
    }
    open();
    popup->hide();
    popup->setCurrentIndex(popup->model()->index(current, 0));
    popup->resize(popup->width() - narrower, popup->height());

    QStringList words;
    for (int row = 0; row < popup->model()->rowCount(); ++row) {
        words.append(popup->model()->index(row, 0).data().toString());
    }
    QStringListModel model(words);
    QCompleter reference(&model);
    QAbstractItemView* own = reference.popup();
    own->setFont(popup->font());
    own->setPalette(popup->palette());
    // The same slim scroll bar, so that both lists give their rows the same room.
    own->verticalScrollBar()->setStyle(popup->verticalScrollBar()->style());
    own->resize(popup->size());
    own->setCurrentIndex(model.index(current, 0));
    // Laid out at their size (a hidden list is at its first drawing), then
    // the rows (the scroll bars are the lists' own).
    popup->grab();
    own->grab();
    QCOMPARE(popup->viewport()->size(), own->viewport()->size());
    QCOMPARE(popup->viewport()->grab().toImage(), own->viewport()->grab().toImage());
}

void TestCodeTextView::lineEndingsRoundTrip()
{
    auto view = makeView(QStringLiteral("plainText"), QString());
    const QString crlf = QStringLiteral("a\u00a0b\r\nc\r\n");
    view->loadText(crlf);
    QCOMPARE(view->lineEnding().statusName(), QStringLiteral("CRLF"));
    QCOMPARE(view->string(), QStringLiteral("a\u00a0b\nc\n"));  // the no-break space is kept
    QCOMPARE(view->fileText(), crlf);
    view->loadText(QStringLiteral("x\ry"));
    QCOMPARE(view->lineEnding().statusName(), QStringLiteral("LF"));
    QCOMPARE(view->fileText(), QStringLiteral("x\ry"));
}

void TestCodeTextView::readOnlyRefusesGroupedEdit()
{
    auto view = makeView(QStringLiteral("plainText"), QStringLiteral("abc"), 0);
    view->setReadOnly(true);
    view->applySelectionReplacements({{{0, 1}, QStringLiteral("x"), 1, 0}});
    QCOMPARE(view->string(), QStringLiteral("abc"));
    QVERIFY(!view->document()->isUndoAvailable());
}

// A new font lays the document out once, the tab stop measured in it
// included: a tab is four spaces of the new font at once. The same font
// again lays out nothing.
void TestCodeTextView::fontChangeLaysOutOnce()
{
    auto view = makeView(QStringLiteral("python"), QStringLiteral("\tx = 1\nif x:\n\ty = 2\n"), 0);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The layout announces each whole-document pass with an unbounded rectangle.
    const auto wholePasses = [](const QSignalSpy& updates) {
        int passes = 0;
        for (const QList<QVariant>& update : updates) {
            passes += update.at(0).toRectF().height() >= 1e8 ? 1 : 0;
        }
        return passes;
    };
    for (const int points : {11, 17, 17}) {
        font.setPointSize(points);
        const bool same = view->font() == font;
        QSignalSpy updates(view->document()->documentLayout(), &QAbstractTextDocumentLayout::update);
        view->applyFont(font, Qt::white);
        QCOMPARE(wholePasses(updates), same ? 0 : 1);
        QCOMPARE(view->font(), font);
        QCOMPARE(view->document()->defaultFont(), font);
        const qreal space = QFontMetricsF(font).horizontalAdvance(QLatin1Char(' '));
        QCOMPARE(view->document()->defaultTextOption().tabStopDistance(), space * 4);
        const int tab = pointOf(view.get(), 1).x() - pointOf(view.get(), 0).x();
        QVERIFY2(qAbs(tab - space * 4) <= 1, qPrintable(QStringLiteral("%1 against %2").arg(tab).arg(space * 4)));
    }
}

CORVEL_TEST_CLASS(TestCodeTextView)
// Loading text into a view on screen leaves its scroll bars as Qt's own
// setPlainText leaves them for that text, whatever the view held and where
// it was scrolled before: scrolled to the end, the last line is at the
// bottom, not alone at the top.
void TestCodeTextView::loadedTextGetsItsScrollRange_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("text");
    const QString lines = QStringLiteral("value = compute(items, 42)\n").repeated(1000);
    const QString wideEnd = lines + QString(400, u'w');
    QTest::newRow("long text into an empty view") << QString() << lines;
    QTest::newRow("a wide last line") << QString() << wideEnd;
    QTest::newRow("over a longer text scrolled to its end") << lines + lines << wideEnd;
    QTest::newRow("short text over a long one") << lines << QStringLiteral("a\nb\n");
}

void TestCodeTextView::loadedTextGetsItsScrollRange()
{
    QFETCH(QString, before);
    QFETCH(QString, text);
    const auto scrolled = [&](const std::function<void(CorvelNativeCodeTextView&)>& load) {
        // Both views hold `before` as Qt puts it in: only `load` differs.
        auto view = std::make_unique<CorvelNativeCodeTextView>();
        view->resize(600, 300);
        view->QPlainTextEdit::setPlainText(before);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get())) {
            return std::array<int, 6>{};
        }
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        load(*view);
        const QScrollBar* vertical = view->verticalScrollBar();
        const QScrollBar* horizontal = view->horizontalScrollBar();
        return std::array{vertical->maximum(),   vertical->pageStep(),   vertical->value(),
                          horizontal->maximum(), horizontal->pageStep(), int(view->centerOnScroll())};
    };
    const auto loaded = scrolled([&](CorvelNativeCodeTextView& view) { view.loadText(text); });
    const auto plain = scrolled([&](CorvelNativeCodeTextView& view) { view.QPlainTextEdit::setPlainText(text); });
    QVERIFY(plain[1] > 0);
    QCOMPARE(loaded, plain);
}

// The view puts a loaded text into its document itself; what the user and
// the view's listeners then find is what Qt's own setPlainText leaves: the
// caret at the start with nothing selected, the text unmodified and without
// formats, nothing to undo, one textChanged, the last caret move reported at
// the start, the same end of the text drawn, and a first edit that undoes
// back to the loaded text.
void TestCodeTextView::loadedTextLeavesTheViewAsSetPlainTextDoes_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("text");
    const QString lines = QStringLiteral("value = compute(items, 42)\n").repeated(1000);
    QTest::newRow("over a selection in a long text") << lines + lines << lines;
    QTest::newRow("into an empty view") << QString() << lines;
    QTest::newRow("nothing over a text") << lines << QString();
    QTest::newRow("CR LF lines over a short text") << QStringLiteral("a\nb") << QStringLiteral("x = 1\r\ny = 2\r\n");
}

void TestCodeTextView::loadedTextLeavesTheViewAsSetPlainTextDoes()
{
    QFETCH(QString, before);
    QFETCH(QString, text);
    struct State {
        QStringList facts;  // "what: value", in one order for both
        QImage end;         // the viewport scrolled to the end
    };
    const auto loaded = [&](const std::function<void(CorvelNativeCodeTextView&)>& load) {
        auto view = std::make_unique<CorvelNativeCodeTextView>();
        view->resize(600, 300);
        view->QPlainTextEdit::setPlainText(before);
        view->show();
        State state;
        if (!QTest::qWaitForWindowExposed(view.get())) {
            return state;
        }
        QTextCursor selection(view->document());
        selection.setPosition(int(before.size() / 3));
        selection.setPosition(int(before.size() / 2), QTextCursor::KeepAnchor);
        view->setTextCursor(selection);
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
        int textChanges = 0;
        int lastReportedCaret = -2;
        bool copyable = true;
        QObject::connect(view.get(), &QPlainTextEdit::textChanged, [&textChanges] { ++textChanges; });
        QObject::connect(view.get(), &QPlainTextEdit::cursorPositionChanged,
                         [&lastReportedCaret, &view] { lastReportedCaret = view->textCursor().position(); });
        QObject::connect(view.get(), &QPlainTextEdit::copyAvailable, [&copyable](bool yes) { copyable = yes; });
        load(*view);
        QTextDocument* document = view->document();
        bool formatted = false;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            for (auto piece = block.begin(); !piece.atEnd(); ++piece) {
                formatted = formatted || !piece.fragment().charFormat().properties().isEmpty();
            }
        }
        const auto fact = [&state](const char* what, const auto& value) {
            state.facts.append(QStringLiteral("%1: %2").arg(QLatin1String(what)).arg(value));
        };
        fact("text changes", textChanges);
        fact("caret", view->textCursor().position());
        fact("anchor", view->textCursor().anchor());
        fact("last caret reported", lastReportedCaret);
        fact("copy available", copyable);
        fact("modified", document->isModified());
        fact("undo available", document->isUndoAvailable());
        fact("formatted", formatted);
        fact("text", document->toPlainText());
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        state.end = view->viewport()->grab().toImage();
        QTest::keyClicks(view.get(), QStringLiteral("z"));
        fact("typed", document->toPlainText());
        view->undo();
        fact("undone", document->toPlainText());
        fact("modified when undone", document->isModified());
        return state;
    };
    const State viaLoad = loaded([&](CorvelNativeCodeTextView& view) { view.loadText(text); });
    const State viaQt = loaded([&](CorvelNativeCodeTextView& view) { view.QPlainTextEdit::setPlainText(text); });
    QVERIFY(viaQt.facts.size() > 2);
    QCOMPARE(viaQt.facts.mid(0, 2), QStringList({"text changes: 1", "caret: 0"}));
    QCOMPARE(viaLoad.facts, viaQt.facts);
    QCOMPARE(viaLoad.end, viaQt.end);
}

namespace {

int blocksKeepingGlyphs(const QTextDocument& document)
{
    int keeping = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        keeping += block.layout()->cacheEnabled() ? 1 : 0;
    }
    return keeping;
}

}  // namespace

// A loaded text's first screen is shaped once: the blocks laid out before
// the first paint keep their glyphs for it, and none keeps them after it
// (they take many times the text's size). A view that lays out every block
// and never paints keeps them for a few only.
void TestCodeTextView::theShownScreenKeepsItsGlyphsUntilPainted()
{
    const QString lines = QStringLiteral("value = compute(items, 42)\n").repeated(2000);
    auto view = makeView(QStringLiteral("python"), QString());
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    view->loadText(lines);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    const int laidOut = blocksKeepingGlyphs(*view->document());
    QVERIFY2(laidOut > 0 && laidOut < 100, qPrintable(QString::number(laidOut)));
    view->viewport()->repaint();
    QCOMPARE(blocksKeepingGlyphs(*view->document()), 0);
    // Laid out again (a new font), they shape for each paint as before.
    QFont font = view->font();
    font.setPointSize(font.pointSize() + 3);
    view->applyFont(font, Qt::white);
    view->viewport()->repaint();
    QCOMPARE(blocksKeepingGlyphs(*view->document()), 0);

    CorvelNativeCodeTextView hidden;
    hidden.resize(600, 300);
    hidden.loadText(lines);
    for (QTextBlock block = hidden.document()->begin(); block.isValid(); block = block.next()) {
        QVERIFY(hidden.blockGeometry(block).height() > 0);
    }
    const int kept = blocksKeepingGlyphs(*hidden.document());
    QVERIFY2(kept > 0 && kept < hidden.document()->blockCount() / 2, qPrintable(QString::number(kept)));
}

// What changes between the load and the first paint is painted, not the
// glyphs kept from before the change: the screen looks as in a view that
// got the same text and change through Qt's own setPlainText.
void TestCodeTextView::keptGlyphsPaintWhatChangedBeforeThePaint_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("nothing") << 0;
    QTest::newRow("a shown line edited") << 1;
    QTest::newRow("a larger font") << 2;
    QTest::newRow("a colour laid over a shown line") << 3;
}

void TestCodeTextView::keptGlyphsPaintWhatChangedBeforeThePaint()
{
    QFETCH(int, change);
    QString text;
    for (int i = 0; i < 300; ++i) {
        text += QStringLiteral("row %1 = compute(items, %1)\n").arg(i);
    }
    const auto shown = [&](bool loaded) {
        auto view = std::make_unique<CorvelNativeCodeTextView>();
        view->resize(600, 300);
        view->setCursorWidth(0);  // the caret blinks
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get())) {
            return QImage();
        }
        loaded ? view->loadText(text) : view->QPlainTextEdit::setPlainText(text);
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        const QTextBlock last = view->document()->lastBlock().previous();
        switch (change) {
        case 1: QTextCursor(last).insertText(QStringLiteral("edited ")); break;
        case 2: {
            QFont font = view->font();
            font.setPointSize(font.pointSize() + 4);
            view->applyFont(font, view->palette().color(QPalette::Text));
            view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
            break;
        }
        case 3:
            view->layoutAttributes()->add(CorvelLayoutAttributes::Kind::foreground, Qt::red,
                                          {last.position(), last.length() - 1});
            break;
        default: break;
        }
        return view->viewport()->grab().toImage();
    };
    const QImage loaded = shown(true);
    const QImage plain = shown(false);
    QVERIFY(!plain.isNull());
    QCOMPARE(loaded, plain);
}

#include "tst_code_text_view.moc"
