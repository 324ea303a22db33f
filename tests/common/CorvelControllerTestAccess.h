/*
 * Lets a test edit a controller's state through that controller's own `update`, in two layers. The
 * structs take a controller and hand it the caller's change function; the free functions below
 * take a whole workspace model, pick the controller from it and forward to the matching struct.
 * Nothing is stored here, so the effect lives entirely in the controller passed in. The coverage
 * revision is the exception to the path: it is written straight into a member.
 */
#pragma once

// A feature controller's state set directly, as a test's starting point:
// the controllers change their state only through their own actions.
#include "CorvelCloudController.h"
#include "CorvelDebugController.h"
#include "CorvelGitController.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelPackagesController.h"
#include "CorvelProjectSetupController.h"
#include "CorvelRunController.h"
#include "CorvelTerminalController.h"
#include "CorvelTestingController.h"

#include <functional>

struct CorvelCloudControllerTestAccess {
    static void update(CorvelCloudController& controller, const std::function<void(CorvelWorkspaceCloudState&)>& change)
    {
        // The change receives the state by mutable reference and returns nothing, so a test
        // assigns fields in place instead of building a whole state.
        controller.update(change);
    }
};

struct CorvelDebugControllerTestAccess {
    static void update(CorvelDebugController& controller, const std::function<void(CorvelWorkspaceDebugState&)>& change)
    {
        controller.update(change);
    }
};

// The state type is named after version control while the controller is named after Git; a change
// function has to take the former.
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

struct CorvelRunControllerTestAccess {
    static void update(CorvelRunController& controller, const std::function<void(CorvelWorkspaceRunState&)>& change)
    {
        controller.update(change);
    }
};

// Project settings are held by the setup controller, so this pair of names differs too.
struct CorvelProjectSetupControllerTestAccess {
    static void update(CorvelProjectSetupController& controller,
                       const std::function<void(CorvelProjectSettingsState&)>& change)
    {
        controller.update(change);
    }
};

struct CorvelTerminalControllerTestAccess {
    static void update(CorvelTerminalController& controller,
                       const std::function<void(CorvelWorkspaceTerminalState&)>& change)
    {
        controller.update(change);
    }
};

struct CorvelTestingControllerTestAccess {
    static void update(CorvelTestingController& controller,
                       const std::function<void(CorvelWorkspaceTestingState&)>& change)
    {
        controller.update(change);
    }
    // The editor revision the shown coverage belongs to.
    static void setCoverageEditorRevision(CorvelTestingController& controller, std::optional<int> revision)
    {
        // The revision is a member of the controller and not part of the testing state, so a
        // change passed to `update` cannot reach it and `update` does not run here. Passing
        // `std::nullopt` leaves no revision recorded.
        controller.m_coverageEditorRevision = revision;
    }
};

// Inline because this header may be included by several test sources of one program, which would
// otherwise define the function more than once.
inline void updateCloud(CorvelNativeWorkspaceModel& model, const std::function<void(CorvelWorkspaceCloudState&)>& change)
{
    CorvelCloudControllerTestAccess::update(model.cloud(), change);
}

inline void updatePackages(CorvelNativeWorkspaceModel& model,
                           const std::function<void(CorvelWorkspacePackagesState&)>& change)
{
    CorvelPackagesControllerTestAccess::update(model.packageManager(), change);
}

// Reaches the controller behind `model.runs()`, the one whose `state()` the menu test reads for
// output and the running flag.
inline void updateRun(CorvelNativeWorkspaceModel& model, const std::function<void(CorvelWorkspaceRunState&)>& change)
{
    CorvelRunControllerTestAccess::update(model.runs(), change);
}

inline void updateProjectSettings(CorvelNativeWorkspaceModel& model,
                                  const std::function<void(CorvelProjectSettingsState&)>& change)
{
    CorvelProjectSetupControllerTestAccess::update(model.projectSetup(), change);
}

// Covers the testing state only; a test that also needs the coverage revision calls
// `setCoverageEditorRevision` with `model.testing()`.
inline void updateTesting(CorvelNativeWorkspaceModel& model,
                          const std::function<void(CorvelWorkspaceTestingState&)>& change)
{
    CorvelTestingControllerTestAccess::update(model.testing(), change);
}

inline void updateGit(CorvelNativeWorkspaceModel& model,
                      const std::function<void(CorvelWorkspaceVersionControlState&)>& change)
{
    CorvelGitControllerTestAccess::update(model.git(), change);
}

inline void updateDebugging(CorvelNativeWorkspaceModel& model,
                            const std::function<void(CorvelWorkspaceDebugState&)>& change)
{
    CorvelDebugControllerTestAccess::update(model.debugging(), change);
}

// The model is taken by non-const reference, as in the other helpers, because the controller it
// returns is about to be changed.
inline void updateTerminals(CorvelNativeWorkspaceModel& model,
                            const std::function<void(CorvelWorkspaceTerminalState&)>& change)
{
    CorvelTerminalControllerTestAccess::update(model.terminals(), change);
}
