// Rail buttons and dividers, and the splitter: its drag, reset and colours.
#include "ChromeTestSupport.h"
#include "CorvelChromeAccessibility.h"
#include "CorvelRailButton.h"
#include "CorvelSplitter.h"
#include "CorvelTest.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QSignalSpy>

using Appearance = CorvelRailButton::Appearance;

namespace {

// One value serves both as the tint given to the button and as the colour expected back, in the
// rule's table and in the painted pixels.
const QColor kTint(0x2e, 0x9d, 0x6b);

// A mouse event at `global` (local positions do not matter to the
// splitter), handed to the widget itself: the application's delivery
// rounds positions to whole pixels, and pointers move by fractions too.
void send(QWidget* widget, QEvent::Type type, QPointF global, Qt::MouseButtons buttons)
{
    // Both local arguments are mapped from `global`, so the three positions agree. `buttons` is
    // what is held after the event: the tests pass LeftButton for a press or a move and NoButton
    // for a release.
    QMouseEvent event(type, widget->mapFromGlobal(global), widget->mapFromGlobal(global), global, Qt::LeftButton,
                      buttons, Qt::NoModifier);
    // QWidget::event is protected while QObject::event is public and virtual, so the cast makes
    // the call legal and it still reaches the splitter's own handlers. Going past the application
    // also means that no event filter or mouse grab takes part.
    static_cast<QObject*>(widget)->event(&event);
}

}  // namespace

// The colour rule is checked first as a plain function, then a painted button is sampled to show
// that the painting follows the rule.
class TestRailButtons : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Five inputs give three results per row. Together the rows fix the precedence: active beats
    // open and takes the fill from a tint, and a tint takes the fill from always blue.
    void appearance_data()
    {
        const CorvelPalette palette = ChromeTest::ink().palette;
        QTest::addColumn<bool>("isOpen");
        QTest::addColumn<bool>("isActive");
        QTest::addColumn<bool>("alwaysBlue");
        QTest::addColumn<std::optional<QColor>>("tint");
        QTest::addColumn<bool>("hovering");
        QTest::addColumn<QColor>("icon");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<bool>("innerTile");
        // A row's values must have exactly the type of their column, so the missing tint is a
        // typed empty optional; a bare std::nullopt would be a different type and stop the test.
        const std::optional<QColor> none;
        const QColor clear(Qt::transparent);
        QTest::newRow("idle") << false << false << false << none << false << CorvelWhite::at(0.5) << clear << false;
        // Hovering an idle button strengthens the white icon from 0.5 to 0.88 and adds a faint
        // white fill at 0.06.
        QTest::newRow("idle, hovered") << false << false << false << none << true << CorvelWhite::at(0.88)
                                       << CorvelWhite::at(0.06) << false;
        QTest::newRow("open") << true << false << false << none << false << palette.blue
                              << corvelFaded(palette.blue, 0.2) << false;
        // The expected values equal those of the unhovered row: hovering changes nothing once the
        // button is open.
        QTest::newRow("open and hovered") << true << false << false << none << true << palette.blue
                                          << corvelFaded(palette.blue, 0.2) << false;
        // Only an active button has the inner tile. Icon and fill are both gold here, although the
        // button is open as well.
        QTest::newRow("active wins over open") << true << true << false << none << false << palette.gold << palette.gold
                                               << true;
        QTest::newRow("always blue") << false << false << true << none << false << QColor(Qt::white) << palette.blue
                                     << false;
        QTest::newRow("tinted") << false << false << false << std::optional<QColor>(kTint) << false
                                << QColor(Qt::white) << kTint << false;
        // The tint replaces the blue fill; the icon is white under either flag.
        QTest::newRow("tinted and always blue") << false << false << true << std::optional<QColor>(kTint) << false
                                                << QColor(Qt::white) << kTint << false;
        // Gold takes the fill back from the tint, but the icon stays white instead of turning gold
        // as it does without a tint.
        QTest::newRow("active and tinted") << false << true << false << std::optional<QColor>(kTint) << false
                                           << QColor(Qt::white) << palette.gold << true;
    }

    void appearance()
    {
        QFETCH(bool, isOpen);
        QFETCH(bool, isActive);
        QFETCH(bool, alwaysBlue);
        QFETCH(std::optional<QColor>, tint);
        QFETCH(bool, hovering);
        QFETCH(QColor, icon);
        QFETCH(QColor, fill);
        QFETCH(bool, innerTile);
        const Appearance look =
            CorvelRailButton::appearance(ChromeTest::ink(), isOpen, isActive, alwaysBlue, tint, hovering);
        QCOMPARE(look.icon, icon);
        // Fills are compared as 8-bit ARGB, because QColor's own equality also looks at the colour
        // spec and at 16-bit channels, where equal-looking colours can differ.
        QCOMPARE(look.fill.rgba(), fill.rgba());
        QCOMPARE(look.innerTile, innerTile);
    }

    // One button goes through the states in turn and they add up: it is opened once and never
    // closed, so the later steps also show that active and tinted win over open.
    void drawnStates()
    {
        const CorvelPalette palette = ChromeTest::ink().palette;
        auto* button = new CorvelRailButton(QStringLiteral("folder"), QStringLiteral("Project"), ChromeTest::ink());
        int clicks = 0;
        // The counter is captured by reference, so it is declared ahead of the host and outlives
        // it. The button as context object ends the connection when it goes.
        QObject::connect(button, &QAbstractButton::clicked, button, [&clicks] { ++clicks; });
        ChromeTest::Host host(button, QSize(32, 32));
        host.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&host));
        QCOMPARE(button->toolTip(), QStringLiteral("Project"));
        QCOMPARE(button->accessibleName(), QStringLiteral("Project"));
        // Idle: the canvas around the symbol.
        CHROME_VERIFY_COLOUR(host.picture().pixelColor(28, 16), palette.canvas);
        button->setOpen(true);
        // This is the pixel sampled while idle, with three pixels between it and the right edge of
        // the 32-pixel button and clear of the symbol, so the difference comes from the fill
        // alone.
        CHROME_VERIFY_COLOUR(host.picture().pixelColor(28, 16),
                             ChromeTest::blended(palette.canvas, corvelFaded(palette.blue, 0.2)));
        // Active and tinted: a gold strip on the leading side, the tile
        // (panel under gold at 0.22) on the rest.
        button->setPersistentTint(kTint);
        // Tint and active state are both set before the next picture, which therefore shows how
        // the two combine.
        button->setActive(true);
        QImage picture = host.picture();
        CHROME_VERIFY_COLOUR(picture.pixelColor(1, 16), palette.gold);
        CHROME_VERIFY_COLOUR(picture.pixelColor(28, 16), ChromeTest::blended(palette.panel, palette.gold, 0.22));
        // Inactive with the tint: filled with it.
        button->setActive(false);
        picture = host.picture();
        // The pixel that was in the gold strip and the one that was in the tile now have the same
        // colour: strip and tile are both gone.
        CHROME_VERIFY_COLOUR(picture.pixelColor(1, 16), kTint);
        CHROME_VERIFY_COLOUR(picture.pixelColor(28, 16), kTint);
        // A press and release through QTest must emit clicked once, whatever states were set
        // before.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
    }

    // The line is one pixel thick in the middle of 13 rows: row 6 is drawn and its neighbours 5
    // and 7 are bare canvas. Columns 0 and 23 show that it runs the full width.
    void divider()
    {
        auto* divider = new CorvelRailDivider(ChromeTest::ink());
        QCOMPARE(divider->size(), QSize(24, 13));
        ChromeTest::Host host(divider, QSize(24, 13));
        host.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&host));
        const QColor canvas = ChromeTest::ink().palette.canvas;
        const QImage picture = host.picture();
        CHROME_VERIFY_COLOUR(picture.pixelColor(0, 6), ChromeTest::blended(canvas, CorvelWhite::at(0.14)));
        CHROME_VERIFY_COLOUR(picture.pixelColor(23, 6), ChromeTest::blended(canvas, CorvelWhite::at(0.14)));
        CHROME_VERIFY_COLOUR(picture.pixelColor(12, 5), canvas);
        CHROME_VERIFY_COLOUR(picture.pixelColor(12, 7), canvas);
        // The divider is decoration, so its accessible state says invisible and assistive tools
        // can pass over it.
        QVERIFY(QAccessible::queryAccessibleInterface(divider)->state().invisible);
    }
};

// The static rules for size and colour are checked by themselves, then mouse events go through
// `send` to show how a press, moves and a release use them.
class TestSplitter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rule is start plus translation, or minus it when inverted, held to the bounds and then
    // rounded to whole points. For the first row 300 + 250 = 550, which the upper bound cuts to
    // 480.
    void draggedValue_data()
    {
        QTest::addColumn<qreal>("start");
        QTest::addColumn<qreal>("translation");
        QTest::addColumn<qreal>("lower");
        QTest::addColumn<qreal>("upper");
        QTest::addColumn<bool>("inverted");
        QTest::addColumn<qreal>("expected");
        QTest::newRow("past the upper bound") << 300.0 << 250.0 << 180.0 << 480.0 << false << 480.0;
        QTest::newRow("back inside") << 300.0 << 150.0 << 180.0 << 480.0 << false << 450.0;
        QTest::newRow("past the lower bound") << 300.0 << -500.0 << 180.0 << 480.0 << false << 180.0;
        // Inverted subtracts the movement: 300 - (-40) = 340.
        QTest::newRow("inverted grows leftwards") << 300.0 << -40.0 << 180.0 << 480.0 << true << 340.0;
        QTest::newRow("half rounds away from zero") << 200.0 << 0.5 << 0.0 << 1000.0 << false << 201.0;
        QTest::newRow("below half rounds down") << 200.0 << 0.4 << 0.0 << 1000.0 << false << 200.0;
        // Bounding comes before rounding: 300 is cut to 250.4, which rounds to 250.
        QTest::newRow("fractional bound overshot") << 200.0 << 100.0 << 0.0 << 250.4 << false << 250.0;
        // Here 300 is cut to 250.6 and rounds to 251, so a result can lie up to half a point
        // beyond a fractional bound.
        QTest::newRow("fractional bound rounded up") << 200.0 << 100.0 << 0.0 << 250.6 << false << 251.0;
    }

    void draggedValue()
    {
        QFETCH(qreal, start);
        QFETCH(qreal, translation);
        QFETCH(qreal, lower);
        QFETCH(qreal, upper);
        QFETCH(bool, inverted);
        QFETCH(qreal, expected);
        QCOMPARE(CorvelSplitter::draggedValue(start, translation, lower, upper, inverted), expected);
    }

    void changesAndReset()
    {
        // 0.3 points of drag round back to the current size; 0.6 move it.
        QVERIFY(!CorvelSplitter::changes(300, CorvelSplitter::draggedValue(300, 0.3, 0, 1000, false)));
        // 300.6 rounds to 301, which differs from the current 300 and so counts as a change.
        QVERIFY(CorvelSplitter::changes(300, CorvelSplitter::draggedValue(300, 0.6, 0, 1000, false)));
        QCOMPARE(CorvelSplitter::resetValue(240, 300, 600), 300.0);
        // A reset size is held to the range but not rounded, unlike a dragged one: 240.5 comes
        // back as it is. The calls around it are cut to the bounds 300 and 600.
        QCOMPARE(CorvelSplitter::resetValue(240.5, 200, 600), 240.5);
        QCOMPARE(CorvelSplitter::resetValue(900, 300, 600), 600.0);
    }

    void colours()
    {
        const CorvelPalette palette = ChromeTest::ink().palette;
        QCOMPARE(CorvelSplitter::gripColour(ChromeTest::ink(), true), palette.gold);
        QCOMPARE(CorvelSplitter::gripColour(ChromeTest::ink(), false), CorvelWhite::at(0.5));
        QCOMPARE(CorvelSplitter::gripOpacity(true), 1.0);
        QCOMPARE(CorvelSplitter::gripOpacity(false), 0.72);

        auto* splitter = new CorvelSplitter(CorvelSplitter::Axis::columns, ChromeTest::ink());
        // A splitter between columns is 7 points thick, so its centre line is column 3, with three
        // columns on either side.
        ChromeTest::Host host(splitter, QSize(7, 100));
        host.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&host));
        QCOMPARE(splitter->width(), 7);
        QImage picture = host.picture();
        // Body, centre line, and the grip's middle column.
        CHROME_VERIFY_COLOUR(picture.pixelColor(0, 10), palette.canvas);
        CHROME_VERIFY_COLOUR(picture.pixelColor(3, 10), ChromeTest::blended(palette.canvas, CorvelWhite::at(0.14)));
        // The grip lies over the centre line.
        const QColor line = ChromeTest::blended(palette.canvas, CorvelWhite::at(0.14));
        // The colours are blended in painting order: the line over the canvas first, then the
        // grip's white at the grip's resting opacity of 0.72.
        CHROME_VERIFY_COLOUR(picture.pixelColor(3, 50), ChromeTest::blended(line, CorvelWhite::at(0.5), 0.72));
        // Column 2 lies beside the centre line, so here the grip covers bare canvas. This also
        // shows that the grip is wider than the line.
        CHROME_VERIFY_COLOUR(picture.pixelColor(2, 50), ChromeTest::blended(palette.canvas, CorvelWhite::at(0.5), 0.72));
        ChromeTest::hover(splitter, true);
        picture = host.picture();
        // Hovered, the grip is gold at full opacity, so nothing of the line beneath shows through.
        CHROME_VERIFY_COLOUR(picture.pixelColor(3, 50), palette.gold);
        // Twenty pixels above the middle the line is unchanged: hovering colours the grip and not
        // the whole line.
        CHROME_VERIFY_COLOUR(picture.pixelColor(3, 30), ChromeTest::blended(palette.canvas, CorvelWhite::at(0.14)));
    }

    // One splitter receives three gestures in a row, and the signal counts run on through all of
    // them.
    void dragFollowsThePointerAndCommitsOnce()
    {
        CorvelSplitter splitter(CorvelSplitter::Axis::columns, ChromeTest::ink());
        splitter.resize(7, 200);
        splitter.setRange(180, 480);
        splitter.setValue(300);
        // The spies are made after the range and value are set, so nothing emitted by that setup
        // can enter the counts.
        QSignalSpy changed(&splitter, &CorvelSplitter::valueChanged);
        QSignalSpy committed(&splitter, &CorvelSplitter::committed);
        const QPointF start(500, 300);
        send(&splitter, QEvent::MouseButtonPress, start, Qt::LeftButton);
        // Less than a point is no drag yet.
        send(&splitter, QEvent::MouseMove, start + QPointF(0.5, 0.3), Qt::LeftButton);
        QVERIFY(!splitter.isDragging());
        // 300 + 250 is cut to 480. The 40 points downwards do not count, since a splitter between
        // columns follows the horizontal movement.
        send(&splitter, QEvent::MouseMove, start + QPointF(250, 40), Qt::LeftButton);
        QVERIFY(splitter.isDragging());
        QCOMPARE(splitter.value(), 480.0);
        send(&splitter, QEvent::MouseMove, start + QPointF(260, 0), Qt::LeftButton);
        QCOMPARE(changed.count(), 1);  // still at the bound: nothing written
        // The translation is measured from the press and not from the previous move: 300 + 150 =
        // 450. Adding the last step of -110 to the bounded 480 would give 370 and leave the
        // divider away from the pointer.
        send(&splitter, QEvent::MouseMove, start + QPointF(150, 0), Qt::LeftButton);
        QCOMPARE(splitter.value(), 450.0);
        QCOMPARE(committed.count(), 0);
        send(&splitter, QEvent::MouseButtonRelease, start + QPointF(150, 0), Qt::NoButton);
        QVERIFY(!splitter.isDragging());
        // The moves changed the value twice, to 480 and to 450, but the release alone commits.
        QCOMPARE(committed.count(), 1);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.last().first().toDouble(), 450.0);

        // A drag that changes nothing still commits; a click commits nothing.
        send(&splitter, QEvent::MouseButtonPress, start, Qt::LeftButton);
        // Thirty points straight down are enough to start a drag, yet add nothing to a column's
        // width, so the value stays at 450.
        send(&splitter, QEvent::MouseMove, start + QPointF(0, 30), Qt::LeftButton);
        send(&splitter, QEvent::MouseButtonRelease, start + QPointF(0, 30), Qt::NoButton);
        QCOMPARE(committed.count(), 2);
        send(&splitter, QEvent::MouseButtonPress, start, Qt::LeftButton);
        send(&splitter, QEvent::MouseButtonRelease, start, Qt::NoButton);
        QCOMPARE(committed.count(), 2);
        // Neither later gesture changed the size, so the count is still that of the first drag.
        QCOMPARE(changed.count(), 2);
    }

    void rowsInverted()
    {
        CorvelSplitter splitter(CorvelSplitter::Axis::rows, ChromeTest::ink());
        splitter.resize(300, 7);
        QCOMPARE(splitter.height(), 7);
        splitter.setRange(100, 600);
        splitter.setInverted(true);
        splitter.setValue(190);
        const QPointF start(100, 400);
        send(&splitter, QEvent::MouseButtonPress, start, Qt::LeftButton);
        // Dragging a dock's top edge up grows the dock; sideways counts nothing.
        send(&splitter, QEvent::MouseMove, start + QPointF(80, -60.6), Qt::LeftButton);
        // 190 - (-60.6) = 250.6, which rounds to 251. The 80 points sideways are ignored on this
        // axis.
        send(&splitter, QEvent::MouseButtonRelease, start + QPointF(80, -60.6), Qt::NoButton);
        QCOMPARE(splitter.value(), 251.0);
    }

    void doubleClickRestoresTheResetSize()
    {
        CorvelSplitter splitter(CorvelSplitter::Axis::columns, ChromeTest::ink());
        splitter.setRange(300, 600);
        splitter.setValue(420);
        QSignalSpy committed(&splitter, &CorvelSplitter::committed);
        const QPointF point(10, 10);
        send(&splitter, QEvent::MouseButtonDblClick, point, Qt::LeftButton);
        QCOMPARE(splitter.value(), 420.0);  // no reset size: nothing
        QCOMPARE(committed.count(), 0);
        // 240 lies below the range's lower bound, so the double click lands on 300 and not on the
        // reset size itself. It commits once, without any drag.
        splitter.setReset(240);
        send(&splitter, QEvent::MouseButtonDblClick, point, Qt::LeftButton);
        QCOMPARE(splitter.value(), 300.0);
        QCOMPARE(committed.count(), 1);
    }
};

// Q_OBJECT classes defined in a .cpp need their moc output included in the same file, after the
// definitions it refers to.
CORVEL_TEST_CLASS(TestRailButtons)
CORVEL_TEST_CLASS(TestSplitter)
#include "tst_rails_and_splitter.moc"
