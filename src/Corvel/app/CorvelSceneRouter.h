#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <utility>

class CorvelWorkspaceWindow;

// How code that is not a window (the application delegate, the links, the
// intents, the menus) opens and hides windows: the launcher window once it
// has been made, the scenes' window-opening actions, and the project window
// of each folder, found by its canonical path. One per process; main thread
// only.
class CorvelSceneRouter {
public:
    static CorvelSceneRouter& shared();

    // The launcher's window while it exists (it is deleted once closed).
    QPointer<QWidget> launcherWindow;
    // Opens the project window of a folder, or brings forward the one that
    // shows it.
    std::function<void(const QUrl&)> openProjectAction;
    // Opens the launcher window.
    std::function<void()> openLauncherAction;
    // A project opened before the launcher was made: the launcher hides as
    // soon as it is found.
    bool shouldHideLauncherWhenAvailable = false;

    // Brings the launcher forward, or opens it through `openLauncherAction`
    // once its window is gone, then activates the application. The sender
    // (a menu item, the application) changes nothing here. An explicit ask
    // outweighs a pending "hide when found".
    void showLauncher(QObject* sender = nullptr);

    // The launcher's window has been made: it is the router's from now on,
    // and hides at once when a project opened before it asked for that.
    // Answers whether it was hidden. Safe to repeat.
    bool resolveLauncherWindow(QWidget* window);

    // The project window showing `folder` (any path to it: links and "."
    // and ".." are resolved), while it is open.
    CorvelWorkspaceWindow* projectWindow(const QUrl& folder) const;
    // The open project windows, in the order they opened.
    QList<CorvelWorkspaceWindow*> projectWindows() const;
    // `window` shows `folder` until it closes (or is deleted).
    void addProjectWindow(const QUrl& folder, CorvelWorkspaceWindow* window);
    void removeProjectWindow(CorvelWorkspaceWindow* window);

    // The key a folder's window is found by: its path with links resolved.
    static QString canonicalPath(const QUrl& folder);

private:
    CorvelSceneRouter() = default;

    QList<std::pair<QString, QPointer<CorvelWorkspaceWindow>>> m_projectWindows;
};
