#pragma once

#include <QUrl>

#include <optional>

// Where the debugger is stopped, or a traceback or search points.
struct CorvelDebugLocation {
    QUrl url;
    qint64 line = 1;
    bool operator==(const CorvelDebugLocation&) const = default;
};

// Where a project window's debugger stands.
struct CorvelWorkspaceDebugState {
    // The visual session's current frame, or the last stop pdb reported;
    // none while the program runs or no debugger is there.
    std::optional<CorvelDebugLocation> location;
    bool operator==(const CorvelWorkspaceDebugState&) const = default;
};
