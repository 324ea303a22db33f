#pragma once

#include <optional>

#include "CorvelEditorLineMarks.h"

// Where a project window's debugger stands.
struct CorvelWorkspaceDebugState {
    // The visual session's current frame, or the last stop pdb reported;
    // none while the program runs or no debugger is there.
    std::optional<CorvelDebugLocation> location;
    bool operator==(const CorvelWorkspaceDebugState&) const = default;
};
