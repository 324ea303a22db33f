#pragma once

#include <QUrl>

#include <memory>

class CorvelNativeWorkspaceModel;
class CorvelProjectWindowCloseCoordinator;

// What one project window holds for its whole life: its folder, the
// workspace model made once for it, and the coordinator that asks that
// model before the window closes (made on first use, then kept). Released
// with the window. Main thread only.
class CorvelProjectSceneModel {
public:
    // `projectURL` is standardized ("." and ".." dropped) before the
    // workspace model is made for it.
    explicit CorvelProjectSceneModel(const QUrl& projectURL);
    ~CorvelProjectSceneModel();
    CorvelProjectSceneModel(const CorvelProjectSceneModel&) = delete;
    CorvelProjectSceneModel& operator=(const CorvelProjectSceneModel&) = delete;

    const QUrl& projectURL() const { return m_projectURL; }
    CorvelNativeWorkspaceModel& workspace() const { return *m_workspace; }
    // The same coordinator on every call.
    CorvelProjectWindowCloseCoordinator& windowCloseCoordinator();
    // At the window's end: the coordinator goes, the workspace is handed to
    // the caller (a task the menus started may still need it).
    std::unique_ptr<CorvelNativeWorkspaceModel> releaseWorkspace();

private:
    QUrl m_projectURL;
    std::unique_ptr<CorvelNativeWorkspaceModel> m_workspace;
    // Declared after the workspace it asks, so it goes first.
    std::unique_ptr<CorvelProjectWindowCloseCoordinator> m_windowCloseCoordinator;
};
