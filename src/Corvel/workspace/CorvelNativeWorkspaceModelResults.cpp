// The operations of the results dock's buttons: each hands its work to the
// subsystem that does it (project tasks, analysis); without that subsystem it
// does nothing.
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelNativeWorkspaceModel_p.h"
#include "CorvelHelperSetupController.h"
#include "CorvelTestingController.h"

void CorvelNativeWorkspaceModel::runProjectTask(CorvelProjectTask task)
{
    if (CorvelWorkspaceTests* runs = d->m_testing->runs(); runs && runs->runProjectTask(task)) {
        return;
    }
    if (d->m_analysis) {
        d->m_analysis->runProjectTask(task);
    }
}

void CorvelNativeWorkspaceModel::presentCloneRepository()
{
    // Cloning needs Corvel Helper: its set-up first.
    if (!d->m_helper.helperAvailable) {
        helperSetup().present();
    } else {
        updateProject([](CorvelWorkspaceProjectState& project) { project.cloneRepositoryPresented = true; });
    }
}

