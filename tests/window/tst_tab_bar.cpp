// The editor tab bar over the real model of a temporary project.
#include "CorvelControllerTestAccess.h"
#include "CorvelTest.h"

#include "WindowTestSupport.h"

#include "CorvelIconButton.h"
#include "CorvelNativeTabBar.h"

#include <QAction>
#include <QSignalSpy>
#include "CorvelSymbols.h"
#include <QMenu>
#include <QTest>

namespace Rules = CorvelTabBarRules;
using GitChange = CorvelExternalHelperClient::GitChange;
using Phase = CorvelGitWorkingTreeDiffState::Phase;

// The data tables below carry these two types as columns, and QTest keeps column values through
// Qt's meta-type system. The macro specializes a template of Qt's own, so both lines stand outside
// the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<QUrl>)
Q_DECLARE_METATYPE(Phase)

namespace {

// Reads one bool member, picked by the pointer to member, from each tab in bar order. A whole row
// of marks then compares in one QCOMPARE, its length included: three tabs with the last one
// selected give {false, false, true}.
QList<bool> flags(const QList<Rules::Tab>& tabs, bool Rules::Tab::*field)
{
    QList<bool> values;
    for (const Rules::Tab& tab : tabs) {
        values.append(tab.*field);
    }
    return values;
}

// A shown bar over a model with a.py, b.py and c.md open, c.md selected.
struct OpenTabs {
    // The steps build on each other: the files exist before the model opens them, and the editor
    // is attached before the first load. The three files are open before the bar is made, so the
    // bar has to take its first tabs from the model's present state and not from a later change.
    OpenTabs()
    {
        for (const char* name : {"a.py", "b.py", "c.md"}) {
            fixture.write(QString::fromLatin1(name), "x = 1\n");
        }
        model = fixture.makeModel();
        editor = attachWebEditor(*model, QStringLiteral("x = 1\n"));
        // The order matters. Each opened file becomes the selected one, so c.md, opened last, is
        // the selection that the tests start from, and it is the only one of the three that can be
        // previewed.
        for (const char* name : {"a.py", "b.py", "c.md"}) {
            WorkspaceFixture::openLoaded(*model, fixture.url(QString::fromLatin1(name)), QStringLiteral("x = 1\n"));
        }
        bar = std::make_unique<CorvelNativeTabBar>(*model, WindowTest::ink());
        bar->resize(700, CorvelNativeTabBar::barHeight);
        bar->show();
        // The tests send mouse clicks and ask isVisible() and visibleRegion(), which need a bar
        // that is really on screen.
        QVERIFY(CorvelTest::waitForWindowExposed(bar.get()));
    }
    // Reports a text that differs from the loaded "x = 1" as an edit of the selected file. The
    // optional is dereferenced without a test, so a file has to be selected when this is called.
    void makeDirty() { model->editorContentDidChange(QStringLiteral("x = 2\n"), *model->selectedFileURL()); }

    // Members are destroyed from the last to the first: the bar goes before the model it was built
    // on, and the model before the fixture that made it. Keep this order when adding members.
    WorkspaceFixture fixture;
    std::unique_ptr<CorvelNativeWorkspaceModel> model;
    // A plain pointer that this struct never deletes.
    FakeWebCoordinator* editor = nullptr;
    std::unique_ptr<CorvelNativeTabBar> bar;
};

}  // namespace

// QTest runs each slot ending in _data first and then calls the slot of the same name once per
// row. Since Q_OBJECT stands in a source file, the moc output has to be included at the end of it.
class TestTabBar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void selectionAndDirtyMark_data()
    {
        QTest::addColumn<std::optional<QUrl>>("selected");
        QTest::addColumn<bool>("dirty");
        QTest::addColumn<QList<bool>>("selectedTabs");
        QTest::addColumn<QList<bool>>("dirtyMarks");
        // Wraps the URL in the optional itself, because a value streamed into a row must have
        // exactly the type its column was declared with.
        const auto url = [](const char* path) { return std::optional(QUrl::fromLocalFile(QString::fromLatin1(path))); };
        // The dirty flag passed in belongs to the selected file. With no selection there is no tab
        // to carry it, so all three marks stay off although dirty is true.
        QTest::newRow("none selected, dirty") << std::optional<QUrl>() << true << QList<bool>{false, false, false}
                                              << QList<bool>{false, false, false};
        QTest::newRow("clean selection") << url("/p/b.py") << false << QList<bool>{false, true, false}
                                         << QList<bool>{false, false, false};
        QTest::newRow("dirty selection: its tab only") << url("/p/b.py") << true << QList<bool>{false, true, false}
                                                       << QList<bool>{false, true, false};
        // Paths are compared in their reduced form: "/p/q/./../c.md" loses the "." and then
        // "q/..", which leaves "/p/c.md", the third tab. A plain comparison of the URLs would find
        // no match.
        QTest::newRow("selected through . and ..") << url("/p/q/./../c.md") << true << QList<bool>{false, false, true}
                                                   << QList<bool>{false, false, true};
        // The file name alone is not enough for a match. /other/b.py shares its name with the
        // second tab but lies in another folder, so no tab is selected and none is marked.
        QTest::newRow("another folder") << url("/other/b.py") << true << QList<bool>{false, false, false}
                                        << QList<bool>{false, false, false};
    }
    void selectionAndDirtyMark()
    {
        QFETCH(std::optional<QUrl>, selected);
        QFETCH(bool, dirty);
        const QList<QUrl> open{QUrl::fromLocalFile(QStringLiteral("/p/a.py")), QUrl::fromLocalFile(QStringLiteral("/p/b.py")),
                               QUrl::fromLocalFile(QStringLiteral("/p/c.md"))};
        QFETCH(QList<bool>, selectedTabs);
        QFETCH(QList<bool>, dirtyMarks);
        // The rule is called directly with plain values, so these rows need neither a model nor a
        // bar.
        const QList<Rules::Tab> tabs = Rules::tabs(open, selected, dirty);
        QCOMPARE(flags(tabs, &Rules::Tab::selected), selectedTabs);
        QCOMPARE(flags(tabs, &Rules::Tab::dirtyMark), dirtyMarks);
        QCOMPARE(tabs.at(2).title, QStringLiteral("c.md"));
    }

    // The file name's extension decides whether a preview is offered, and upper or lower case
    // makes no difference: README.MD and page.Html qualify, notes.txt and main.py do not.
    void viewModes_data()
    {
        QTest::addColumn<std::optional<QUrl>>("selected");
        QTest::addColumn<bool>("previewable");
        const auto url = [](const char* path) { return std::optional(QUrl::fromLocalFile(QString::fromLatin1(path))); };
        QTest::newRow("no file") << std::optional<QUrl>() << false;
        QTest::newRow("README.MD") << url("/p/README.MD") << true;
        QTest::newRow("page.Html") << url("/p/page.Html") << true;
        QTest::newRow("notes.txt") << url("/p/notes.txt") << false;
        QTest::newRow("main.py") << url("/p/main.py") << false;
    }
    void viewModes()
    {
        QFETCH(std::optional<QUrl>, selected);
        QFETCH(bool, previewable);
        const QList<Rules::ModeButton> buttons = Rules::modeButtons(selected, CorvelEditorViewMode::editor);
        QCOMPARE(buttons.size(), 3);
        const QList<std::tuple<QString, QString, Qt::Key>> expected{
            {QStringLiteral("Editor only"), QStringLiteral("doc.plaintext"), Qt::Key_1},
            {QStringLiteral("Editor and preview"), QStringLiteral("rectangle.split.2x1"), Qt::Key_2},
            {QStringLiteral("Preview only"), QStringLiteral("doc.richtext"), Qt::Key_3}};
        // The editor mode is enabled in every row, even with no file, while the other two follow
        // previewable: notes.txt gives true, false, false. Only the first button is current,
        // because the editor mode was passed in above.
        for (int index = 0; index < 3; ++index) {
            const auto& [title, symbol, digit] = expected[index];
            const Rules::ModeButton& button = buttons[index];
            QCOMPARE(button.title, title);
            QCOMPARE(button.symbol, symbol);
            QVERIFY(CorvelSymbols::contains(symbol));
            // Control with Command is Ctrl+Alt, as in the application menus (Super is the desktop's).
            QCOMPARE(button.shortcut, QKeySequence(Qt::CTRL | Qt::ALT | digit));
            // The tooltip is the title, two spaces and the shortcut as the platform writes it. The
            // expected text is built from the button's own shortcut, so it holds on each platform.
            QCOMPARE(button.help, title + QStringLiteral("  ") + button.shortcut.toString(QKeySequence::NativeText));
            QCOMPARE(button.enabled, index == 0 || previewable);
            QCOMPARE(button.current, index == 0);
        }
    }

    void barFollowsModel()
    {
        OpenTabs open;
        CorvelNativeTabBar& bar = *open.bar;
        QCOMPARE(bar.tabWidgets().size(), 3);
        QCOMPARE(flags(bar.shown().tabs, &Rules::Tab::selected), (QList<bool>{false, false, true}));
        // c.md can be previewed: all three modes are on offer.
        QVERIFY(bar.modeButton(CorvelEditorViewMode::preview)->isEnabled());
        QTest::mouseClick(bar.modeButton(CorvelEditorViewMode::split), Qt::LeftButton);
        // The model has the new mode as soon as the click returns, hence the plain QCOMPARE. The
        // button may follow a little later, so its state is polled.
        QCOMPARE(open.model->viewMode(open.model->selectedFileURL()), CorvelEditorViewMode::split);
        QTRY_VERIFY(bar.modeButton(CorvelEditorViewMode::split)->isOn());

        open.makeDirty();
        QTRY_COMPARE(flags(bar.shown().tabs, &Rules::Tab::dirtyMark), (QList<bool>{false, false, true}));

        // A click on a tab selects its file (the dirty one asks first).
        open.model->setDirty(false);
        // The point lies near the tab's left end, clear of the close button, which sits at the
        // right end. A click on that button would close the file and not select it.
        QTest::mouseClick(bar.tabWidgets().at(0), Qt::LeftButton, {}, QPoint(12, 11));
        QTRY_COMPARE(open.model->selectedFileURL(), std::optional(open.fixture.url(QStringLiteral("a.py"))));
        QTRY_COMPARE(flags(bar.shown().tabs, &Rules::Tab::selected), (QList<bool>{true, false, false}));
        // Split was chosen for c.md. With a.py selected neither split nor preview is on offer,
        // since a .py file has no preview.
        QVERIFY(!bar.modeButton(CorvelEditorViewMode::split)->isEnabled());
        QVERIFY(!bar.modeButton(CorvelEditorViewMode::preview)->isEnabled());

        // The close button closes its own tab; the others keep their widgets.
        CorvelEditorTab* kept = bar.tabWidgets().at(2);
        // This closes b.py, which is not the selected file. The tab of c.md moves from index 2 to
        // index 1, and the pointer comparison below shows that it is still the same widget and not
        // a rebuilt one.
        QTest::mouseClick(bar.tabWidgets().at(1)->closeButton(), Qt::LeftButton);
        QTRY_COMPARE(open.model->documents().openFiles,
                     (QList<QUrl>{open.fixture.url(QStringLiteral("a.py")), open.fixture.url(QStringLiteral("c.md"))}));
        QCOMPARE(bar.tabWidgets().size(), 2);
        QCOMPARE(bar.tabWidgets().at(1), kept);
        QCOMPARE(bar.tabWidgets().at(1)->closeButton()->toolTip(), QStringLiteral("Close tab"));

        // The view-mode keys act on the selected file.
        QCOMPARE(bar.modeActions().size(), 3);
        QCOMPARE(bar.modeActions().at(2)->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_3));
    }

    // Many tabs keep their widths and the strip scrolls to the selected one.
    void manyTabsScroll()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        attachWebEditor(*model, QStringLiteral("x\n"));
        // Thirty tabs cannot fit in the 500 points given to the bar below. They must overflow the
        // strip, and the loop over the tabs checks that none was squeezed below its size hint.
        for (int i = 0; i < 30; ++i) {
            const QString name = QStringLiteral("module_%1.py").arg(i);
            fixture.write(name, "x\n");
            WorkspaceFixture::openLoaded(*model, fixture.url(name), QStringLiteral("x\n"));
        }
        CorvelNativeTabBar bar(*model, WindowTest::ink());
        bar.resize(500, CorvelNativeTabBar::barHeight);
        bar.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&bar));
        QCOMPARE(bar.tabWidgets().size(), 30);
        for (CorvelEditorTab* tab : bar.tabWidgets()) {
            QCOMPARE(tab->width(), tab->sizeHint().width());
            // QRect::right() is left + width - 1, so the added 1 gives the true edge. The close
            // button ends 9 points before the tab's right edge.
            QCOMPARE(tab->closeButton()->geometry().right() + 1, tab->width() - 9);
        }
        // The last file opened is selected and scrolled into view.
        CorvelEditorTab* last = bar.tabWidgets().last();
        QVERIFY(last->tab().selected);
        // visibleRegion() leaves out what the strip clips away, so a bounding width equal to the
        // tab's width means the tab is wholly in view. It is polled because the scrolling may come
        // after the first layout.
        QTRY_VERIFY(last->visibleRegion().boundingRect().width() == last->width());
        QVERIFY(bar.tabWidgets().first()->visibleRegion().isEmpty());

        // Files opened while the bar is on screen: each new tab comes into
        // view once the strip has grown for it, and so does an old one chosen again.
        for (int i = 30; i < 33; ++i) {
            const QString name = QStringLiteral("module_%1.py").arg(i);
            fixture.write(name, "x\n");
            WorkspaceFixture::openLoaded(*model, fixture.url(name), QStringLiteral("x\n"));
            // The new tab widget has to exist as soon as openLoaded returns, as it is read without
            // waiting. Only its scrolling into view is polled.
            CorvelEditorTab* opened = bar.tabWidgets().last();
            QCOMPARE(opened->tab().url, fixture.url(name));
            QTRY_COMPARE(opened->visibleRegion().boundingRect().width(), opened->width());
        }
        // The file is already open, so its existing tab, still the first one, gets selected. The
        // strip then has to scroll all the way back from its far end.
        model->openFile(fixture.url(QStringLiteral("module_0.py")));
        CorvelEditorTab* first = bar.tabWidgets().first();
        QTRY_VERIFY(first->tab().selected);
        QTRY_COMPARE(first->visibleRegion().boundingRect().width(), first->width());
    }

    void tabMenus()
    {
        OpenTabs open;
        const QUrl b = open.fixture.url(QStringLiteral("b.py"));
        // The menu is asked for b.py while c.md is selected, so the rows must act on the tab they
        // were made for and not on the selection.
        const QList<CorvelMenuRow> rows = Rules::tabMenu(*open.model, b);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].title, QStringLiteral("Show Local History"));
        QCOMPARE(rows[0].symbol, QStringLiteral("clock.arrow.circlepath"));
        QCOMPARE(rows[1].kind, CorvelMenuRow::Kind::separator);
        QCOMPARE(rows[2].title, QStringLiteral("Close Tab"));
        QCOMPARE(rows[2].symbol, QStringLiteral("xmark"));
        // Showing the history also selects b.py. The wait for the loaded phase comes before the
        // file check, so that the state compared is the finished one.
        rows[0].action();
        QTRY_COMPARE(open.model->selectedFileURL(), std::optional(b));
        QTRY_COMPARE(open.model->git().state().localHistoryState.phase, CorvelLocalHistoryState::Phase::loaded);
        QCOMPARE(open.model->git().state().localHistoryState.fileURL, std::optional(b));
        // b.py has no unsaved edits, so it closes at once without a question.
        rows[2].action();
        QVERIFY(!open.model->documents().openFiles.contains(b));

        // The options menu: the three modes (disabled for a .py), then Close All Tabs.
        WorkspaceFixture::openLoaded(*open.model, open.fixture.url(QStringLiteral("a.py")), QStringLiteral("x = 1\n"));
        // a.py was brought forward just above, so the split and preview rows are off. The
        // separator counts as a row too: its title is the empty string in the fourth place, and
        // its enabled flag is true.
        const QList<CorvelMenuRow> options = Rules::optionsMenu(*open.model);
        QStringList titles;
        QList<bool> enabled;
        for (const CorvelMenuRow& row : options) {
            titles.append(row.title);
            enabled.append(row.enabled);
        }
        QCOMPARE(titles, (QStringList{QStringLiteral("Editor only"), QStringLiteral("Editor and preview"),
                                      QStringLiteral("Preview only"), QString(), QStringLiteral("Close All Tabs")}));
        QCOMPARE(open.model->selectedFileURL(), std::optional(open.fixture.url(QStringLiteral("a.py"))));
        QCOMPARE(enabled, (QList<bool>{true, false, false, true, true}));
        QCOMPARE(open.bar->optionsButton()->toolTip(), QStringLiteral("Tab options"));
    }

    void compareWithHead_data()
    {
        QTest::addColumn<bool>("hasChange");
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<bool>("diffOfSelected");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("active");
        // The button is visible whenever the selected file has a change. It is on only if,
        // besides, the diff pane is not hidden and its diff is that of the selected file; the last
        // row fails on that second condition.
        QTest::newRow("no change") << false << Phase::hidden << false << false << false;
        QTest::newRow("change, pane hidden") << true << Phase::hidden << true << true << false;
        QTest::newRow("loading") << true << Phase::loading << true << true << true;
        QTest::newRow("loaded") << true << Phase::loaded << true << true << true;
        QTest::newRow("failed") << true << Phase::failed << true << true << true;
        QTest::newRow("another file's diff") << true << Phase::loaded << false << true << false;
    }
    void compareWithHead()
    {
        QFETCH(bool, hasChange);
        QFETCH(Phase, phase);
        QFETCH(bool, diffOfSelected);
        QFETCH(bool, visible);
        QFETCH(bool, active);
        OpenTabs open;
        const QUrl c = open.fixture.url(QStringLiteral("c.md"));
        updateGit(*open.model, [&](CorvelWorkspaceVersionControlState& state) {
            if (hasChange) {
                // " M" is Git's short status for a file modified in the working tree but not
                // staged.
                state.gitChanges = {GitChange{QStringLiteral(" M"), QStringLiteral("c.md"), std::nullopt}};
            }
            state.gitWorkingTreeDiffState = {phase, diffOfSelected ? c : open.fixture.url(QStringLiteral("a.py")),
                                             QStringLiteral("c.md"), {}, {}};
        });
        CorvelTabBarToggle* compare = open.bar->compareButton();
        QCOMPARE(compare->isVisible(), visible);
        QCOMPARE(compare->isOn(), active);
        // Without a change the button is hidden, so there is nothing to click and the row ends
        // here.
        if (!hasChange) {
            return;
        }
        QCOMPARE(compare->toolTip(), QStringLiteral("Compare with HEAD"));
        QCOMPARE(compare->accessibleName(), QStringLiteral("Compare c.md with HEAD"));
        // The click starts a comparison whatever the phase was before. Even in the loaded row,
        // where the button is already on, it goes back to loading and does not hide the pane.
        QTest::mouseClick(compare, Qt::LeftButton);
        // The committed text is asked of the helper, which is not there.
        const CorvelGitWorkingTreeDiffState& diff = open.model->git().state().gitWorkingTreeDiffState;
        QCOMPARE(diff.phase, Phase::loading);
        QCOMPARE(diff.fileURL, std::optional(c));
        QCOMPARE(diff.path, QStringLiteral("c.md"));
        QVERIFY(compare->isOn());
        // Failure is the expected end here. The limit is raised to ten seconds from the macro's
        // usual five, and diff is a reference, so each poll reads the current phase.
        QTRY_COMPARE_WITH_TIMEOUT(diff.phase, Phase::failed, 10000);
        QCOMPARE(diff.message, QStringLiteral("Corvel Helper is not running"));
    }

    void closeAllTabsWithDirtySelection()
    {
        OpenTabs open;
        open.makeDirty();
        // The spy is made after makeDirty, so it counts only the prompt changes that closing the
        // tabs brings about.
        QSignalSpy questions(open.model.get(), &CorvelNativeWorkspaceModel::promptsChanged);
        Rules::closeAllTabs(*open.model);
        // One question, for the dirty selected file; the others are closed.
        QCOMPARE(open.model->prompts().unsavedChangesConfirmationURL, open.model->selectedFileURL());
        QCOMPARE(open.model->documents().openFiles, QList<QUrl>{open.fixture.url(QStringLiteral("c.md"))});
        QCOMPARE(questions.size(), 1);
        // Takes over the close that waits for the answer; an empty function would mean that
        // nothing was waiting.
        CorvelNativeWorkspaceModel::Action answer = open.model->takeUnsavedChangesContinuation();
        QVERIFY(answer);
        // The flag is cleared before the continuation runs, so the close it resumes meets a file
        // without unsaved edits.
        open.model->setDirty(false);
        answer();
        QVERIFY(open.model->documents().openFiles.isEmpty());
        QCOMPARE(open.bar->tabWidgets().size(), 0);
        // With no file left the bar falls back to the editor mode as the current one.
        QCOMPARE(open.bar->shown().modes.at(0).current, true);
        QVERIFY(!open.bar->modeButton(CorvelEditorViewMode::split)->isEnabled());
        QVERIFY(!open.bar->compareButton()->isVisible());
    }

    // The dirty tab as drawn on the editor column's card.
    void dirtyTabDrawn()
    {
        OpenTabs open;
        open.makeDirty();
        QTRY_VERIFY(open.bar->shown().tabs.at(2).dirtyMark);
        // On the editor column's card, as in the window.
        QImage picture(open.bar->size(), QImage::Format_ARGB32);
        picture.fill(WindowTest::ink().palette.panel);
        // DrawChildren without DrawWindowBackground leaves the bar's own background out, so pixels
        // that no child paints keep the panel color filled in above. That is what the check
        // between the tabs relies on.
        open.bar->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        CorvelEditorTab* selected = open.bar->tabWidgets().at(2);
        // The picture is in the bar's coordinates, while the pixel offsets are taken within a tab,
        // so each tab's corner is mapped to the bar first.
        const QPoint origin = selected->mapTo(open.bar.get(), QPoint(0, 0));
        const QColor gold = WindowTest::ink().palette.gold;
        // The 2-point gold bar under the selected tab, none under the others.
        QVERIFY(WindowTest::near(picture.pixelColor(origin + QPoint(selected->width() / 2, selected->height() - 1)), gold));
        // Between the tabs the card shows through.
        const QPoint gap = open.bar->tabWidgets().at(1)->mapTo(open.bar.get(), QPoint(-1, 4));
        QVERIFY(WindowTest::near(picture.pixelColor(gap), WindowTest::ink().palette.panel));
        CorvelEditorTab* other = open.bar->tabWidgets().at(0);
        const QPoint otherOrigin = other->mapTo(open.bar.get(), QPoint(0, 0));
        QVERIFY(!WindowTest::near(picture.pixelColor(otherOrigin + QPoint(other->width() / 2, other->height() - 1)), gold, 20));
    }
};

CORVEL_TEST_CLASS(TestTabBar)
#include "tst_tab_bar.moc"
