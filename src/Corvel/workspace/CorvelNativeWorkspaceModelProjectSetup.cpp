#include "CorvelNativeWorkspaceModel.h"

// The project settings sheet and the environment set-up entry points.

void CorvelNativeWorkspaceModel::presentProjectSettings(CorvelProjectSettingsSection section)
{
    updateProject([section](CorvelWorkspaceProjectState& project) {
        project.projectSettingsInitialSection = section;
        project.projectSettingsSnapshot.reset();
        project.projectSettingsPresented = true;
    });
}

namespace {

// Whether a set-up may start now; without a ready helper the helper
// set-up opens instead.
bool mayStartSetUp(CorvelNativeWorkspaceModel& model)
{
    if (!model.helper().helperAvailable) {
        model.updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperSetupPresented = true; });
        return false;
    }
    return !model.packages().environmentPreparing && model.environmentSetup();
}

}  // namespace

void CorvelNativeWorkspaceModel::prepareProjectEnvironment()
{
    if (mayStartSetUp(*this)) {
        m_environmentSetup->prepareProjectEnvironment();
    }
}

void CorvelNativeWorkspaceModel::installProjectDependencies()
{
    if (mayStartSetUp(*this)) {
        m_environmentSetup->installProjectDependencies();
    }
}

void CorvelNativeWorkspaceModel::installProjectTool(const QString& package, const QString& displayName)
{
    if (mayStartSetUp(*this)) {
        m_environmentSetup->installProjectTool(package, displayName);
    }
}
