/*
 * Holds the launcher window and a list pairing canonical folder paths with project windows, and
 * looks windows up by path. The pointers are guarded, so a deleted window reads as null and is
 * skipped by lookups; its entry is dropped at the next add or remove.
 */
#include "CorvelSceneRouter.h"

#include "CorvelFileURL.h"
#include "CorvelWorkspaceWindow.h"

CorvelSceneRouter& CorvelSceneRouter::shared()
{
    static auto* router = new CorvelSceneRouter;  // lives for the process
    return *router;
}

void CorvelSceneRouter::showLauncher(QObject*)
{
    // Cleared before openLauncherAction runs: if that action reports the new window to
    // resolveLauncherWindow, a flag still set would hide it at once.
    shouldHideLauncherWhenAvailable = false;
    if (QWidget* window = launcherWindow) {
        if (window->isMinimized())
            window->showNormal();
        window->show();
        window->raise();
    } else if (openLauncherAction) {
        openLauncherAction();
    }
    // Read again, because the action may have set launcherWindow in the meantime.
    if (QWidget* window = launcherWindow; window && window->isVisible())
        window->activateWindow();
}

bool CorvelSceneRouter::resolveLauncherWindow(QWidget* window)
{
    launcherWindow = window;
    if (!shouldHideLauncherWhenAvailable)
        return false;
    shouldHideLauncherWhenAvailable = false;
    window->hide();
    return true;
}

QString CorvelSceneRouter::canonicalPath(const QUrl& folder)
{
    return CorvelFileURL::resolvedPath(CorvelFileURL::standardized(folder));
}

CorvelWorkspaceWindow* CorvelSceneRouter::projectWindow(const QUrl& folder) const
{
    const QString wanted = canonicalPath(folder);
    for (const auto& [path, window] : m_projectWindows) {
        if (window && path == wanted)
            return window;
    }
    return nullptr;
}

QList<CorvelWorkspaceWindow*> CorvelSceneRouter::projectWindows() const
{
    QList<CorvelWorkspaceWindow*> windows;
    for (const auto& entry : m_projectWindows) {
        if (entry.second)
            windows.append(entry.second);
    }
    return windows;
}

void CorvelSceneRouter::addProjectWindow(const QUrl& folder, CorvelWorkspaceWindow* window)
{
    // A window has one entry at most: adding it again under another folder replaces the old path
    // and moves it to the end of the order.
    removeProjectWindow(window);
    m_projectWindows.append({canonicalPath(folder), window});
}

void CorvelSceneRouter::removeProjectWindow(CorvelWorkspaceWindow* window)
{
    m_projectWindows.removeIf([window](const auto& entry) { return entry.second.isNull() || entry.second == window; });
}
