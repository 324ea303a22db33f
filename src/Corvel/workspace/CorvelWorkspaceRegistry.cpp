/*
 * Tracks the process's open workspace models through QPointer, which turns null by itself when a
 * model is destroyed. Those null entries stay in the list until prune() or remove() drops them, so
 * activate() and liveWorkspaces() prune before they read the list.
 */
#include "CorvelWorkspaceRegistry.h"

#include "CorvelNativeWorkspaceModel.h"

CorvelWorkspaceRegistry& CorvelWorkspaceRegistry::shared()
{
    static auto* registry = new CorvelWorkspaceRegistry;  // never destroyed
    return *registry;
}

void CorvelWorkspaceRegistry::prune()
{
    m_workspaces.removeIf([](const QPointer<CorvelNativeWorkspaceModel>& entry) { return entry.isNull(); });
}

void CorvelWorkspaceRegistry::activate(CorvelNativeWorkspaceModel* workspace)
{
    m_activeWorkspace = workspace;
    prune();
    const bool listed = std::any_of(m_workspaces.begin(), m_workspaces.end(),
                                    [&](const QPointer<CorvelNativeWorkspaceModel>& entry) { return entry == workspace; });
    // A null workspace clears the active one but is not listed.
    if (!listed && workspace) {
        m_workspaces.append(workspace);
    }
}

void CorvelWorkspaceRegistry::remove(CorvelNativeWorkspaceModel* workspace)
{
    if (m_activeWorkspace == workspace) {
        m_activeWorkspace.clear();
    }
    m_workspaces.removeIf([&](const QPointer<CorvelNativeWorkspaceModel>& entry) {
        return entry.isNull() || entry == workspace;
    });
}

QList<CorvelNativeWorkspaceModel*> CorvelWorkspaceRegistry::liveWorkspaces()
{
    prune();
    QList<CorvelNativeWorkspaceModel*> live;
    for (const QPointer<CorvelNativeWorkspaceModel>& entry : m_workspaces) {
        // Not null, since prune() has just run on the same thread.
        live.append(entry.data());
    }
    return live;
}
