#include "CorvelLauncherWindow.h"

#include "CorvelOpenProjectPanel.h"

#include "CorvelAppDelegate.h"
#include "CorvelLaunchTrace.h"
#include "CorvelNewProjectDialogs.h"
#include "CorvelProjectLauncherModel.h"
#include "CorvelProjectLauncherView.h"
#include "CorvelRecentProjectStore.h"
#include "CorvelSceneRouter.h"
#include "CorvelThemeManager.h"
#include "CorvelWindowFrame.h"
#include "CorvelWorkspaceViewFactories.h"

#include <QDir>
#include <QPointer>
#include "CorvelMenuBar.h"

#include <QVBoxLayout>
#include <QWidget>

namespace {

CorvelLauncherWindow::FolderChooser& folderChooser()
{
    static CorvelLauncherWindow::FolderChooser chooser;
    return chooser;
}

// "Open Project…" of the launcher: the open panel, a sheet on the launcher
// (or the folder a test chose).
void chooseProject()
{
    if (folderChooser()) {
        const QUrl folder = folderChooser()(CorvelLauncherWindow::window());
        if (!folder.isEmpty())
            CorvelAppDelegate::openProject(folder);
        return;
    }
    CorvelOpenProjectPanel::show(CorvelAppDelegate::openProject);
}

}  // namespace

QWidget* CorvelLauncherWindow::make()
{
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(CorvelLauncherWindow::kIdentifier);
    window->setWindowTitle(QObject::tr("Welcome to Corvel"));
    auto* model = new CorvelProjectLauncherModel(
        CorvelAppDelegate::openProject,
        [](const QString& bookmarkID) { CorvelRecentProjectStore::shared().removeProject(bookmarkID); },
        chooseProject, nullptr, window);
    auto* view = new CorvelProjectLauncherView(*model, CorvelThemeManager::shared(), window);
    model->setNewProjectPrompts(CorvelNewProjectDialogs::prompts(window));
    // Asked when the button is pressed: the factory may be installed later.
    view->setCloneSheet([](QWidget* parent, const QUrl& destination, std::function<void(const QUrl&)> open) -> QWidget* {
        const auto& factory = CorvelWorkspaceViewFactories::installed().cloneRepository;
        return factory ? factory(parent, destination, std::move(open)) : nullptr;
    });
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    CorvelLaunchTrace::step("launcher: view");
    // The application's menus; no project is focused here. Their items
    // are not part of the first frame.
    CorvelMenuBarHost::attach(window, nullptr, CorvelMenuBar::Filling::afterFirstFrame);
    CorvelLaunchTrace::step("launcher: menu bar");
    window->resize(CorvelLauncherWindow::kDefaultWidth, CorvelLauncherWindow::kDefaultHeight);
    CorvelWindowFrame::keep(window, CorvelWindowFrame::launcherKey());
    return window;
}

void CorvelLauncherWindow::show()
{
    CorvelSceneRouter::shared().showLauncher();
}

void CorvelLauncherWindow::hide()
{
    if (QWidget* window = CorvelLauncherWindow::window())
        window->hide();
}

QWidget* CorvelLauncherWindow::window()
{
    return CorvelSceneRouter::shared().launcherWindow;
}

CorvelProjectLauncherView* CorvelLauncherWindow::view()
{
    QWidget* window = CorvelLauncherWindow::window();
    return window ? window->findChild<CorvelProjectLauncherView*>() : nullptr;
}

CorvelProjectLauncherModel* CorvelLauncherWindow::model()
{
    QWidget* window = CorvelLauncherWindow::window();
    return window ? window->findChild<CorvelProjectLauncherModel*>() : nullptr;
}

void CorvelLauncherWindow::setFolderChooser(FolderChooser chooser)
{
    folderChooser() = std::move(chooser);
}
