#include "CorvelAppScenes.h"

#include "CorvelAppDelegate.h"
#include "CorvelExitWhenShown.h"
#include "CorvelLaunchTrace.h"
#include "CorvelLauncherWindow.h"
#include "CorvelOpenProjectList.h"
#include "CorvelProjectLauncherView.h"
#include "CorvelProjectSceneModel.h"
#include "CorvelSceneRouter.h"
#include "CorvelThemeManager.h"
#include "CorvelWorkspaceWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace CorvelAppScenes {
namespace {

// With the launch trace on: the step of the launcher's first painted frame.
class FirstFrameTrace : public QObject {
public:
    explicit FirstFrameTrace(QWidget* window) : QObject(window), m_window(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == m_window) {
            QCoreApplication::instance()->removeEventFilter(this);
            CorvelLaunchTrace::step("launcher painting its first frame");
            QTimer::singleShot(0, this, [] { CorvelLaunchTrace::step("launcher's first frame painted"); });
        }
        return false;
    }

private:
    QWidget* m_window;
};

// The launcher's window made at launch and handed to the router, which may
// hide it (a project opened while there was none); shown unless `hidden`.
QWidget* presentLauncherWindow(bool hidden)
{
    QWidget* window = CorvelLauncherWindow::make();
    // The start benchmark's end.
    // ("file": at the first file the web editor shows instead.)
    if (qEnvironmentVariableIsSet("CORVEL_EXIT_WHEN_SHOWN") && qgetenv("CORVEL_EXIT_WHEN_SHOWN") != "file")
        new CorvelExitWhenShown(window);
    if (CorvelLaunchTrace::enabled())
        new FirstFrameTrace(window);
    if (!CorvelSceneRouter::shared().resolveLauncherWindow(window) && !hidden) {
        window->show();
        CorvelLaunchTrace::step("launcher shown");
    }
    return window;
}

}  // namespace

void installSceneActions()
{
    CorvelSceneRouter& router = CorvelSceneRouter::shared();
    router.openProjectAction = [](const QUrl& folder) { presentProjectWindow(folder); };
    router.openLauncherAction = [] { openLauncherWindow(); };
}

CorvelWorkspaceWindow* presentProjectWindow(const QUrl& folder)
{
    CorvelSceneRouter& router = CorvelSceneRouter::shared();
    if (CorvelWorkspaceWindow* window = router.projectWindow(folder)) {
        if (window->isMinimized())
            window->showNormal();
        window->show();
        window->raise();
        window->activateWindow();
        return window;
    }
    auto* window = new CorvelWorkspaceWindow(folder);
    window->setAttribute(Qt::WA_DeleteOnClose);
    router.addProjectWindow(folder, window);
    const QUrl project = window->sceneModel().projectURL();
    // At the close itself, not at the deferred delete: closing the last
    // window ends the event loop before that delete would run, and the
    // folder opened again meanwhile gets a window of its own.
    QObject::connect(window, &CorvelWorkspaceWindow::tornDown, window, [window, project] {
        CorvelSceneRouter::shared().removeProjectWindow(window);
        CorvelAppDelegate::forgetOpenProject(project);
    });
    window->show();
    CorvelLaunchTrace::step("project window shown");
    return window;
}

QWidget* openLauncherWindow()
{
    CorvelSceneRouter& router = CorvelSceneRouter::shared();
    if (QWidget* window = router.launcherWindow)
        return window;
    QWidget* window = CorvelLauncherWindow::make();
    if (!router.resolveLauncherWindow(window))
        window->show();
    return window;
}

void drawLauncherSymbolsAhead()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    CorvelProjectLauncherView::drawSymbolsAhead(CorvelThemeManager::shared(), screen ? screen->devicePixelRatio() : 1.0);
}

QWidget* presentLauncherScene(const std::function<void(std::function<void()>)>& later)
{
    CorvelSceneRouter& router = CorvelSceneRouter::shared();
    QWidget* window = router.launcherWindow;
    // Not shown before the restore has answered.
    const bool hideOnLaunch =
        !CorvelOpenProjectList::didRestoreProjectsOnLaunch() && CorvelAppDelegate::hasProjectsToRestore();
    if (!window && hideOnLaunch && later) {
        // Hidden, it is no part of the first frame, and the reopened
        // projects' windows are; the router hides it when it comes.
        later([] {
            if (!CorvelSceneRouter::shared().launcherWindow)
                presentLauncherWindow(true);
        });
    } else if (!window) {
        window = presentLauncherWindow(hideOnLaunch);
    }
    if (!CorvelAppDelegate::restoreOpenProjectsIfNeeded())
        router.showLauncher();
    return window;
}

}  // namespace CorvelAppScenes
