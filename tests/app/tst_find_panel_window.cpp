// The find panel in the project window the application shows: reached by
// its rail button and by Ctrl+Shift+F, opening a match in the editor, and
// its states as drawn (the end-to-end suite takes the docs' pictures of them
// in the real window).
#include "CorvelTest.h"

#include "AppTestSupport.h"
#include "CorvelDarkAppearance.h"

#include "CorvelActionEmptyState.h"
#include "CorvelDetachedPanelManager.h"
#include "CorvelFindPanel.h"
#include "CorvelNativeLeftPanel.h"
#include "CorvelNativeToolRail.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelNativeWorkspaceView.h"
#include "CorvelThemedScrollView.h"
#include "CorvelWorkspaceAlerts.h"
#include "CorvelWorkspacePanelVisibilityStore.h"
#include "CorvelWorkspaceWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// Drives a project window over a small temporary project and checks its find panel by keys, by
// clicks and by sampling pixels of the drawn card. Each test makes its own project and window,
// opens the panel and gets it from shownFindPanel, which waits until it is visible. Queries are
// typed into the field or set by searchFor, which changes the model's search text and waits for
// the panel's next report. For the drawn states, cardPicture grabs the left card and inkedIn looks
// for content that stands out from a ground colour. Expected counts, lines and columns follow from
// the exact file texts written here.
struct FindProject {
    FindProject()
    {
        // The fifth line reads `    value = compute(3)`: four spaces and the eight characters of
        // `value = ` put `compute` at column 12, counted from 0. The tests look this match up as
        // `#5#12`, so changing the text moves it.
        writeFile(root + QStringLiteral("/main.py"),
                  "from helpers import compute\n\n\ndef main():\n    value = compute(3)\n    print(value)\n");
        writeFile(root + QStringLiteral("/helpers.py"), "def compute(value):\n    return value * 2\n");
        writeFile(root + QStringLiteral("/tests/test_compute.py"),
                  "from helpers import compute\n\n\ndef test_compute():\n    assert compute(2) == 4\n");
        QByteArray many;
        // Every line holds `repeated` once, so that query has 41 matches in one file. The last
        // step of statesDrawn needs so many that the report comes back truncated.
        for (int index = 0; index < 41; ++index) {
            many += "VALUE_" + QByteArray::number(index) + " = 'repeated'\n";
        }
        writeFile(root + QStringLiteral("/data/constants.py"), many);
        // The store is shared, so the hidden panels are cleared before a test makes its window; a
        // list left by an earlier test must not carry over.
        CorvelWorkspacePanelVisibilityStore::shared().setHiddenPanels({});
    }
    // Deletes the folder when the fixture goes. Tests declare the project before the window, so
    // the window is destroyed first and never outlives its files.
    QTemporaryDir dir;
    // Has to stay declared after `dir`: members are initialised in declaration order, and this one
    // reads the folder's path. The canonical form resolves symbolic links, so that paths compare
    // equal as text.
    QString root = QDir(dir.path()).canonicalPath();
    QUrl url() const { return QUrl::fromLocalFile(root); }
    QUrl file(const QString& relative) const { return QUrl::fromLocalFile(root + u'/' + relative); }
};

// Null when the panel is missing or still hidden after the wait, so callers check the result
// before using it.
CorvelFindPanel* shownFindPanel(CorvelWorkspaceWindow& window)
{
    CorvelFindPanel* found = nullptr;
    const bool shown = CorvelTest::waitFor(
        [&] {
            // Looked up anew at each poll, because a window has no panel until it is first asked
            // for.
            found = window.findChild<CorvelFindPanel*>();
            return found && found->isVisible();
        },
        10000);
    return shown ? found : nullptr;
}

// The wait counts only a report that arrives while it runs, so the panel has to publish from the
// event loop and not from inside updateTree. False means that no report came in time.
bool searchFor(CorvelFindPanel* panel, CorvelNativeWorkspaceModel& model, const QString& query)
{
    QSignalSpy published(panel, &CorvelFindPanel::reportChanged);
    model.updateTree([&](CorvelWorkspaceTreeState& tree) { tree.searchText = query; });
    return published.wait(CorvelTest::scaled(10000));
}

// HSL lightness, from 0 for black to 255 for white; hue plays no part in the comparisons.
int lightness(const QColor& colour)
{
    return colour.lightness();
}

// Some pixel of `area` stands out from `ground` (text or a symbol is drawn).
bool inkedIn(const QImage& image, const QRect& area, const QColor& ground)
{
    // Clipped so that no pixel outside the image is read. If nothing is left, the loops do not run
    // and the answer is false.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            // Lighter and darker both count. With a ground of 30, a pixel of 90 is still ground
            // and one of 91 is ink.
            if (std::abs(lightness(image.pixelColor(x, y)) - lightness(ground)) > 60) {
                return true;
            }
        }
    }
    return false;
}

// The left card holding the panel, as drawn, and where a widget of the
// panel lies in it.
struct CardPicture {
    QImage image;
    // Not owned; it belongs to the window and is kept only to map positions.
    QWidget* card = nullptr;
    // `widget` must be a descendant of the card. Its geometry is read at the call, not at the
    // grab, so a picture goes stale once the panel's layout changes. Widget coordinates serve as
    // pixel coordinates, which holds at a device pixel ratio of 1.
    QRect place(QWidget* widget) const { return QRect(widget->mapTo(card, QPoint(0, 0)), widget->size()); }
};

// Climbs from the panel to the nearest left card around it, so the panel must already be placed in
// one.
CardPicture cardPicture(CorvelFindPanel* panel)
{
    QWidget* card = panel->parentWidget();
    while (card && !qobject_cast<CorvelNativeLeftPanel*>(card)) {
        card = card->parentWidget();
    }
    return {card->grab().toImage(), card};
}

}  // namespace

class TestFindPanelWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Made before any window, as the lightness checks in statesDrawn expect dark colours.
        m_appearance = std::make_unique<DarkAppearance>();
        CorvelDetachedPanelManager::install();
    }
    void cleanupTestCase() { m_appearance.reset(); }

    // Ctrl+Shift+F shows the panel with the focus in its field, and brings
    // the focus back there while it is shown; a match opens in the editor.
    void shortcutShowsAndFocuses()
    {
        const FindProject project;
        CorvelWorkspaceWindow window(project.url());
        window.resize(1200, 800);
        window.show();
        window.activateWindow();
        // A widget reports focus only in the active window, so the focus checks below depend on
        // this wait.
        QVERIFY(CorvelTest::waitForWindowActive(&window));
        // Shows that the panel found next was made by the shortcut.
        QVERIFY(!window.findChild<CorvelFindPanel*>());
        QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        CorvelFindPanel* panel = shownFindPanel(window);
        QVERIFY(panel);
        QTRY_VERIFY_WITH_TIMEOUT(panel->queryField()->hasFocus(), 5000);

        QTest::keyClicks(panel->queryField(), QStringLiteral("compute("));
        // Made after the typing, so the report waited for is one published once the whole query is
        // in the field.
        QSignalSpy published(panel, &CorvelFindPanel::reportChanged);
        QVERIFY(published.wait(CorvelTest::scaled(10000)));
        // One match in main.py, one in helpers.py and two in test_compute.py, where
        // `test_compute(` counts too. The import lines have no bracket and do not match.
        QCOMPARE(panel->report().matchCount, 4);
        const qsizetype row = panel->rowOfMatch(project.file(QStringLiteral("main.py")).path() + QStringLiteral("#5#12"));
        QVERIFY(row > 0);
        // rowRect is in the coordinates of the rows view, which is why the click goes to that
        // widget.
        QTest::mouseClick(panel->rowsView(), Qt::LeftButton, {}, panel->rowRect(row).center());
        // The file opens after the click has returned, so both the file and the line are polled
        // for.
        QTRY_COMPARE_WITH_TIMEOUT(window.model().selectedFileURL(), project.file(QStringLiteral("main.py")), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(window.model().editor().editorStatus.line, qint64(5), 10000);

        // The focus went to the editor; the key brings it back.
        QTRY_VERIFY_WITH_TIMEOUT(!panel->queryField()->hasFocus(), 5000);
        QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY_WITH_TIMEOUT(panel->queryField()->hasFocus(), 5000);
        // The second press must reuse the panel, not build another.
        QCOMPARE(window.findChild<CorvelFindPanel*>(), panel);
        window.closeWithoutAsking();
    }

    // The rail's search button shows the panel; it keeps the query (the
    // model's) when shown again.
    void railButtonShowsPanel()
    {
        const FindProject project;
        CorvelWorkspaceWindow window(project.url());
        window.resize(1200, 800);
        window.show();
        // Exposure is enough here: the click is sent straight to the button and needs no keyboard
        // focus.
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        QAbstractButton* button = window.view()->toolRail()->toolButton(CorvelToolWindowID::search);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        CorvelFindPanel* panel = shownFindPanel(window);
        QVERIFY(panel);
        // Sets the text in the model and not in the field, so the report also shows that the panel
        // follows the model.
        QVERIFY(searchFor(panel, window.model(), QStringLiteral("compute")));
        QCOMPARE(panel->report().query, QStringLiteral("compute"));
        window.closeWithoutAsking();
    }

    // The panel's states, drawn in the window's left card.
    void statesDrawn()
    {
        const FindProject project;
        CorvelWorkspaceWindow window(project.url());
        window.resize(1200, 800);
        window.show();
        window.activateWindow();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        // A wider column and a taller search card than the first start's.
        window.model().updateLayout([](CorvelWorkspaceLayoutState& layout) {
            // Set before the first picture, because the rectangles measured below depend on this
            // size.
            layout.leftColumnWidth = 300;
            layout.leftSlotSplit = 440;
        });
        window.model().openFile(project.file(QStringLiteral("main.py")));
        window.model().showPanel(CorvelWorkspacePanelID::search);
        CorvelFindPanel* panel = shownFindPanel(window);
        QVERIFY(panel);
        // The third card may become enabled only after the panel is visible; a picture taken
        // earlier could show it disabled.
        QTRY_VERIFY_WITH_TIMEOUT(panel->card(2)->isEnabled(), 10000);

        // The introduction: the cards are lighter than the ground around them.
        CardPicture picture = cardPicture(panel);
        const QRect firstCard = picture.place(panel->card(0));
        // Sampled four pixels left of the first card, at half its height. It serves as the ground
        // for the later card pictures too.
        const QColor ground = picture.image.pixelColor(firstCard.left() - 4, firstCard.center().y());
        // Three pixels in from the bottom left corner, to hit the card's fill and not its edge.
        QVERIFY(lightness(picture.image.pixelColor(firstCard.left() + 3, firstCard.bottom() - 3)) > lightness(ground));
        QVERIFY(inkedIn(picture.image, picture.place(panel->introductionText()), ground));

        // Results with a selected match: its row on gold.
        QVERIFY(searchFor(panel, window.model(), QStringLiteral("compute")));
        const qsizetype row = panel->rowOfMatch(project.file(QStringLiteral("main.py")).path() + QStringLiteral("#5#12"));
        QVERIFY(row > 0);
        QTest::mouseClick(panel->rowsView(), Qt::LeftButton, {}, panel->rowRect(row).center());
        QCOMPARE(panel->selectedMatch().has_value(), true);
        picture = cardPicture(panel);
        // Moves the row from the view's coordinates to the card's: a row at (0, 40) in a view
        // placed at (8, 120) lies at (8, 160) in the picture.
        const QRect selected = panel->rowRect(row).translated(picture.place(panel->rowsView()).topLeft());
        const QColor gold = picture.image.pixelColor(selected.left() + 1, selected.center().y());
        // Gold has far more red than blue. A grey of 90, 90, 90 fails, while red 208 with blue 48
        // passes, as 208 is above 108.
        QVERIFY2(gold.red() > gold.blue() + 60, qPrintable(gold.name()));

        // The replace row with a banner.
        panel->toggleReplace();
        QTest::keyClicks(panel->replaceField(), QStringLiteral("calculate"));
        QSignalSpy finished(panel, &CorvelFindPanel::replaceFinished);
        QTest::keyClick(panel->replaceField(), Qt::Key_Return);
        // The replacement may finish inside the key click or later. wait() alone would miss a
        // signal already sent, so the spy's record is checked first.
        QVERIFY(!finished.isEmpty() || finished.wait(CorvelTest::scaled(10000)));
        QVERIFY(panel->statusBanner()->isVisible());
        // The query text is the same as before, so this waits for a fresh report after the
        // replacement.
        QVERIFY(searchFor(panel, window.model(), QStringLiteral("compute")));
        picture = cardPicture(panel);
        QVERIFY(inkedIn(picture.image, picture.place(panel->statusLabel()), ground));
        QVERIFY(inkedIn(picture.image, picture.place(panel->replaceButton()), ground));

        // The confirmation over the window.
        panel->allButton()->click();
        // Available as soon as click() returns, so the dialog must not run a blocking loop of its
        // own there.
        CorvelAlertDialog* dialog = panel->confirmation();
        QVERIFY(dialog);
        QVERIFY(CorvelTest::waitForWindowExposed(dialog));
        const QImage dialogImage = dialog->grab().toImage();
        // The dialog is a separate window, so its ground is taken from its own picture, near the
        // top left corner.
        QVERIFY(inkedIn(dialogImage, dialog->findChild<QLabel*>(QStringLiteral("alertTitle"))->geometry(),
                      dialogImage.pixelColor(2, 2)));
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->confirmation(), 5000);

        // No matches.
        QVERIFY(searchFor(panel, window.model(), QStringLiteral("zebra")));
        picture = cardPicture(panel);
        QVERIFY(inkedIn(picture.image, picture.place(panel->emptyState()), ground));

        // The limit notice above the list.
        QVERIFY(searchFor(panel, window.model(), QStringLiteral("repeated")));
        QVERIFY(panel->report().truncated);
        // While the report holds only part of the matches, replacing all of them is not offered.
        QVERIFY(!panel->allButton()->isEnabled());
        QTRY_VERIFY(panel->limitLabel()->isVisible());
        picture = cardPicture(panel);
        const QRect notice(panel->limitLabel()->mapTo(picture.card, QPoint()), panel->limitLabel()->size());
        QVERIFY(inkedIn(picture.image, notice, ground));
        window.closeWithoutAsking();
    }

private:
    // A pointer, so that the appearance starts in initTestCase and ends in cleanupTestCase, not
    // with the test object.
    std::unique_ptr<DarkAppearance> m_appearance;
};

// The include below is needed because a Q_OBJECT class declared in a .cpp file has its meta-object
// code in the .moc file; without it the program does not link.
CORVEL_TEST_CLASS(TestFindPanelWindow)
#include "tst_find_panel_window.moc"
