// The gutter: its width, clicks on its areas, the breakpoint-condition
// popover, and a highlighted, folded file drawn with the gutter's markers.
#include "CorvelTest.h"
#include "CorvelTestPixels.h"

#include "CorvelBreakpointConditionController.h"
#include "CorvelBundle.h"
#include "CorvelLayoutAttributes.h"
#include "CorvelLineNumberRulerView.h"
#include "CorvelNativeCodeTextView.h"
#include "CorvelNativeFoldGlyphFilter.h"
#include "CorvelNativeFolding.h"
#include "CorvelNativeSyntaxColors.h"
#include "CorvelNativeSyntaxHighlighter.h"
#include "CorvelNativeTheme.h"
#include "CorvelSystemColors.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPaintEvent>
#include <QRegion>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

namespace {

// The text view with the gutter on its left, as the editor lays them out.
struct Editor {
    // The container is the only widget held by value. Adding the view and the gutter to its layout
    // makes them its children, so they are deleted with it and the pointers below must not outlive
    // it.
    QWidget container;
    CorvelNativeCodeTextView* view = nullptr;
    CorvelLineNumberRulerView* ruler = nullptr;

    explicit Editor(const QString& text)
    {
        view = new CorvelNativeCodeTextView;
        ruler = new CorvelLineNumberRulerView(view);
        auto* layout = new QHBoxLayout(&container);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(ruler);
        layout->addWidget(view);
        view->setLanguage(CorvelNativeLanguage::python);
        view->loadText(text);
        container.resize(720, 420);
        container.show();
        // Delivers the queued show and layout events, so the widgets have their real sizes before
        // the line starts are computed.
        QCoreApplication::processEvents();
        ruler->recomputeLineStarts();
    }
};

QString numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i) {
        lines.append(QStringLiteral("x = %1").arg(i));
    }
    // There is no line break at the end, so the document has exactly count lines. A final break
    // would add an empty one and shift the digit limits the tests rely on.
    return lines.join(QLatin1Char('\n'));
}

// The screenshot test refers to these lines by number: 4, 7 and 11 are runnable, 7 is folded, 12
// has the breakpoint, 13 is the debugger's, and 18 to 27 carry diagnostics and coverage. Adding or
// removing a line here means changing those numbers too.
const QString kSample = QStringLiteral(
    "import os\n"
    "\n"
    "\n"
    "class TestReader:\n"
    "    \"\"\"Reads the settings file.\"\"\"\n"
    "\n"
    "    def test_empty(self):\n"
    "        data = load('empty.cfg')  # nothing in it\n"
    "        assert data == {}\n"
    "\n"
    "    def test_values(self):\n"
    "        data = load(\"values.cfg\")\n"
    "        assert data[\"size\"] == 0x1F\n"
    "        assert data['ratio'] > 1e-3\n"
    "\n"
    "\n"
    "@cache\n"
    "def load(path, *, strict=False):\n"
    "    with open(path) as handle:\n"
    "        return parse(handle.read())\n"
    "\n"
    "\n"
    "def parse(text):\n"
    "    result = {}\n"
    "    for line in text.splitlines():\n"
    "        if not line or line.startswith('#'):\n"
    "            continue\n"
    "        key, _, value = line.partition('=')\n"
    "        result[key.strip()] = value.strip()\n"
    "    return result\n");

}  // namespace

// The tests drive a real view and gutter in a shown window. They look at the gutter from four
// sides: its width and the layout requests it causes, the paint events it gets, the callbacks its
// clicks trigger, and the pixels it draws. Tests that click or ask for line areas call
// refreshHitRects() first, since positions are taken from those areas.
class TestLineNumberRuler : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void widthFollowsDigits();
    void layoutOnlyWhenWidthChanges_data();
    void layoutOnlyWhenWidthChanges();
    void redrawLeavesTheEditorAlone_data();
    void redrawLeavesTheEditorAlone();
    void redrawsBesideWhatTheTextRedraws_data();
    void redrawsBesideWhatTheTextRedraws();
    void hitLineRules();
    void clicks();
    void rightClickEditsCondition();
    void foldedLinesHaveNoNumbers();
    void screenshotOfHighlightedFoldedFile();
};

void TestLineNumberRuler::widthFollowsDigits()
{
    Editor editor(numberedLines(999));
    // Three digits take 80 pixels and a fourth adds 8. The inserted line is number 1000, so it
    // crosses that limit.
    QCOMPARE(editor.ruler->ruleThickness(), 80);
    editor.view->moveCursor(QTextCursor::End);
    editor.view->insertPlainText(QStringLiteral("\nx = 1000"));
    QCOMPARE(editor.ruler->ruleThickness(), 88);
    QCOMPARE(editor.ruler->width(), 88);
    editor.view->loadText(QStringLiteral("a\nb"));
    // The offset counts towards the width: the text has two lines, but the second is shown as 4002
    // and needs four digits.
    editor.ruler->setLineNumberOffset(4000);
    QCOMPARE(editor.ruler->ruleThickness(), 88);
    QCOMPARE(editor.ruler->lineNumber(2), 4002);
    // Hidden numbers leave the gutter no width at all, not just an empty strip.
    editor.ruler->setShowsLineNumbers(false);
    QCOMPARE(editor.ruler->sizeHint().width(), 0);
}

void TestLineNumberRuler::layoutOnlyWhenWidthChanges_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("showsNumbers");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("laidOut");

    // An edit that keeps the number of digits leaves the editor's layout
    // (and the window's around it) alone: each key would lay it out again.
    QTest::newRow("a character") << QStringLiteral("x") << true << 80 << false;
    // The text starts with 998 lines, so this row ends at 999 and the next one at 1000.
    QTest::newRow("a line, same digits") << QStringLiteral("\nx") << true << 80 << false;
    QTest::newRow("a fourth digit") << QStringLiteral("\nx = 999\nx = 1000") << true << 88 << true;
    // Numbers turned off take the gutter's width away at once.
    QTest::newRow("numbers hidden") << QString() << false << 0 << true;
}

void TestLineNumberRuler::layoutOnlyWhenWidthChanges()
{
    QFETCH(QString, typed);
    QFETCH(bool, showsNumbers);
    QFETCH(int, width);
    QFETCH(bool, laidOut);

    Editor editor(numberedLines(998));
    // Requests left over from building the window are delivered before counting starts. Otherwise
    // they would be counted as caused by the edit.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(editor.ruler->width(), 80);
    EventCount requests(&editor.container, QEvent::LayoutRequest);
    editor.view->moveCursor(QTextCursor::End);
    if (!typed.isEmpty()) {
        editor.view->insertPlainText(typed);
        // As the editor does after every edit.
        editor.ruler->recomputeLineStarts();
    }
    if (!showsNumbers) {
        editor.ruler->setShowsLineNumbers(false);
    }
    // Layout requests are posted events. Sending them now makes the count and the width final
    // without waiting for the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(editor.ruler->width(), width);
    QCOMPARE(requests.count > 0, laidOut);
}

void TestLineNumberRuler::redrawLeavesTheEditorAlone_data()
{
    QTest::addColumn<QColor>("background");
    QTest::addColumn<bool>("editorDrawn");
    // The gutter covers what is under it: a redraw of it (a key, the
    // caret's blink) draws nothing else. A see-through one needs its backdrop.
    QTest::newRow("opaque") << QColor(0x13, 0x18, 0x19) << false;
    QTest::newRow("see-through") << QColor(0x13, 0x18, 0x19, 128) << true;
}

void TestLineNumberRuler::redrawLeavesTheEditorAlone()
{
    QFETCH(QColor, background);
    QFETCH(bool, editorDrawn);
    Editor editor(numberedLines(40));
    editor.ruler->setBackgroundColor(background);
    // A window that is not on screen yet gets no paint events, and its first paint must be over
    // before the counters are set up.
    QVERIFY(CorvelTest::waitForWindowExposed(&editor.container));
    EventCount rulerPaints(editor.ruler, QEvent::Paint);
    EventCount editorPaints(&editor.container, QEvent::Paint);
    editor.ruler->update();
    QTRY_VERIFY(rulerPaints.count > 0);
    // Qt paints a parent before its children in the same pass. Once the gutter has been painted, a
    // paint of the container that belongs to it has been counted as well.
    QCOMPARE(editorPaints.count > 0, editorDrawn);
    // What it draws is its own: the background colour at its top.
    const QImage picture = editor.container.grab().toImage();
    // A see-through colour is blended with what lies beneath, so only the opaque one can be
    // compared exactly.
    if (background.alpha() == 255) {
        QCOMPARE(picture.pixelColor(editor.ruler->mapTo(&editor.container, QPoint(2, 2))), background);
    }
}

namespace {

// The part of a widget its paint events have drawn.
class PaintedRegion : public QObject {
public:
    explicit PaintedRegion(QWidget* watched) { watched->installEventFilter(this); }
    QRegion region;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            // Paint events can come in several parts, so their regions are united. They are in the
            // watched widget's own coordinates.
            region += static_cast<QPaintEvent*>(event)->region();
        }
        // Returning false passes the event on. With true the widget would never be painted, and
        // the test would change what it measures.
        return false;
    }
};

}  // namespace

void TestLineNumberRuler::redrawsBesideWhatTheTextRedraws_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("drawn");
    // In place, the lines stay where they are: the gutter shows what it
    // showed and is not drawn again. Lines that move take all of it.
    QTest::newRow("caret moved") << QStringLiteral("caret") << false;
    QTest::newRow("typed into a line") << QStringLiteral("type") << false;
    QTest::newRow("line added") << QStringLiteral("return") << true;
    QTest::newRow("scrolled") << QStringLiteral("scroll") << true;
}

void TestLineNumberRuler::redrawsBesideWhatTheTextRedraws()
{
    QFETCH(QString, step);
    QFETCH(bool, drawn);
    Editor editor(numberedLines(60));
    CorvelNativeCodeTextView* view = editor.view;
    // Block numbers start at 0, so this is the fifth line, "x = 5". Adding 5 puts the caret at its
    // end, where the typed "0" makes "x = 50" and Return adds a line below.
    view->setSelectedRange({int(view->document()->findBlockByNumber(4).position()) + 5, 0});
    QVERIFY(CorvelTest::waitForWindowExposed(&editor.container));
    // Redraws still queued from the setup are delivered before the observers exist, so that they
    // are not taken for the step's own.
    deliverQueuedEvents();
    PaintedRegion painted(editor.ruler);
    EventCount textPaints(view->viewport(), QEvent::Paint);
    if (step == QLatin1String("caret")) {
        view->setSelectedRange({int(view->document()->findBlockByNumber(6).position()), 0});
    } else if (step == QLatin1String("type")) {
        QTest::keyClicks(view, QStringLiteral("0"));
    } else if (step == QLatin1String("return")) {
        QTest::keyClick(view, Qt::Key_Return);
    } else {
        view->verticalScrollBar()->setValue(3);
    }
    // The text's redraw of the change is on screen, and what came with it.
    QTRY_VERIFY(textPaints.count > 0);
    // A redraw of the gutter may still be queued when the text has been painted. Without this the
    // rows that expect none could pass too early.
    deliverQueuedEvents();
    QCOMPARE(!painted.region.isEmpty(), drawn);
    if (drawn) {
        // A redraw of only some lines is not enough here: the lines below the change have moved,
        // so the painted area has to span the gutter's height.
        QVERIFY(painted.region.boundingRect().height() >= editor.ruler->height());
    }
    // What is on screen is what drawing all of it now draws.
    const QRect place(editor.ruler->mapTo(&editor.container, QPoint(0, 0)), editor.ruler->size());
    // This takes the pixels from the screen. Grabbing the widget would paint it afresh and hide
    // old pixels that were left standing. It also has to come before the gutter's own grab below.
    const QImage shown = editor.container.screen()->grabWindow(editor.container.winId()).toImage().copy(place);
    // Both pictures are brought to one format without alpha, so that only their colours can
    // differ.
    QCOMPARE(shown.convertToFormat(QImage::Format_RGB32),
             editor.ruler->grab().toImage().convertToFormat(QImage::Format_RGB32));
}

void TestLineNumberRuler::hitLineRules()
{
    // The areas overlap between y 10 and 20, and their middles are at 10 and 20. At y 12 the
    // distances are 2 and 8, at y 15 both are 5, y 28 lies only in the second, and x 20 is beyond
    // the width of 15.
    const QMap<int, QRectF> rects{{1, QRectF(0, 0, 15, 20)}, {2, QRectF(0, 10, 15, 20)}};
    QCOMPARE(CorvelLineNumberRulerView::hitLine({5, 12}, rects), std::optional<int>(1));  // nearer middle
    QCOMPARE(CorvelLineNumberRulerView::hitLine({5, 15}, rects), std::optional<int>(1));  // a tie: the smaller
    QCOMPARE(CorvelLineNumberRulerView::hitLine({5, 28}, rects), std::optional<int>(2));
    QCOMPARE(CorvelLineNumberRulerView::hitLine({20, 5}, rects), std::nullopt);
}

void TestLineNumberRuler::clicks()
{
    Editor editor(QStringLiteral("def test_a():\n    pass\n\ndef b():\n    pass\n"));
    CorvelLineNumberRulerView* ruler = editor.ruler;
    ruler->setRunnableTests({{1, QStringLiteral("t.py::test_a")}});
    ruler->setFoldStartLines({1, 4});
    QStringList actions;
    ruler->onRunTest = [&](const QString& id) { actions.append(QStringLiteral("run ") + id); };
    ruler->onToggleFold = [&](int line) { actions.append(QStringLiteral("fold %1").arg(line)); };
    ruler->onToggleBreakpoint = [&](int line) { actions.append(QStringLiteral("breakpoint %1").arg(line)); };
    ruler->refreshHitRects();
    // The heights are kept in variables because the areas they come from are gone once the line
    // numbers count as unknown, while the clicks must still hit the same places.
    const qreal line1 = ruler->visibleBreakpointHitRects().value(1).center().y();
    const qreal line4 = ruler->visibleBreakpointHitRects().value(4).center().y();
    QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(34, int(line1)));  // run area
    QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(30, int(line4)));  // chevron of a line without a test
    QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(5, int(line4)));   // left of x 15
    QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(60, int(line4)));  // nothing there
    QCOMPARE(actions, (QStringList{"run t.py::test_a", "fold 4", "breakpoint 4"}));

    // Lines whose numbers are not known yet have no breakpoint, fold or run
    // area: a click would name the wrong line.
    actions.clear();
    ruler->setLineNumbersKnown(false);
    ruler->refreshHitRects();
    QVERIFY(ruler->visibleBreakpointHitRects().isEmpty());
    QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(34, int(line1)));
    QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(5, int(line4)));
    QTest::mouseClick(ruler, Qt::RightButton, {}, QPoint(5, int(line4)));
    QVERIFY(actions.isEmpty());
    QVERIFY(!ruler->breakpointPopover());
    ruler->setLineNumbersKnown(true);
    // There is no refreshHitRects() before this click: the gutter has to bring its areas back by
    // itself once the numbers are known again.
    QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(5, int(line4)));
    QCOMPARE(actions, QStringList{"breakpoint 4"});
}

void TestLineNumberRuler::rightClickEditsCondition()
{
    Editor editor(QStringLiteral("a = 1\nb = 2\n"));
    CorvelLineNumberRulerView* ruler = editor.ruler;
    QSet<int> breakpoints;
    QList<std::pair<int, std::optional<QString>>> saved;
    // The test plays the editor's part: it owns the set of breakpoints, toggles the line in it and
    // hands the set back to the gutter. remove() returns false for a line that was not in the set,
    // which is then added.
    ruler->onToggleBreakpoint = [&](int line) {
        if (!breakpoints.remove(line)) {
            breakpoints.insert(line);
        }
        ruler->setBreakpointLines(breakpoints);
    };
    // Conditions are only recorded, not handed back, so the gutter knows of none until
    // setBreakpointConditions() is called below.
    ruler->onSetBreakpointCondition = [&](int line, std::optional<QString> condition) {
        saved.append({line, condition});
    };
    ruler->refreshHitRects();
    const QPoint line2(5, int(ruler->visibleBreakpointHitRects().value(2).center().y()));
    QTest::mouseClick(ruler, Qt::RightButton, {}, line2);
    QCOMPARE(breakpoints, QSet<int>{2});  // a condition always belongs to a breakpoint
    // A QPointer turns null when the popover is deleted, so a popover that closes itself leaves no
    // dangling pointer here.
    QPointer<CorvelBreakpointConditionController> popover = ruler->breakpointPopover();
    QVERIFY(popover);
    QVERIFY(popover->conditionField()->text().isEmpty());
    popover->clear();
    QCOMPARE(saved.size(), 1);
    // No value means a breakpoint without a condition, which is distinct from an empty string.
    QCOMPARE(saved[0], (std::pair<int, std::optional<QString>>{2, std::nullopt}));
    QCOMPARE(breakpoints, QSet<int>{2});  // "Clear" keeps the breakpoint

    ruler->setBreakpointConditions({{2, QStringLiteral("x > 1")}});
    QTest::mouseClick(ruler, Qt::RightButton, {}, line2);
    popover = ruler->breakpointPopover();
    QCOMPARE(popover->conditionField()->text(), QStringLiteral("x > 1"));
    popover->conditionField()->setText(QStringLiteral("   "));
    QTest::keyClick(popover->conditionField(), Qt::Key_Return);
    QCOMPARE(saved.last(), (std::pair<int, std::optional<QString>>{2, std::nullopt}));  // blanks clear it
    QCOMPARE(breakpoints, QSet<int>{2});
}

void TestLineNumberRuler::foldedLinesHaveNoNumbers()
{
    Editor editor(QStringLiteral("def f():\n    a\n    b\nx\n"));
    const auto regions = CorvelNativeFolding::regions(CorvelNativeLanguage::python, editor.view->string());
    CorvelNativeFoldGlyphFilter filter;
    filter.setHiddenCharacterRanges({regions[0].hiddenCharacterRange}, editor.view->document());
    QCoreApplication::processEvents();
    editor.ruler->refreshHitRects();
    QCOMPARE(editor.ruler->visibleBreakpointHitRects().keys(), (QList<int>{1, 4, 5}));
    // The line after the folded block follows its header directly.
    QCOMPARE(editor.ruler->visibleBreakpointHitRects().value(4).top(),
             editor.ruler->visibleBreakpointHitRects().value(1).bottom());
}

void TestLineNumberRuler::screenshotOfHighlightedFoldedFile()
{
    // Saved when CORVEL_EDITOR_SCREENSHOT names a PNG file.
    Editor editor(kSample);
    CorvelNativeCodeTextView* view = editor.view;
    CorvelLineNumberRulerView* ruler = editor.ruler;
    // If the named theme cannot be resolved, the app's palette supplies the colours. The checks
    // below therefore compare with the theme's values and not with fixed ones.
    const auto theme = CorvelNativeTheme::resolve(QStringLiteral("obsidian"), true, QStringLiteral("ace/theme/chrome"),
                                                  QStringLiteral("ace/theme/dracula"))
                           .value_or(CorvelNativeTheme::applyingAppPalette(std::nullopt));
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(11);
    view->applyFont(font, theme.foreground);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, theme.background);
    palette.setColor(QPalette::Highlight, theme.selection);
    view->setPalette(palette);
    view->setInsertionPointColor(theme.cursor);
    ruler->setBackgroundColor(theme.gutterBackground);
    ruler->setLabelColor(theme.gutterForeground);

    const CorvelNativeSyntaxColors colors{theme.keyword, theme.number, theme.function, theme.string,
                                          theme.comment, theme.type,   theme.attribute};
    const QString text = view->string();
    // The colours go into the view's layout attributes, so the text itself stays as it is and the
    // positions used below remain valid.
    CorvelNativeSyntaxHighlighter::highlight(CorvelNativeLanguage::python, text, {0, int(text.size())},
                                             *view->layoutAttributes(), &colors, theme.foreground);

    // Fold the first test method.
    const auto regions = CorvelNativeFolding::regions(CorvelNativeLanguage::python, text);
    QSet<int> starts;
    for (const auto& region : regions) {
        starts.insert(region.startLine);
    }
    const auto folded = std::find_if(regions.begin(), regions.end(), [](const auto& r) { return r.startLine == 7; });
    QVERIFY(folded != regions.end());
    CorvelNativeFoldGlyphFilter filter;
    // The filter hides the lines, while setFoldedLines() below tells the gutter which header is
    // folded. The two are separate, and both are needed for a matching picture.
    filter.setHiddenCharacterRanges({folded->hiddenCharacterRange}, view->document());
    ruler->setFoldStartLines(starts);
    ruler->setFoldedLines({7});

    // The markers: a breakpoint, an error and a warning, the debugger's line, runnable tests, coverage.
    ruler->setBreakpointLines({12});
    ruler->setDiagnosticLines({{19, CorvelProjectDiagnosticSeverity::warning},
                               {26, CorvelProjectDiagnosticSeverity::error}});
    ruler->setDebugLine(13);
    ruler->setRunnableTests({{4, QStringLiteral("t.py::TestReader")},
                             {7, QStringLiteral("t.py::TestReader::test_empty")},
                             {11, QStringLiteral("t.py::TestReader::test_values")}});
    ruler->setCoveredLines({18, 19, 20, 23, 24, 25});
    ruler->setUncoveredLines({27});
    ruler->setPartiallyCoveredLines({26});
    auto* attributes = view->layoutAttributes();
    const QTextBlock debugBlock = view->document()->findBlockByNumber(12);
    QColor debugColor(0xFF, 0xD6, 0x0A);
    debugColor.setAlphaF(0.14f);
    attributes->add(CorvelLayoutAttributes::Kind::background, debugColor, {debugBlock.position(), debugBlock.length()});
    const QTextBlock warningBlock = view->document()->findBlockByNumber(18);
    // Four blanks and "with " make 9 characters, so the underline covers the four letters of
    // "open".
    attributes->add(CorvelLayoutAttributes::Kind::underline, QColor(0xFF, 0x9F, 0x0A),
                    {warningBlock.position() + 9, 4});
    // "parse(" has 6 characters, so the caret stands right behind the opening bracket.
    view->setSelectedRange({int(text.indexOf(QStringLiteral("parse(handle"))) + 6, 0});
    QCoreApplication::processEvents();

    // Areas exist only for visible lines. At the first height of 420 the lower markers could be
    // out of view, and middle() would find no area for them.
    editor.container.resize(720, 640);  // every line shown
    QCoreApplication::processEvents();
    const QImage image = editor.container.grab().toImage();
    QVERIFY(!ruler->visibleBreakpointHitRects().contains(8));  // folded away

    // Each marker where its line is (the middle of the line's click area):
    // the breakpoint and diagnostic dots and the debugger's arrow in the
    // left column, the run arrows further right, the coverage bars at the edge.
    using Name = CorvelSystemColors::Name;
    const auto middle = [&](int line) {
        // QVERIFY2 leaves its function with a plain return, which a lambda that returns a number
        // cannot contain, so it gets a lambda of its own. After a failure the outer one still goes
        // on and yields 0 from an empty rectangle.
        [&] { QVERIFY2(ruler->visibleBreakpointHitRects().contains(line), qPrintable(QString::number(line))); }();
        return ruler->visibleBreakpointHitRects().value(line).center().y();
    };
    // The x is in the gutter's coordinates, while the picture shows the whole container, so the
    // lookup needs both widgets.
    const auto at = [&](qreal x, int line) { return pixelAt(image, &editor.container, ruler, {x, middle(line)}); };
    // The system colours depend on light or dark, so the gutter is asked which it uses and the
    // expected colours follow it.
    const auto system = [&](Name name) { return CorvelSystemColors::color(name, ruler->isDark()); };
    const struct {
        int line;
        qreal x;
        QColor colour;
    } markers[] = {
        {12, 8, system(Name::red)},      // breakpoint
        {26, 8, system(Name::red)},      // error
        {19, 8, system(Name::orange)},   // warning
        {13, 7, system(Name::yellow)},   // the debugger's line
        {4, 35, system(Name::green)},    // runnable test class
        {11, 35, system(Name::green)},   // runnable test method
    };
    for (const auto& marker : markers) {
        const QColor drawn = at(marker.x, marker.line);
        QVERIFY2(sameColour(drawn, marker.colour),
                 qPrintable(QStringLiteral("line %1: %2, not %3").arg(marker.line).arg(describe(drawn), describe(marker.colour))));
    }
    // Lines without a marker show the gutter's background there.
    QVERIFY(sameColour(at(8, 2), theme.gutterBackground, 2));
    QVERIFY(sameColour(at(35, 2), theme.gutterBackground, 2));
    // Coverage: a bar in the covered, uncovered or partial colour over the background.
    const qreal edge = ruler->ruleThickness() - 2;
    const QColor covered = at(edge, 18);
    const QColor uncovered = at(edge, 27);
    const QColor partial = at(edge, 26);
    // The bars are blended with the theme's background, so their exact colour varies. The channels
    // are compared with a margin of 40 instead.
    QVERIFY2(covered.green() > covered.red() + 40, qPrintable(describe(covered)));
    QVERIFY2(uncovered.red() > uncovered.green() + 40, qPrintable(describe(uncovered)));
    // The partial colour must be told from both others: strong red alone would also fit an
    // uncovered line, so green has to exceed blue as well.
    QVERIFY2(partial.red() > partial.blue() + 40 && partial.green() > partial.blue(), qPrintable(describe(partial)));
    QVERIFY(sameColour(at(edge, 2), theme.gutterBackground, 2));
    const QString path = qEnvironmentVariable("CORVEL_EDITOR_SCREENSHOT");
    if (!path.isEmpty()) {
        QVERIFY(image.save(path));
    }
}

CORVEL_TEST_CLASS(TestLineNumberRuler)
#include "tst_line_number_ruler.moc"
