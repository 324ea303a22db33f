#include "CorvelProjectTaskAvailability.h"

#include "CorvelProjectTaskValues.h"
#include "CorvelProjectToolStatusValues.h"

namespace CorvelProjectTaskAvailability {

namespace {

using Capability = CorvelBundledToolchain::ToolCapability;

bool offers(const CorvelBundledToolchain::Folder* toolchain, Capability capability)
{
    return toolchain ? toolchain->isAvailable(capability) : CorvelBundledToolchain::isAvailable(capability);
}

QString unavailableMessage(const CorvelBundledToolchain::Folder* toolchain, Capability capability)
{
    return toolchain ? toolchain->unavailableMessage(capability) : CorvelBundledToolchain::unavailableMessage(capability);
}

}  // namespace

Capability capability(CorvelProjectTask task)
{
    switch (task) {
    case CorvelProjectTask::compile:
        return Capability::compile;
    case CorvelProjectTask::test:
        return Capability::test;
    case CorvelProjectTask::ruff:
        return Capability::lint;
    case CorvelProjectTask::mypy:
        return Capability::typeCheck;
    case CorvelProjectTask::analyze:
        return Capability::analyze;
    case CorvelProjectTask::package:
        return Capability::packageBuild;
    }
    return Capability::compile;
}

bool canRunProjectTask(const CorvelProjectSnapshot& snapshot, CorvelProjectTask task,
                       const CorvelBundledToolchain::Folder* toolchain)
{
    if (task == CorvelProjectTask::ruff) {
        return offers(toolchain, Capability::lint);
    }
    if (!snapshot.helperAvailable) {
        return offers(toolchain, capability(task));
    }
    const CorvelProjectToolStatus& tools = snapshot.projectToolStatus;
    switch (task) {
    case CorvelProjectTask::compile:
    case CorvelProjectTask::package:
        return true;
    case CorvelProjectTask::test:
        return tools.toolsInspected && tools.pytestAvailable;
    case CorvelProjectTask::mypy:
        return tools.toolsInspected && tools.mypyAvailable;
    case CorvelProjectTask::analyze:
        return tools.toolsInspected && tools.pyrightAvailable;
    case CorvelProjectTask::ruff:
        break;
    }
    return false;
}

std::optional<QString> projectTaskBlocker(const CorvelProjectSnapshot& snapshot)
{
    if (!snapshot.helperAvailable) {
        if (snapshot.interpreterMode == CorvelInterpreterMode::custom) {
            return QStringLiteral("Start Corvel Helper to use the selected custom interpreter.");
        }
        return std::nullopt;
    }
    if (snapshot.interpreterWarning) {
        return QStringLiteral("Fix the interpreter issue before running project tasks: ") + *snapshot.interpreterWarning;
    }
    if (snapshot.interpreterMode == CorvelInterpreterMode::helperVirtualEnvironment && !snapshot.virtualEnvironmentExists) {
        return QStringLiteral("Create the project .venv before running project tasks.");
    }
    return std::nullopt;
}

QString projectTaskHelp(const CorvelProjectSnapshot& snapshot, CorvelProjectTask task, const ActivityState& activity,
                        const CorvelBundledToolchain::Folder* toolchain)
{
    const QString title = CorvelProjectTaskValues::title(task);
    if (!snapshot.projectPath) {
        return QStringLiteral("Open a project folder to run ") + title + QLatin1Char('.');
    }
    if (activity.runningProjectTask) {
        if (*activity.runningProjectTask == task) {
            return title + (activity.isStoppingProjectTask ? QStringLiteral(" is stopping.") : QStringLiteral(" is running."));
        }
        return QStringLiteral("Wait for ") + CorvelProjectTaskValues::title(*activity.runningProjectTask) +
               QStringLiteral(" to finish before running ") + title + QLatin1Char('.');
    }
    if (activity.isRunningRunConfiguration) {
        return QStringLiteral("Wait for the run configuration to finish before running ") + title + QLatin1Char('.');
    }
    if (activity.isCreatingVirtualEnvironment) {
        return QStringLiteral("Wait for project .venv creation before running ") + title + QLatin1Char('.');
    }
    if (activity.isInstallingProjectDependencies) {
        return QStringLiteral("Wait for dependency installation before running ") + title + QLatin1Char('.');
    }
    if (const auto blocker = projectTaskBlocker(snapshot)) {
        return *blocker;
    }
    if (!canRunProjectTask(snapshot, task, toolchain)) {
        if (task == CorvelProjectTask::ruff || !snapshot.helperAvailable) {
            return unavailableMessage(toolchain, capability(task));
        }
        return CorvelProjectToolStatusValues::availabilityMessage(snapshot.projectToolStatus, task)
            .value_or(title + QStringLiteral(" is unavailable."));
    }
    if (task == CorvelProjectTask::ruff) {
        return QStringLiteral("Uses the bundled Ruff checker.");
    }
    if (!snapshot.helperAvailable) {
        return QStringLiteral("Uses the bundled offline IDE toolchain with embedded Python.");
    }
    return CorvelProjectToolStatusValues::availabilityMessage(snapshot.projectToolStatus, task)
        .value_or(title + QStringLiteral(" runs in the project environment through Corvel Helper."));
}

}  // namespace CorvelProjectTaskAvailability
