#include "CorvelLauncherWindow.h"

#include "CorvelApplicationLaunch.h"
#include "CorvelNewProjectDialogs.h"
#include "CorvelProjectLauncherModel.h"
#include "CorvelProjectLauncherView.h"
#include "CorvelRecentProjectStore.h"
#include "CorvelThemeManager.h"
#include "CorvelWorkspaceViewFactories.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

QPointer<QWidget>& launcherWindow()
{
    static QPointer<QWidget> window;
    return window;
}

CorvelLauncherWindow::FolderChooser& folderChooser()
{
    static CorvelLauncherWindow::FolderChooser chooser;
    return chooser;
}

QUrl chooseFolder(QWidget* parent)
{
    if (folderChooser())
        return folderChooser()(parent);
    const QString chosen = QFileDialog::getExistingDirectory(parent, QObject::tr("Open Project"), QDir::homePath());
    return chosen.isEmpty() ? QUrl() : QUrl::fromLocalFile(chosen);
}

QWidget* makeWindow()
{
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(CorvelLauncherWindow::kIdentifier);
    window->setWindowTitle(QObject::tr("Welcome to Corvel"));
    auto* model = new CorvelProjectLauncherModel(
        [](const QUrl& folder) { CorvelLauncherWindow::openProject(folder); },
        [](const QString& bookmarkID) { CorvelRecentProjectStore::shared().removeProject(bookmarkID); },
        [] {
            const QUrl folder = chooseFolder(launcherWindow());
            if (!folder.isEmpty())
                CorvelLauncherWindow::openProject(folder);
        },
        nullptr, window);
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
    window->resize(CorvelLauncherWindow::kDefaultWidth, CorvelLauncherWindow::kDefaultHeight);
    return window;
}

}  // namespace

void CorvelLauncherWindow::show()
{
    QPointer<QWidget>& window = launcherWindow();
    if (!window)
        window = makeWindow();
    window->show();
    window->raise();
    window->activateWindow();
}

void CorvelLauncherWindow::hide()
{
    if (QWidget* window = launcherWindow())
        window->hide();
}

QWidget* CorvelLauncherWindow::window()
{
    return launcherWindow();
}

CorvelProjectLauncherView* CorvelLauncherWindow::view()
{
    QWidget* window = launcherWindow();
    return window ? window->findChild<CorvelProjectLauncherView*>() : nullptr;
}

CorvelProjectLauncherModel* CorvelLauncherWindow::model()
{
    QWidget* window = launcherWindow();
    return window ? window->findChild<CorvelProjectLauncherModel*>() : nullptr;
}

void CorvelLauncherWindow::setFolderChooser(FolderChooser chooser)
{
    folderChooser() = std::move(chooser);
}

void CorvelLauncherWindow::openProject(const QUrl& folder)
{
    // The project's window comes first, so the application never stands
    // without one.
    CorvelApplicationLaunch::openProject(folder);
    hide();
}
