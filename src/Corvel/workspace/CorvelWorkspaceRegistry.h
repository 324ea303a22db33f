#pragma once

#include <QList>
#include <QPointer>

class CorvelNativeWorkspaceModel;

// The open workspaces of the process, held weakly (the registry never keeps
// a window's model alive), and the one whose window was activated last. The
// application delegate, the App Intents and the editor-engine switch reach
// open workspaces through it. Main thread only.
class CorvelWorkspaceRegistry {
public:
    static CorvelWorkspaceRegistry& shared();

    CorvelNativeWorkspaceModel* activeWorkspace() const { return m_activeWorkspace.data(); }

    // Makes `workspace` the active one and lists it (once, in the order of
    // first activation), dropping released entries.
    void activate(CorvelNativeWorkspaceModel* workspace);
    // Forgets `workspace`; clears the active workspace when it was that one
    // without choosing another.
    void remove(CorvelNativeWorkspaceModel* workspace);
    // The models still alive, in list order (released entries are dropped).
    QList<CorvelNativeWorkspaceModel*> liveWorkspaces();

private:
    void prune();

    QPointer<CorvelNativeWorkspaceModel> m_activeWorkspace;
    QList<QPointer<CorvelNativeWorkspaceModel>> m_workspaces;
};
