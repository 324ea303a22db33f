/*
 * Decides whether a project task can run and words the reason or the help text shown for it. Two
 * sources can supply a tool: the bundled toolchain, and the project's own tools as reported in the
 * snapshot when the helper is available. canRunProjectTask() looks at tools alone;
 * projectTaskHelp() also weighs running activities, the open project and the interpreter. A null
 * toolchain pointer stands for the application's own toolchain.
 */
#include "CorvelProjectTaskAvailability.h"

#include "CorvelProjectTaskValues.h"
#include "CorvelProjectToolStatusValues.h"
#include "CorvelShellArguments.h"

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

// Links a task to the bundled capability that can stand in for it; ruff maps to lint and mypy to
// typeCheck. The return after the switch covers a value outside the enum.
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
    // Comes before the helper test, so bundled Ruff is enough even when the project's tools were
    // not inspected or lack it.
    if (task == CorvelProjectTask::ruff && offers(toolchain, Capability::lint)) {
        return true;
    }
    if (!snapshot.helperAvailable) {
        return offers(toolchain, capability(task));
    }
    // These two do not depend on the inspected tools, so with the helper available they pass
    // before any inspection.
    if (task == CorvelProjectTask::compile || task == CorvelProjectTask::package) {
        return true;
    }
    const CorvelProjectToolStatus& tools = snapshot.projectToolStatus;
    // Until the inspection is done the flags below say nothing reliable, so the task counts as not
    // runnable.
    if (!tools.toolsInspected) {
        return false;
    }
    switch (task) {
    case CorvelProjectTask::test:
        return tools.pytestAvailable;
    case CorvelProjectTask::ruff:
        return tools.ruffAvailable;
    case CorvelProjectTask::mypy:
        return tools.mypyAvailable;
    case CorvelProjectTask::analyze:
        return tools.pyrightAvailable;
    // Already answered above; listed so that the switch names every task.
    case CorvelProjectTask::compile:
    case CorvelProjectTask::package:
        break;
    }
    return true;
}

// Without the helper only a custom interpreter blocks, and the other interpreter checks are
// skipped. With it, a warning is reported ahead of a missing .venv.
std::optional<QString> projectTaskInterpreterBlockReason(const CorvelProjectSnapshot& snapshot)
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

// The first matching obstacle is the whole answer, so the order sets the priority: running
// activities, then no open project, then a missing tool, then the interpreter. The title with its
// details is built only when none applies.
QString projectTaskHelp(const CorvelProjectSnapshot& snapshot, CorvelProjectTask task, const ActivityState& activity,
                        const CorvelBundledToolchain::Folder* toolchain)
{
    const QString title = CorvelProjectTaskValues::title(task);
    if (activity.runningProjectTask) {
        return CorvelProjectTaskValues::title(*activity.runningProjectTask) +
               (activity.isStoppingProjectTask ? QStringLiteral(" is stopping") : QStringLiteral(" is running"));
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
    if (!snapshot.projectPath) {
        return QStringLiteral("Open a project folder to run ") + title + QLatin1Char('.');
    }
    // Applies only without the helper. With it, a missing project tool does not end the function
    // here; the tool status may add its own line below.
    if (!snapshot.helperAvailable && !offers(toolchain, capability(task))) {
        return unavailableMessage(toolchain, capability(task));
    }
    if (const auto blocker = projectTaskInterpreterBlockReason(snapshot)) {
        return *blocker;
    }
    QStringList lines{title};
    // Follows the order in canRunProjectTask(): bundled Ruff is named first, even when the helper
    // is available.
    if (task == CorvelProjectTask::ruff && offers(toolchain, Capability::lint)) {
        lines.append(QStringLiteral("Uses the bundled Ruff checker."));
    } else if (!snapshot.helperAvailable) {
        lines.append(QStringLiteral("Uses the bundled offline IDE toolchain with embedded Python."));
    } else if (const auto text = CorvelProjectToolStatusValues::availabilityMessage(snapshot.projectToolStatus, task)) {
        lines.append(*text);
    }
    // A task with no saved arguments yields an empty list, and the line is left out.
    const QStringList arguments = snapshot.projectTaskArguments.value(corvelProjectTaskRawValue(task));
    if (!arguments.isEmpty()) {
        lines.append(QStringLiteral("Arguments: ") + quoteShellArguments(arguments));
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace CorvelProjectTaskAvailability
