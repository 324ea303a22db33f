#pragma once

// A feature controller's state set directly, as a test's starting point:
// the controllers change their state only through their own actions.
#include "CorvelCloudController.h"
#include "CorvelGitController.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelPackagesController.h"

#include <functional>

struct CorvelCloudControllerTestAccess {
    static void update(CorvelCloudController& controller, const std::function<void(CorvelWorkspaceCloudState&)>& change)
    {
        controller.update(change);
    }
};

struct CorvelGitControllerTestAccess {
    static void update(CorvelGitController& controller,
                       const std::function<void(CorvelWorkspaceVersionControlState&)>& change)
    {
        controller.update(change);
    }
};

struct CorvelPackagesControllerTestAccess {
    static void update(CorvelPackagesController& controller,
                       const std::function<void(CorvelWorkspacePackagesState&)>& change)
    {
        controller.update(change);
    }
};

inline void updateCloud(CorvelNativeWorkspaceModel& model, const std::function<void(CorvelWorkspaceCloudState&)>& change)
{
    CorvelCloudControllerTestAccess::update(model.cloud(), change);
}

inline void updatePackages(CorvelNativeWorkspaceModel& model,
                           const std::function<void(CorvelWorkspacePackagesState&)>& change)
{
    CorvelPackagesControllerTestAccess::update(model.packageManager(), change);
}

inline void updateGit(CorvelNativeWorkspaceModel& model,
                      const std::function<void(CorvelWorkspaceVersionControlState&)>& change)
{
    CorvelGitControllerTestAccess::update(model.git(), change);
}
