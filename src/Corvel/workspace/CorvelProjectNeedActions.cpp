/*
 * Turns a project need into the callbacks behind its card. The primary one sets about meeting the
 * need, while the secondary one checks again or opens the place where the user can see to it. Two
 * more tell whether the environment is being prepared and when that may have changed. They share a
 * guarded pointer to the model and do nothing once it is gone.
 */
#include "CorvelProjectNeedActions.h"

#include "CorvelHelperSetupController.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelPackagesController.h"
#include "CorvelProjectStore.h"

#include <QPointer>

CorvelProjectNeedActions corvelProjectNeedActions(CorvelNativeWorkspaceModel* model, const CorvelProjectNeed& need)
{
    const QPointer<CorvelNativeWorkspaceModel> held = model;
    CorvelProjectNeedActions actions;
    actions.primary = [held, need] {
        // Kept while its action runs: the card may go away with it.
        const QPointer<CorvelNativeWorkspaceModel> model = held;
        if (!model) {
            return;
        }
        switch (need.kind()) {
        case CorvelProjectNeed::Case::helper:
            model->helperSetup().present();
            break;
        case CorvelProjectNeed::Case::dependencies:
            model->installProjectDependencies();
            break;
        case CorvelProjectNeed::Case::tool: {
            // The pointer is used unchecked because the case label has already established the
            // kind.
            const auto* tool = need.as<CorvelProjectNeed::Tool>();
            model->installProjectTool(tool->package, tool->displayName);
            break;
        }
        case CorvelProjectNeed::Case::environment:
            // A custom interpreter is chosen in the settings, so they are opened instead of an
            // environment being prepared.
            if (model->projectStore().project.interpreterMode == CorvelInterpreterMode::custom) {
                model->presentProjectSettings();
            } else {
                model->prepareProjectEnvironment();
            }
            break;
        }
    };
    actions.secondary = [held, need] {
        const QPointer<CorvelNativeWorkspaceModel> model = held;
        if (!model) {
            return;
        }
        switch (need.kind()) {
        case CorvelProjectNeed::Case::helper:
            // Cleared before the refresh starts, so the earlier check no longer counts as done.
            model->updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperStatusChecked = false; });
            // Runs on by itself; the card shows no progress for it.
            model->refreshHelperStatus();
            break;
        case CorvelProjectNeed::Case::dependencies:
        case CorvelProjectNeed::Case::tool:
            model->dockResultsSurface(CorvelResultsSurface::packages);
            break;
        case CorvelProjectNeed::Case::environment:
            model->presentProjectSettings();
            break;
        }
    };
    actions.preparing = [held] { return held && held->packageManager().state().environmentPreparing; };
    actions.watch = [held](std::function<void()> changed) {
        if (!held) {
            // An empty connection, which tests as false and is harmless to disconnect.
            return QMetaObject::Connection();
        }
        // With the model as context object, Qt drops the connection when the model is destroyed.
        return QObject::connect(&held->packageManager(), &CorvelPackagesController::changed, held.data(),
                                std::move(changed));
    };
    return actions;
}
