// The launcher window as `corvel` shows it without a project: opening a
// remembered project or a chosen folder records it, opens its window and
// hides the launcher.
#include "CorvelTest.h"

#include "CorvelAppScenes.h"
#include "CorvelFileURL.h"
#include "CorvelLauncherProjectList.h"
#include "CorvelLauncherWindow.h"
#include "CorvelProjectLaunch.h"
#include "CorvelProjectLauncherModel.h"
#include "CorvelProjectLauncherView.h"
#include "CorvelRecentProjectStore.h"
#include "CorvelWorkspaceWindow.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Takes the launcher through opening a remembered project, opening a chosen folder and cancelling
// the choice. The tests count the visible project windows found here among the application's
// top-level widgets, and read the recent project store to see what was recorded. The launcher, its
// folder chooser and the store are shared by the tests, so cleanup clears the chooser, hides the
// launcher and closes the project windows after each one. The counts of one window or none rely on
// that.
QList<CorvelWorkspaceWindow*> projectWindows()
{
    QList<CorvelWorkspaceWindow*> out;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<CorvelWorkspaceWindow*>(widget); window && window->isVisible())
            out.append(window);
    return out;
}

// Walks a list taken beforehand, so windows that disappear do not disturb the loop.
void closeProjectWindows()
{
    for (CorvelWorkspaceWindow* window : projectWindows()) {
        // Turns null when the window is deleted, which may happen after close() has returned;
        // hence the polling below.
        QPointer<CorvelWorkspaceWindow> closing(window);
        closing->close();
        QTRY_VERIFY(closing.isNull());
    }
}

// With no recent projects, value(0) gives a default project instead of reading past the end.
QString mostRecentPath()
{
    return CorvelFileURL::path(CorvelRecentProjectStore::shared().recentProjects().value(0).url);
}

}  // namespace

class TestLauncherWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(CorvelProjectLaunch::prepare());
        CorvelAppScenes::installSceneActions();
    }
    void cleanup()
    {
        // The chooser set in opensAChosenFolder refers to that test's locals, so it must not stay
        // in place after the test.
        CorvelLauncherWindow::setFolderChooser({});
        CorvelLauncherWindow::hide();
        closeProjectWindows();
    }

    void opensARememberedProject()
    {
        QTemporaryDir older;
        QTemporaryDir recent;
        const QString olderPath = QDir(older.path()).canonicalPath();
        const QString recentPath = QDir(recent.path()).canonicalPath();
        CorvelRecentProjectStore::shared().recordProject(QUrl::fromLocalFile(recentPath));
        // The project recorded last is listed first: olderPath takes place 0 and recentPath place
        // 1, where the check below finds it.
        CorvelRecentProjectStore::shared().recordProject(QUrl::fromLocalFile(olderPath));

        CorvelLauncherWindow::show();
        QWidget* window = CorvelLauncherWindow::window();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Welcome to Corvel"));
        QCOMPARE(window->objectName(), QStringLiteral("project-launcher"));
        QCOMPARE(window->size(), QSize(840, 700));
        CorvelProjectLauncherView* view = CorvelLauncherWindow::view();
        QVERIFY(view);
        QVERIFY(CorvelTest::waitForWindowExposed(window));
        QCOMPARE(CorvelProjectLauncherModel::displayName(view->model().visibleProjects().value(1)), QFileInfo(recentPath).fileName());

        // Down moves from the first project to the second, and Return opens it, all with the focus
        // in the search field.
        QTest::keyClick(view->searchField(), Qt::Key_Down);
        QTest::keyClick(view->searchField(), Qt::Key_Return);
        // Checked without polling: the window has to be open by the time the key click returns.
        QCOMPARE(projectWindows().size(), 1);
        QVERIFY(!window->isVisible());
        // Opening records the project again, which moves it from place 1 to the front.
        QCOMPARE(mostRecentPath(), recentPath);

        // Shown again from a project window, the same launcher and model.
        CorvelLauncherWindow::show();
        // Hiding keeps the window, so the pointers taken before stay usable.
        QCOMPARE(CorvelLauncherWindow::window(), window);
        QVERIFY(window->isVisible());
        QCOMPARE(CorvelProjectLauncherModel::displayName(view->model().visibleProjects().value(0)), QFileInfo(recentPath).fileName());
    }

    void opensAChosenFolder()
    {
        QTemporaryDir chosen;
        const QString chosenPath = QDir(chosen.path()).canonicalPath();
        QWidget* askedOver = nullptr;
        // Stands in for the folder dialog, which the test could not answer, and notes the parent
        // it was given.
        CorvelLauncherWindow::setFolderChooser([&](QWidget* parent) {
            askedOver = parent;
            return QUrl::fromLocalFile(chosenPath);
        });
        CorvelLauncherWindow::show();
        QTest::mouseClick(CorvelLauncherWindow::view()->openButton(), Qt::LeftButton);
        QCOMPARE(askedOver, CorvelLauncherWindow::window());
        QCOMPARE(projectWindows().size(), 1);
        QVERIFY(!CorvelLauncherWindow::window()->isVisible());
        QCOMPARE(mostRecentPath(), chosenPath);
    }

    void cancellingTheChoiceKeepsTheLauncher()
    {
        // An empty URL is the chooser's answer for a cancelled choice.
        CorvelLauncherWindow::setFolderChooser([](QWidget*) { return QUrl(); });
        CorvelLauncherWindow::show();
        QTest::mouseClick(CorvelLauncherWindow::view()->openButton(), Qt::LeftButton);
        QVERIFY(projectWindows().isEmpty());
        QVERIFY(CorvelLauncherWindow::window()->isVisible());
    }
};

CORVEL_TEST_CLASS(TestLauncherWindow)

#include "tst_launcher_window.moc"
