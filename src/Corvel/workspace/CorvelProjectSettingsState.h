#pragma once

#include <optional>

#include "CorvelProjectSnapshot.h"
#include "CorvelWorkspaceState.h"

// The project settings sheet of a project window: whether it is open, on
// which section, and the snapshot it shows (none while it reads one).
struct CorvelProjectSettingsState {
    bool projectSettingsPresented = false;
    CorvelProjectSettingsSection projectSettingsInitialSection = CorvelProjectSettingsSection::interpreter;
    // Opened from the project status strip or overview.
    bool projectSettingsFromStatus = false;
    std::optional<CorvelProjectSnapshot> projectSettingsSnapshot;
    bool operator==(const CorvelProjectSettingsState&) const = default;
};
