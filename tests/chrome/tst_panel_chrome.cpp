// The traffic-light aligner, the panel header and its menu, the local bar
// and its controls, program data in tooltips.
#include "ChromeTestSupport.h"
#include "CorvelChromeAccessibility.h"
#include "CorvelElidedLabel.h"
#include "CorvelLocalBar.h"
#include "CorvelMenuRows.h"
#include "CorvelPanelHeader.h"
#include "CorvelPlainText.h"
#include "CorvelTest.h"
#include "CorvelTrafficLightAligner.h"

#include <QAccessible>
#include <QMenu>
#include <QPushButton>
#include <QTextDocumentFragment>

using Buttons = std::array<std::optional<QSizeF>, 3>;
using Origins = QList<std::optional<QPointF>>;

namespace {

// The rows of a menu as text: "title[ symbol][ off][ checked|unchecked]",
// "---" for a separator, "title >" then the rows of a submenu indented.
QStringList described(const QList<QAction*>& actions, const QString& indent = {})
{
    // Walks the actions depth first and returns one flat list, so a whole menu tree can be
    // compared with a single QStringList. A submenu adds its own title line first and then its
    // rows.
    QStringList lines;
    for (const QAction* action : actions) {
        if (action->isSeparator()) {
            lines.append(indent + QStringLiteral("---"));
            continue;
        }
        // Suffixes are added in a fixed order: symbol, then off, then the check state. Expected
        // strings must follow it, as in "Minimize *" or "Remove from Toolbar off".
        QString line = indent + action->text();
        if (!action->icon().isNull()) {
            line += QStringLiteral(" *");
        }
        if (!action->isEnabled()) {
            line += QStringLiteral(" off");
        }
        if (action->isCheckable()) {
            line += action->isChecked() ? QStringLiteral(" checked") : QStringLiteral(" unchecked");
        }
        // Tested after the suffixes, so a disabled submenu would read "Move To off >", with the
        // arrow last.
        if (action->menu()) {
            lines.append(line + QStringLiteral(" >"));
            // Each level adds two spaces to the indent it was given, which is how a row "Left"
            // inside "Move To" becomes "  Left". The nested list is appended element by element,
            // not as a list within the list.
            lines.append(described(action->menu()->actions(), indent + QStringLiteral("  ")));
            continue;
        }
        lines.append(line);
    }
    return lines;
}

}  // namespace

// Checks the position arithmetic through a static call that needs no window, then the widget's own
// defaults, setters and effect on its window.
class TestTrafficLightAligner : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void origins_data()
    {
        QTest::addColumn<Buttons>("buttons");
        QTest::addColumn<Origins>("expected");
        const QSizeF button(14, 16);
        // A 52-point container and a 46-point bar: centres at y = 29.
        QTest::newRow("all three") << Buttons{button, button, button}
                                   << Origins{QPointF(20, 21), QPointF(40, 21), QPointF(60, 21)};
        // An absent button keeps its place in the result as nullopt but takes no room in the row:
        // the second button moves up to x = 20, where the first would have been.
        QTest::newRow("no close button") << Buttons{std::nullopt, button, button}
                                         << Origins{std::nullopt, QPointF(20, 21), QPointF(40, 21)};
        // Each button is centred by its own height around y = 29: 29 - 14 / 2 = 22 and 29 - 20 / 2
        // = 19. The gap in the middle closes here too, so the third button lands in the second
        // slot at x = 40.
        QTest::newRow("sizes differ") << Buttons{QSizeF(14, 14), std::nullopt, QSizeF(14, 20)}
                                      << Origins{QPointF(20, 22), std::nullopt, QPointF(40, 19)};
        // Buttons{} is three empty optionals, while Origins{} is a list with no elements. With no
        // button at all the result is therefore an empty list, not three nullopts.
        QTest::newRow("no buttons") << Buttons{} << Origins{};
    }

    void origins()
    {
        QFETCH(Buttons, buttons);
        QFETCH(Origins, expected);
        // Container height, bar height and leading are the same for every row. The bar's middle is
        // 46 / 2 = 23 from the top, and 52 - 23 = 29 measured from the bottom; a button 16 high
        // then starts at 29 - 8 = 21.
        QCOMPARE(CorvelTrafficLightAligner::alignedOrigins(52, 46, 20, buttons), expected);
    }

    void theWidgetTakesNoRoomAndMovesNothing()
    {
        QWidget window;
        window.resize(300, 100);
        // The window owns the aligner as its parent, and no layout manages it, so the zero size
        // below is the widget's own.
        auto* aligner = new CorvelTrafficLightAligner(&window);
        QCOMPARE(aligner->size(), QSize(0, 0));
        QCOMPARE(aligner->barHeight(), 46.0);
        QCOMPARE(aligner->leading(), 20.0);
        aligner->setBarHeight(52);
        aligner->setLeading(12);
        QCOMPARE(aligner->barHeight(), 52.0);
        QCOMPARE(aligner->leading(), 12.0);
        // Shown after both setters, so the window appears with an aligner that already has its
        // changed values.
        window.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        // The window keeps the window manager's frame.
        QVERIFY(!window.windowFlags().testFlag(Qt::FramelessWindowHint));
    }
};

class TestPanelHeader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void titleActionsAndHairline_data()
    {
        QTest::addColumn<bool>("showsTitle");
        QTest::addColumn<QString>("title");
        QTest::newRow("title") << true << QStringLiteral("Project");
        QTest::newRow("no title") << false << QStringLiteral("Project");
        // The title has 16 * 20 = 320 characters, far more than a header 300 wide can show, which
        // forces the label to elide.
        QTest::newRow("long title") << true << QString(QStringLiteral("very long title ")).repeated(20);
    }

    void titleActionsAndHairline()
    {
        QFETCH(bool, showsTitle);
        QFETCH(QString, title);
        const CorvelInk ink = ChromeTest::ink();
        auto* header = new CorvelPanelHeader(title, ink, showsTitle);
        auto* action = new CorvelIconButton(QStringLiteral("folder"), QStringLiteral("Reveal"));
        header->addActionWidget(action);
        // The host is 40 high and the header 32, which leaves a strip of bare canvas below the
        // header for the pixel checks at y = 33.
        ChromeTest::Host host(header, QSize(300, CorvelPanelHeader::barHeight), QSize(300, 40));
        host.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&host));
        QCOMPARE(header->height(), 32);
        // The actions end 9 points from the right, centred, in white at 0.3.
        const QRect actionRect(action->mapTo(&host, QPoint(0, 0)), action->size());
        // QRect::right() is the last column inside the rectangle, one less than left plus width.
        // An end 9 short of 300 is therefore column 290.
        QCOMPARE(actionRect.right(), 300 - 9 - 1);
        // The middle of rows 0 to 31 is 15.5, and QRect::center() works in whole numbers and gives
        // 15.
        QCOMPARE(actionRect.center().y(), 15);
        QCOMPARE(action->symbolColour(), CorvelWhite::at(CorvelWhite::tertiary));
        // isVisible() is also false while a parent is hidden, so this check must come after the
        // host is shown.
        QCOMPARE(header->titleLabel()->isVisible(), showsTitle);
        if (showsTitle) {
            // geometry() is relative to the label's parent, whereas actionRect is relative to the
            // host. Comparing their x values relies on that parent starting at the host's left
            // edge.
            const QRect titleRect = header->titleLabel()->geometry();
            QCOMPARE(titleRect.left(), 9);
            // However long the title, 7 + 6 + 7 points keep it off the actions.
            QVERIFY(titleRect.right() + 1 + 20 <= actionRect.left());
            QCOMPARE(header->titleLabel()->font().pointSizeF(), 11.5 * 0.75);
            // The 7 characters of "Project" fit and must show no ellipsis; the 320 of the long
            // title must end in one. The 40 merely separates the two cases.
            QCOMPARE(header->titleLabel()->shownText().endsWith(QChar(0x2026)), title.size() > 40);
        }
        // The hairline along the bottom, across the whole width.
        const QImage picture = host.picture();
        const QColor canvas = ink.palette.canvas;
        // The line is translucent white, so the colour to expect in the picture is that white
        // blended over the canvas, not the white itself.
        const QColor hairline = ChromeTest::blended(canvas, CorvelWhite::at(CorvelWhite::hairline));
        // Both edge columns and the middle are sampled, so a line that stops short at either side
        // fails. Row 31 is the last of the 32, and row 33 is already below the header.
        for (const int x : {0, 150, 299}) {
            CHROME_VERIFY_COLOUR(picture.pixelColor(x, 31), hairline);
            CHROME_VERIFY_COLOUR(picture.pixelColor(x, 33), canvas);
        }
        // One row above the line, in a column left of the title's start at x = 9, so no glyph can
        // disturb the colour. It shows that the line is no thicker than one row here.
        CHROME_VERIFY_COLOUR(picture.pixelColor(4, 30), canvas);
    }

    void headerWithoutActions()
    {
        // With neither title nor actions nothing inside can stretch the header, yet the line must
        // still reach both edge columns, 0 and 119.
        auto* header = new CorvelPanelHeader(QStringLiteral("Search"), ChromeTest::ink(), false);
        ChromeTest::Host host(header, QSize(120, 32));
        host.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&host));
        const QColor hairline =
            ChromeTest::blended(ChromeTest::ink().palette.canvas, CorvelWhite::at(CorvelWhite::hairline));
        CHROME_VERIFY_COLOUR(host.picture().pixelColor(0, 31), hairline);
        CHROME_VERIFY_COLOUR(host.picture().pixelColor(119, 31), hairline);
    }
};

// Covers the tidying of rows when a menu is filled, then the button that opens such a menu and its
// look under the pointer.
class TestPanelManagementMenu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tidiedRows_data()
    {
        QTest::addColumn<QList<CorvelMenuRow>>("rows");
        QTest::addColumn<QStringList>("shown");
        // Leaves out the enabled and checked arguments, so these rows come out without "off" or a
        // check state and the expected text is the bare title.
        const auto item = [](const char* title) { return CorvelMenuRow::item(QString::fromLatin1(title), {}, [] {}); };
        const CorvelMenuRow line = CorvelMenuRow::separator();
        QTest::newRow("nothing") << QList<CorvelMenuRow>{} << QStringList{};
        QTest::newRow("only separators") << QList<CorvelMenuRow>{line, line} << QStringList{};
        // Six rows become three: the separators at both ends go, and the two in the middle merge
        // into one.
        QTest::newRow("separators at the ends and twice")
            << QList<CorvelMenuRow>{line, item("Dock in Workspace"), line, line, item("Minimize"), line}
            << QStringList{QStringLiteral("Dock in Workspace"), QStringLiteral("---"), QStringLiteral("Minimize")};
        // The submenu holds nothing but a separator, so tidying empties it and it is dropped. That
        // leaves the outer separator at the end, and it goes as well. Separators therefore have to
        // be judged after empty submenus are gone.
        QTest::newRow("an empty submenu goes with its separator")
            << QList<CorvelMenuRow>{item("Open in Window"), line,
                                    CorvelMenuRow::submenu(QStringLiteral("Move To"), {}, {line})}
            << QStringList{QStringLiteral("Open in Window")};
        // The inner separators stand at the ends of the submenu and are removed there, by the same
        // rule as at the top level.
        QTest::newRow("a submenu is tidied too")
            << QList<CorvelMenuRow>{CorvelMenuRow::submenu(QStringLiteral("Move To"), {}, {line, item("Left"), line})}
            << QStringList{QStringLiteral("Move To >"), QStringLiteral("  Left")};
    }

    void tidiedRows()
    {
        QFETCH(QList<CorvelMenuRow>, rows);
        QFETCH(QStringList, shown);
        QMenu menu;
        CorvelMenuRows::fill(&menu, rows);
        QCOMPARE(described(menu.actions()), shown);
    }

    void menuIsBuiltFromTheStateWhenItOpens()
    {
        // The row builder and its callbacks hold this by reference. It is declared before the
        // host, so it is destroyed after it.
        struct State {
            bool detached = false;
            bool canRemove = false;
            bool wrapped = true;
            QStringList ran;
        } state;
        // Reads the state each time it is called, so title, check mark and enabled flag are those
        // of the moment the rows are built.
        const auto rows = [&state] {
            QList<CorvelMenuRow> result;
            result.append(CorvelMenuRow::item(state.detached ? QStringLiteral("Dock in Workspace")
                                                             : QStringLiteral("Open in Window"),
                                              {}, [&state] { state.ran.append(QStringLiteral("move")); }));
            result.append(CorvelMenuRow::item(QStringLiteral("Minimize"), QStringLiteral("square"),
                                              [&state] { state.ran.append(QStringLiteral("minimize")); }));
            // The last two arguments are enabled and checked. Passing a checked value is what
            // makes the row checkable; rows without it show no check state.
            result.append(CorvelMenuRow::item(QStringLiteral("Soft Wrap"), {}, [&state] { state.wrapped = !state.wrapped; },
                                              true, state.wrapped));
            result.append(CorvelMenuRow::separator());
            result.append(CorvelMenuRow::item(QStringLiteral("Remove from Toolbar"), {},
                                              [&state] { state.ran.append(QStringLiteral("remove")); },
                                              state.canRemove));
            return result;
        };
        auto* button = new CorvelPanelManagementMenu(ChromeTest::ink(), rows);
        ChromeTest::Host host(button, QSize(18, 18), QSize(60, 60));
        host.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&host));
        QCOMPARE(button->toolTip(), QStringLiteral("Manage panel"));
        QCOMPARE(button->accessibleName(), QStringLiteral("Manage panel"));
        QCOMPARE(button->size(), QSize(18, 18));

        // The click has to return while the menu is still open, and the menu may appear a little
        // later, hence the wait that keeps events running.
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(button->menu()->isVisible(), 5000);
        // The positions used with at() below come from this list: 1 is Minimize, 2 Soft Wrap, 3
        // the separator and 4 Remove from Toolbar.
        QCOMPARE(described(button->menu()->actions()),
                 (QStringList{QStringLiteral("Open in Window"), QStringLiteral("Minimize *"),
                              QStringLiteral("Soft Wrap checked"), QStringLiteral("---"),
                              QStringLiteral("Remove from Toolbar off")}));
        // A disabled row does nothing; an enabled one runs once the menu has closed.
        button->menu()->actions().at(4)->trigger();
        button->menu()->actions().at(1)->trigger();
        button->menu()->close();
        // Waits for the exact list, so this also proves that the disabled row added no "remove"
        // and that Minimize ran once.
        QTRY_COMPARE_WITH_TIMEOUT(state.ran, QStringList{QStringLiteral("minimize")}, 5000);
        // The menu is closed by now, but its actions still exist and still run. The callback turns
        // wrapped from true to false, which the next opening must show.
        button->menu()->actions().at(2)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!state.wrapped, 5000);

        // The next opening shows the state of then.
        state.detached = true;
        state.canRemove = true;
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(button->menu()->isVisible(), 5000);
        // Three rows differ from the first opening: the first title, the check mark and the
        // enabled last row. The symbol on Minimize stays.
        QCOMPARE(described(button->menu()->actions()),
                 (QStringList{QStringLiteral("Dock in Workspace"), QStringLiteral("Minimize *"),
                              QStringLiteral("Soft Wrap unchecked"), QStringLiteral("---"),
                              QStringLiteral("Remove from Toolbar")}));
        // The actions are fetched again from the menu instead of being kept from the first
        // opening, since the rows are built anew. The same position that did nothing before now
        // adds "remove" to the list.
        button->menu()->actions().at(4)->trigger();
        button->menu()->close();
        QTRY_COMPARE_WITH_TIMEOUT(state.ran, (QStringList{QStringLiteral("minimize"), QStringLiteral("remove")}), 5000);
    }

    void hoverFill()
    {
        // The menu is never opened in this test, so the button can do without a row builder.
        auto* button = new CorvelPanelManagementMenu(ChromeTest::ink(), {});
        ChromeTest::Host host(button, QSize(18, 18));
        host.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&host));
        const QColor canvas = ChromeTest::ink().palette.canvas;
        // A corner of the square, clear of the symbol and the rounding.
        CHROME_VERIFY_COLOUR(host.picture().pixelColor(2, 9), canvas);
        ChromeTest::hover(button, true);
        CHROME_VERIFY_COLOUR(host.picture().pixelColor(2, 9),
                             ChromeTest::blended(canvas, CorvelWhite::at(CorvelWhite::hover)));
        // Leaving must bring back the bare canvas, so the fill follows the pointer both ways and
        // does not stick.
        ChromeTest::hover(button, false);
        CHROME_VERIFY_COLOUR(host.picture().pixelColor(2, 9), canvas);
    }
};

// Covers the bar's layout, the tab and command buttons used in it, and the strip that marks a
// selected row.
class TestLocalControls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void barPacksItsControlsToTheLeft()
    {
        const CorvelInk ink = ChromeTest::ink();
        auto* bar = new CorvelLocalBar(ink);
        auto* first = new CorvelUnderlineTabButton(QStringLiteral("Output"), ink);
        auto* second = new CorvelLocalCommand(QStringLiteral("Clear"), QStringLiteral("square"), ink);
        bar->addControl(first);
        bar->addControl(second);
        ChromeTest::Host host(bar, QSize(400, CorvelLocalBar::barHeight));
        host.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&host));
        QCOMPARE(bar->height(), 27);
        QCOMPARE(first->x(), 7);
        // right() + 1 is the first column after the tab, and 5 is the gap. A tab 60 wide would end
        // at column 66, and the command would start at 72.
        QCOMPARE(second->x(), first->geometry().right() + 1 + 5);
        const QColor hairline = ChromeTest::blended(ink.palette.canvas, CorvelWhite::at(CorvelWhite::hairline));
        // The bottom right pixel of a bar 400 by 27. The controls are packed to the left, so the
        // line has to be drawn by the bar itself to reach it.
        CHROME_VERIFY_COLOUR(host.picture().pixelColor(399, 26), hairline);
    }

    void tabs()
    {
        const CorvelInk ink = ChromeTest::ink();
        auto* tab = new CorvelUnderlineTabButton(QStringLiteral("Problems"), ink);
        int clicks = 0;
        QObject::connect(tab, &QAbstractButton::clicked, tab, [&clicks] { ++clicks; });
        // Taken before any badge is set, as the base for the two width checks that follow.
        const QSize plain = tab->sizeHint();
        QCOMPARE(plain.height(), 28);
        // An empty badge still takes its slot; a badge widens the label.
        tab->setBadge(QString());
        QCOMPARE(tab->sizeHint().width(), plain.width() + 5);
        tab->setBadge(QStringLiteral("12"));
        const QSize badged = tab->sizeHint();
        // The slot alone accounts for 5, so anything beyond that is the width of the text "12".
        QVERIFY(badged.width() > plain.width() + 5);

        ChromeTest::Host host(tab, badged, QSize(badged.width(), 40));
        host.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&host));
        const int middle = badged.width() / 2;
        // The bottom row is canvas before selection, which makes the gold found there later the
        // work of setSelected.
        CHROME_VERIFY_COLOUR(host.picture().pixelColor(middle, 27), ink.palette.canvas);
        // Clicking runs the action and leaves the selection to the owner.
        QTest::mouseClick(tab, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        QVERIFY(!tab->isSelected());
        tab->setSelected(true);
        // Selecting does not change the size hint, so neighbouring tabs stay put when the
        // selection moves.
        QCOMPARE(tab->sizeHint(), badged);
        // Grabbed again after the selection changed. Rows 26 and 27 are gold and row 25 is not, so
        // the underline is two rows thick at the bottom of the 28.
        const QImage picture = host.picture();
        CHROME_VERIFY_COLOUR(picture.pixelColor(middle, 27), ink.palette.gold);
        CHROME_VERIFY_COLOUR(picture.pixelColor(middle, 26), ink.palette.gold);
        CHROME_VERIFY_COLOUR(picture.pixelColor(middle, 25), ink.palette.canvas);
        // The selection is reported to assistive technology as the checked state, since the
        // underline itself is only visible.
        QVERIFY(QAccessible::queryAccessibleInterface(tab)->state().checked);
        // The badge is still "12" here, and the tooltip leaves it out.
        QCOMPARE(tab->toolTip(), QStringLiteral("Problems"));
    }

    void commands_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<std::optional<QColor>>("tint");
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<bool>("fillsOnHover");
        const QColor red(229, 115, 90);
        QTest::newRow("enabled") << true << std::optional<QColor>() << CorvelWhite::at(CorvelWhite::primary) << true;
        QTest::newRow("tinted") << true << std::optional<QColor>(red) << red << true;
        // Being disabled wins over the tint: the foreground turns to the tertiary white instead of
        // red, and there is no hover fill.
        QTest::newRow("disabled, tinted") << false << std::optional<QColor>(red) << CorvelWhite::at(CorvelWhite::tertiary)
                                          << false;
    }

    void commands()
    {
        QFETCH(bool, enabled);
        QFETCH(std::optional<QColor>, tint);
        QFETCH(QColor, foreground);
        QFETCH(bool, fillsOnHover);
        const CorvelInk ink = ChromeTest::ink();
        auto* command = new CorvelLocalCommand(QStringLiteral("Rerun"), QStringLiteral("play"), ink);
        // The foreground is read after both setters, so it must reflect the tint and the enabled
        // state together.
        command->setTint(tint);
        command->setEnabled(enabled);
        int runs = 0;
        QObject::connect(command, &QAbstractButton::clicked, command, [&runs] { ++runs; });
        ChromeTest::Host host(command, command->sizeHint());
        host.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&host));
        QCOMPARE(command->foreground(), foreground);
        // The hover is simulated for the disabled command too, so that row shows the fill being
        // withheld and not merely never asked for.
        ChromeTest::hover(command, true);
        QCOMPARE(command->showsHoverFill(), fillsOnHover);
        const QColor canvas = ink.palette.canvas;
        // The fill is blue at 0.16 over the canvas, also for the tinted command: the tint colours
        // the foreground and leaves the fill alone.
        const QColor expected = fillsOnHover ? ChromeTest::blended(canvas, corvelFaded(ink.palette.blue, 0.16)) : canvas;
        CHROME_VERIFY_COLOUR(host.picture().pixelColor(3, command->height() / 2), expected);
        // Qt's buttons ignore mouse clicks while disabled, so the count stays 0 for that row.
        QTest::mouseClick(command, Qt::LeftButton);
        QCOMPARE(runs, enabled ? 1 : 0);
    }

    void selectionEdge()
    {
        const CorvelInk ink = ChromeTest::ink();
        auto* window = new QWidget;
        auto* row = new QPushButton(QStringLiteral("main.py"), window);
        row->setGeometry(0, 0, 60, 24);
        // Created after the row under the same parent, so it is stacked above the row and drawn
        // over it.
        auto* edge = new CorvelSelectionEdge(ink, 3, 6, window);
        edge->setGeometry(row->geometry());
        ChromeTest::Host host(window, QSize(60, 24));
        host.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&host));
        // A clean-edged strip of gold, rounded on the left only.
        const QImage picture = host.picture();
        // Grabs the row alone. The edge is its sibling, not its child, and so is absent here,
        // which gives the pixels to expect wherever the strip does not paint.
        const QImage bare = row->grab().toImage();
        CHROME_VERIFY_COLOUR(picture.pixelColor(1, 12), ink.palette.gold);
        CHROME_VERIFY_COLOUR(picture.pixelColor(2, 12), ink.palette.gold);
        // Columns 1 and 2 are solid gold and column 3 is exactly the row's own pixel, so the strip
        // ends at its width of 3 with no blended column.
        QCOMPARE(picture.pixelColor(3, 12), bare.pixelColor(3, 12));
        QCOMPARE(picture.pixelColor(0, 0), bare.pixelColor(0, 0));
        QVERIFY(!ChromeTest::near(picture.pixelColor(0, 23), ink.palette.gold));
        // Clicks go to the row beneath; assistive technology skips it.
        QCOMPARE(window->childAt(2, 12), row);
        QVERIFY(CorvelChromeAccessibility::isHidden(edge));
        QVERIFY(QAccessible::queryAccessibleInterface(edge)->state().invisible);
    }
};

// A tooltip of program data (a path, a name, a value) reads as the data,
// also when the data looks like markup.
class TestPlainTextToolTip : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsAsTheData_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("escaped");
        QTest::newRow("plain path") << QStringLiteral("/p/a.py:1:1") << false;
        // An ampersand without a tag does not make Qt take the text for markup, so escaping it
        // would put "&amp;" in front of the user.
        QTest::newRow("ampersand alone") << QStringLiteral("a & b") << false;
        QTest::newRow("tag") << QStringLiteral("<b>bold</b>/a.py") << true;
        // The data holds the five characters "&amp;" literally. Its ampersand must be escaped as
        // well, or the tooltip would show a single "&".
        QTest::newRow("entity in markup") << QStringLiteral("<i>x</i> = &amp;") << true;
        // HTML normally folds runs of spaces and line breaks into one space, so escaping the tags
        // is not enough: the three spaces and the newline must survive too.
        QTest::newRow("markup with runs of spaces") << QStringLiteral("<p>a</p>   b\n  c") << true;
    }
    void readsAsTheData()
    {
        QFETCH(QString, text);
        QFETCH(bool, escaped);
        const QString tip = CorvelPlainText::toolTip(text);
        if (!escaped) {
            // Qt shows it as plain text already: passed as it is.
            QVERIFY(!Qt::mightBeRichText(text));
            QCOMPARE(tip, text);
            return;
        }
        // The result must itself look like rich text to Qt, or the escapes would be shown as they
        // stand.
        QVERIFY(Qt::mightBeRichText(tip));
        // Reading the HTML back as plain text must give the original exactly, which tests the
        // tooltip by what it displays and not by how it is escaped.
        QCOMPARE(QTextDocumentFragment::fromHtml(tip).toPlainText(), text);
    }
};

// The moc output is included below because these Q_OBJECT classes are defined in a source file,
// and it needs their full definitions above it.
CORVEL_TEST_CLASS(TestTrafficLightAligner)
CORVEL_TEST_CLASS(TestPanelHeader)
CORVEL_TEST_CLASS(TestPanelManagementMenu)
CORVEL_TEST_CLASS(TestLocalControls)
CORVEL_TEST_CLASS(TestPlainTextToolTip)
#include "tst_panel_chrome.moc"
