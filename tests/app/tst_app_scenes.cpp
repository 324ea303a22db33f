// The application's windows as the user meets them: the launcher at launch
// (hidden while the projects open at the last quit reopen), the launcher
// shown again after it was closed, one project window per folder however
// the folder is named, a project window's close asked about through its
// close coordinator, and the delegate's New Document and reopen answers.
// Real windows, real project folders, the real user defaults.
#include "CorvelTest.h"

#include "AppTestSupport.h"

#include "CorvelAppDelegate.h"
#include "CorvelAppScenes.h"
#include "CorvelLauncherWindow.h"
#include "CorvelNativeCodeTextView.h"
#include "CorvelNativeTextEditor.h"
#include "CorvelNativeWorkspaceView.h"
#include "CorvelPixelTestSupport.h"
#include "CorvelProjectLauncherModel.h"
#include "CorvelProjectLauncherView.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelOpenProjectList.h"
#include "CorvelProjectLaunch.h"
#include "CorvelProjectPanel.h"
#include "CorvelProjectSceneModel.h"
#include "CorvelProjectWindowCloseCoordinator.h"
#include "CorvelRecentProjectStore.h"
#include "CorvelSceneRouter.h"
#include "CorvelTerminationCoordinator.h"
#include "CorvelThemeManager.h"
#include "CorvelUserDefaults.h"
#include "CorvelWorkspaceRegistry.h"
#include "CorvelWorkspaceWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {

QString canonicalOf(const QUrl& url)
{
    return QFileInfo(url.toLocalFile()).canonicalFilePath();
}

QStringList windowPaths()
{
    QStringList paths;
    for (CorvelWorkspaceWindow* window : CorvelSceneRouter::shared().projectWindows())
        paths.append(canonicalOf(window->model().projectURL()));
    return paths;
}

// The live workspace models of `path`: one per open window.
int workspacesOf(const QString& path)
{
    int count = 0;
    for (CorvelNativeWorkspaceModel* model : CorvelWorkspaceRegistry::shared().liveWorkspaces())
        count += canonicalOf(model->projectURL()) == path;
    return count;
}

QStringList openList()
{
    CorvelUserDefaults::waitForPendingWrites();
    return CorvelUserDefaults::standard().stringArray(CorvelOpenProjectList::openProjectBookmarkIDsKey).value_or(QStringList{});
}

// Counts the times a launcher window is shown.
class LauncherShowCounter : public QObject {
public:
    int shows = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            watched->objectName() == CorvelLauncherWindow::kIdentifier)
            ++shows;
        return false;
    }
};

// A folder that is a project for one test.
struct Folder {
    QTemporaryDir dir;
    QString path = QDir(dir.path()).canonicalPath();
    QUrl url() const { return QUrl::fromLocalFile(path); }
};

// A window whose own close handler and an earlier event filter record what
// reaches them.
class RecordingWindow : public QWidget {
public:
    int closeEvents = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++closeEvents;
        event->accept();
    }
};

class EventRecorder : public QObject {
public:
    int closes = 0;
    int resizes = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            ++closes;
        else if (event->type() == QEvent::Resize)
            ++resizes;
        return false;
    }
};

}  // namespace

class TestAppScenes : public QObject {
    Q_OBJECT
    CorvelTerminationCoordinator m_coordinator;

private Q_SLOTS:
    void initTestCase() { QVERIFY(CorvelProjectLaunch::prepare()); }

    void init()
    {
        // The application's coordinator may have terminated in an earlier
        // class; this one is not terminating.
        CorvelOpenProjectList::setCoordinatorForTesting(&m_coordinator);
        CorvelAppScenes::installSceneActions();
        CorvelUserDefaults::standard().remove(CorvelOpenProjectList::openProjectBookmarkIDsKey);
        CorvelOpenProjectList::resetRestoreForTesting();
    }

    // Every window of a test goes: the project windows closed by the user,
    // the launcher deleted, so the next test starts as a launch does.
    void cleanup()
    {
        for (QPointer<CorvelWorkspaceWindow> window : CorvelSceneRouter::shared().projectWindows()) {
            window->closeWithoutAsking();
            QTRY_VERIFY(window.isNull());
        }
        delete CorvelSceneRouter::shared().launcherWindow.data();
        CorvelSceneRouter::shared().shouldHideLauncherWhenAvailable = false;
        CorvelOpenProjectList::setCoordinatorForTesting(nullptr);
    }

    // At launch the launcher is made first; with projects to reopen it is not
    // shown while they reopen, and stays hidden when one did. When none
    // reopened (or there were none), it shows and is the active window. As
    // the launch presents it ("later"), a launcher that would wait hidden is
    // made only by the step it defers, hidden, unless none reopened and it
    // showed; that step then makes no second one.
    void launchReopensOrShowsTheLauncher_data()
    {
        QTest::addColumn<int>("listed");
        QTest::addColumn<QList<int>>("deleted");
        QTest::addColumn<QList<int>>("reopened");
        QTest::addColumn<bool>("later");
        for (const bool later : {false, true}) {
            const char* launch = later ? ", as the launch presents it" : "";
            QTest::addRow("two reopen in order, launcher never shown%s", launch)
                << 2 << QList<int>{} << QList<int>{0, 1} << later;
            QTest::addRow("one of two folders deleted%s", launch) << 2 << QList<int>{0} << QList<int>{1} << later;
            QTest::addRow("every folder deleted: the launcher%s", launch) << 2 << QList<int>{0, 1} << QList<int>{} << later;
            QTest::addRow("nothing listed: the launcher%s", launch) << 0 << QList<int>{} << QList<int>{} << later;
        }
    }

    void launchReopensOrShowsTheLauncher()
    {
        QFETCH(int, listed);
        QFETCH(QList<int>, deleted);
        QFETCH(QList<int>, reopened);
        QFETCH(bool, later);
        std::vector<std::unique_ptr<Folder>> folders;
        QStringList ids;
        for (int i = 0; i < listed; ++i) {
            folders.push_back(std::make_unique<Folder>());
            ids.append(CorvelRecentProjectStore::shared().recordProject(folders.back()->url()));
        }
        // Listed in the reverse of the order they were remembered in.
        std::reverse(folders.begin(), folders.end());
        std::reverse(ids.begin(), ids.end());
        CorvelUserDefaults::standard().setValue(CorvelOpenProjectList::openProjectBookmarkIDsKey, ids);
        for (int i : deleted)
            QVERIFY(folders[i]->dir.remove());
        QCOMPARE(CorvelAppDelegate::hasProjectsToRestore(), listed > 0);

        LauncherShowCounter counter;
        qApp->installEventFilter(&counter);
        QList<std::function<void()>> deferred;
        QPointer<QWidget> launcher = CorvelAppScenes::presentLauncherScene(
            later ? [&deferred](std::function<void()> step) { deferred.append(std::move(step)); }
                  : std::function<void(std::function<void()>)>());
        if (later && listed > 0) {
            // Made by the deferred step when projects reopened, else when it showed.
            QCOMPARE(deferred.size(), 1);
            QVERIFY(!launcher);
            QCOMPARE(bool(CorvelSceneRouter::shared().launcherWindow), reopened.isEmpty());
            launcher = CorvelSceneRouter::shared().launcherWindow;
            deferred.takeFirst()();
            QVERIFY(CorvelSceneRouter::shared().launcherWindow);
            if (launcher)
                QCOMPARE(CorvelSceneRouter::shared().launcherWindow.data(), launcher.data());
            launcher = CorvelSceneRouter::shared().launcherWindow;
        }
        QVERIFY(deferred.isEmpty());
        qApp->removeEventFilter(&counter);

        QVERIFY(launcher);
        QCOMPARE(CorvelSceneRouter::shared().launcherWindow.data(), launcher.data());
        QStringList expected;
        for (int i : reopened)
            expected.append(folders[i]->path);
        QCOMPARE(windowPaths(), expected);
        if (reopened.isEmpty()) {
            QVERIFY(launcher->isVisible());
            QTRY_COMPARE(QApplication::activeWindow(), launcher.data());
        } else {
            QCOMPARE(counter.shows, 0);
            QVERIFY(!launcher->isVisible());
            // Shown when asked for later: the same window.
            CorvelAppDelegate::showProjectLauncher();
            QCOMPARE(CorvelSceneRouter::shared().launcherWindow.data(), launcher.data());
            QVERIFY(launcher->isVisible());
        }
    }

    // A start that names folders reopens the projects open at the last
    // quit as well, then opens the folders last, in order: they end the open projects,
    // no restore runs again when the launcher shows later.
    void aStartNamingFoldersAlsoReopensTheProjectsOpenAtQuit()
    {
        const Folder earlier;
        const Folder named;
        const QString earlierID = CorvelRecentProjectStore::shared().recordProject(earlier.url());
        CorvelUserDefaults::standard().setValue(CorvelOpenProjectList::openProjectBookmarkIDsKey, QStringList{earlierID});

        const Folder second;
        CorvelAppDelegate::openProjectsAtLaunch({named.url(), second.url()});
        QCOMPARE(windowPaths(), (QStringList{earlier.path, named.path, second.path}));
        const QString namedID = CorvelRecentProjectStore::shared().recordProject(named.url());
        const QString secondID = CorvelRecentProjectStore::shared().recordProject(second.url());
        QCOMPARE(openList(), (QStringList{earlierID, namedID, secondID}));
        QWidget* hidden = CorvelSceneRouter::shared().launcherWindow;
        QVERIFY(!hidden || !hidden->isVisible());
        CorvelAppDelegate::showProjectLauncher();
        QWidget* launcher = CorvelSceneRouter::shared().launcherWindow;
        QVERIFY(launcher && launcher->isVisible());
        QCOMPARE(windowPaths(), (QStringList{earlier.path, named.path, second.path}));
    }

    // Showing the launcher: the window found is shown again; once closed
    // (and so deleted) a new one is made and shown, also after a launch that
    // reopened projects and after a project opened while there was none.
    void showLauncherShowsOrMakesTheWindow_data()
    {
        QTest::addColumn<bool>("restoredAtLaunch");
        QTest::addColumn<bool>("projectOpenedWithoutLauncher");
        QTest::newRow("plain") << false << false;
        QTest::newRow("after a launch that reopened a project") << true << false;
        QTest::newRow("after a project opened while no launcher existed") << false << true;
    }

    void showLauncherShowsOrMakesTheWindow()
    {
        QFETCH(bool, restoredAtLaunch);
        QFETCH(bool, projectOpenedWithoutLauncher);
        const Folder project;
        if (restoredAtLaunch) {
            CorvelUserDefaults::standard().setValue(
                CorvelOpenProjectList::openProjectBookmarkIDsKey,
                QStringList{CorvelRecentProjectStore::shared().recordProject(project.url())});
            QVERIFY(CorvelAppDelegate::restoreOpenProjectsIfNeeded());
            QCOMPARE(windowPaths(), QStringList{project.path});
            QVERIFY(CorvelAppDelegate::hasProjectsToRestore());
        }

        CorvelSceneRouter& router = CorvelSceneRouter::shared();
        router.showLauncher();
        QPointer<QWidget> first = router.launcherWindow.data();
        QVERIFY(first && first->isVisible());
        first->hide();
        router.showLauncher();
        QCOMPARE(router.launcherWindow.data(), first.data());
        QVERIFY(first->isVisible());

        first->close();
        QTRY_VERIFY(first.isNull());
        QVERIFY(router.launcherWindow.isNull());
        if (projectOpenedWithoutLauncher) {
            CorvelAppDelegate::openProject(project.url());
            QVERIFY(router.shouldHideLauncherWhenAvailable);
        }
        router.showLauncher();
        QPointer<QWidget> second = router.launcherWindow.data();
        QVERIFY(second);
        QVERIFY(second->isVisible());
        QVERIFY(!router.shouldHideLauncherWhenAvailable);
        QTRY_COMPARE(QApplication::activeWindow(), second.data());
    }

    // Without the scenes' actions nothing opens: no window and no crash.
    void withoutSceneActionsNothingOpens()
    {
        CorvelSceneRouter& router = CorvelSceneRouter::shared();
        router.openProjectAction = {};
        router.openLauncherAction = {};
        const Folder project;
        router.showLauncher();
        QVERIFY(router.launcherWindow.isNull());
        CorvelAppDelegate::openProject(project.url());
        QVERIFY(router.projectWindows().isEmpty());
        // Still the most recent project and listed as open.
        QCOMPARE(canonicalOf(CorvelRecentProjectStore::shared().recentProjects().value(0).url), project.path);
        QCOMPARE(openList().size(), 1);
    }

    // Opening a project asks the router's action with the folder, links
    // resolved; the launcher found hides, and one not made yet hides as
    // soon as it is made.
    void openingAProjectGoesThroughTheRouter()
    {
        CorvelSceneRouter& router = CorvelSceneRouter::shared();
        QList<QUrl> asked;
        router.openProjectAction = [&asked](const QUrl& folder) { asked.append(folder); };
        const Folder project;
        const QString link = QDir(project.path).filePath(QStringLiteral("../link-") + QFileInfo(project.path).fileName());
        QVERIFY(QFile::link(project.path, link));

        CorvelAppDelegate::openProject(QUrl::fromLocalFile(link));
        QCOMPARE(asked, QList<QUrl>{project.url()});
        QVERIFY(router.shouldHideLauncherWhenAvailable);
        QWidget* launcher = CorvelLauncherWindow::make();
        QVERIFY(router.resolveLauncherWindow(launcher));
        QVERIFY(!launcher->isVisible());
        QVERIFY(!router.shouldHideLauncherWhenAvailable);
        // Resolving again does not hide it again.
        launcher->show();
        QVERIFY(!router.resolveLauncherWindow(launcher));
        QVERIFY(launcher->isVisible());

        CorvelAppDelegate::openProject(project.url());
        QCOMPARE(asked.size(), 2);
        QVERIFY(!launcher->isVisible());
        QVERIFY(!router.shouldHideLauncherWhenAvailable);
        QFile::remove(link);
    }

    // A folder that already has a window, however it is named, brings that
    // window forward: no second window, no second workspace model, and its
    // project moves to the end of the open projects.
    void openingAnOpenFolderBringsItsWindowForward_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("the same path") << QStringLiteral("same");
        QTest::newRow("through a link") << QStringLiteral("link");
        QTest::newRow("with . and ..") << QStringLiteral("dots");
        QTest::newRow("with a trailing slash") << QStringLiteral("slash");
    }

    void openingAnOpenFolderBringsItsWindowForward()
    {
        QFETCH(QString, how);
        const Folder first;
        const Folder second;
        QDir().mkpath(first.path + QStringLiteral("/sub"));
        const QString link = first.path + QStringLiteral("-link");
        QVERIFY(QFile::link(first.path, link));
        QString path = first.path;
        if (how == QStringLiteral("link"))
            path = link;
        else if (how == QStringLiteral("dots"))
            path = first.path + QStringLiteral("/./sub/..");
        else if (how == QStringLiteral("slash"))
            path = first.path + u'/';

        CorvelAppDelegate::openProject(first.url());
        QPointer<CorvelWorkspaceWindow> window = CorvelSceneRouter::shared().projectWindow(first.url());
        QVERIFY(window);
        CorvelAppDelegate::openProject(second.url());
        QTRY_COMPARE(QApplication::activeWindow(), CorvelSceneRouter::shared().projectWindow(second.url()));
        const QString firstID = CorvelRecentProjectStore::shared().recordProject(first.url());
        const QString secondID = CorvelRecentProjectStore::shared().recordProject(second.url());
        QCOMPARE(openList(), (QStringList{firstID, secondID}));

        CorvelAppDelegate::openProject(QUrl::fromLocalFile(path));
        QCOMPARE(windowPaths(), (QStringList{first.path, second.path}));
        QCOMPARE(CorvelSceneRouter::shared().projectWindow(QUrl::fromLocalFile(path)), window.data());
        QCOMPARE(workspacesOf(first.path), 1);
        QTRY_COMPARE(QApplication::activeWindow(), window.data());
        QCOMPARE(openList(), (QStringList{secondID, firstID}));
        QFile::remove(link);
    }

    // A project window: 1060 × 760 at first and never below 640 × 600,
    // titled with its folder's name; shown, its workspace is the active one;
    // closed, its workspace leaves the registry, its project the open
    // projects, and the folder opened again gets a new window even before
    // the closed one is deleted.
    void aProjectWindowsLife()
    {
        const Folder project;
        CorvelAppDelegate::openProject(project.url());
        QPointer<CorvelWorkspaceWindow> window = CorvelSceneRouter::shared().projectWindow(project.url());
        QVERIFY(window);
        QCOMPARE(window->size(), QSize(1060, 760));
        // The content never below 640 × 600; the menu bar sits above it.
        window->resize(100, 100);
        QCOMPARE(window->view()->size(), QSize(640, 600));
        QCOMPARE(window->windowTitle(), QFileInfo(project.path).fileName());
        CorvelNativeWorkspaceModel* workspace = &window->model();
        QCOMPARE(CorvelWorkspaceRegistry::shared().activeWorkspace(), workspace);
        const QString id = CorvelRecentProjectStore::shared().recordProject(project.url());
        QVERIFY(openList().contains(id));

        QVERIFY(window->close());
        QVERIFY(window);  // deleted on a later turn
        QVERIFY(!CorvelWorkspaceRegistry::shared().liveWorkspaces().contains(workspace));
        QVERIFY(CorvelWorkspaceRegistry::shared().activeWorkspace() != workspace);
        QVERIFY(!openList().contains(id));
        QCOMPARE(CorvelSceneRouter::shared().projectWindow(project.url()), nullptr);
        CorvelAppDelegate::openProject(project.url());
        QPointer<CorvelWorkspaceWindow> again = CorvelSceneRouter::shared().projectWindow(project.url());
        QVERIFY(again);
        QVERIFY(again != window);
        QVERIFY(again->isVisible());
        QTRY_VERIFY(window.isNull());
        QCOMPARE(CorvelSceneRouter::shared().projectWindow(project.url()), again.data());
    }

    // The scene model standardizes its folder and keeps one workspace model
    // and one close coordinator.
    void theSceneModelStandardizesAndKeeps()
    {
        const Folder project;
        CorvelProjectSceneModel scene(QUrl::fromLocalFile(project.path + QStringLiteral("/./a/../")));
        QCOMPARE(scene.projectURL().toLocalFile(), project.path + u'/');
        QCOMPARE(QFileInfo(scene.workspace().projectURL().toLocalFile()).canonicalFilePath(), project.path);
        CorvelProjectWindowCloseCoordinator* coordinator = &scene.windowCloseCoordinator();
        QCOMPARE(&scene.windowCloseCoordinator(), coordinator);
        QCOMPARE(&coordinator->workspace(), &scene.workspace());
    }

    // With unsaved edits the close is refused before the window's own
    // handler or an earlier filter sees it, and the workspace asks once; the
    // answer closes the window once even though the model still reports
    // edits; other events reach the earlier filter all along. Attaching
    // twice is attaching once.
    void theCloseCoordinatorAsksFirst_data()
    {
        QTest::addColumn<int>("attachments");
        QTest::newRow("attached once") << 1;
        QTest::newRow("attached twice") << 2;
    }

    void theCloseCoordinatorAsksFirst()
    {
        QFETCH(int, attachments);
        const Folder project;
        writeFile(project.path + QStringLiteral("/main.py"), "X = 1\n");
        CorvelProjectSceneModel scene(project.url());
        CorvelNativeWorkspaceModel& workspace = scene.workspace();
        workspace.openFile(QUrl::fromLocalFile(project.path + QStringLiteral("/main.py")));
        QTRY_VERIFY(workspace.selectedFileURL().has_value());
        workspace.setDirty(true);
        int asked = 0;
        connect(&workspace, &CorvelNativeWorkspaceModel::promptsChanged, this, [&] {
            if (workspace.prompts().unsavedChangesConfirmationURL)
                ++asked;
        });

        RecordingWindow window;
        EventRecorder earlier;
        window.installEventFilter(&earlier);
        for (int i = 0; i < attachments; ++i)
            scene.windowCloseCoordinator().attach(&window);
        QCOMPARE(scene.windowCloseCoordinator().window(), &window);
        window.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));

        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        QCOMPARE(asked, 1);
        QCOMPARE(window.closeEvents, 0);
        QCOMPARE(earlier.closes, 0);
        const int resizes = earlier.resizes;
        window.resize(window.width() + 10, window.height());
        QTRY_VERIFY(earlier.resizes > resizes);

        // The question's answer ("Don't Save") runs the parked close; the
        // model still says the file has edits.
        QVERIFY(workspace.isDirty());
        CorvelNativeWorkspaceModel::Action close = workspace.takeUnsavedChangesContinuation();
        QVERIFY(close);
        close();
        QVERIFY(!window.isVisible());
        QCOMPARE(window.closeEvents, 1);
        QCOMPARE(earlier.closes, 1);
        QCOMPARE(asked, 1);

        // Shown again, the next close asks again.
        window.show();
        QVERIFY(!window.close());
        QCOMPARE(asked, 2);
        QCOMPARE(window.closeEvents, 1);
    }

    // New Document makes an untitled file in the active project window;
    // with none, it shows the launcher. The reopen request shows the
    // launcher only when no window is visible.
    void newDocumentAndReopen_data()
    {
        QTest::addColumn<QString>("ask");
        QTest::addColumn<bool>("projectOpen");
        QTest::addColumn<bool>("launcherShown");
        QTest::addColumn<bool>("fileMade");
        QTest::newRow("new document, a project open") << QStringLiteral("new") << true << false << true;
        QTest::newRow("new document, no project") << QStringLiteral("new") << false << true << false;
        QTest::newRow("reopen with a visible window") << QStringLiteral("reopen") << true << false << false;
        QTest::newRow("reopen without") << QStringLiteral("reopen") << false << true << false;
        QTest::newRow("show project launcher") << QStringLiteral("show") << true << true << false;
    }

    void newDocumentAndReopen()
    {
        QFETCH(QString, ask);
        QFETCH(bool, projectOpen);
        QFETCH(bool, launcherShown);
        QFETCH(bool, fileMade);
        const Folder project;
        if (projectOpen) {
            CorvelAppDelegate::openProjectsAtLaunch({project.url()});
            QVERIFY(CorvelSceneRouter::shared().projectWindow(project.url()));
        }
        if (ask == QStringLiteral("new"))
            CorvelAppDelegate::newDocument();
        else if (ask == QStringLiteral("reopen"))
            QVERIFY(CorvelAppDelegate::applicationShouldHandleReopen(projectOpen));
        else
            CorvelAppDelegate::showProjectLauncher();
        QWidget* launcher = CorvelSceneRouter::shared().launcherWindow;
        QCOMPARE(launcher && launcher->isVisible(), launcherShown);
        QCOMPARE(QFileInfo::exists(project.path + QStringLiteral("/untitled.py")), fileMade);
    }
};

// The pictures docs/screenshots/app-launcher-window.png and
// app-project-window.png, written when CORVEL_WINDOW_PICTURES names a folder:
// the launcher as a start without projects to reopen shows it, and the
// project window a row of it opens. Each is checked at a known place first.
class TestAppScenePictures : public QObject {
    Q_OBJECT

    static void save(const QImage& picture, const QString& name)
    {
        const QString folder = qEnvironmentVariable("CORVEL_WINDOW_PICTURES");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        QVERIFY(picture.save(folder + QStringLiteral("/app-") + name + QStringLiteral(".png")));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(CorvelProjectLaunch::prepare());
        CorvelThemeManager::applyDarkAppearance();
        CorvelAppScenes::installSceneActions();
    }

    void pictures()
    {
        QTemporaryDir root;
        const QString parent = QDir(root.path()).canonicalPath();
        for (const char* name : {"budget", "weather-station"}) {
            const QString path = parent + u'/' + QLatin1String(name);
            writeFile(path + QStringLiteral("/main.py"), "print('hello')\n");
            CorvelRecentProjectStore::shared().recordProject(QUrl::fromLocalFile(path));
        }
        CorvelUserDefaults::standard().setValue(CorvelOpenProjectList::openProjectBookmarkIDsKey, QStringList{});
        CorvelOpenProjectList::resetRestoreForTesting();
        delete CorvelSceneRouter::shared().launcherWindow.data();

        QPointer<QWidget> launcher = CorvelAppScenes::presentLauncherScene();
        QVERIFY(launcher && launcher->isVisible());
        QVERIFY(CorvelTest::waitForWindowExposed(launcher));
        const CorvelPalette palette = CorvelThemeManager::shared().palette();
        const QImage launcherPicture = launcher->grab().toImage();
        // The corner far from both glows (under the menu bar) is the canvas.
        const QPoint corner = CorvelLauncherWindow::view()->geometry().topRight() + QPoint(-2, 2);
        QVERIFY(channelDistance(launcherPicture.pixelColor(corner), palette.canvas) <= 6);
        save(launcherPicture, QStringLiteral("launcher-window"));

        // The first row is the project remembered last.
        CorvelProjectLauncherView* view = CorvelLauncherWindow::view();
        QVERIFY(view);
        QCOMPARE(CorvelProjectLauncherModel::displayName(view->model().visibleProjects().value(0)),
                 QStringLiteral("weather-station"));
        QTest::keyClick(view->searchField(), Qt::Key_Return);
        QPointer<CorvelWorkspaceWindow> window =
            CorvelSceneRouter::shared().projectWindow(QUrl::fromLocalFile(parent + QStringLiteral("/weather-station")));
        QVERIFY(window);
        QVERIFY(!launcher->isVisible());
        QVERIFY(CorvelTest::waitForWindowExposed(window));
        QTRY_VERIFY(window->navigator() && window->navigator()->isVisible());
        // Its main.py opens with the project; generous: after the other
        // classes of this program the first load can take seconds.
        QTRY_COMPARE_WITH_TIMEOUT(window->editor()->textView()->toPlainText(), QStringLiteral("print('hello')\n"), 30000);
        const QImage windowPicture = window->grab().toImage();
        QCOMPARE(windowPicture.size(), QSize(1060, 760));
        // Canvas in the padding left of the left rail.
        QCOMPARE(channelDistance(windowPicture.pixelColor(3, CorvelNativeWorkspaceView::toolbarHeight + 100), palette.canvas), 0);
        save(windowPicture, QStringLiteral("project-window"));
        window->closeWithoutAsking();
        QTRY_VERIFY(window.isNull());
        delete launcher.data();
    }
};

CORVEL_TEST_CLASS(TestAppScenes)
CORVEL_TEST_CLASS(TestAppScenePictures)
#include "tst_app_scenes.moc"
