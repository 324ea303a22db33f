// The settings window: one per process, opening on the general section,
// showing the section asked for, and its appearance section choosing the
// application's theme, drawn in the selected theme's colours.
#include "CorvelTest.h"

#include "AppTestSupport.h"
#include "CorvelDarkAppearance.h"
#include "CorvelPixelTestSupport.h"

#include "CorvelNativeCodeTextView.h"
#include "CorvelNativeTextEditor.h"
#include "CorvelNativeToolRail.h"
#include "CorvelNativeWorkspaceView.h"
#include "ZVKPreferenceDefaultView.h"
#include "ZVKPreferenceWorkspaceView.h"
#include "ZVKPreferenceWrapper.h"

#include "ZVKPreferenceAppearanceView.h"
#include "ZVKPreferenceView.h"
#include "CorvelSettingsWindow.h"
#include "CorvelThemeManager.h"
#include "CorvelUserDefaults.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>

#include <memory>

// Drives the real settings window, preference record and theme manager through Qt Test and checks
// widget state, stored values and grabbed pixels. Window, selected theme and preferences outlive a
// single test, so a slot starts from what earlier ones left; several therefore set a known section
// or theme first. Slots run in declaration order, with the one needing no window ahead of the
// rest. The helpers read the displayed section through the window's view, so they follow a call to
// show. The metatype lets a theme travel in a QVariant, as the data table and signal spy need.
Q_DECLARE_METATYPE(CorvelAppTheme)

namespace {

// A theme other than `theme`.
CorvelAppTheme otherThan(CorvelAppTheme theme)
{
    // Gives obsidian for midnight and midnight for the other themes, so warmGraphite yields
    // midnight. The result never equals the argument, which is what makes a later selection a real
    // change.
    return theme == CorvelAppTheme::midnight ? CorvelAppTheme::obsidian : CorvelAppTheme::midnight;
}

// Turns the displayed section into its raw string, so a failed comparison prints a readable name.
// With no section displayed the result is a null string, which matches none of the names expected
// here.
QString shownSection(ZVKPreferenceView* view)
{
    const std::optional<zvk_pref_item> item = view->displayedSection();
    return item ? ZVKPrefItems::rawValue(*item) : QString();
}

// Finds the card through the section view now on display, so it gives null unless the appearance
// section is showing. Call it after showing "appearance"; the card is reached through that view
// and is not the caller's to delete.
ZVKAppearanceThemeCard* themeCard(CorvelAppTheme theme)
{
    auto* appearance = qobject_cast<ZVKPreferenceAppearanceView*>(CorvelSettingsWindow::view()->sectionView());
    return appearance ? appearance->card(theme) : nullptr;
}

}  // namespace

class TestSettingsWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first test, so the appearance object is already there when the first
    // window is created.
    void initTestCase()
    {
        // As the application does at launch.
        m_appearance = std::make_unique<DarkAppearance>();
    }

    void cleanupTestCase()
    {
        // The window is closed while the appearance object still exists; resetting first would
        // leave an open window without it. The null check covers a run in which no test opened the
        // window.
        if (QWidget* window = CorvelSettingsWindow::window())
            window->close();
        m_appearance.reset();
    }

    // The one window, made on first showing: titled, at least 700 × 600,
    // on the general section; showing it again makes no second one.
    void opensOnGeneral()
    {
        // Holds only while nothing in the process has shown the settings, so a test that opens the
        // window must come after this one.
        QVERIFY(!CorvelSettingsWindow::window());
        CorvelSettingsWindow::show();
        QWidget* window = CorvelSettingsWindow::window();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Settings"));
        // A request below the minimum is raised to it: 100 × 100 becomes 700 × 600. The 820 × 690
        // request that follows shows the window can still grow, so the minimum is not a fixed
        // size. The last resize puts the small size back for the tests after this one.
        window->resize(100, 100);
        QCOMPARE(window->minimumSize(), QSize(700, 600));
        QTRY_COMPARE(window->size(), QSize(700, 600));
        window->resize(820, 690);
        QTRY_COMPARE(window->size(), QSize(820, 690));
        window->resize(700, 600);
        ZVKPreferenceView* view = CorvelSettingsWindow::view();
        QCOMPARE(shownSection(view), QStringLiteral("general"));
        QCOMPARE(view->sectionList()->selectedItems().value(0)->text(), QStringLiteral("General"));
        QVERIFY(view->sectionView()->isVisible());
        CorvelSettingsWindow::show(QStringLiteral("editor"));
        QCOMPARE(CorvelSettingsWindow::window(), window);
        int windows = 0;
        // topLevelWidgets lists hidden windows too, so a second settings window would be counted
        // even if it were never shown.
        for (QWidget* widget : QApplication::topLevelWidgets())
            windows += widget->objectName() == CorvelSettingsWindow::kIdentifier ? 1 : 0;
        QCOMPARE(windows, 1);
    }

    // The section a caller asks for is shown; no section, or one that is
    // not a preference section, leaves the section shown as it was.
    void showsTheSectionAskedFor_data()
    {
        // "before" is the section shown first and "asked" the argument under test. Where nothing
        // should change, "before" is a section other than general, so falling back to the opening
        // section would fail the row.
        QTest::addColumn<QString>("before");
        QTest::addColumn<std::optional<QString>>("asked");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("title");
        QTest::newRow("helper") << "general" << std::optional<QString>(QStringLiteral("helper")) << "helper" << "Helper";
        QTest::newRow("appearance") << "helper" << std::optional<QString>(QStringLiteral("appearance")) << "appearance"
                                    << "Appearance";
        QTest::newRow("AI providers") << "general" << std::optional<QString>(QStringLiteral("aiProviders")) << "aiProviders"
                                      << "AI Providers";
        QTest::newRow("version control") << "general" << std::optional<QString>(QStringLiteral("versionControl"))
                                         << "versionControl" << "Source Accounts";
        QTest::newRow("unknown") << "mcp" << std::optional<QString>(QStringLiteral("unknown")) << "mcp" << "MCP & Coding Agents";
        // "files" is accepted although the section it leads to has another raw value: starting
        // from general, the window must move to "editor", titled Editing.
        QTest::newRow("files") << "general" << std::optional<QString>(QStringLiteral("files")) << "editor" << "Editing";
        // Names match by exact case: "Helper" is not "helper", so Editing stays.
        QTest::newRow("letter case") << "editor" << std::optional<QString>(QStringLiteral("Helper")) << "editor" << "Editing";
        // An optional holding an empty string, as distinct from the next row's optional holding
        // nothing. Both must leave the section alone.
        QTest::newRow("empty") << "support" << std::optional<QString>(QString()) << "support" << "Feedback & Support";
        QTest::newRow("none") << "workspace" << std::optional<QString>() << "workspace" << "Tool Windows";
    }
    void showsTheSectionAskedFor()
    {
        QFETCH(QString, before);
        QFETCH(std::optional<QString>, asked);
        QFETCH(QString, shown);
        QFETCH(QString, title);
        CorvelSettingsWindow::show(before);
        ZVKPreferenceView* view = CorvelSettingsWindow::view();
        QCOMPARE(shownSection(view), before);
        // Hidden first so that the visibility check below proves that show brings an existing
        // window back, even when the section asked for is refused. The view pointer taken above is
        // used again afterwards, so the view has to survive hiding.
        CorvelSettingsWindow::window()->hide();

        CorvelSettingsWindow::show(asked);
        QVERIFY(CorvelSettingsWindow::window()->isVisible());
        QCOMPARE(shownSection(view), shown);
        QCOMPARE(view->sectionList()->selectedItems().value(0)->text(), title);
        QVERIFY(view->sectionView()->isVisible());
    }

    // Clicking the list shows the section clicked.
    void clickingASectionShowsIt()
    {
        CorvelSettingsWindow::show(QStringLiteral("general"));
        ZVKPreferenceView* view = CorvelSettingsWindow::view();
        QVERIFY(QTest::qWaitForWindowExposed(CorvelSettingsWindow::window()));
        QListWidget* list = view->sectionList();
        // The row number is tied to the order of the list; the text check beneath it makes a
        // reordering fail here rather than as a puzzling wrong section later.
        QListWidgetItem* helper = list->item(5);
        QCOMPARE(helper->text(), QStringLiteral("Helper"));
        // An item view takes its mouse events on the viewport, and visualItemRect is in viewport
        // coordinates, so the click must go there and not to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(helper).center());
        QCOMPARE(shownSection(view), QStringLiteral("helper"));
        QVERIFY(view->sectionView()->isVisible());
    }

    // Each of the four themes is offered and picking it selects it through
    // the theme manager, stores its raw value under "Corvel.AppTheme" (on
    // disk too) and redraws the window in its colours.
    void appearanceSelectsTheTheme_data()
    {
        QTest::addColumn<CorvelAppTheme>("theme");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("title");
        QTest::newRow("obsidian") << CorvelAppTheme::obsidian << "obsidian" << "Obsidian";
        QTest::newRow("midnight") << CorvelAppTheme::midnight << "midnight" << "Midnight";
        QTest::newRow("python blue") << CorvelAppTheme::pythonBlue << "pythonBlue" << "Python Blue";
        QTest::newRow("warm graphite") << CorvelAppTheme::warmGraphite << "warmGraphite" << "Warm Graphite";
    }
    void appearanceSelectsTheTheme()
    {
        QFETCH(CorvelAppTheme, theme);
        QFETCH(QString, raw);
        QFETCH(QString, title);
        CorvelThemeManager& manager = CorvelThemeManager::shared();
        // Starts from a different theme so the click has something to change: the midnight row
        // starts from obsidian, the other rows from midnight. It also comes before the spy is
        // made, so this selection is not the one recorded.
        manager.selectTheme(otherThan(theme));
        CorvelSettingsWindow::show(QStringLiteral("appearance"));
        QWidget* window = CorvelSettingsWindow::window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        ZVKPreferenceView* view = CorvelSettingsWindow::view();
        ZVKAppearanceThemeCard* choice = themeCard(theme);
        QVERIFY(choice && choice->isVisible());
        QCOMPARE(choice->text(), title);
        QVERIFY(!choice->isSelectedCard());
        QVERIFY(themeCard(otherThan(theme))->isSelectedCard());

        // The spy lives only for the click, so later selections cannot add to it. The arguments of
        // the first signal are copied out before the spy goes; an empty list means no signal came
        // during the click, as nothing here waits for a late one.
        const QList<QVariant> seen = [&] {
            QSignalSpy changed(&manager, &CorvelThemeManager::selectedThemeChanged);
            QTest::mouseClick(choice, Qt::LeftButton);
            return changed.isEmpty() ? QList<QVariant>() : changed.first();
        }();
        QCOMPARE(CorvelAppThemes::rawValue(seen.value(0).value<CorvelAppTheme>()), raw);
        QCOMPARE(CorvelAppThemes::rawValue(manager.selectedTheme()), raw);
        QCOMPARE(CorvelUserDefaults::standard().string(QString::fromLatin1(CorvelThemeManager::kDefaultsKey)), raw);
        // The second defaults object below reads the same file afresh, so pending writes must
        // finish first or it could still find the previous theme.
        CorvelUserDefaults::waitForPendingWrites();
        CorvelUserDefaults onDisk(CorvelUserDefaults::standard().filePath());
        QCOMPARE(onDisk.string(QString::fromLatin1(CorvelThemeManager::kDefaultsKey)), raw);
        // Checks the whole set, so a card that kept its selection after another was picked is
        // caught as well.
        for (CorvelAppTheme other : CorvelAppThemes::allCases())
            QCOMPARE(themeCard(other)->isSelectedCard(), other == theme);

        // Picking it again keeps it selected.
        QTest::mouseClick(choice, Qt::LeftButton);
        QVERIFY(choice->isSelectedCard());
        QCOMPARE(CorvelAppThemes::rawValue(manager.selectedTheme()), raw);

        const CorvelPalette palette = CorvelAppThemes::palette(theme);
        const QImage shot = window->grab().toImage();
        // The grab has its origin at the window's top left corner, so a point inside a child
        // widget is mapped to the window before its pixel is read.
        const auto at = [&](QWidget* widget, QPoint point) { return shot.pixelColor(widget->mapTo(window, point)); };
        // The content's corner, under the menu bar.
        QCOMPARE(channelDistance(at(view, QPoint(3, 3)), palette.canvas), 0);
        QListWidget* list = view->sectionList();
        // Below the last section the list is the panel colour.
        QVERIFY(channelDistance(at(list, QPoint(list->width() / 2, list->height() - 6)), palette.panel) <= 2);
        // The chosen theme's card is ringed in its accent.
        QVERIFY(channelDistance(at(choice, QPoint(choice->width() / 2, 1)), palette.blue) <= 60);
    }

    // The section list follows a theme changed elsewhere (another window's
    // settings, a test): the canvas and the panel take the new colours.
    void redrawsOnAThemeChange()
    {
        CorvelThemeManager& manager = CorvelThemeManager::shared();
        // The last row of the preceding test leaves warmGraphite selected. Without this step,
        // selecting warmGraphite below would change nothing and no redraw would be tested.
        manager.selectTheme(CorvelAppTheme::obsidian);
        CorvelSettingsWindow::show(QStringLiteral("general"));
        QWidget* window = CorvelSettingsWindow::window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QListWidget* list = CorvelSettingsWindow::view()->sectionList();
        // Worked out once and used for both grabs, so the window must keep its size and layout
        // between them.
        const QPoint belowSections = list->mapTo(window, QPoint(list->width() / 2, list->height() - 6));
        const QImage before = window->grab().toImage();
        QCOMPARE(channelDistance(before.pixelColor(belowSections), CorvelAppThemes::palette(CorvelAppTheme::obsidian).panel), 0);

        manager.selectTheme(CorvelAppTheme::warmGraphite);
        const CorvelPalette palette = CorvelAppThemes::palette(CorvelAppTheme::warmGraphite);
        const QPoint corner = CorvelSettingsWindow::view()->mapTo(window, QPoint(3, 3));
        // The grab is inside the retried expression, so a new picture is taken on each attempt.
        // The panel is then compared without a retry: it has to be repainted by the time the
        // canvas is.
        QTRY_COMPARE(channelDistance(window->grab().toImage().pixelColor(corner), palette.canvas), 0);
        QCOMPARE(channelDistance(window->grab().toImage().pixelColor(belowSections), palette.panel), 0);
    }

    // Two open project windows follow the sections at once: a font size
    // picked in Editing reaches both native editors through the shared
    // record (each laid out in the new size, its tab stop measured in it),
    // and a tool button turned off in Tool Windows leaves both rails.
    void sectionsReachEveryProjectWindow()
    {
        // Declared before the windows and removed at the end of the test, after the windows
        // working in them have been deleted.
        QTemporaryDir first;
        QTemporaryDir second;
        QList<QPointer<CorvelWorkspaceWindow>> windows;
        for (QTemporaryDir* dir : {&first, &second}) {
            // Resolves symbolic links in the temporary path, so the root and the file path built
            // from it use the same real location.
            const QString root = QDir(dir->path()).canonicalPath();
            windows.append(showWindowOpeningFile(root, root + QStringLiteral("/main.py")));
        }
        for (const auto& window : std::as_const(windows)) {
            QTRY_COMPARE_WITH_TIMEOUT(window->editor()->textView()->toPlainText(), QStringLiteral("X = 1\n"), 10000);
        }
        ZVKPreferenceWrapper& pref = ZVKPreferenceWrapper::shared();
        // A copy, not a reference, so the values survive the change below and can be put back.
        const ZVKPrefDataModel before = pref.settings();
        CorvelSettingsWindow::show(QStringLiteral("editor"));
        auto* editing = qobject_cast<ZVKPreferenceDefaultView*>(CorvelSettingsWindow::view()->sectionView());
        QVERIFY(editing);
        QComboBox* sizes = editing->fontSizePicker();
        // Picks a size that differs from the current one: 21 normally, 25 if 21 is already set.
        // Otherwise the editors could pass without having received anything.
        const int chosen = before.fontSize == 21 ? 25 : 21;
        const int index = sizes->findData(chosen);
        QVERIFY(index >= 0);
        sizes->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt reserves for a choice made by the
        // user, so the signal is sent by hand to stand for the pick.
        Q_EMIT sizes->activated(index);
        QCOMPARE(pref.settings().fontSize, chosen);
        for (const auto& window : std::as_const(windows)) {
            CorvelNativeCodeTextView* text = window->editor()->textView();
            QTRY_COMPARE(text->font().pointSizeF(), qreal(chosen));
            QCOMPARE(text->document()->defaultFont().pointSizeF(), qreal(chosen));
            // The tab stop is the width of a space in the new font times the tab width: with a 12
            // pixel space and a width of 4 it would be 48. One still measured in the old font size
            // fails.
            QCOMPARE(text->document()->defaultTextOption().tabStopDistance(),
                     QFontMetricsF(text->font()).horizontalAdvance(QLatin1Char(' ')) * text->tabWidth());
        }
        pref.setSettings(before);

        CorvelSettingsWindow::show(QStringLiteral("workspace"));
        auto* tools = qobject_cast<ZVKPreferenceWorkspaceView*>(CorvelSettingsWindow::view()->sectionView());
        QVERIFY(tools);
        QCheckBox* bookmarks = tools->checkbox(CorvelWorkspacePanelID::bookmarks);
        // The clicks below toggle, so the box must start checked for the first to turn the button
        // off and the second to turn it on again, which also restores the preference.
        QVERIFY(bookmarks->isChecked());
        for (const auto& window : std::as_const(windows)) {
            QVERIFY(window->view()->toolRail()->toolButton(CorvelToolWindowID::bookmarks)->isVisible());
        }
        bookmarks->click();
        for (const auto& window : std::as_const(windows)) {
            QTRY_VERIFY(!window->view()->toolRail()->toolButton(CorvelToolWindowID::bookmarks)->isVisible());
        }
        bookmarks->click();
        for (const auto& window : std::as_const(windows)) {
            QTRY_VERIFY(window->view()->toolRail()->toolButton(CorvelToolWindowID::bookmarks)->isVisible());
            // Each window is deleted once its own rail has the button back, and before the
            // temporary folders go. The QPointer in the list then reads null.
            delete window.data();
        }
    }

    // The picture of the appearance section, for the documentation.
    void appearancePicture()
    {
        CorvelThemeManager::shared().selectTheme(CorvelAppTheme::midnight);
        CorvelSettingsWindow::show(QStringLiteral("appearance"));
        QWidget* window = CorvelSettingsWindow::window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QImage shot = window->grab().toImage();
        QWidget* midnight = themeCard(CorvelAppTheme::midnight);
        const CorvelPalette palette = CorvelAppThemes::palette(CorvelAppTheme::midnight);
        QVERIFY(channelDistance(shot.pixelColor(midnight->mapTo(window, QPoint(midnight->width() / 2, 1))), palette.blue) <= 60);
        // With the variable unset or empty no file is written, but the pixel check above still
        // runs. When it is set, missing folders are created and a failed save fails the test.
        const QString folder = qEnvironmentVariable("CORVEL_WINDOW_PICTURES");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            QVERIFY(shot.save(folder + QStringLiteral("/window-settings-appearance.png")));
        }
    }

private:
    // Held from initTestCase to cleanupTestCase, so one appearance serves all the tests.
    std::unique_ptr<DarkAppearance> m_appearance;
};

CORVEL_TEST_CLASS(TestSettingsWindow)

#include "tst_settings_window.moc"
