#pragma once

#include <optional>

#include "CorvelProjectPanel.h"
#include "CorvelWorkspaceAlerts.h"

// The panel's questions as data: the alert each dialog shows (title, name
// field, message, buttons with their roles) and the name its field starts
// with. The first button cancels; the second, when there is one, acts.
namespace CorvelProjectPanelDialogs {

CorvelAlertDescriptor descriptor(const std::optional<CorvelProjectPanel::ProjectDialog>& dialog);
QString defaultName(const CorvelProjectPanel::ProjectDialog& dialog);

}  // namespace CorvelProjectPanelDialogs
