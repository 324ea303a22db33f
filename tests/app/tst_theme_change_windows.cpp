// A theme picked while windows are open redraws them: the project window
// (whatever its results dock, left card and right column show), its panel
// windows and the launcher look after the change as windows made in the new
// theme do.
#include "CorvelTest.h"

#include "AppTestSupport.h"
#include "CorvelDarkAppearance.h"
#include "CorvelPixelTestSupport.h"

#include "CorvelDetachedPanelManager.h"
#include "CorvelLauncherWindow.h"
#include "CorvelNativeCodeTextView.h"
#include "CorvelNativeTextEditor.h"
#include "CorvelNativeWorkspaceView.h"
#include "CorvelProjectLaunch.h"
#include "CorvelProjectLauncherModel.h"
#include "CorvelProjectLauncherView.h"
#include "CorvelRecentProjectStore.h"
#include "CorvelThemeManager.h"
#include "CorvelWorkspacePanelSurface.h"
#include "CorvelWorkspacePanelVisibilityStore.h"
#include "CorvelWorkspaceWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>

using Panel = CorvelWorkspacePanelID;

namespace {

constexpr CorvelAppTheme kBefore = CorvelAppTheme::obsidian;
constexpr CorvelAppTheme kAfter = CorvelAppTheme::warmGraphite;

struct ThemedProject {
    ThemedProject()
    {
        writeFile(path, "X = 1\n");
        CorvelWorkspacePanelVisibilityStore::shared().setHiddenPanels({});
    }
    QTemporaryDir dir;
    QString root = QDir(dir.path()).canonicalPath();
    QString path = root + QStringLiteral("/main.py");
    QUrl url() const { return QUrl::fromLocalFile(root); }
};

// The 16-point cells where two pictures of one size differ, each named by
// the widget under its centre in `window`.
QStringList differingCells(const QImage& a, const QImage& b, QWidget* window)
{
    QStringList cells;
    if (a.size() != b.size())
        return {QStringLiteral("sizes differ")};
    constexpr int side = 16;
    for (int y = 0; y < a.height(); y += side) {
        for (int x = 0; x < a.width(); x += side) {
            bool differs = false;
            for (int yy = y; yy < qMin(y + side, a.height()) && !differs; ++yy)
                for (int xx = x; xx < qMin(x + side, a.width()) && !differs; ++xx)
                    differs = channelDistance(a.pixelColor(xx, yy), b.pixelColor(xx, yy)) > 2;
            if (differs) {
                const QWidget* at = window->childAt(QPoint(x + side / 2, y + side / 2));
                cells.append(QStringLiteral("(%1,%2) %3").arg(x).arg(y).arg(
                    at ? QString::fromLatin1(at->metaObject()->className()) : QStringLiteral("window")));
            }
        }
    }
    return cells;
}

// Shows `window` at 1200 × 800 with main.py loaded and the helper's status
// known; false when they did not come.
bool showProject(CorvelWorkspaceWindow& window, const ThemedProject& project)
{
    window.resize(1200, 800);
    window.show();
    if (!CorvelTest::waitForWindowExposed(&window))
        return false;
    window.model().openFile(QUrl::fromLocalFile(project.path));
    CorvelNativeCodeTextView* text = window.editor()->textView();
    // The helper's status is asked at once; the panels that need it say
    // "checking" until it is answered.
    // The project status strip reads the folder after the window shows; two
    // windows compare alike only once both strips show their first answer,
    // laid out at full width (at this size nothing in it is cut short).
    const auto stripLoaded = [&] {
        const QList<QLabel*> labels = window.findChildren<QLabel*>();
        return std::none_of(labels.begin(), labels.end(), [](const QLabel* label) {
            return qstrcmp(label->metaObject()->className(), "CorvelProjectStatusLabel") == 0
                && label->isVisibleTo(label->window())
                && (label->text().endsWith(QStringLiteral(": Loading")) || label->text().contains(u'…'));
        });
    };
    return CorvelTest::waitFor([&] {
        return text->toPlainText() == QStringLiteral("X = 1\n") && window.model().helper().helperStatusChecked
            && stripLoaded();
    });
}

QImage activeGrab(QWidget& window)
{
    window.activateWindow();
    return CorvelTest::waitForWindowActive(&window) ? window.grab().toImage() : QImage();
}

// Waits until the picture of `window`, taken while it is active, is the
// picture `made`; the cells still differing when it gives up.
QStringList staleCells(QWidget& window, const QImage& made)
{
    QStringList stale;
    const bool same = CorvelTest::waitFor([&] {
        stale = differingCells(activeGrab(window), made, &window);
        return stale.isEmpty();
    });
    return same ? QStringList() : stale;
}

}  // namespace

class TestThemeChangeWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        m_appearance = std::make_unique<DarkAppearance>();
        // A caret drawn or not at the moment of a picture would differ.
        m_flashTime = QApplication::cursorFlashTime();
        QApplication::setCursorFlashTime(0);
        CorvelDetachedPanelManager::install();
        QVERIFY(CorvelProjectLaunch::prepare());
    }

    void cleanupTestCase()
    {
        CorvelLauncherWindow::hide();
        CorvelThemeManager::shared().selectTheme(CorvelAppTheme::midnight);
        QApplication::setCursorFlashTime(m_flashTime);
        m_appearance.reset();
    }

    // Every results surface, left card and right column surface of a
    // project window open while the theme changes is drawn as in a window
    // made in the new theme; the canvas and the rails take its colours.
    void projectWindowFollowsTheTheme_data()
    {
        QTest::addColumn<std::function<void(CorvelNativeWorkspaceModel&)>>("show");
        for (CorvelResultsSurface surface : CorvelResultsSurface::allCases()) {
            QTest::newRow(qPrintable(QStringLiteral("results ") + surface.rawValue()))
                << std::function<void(CorvelNativeWorkspaceModel&)>(
                       [surface](CorvelNativeWorkspaceModel& model) { model.showResultsSurface(surface); });
        }
        for (const CorvelToolWindowID tool : {CorvelToolWindowID::search, CorvelToolWindowID::commit,
                                              CorvelToolWindowID::learn, CorvelToolWindowID::bookmarks}) {
            QTest::newRow(qPrintable(QStringLiteral("tool window ") + tool.rawValue()))
                << std::function<void(CorvelNativeWorkspaceModel&)>(
                       [tool](CorvelNativeWorkspaceModel& model) { model.showToolWindow(tool); });
        }
        for (CorvelRightColumnSurface surface : CorvelRightColumnSurface::allCases()) {
            QTest::newRow(qPrintable(QStringLiteral("right column ") + surface.rawValue()))
                << std::function<void(CorvelNativeWorkspaceModel&)>(
                       [surface](CorvelNativeWorkspaceModel& model) { model.showRightColumnSurface(surface); });
        }
    }
    void projectWindowFollowsTheTheme()
    {
        QFETCH(std::function<void(CorvelNativeWorkspaceModel&)>, show);
        const ThemedProject project;
        CorvelThemeManager& manager = CorvelThemeManager::shared();
        manager.selectTheme(kBefore);
        CorvelWorkspaceWindow changed(project.url());
        show(changed.model());
        QVERIFY(showProject(changed, project));

        manager.selectTheme(kAfter);
        QImage made;
        {
            CorvelWorkspaceWindow fresh(project.url());
            show(fresh.model());
            QVERIFY(showProject(fresh, project));
            made = activeGrab(fresh);
        }
        QVERIFY(!made.isNull());
        const QStringList stale = staleCells(changed, made);
        QVERIFY2(stale.isEmpty(), qPrintable(stale.mid(0, 12).join(u'\n')));

        const CorvelPalette palette = CorvelAppThemes::palette(kAfter);
        const QImage shot = changed.grab().toImage();
        QCOMPARE(channelDistance(shot.pixelColor(3, CorvelNativeWorkspaceView::toolbarHeight + 100), palette.canvas), 0);
        QWidget* rail = changed.view()->leftToolRail();
        QVERIFY(channelDistance(shot.pixelColor(rail->mapTo(&changed, rail->rect().center())), palette.panel) <= 3);
    }

    // A panel in its own window (a results panel and a left card) follows
    // the theme as the project window does.
    void panelWindowsFollowTheTheme_data()
    {
        QTest::addColumn<Panel>("panel");
        QTest::newRow("terminal") << Panel(Panel::terminal);
        QTest::newRow("execution") << Panel(Panel::execution);
        QTest::newRow("search") << Panel(Panel::search);
        QTest::newRow("project") << Panel(Panel::project);
    }
    void panelWindowsFollowTheTheme()
    {
        QFETCH(Panel, panel);
        const ThemedProject project;
        CorvelThemeManager& manager = CorvelThemeManager::shared();
        const std::shared_ptr<CorvelDetachedPanelManager> windows = CorvelDetachedPanelManager::shared();
        manager.selectTheme(kBefore);
        CorvelWorkspaceWindow owner(project.url());
        QVERIFY(showProject(owner, project));
        owner.model().detachPanel(panel);
        QPointer<CorvelDetachedPanelWindow> changed = windows->show(panel, owner.model());
        QVERIFY(CorvelTest::waitForWindowExposed(changed));

        manager.selectTheme(kAfter);
        QImage made;
        {
            CorvelWorkspaceWindow freshOwner(project.url());
            QVERIFY(showProject(freshOwner, project));
            freshOwner.model().detachPanel(panel);
            QPointer<CorvelDetachedPanelWindow> fresh = windows->show(panel, freshOwner.model());
            QVERIFY(CorvelTest::waitForWindowExposed(fresh));
            fresh->resize(changed->size());
            QTRY_COMPARE(fresh->size(), changed->size());
            made = activeGrab(*fresh);
        }
        QVERIFY(!made.isNull());
        const QStringList stale = staleCells(*changed, made);
        QVERIFY2(stale.isEmpty(), qPrintable(stale.mid(0, 12).join(u'\n')));
        // The window's canvas in its padding.
        QCOMPARE(channelDistance(changed->grab().toImage().pixelColor(2, 2), CorvelAppThemes::palette(kAfter).canvas), 0);
        changed->close();
    }

    // The launcher window open while the theme changes is drawn as a
    // launcher made in the new theme.
    void launcherFollowsTheTheme()
    {
        QTemporaryDir remembered;
        CorvelRecentProjectStore::shared().recordProject(QUrl::fromLocalFile(QDir(remembered.path()).canonicalPath()));
        CorvelThemeManager& manager = CorvelThemeManager::shared();
        manager.selectTheme(kBefore);
        // A launcher made now, in the first theme, whatever earlier tests left in one.
        delete CorvelLauncherWindow::window();
        CorvelLauncherWindow::show();
        QWidget* changed = CorvelLauncherWindow::window();
        QVERIFY(CorvelTest::waitForWindowExposed(changed));

        manager.selectTheme(kAfter);
        QImage made;
        {
            QWidget fresh;
            CorvelProjectLauncherModel model([](const QUrl&) {}, [](const QString&) {}, [] {});
            auto* layout = new QVBoxLayout(&fresh);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(new CorvelProjectLauncherView(model, manager, &fresh));
            fresh.resize(CorvelLauncherWindow::view()->size());
            fresh.show();
            QVERIFY(CorvelTest::waitForWindowExposed(&fresh));
            made = activeGrab(fresh);
        }
        QVERIFY(!made.isNull());
        // The launcher's content, under the menu bar, against the fresh one.
        const QStringList stale = staleCells(*CorvelLauncherWindow::view(), made);
        QVERIFY2(stale.isEmpty(), qPrintable(stale.mid(0, 12).join(u'\n')));
        // The canvas in the lower left corner, away from the two glows.
        const QImage shot = changed->grab().toImage();
        QCOMPARE(channelDistance(shot.pixelColor(2, shot.height() - 3), CorvelAppThemes::palette(kAfter).canvas), 0);
    }

private:
    std::unique_ptr<DarkAppearance> m_appearance;
    int m_flashTime = 0;
};

CORVEL_TEST_CLASS(TestThemeChangeWindows)

#include "tst_theme_change_windows.moc"
