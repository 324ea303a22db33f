#pragma once

#include <functional>

class CorvelExternalHelperClient;
class CorvelHelperSetupServices;
class CorvelNativeWorkspaceModel;
class QDialog;
class QWidget;

// The helper set-up sheet of the project windows.
namespace CorvelHelperSetupSheet {
// Registers the sheet as every project window's helper set-up slot (once,
// at start-up), with the application's update coordinator and installer
// download as its services unless others were installed before.
void install();
// The sheet over a project window: the model's helper knowledge, its
// required version, its project and store, and the project's remembered
// failure.
QDialog* makeForWindow(CorvelNativeWorkspaceModel& model, QWidget* window, std::function<void()> onClose,
                       CorvelHelperSetupServices& services, CorvelExternalHelperClient& client);
}  // namespace CorvelHelperSetupSheet
