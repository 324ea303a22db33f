// The painted bar: its slots and colours at known places, the controls
// following the model in place and the symbols it uses.
#include "ChromeTestSupport.h"
#include "CorvelControllerTestAccess.h"
#include "CorvelIconButton.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectStore.h"
#include "CorvelSymbols.h"
#include "CorvelTest.h"
#include "CorvelToolbarControls.h"
#include "CorvelToolbarMenus.h"
#include "CorvelWorkspaceToolbar.h"
#include "ToolbarTestSupport.h"
#include "WorkspaceTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>

class TestToolbarView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Held for the whole class, so that each test takes its colours under the same appearance.
    void initTestCase() { m_appearance = std::make_unique<ChromeTest::DarkAppearance>(); }
    // Released here and not left to the destructor of the test object, so it ends with the tests
    // that need it.
    void cleanupTestCase() { m_appearance.reset(); }

    // Samples pixels of the shown bar, so it depends on exact positions. A change to margins,
    // spacing or button sizes has to be matched by the numbers here.
    void paintedSlots()
    {
        WorkspaceFixture fixture;
        // Without this folder the git button is a bare one with no branch name, and the pill
        // checked below would not be there.
        QDir().mkpath(fixture.path(QStringLiteral(".git")));
        fixture.write(QStringLiteral("main.py"), "print('hi')\n");
        auto model = fixture.makeModel();
        WorkspaceFixture::openLoaded(*model, fixture.url(QStringLiteral("main.py")), QStringLiteral("print('hi')\n"));
        model->updateHelper([](CorvelWorkspaceHelperState& helper) {
            helper.helperAvailable = true;
            helper.helperVersion = QStringLiteral("0.6.0");
        });
        updateGit(*model, [](CorvelWorkspaceVersionControlState& git) {
            // The tags are there on purpose: a label that guessed at rich text would swallow them
            // and show the middle word in bold.
            git.gitBranch = QStringLiteral("feature/<b>toolbar</b>");
            // With no refresh due, the gold dot can come only from the single change set on the
            // next line.
            git.gitStatusNeedsRefresh = false;
            git.gitChanges = {CorvelExternalHelperClient::GitChange{}};
        });
        const CorvelInk ink = ChromeTest::ink();
        auto* toolbar = new CorvelWorkspaceToolbar(*model, ink);
        ChromeTest::Host host(toolbar, QSize(900, CorvelWorkspaceToolbar::barHeight));
        host.show();
        // The picture is taken after the window is exposed, when the layout has given the buttons
        // their final places.
        QVERIFY(CorvelTest::waitForWindowExposed(&host));
        const QImage picture = host.picture();
        // Shows that one pixel of the picture is one unit of the layout, on which the coordinates
        // below rely. At a scale of 2 the height would be 92.
        QCOMPARE(picture.height(), 46);

        // The panel colour, with the hairline along the bottom.
        CHROME_VERIFY_COLOUR(picture.pixelColor(30, 20), ink.palette.panel);
        // Row 45 is the last of the 46. The hairline is translucent white, so the colour expected
        // is its blend with the panel, not the white itself.
        CHROME_VERIFY_COLOUR(picture.pixelColor(30, 45), ChromeTest::blended(ink.palette.panel, CorvelWhite::at(CorvelWhite::hairline)));
        // The room for the window's buttons, then the project pill in blue at 0.2.
        const QRect project = toolbar->projectButton()->geometry();
        // The left margin of 11, the room for the window's buttons, then the row's spacing of 9.
        QCOMPARE(project.left(), 11 + CorvelWorkspaceToolbar::windowButtonsRoom + 9);
        // Three pixels in from the left edge at half height lies inside the pill but close to its
        // border, where its fill is seen.
        CHROME_VERIFY_COLOUR(picture.pixelColor(project.left() + 3, project.center().y()),
                             ChromeTest::blended(ink.palette.panel, ink.palette.blue, 0.2));
        // Nothing drawn in the room.
        QCOMPARE(ChromeTest::pixelsNear(picture, QRect(0, 0, project.left(), 44), ink.palette.panel, 2), project.left() * 44);
        // The git pill keeps the whole branch as plain text, with the gold dot after it.
        QCOMPARE(toolbar->gitButton()->shownTitle(), QStringLiteral("feature/<b>toolbar</b>"));
        const QRect git = toolbar->gitButton()->geometry();
        // QRect::right() is the last column inside the rectangle, so starting 5 before it with a
        // width of 6 covers just the last six columns. With a right edge of 200, that is 195 to
        // 200. The wide tolerance and low count leave room for the dot's smoothed edge.
        QVERIFY(ChromeTest::pixelsNear(picture, QRect(git.right() - 5, git.top(), 6, git.height()), ink.palette.gold, 40) >= 6);
        // Run green and debug green, the settings gear in white, right-aligned 11 from the edge.
        const QRect run = toolbar->runButton()->geometry();
        QVERIFY(ChromeTest::pixelsNear(picture, run, CorvelRunColours::runGreen()) >= 12);
        // The last column inside the button, since right() is one less than left plus width: 900 -
        // 11 - 1 = 888.
        QCOMPARE(toolbar->settingsButton()->geometry().right(), 900 - 11 - 1);
        QCOMPARE(run.size(), QSize(25, 24));
        // No red while idle, so the red found after the run starts must come from the change of
        // state.
        QCOMPARE(ChromeTest::pixelsNear(picture, run, CorvelRunColours::stopRed()), 0);

        // A run turns the button red in place.
        CorvelIconButton* before = toolbar->runButton();
        updateRun(*model, [](CorvelWorkspaceRunState& state) { state.isRunning = true; });
        QCOMPARE(toolbar->runButton(), before);
        const QImage running = host.picture();
        QVERIFY(ChromeTest::pixelsNear(running, run, CorvelRunColours::stopRed()) >= 12);
        // The green must be gone entirely; red drawn over a remaining green symbol would fail
        // here.
        QCOMPARE(ChromeTest::pixelsNear(running, run, CorvelRunColours::runGreen()), 0);
        updateRun(*model, [](CorvelWorkspaceRunState& state) { state.isRunning = false; });
    }

    // Begins without a repository and creates one under the same toolbar, so the button has to
    // change from its bare form to the branch form and keep its identity.
    void gitLabelFollowsTheRepository()
    {
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        CorvelWorkspaceToolbar toolbar(*model, ChromeTest::ink());
        CorvelToolbarMenuButton* git = toolbar.gitButton();
        QVERIFY(git->isBare());
        QVERIFY(!git->showsDot());
        QCOMPARE(git->toolTip(), QStringLiteral("Create a local Git repository"));
        // The bare button shows no text, so the accessible name is what tells a screen reader its
        // purpose.
        QCOMPARE(git->accessibleName(), QStringLiteral("Create a local Git repository"));
        QCOMPARE(git->sizeHint(), QSize(26, 24));

        // Created: the next publication shows the branch.
        QDir().mkpath(fixture.path(QStringLiteral(".git")));
        updateGit(*model, [](CorvelWorkspaceVersionControlState& state) {
            state.gitBranch = QStringLiteral("main");
            // The dot has two sources: changes in the working tree, as in paintedSlots, and a
            // status that is out of date, as here with no changes at all.
            state.gitStatusNeedsRefresh = true;
        });
        QVERIFY(!git->isBare());
        QCOMPARE(git->title(), QStringLiteral("main"));
        QCOMPARE(git->toolTip(), QStringLiteral("Git actions — current branch: main"));
        QCOMPARE(git->accessibleName(), QStringLiteral("Git actions for branch main"));
        QVERIFY(git->showsDot());
        // With the status current and no changes listed, neither reason for the dot is left.
        updateGit(*model, [](CorvelWorkspaceVersionControlState& state) { state.gitStatusNeedsRefresh = false; });
        QVERIFY(!git->showsDot());
    }

    void projectButtonAndSettings()
    {
        WorkspaceFixture fixture;
        ToolbarTest::RecordingHooks hooks;
        auto model = fixture.makeModel();
        CorvelWorkspaceToolbar toolbar(*model, ChromeTest::ink());
        QCOMPARE(toolbar.projectButton()->title(), QStringLiteral("Project"));
        QCOMPARE(toolbar.projectButton()->toolTip(), QStringLiteral("Project actions"));
        QCOMPARE(toolbar.projectButton()->accessibleName(), QStringLiteral("Project actions for Project"));
        QCOMPARE(toolbar.settingsButton()->toolTip(), QStringLiteral("Application Settings"));
        QCOMPARE(toolbar.settingsButton()->accessibleName(), QStringLiteral("Application Settings"));
        // Two clicks must give two requests; the button does not hold back a repeated one.
        toolbar.settingsButton()->click();
        toolbar.settingsButton()->click();
        QCOMPARE(hooks.preferences, 2);
        // The menu is filled from its description as it opens.
        QMenu* menu = toolbar.projectButton()->menu();
        // Empty until it opens, so a menu never shows rows left from an earlier state.
        QVERIFY(menu->actions().isEmpty());
        // Set after the toolbar was built, which proves that the recent projects are read on
        // opening.
        hooks.recent = {CorvelRecentProject{QStringLiteral("b"), QUrl::fromLocalFile(fixture.root() + QStringLiteral("/Other"))}};
        // Sent by hand to fill the menu without putting a popup on the screen.
        Q_EMIT menu->aboutToShow();
        const QList<QAction*> actions = menu->actions();
        QCOMPARE(actions.first()->text(), QStringLiteral("Project Settings…"));
        // The recent projects under their heading, after a divider.
        QCOMPARE(actions.size(), 11);
        QVERIFY(actions.at(8)->isSeparator() && actions.at(8)->text().isEmpty());
        // A section heading in a QMenu is itself a separator that carries a text, so only the text
        // tells it from the plain divider before it.
        QVERIFY(actions.at(9)->isSeparator());
        QCOMPARE(actions.at(9)->text(), QStringLiteral("Recent Projects"));
        QCOMPARE(actions.at(10)->text(), QStringLiteral("Other"));
    }

    // Each menu opens under its button with the rows of the moment.
    void menus()
    {
        WorkspaceFixture fixture;
        ToolbarTest::RecordingHooks hooks;
        hooks.recent = {CorvelRecentProject{QStringLiteral("a"), QUrl::fromLocalFile(fixture.root() + QStringLiteral("/Analysis"))},
                        CorvelRecentProject{QStringLiteral("b"), QUrl::fromLocalFile(fixture.root() + QStringLiteral("/Scraper"))}};
        QDir().mkpath(fixture.path(QStringLiteral(".git")));
        fixture.write(QStringLiteral("tool.py"), "x = 1\n");
        auto model = fixture.makeModel();
        WorkspaceFixture::openLoaded(*model, fixture.url(QStringLiteral("tool.py")), QStringLiteral("x = 1\n"));
        model->updateHelper([](CorvelWorkspaceHelperState& helper) {
            helper.helperAvailable = true;
            helper.helperVersion = QStringLiteral("0.6.0");
        });
        updateGit(*model, [](CorvelWorkspaceVersionControlState& git) {
            git.gitBranch = QStringLiteral("main");
            // An operation in progress is what brings the "Abort Rebase" row looked for below.
            git.gitConflictOperation = CorvelGitConflictOperation::rebase;
            git.gitRemoteURL = QStringLiteral("https://example.com/ann/project.git");
            CorvelExternalHelperClient::GitBranch main;
            main.name = QStringLiteral("main");
            main.isCurrent = true;
            CorvelExternalHelperClient::GitBranch dev;
            dev.name = QStringLiteral("dev");
            git.gitBranches = {main, dev};
        });
        CorvelRunConfiguration configuration;
        configuration.id = QStringLiteral("serve");
        configuration.name = QStringLiteral("Serve");
        configuration.scriptRelativePath = QStringLiteral("tool.py");
        model->projectStore().project.runConfigurations = {configuration};
        // The store is filled, then refreshed, then the selection is made, so that the identifier
        // selected is one the controller already knows.
        model->runs().refreshToolbarRunConfigurations();
        model->runs().selectToolbarRunConfiguration(QStringLiteral("serve"));
        auto* toolbar = new CorvelWorkspaceToolbar(*model, ChromeTest::ink());
        ChromeTest::Host host(toolbar, QSize(900, CorvelWorkspaceToolbar::barHeight));
        host.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&host));
        // Each entry holds a button, a name used just in the failure message, and one row that
        // appears only if the state set above reached that menu.
        const QList<std::tuple<CorvelToolbarMenuButton*, QString, QString>> buttons{
            {toolbar->projectButton(), QStringLiteral("toolbar-menu-project"), QStringLiteral("Scraper")},
            {toolbar->gitButton(), QStringLiteral("toolbar-menu-git"), QStringLiteral("Abort Rebase")},
            {toolbar->runConfigurationPicker(), QStringLiteral("toolbar-menu-run"), QStringLiteral("Serve")},
        };
        for (const auto& [button, name, row] : buttons) {
            QTest::mouseClick(button, Qt::LeftButton);
            // Opened by a real click this time, so the popup may need a turn of the event loop
            // before it is visible.
            QTRY_VERIFY_WITH_TIMEOUT(button->menu()->isVisible(), 5000);
            QStringList titles;
            for (const QAction* action : button->menu()->actions()) {
                titles.append(action->text());
            }
            QVERIFY2(titles.contains(row), qPrintable(name));
            // The point at the button's full height is the first line below it, in screen
            // coordinates. For a button 24 high at 100, the menu may start at 124 or lower.
            QVERIFY(button->menu()->geometry().top() >= button->mapToGlobal(QPoint(0, button->height())).y());
            // Closed before the next button is clicked, so that no two popups are open together.
            button->menu()->close();
        }
    }

    // Long names keep their width; the picker stops at 180.
    void widths()
    {
        WorkspaceFixture fixture;
        QDir().mkpath(fixture.path(QStringLiteral(".git")));
        auto model = fixture.makeModel();
        // Far wider than a usual name, to show that the branch is not shortened while the picker
        // is.
        const QString longBranch = QStringLiteral("feature/a-rather-long-branch-name-for-the-toolbar");
        updateGit(*model, [&](CorvelWorkspaceVersionControlState& git) { git.gitBranch = longBranch; });
        CorvelRunConfiguration configuration;
        configuration.id = QStringLiteral("x");
        configuration.name = QStringLiteral("A very long run configuration name that cannot fit");
        configuration.scriptRelativePath = QStringLiteral("x.py");
        model->projectStore().project.runConfigurations = {configuration};
        model->runs().refreshToolbarRunConfigurations();
        model->runs().selectToolbarRunConfiguration(QStringLiteral("x"));
        auto* toolbar = new CorvelWorkspaceToolbar(*model, ChromeTest::ink());
        ChromeTest::Host host(toolbar, QSize(1100, 46));
        host.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&host));
        QCOMPARE(toolbar->gitButton()->shownTitle(), longBranch);
        // The name needs more room than this, so the width is exactly the limit and the text has
        // to give way.
        QCOMPARE(toolbar->runConfigurationPicker()->width(), 180);
        const QString picker = toolbar->runConfigurationPicker()->shownTitle();
        // The title is cut at its end and marked with an ellipsis, so the start of the name stays
        // readable.
        QVERIFY2(picker.endsWith(QChar(0x2026)) && picker.startsWith(QStringLiteral("A very")), qPrintable(picker));
        // The flexible space gives way, never below 24 (with the row's spacing on each side).
        QVERIFY(toolbar->runConfigurationPicker()->geometry().left() - toolbar->gitButton()->geometry().right() - 1 >=
                24 + 2 * 9);
    }

    // Every symbol the bar and its menus show is in the table and drawn.
    void everySymbolIsDrawn()
    {
        // The git menu differs with the repository, the helper and a merge in progress, so its
        // symbols are gathered in three states and joined before any is checked.
        WorkspaceFixture fixture;
        QDir().mkpath(fixture.path(QStringLiteral(".git")));
        auto model = fixture.makeModel();
        model->updateHelper([](CorvelWorkspaceHelperState& helper) {
            helper.helperAvailable = true;
            helper.helperVersion = QStringLiteral("0.6.0");
        });
        updateGit(*model, [](CorvelWorkspaceVersionControlState& git) {
            git.gitConflictOperation = CorvelGitConflictOperation::merge;
            CorvelExternalHelperClient::GitBranch current;
            current.name = QStringLiteral("main");
            current.isCurrent = true;
            CorvelExternalHelperClient::GitBranch other;
            other.name = QStringLiteral("dev");
            git.gitBranches = {current, other};
        });
        // The file mode puts a checkmark in the run menu, which brings that symbol into the list.
        updateRun(*model, [](CorvelWorkspaceRunState& run) { run.usesCurrentSelectedFileRunConfiguration = true; });
        QStringList names = CorvelWorkspaceToolbar::symbolNames();
        names << ToolbarTest::symbols(CorvelToolbarMenus::projectActions(*model))
              << ToolbarTest::symbols(CorvelToolbarMenus::gitActions(*model))
              << ToolbarTest::symbols(CorvelToolbarMenus::runConfigurations(*model));
        model->updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperAvailable = false; });
        names << ToolbarTest::symbols(CorvelToolbarMenus::gitActions(*model));
        // Must come after the other two states, which both need the folder.
        QDir(fixture.path(QStringLiteral(".git"))).removeRecursively();
        names << ToolbarTest::symbols(CorvelToolbarMenus::gitActions(*model));
        names.removeDuplicates();
        // Counted once duplicates are gone. Without this floor the loop below would pass on an
        // empty list.
        QVERIFY(names.size() >= 25);
        for (const QString& name : names) {
            QVERIFY2(CorvelSymbols::contains(name), qPrintable(name));
            // A name can be in the table while its picture is missing on disk, so the file is
            // checked as well.
            QVERIFY2(QFileInfo(CorvelSymbols::svgPath(name)).isFile(), qPrintable(name));
            // Drawn in pure red and searched for pixels of nearly that colour, so a picture that
            // loads but comes out blank or in another colour is caught.
            QVERIFY2(ChromeTest::pixelsNear(CorvelSymbols::pixmap(name, 14, Qt::red).toImage(), QRect(0, 0, 16, 16), Qt::red, 4) >= 8,
                     qPrintable(name));
        }
    }

private:
    // A pointer, so that the appearance begins in initTestCase and not when the test object is
    // constructed.
    std::unique_ptr<ChromeTest::DarkAppearance> m_appearance;
};

CORVEL_TEST_CLASS(TestToolbarView)
#include "tst_toolbar_view.moc"
