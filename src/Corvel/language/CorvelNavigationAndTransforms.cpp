/*
 * Fills the navigation and transform entries of the shared menu operations. Each entry receives
 * its workspace model when it is called and captures nothing, so one installation serves every
 * model and a repeated one merely assigns the same functions again.
 */
#include "CorvelNavigationAndTransforms.h"

#include "CorvelEditorTransforms.h"
#include "CorvelMenuOperations.h"
#include "CorvelNativeWorkspaceModel.h"

namespace CorvelNavigationAndTransforms {

void install()
{
    CorvelMenuOperations& operations = CorvelMenuOperations::installed();
    operations.navigateBack = [](CorvelNativeWorkspaceModel& model) { model.navigateBack(); };
    operations.navigateForward = [](CorvelNativeWorkspaceModel& model) { model.navigateForward(); };
    operations.goToDiagnostic = [](CorvelNativeWorkspaceModel& model, bool forward) { model.goToDiagnostic(forward); };
    operations.runRuffTransform = &CorvelEditorTransforms::runRuffTransform;
    operations.runExtractRefactoring = &CorvelEditorTransforms::runExtractRefactoring;
}

}  // namespace CorvelNavigationAndTransforms
