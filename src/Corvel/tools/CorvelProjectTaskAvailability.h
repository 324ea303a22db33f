#pragma once

#include <QString>

#include <optional>

#include "CorvelBundledToolchain.h"
#include "CorvelProjectSnapshot.h"
#include "CorvelProjectTask.h"

// Whether and why a project's task buttons may run: the snapshot's task
// questions, answered with the toolchain's capabilities. `toolchain` is the
// application's toolchain unless one is given.
namespace CorvelProjectTaskAvailability {

// The task's tool is there: ruff whenever the toolchain lints; without the
// helper each task needs its toolchain capability; with it compile and
// package always run and the others need the inspected environment to hold
// their tool.
bool canRunProjectTask(const CorvelProjectSnapshot& snapshot, CorvelProjectTask task,
                       const CorvelBundledToolchain::Folder* toolchain = nullptr);

// The interpreter reason that keeps every task from running, or none.
std::optional<QString> projectTaskInterpreterBlockReason(const CorvelProjectSnapshot& snapshot);

// The help of a task button: why it is disabled, or what it will use.
struct ActivityState {
    std::optional<CorvelProjectTask> runningProjectTask;
    bool isStoppingProjectTask = false;
    bool isRunningRunConfiguration = false;
    bool isCreatingVirtualEnvironment = false;
    bool isInstallingProjectDependencies = false;
};
QString projectTaskHelp(const CorvelProjectSnapshot& snapshot, CorvelProjectTask task, const ActivityState& activity,
                        const CorvelBundledToolchain::Folder* toolchain = nullptr);

// The toolchain capability a task needs on the application's own route.
CorvelBundledToolchain::ToolCapability capability(CorvelProjectTask task);

}  // namespace CorvelProjectTaskAvailability
