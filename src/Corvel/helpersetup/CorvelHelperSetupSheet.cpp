/*
 * Builds the set-up sheet for a project window and hooks it into the view factories. install()
 * settles the shared services first and then registers a factory that hands over to
 * makeForWindow(). That function gathers what the model knows into one set of inputs, gives them
 * to a flow, and puts the view on top of that flow.
 */
#include "CorvelHelperSetupSheet.h"

#include "CorvelExternalHelperClient.h"
#include "CorvelHelperSetupController.h"
#include "CorvelHelperSetupSharedServices.h"
#include "CorvelHelperOnboardingView.h"
#include "CorvelHelperSetupFlow.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectStore.h"
#include "CorvelThemeManager.h"
#include "CorvelWorkspaceViewFactories.h"

QDialog* CorvelHelperSetupSheet::makeForWindow(CorvelNativeWorkspaceModel& model, QWidget* window,
                                               std::function<void()> onClose, CorvelHelperSetupServices& services,
                                               CorvelExternalHelperClient& client)
{
    const CorvelWorkspaceHelperState& helper = model.helper();
    CorvelHelperSetupFlow::Inputs inputs;
    inputs.projectURL = model.projectURL();
    inputs.projectStore = &model.projectStore();
    inputs.requiredVersion = model.helperSetup().state().requiredVersion;
    inputs.helperAvailable = helper.helperAvailable;
    inputs.helperVersion = helper.helperVersion;
    // The failure remembered for this project is read once, here, so the flow starts out knowing
    // how an earlier set-up ended.
    const CorvelHelperSetupFlow::StoredFailure failure = CorvelHelperSetupFlow::storedFailure(model.projectURL());
    inputs.setupFailed = failure.failed;
    inputs.operationError = failure.message;
    inputs.onClose = std::move(onClose);
    // The inputs are moved into the flow; `inputs` must not be read after this line.
    auto* flow = new CorvelHelperSetupFlow(std::move(inputs), services, client);
    return new CorvelHelperOnboardingView(flow, CorvelInk{CorvelThemeManager::shared().palette()}, window);
}

void CorvelHelperSetupSheet::install()
{
    // The application's update checks and installer download, unless
    // other services were installed first.
    if (!CorvelHelperSetupServices::shared()) {
        CorvelHelperSetupSharedServices::installShared();
    }
    CorvelWorkspaceViewFactories::installed().helperSetup =
        [](CorvelNativeWorkspaceModel& model, QWidget* window, std::function<void()> onClose) -> QDialog* {
        // Looked up at each opening, so services set later through setShared() serve the next
        // sheet. With none set there is no sheet, and the caller gets null.
        CorvelHelperSetupServices* services = CorvelHelperSetupServices::shared();
        if (!services) {
            return nullptr;
        }
        return makeForWindow(model, window, std::move(onClose), *services, CorvelExternalHelperClient::shared());
    };
}
