// The project window's working area: the size rules, sizes restored from a
// real window-state file, drags that write the sizes, and the panel surface.
#include "CorvelTest.h"
#include "CorvelTestPixels.h"

#include "WindowTestSupport.h"

#include "CorvelCentralLayout.h"
#include "CorvelCentralLayoutRules.h"
#include "CorvelNotificationCenter.h"
#include "CorvelSplitter.h"
#include "CorvelWorkspacePanelSurface.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <cmath>
#include <sys/inotify.h>
#include <unistd.h>
#include <limits>

namespace Rules = CorvelCentralLayoutRules;
using Key = CorvelWorkspaceWindowStateStore::Key;

namespace {

// The store lives only inside this call, so the sizes reach the test's model through what is kept
// for the project and not through a shared object. Callers run it before makeModel(), so that the
// values are in place when the model takes its layout.
void storeWindowState(const QUrl& project, const std::function<void(CorvelWorkspaceWindowStateStore&)>& write)
{
    CorvelWorkspaceWindowStateStore store(project, CorvelUserDefaults::standard());
    write(store);
}

// The view over a model in a shown window of the given size.
struct ShownView {
    // The size is set before the window is shown, and the wait comes last, because the tests read
    // child sizes and pixels as soon as the constructor is done. QVERIFY leaves through a plain
    // return, which a constructor allows.
    explicit ShownView(CorvelNativeWorkspaceModel& model, QSize size = QSize(1200, 800))
        : view(new CorvelNativeWorkspaceView(model))
    {
        view->resize(size);
        view->show();
        QVERIFY(CorvelTest::waitForWindowExposed(view.get()));
    }
    // Dereferenced without a check: the view has to have its central layout from construction on.
    CorvelCentralLayout& central() const { return *view->centralLayout(); }
    // The view is built over a model passed by reference. The tests declare their ShownView after
    // the model, so C++ destroys the view first.
    std::unique_ptr<CorvelNativeWorkspaceView> view;
};

// Counts the times a file is written anew while watching: an atomic save
// links or renames a finished file in under the name.
class ReplacementCounter {
public:
    // The folder is watched, not the file. A watch on the file would follow its inode, and a
    // replacing save puts a different inode under the name, so the watch would stay with the old
    // one.
    explicit ReplacementCounter(const QString& path) : m_name(QFileInfo(path).fileName().toLocal8Bit())
    {
        // Non-blocking, so that count() can read until the queue is empty and then return instead
        // of hanging in read().
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // IN_CREATE reports a file linked in, IN_MOVED_TO one renamed in. Writing into the
        // existing file raises neither and is not counted.
        inotify_add_watch(m_fd, QFile::encodeName(QFileInfo(path).absolutePath()).constData(), IN_CREATE | IN_MOVED_TO);
    }
    // Closing the inotify descriptor also drops its watch.
    ~ReplacementCounter() { ::close(m_fd); }
    // Empties the queue and returns the total since construction, so a second call adds to the
    // first one's number. Had the watch not been set up, nothing would arrive and the 0 would fail
    // a test that expects one write.
    int count()
    {
        // The kernel writes inotify_event records straight into these bytes. The alignment is what
        // lets them be read through a cast pointer.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            // One read may bring several events. With the queue empty it returns −1, which ends
            // the loop.
            const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
            if (length <= 0) {
                return m_count;
            }
            for (char* at = buffer; at < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // The folder's other files raise events too, hence the comparison of names. The
                // name is padded with zero bytes and `len` includes them, so the QByteArray is
                // built up to the first zero, not from `len`.
                if (event->len > 0 && m_name == QByteArray(event->name)) {
                    ++m_count;
                }
                // Records vary in length: the fixed part plus `len`. A name padded to 16 bytes
                // moves the pointer on by 16 + 16 = 32.
                at += sizeof(inotify_event) + event->len;
            }
        }
    }

private:
    QByteArray m_name;
    int m_fd = -1;
    int m_count = 0;
};

// The available geometry leaves out space the desktop reserves, such as task bars, so it may be
// narrower than the screen itself.
qreal screenWidth()
{
    return QGuiApplication::primaryScreen()->availableGeometry().width();
}

}  // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data fills the table
// its namesake runs through once per row. The first tests call the size rules as plain functions.
// The later ones send the same limits through a stored state, a model and a shown window, so a
// failure in both points to the rules and a failure only in the window points to the wiring. The
// last ones compare the panel surface's pixels and count its paint events.
class TestCentralLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The dock and the upper left panel by the height of their area.
    void sizeRules_data()
    {
        QTest::addColumn<qreal>("height");
        QTest::addColumn<qreal>("live");
        QTest::addColumn<qreal>("maximumDock");
        QTest::addColumn<qreal>("dock");
        QTest::addColumn<qreal>("dockReset");
        // The rows fit a maximum of the height less 220, held between 120 and 520. Here 300 − 220
        // = 80 is raised to 120, so the smallest and the largest dock coincide and the stored 190
        // has no effect.
        QTest::newRow("H 300: only 120") << 300.0 << 190.0 << 120.0 << 120.0 << 120.0;
        QTest::newRow("H 1000, stored 900") << 1000.0 << 900.0 << 520.0 << 520.0 << 190.0;
        QTest::newRow("H 1000, stored 50") << 1000.0 << 50.0 << 520.0 << 120.0 << 190.0;
        // 400 − 220 = 180 is below the usual reset height of 190, so the reset must come down to
        // the maximum as well.
        QTest::newRow("H 400: reset capped") << 400.0 << 300.0 << 180.0 << 180.0 << 180.0;
    }

    // Checks the height shown and the splitter's range against one table, since both must agree on
    // the maximum. If they differed, a dock could open at a height that a drag would not allow.
    void sizeRules()
    {
        QFETCH(qreal, height);
        QFETCH(qreal, live);
        QFETCH(qreal, maximumDock);
        QFETCH(qreal, dock);
        QFETCH(qreal, dockReset);
        QCOMPARE(Rules::maximumDockHeight(height), maximumDock);
        QCOMPARE(Rules::dockHeight(height, live), dock);
        const Rules::Range range = Rules::dockRange(height);
        QCOMPARE(range.lower, 120.0);
        QCOMPARE(range.upper, maximumDock);
        QCOMPARE(range.reset, dockReset);
    }

    void leftSlotRules_data()
    {
        QTest::addColumn<qreal>("height");
        QTest::addColumn<qreal>("live");
        QTest::addColumn<qreal>("maximum");
        QTest::addColumn<qreal>("upper");
        QTest::addColumn<qreal>("reset");
        // 200 less 90 for the lower panel and 7 for the splitter leaves 103. That is also the
        // reset height, as the usual 240 does not fit, while the stored 40 is raised to the
        // minimum of 90.
        QTest::newRow("200 high, stored 40") << 200.0 << 40.0 << 103.0 << 90.0 << 103.0;
        // 150 − 97 = 53 is less than the minimum. The upper panel keeps its 90, and the lower one
        // has to make do with less.
        QTest::newRow("150 high: at least 90") << 150.0 << 240.0 << 90.0 << 90.0 << 90.0;
        QTest::newRow("900 high, stored 600") << 900.0 << 600.0 << 520.0 << 520.0 << 240.0;
    }

    // The live height is used for the shown height only. The maximum and the reset follow from the
    // area's height alone.
    void leftSlotRules()
    {
        QFETCH(qreal, height);
        QFETCH(qreal, live);
        QFETCH(qreal, maximum);
        QFETCH(qreal, upper);
        QFETCH(qreal, reset);
        QCOMPARE(Rules::maximumUpperHeight(height), maximum);
        QCOMPARE(Rules::upperHeight(height, live), upper);
        QCOMPARE(Rules::leftSlotRange(height).reset, reset);
    }

    // A damaged window state cannot squeeze or blow up a column; a size
    // within the screen is kept even outside the splitter's range.
    void restoredSizes_data()
    {
        QTest::addColumn<qreal>("stored");
        QTest::addColumn<qreal>("shown");
        const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
        const qreal infinity = std::numeric_limits<qreal>::infinity();
        // Values no screen could hold go to the nearer end of the left column's range, 180 to 380.
        // Infinity is covered by the same comparison as 1e300.
        QTest::newRow("1e300") << 1e300 << 380.0;
        QTest::newRow("-5") << -5.0 << 180.0;
        QTest::newRow("infinite") << infinity << 380.0;
        QTest::newRow("minus infinite") << -infinity << 180.0;
        // Comparisons with NaN are false, so a plain clamp could let it through. It has to come
        // out as the lower bound.
        QTest::newRow("not a number") << nan << 180.0;
        QTest::newRow("beyond the screen") << 5000.0 << 380.0;
        // 500 lies above the range and 100 below it, yet both fit a 1920 wide screen and are left
        // alone. Clamping each stored size to the range would break these two rows.
        QTest::newRow("500 kept") << 500.0 << 500.0;
        QTest::newRow("100 kept") << 100.0 << 100.0;
        QTest::newRow("250") << 250.0 << 250.0;
    }

    // The screen width is passed in as 1920, so the result does not depend on the machine running
    // the test.
    void restoredSizes()
    {
        QFETCH(qreal, stored);
        QFETCH(qreal, shown);
        QCOMPARE(Rules::restoredSize(stored, Rules::leftColumn, 1920), shown);
    }

    // A damaged window-state file through the model into the shown window.
    void damagedWindowStateIsBounded_data()
    {
        QTest::addColumn<double>("leftWidth");
        QTest::addColumn<double>("dockHeight");
        QTest::addColumn<double>("aiWidth");
        QTest::addColumn<int>("shownLeft");
        QTest::addColumn<int>("shownDock");
        QTest::addColumn<int>("shownAI");
        QTest::newRow("huge") << 1e300 << 1e300 << 1e300 << 380 << 520 << 420;
        QTest::newRow("negative") << -5.0 << -5.0 << -5.0 << 180 << 120 << 180;
    }

    // Three sizes are damaged at once, so the columns and the dock have to be bounded
    // independently of each other.
    void damagedWindowStateIsBounded()
    {
        QFETCH(double, leftWidth);
        QFETCH(double, dockHeight);
        QFETCH(double, aiWidth);
        QFETCH(int, shownLeft);
        QFETCH(int, shownDock);
        QFETCH(int, shownAI);
        // A narrower screen would change which sizes count as being within it, and the expected
        // numbers would no longer hold.
        QVERIFY(screenWidth() >= 500);
        WorkspaceFixture fixture;
        storeWindowState(fixture.projectURL(), [&](CorvelWorkspaceWindowStateStore& state) {
            state.setDouble(leftWidth, Key::leftContentWidth);
            state.setDouble(dockHeight, Key::bottomHeight);
            state.setDouble(aiWidth, Key::aiWidth);
            // With a results surface stored, the dock is shown and its height can be measured.
            state.setString(QStringLiteral("run"), Key::resultsSurface);
        });
        const auto model = fixture.makeModel();
        ShownView shown(*model);
        QCOMPARE(shown.central().leftColumn()->width(), shownLeft);
        QCOMPARE(shown.view->rightColumn()->width(), shownAI);
        // The area is 800 − 46 toolbar − 7 top − 14 status padding high.
        QCOMPARE(shown.central().height(), 733);
        QTRY_VERIFY(shown.central().resultsDock()->isVisible());
        // The area's height sets a second limit. In the "huge" row 520 is allowed by the range but
        // 733 − 220 = 513 by the area, so 513 is shown. In the "negative" row 120 stands.
        QCOMPARE(shown.central().resultsDock()->height(), std::min(shownDock, 733 - 220));
        QVERIFY(shown.central().editorColumn()->width() > 0);
    }

    // One drag writes all four sizes to the model and the window-state file,
    // the dragged one changed; a double click on the dock splitter resets it.
    void dragWritesAllFourSizes()
    {
        WorkspaceFixture fixture;
        storeWindowState(fixture.projectURL(), [&](CorvelWorkspaceWindowStateStore& state) {
            state.setString(QStringLiteral("run"), Key::resultsSurface);
            // A height other than the reset height of 190, so that the double click further down
            // has a visible effect.
            state.setDouble(300, Key::bottomHeight);
        });
        const auto model = fixture.makeModel();
        ShownView shown(*model);
        CorvelSplitter* column = shown.central().columnSplitter();
        QCOMPARE(shown.central().leftColumn()->width(), 216);
        QVERIFY(model->workspaceState().stateURL());
        CorvelUserDefaults::waitForPendingWrites();  // nothing earlier is counted
        // Created after the wait above, so its watch sees only what the drag causes.
        ReplacementCounter writes(model->workspaceState().stateURL()->toLocalFile());
        WindowTest::drag(column, QPointF(40, 0));
        CorvelUserDefaults::waitForPendingWrites();  // the state files' writes too
        // The drag sends a press, four moves and a release. A write on each move would give a
        // higher number here.
        QCOMPARE(writes.count(), 1);  // one write of the file for the drag
        QCOMPARE(shown.central().leftColumn()->width(), 256);
        QCOMPARE(model->layout().leftColumnWidth, 256.0);
        QCOMPARE(model->layout().dockHeight, 300.0);
        {
            // A second store reads the values back independently of the model. The fallback 0
            // differs from all four expected sizes, so a key that was not written shows up as a
            // mismatch.
            CorvelWorkspaceWindowStateStore reread(fixture.projectURL(), CorvelUserDefaults::standard());
            QCOMPARE(reread.doubleValue(Key::leftContentWidth, 0), 256.0);
            QCOMPARE(reread.doubleValue(Key::leftSlotSplit, 0), 240.0);
            QCOMPARE(reread.doubleValue(Key::bottomHeight, 0), 300.0);
            QCOMPARE(reread.doubleValue(Key::aiWidth, 0), 206.0);
        }
        // Dragging the dock splitter up makes the dock taller.
        CorvelSplitter* dock = shown.central().dockSplitter();
        // Up is negative y, and the dock lies below its splitter: 300 + 50 = 350, still under the
        // 513 this area allows.
        WindowTest::drag(dock, QPointF(0, -50));
        QCOMPARE(shown.central().resultsDock()->height(), 350);
        QCOMPARE(model->layout().dockHeight, 350.0);
        WindowTest::doubleClick(dock);
        QCOMPARE(shown.central().resultsDock()->height(), 190);
        QCOMPARE(model->layout().dockHeight, 190.0);
        // The right column: dragging to the left widens it.
        WindowTest::drag(shown.view->rightColumnSplitter(), QPointF(-30, 0));
        // The column lies to the right of its splitter, so a move of −30 adds to the width: 206 +
        // 30 = 236.
        QCOMPARE(shown.view->rightColumn()->width(), 236);
        CorvelUserDefaults::waitForPendingWrites();
        CorvelWorkspaceWindowStateStore reread(fixture.projectURL(), CorvelUserDefaults::standard());
        QCOMPARE(reread.doubleValue(Key::aiWidth, 0), 236.0);
        QCOMPARE(reread.doubleValue(Key::bottomHeight, 0), 190.0);
    }

    // Sizes the model holds when the window opens: one within the screen
    // is shown as it is, even outside the splitter's range, until the first
    // drag brings it into the range; one beyond the screen is bounded.
    void liveSizesStartFromTheModel_data()
    {
        QTest::addColumn<double>("leftWidth");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("afterDrag");
        // The drag moves by −20: 500 − 20 = 480 is still above the range and ends at 380.
        QTest::newRow("500 kept") << 500.0 << 500 << 380;
        // Already bounded to 380 when shown, so the drag starts from there and gives 360, not a
        // value worked out from 1e300.
        QTest::newRow("1e300 bounded") << 1e300 << 380 << 360;
        // Shown at 180, the lower bound. 160 would be too narrow, so the drag leaves it at 180.
        QTest::newRow("-5 bounded") << -5.0 << 180 << 180;
    }

    void liveSizesStartFromTheModel()
    {
        QFETCH(double, leftWidth);
        QFETCH(int, shown);
        QFETCH(int, afterDrag);
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        // The size is put into the model directly, before the view exists. That bypasses the
        // stored state and tests the bounding done by the view itself.
        model->updateLayout([&](CorvelWorkspaceLayoutState& layout) { layout.leftColumnWidth = leftWidth; });
        ShownView view(*model);
        QCOMPARE(view.central().leftColumn()->width(), shown);
        WindowTest::drag(view.central().columnSplitter(), QPointF(-20, 0));
        QCOMPARE(view.central().leftColumn()->width(), afterDrag);
        // The model must end up with the width on screen, not with the unbounded one it started
        // from.
        QCOMPARE(model->layout().leftColumnWidth, double(afterDrag));
    }

    // What the model shows: the second left panel, the dock, the sidebar and
    // the right column come and go in place.
    void slotsFollowTheModel()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        ShownView shown(*model);
        CorvelCentralLayout& central = shown.central();
        // The checks after each change do not wait, so a model change has to reach the widgets'
        // visibility and geometry before updateLayout() returns.
        model->updateLayout([](CorvelWorkspaceLayoutState& layout) { layout.resultsSurface.reset(); });
        QVERIFY(!central.resultsDock()->isVisible());
        QVERIFY(!central.dockSplitter()->isVisible());
        QCOMPARE(central.editorColumn()->height(), central.height());

        model->showResultsSurface(CorvelResultsSurface::run);
        QVERIFY(central.resultsDock()->isVisible());
        // 7 is the splitter's thickness: editor, splitter and dock fill the area with no gap.
        QCOMPARE(central.editorColumn()->height() + 7 + central.resultsDock()->height(), central.height());

        QVERIFY(model->layout().leftBottomTool);
        QVERIFY(central.leftBottomSlot()->isVisible());
        QCOMPARE(central.leftTopSlot()->height(), 240);
        model->updateLayout([](CorvelWorkspaceLayoutState& layout) { layout.leftBottomTool.reset(); });
        QVERIFY(!central.leftBottomSlot()->isVisible());
        QCOMPARE(central.leftTopSlot()->height(), central.height());

        QWidget* editor = central.editorColumn();
        const int withSidebar = editor->width();
        model->updateLayout([](CorvelWorkspaceLayoutState& layout) { layout.sidebarVisible = false; });
        QVERIFY(!central.leftColumn()->isVisible());
        // The editor gains the column's 216 and its splitter's 7. A splitter left behind would
        // show up as a difference of 7.
        QCOMPARE(editor->width(), withSidebar + 216 + 7);

        QVERIFY(shown.view->rightColumn()->isVisible());
        model->updateLayout([](CorvelWorkspaceLayoutState& layout) { layout.aiVisible = false; });
        QVERIFY(!shown.view->rightColumn()->isVisible());
        QVERIFY(!shown.view->rightColumnSplitter()->isVisible());
        // The rail is what remains on the right, so hiding the column must not take it along.
        QVERIFY(shown.view->rightToolRail()->isVisible());
    }

    // A new theme redraws every surface with its panel colour, in place;
    // the hairline stays white at 8.5 %.
    void themeChangeRedrawsTheSurfaces()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        ShownView shown(*model);
        CorvelThemeManager& themes = CorvelThemeManager::shared();
        // The theme manager is shared by the whole process, so the old theme is noted here and
        // selected again at the end for the tests that follow.
        const CorvelAppTheme before = themes.selectedTheme();
        const CorvelAppTheme other = before == CorvelAppTheme::pythonBlue ? CorvelAppTheme::warmGraphite
                                                                          : CorvelAppTheme::pythonBlue;
        // Both widgets are fetched before the theme changes and used after it, which holds only if
        // the surfaces are redrawn and not built anew.
        QWidget* rail = shown.view->leftToolRail();
        QWidget* editor = shown.central().editorColumn();
        themes.selectTheme(other);
        const CorvelPalette palette = CorvelAppThemes::palette(other);
        const QImage picture = shown.view->grab().toImage();
        const auto at = [&](QWidget* widget, QPoint point) {
            return picture.pixelColor(widget->mapTo(shown.view.get(), point));
        };
        QVERIFY(WindowTest::near(at(rail, rail->rect().center()), palette.panel));
        QVERIFY(WindowTest::near(at(editor, QPoint(editor->width() / 2, editor->height() - 20)), palette.panel));
        // Column 0 halfway down is the rail's straight left edge, where the hairline lies on the
        // panel colour. The very corner, checked next, is outside the rounding and shows the
        // canvas.
        QVERIFY(WindowTest::near(at(rail, QPoint(0, rail->height() / 2)),
                                 WindowTest::blended(palette.panel, Qt::white, CorvelWhite::hairline), 4));
        QVERIFY(WindowTest::near(at(rail, QPoint(0, 0)), palette.canvas));
        themes.selectTheme(before);
    }

    // The application's notifications reach the window: a changed helper is
    // asked again, an Ollama request shows the right column's Ollama surface.
    void applicationNotifications()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        ShownView shown(*model);
        QVERIFY(model->helper().helperStatusChecked);
        CorvelNotificationCenter::defaultCenter().post(QStringLiteral("CorvelHelperStatusDidChange"));
        // Checked without waiting: the post itself has to clear the flag. The new answer comes
        // later through the event loop, hence the long timeout on the next line.
        QVERIFY(!model->helper().helperStatusChecked);
        QTRY_VERIFY_WITH_TIMEOUT(model->helper().helperStatusChecked, 10000);

        // Makes sure the surface is not Ollama already, or the request would prove nothing.
        QVERIFY(model->layout().rightColumnSurface != CorvelRightColumnSurface::ollama);
        CorvelNotificationCenter::defaultCenter().post(QStringLiteral("CorvelOpenOllamaPanelRequested"));
        QTRY_COMPARE(model->layout().rightColumnSurface, CorvelRightColumnSurface::ollama);
    }

    // The window cannot be made smaller than 640 × 600.
    void minimumSize()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        ShownView shown(*model);
        // QWidget::resize() raises a size to the widget's minimum at once, so no wait is needed.
        shown.view->resize(300, 200);
        QCOMPARE(shown.view->size(), QSize(640, 600));
    }

    // Repainting part of a card (a line of the editor under it, a corner)
    // draws the pixels the whole card's paths give there.
    void panelSurfacePartialRepaints_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("region");
        QTest::newRow("whole card") << QSize(200, 120) << QRect(0, 0, 200, 120);
        QTest::newRow("an editor line across the card") << QSize(900, 600) << QRect(0, 300, 900, 17);
        QTest::newRow("a line through the top corners") << QSize(900, 600) << QRect(0, 4, 900, 12);
        // Rows 4 to 15 cross the rounding, which is 9 high, and the straight sides below it in one
        // repaint.
        QTest::newRow("inside a bottom corner") << QSize(300, 200) << QRect(293, 195, 5, 4);
        QTest::newRow("a card just two corners wide") << QSize(20, 20) << QRect(0, 0, 20, 20);
        // At 15 wide two radii of 9 do not fit. Qt limits the radius to half the width, 7.5, and
        // the surface has to draw the same shape.
        QTest::newRow("a card narrower than its corners") << QSize(15, 60) << QRect(0, 0, 15, 60);
    }
    // Draws the expected card with plain paths, has the surface render only the region, and
    // compares the two pixel by pixel inside it.
    void panelSurfacePartialRepaints()
    {
        QFETCH(QSize, size);
        QFETCH(QRect, region);
        const CorvelInk ink = WindowTest::ink();
        CorvelWorkspacePanelSurface surface(ink);
        surface.resize(size);
        surface.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&surface));

        // The card as its paths draw it whole.
        QImage expected(size, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::Antialiasing);
            const QRectF bounds(QPointF(0, 0), QSizeF(size));
            QPainterPath card;
            card.addRoundedRect(bounds, 9, 9);
            // The order matters at the antialiased edge: the panel first, then the canvas over
            // what lies outside, then the hairline on top. Another order would mix those pixels
            // differently.
            painter.fillPath(card, ink.palette.panel);
            QPainterPath outside;
            outside.addRect(bounds);
            painter.fillPath(outside.subtracted(card), ink.palette.canvas);
            QPen pen(CorvelWhite::at(CorvelWhite::hairline));
            pen.setWidthF(1);
            painter.setPen(pen);
            // A pen 1 wide straddles its path, so the path is moved in by 0.5 to keep the line
            // within the outermost pixels. The radius shrinks by the same 0.5, from 9 to 8.5.
            painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 8.5, 8.5);
        }
        QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
        // A pixel the surface fails to draw stays at alpha 0, which the comparison of alpha below
        // reports.
        drawn.fill(Qt::transparent);
        // The region's top left is drawn at the offset given.
        surface.render(&drawn, region.topLeft(), QRegion(region), QWidget::DrawChildren);
        // QRect::bottom() and right() are the last row and column inside, so `<=` is right: a
        // region from 300 that is 17 high covers rows 300 to 316.
        for (int y = region.top(); y <= region.bottom(); ++y) {
            for (int x = region.left(); x <= region.right(); ++x) {
                const QColor want = expected.pixelColor(x, y);
                const QColor got = drawn.pixelColor(x, y);
                // Corners drawn from a sheet may round their edge pixels
                // one or two steps apart.
                QVERIFY2(WindowTest::near(got, want, 2) && std::abs(got.alpha() - want.alpha()) <= 2,
                         qPrintable(QStringLiteral("(%1, %2): drawn %3, expected %4")
                                        .arg(x).arg(y).arg(got.name(QColor::HexArgb), want.name(QColor::HexArgb))));
            }
        }
    }

    // What the content redraws inside the card (a caret, a line typed into)
    // leaves the frame above it as it was: only a redraw reaching its edges
    // or corners draws it. The screen is the whole card's drawing either way.
    void panelFrameDrawnOnlyAtItsEdges_data()
    {
        QTest::addColumn<QRect>("redrawn");
        QTest::addColumn<bool>("frameDrawn");
        QTest::newRow("a caret inside") << QRect(200, 150, 3, 17) << false;
        // Covers x 1 to 398 of a card 400 wide, one pixel short of the hairline on either side.
        // The next row starts at x 0 and touches it.
        QTest::newRow("a line short of the edges") << QRect(1, 150, 398, 17) << false;
        QTest::newRow("a line to the left edge") << QRect(0, 150, 120, 17) << true;
        // x 392 to 395 and y 4 to 7 touch no edge but lie within the 9 by 9 square of the top
        // right corner.
        QTest::newRow("inside a corner") << QRect(392, 4, 4, 4) << true;
    }
    // Counts the paint events of the content and of the frame above it for one partial update,
    // then compares the screen with a full drawing taken beforehand.
    void panelFrameDrawnOnlyAtItsEdges()
    {
        QFETCH(QRect, redrawn);
        QFETCH(bool, frameDrawn);
        const CorvelInk ink = WindowTest::ink();
        CorvelWorkspacePanelSurface surface(ink);
        auto* content = new QWidget;
        QPalette colours = content->palette();
        colours.setColor(QPalette::Window, ink.palette.panel);
        content->setPalette(colours);
        content->setAutoFillBackground(true);
        surface.setContent(content);
        surface.resize(400, 300);
        surface.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&surface));
        QWidget* frame = nullptr;
        // The frame has no accessor here, so it is found as the child widget that is not the
        // content. Another child widget in the surface would make this search ambiguous.
        for (QObject* child : surface.children()) {
            if (child->isWidgetType() && child != content) {
                frame = static_cast<QWidget*>(child);
            }
        }
        QVERIFY(frame);
        // Taken before the counters are set up, because grab() paints the widgets and would be
        // counted.
        const QImage before = surface.grab().toImage();
        EventCount contentPaints(content, QEvent::Paint);
        EventCount framePaints(frame, QEvent::Paint);
        content->update(redrawn);
        // The content's paint must have happened first. Otherwise a frame count of 0 could simply
        // mean that nothing had been redrawn yet.
        QTRY_VERIFY(contentPaints.count > 0);
        QCOMPARE(framePaints.count > 0, frameDrawn);
        // Reads the window's pixels as they stand. Another surface.grab() would paint everything
        // anew and hide what the partial update left behind.
        const QImage shown = surface.screen()->grabWindow(surface.winId()).toImage().copy(QRect(QPoint(), surface.size()));
        // Both sides are brought to one format without alpha, so that only the colours are
        // compared.
        QCOMPARE(shown.convertToFormat(QImage::Format_RGB32), before.convertToFormat(QImage::Format_RGB32));
    }

    // The card: the panel colour inside, the canvas outside its rounded
    // corners even where content reaches the edge, a white 8.5 % hairline.
    void panelSurfacePixels()
    {
        const CorvelInk ink = WindowTest::ink();
        QWidget host;
        QPalette colours = host.palette();
        colours.setColor(QPalette::Window, ink.palette.canvas);
        host.setPalette(colours);
        host.setAutoFillBackground(true);
        auto* empty = new CorvelWorkspacePanelSurface(ink, &host);
        empty->setGeometry(10, 10, 200, 120);
        auto* filled = new CorvelWorkspacePanelSurface(ink, &host);
        // Set 20 below the first card, which ends at 130. The sample points further down follow
        // from these positions: (110, 210) is this card's centre and (209, 269) its last pixel, 10
        // + 199 and 150 + 119.
        filled->setGeometry(10, 150, 200, 120);
        auto* content = new QWidget;
        QPalette red = content->palette();
        red.setColor(QPalette::Window, Qt::red);
        content->setPalette(red);
        content->setAutoFillBackground(true);
        filled->setContent(content);
        host.resize(220, 280);
        host.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&host));
        const QImage picture = host.grab().toImage();
        // Opaque white, as blended() applies the hairline's strength itself. A colour already
        // carrying alpha would not change its result, since it reads only red, green and blue.
        const QColor hairline = CorvelWhite::at(1);
        QVERIFY(WindowTest::near(picture.pixelColor(110, 70), ink.palette.panel));
        QVERIFY(WindowTest::near(picture.pixelColor(10, 10), ink.palette.canvas));
        QVERIFY(WindowTest::near(picture.pixelColor(10, 70),
                                 WindowTest::blended(ink.palette.panel, hairline, CorvelWhite::hairline), 4));
        // Content reaching the edge is cut off at the corners.
        QVERIFY(WindowTest::near(picture.pixelColor(110, 210), Qt::red));
        // The content is a plain rectangle filling the card, so red would show here if the corners
        // were not drawn over it.
        QVERIFY(WindowTest::near(picture.pixelColor(10, 150), ink.palette.canvas));
        QVERIFY(WindowTest::near(picture.pixelColor(209, 269), ink.palette.canvas));
        // The hairline has to lie above the content too, so the expected colour is mixed from red
        // and not from the panel colour.
        QVERIFY(WindowTest::near(picture.pixelColor(10, 210), WindowTest::blended(Qt::red, hairline, CorvelWhite::hairline), 4));
        WindowTest::savePicture(picture, QStringLiteral("panel-surface"));
    }
};

CORVEL_TEST_CLASS(TestCentralLayout)
#include "tst_central_layout.moc"
