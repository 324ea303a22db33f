/*
 * Ties a project folder to its workspace model and to the coordinator that questions that model on
 * closing.
 */
#include "CorvelProjectSceneModel.h"

#include "CorvelFileURL.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectWindowCloseCoordinator.h"

CorvelProjectSceneModel::CorvelProjectSceneModel(const QUrl& projectURL)
    : m_projectURL(CorvelFileURL::standardized(projectURL))
    , m_workspace(std::make_unique<CorvelNativeWorkspaceModel>(m_projectURL))
{
}

CorvelProjectSceneModel::~CorvelProjectSceneModel() = default;

CorvelProjectWindowCloseCoordinator& CorvelProjectSceneModel::windowCloseCoordinator()
{
    if (!m_windowCloseCoordinator)
        m_windowCloseCoordinator = std::make_unique<CorvelProjectWindowCloseCoordinator>(*m_workspace);
    return *m_windowCloseCoordinator;
}

std::unique_ptr<CorvelNativeWorkspaceModel> CorvelProjectSceneModel::releaseWorkspace()
{
    // The coordinator refers to the workspace, so it goes before ownership leaves. Afterwards
    // m_workspace is null, and neither workspace() nor windowCloseCoordinator() may be called.
    m_windowCloseCoordinator.reset();
    return std::move(m_workspace);
}
