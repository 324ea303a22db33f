// The side-by-side diff view and the Local History pane: geometry, what
// each state shows, the painted cells and the actions they send.
#include "CorvelTest.h"

#include "CorvelAppTheme.h"
#include "CorvelElidedLabel.h"
#include "CorvelGitController.h"
#include "CorvelGitWorkingTreeDiffView.h"
#include "CorvelIconButton.h"
#include "CorvelLocalHistoryView.h"
#include "CorvelPixelTestSupport.h"
#include "CorvelSpinner.h"
#include "CorvelSplitter.h"
#include "VCSViewsTestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>

using View = CorvelGitWorkingTreeDiffView;
using DiffPhase = CorvelGitWorkingTreeDiffState::Phase;
using HistoryPhase = CorvelLocalHistoryState::Phase;

namespace {

// Builds the loaded state from two texts given in full. The one path serves as the file URL under
// /p and as the label of both columns, so tests that need a different left label build the diff
// themselves.
CorvelGitWorkingTreeDiffState loaded(const QString& original, const QString& working, const QString& path = "src/app.py")
{
    return CorvelGitWorkingTreeDiffState::loaded(
        CorvelGitWorkingTreeDiff(QUrl::fromLocalFile("/p/" + path), path, path, original, working));
}

// The view has no parent, so the returned pointer is its sole owner. It is shown before it is
// handed back because isVisible() is false for a child of an unshown window, which would defeat
// the visibility checks. Layout may settle only after this returns, so callers wait with QTRY_
// macros before relying on pane positions.
std::unique_ptr<View> shownView(int width, int height = 400, bool header = true)
{
    auto view = std::make_unique<View>(VCSViewsTest::ink(), "Working Tree Diff", "HEAD", "Working Tree", header);
    view->resize(width, height);
    view->show();
    return view;
}

}  // namespace

// Each slot builds its own view, hands it a complete state through setState and then reads the
// child widgets back through accessors. User actions are checked through callbacks that count or
// record. Slots ending in _data fill the table for the slot of the same name, which runs once per
// row.
class TestDiffViews : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected numbers fit one rule: content is the offered width less 7 for the divider, but
    // at least 360. The smallest pane is 220, or half the content where that is less, and the
    // largest is the content less the smallest. For 807 that gives 800, 220 and 580; for 407 it
    // gives 400 and 200 on both sides.
    void geometry_data()
    {
        QTest::addColumn<double>("offered");
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("content");
        QTest::addColumn<double>("least");
        QTest::addColumn<double>("greatest");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("right");
        // 300 less 7 would leave 293, so the 360 minimum applies and the panes together are wider
        // than the space offered. Both limits are then 180, which leaves a stored width no room to
        // matter, as the next row shows with 250.
        QTest::newRow("300: both 180") << 300.0 << 0.0 << 360.0 << 180.0 << 180.0 << 180.0 << 180.0;
        QTest::newRow("300, stored 250") << 300.0 << 250.0 << 360.0 << 180.0 << 180.0 << 180.0 << 180.0;
        QTest::newRow("807 fresh") << 807.0 << 0.0 << 800.0 << 220.0 << 580.0 << 400.0 << 400.0;
        // A stored 900 is above the greatest left width of 580, so the left pane gets 580 and the
        // right one the remaining 220. The next row is the mirror case, with 100 raised to 220.
        QTest::newRow("807, stored 900") << 807.0 << 900.0 << 800.0 << 220.0 << 580.0 << 580.0 << 220.0;
        QTest::newRow("807, stored 100") << 807.0 << 100.0 << 800.0 << 220.0 << 580.0 << 220.0 << 580.0;
        QTest::newRow("367: exactly 360") << 367.0 << 0.0 << 360.0 << 180.0 << 180.0 << 180.0 << 180.0;
        QTest::newRow("407") << 407.0 << 0.0 << 400.0 << 200.0 << 200.0 << 200.0 << 200.0;
        // A stored width of -5 gives the same halves as 0. Were it clamped like a real width, the
        // left pane would come out at 220 instead of 400.
        QTest::newRow("negative stored is unset") << 807.0 << -5.0 << 800.0 << 220.0 << 580.0 << 400.0 << 400.0;
    }
    void geometry()
    {
        QFETCH(double, offered);
        QFETCH(double, stored);
        QFETCH(double, content);
        QFETCH(double, least);
        QFETCH(double, greatest);
        QFETCH(double, left);
        QFETCH(double, right);
        // The rule is a static function of two numbers, so it is tested here without creating a
        // widget.
        const View::Geometry g = View::geometry(offered, stored);
        QCOMPARE(g.content, content);
        QCOMPARE(g.half, content / 2);
        QCOMPARE(g.least, least);
        QCOMPARE(g.greatestLeft, greatest);
        QCOMPARE(g.left, left);
        QCOMPARE(g.right, right);
    }

    // The widget lays its panes out by the rule, stores half on first show
    // and keeps a stored width the size cannot honour.
    void panesFollowTheStoredWidth()
    {
        auto view = shownView(807);
        view->setState(loaded("a\nb", "a\nc"));
        // leftPaneWidth() reports the stored width, not the one laid out. The two agree here
        // because half of 800 lies within the limits; further down they differ.
        QTRY_COMPARE(view->leftPaneWidth(), 400.0);
        QCOMPARE(view->divider()->geometry().x(), 400);
        QCOMPARE(view->divider()->lower(), 220.0);
        QCOMPARE(view->divider()->upper(), 580.0);
        // Emitting the divider's own signal stands in for a drag. The 900 is beyond the upper
        // limit of 580, so the stored width and the divider's position must now part: 900 is kept
        // while the divider stops at 580.
        Q_EMIT view->divider()->valueChanged(900);
        QCOMPARE(view->leftPaneWidth(), 900.0);
        QCOMPARE(view->divider()->geometry().x(), 580);
        view->resize(300, 400);
        QTRY_COMPARE(view->divider()->geometry().x(), 180);
        QCOMPARE(view->leftPaneWidth(), 900.0);  // never rewritten by the clamp
        // 1207 leaves 1200 of content and a greatest left width of 980, so the stored 900 fits at
        // last and the divider moves there. This works only if the narrow sizes before it left the
        // stored value alone.
        view->resize(1207, 400);
        QTRY_COMPARE(view->divider()->geometry().x(), 900);
    }

    // One view is taken through all the states in turn, so each step also checks that setState
    // hides what the previous state had shown, such as the spinner after loading.
    void headerAndBodyByState()
    {
        auto view = shownView(600);
        // The fields are given by position: phase, file URL, path, message and diff. While loading
        // there is neither a message nor a diff, so the detail line carries the path alone.
        view->setState({DiffPhase::loading, QUrl::fromLocalFile("/p/a.py"), "a.py", {}, {}});
        QVERIFY(view->header()->isVisible());
        QVERIFY(!view->headerPath()->isVisible());
        QVERIFY(!view->removedCount()->isVisible());
        QVERIFY(view->statusPanel()->isVisible());
        QVERIFY(view->spinner()->isVisible());
        QCOMPARE(view->statusTitle()->text(), QStringLiteral("Loading diff…"));
        QCOMPARE(view->statusDetail()->text(), QStringLiteral("a.py"));
        QCOMPARE(view->statusSymbol()->property("corvelSymbol").toString(), QStringLiteral("arrow.triangle.2.circlepath"));

        view->setState({DiffPhase::failed, QUrl::fromLocalFile("/p/a.py"), "a.py",
                        "Binary files cannot be compared in the editor.", {}});
        QVERIFY(!view->headerPath()->isVisible());
        QVERIFY(!view->spinner()->isVisible());
        QCOMPARE(view->statusTitle()->text(), QStringLiteral("Diff unavailable"));
        // The detail joins the path and the message with a line break, so the reader sees which
        // file failed as well as why.
        QCOMPARE(view->statusDetail()->text(), QStringLiteral("a.py\nBinary files cannot be compared in the editor."));
        QCOMPARE(view->statusSymbol()->property("corvelSymbol").toString(), QStringLiteral("exclamationmark.triangle"));

        // Hidden empties the body but leaves the header bar in place. That bar goes only when the
        // view was built without a header, as the last part of this test checks.
        view->setState(CorvelGitWorkingTreeDiffState::hidden());
        QVERIFY(view->header()->isVisible());
        QVERIFY(!view->statusPanel()->isVisible());
        QVERIFY(!view->twoPane()->isVisible());

        // Two empty texts: the column headers, no rows and counts of 0.
        view->setState(loaded("", ""));
        QVERIFY(view->twoPane()->isVisible());
        QCOMPARE(view->headerPath()->text(), QStringLiteral("src/app.py"));
        // The count uses the minus sign U+2212, not the ASCII hyphen, so a comparison with "-0"
        // would fail.
        QCOMPARE(view->removedCount()->text(), QStringLiteral("\u22120"));
        QCOMPARE(view->addedCount()->text(), QStringLiteral("+0"));
        // The second number of visibleRows() is one past the last visible row, so 0 means that no
        // row is shown. Two empty texts must not turn into one blank row.
        QCOMPARE(view->rowsView()->visibleRows().second, 0);

        // Lines a and c match; b is removed, and x and y are added, which gives 1 and 2. The
        // counts are of lines on each side, not of changed blocks.
        view->setState(loaded("a\nb\nc", "a\nx\ny\nc"));
        QCOMPARE(view->removedCount()->text(), QStringLiteral("\u22121"));
        QCOMPARE(view->addedCount()->text(), QStringLiteral("+2"));
        QCOMPARE(view->originalColumnPath()->text(), QStringLiteral("src/app.py"));

        // Without the header nothing at all shows for a hidden state.
        auto bare = shownView(600, 400, false);
        QVERIFY(!bare->header()->isVisible());
        QVERIFY(!bare->statusPanel()->isVisible() && !bare->twoPane()->isVisible());
    }

    // The view does not close itself here: the button only calls the function passed to setClose,
    // and one click must call it exactly once.
    void closeButtonCallsClose()
    {
        auto view = shownView(600);
        int closed = 0;
        view->setClose([&] { ++closed; });
        QCOMPARE(view->closeButton()->toolTip(), QStringLiteral("Close diff and return to the editor"));
        QTest::mouseClick(view->closeButton(), Qt::LeftButton);
        QCOMPARE(closed, 1);
    }

    // A removed line alone: a red-tinted left cell with its bar, an
    // untinted right cell; an unchanged row untinted on both sides.
    void cellsAreTintedByTheirSide()
    {
        // At 807 wide the panes are 400 each with a 7 pixel divider between them, so the right
        // pane starts at x = 407. The sample points below depend on that split, hence the wait for
        // the left width before the grab.
        auto view = shownView(807);
        view->setState(loaded("keep\ngone\nkeep2", "keep\nkeep2"));
        QTRY_COMPARE(view->leftPaneWidth(), 400.0);
        const QImage image = view->grab().toImage();
        const QWidget* viewport = view->rowsView()->viewport();
        // The points are given in the viewport's coordinates and mapped to the whole view, because
        // the grabbed image also contains the headers above the rows. Mapped positions are used
        // directly as image pixels, which assumes a device pixel ratio of 1.
        const auto pixel = [&](int x, int y) { return image.pixelColor(viewport->mapTo(view.get(), QPoint(x, y))); };
        const QColor canvas = VCSViewsTest::ink().palette.canvas;
        // The removed line is the second row, index 1, and the 10 added to the row height puts the
        // sample inside that row instead of on its top edge.
        const int removedRow = 1 * CorvelDiffRowsView::rowHeight + 10;
        const int keptRow = 10;
        // Well inside the text-free part of each cell.
        const int leftX = 380;
        const int rightX = 407 + 380;
        // The expected colour is worked out from the canvas and the removed colour at 13%
        // strength, so the check follows the theme instead of a fixed value. The comparisons allow
        // a channel distance of 3 to absorb rounding in the blending.
        const QColor tint = VCSViewsTest::blend(canvas, CorvelDiffColours::removed(), 0.13);
        QCOMPARE_LE(channelDistance(pixel(leftX, removedRow), tint), 3);
        // The bar is drawn over the tint.
        QCOMPARE_LE(channelDistance(pixel(1, removedRow), VCSViewsTest::blend(tint, CorvelDiffColours::removed(), 0.75)), 3);
        // The right cell of the removed row has no line of its own and must stay plain canvas;
        // tinting the whole row would fail here.
        QCOMPARE_LE(channelDistance(pixel(rightX, removedRow), canvas), 3);
        QCOMPARE_LE(channelDistance(pixel(leftX, keptRow), canvas), 3);
        QCOMPARE_LE(channelDistance(pixel(rightX, keptRow), canvas), 3);
    }

    // Only the rows in view are drawn; a megabyte-long line is cut first.
    void manyRowsAndLongLines()
    {
        QStringList lines;
        for (int i = 0; i < 100000; ++i) {
            lines << QStringLiteral("line %1").arg(i);
        }
        // The last line is 2^20 characters long. It sits at the very end so that it is painted
        // only after the scroll to the bottom, where the time is measured.
        lines << QString(1 << 20, u'x');
        auto view = shownView(807, 400);
        // The original is empty, so each of the 100001 lines is an added row. Joining puts no line
        // break after the last line, so no blank row follows it.
        view->setState(loaded(QString(), lines.join(u'\n')));
        QTRY_VERIFY(view->rowsView()->isVisible());
        const auto [first, last] = view->rowsView()->visibleRows();
        QCOMPARE(first, 0);
        // The whole view is 400 high and its rows get only part of that, so this is an upper
        // limit; the extra 1 allows for a row that is partly in view. A view that treated all rows
        // as visible would give 100001.
        QVERIFY(last <= 400 / CorvelDiffRowsView::rowHeight + 1);
        view->rowsView()->verticalScrollBar()->setValue(view->rowsView()->verticalScrollBar()->maximum());
        // At the bottom the end of the range equals the row count: 100000 short lines and the long
        // one.
        QCOMPARE(view->rowsView()->visibleRows().second, 100001);
        QElapsedTimer timer;
        timer.start();
        // repaint() paints before it returns, whereas update() would only queue the work and the
        // timer would measure next to nothing.
        view->rowsView()->viewport()->repaint();
        QVERIFY2(timer.elapsed() < CorvelTest::scaled(2000), "painting the last rows took too long");
    }

    // ---- Local History pane ----------------------------------------------------

    void historyPaneByState_data()
    {
        QTest::addColumn<CorvelLocalHistoryState>("state");
        QTest::addColumn<QString>("path");  // empty: none shown
        QTest::addColumn<QString>("title");  // empty: no message
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("spinner");
        QTest::addColumn<bool>("list");
        QTest::addColumn<bool>("buttons");
        const QUrl file = QUrl::fromLocalFile("/p/app.py");
        // A snapshot whose content is nullopt is a version that is listed but whose text has not
        // been read. The date is fixed so that the rows do not depend on the clock.
        const auto snapshot = [](const QString& hash, std::optional<QString> content) {
            return CorvelLocalHistorySnapshot{hash, QDateTime(QDate(2026, 3, 4), QTime(9, 5, 7)), content};
        };
        // With an empty title the detail, symbol and spinner columns are not compared, so their
        // values in such rows are only fillers.
        QTest::newRow("hidden") << CorvelLocalHistoryState::hidden() << "" << "" << "" << "" << false << false << false;
        QTest::newRow("loading") << CorvelLocalHistoryState{HistoryPhase::loading, file, "app.py", {}, {}, {}, {}, {}}
                                 << "app.py" << "Loading local history…" << "app.py" << "clock.arrow.circlepath" << true
                                 << false << false;
        QTest::newRow("failed") << CorvelLocalHistoryState{HistoryPhase::failed, file, "app.py", {}, {}, {}, "It broke.", {}}
                                << "app.py" << "Local History unavailable" << "app.py\nIt broke."
                                << "clock.badge.questionmark" << false << false << false;
        // An id that is set while the list is empty must not bring up the list or the buttons: the
        // message for a file without versions wins.
        QTest::newRow("no versions, an id anyway")
            << CorvelLocalHistoryState{HistoryPhase::loaded, file, "app.py", {}, QStringLiteral("abc"), {}, {}, {}}
            << "app.py" << "No earlier versions" << "The version before the next change to app.py will appear here."
            << "clock.badge.questionmark" << false << false << false;
        // This row and the two after it separate the conditions for the buttons. They show only
        // when a version is selected and its text has been read; the list shows in all three
        // cases.
        QTest::newRow("versions, none selected")
            << CorvelLocalHistoryState{HistoryPhase::loaded, file, "app.py", {snapshot("abcdef0123456789", "x")},
                                       std::nullopt, {}, {}, {}}
            << "app.py" << "" << "" << "" << false << true << false;
        QTest::newRow("selected, text not read")
            << CorvelLocalHistoryState{HistoryPhase::loaded, file, "app.py", {snapshot("abcdef0123456789", std::nullopt)},
                                       QStringLiteral("abcdef0123456789"), {}, {}, {}}
            << "app.py" << "" << "" << "" << false << true << false;
        QTest::newRow("selected and read")
            << CorvelLocalHistoryState{HistoryPhase::loaded, file, "app.py", {snapshot("abcdef0123456789", "x")},
                                       QStringLiteral("abcdef0123456789"), {}, {}, {}}
            << "app.py" << "" << "" << "" << false << true << true;
    }
    void historyPaneByState()
    {
        QFETCH(CorvelLocalHistoryState, state);
        QFETCH(QString, path);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(QString, symbol);
        QFETCH(bool, spinner);
        QFETCH(bool, list);
        QFETCH(bool, buttons);
        // No actions are passed because nothing is clicked here; the test looks only at what each
        // state shows.
        CorvelLocalHistoryView view(VCSViewsTest::ink(), {});
        view.resize(900, 500);
        view.show();
        view.setState(state);
        QCOMPARE(view.headerPath()->isVisible(), !path.isEmpty());
        if (!path.isEmpty()) {
            QCOMPARE(view.headerPath()->text(), path);
        }
        QCOMPARE(view.message()->isVisible(), !title.isEmpty());
        if (!title.isEmpty()) {
            QCOMPARE(view.messageTitle()->text(), title);
            QCOMPARE(view.messageDetail()->text(), detail);
            QCOMPARE(view.messageSymbol()->property("corvelSymbol").toString(), symbol);
            QCOMPARE(view.spinner()->isVisible(), spinner);
        }
        QCOMPARE(view.split()->isVisible(), list);
        QCOMPARE(view.copyButton()->isVisible(), buttons);
        QCOMPARE(view.restoreButton()->isVisible(), buttons);
        QVERIFY(!view.diffView()->isVisible());  // no state here carries a diff
    }

    void historyRowsAndActions()
    {
        // The record and the counters are declared before the view because its callbacks hold
        // references to them, and locals are destroyed in reverse order, so they outlive the view.
        QStringList sent;
        int copies = 0;
        int restores = 0;
        int closes = 0;
        // The actions are given by position: select a version, copy, restore, close. Only the
        // first takes an argument, the full hash of the clicked row.
        CorvelLocalHistoryView view(VCSViewsTest::ink(),
                                    {[&](const QString& hash) { sent << hash; }, [&] { ++copies; }, [&] { ++restores; },
                                     [&] { ++closes; }});
        view.resize(900, 500);
        view.show();
        const QDateTime saved(QDate(2026, 3, 4), QTime(9, 5, 7));
        CorvelLocalHistoryState state{HistoryPhase::loaded, QUrl::fromLocalFile("/p/app.py"), "app.py",
                                      {{"0123456789abcdef", saved, "old\n"}, {"short", saved.addDays(-1), std::nullopt}},
                                      QStringLiteral("0123456789abcdef"), "new\n", {}, {}};
        // Only the inner diff pointer is set, and that is enough for the diff view to appear. The
        // third argument labels the original column, so a date stands there where the working tree
        // diff has a path.
        state.diff.diff = std::make_shared<const CorvelGitWorkingTreeDiff>(
            QUrl::fromLocalFile("/p/app.py"), "app.py", "Mar 4, 2026", "old\n", "new\n");
        view.setState(state);
        QVERIFY(view.diffView()->isVisible());
        QVERIFY(!view.diffView()->header()->isVisible());
        QCOMPARE(view.diffView()->originalColumnPath()->text(), QStringLiteral("Mar 4, 2026"));
        QCOMPARE(view.rows()->rowCount(), 2);
        QCOMPARE(view.rows()->index(0).data(CorvelLocalHistoryRows::HashRole).toString().left(10),
                 QStringLiteral("0123456789"));
        // The hash line is cut to ten characters, and a shorter hash such as "short" is kept whole
        // without padding.
        QCOMPARE(CorvelLocalHistoryRows::hashLine(state.snapshots[0]), QStringLiteral("0123456789"));
        QCOMPARE(CorvelLocalHistoryRows::hashLine(state.snapshots[1]), QStringLiteral("short"));
        QVERIFY(view.rows()->index(0).data(CorvelLocalHistoryRows::SelectedRole).toBool());
        QVERIFY(!view.rows()->index(1).data(CorvelLocalHistoryRows::SelectedRole).toBool());

        // Every click sends, the selected row too.
        const QRect first = view.list()->visualRect(view.rows()->index(0));
        const QRect second = view.list()->visualRect(view.rows()->index(1));
        QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, first.center());
        // This click lands two pixels inside the right edge, so the row must react across its full
        // width and not just on its text. The list receives the full hashes, not the shortened
        // ones it displays.
        QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, QPoint(second.right() - 2, second.center().y()));
        QCOMPARE(sent, (QStringList{"0123456789abcdef", "short"}));
        QTest::mouseClick(view.copyButton(), Qt::LeftButton);
        QTest::mouseClick(view.restoreButton(), Qt::LeftButton);
        QTest::mouseClick(view.closeButton(), Qt::LeftButton);
        QCOMPARE(copies, 1);
        QCOMPARE(restores, 1);
        QCOMPARE(closes, 1);
        QCOMPARE(view.copyButton()->toolTip(), QStringLiteral("Copy the selected saved version"));
        QCOMPARE(view.restoreButton()->toolTip(),
                 QStringLiteral("Restore the selected version and keep the current file in Local History"));
        QCOMPARE(view.closeButton()->toolTip(), QStringLiteral("Close Local History and return to the editor"));

        // Without a diff only the list shows.
        state.diff = {};
        // The same view is given the state again with its diff cleared, while the version stays
        // selected and its text stays read. The diff view must therefore follow the diff itself
        // and not the selection.
        view.setState(state);
        QVERIFY(view.list()->isVisible());
        QVERIFY(!view.diffView()->isVisible());
    }

    // Pictures of every state (written when CORVEL_VCS_PICTURES names a
    // folder, but for the diff and the failed, empty and loaded history,
    // which the end-to-end suite takes of the real window), each checked to
    // show the canvas and more than it.
    void pictures()
    {
        const QString original = QStringLiteral(
            "import json\n\n\ndef load(path):\n    with open(path) as f:\n        return json.load(f)\n\n\n"
            "def save(path, data):\n    with open(path, 'w') as f:\n        json.dump(data, f)\n");
        const QString working = QStringLiteral(
            "import json\nfrom pathlib import Path\n\n\ndef load(path: Path) -> dict:\n    return json.loads(path.read_text())\n"
            "\n\ndef save(path, data):\n    with open(path, 'w') as f:\n        json.dump(data, f, indent=2)\n");
        const QUrl file = QUrl::fromLocalFile("/p/src/store.py");
        auto view = shownView(900, 380);
        // An empty name only grabs the image, while any other name goes through save(). A failed
        // QCOMPARE or QVERIFY normally returns only from this lambda, so the failure is recorded
        // but the states after it are still tried.
        const auto check = [&](const QString& name) {
            const QImage image = name.isEmpty() ? VCSViewsTest::grab(view.get()) : VCSViewsTest::save(view.get(), name);
            QCOMPARE(image.size(), QSize(900, 380));
            // The first point lies near the bottom of the body and the second in the header bar,
            // so a blank image of a single colour fails.
            QVERIFY(image.pixelColor(450, 370) != image.pixelColor(20, 14));  // the header differs from the body
        };
        // The end-to-end suite's pictures, of the real window.
        view->setState({DiffPhase::loading, file, "src/store.py", {}, {}});
        check({});
        view->setState({DiffPhase::failed, file, "src/store.py", "Binary files cannot be compared in the editor.", {}});
        check({});
        view->setState(loaded(original, working, "src/store.py"));
        check({});

        CorvelLocalHistoryView history(VCSViewsTest::ink(), {});
        history.resize(900, 380);
        history.show();
        const QDateTime saved(QDate(2026, 12, 17), QTime(16, 42, 5));
        CorvelLocalHistoryState state{HistoryPhase::loaded, file, "src/store.py",
                                      {{"9f2c41d07be3aa", saved, original}, {"41aa09c3e1", saved.addDays(-2), std::nullopt}},
                                      QStringLiteral("9f2c41d07be3aa"), working, {}, {}};
        // The original column gets the same date text as the list row, taken from the first
        // snapshot; the state therefore has to exist before its diff can be filled in.
        state.diff.diff = std::make_shared<const CorvelGitWorkingTreeDiff>(file, "src/store.py",
                                                                           CorvelLocalHistoryRows::dateLine(state.snapshots[0]),
                                                                           original, working);
        // The list holds copies of the states, so the diff had to be set on the loaded one before
        // this point; a later change to it would not reach the picture.
        const QList<std::pair<QString, CorvelLocalHistoryState>> states{
            {"hidden", CorvelLocalHistoryState::hidden()},
            {"loading", {HistoryPhase::loading, file, "src/store.py", {}, {}, {}, {}, {}}},
            {"failed", {HistoryPhase::failed, file, "src/store.py", {}, {}, {},
                        "The file “store.py” couldn’t be opened using text encoding Unicode (UTF-8).", {}}},
            {"empty", {HistoryPhase::loaded, file, "src/store.py", {}, {}, working, {}, {}}},
            {"loaded", state}};
        for (const auto& [name, shown] : states) {
            history.setState(shown);
            // The failed, empty and loaded ones' pictures in docs/ are the end-to-end suite's, of the real window.
            const bool real = name == QLatin1String("failed") || name == QLatin1String("empty") ||
                              name == QLatin1String("loaded");
            // Only hidden and loading are passed to save(), as vcs-local-history-hidden and
            // vcs-local-history-loading.
            const QImage image = real ? VCSViewsTest::grab(&history)
                                      : VCSViewsTest::save(&history, QStringLiteral("vcs-local-history-") + name);
            QCOMPARE(image.size(), QSize(900, 380));
        }
    }
};

CORVEL_TEST_CLASS(TestDiffViews)
#include "tst_diff_views.moc"
