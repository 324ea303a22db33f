// Whether a surface's terminal runs, and where the debugger stands.
#include "CorvelNativeWorkspaceModel.h"

#include "CorvelDocumentDirtyTracker.h"

bool CorvelNativeWorkspaceModel::terminalIsRunning(CorvelResultsSurface surface) const
{
    return m_terminals && m_terminals->terminalIsRunning(surface);
}

bool CorvelNativeWorkspaceModel::debuggerIsActive() const
{
    if (m_debugger) {
        switch (m_debugger->state()) {
        case CorvelWorkspaceDebugSession::State::paused:
        case CorvelWorkspaceDebugSession::State::starting:
        case CorvelWorkspaceDebugSession::State::running:
            return true;
        default:
            break;
        }
    }
    // A finished session whose target's process still runs is still active.
    return terminalIsRunning(CorvelResultsSurface::debug);
}

bool CorvelNativeWorkspaceModel::isStoppedAtDebugLocation() const
{
    if (m_debugger && m_debugger->state() == CorvelWorkspaceDebugSession::State::paused) {
        return true;
    }
    return debuggerIsActive() && m_marks.debugLocation.has_value();
}

bool CorvelNativeWorkspaceModel::isDebugLocationInSelectedFile() const
{
    return isStoppedAtDebugLocation() && m_documents.selectedFileURL && m_marks.debugLocation &&
           CorvelDocumentDirtyTracker::standardized(m_marks.debugLocation->url) ==
               CorvelDocumentDirtyTracker::standardized(*m_documents.selectedFileURL);
}
