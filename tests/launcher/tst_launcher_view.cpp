// The launcher window's content: the project list (caption, count, empty
// states, rows and their menu), the keyboard and the search, and the three
// states it is seen in (the docs' pictures of them are the end-to-end
// suite's, of the real window).
#include "CorvelTest.h"

#include "ChromeTestSupport.h"
#include "CorvelAppIcon.h"
#include "CorvelBundle.h"
#include "CorvelIconButton.h"
#include "CorvelInk.h"
#include "CorvelLauncherProjectList.h"
#include "CorvelNotificationCenter.h"
#include "CorvelProjectLauncherView.h"
#include "CorvelSymbols.h"
#include "CorvelThemeManager.h"
#include "LauncherTestSupport.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace LauncherTest;

namespace {

// The launcher view over a model of its own, in a window of the launcher's
// size.
class Harness {
public:
    // The projects go into the sandbox before the model is made, so the model finds them at its
    // first load and no test has to reload for them. The window gets its size before it is shown,
    // so the list is laid out the same way in every harness.
    explicit Harness(const QStringList& projects = {}, const QString& folder = {}) : sandbox(folder)
    {
        sandbox.addProjects(projects);
        model = makeModel(sandbox, actions);
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The view gets the model by reference and the window as its parent. The window therefore
        // deletes the view, and the model has to outlive both.
        view = new CorvelProjectLauncherView(*model, CorvelThemeManager::shared(), window.get());
        layout->addWidget(view);
        window->resize(840, 700);
    }
    // Returns false when the window does not become active or the summaries do not arrive, so
    // callers wrap it in QVERIFY. Activity matters because QApplication::focusWidget() only
    // reports a widget of the active window. It may be called again after the window was hidden.
    bool show()
    {
        window->show();
        window->activateWindow();
        return CorvelTest::waitForWindowActive(window.get()) && waitForSummaries(*model);
    }
    CorvelLauncherProjectList* list() const { return view->projectList(); }
    // Reads the rows the list shows, not the projects the model knows. With twelve projects and no
    // query this gives six names.
    QStringList rowNames() const
    {
        QStringList out;
        const auto* rows = list()->rows();
        for (int row = 0; row < rows->rowCount(); ++row)
            out.append(rows->index(row).data(CorvelLauncherProjectRows::NameRole).toString());
        return out;
    }
    // The row's rounded rectangle in the list's viewport.
    QRect rowRect(int row) const
    {
        // visualRect() is relative to the viewport and moves with scrolling, so the rectangle has
        // to be asked for again after a scroll. The delegate then narrows the cell to the painted
        // shape, which leaves a gap between rows.
        return CorvelLauncherProjectDelegate::rowRect(list()->listView()->visualRect(list()->rows()->index(row)));
    }
    // Key by key, as a user would, so the text is added to what the field already holds and the
    // view hears each change. Tests that only need a result set the query on the model instead.
    void type(const QString& text) { QTest::keyClicks(view->searchField(), text); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Arrows, Return and shortcuts go to the search field too, since that is where the focus
        // stays while the list is steered.
        QTest::keyClick(view->searchField(), key, modifiers);
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // window and its view go before the model they refer to, and the model goes before the actions
    // and the sandbox it was made from.
    Sandbox sandbox;
    Actions actions;
    std::unique_ptr<CorvelProjectLauncherModel> model;
    std::unique_ptr<QWidget> window;
    // Owned by the window through Qt's parent relation; never delete it here.
    CorvelProjectLauncherView* view = nullptr;
};

// Pads to two digits, so 1 gives "project-01" and 12 gives "project-12". The padding decides what
// a query finds: "project-1" matches 10, 11 and 12 but not 01. An empty list comes back for a
// count of 0.
QStringList numbered(int count)
{
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out.append(QStringLiteral("project-%1").arg(i, 2, 10, QLatin1Char('0')));
    return out;
}

}  // namespace

// Tests of the list part of the launcher. Those that need a list build a Harness of their own, so
// rows, query and recorded actions do not carry over from one test to the next.
class TestLauncherProjectList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void countText_data()
    {
        QTest::addColumn<int>("projects");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("count");
        QTest::addColumn<int>("rows");
        // Without a query the list is cut to six rows, and the count says so and points to the
        // search. Up to six projects there is nothing to cut and the text is the plain "available"
        // form.
        QTest::newRow("twelve") << 12 << "" << "RECENTLY OPENED" << "6 of 12 · type to search all" << 6;
        // The three matches are project-10, project-11 and project-12.
        QTest::newRow("twelve, three match") << 12 << "project-1" << "RESULTS" << "3 of 12" << 3;
        QTest::newRow("four") << 4 << "" << "RECENTLY OPENED" << "4 available" << 4;
        QTest::newRow("one") << 1 << "" << "RECENTLY OPENED" << "1 available" << 1;
        QTest::newRow("none") << 0 << "" << "RECENTLY OPENED" << "0 available" << 0;
        // A single space is not an empty query, so caption and count switch to the results form,
        // and all seven projects match. The rows are still cut to six, as if nothing had been
        // asked.
        QTest::newRow("spaces only: not trimmed for the caption") << 7 << " " << "RESULTS" << "7 of 7" << 6;
    }
    void countText()
    {
        QFETCH(int, projects);
        QFETCH(QString, query);
        QFETCH(QString, caption);
        QFETCH(QString, count);
        QFETCH(int, rows);
        Harness harness(numbered(projects));
        // Set on the model with the window never shown: the labels have to follow the model by
        // themselves, without a key press or a show event.
        harness.model->setQuery(query);
        // The static text and the label are compared separately, so a right text that never
        // reaches the label is noticed.
        QCOMPARE(CorvelLauncherProjectList::countText(*harness.model), count);
        QCOMPARE(harness.list()->countLabel()->text(), count);
        QCOMPARE(harness.list()->captionLabel()->text(), caption);
        QCOMPARE(harness.list()->rows()->rowCount(), rows);
    }

    void displayPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // Read at run time, because the expected "~" depends on the account the tests run under.
        const QString home = QDir::homePath();
        QTest::newRow("home") << home << "~";
        QTest::newRow("inside") << home + "/a" << "~/a";
        QTest::newRow("deeper") << home + "/a/b c" << "~/a/b c";
        // Sharing the leading characters is not enough: the home folder only becomes "~" when the
        // path ends there or goes on with a slash.
        QTest::newRow("same prefix, other folder") << home + "X" << home + "X";
        QTest::newRow("elsewhere") << "/srv/app" << "/srv/app";
    }
    void displayPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(CorvelLauncherProjectList::displayPath(path), expected);
    }

    void emptyStates_data()
    {
        QTest::addColumn<QStringList>("projects");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("no projects") << QStringList{} << "" << "rectangle.3.group" << "No workspaces yet"
                                     << "Open a folder and Corvel will keep it here.";
        // The query is quoted in the title with its spaces and its angle brackets intact, so this
        // row checks both that nothing is trimmed and that nothing is read as markup.
        QTest::newRow("no match") << QStringList{"alpha"} << " zq<b>x " << "magnifyingglass"
                                  << "No workspace matches “ zq<b>x ”" << "Try part of a name, a description, or a path.";
    }
    void emptyStates()
    {
        QFETCH(QStringList, projects);
        QFETCH(QString, query);
        QFETCH(QString, symbol);
        QFETCH(QString, title);
        QFETCH(QString, message);
        Harness harness(projects);
        // Shown before the query is set, because isVisible() is false for every child of a window
        // that is not on screen.
        QVERIFY(harness.show());
        harness.model->setQuery(query);
        CorvelLauncherProjectList* list = harness.list();
        QVERIFY(list->emptyState()->isVisible());
        QVERIFY(!list->listView()->isVisible());
        QCOMPARE(list->emptySymbol(), symbol);
        QVERIFY(!list->emptySymbolLabel()->pixmap().isNull());
        QCOMPARE(list->emptyTitleLabel()->text(), title);
        // The title contains what the user typed. With Qt's default automatic format a query such
        // as "<b>x" could be taken for rich text and lose its tags.
        QCOMPARE(list->emptyTitleLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(list->emptyMessageLabel()->text(), message);
    }

    // The empty state is made when first needed: one made while the
    // launcher is shown, after rows, looks like one there from the start.
    void emptyStateMadeLaterLooksTheSame()
    {
        Harness before({"alpha"});
        // Here the query comes before the first show, so the empty state already exists when the
        // window appears. The second harness does it the other way round.
        before.model->setQuery(QStringLiteral("zq<b>x"));
        QVERIFY(before.list()->emptyState());
        QVERIFY(before.show());
        Harness after({"alpha"});
        // A null pointer until the first time it is needed, so code that asks for it must be ready
        // for null while there are rows.
        QVERIFY(!after.list()->emptyState());
        QVERIFY(after.show());
        QVERIFY(!after.list()->emptyState());
        after.model->setQuery(QStringLiteral("zq<b>x"));
        QVERIFY(after.list()->emptyState());
        QTRY_VERIFY(after.list()->emptyState()->isVisible());
        // Compared pixel for pixel, which works because both windows have the same size and both
        // queries were set on the model. Only the list is grabbed, so differences of focus in the
        // search field play no part.
        QCOMPARE(after.list()->grab().toImage(), before.list()->grab().toImage());
    }

    // A row shows its description, else its path with the home folder as
    // "~"; its tooltip and accessible text never read a name as markup.
    void rowTexts()
    {
        Harness harness;
        const QString plain = harness.sandbox.addProject(QStringLiteral("<img src=x>"));
        harness.sandbox.addProject(QStringLiteral("described"), "[project]\ndescription = \"Numbers & <b>plots</b>\"\n");
        // This window is never shown, and a hidden launcher does not follow the store, so the two
        // projects added after the harness was made need an explicit reload.
        harness.model->reload();
        // Descriptions arrive after the rows do. Without this wait the detail of the first row
        // could still be its path.
        QVERIFY(waitForSummaries(*harness.model));
        const auto* rows = harness.list()->rows();
        // The project added last comes first.
        QCOMPARE(harness.rowNames(), (QStringList{"described", "<img src=x>"}));
        QCOMPARE(rows->index(0).data(CorvelLauncherProjectRows::DetailRole).toString(), QStringLiteral("Numbers & <b>plots</b>"));
        const QString path = CorvelLauncherProjectList::displayPath(harness.sandbox.root()) + QStringLiteral("/<img src=x>");
        // Guards the test itself: the sandbox has to lie inside the home folder, or the "~" form
        // would not be exercised at all.
        QVERIFY(path.startsWith(QStringLiteral("~/projects-")));
        QCOMPARE(rows->index(1).data(CorvelLauncherProjectRows::DetailRole).toString(), path);
        // The row carries the identifier that addProject() returned, so a project can be told
        // apart by more than its name.
        QCOMPARE(rows->index(1).data(CorvelLauncherProjectRows::BookmarkIDRole).toString(), plain);
        const QString tooltip = rows->index(1).data(Qt::ToolTipRole).toString();
        // The tooltip is rich text and has to escape the name, whereas the accessible text below
        // is plain and has to keep it exactly as it is.
        QVERIFY(tooltip.contains(QStringLiteral("Open &lt;img src=x&gt;")));
        QVERIFY(!tooltip.contains(QStringLiteral("<img")));
        QCOMPARE(rows->index(1).data(Qt::AccessibleTextRole).toString(), QStringLiteral("<img src=x>, ") + path);
        // With a description the accessible text has three parts: name, description, path. The row
        // above has no description, and its path is spoken once, not twice.
        QCOMPARE(rows->index(0).data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("described, Numbers & <b>plots</b>, ") +
                     CorvelLauncherProjectList::displayPath(harness.sandbox.root()) + QStringLiteral("/described"));
    }

    // A click opens the row's project and leaves the keyboard selection.
    void clickOpens()
    {
        Harness harness(numbered(3));
        QVERIFY(harness.show());
        QListView* list = harness.list()->listView();
        // The window had to be shown first, since the row's rectangle comes from a finished
        // layout.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, harness.rowRect(2).center());
        QCOMPARE(harness.actions.opened.size(), 1);
        QCOMPARE(CorvelFileURL::lastPathComponent(harness.actions.opened.constFirst()), QStringLiteral("project-03"));
        // Row 2 was clicked, yet the selection is still the first row, where it was on show.
        QCOMPARE(harness.view->selectedIndex(), 0);
    }

    // "Remove from Projects" forgets the project at once, without a
    // question, and leaves its folder.
    void removeFromProjects()
    {
        Harness harness(numbered(3));
        QVERIFY(harness.show());
        // Row 1 is project-02, as rows count from 0. The rows of the menu are asked for as data
        // and the action is called directly, so no popup opens that would wait for a user.
        const QList<CorvelMenuRow> rows = harness.list()->contextMenuRows(1);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.constFirst().title, QStringLiteral("Remove from Projects"));
        rows.constFirst().action();
        QCOMPARE(harness.actions.removed.size(), 1);
        // Checked straight after the action, with no wait in between: the row has to be gone by
        // the time the action returns.
        QCOMPARE(harness.rowNames(), (QStringList{"project-01", "project-03"}));
        QCOMPARE(harness.list()->countLabel()->text(), QStringLiteral("2 available"));
        QVERIFY(QFileInfo(harness.sandbox.root() + QStringLiteral("/project-02")).isDir());
    }

    // The selected row is filled with the theme's blue, the others with
    // white at 0.055.
    void selectedRowColours()
    {
        Harness harness(numbered(3));
        QVERIFY(harness.show());
        // Moves the selection off the row it starts on, so the test sees the colour follow it,
        // with an unselected row above and below.
        harness.key(Qt::Key_Down);
        QCOMPARE(harness.view->selectedIndex(), 1);
        QListView* list = harness.list()->listView();
        const QImage picture = list->viewport()->grab().toImage();
        const CorvelPalette palette = CorvelThemeManager::shared().palette();
        for (int row = 0; row < 3; ++row) {
            const QRect rect = harness.rowRect(row);
            // The gap above the row shows the ground under the list.
            const QColor ground = picture.pixelColor(rect.left() + 200, rect.top() - 1);
            // Taken near the right end and just below the top edge of the row; the point has to
            // show bare fill, so a layout that puts text or a button there needs another one.
            const QColor fill = picture.pixelColor(rect.right() - 40, rect.top() + 5);
            // Both fills are translucent, so the expected colour is worked out from the ground
            // sampled beside the same row and not from a fixed value.
            const QColor expected = row == 1 ? ChromeTest::blended(ground, palette.blue, 0.16)
                                             : ChromeTest::blended(ground, Qt::white, 0.055);
            CHROME_VERIFY_COLOUR(fill, expected);
        }
    }
};

// Tests of the whole view. Some change things that belong to the whole process, namely the theme,
// the window icon and the bundle's information, and put the earlier value back for the tests that
// follow.
class TestLauncherView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The first frame of a launcher with projects finds each symbol it shows
    // drawn ahead, as the launch draws them while it waits for the fonts.
    void firstFrameSymbolsDrawnAhead()
    {
        // Images drawn by earlier tests would otherwise still be cached, and drawing ahead would
        // have nothing left to do.
        CorvelSymbols::forgetImagesForTesting();
        // The counter runs on for the life of the process, so only differences between two
        // readings mean anything.
        const int before = CorvelSymbols::imagesDrawn();
        CorvelProjectLauncherView::drawSymbolsAhead(CorvelThemeManager::shared(),
                                                    QGuiApplication::primaryScreen()->devicePixelRatio());
        const int drawnAhead = CorvelSymbols::imagesDrawn();
        // Shows that drawing ahead really drew something after the cache was emptied.
        QVERIFY(drawnAhead > before);
        Harness harness(numbered(3));
        QVERIFY(harness.show());
        // Makes sure the window shows rows and not the empty state, whose symbol is a different
        // one.
        QCOMPARE(harness.rowNames().size(), 3);
        // Every widget of the window painted, the buttons' icons among them.
        harness.window->grab();
        // An unchanged counter means every symbol came from the cache. A new symbol in the first
        // frame raises it, and then has to be added to drawSymbolsAhead() as well.
        QCOMPARE(CorvelSymbols::imagesDrawn(), drawnAhead);
    }

    // On show the search has the focus and the first row is selected;
    // typing filters at once and goes back to the first row, which Return
    // opens.
    void keyboardFirst()
    {
        Harness harness({"alpha", "beta", "alphabet", "gamma"});
        QVERIFY(harness.show());
        QCOMPARE(QApplication::focusWidget(), harness.view->searchField());
        QCOMPARE(harness.view->selectedIndex(), 0);
        harness.key(Qt::Key_Down);
        harness.key(Qt::Key_Down);
        // The selection is put on row 2 on purpose: the filtered list has two rows only, so
        // keeping the old index would differ from going back to 0.
        QCOMPARE(harness.view->selectedIndex(), 2);
        harness.type(QStringLiteral("alph"));
        QCOMPARE(harness.model->query(), QStringLiteral("alph"));
        QCOMPARE(harness.rowNames(), (QStringList{"alpha", "alphabet"}));
        QCOMPARE(harness.view->selectedIndex(), 0);
        // One step down from "alpha", so Return opens "alphabet" and not simply the first row.
        harness.key(Qt::Key_Down);
        harness.key(Qt::Key_Return);
        QCOMPARE(harness.actions.opened.size(), 1);
        QCOMPARE(CorvelFileURL::lastPathComponent(harness.actions.opened.constFirst()), QStringLiteral("alphabet"));
    }

    void clampedArrows_data()
    {
        QTest::addColumn<int>("projects");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("expected");
        QTest::newRow("up on the first row") << 3 << QList<int>{Qt::Key_Up, Qt::Key_Up} << 0;
        // The steps are 1, 2, 2, 2: the selection stops at the last row and does not wrap round to
        // the first.
        QTest::newRow("down past the last row") << 3 << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down} << 2;
        QTest::newRow("down then up") << 3 << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up} << 1;
        // Nine projects without a query give six rows, so eight steps down end at index 5. The
        // limit is the number of rows shown, not the number of projects.
        QTest::newRow("cut list: six rows") << 9 << QList<int>(8, Qt::Key_Down) << 5;
        QTest::newRow("left and right do nothing") << 3 << QList<int>{Qt::Key_Down, Qt::Key_Right, Qt::Key_Left} << 1;
        // The index stays 0 even though there is no row 0. Code that uses it has to check it
        // against the number of rows first.
        QTest::newRow("empty list") << 0 << QList<int>{Qt::Key_Down, Qt::Key_Up} << 0;
    }
    void clampedArrows()
    {
        QFETCH(int, projects);
        QFETCH(QList<int>, keys);
        QFETCH(int, expected);
        Harness harness(numbered(projects));
        QVERIFY(harness.show());
        // The data table stores plain integers, so each is turned back into a Qt::Key here.
        for (const int key : keys)
            harness.key(Qt::Key(key));
        QCOMPARE(harness.view->selectedIndex(), expected);
        // The list widget keeps a selection of its own, which has to follow the view's index:
        // exactly one row, or none when the list is empty.
        QCOMPARE(harness.list()->listView()->selectionModel()->selectedRows().size(), projects > 0 ? 1 : 0);
    }

    // Return does nothing on an empty list or once the list has shrunk
    // below the selection.
    void returnWithoutARow()
    {
        Harness harness(numbered(3));
        QVERIFY(harness.show());
        // No project has "nothing" in it, so the list is empty while the index is 0.
        harness.type(QStringLiteral("nothing"));
        harness.key(Qt::Key_Return);
        QVERIFY(harness.actions.opened.isEmpty());

        harness.view->searchField()->clear();
        // QLineEdit::clear() does not send the textEdited signal that typing does, so the model's
        // query is emptied explicitly as well.
        harness.model->setQuery(QString());
        harness.key(Qt::Key_Down);
        harness.key(Qt::Key_Down);
        QCOMPARE(harness.view->selectedIndex(), 2);
        // Removes the selected last row through its menu. Rows 0 and 1 are left while the index
        // stays at 2, one past the end.
        harness.list()->contextMenuRows(2).constFirst().action();
        QCOMPARE(harness.rowNames().size(), 2);
        // The index is deliberately left alone here, so Return has to notice that it points at no
        // row.
        QCOMPARE(harness.view->selectedIndex(), 2);
        harness.key(Qt::Key_Return);
        QVERIFY(harness.actions.opened.isEmpty());
    }

    // The key hint shows while the search is empty; typing replaces it with
    // the clear button, which empties the search and brings it back.
    void hintAndClearButton()
    {
        Harness harness(numbered(2));
        QVERIFY(harness.show());
        QCOMPARE(harness.view->keyHint()->text(), QStringLiteral("Ctrl+K"));
        QVERIFY(harness.view->keyHint()->isVisible());
        QVERIFY(!harness.view->clearButton()->isVisible());
        harness.type(QStringLiteral("x"));
        QVERIFY(!harness.view->keyHint()->isVisible());
        QVERIFY(harness.view->clearButton()->isVisible());
        QCOMPARE(harness.view->clearButton()->toolTip(), QStringLiteral("Clear workspace search"));
        // Clicking has to empty both the field and the model's query; either one alone would leave
        // the list and the search text disagreeing.
        QTest::mouseClick(harness.view->clearButton(), Qt::LeftButton);
        QCOMPARE(harness.model->query(), QString());
        QCOMPARE(harness.view->searchField()->text(), QString());
        QVERIFY(harness.view->keyHint()->isVisible());
        QVERIFY(!harness.view->clearButton()->isVisible());
    }

    // Ctrl+K brings the focus back to the search, Ctrl+O and "Open Project"
    // ask for a folder, "New Python Project" asks for a new one.
    void shortcutsAndButtons()
    {
        Harness harness(numbered(2));
        QVERIFY(harness.show());
        // Takes the focus away from the search, otherwise Ctrl+K would have nothing to change.
        harness.view->openButton()->setFocus();
        QCOMPARE(QApplication::focusWidget(), harness.view->openButton());
        // Sent to the button that has the focus, which shows that the shortcut works from outside
        // the search field.
        QTest::keyClick(harness.view->openButton(), Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), harness.view->searchField());
        harness.key(Qt::Key_O, Qt::ControlModifier);
        // Counts the requests for a folder: Ctrl+O makes the first, the button below the second.
        QCOMPARE(harness.actions.chosen, 1);
        QTest::mouseClick(harness.view->openButton(), Qt::LeftButton);
        QCOMPARE(harness.actions.chosen, 2);
        int asked = 0;
        CorvelNewProjectPrompts prompts;
        // Stands in for the folder dialog, which would block the test. It counts the question and
        // answers with no folder.
        prompts.chooseFolder = [&asked](const CorvelNewProjectPanel&) {
            ++asked;
            return std::optional<QUrl>();
        };
        harness.model->setNewProjectPrompts(prompts);
        QTest::mouseClick(harness.view->newProjectButton(), Qt::LeftButton);
        QCOMPARE(asked, 1);
        QCOMPARE(harness.view->newProjectButton()->text(), QStringLiteral("New Python Project"));
        QCOMPARE(harness.view->cloneButton()->text(), QStringLiteral("Clone Repository"));
        QCOMPARE(harness.view->openButton()->text(), QStringLiteral("Open Project"));
        QCOMPARE(harness.view->searchField()->placeholderText(), QStringLiteral("Search your projects…"));
        QCOMPARE(harness.view->searchField()->objectName(), QStringLiteral("projectLauncherSearch"));
    }

    // Without a clone sheet the button shows nothing; with one, the sheet
    // starts where a new project would and opens what it cloned.
    void cloneSheet()
    {
        Harness harness(numbered(1));
        QVERIFY(harness.show());
        QTest::mouseClick(harness.view->cloneButton(), Qt::LeftButton);
        QVERIFY(!QApplication::activeModalWidget());
        QUrl destination;
        // Becomes null by itself when the sheet is deleted, which is how the end of the test sees
        // the deletion without touching a dead object.
        QPointer<QWidget> sheet;
        harness.view->setCloneSheet([&](QWidget* parent, const QUrl& where, std::function<void(const QUrl&)> open) {
            destination = where;
            // Calls back straight away, before the sheet even exists, in place of a finished
            // clone. The address is only recorded by the actions, so no such folder is needed.
            open(QUrl::fromLocalFile(QStringLiteral("/cloned/")));
            sheet = new QWidget(parent, Qt::Sheet);
            return sheet.data();
        });
        QTest::mouseClick(harness.view->cloneButton(), Qt::LeftButton);
        QCOMPARE(destination, CorvelProjectLauncherModel::newProjectLocation());
        QVERIFY(!isHiddenBelowHome(CorvelFileURL::path(destination)));
        // The factory only creates the widget. Showing it and making it modal to its window are
        // left to the view.
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(harness.actions.opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/cloned/"))});
        sheet->close();
        // Nothing in this test deletes the sheet, so closing it has to. The check is repeated for
        // a while because the deletion may wait for the event loop.
        QTRY_VERIFY(sheet.isNull());
    }

    // While shown, the store's change reloads the list; a hidden launcher
    // reloads when it is shown again.
    void reloadOnNotification()
    {
        Harness harness(numbered(1));
        QVERIFY(harness.show());
        harness.sandbox.addProject(QStringLiteral("fresh"), "[project]\ndescription = \"Just made\"\n");
        // Compared without waiting: the row appears at once, and only its description needs the
        // wait below.
        QCOMPARE(harness.rowNames(), (QStringList{"fresh", "project-01"}));
        QVERIFY(waitForSummaries(*harness.model));
        QCOMPARE(harness.list()->rows()->index(0).data(CorvelLauncherProjectRows::DetailRole).toString(),
                 QStringLiteral("Just made"));
        harness.window->hide();
        harness.sandbox.addProject(QStringLiteral("while hidden"));
        // The store now holds three projects, but the hidden launcher still has its two rows.
        QCOMPARE(harness.rowNames().size(), 2);
        QVERIFY(harness.show());
        QCOMPARE(harness.rowNames(), (QStringList{"while hidden", "fresh", "project-01"}));
    }

    // The selection below the visible rows is scrolled to the centre.
    void selectionScrollsToCentre()
    {
        Harness harness(numbered(30));
        QVERIFY(harness.show());
        // An empty search would cut the list to six rows. A query that matches all thirty names
        // gives a list long enough to scroll.
        harness.type(QStringLiteral("project"));
        QCOMPARE(harness.rowNames().size(), 30);
        QListView* list = harness.list()->listView();
        QCOMPARE(list->verticalScrollBar()->value(), 0);
        for (int i = 0; i < 20; ++i)
            harness.key(Qt::Key_Down);
        QCOMPARE(harness.view->selectedIndex(), 20);
        // Asked for after the key presses, so the rectangle already includes the scroll position.
        const QRect row = list->visualRect(harness.list()->rows()->index(20));
        QVERIFY(list->verticalScrollBar()->value() > 0);
        // One row height of play is allowed either way, since the scroll position need not put the
        // row exactly in the middle.
        QVERIFY2(std::abs(row.center().y() - list->viewport()->height() / 2) <= row.height(),
                 qPrintable(QStringLiteral("row centre %1 in a viewport of %2").arg(row.center().y()).arg(list->viewport()->height())));
    }

    // A theme change recolours the canvas, the prominent button and the
    // selected row at once.
    void themeChangeRecolours()
    {
        Harness harness(numbered(2));
        QVERIFY(harness.show());
        CorvelThemeManager& themes = CorvelThemeManager::shared();
        const CorvelAppTheme original = themes.selectedTheme();
        for (const CorvelAppTheme theme : CorvelAppThemes::allCases()) {
            themes.selectTheme(theme);
            // Looked up from the theme itself and not from the manager, so a manager that kept the
            // old palette would be caught.
            const CorvelPalette palette = CorvelAppThemes::palette(theme);
            QPushButton* button = harness.view->newProjectButton();
            CHROME_VERIFY_COLOUR(button->grab().toImage().pixelColor(8, button->height() / 2), palette.blue);
            // Each grab paints the widget on the spot, so the new colours have to be in place as
            // soon as selectTheme() returns.
            const QImage whole = harness.view->grab().toImage();
            QVERIFY(ChromeTest::near(whole.pixelColor(whole.width() - 2, 2), palette.canvas, 6));
            QListView* list = harness.list()->listView();
            const QImage rows = list->viewport()->grab().toImage();
            // The first row is selected on show, so no key press is needed before its colour is
            // checked.
            const QRect row = harness.rowRect(0);
            const QColor ground = rows.pixelColor(row.left() + 200, row.top() - 1);
            CHROME_VERIFY_COLOUR(rows.pixelColor(row.right() - 40, row.top() + 5), ChromeTest::blended(ground, palette.blue, 0.16));
        }
        themes.selectTheme(original);
    }

    // The header shows the application icon the windows carry, 50 × 50:
    // the build's drawing (its gold C at the left), not a blank.
    void headerShowsTheApplicationIcon()
    {
        const QIcon before = QApplication::windowIcon();
        CorvelAppIcon::install();
        Harness harness;
        // The earlier icon can go back before the checks, because the view took its picture when
        // it was built. The install above must therefore come before the harness.
        QApplication::setWindowIcon(before);
        const QPixmap shown = harness.view->appIcon()->pixmap();
        QVERIFY(!shown.isNull());
        // Measured in device independent pixels, since on a dense screen the pixmap holds more
        // than 50 × 50 real ones.
        QCOMPARE(shown.deviceIndependentSize().toSize(), QSize(50, 50));
        // Brought to one pixel per unit, so the point sampled next is the same place at any screen
        // density.
        const QImage image = shown.toImage().scaled(50, 50);
        const QColor mark = image.pixelColor(13, 25);
        // Gold means much red and green with little blue. A blank or a grey picture fails at least
        // one of the three limits.
        QVERIFY2(mark.red() > 200 && mark.green() > 150 && mark.blue() < 110, qPrintable(mark.name()));
    }

    void versionBadge_data()
    {
        QTest::addColumn<QVariant>("version");
        QTest::addColumn<QString>("shown");
        QTest::newRow("text") << QVariant(QStringLiteral("2.4.1")) << "2.4.1";
        QTest::newRow("missing") << QVariant() << "";
        // A number is not turned into text: 3 gives an empty badge, the same as a missing entry.
        QTest::newRow("not text") << QVariant(3) << "";
    }
    void versionBadge()
    {
        QFETCH(QVariant, version);
        QFETCH(QString, shown);
        const QVariantMap original = CorvelBundle::main().infoDictionary();
        QVariantMap info = original;
        // Taken out first, so that the "missing" row tests a dictionary without the key and not
        // the entry of the running program.
        info.remove(QStringLiteral("CFBundleShortVersionString"));
        if (version.isValid())
            info.insert(QStringLiteral("CFBundleShortVersionString"), version);
        CorvelBundle::setMainInfoDictionary(info);
        Harness harness;
        // The view reads the version while it is built, so the real dictionary can return at once.
        // Doing so before the comparison keeps a failure from leaking the changed one into later
        // tests.
        CorvelBundle::setMainInfoDictionary(original);
        QCOMPARE(harness.view->versionBadge()->text(), shown);
    }
};

// Goes through whole states of the window, each in a scope of its own, so one window is gone
// before the next is made.
class TestLauncherPictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the other slots of this class, so every window here is built with the dark
    // appearance already set.
    void initTestCase() { CorvelThemeManager::applyDarkAppearance(); }

    // The three states the launcher is seen in, each checked at a known
    // place.
    void pictures()
    {
        {
            Harness harness;
            QVERIFY(harness.show());
            const QImage picture = harness.window->grab().toImage();
            // The corner far from both glows is the canvas.
            const QColor canvas = CorvelThemeManager::shared().palette().canvas;
            QVERIFY(ChromeTest::near(picture.pixelColor(picture.width() - 2, 2), canvas, 6));
            QVERIFY(harness.list()->emptyState()->isVisible());
        }
        {
            Harness harness({"weather-station", "budget", "thesis-plots", "scraper", "ml-notebook", "api-server", "old"},
                            QStringLiteral("Code"));
            // The eighth project, added before the window is shown; showing reloads the list,
            // which brings the count to "6 of 8".
            harness.sandbox.addProject(QStringLiteral("pygame-snake"), "[project]\ndescription = \"A small snake game\"\n");
            QVERIFY(harness.show());
            harness.key(Qt::Key_Down);
            QCOMPARE(harness.view->selectedIndex(), 1);
            QCOMPARE(harness.list()->countLabel()->text(), QStringLiteral("6 of 8 · type to search all"));
        }
        {
            Harness harness({"weather-station", "budget"}, QStringLiteral("Code"));
            QVERIFY(harness.show());
            harness.type(QStringLiteral("rocket"));
            QCOMPARE(harness.list()->emptyTitleLabel()->text(), QStringLiteral("No workspace matches “rocket”"));
        }
    }
};

// The classes with Q_OBJECT live in a .cpp file, so their meta-object code has to be included at
// the end, after the definitions.
CORVEL_TEST_CLASS(TestLauncherProjectList)
CORVEL_TEST_CLASS(TestLauncherView)
CORVEL_TEST_CLASS(TestLauncherPictures)

#include "tst_launcher_view.moc"
