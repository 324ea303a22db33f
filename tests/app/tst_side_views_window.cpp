// The views at the sides of the project window the application shows: the
// navigator on the project card, a card opened in its own window and the
// window's tear-down, and the pictures of the rails and the right column.
#include "CorvelTest.h"

#include "AppTestSupport.h"
#include "CorvelDarkAppearance.h"
#include "CorvelPixelTestSupport.h"

#include "CorvelDetachedPanelManager.h"
#include "CorvelIconButton.h"
#include "CorvelNativeLeftPanel.h"
#include "CorvelNativeToolRail.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelNativeWorkspaceView.h"
#include "CorvelPanelHeader.h"
#include "CorvelProjectPanel.h"
#include "CorvelRightColumnViews.h"
#include "CorvelThemeManager.h"
#include "CorvelWorkspacePanelVisibilityStore.h"
#include "CorvelWorkspaceWindow.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>

#include <memory>

using Panel = CorvelWorkspacePanelID;
using Tool = CorvelToolWindowID;

namespace {

struct SideProject {
    SideProject()
    {
        writeFile(root + QStringLiteral("/main.py"), "X = 1\n");
        CorvelWorkspacePanelVisibilityStore::shared().setHiddenPanels({});
    }
    QTemporaryDir dir;
    QString root = QDir(dir.path()).canonicalPath();
    QUrl url() const { return QUrl::fromLocalFile(root); }
};

// Opens the panel of a docked card in its own window through the card's
// options menu, as a click does; the card shown there.
CorvelNativeLeftPanel* openInWindow(CorvelNativeLeftPanel* docked, CorvelNativeWorkspaceModel& model, Panel panel)
{
    QMenu* menu = docked->optionsMenu()->menu();
    Q_EMIT menu->aboutToShow();
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Open in Window")) {
            action->trigger();
        }
    }
    const std::shared_ptr<CorvelDetachedPanelManager> manager = CorvelDetachedPanelManager::shared();
    if (!CorvelTest::waitFor([&] { return manager->window(model.id(), panel) != nullptr; })) {
        return nullptr;
    }
    return manager->window(model.id(), panel)->findChild<CorvelNativeLeftPanel*>();
}

bool showLarge(QWidget& window)
{
    window.resize(1200, 800);
    window.show();
    return CorvelTest::waitForWindowExposed(&window);
}

// A popup menu painted over the window's picture where it lies on screen.
void paintMenu(QImage& picture, QWidget& window, QMenu* menu)
{
    QPainter painter(&picture);
    painter.drawImage(window.mapFromGlobal(menu->pos()), menu->grab().toImage());
}

void savePicture(const QImage& picture, const QString& name)
{
    const QString folder = qEnvironmentVariable("CORVEL_WINDOW_PICTURES");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        QVERIFY(picture.save(folder + QStringLiteral("/window-") + name + QStringLiteral(".png")));
    }
}

}  // namespace

class TestSideViewsWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // As the application does at launch.
        m_appearance = std::make_unique<DarkAppearance>();
        CorvelDetachedPanelManager::install();
    }

    void cleanupTestCase()
    {
        m_appearance.reset();
    }

    // The window's slots hold the rails, the two cards and the right
    // column; the project card shows today's navigator.
    void slotsAreFilled()
    {
        const SideProject project;
        CorvelWorkspaceWindow window(project.url());
        window.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        CorvelNativeWorkspaceView* view = window.view();
        QCOMPARE(view->leftToolRail()->content(), view->toolRail());
        QCOMPARE(view->rightColumn()->content(), view->rightColumnContent());
        QCOMPARE(view->rightToolRail()->content(), view->rightRail());
        CorvelNativeLeftPanel* top = view->leftPanel(CorvelLeftSlot::top);
        QVERIFY(top->isVisible());
        QCOMPARE(top->header()->title(), QStringLiteral("Project"));
        QVERIFY(window.navigator());
        QCOMPARE(top->body(), static_cast<QWidget*>(window.navigator()));
        QCOMPARE(view->leftPanel(CorvelLeftSlot::bottom)->header()->title(), QStringLiteral("Code Structure"));

        // The rail's button switches the upper card to another tool in place.
        QTest::mouseClick(view->toolRail()->toolButton(Tool::search), Qt::LeftButton);
        QCOMPARE(top->header()->title(), QStringLiteral("Search Workspace"));
        // The replaced card's body goes once the click's signal is over.
        QTRY_VERIFY(!window.navigator());
    }

    // The project panel opened in its own window shows the navigator there,
    // and the window closes when the panel is docked again.
    void projectCardInItsOwnWindow()
    {
        const SideProject project;
        CorvelWorkspaceWindow window(project.url());
        window.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        CorvelNativeLeftPanel* card =
            openInWindow(window.view()->leftPanel(CorvelLeftSlot::top), window.model(), Panel::project);
        QVERIFY(card);
        QVERIFY(qobject_cast<CorvelProjectPanel*>(card->body()));
        QVERIFY(!card->header()->showsTitle());
        QVERIFY(window.model().layout().detachedPanels.contains(Panel::project));
        QVERIFY(window.view()->toolRail()->toolButton(Tool::project)->isHidden());
        QPointer<CorvelNativeLeftPanel> detached = card;
        window.model().showPanel(Panel::project);
        QTRY_VERIFY(detached.isNull());
        QVERIFY(!window.view()->toolRail()->toolButton(Tool::project)->isHidden());
    }

    void tearDown_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("closed") << false;
        QTest::newRow("deleted without closing") << true;
    }

    // A project window that goes with a left card open in its own window
    // takes the card's window along; until that window is deleted the card
    // touches nothing of the freed model (no options, a press does nothing).
    void tearDown()
    {
        QFETCH(bool, deleted);
        const SideProject project;
        QPointer<CorvelWorkspaceWindow> window = new CorvelWorkspaceWindow(project.url());
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        QVERIFY(CorvelTest::waitForWindowExposed(window));
        const QUuid workspace = window->model().id();
        window->model().showToolWindow(Tool::bookmarks);
        QPointer<CorvelNativeLeftPanel> card =
            openInWindow(window->view()->leftPanel(CorvelLeftSlot::bottom), window->model(), Panel::bookmarks);
        QVERIFY(card);
        QVERIFY(!card->optionRows().isEmpty());
        const std::shared_ptr<CorvelDetachedPanelManager> manager = CorvelDetachedPanelManager::shared();
        if (deleted) {
            delete window;
            QVERIFY(card);  // its window is deleted on the next turn of the loop
            QVERIFY(card->optionRows().isEmpty());
            QTest::mouseClick(card, Qt::LeftButton);
        } else {
            QVERIFY(window->close());
        }
        QTRY_VERIFY(window.isNull());
        QTRY_VERIFY(card.isNull());
        QVERIFY(!manager->window(workspace, Panel::bookmarks));
    }

    // The left rail with "More Tool Windows" and its "Configure Visible Tool
    // Windows" open: the active tool's gold edge, the other slot's open
    // tool in blue.
    void railsPicture()
    {
        const SideProject project;
        CorvelWorkspaceWindow window(project.url());
        QVERIFY(showLarge(window));
        CorvelNativeWorkspaceModel& model = window.model();
        model.showToolWindow(Tool::bookmarks);
        model.showToolWindow(Tool::project);
        CorvelWorkspacePanelVisibilityStore::shared().setHiddenPanels({Panel::coverage, Panel::gitLog});
        CorvelNativeToolRail* rail = window.view()->toolRail();
        QTest::mouseClick(rail->moreButton(), Qt::LeftButton);
        QMenu* menu = rail->moreMenu();
        QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 5000);
        QVERIFY(menu->pos().x() >= rail->moreButton()->mapToGlobal(QPoint(rail->moreButton()->width(), 0)).x());
        QMenu* configure = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == QStringLiteral("Configure Visible Tool Windows")) {
                configure = action->menu();
                configure->popup(menu->mapToGlobal(menu->actionGeometry(action).topRight()));
            }
        }
        QVERIFY(configure);
        QTRY_VERIFY_WITH_TIMEOUT(configure->isVisible(), 5000);

        QImage picture = window.grab().toImage();
        const CorvelPalette palette = CorvelThemeManager::shared().palette();
        const auto at = [&](QWidget* widget, QPoint point) { return picture.pixelColor(widget->mapTo(&window, point)); };
        // The active project button's gold edge, the open bookmarks button
        // on blue at 0.2, an idle one on the panel colour.
        QVERIFY(channelDistance(at(rail->toolButton(Tool::project), QPoint(1, 16)), palette.gold) <= 3);
        QColor openFill = palette.panel;
        const QColor blue = palette.blue;
        openFill = QColor::fromRgbF(float(openFill.redF() * 0.8 + blue.redF() * 0.2),
                                    float(openFill.greenF() * 0.8 + blue.greenF() * 0.2),
                                    float(openFill.blueF() * 0.8 + blue.blueF() * 0.2));
        QVERIFY(channelDistance(at(rail->toolButton(Tool::bookmarks), QPoint(3, 16)), openFill) <= 3);
        QVERIFY(channelDistance(at(rail->toolButton(Tool::search), QPoint(3, 16)), palette.panel) <= 3);
        paintMenu(picture, window, menu);
        paintMenu(picture, window, configure);
        savePicture(picture, QStringLiteral("rails-more-tool-windows"));
        configure->close();
        menu->close();
    }

    // The right column on Services without Corvel Helper, and the right
    // rail: Services open and active, Tester Tickets orange.
    void rightColumnWithoutHelper()
    {
        const SideProject project;
        CorvelWorkspaceWindow window(project.url());
        QVERIFY(showLarge(window));
        CorvelNativeWorkspaceModel& model = window.model();
        QTRY_VERIFY_WITH_TIMEOUT(model.helper().helperStatusChecked, 10000);
        QVERIFY(!model.helper().helperAvailable);
        model.showRightColumnSurface(CorvelRightColumnSurface::services);
        CorvelNativeWorkspaceView* view = window.view();
        CorvelNativeRightColumn* column = view->rightColumnContent();
        QCOMPARE(column->header()->title(), QStringLiteral("Services"));
        QTRY_VERIFY(column->body()->isVisible());
        QCOMPARE(column->body()->objectName(), QStringLiteral("helperRequired"));

        // The recovery card is as tall as its width asks: nothing is cut off.
        QWidget* card = column->body()->findChild<QWidget*>(QStringLiteral("CorvelRecoveryCard"));
        QVERIFY(card);
        QTRY_COMPARE(card->height(), card->heightForWidth(card->width()));
        const QImage shot = window.grab().toImage();
        CorvelRightToolRail* rail = view->rightRail();
        const auto at = [&](QWidget* widget, QPoint point) { return shot.pixelColor(widget->mapTo(&window, point)); };
        const CorvelPalette palette = CorvelThemeManager::shared().palette();
        QVERIFY(channelDistance(at(rail->surfaceButton(CorvelRightColumnSurface::services), QPoint(1, 16)),
                                palette.gold) <= 3);
        QVERIFY(channelDistance(at(rail->testerTicketsButton(), QPoint(4, 16)), QColor::fromRgbF(1.0f, 0.38f, 0.04f)) <=
                3);
    }

private:
    std::unique_ptr<DarkAppearance> m_appearance;
};

CORVEL_TEST_CLASS(TestSideViewsWindow)
#include "tst_side_views_window.moc"
