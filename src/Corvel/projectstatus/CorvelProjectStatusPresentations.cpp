/*
 * Turns a project snapshot into the labels, symbols, tooltips and readiness values that describe a
 * project, and decides whether a run or task may start. The functions settle on one readiness or
 * block reason by testing conditions in priority order, and the label and help functions then word
 * that result. The presentation constructors make one pass over the snapshot, and
 * CorvelLanguageServerPresentation calls the namespace functions so that its texts agree with
 * them. No state is kept between calls, so a result describes the snapshot, flags and toolchain as
 * passed. runConfigurationBlockReason also reads the disk, so its answer can change while the
 * snapshot stays the same.
 */
#include "CorvelProjectStatusPresentations.h"

#include <QFileInfo>

#include "CorvelHelperStatusPresentation.h"
#include "CorvelProjectTaskAvailability.h"
#include "CorvelRunConfigurationValues.h"
#include "CorvelShellArguments.h"

namespace CorvelProjectSnapshotStatus {

namespace {

using Capability = CorvelBundledToolchain::ToolCapability;
using Readiness = CorvelProjectLanguageServerReadiness;

// A null folder is a valid argument and selects the static query of CorvelBundledToolchain.
// Callers here pass the pointer on unchanged, so a single answer never mixes two toolchains.
bool offersAnalysis(const CorvelBundledToolchain::Folder* toolchain)
{
    return toolchain ? toolchain->isAvailable(Capability::analyze) : CorvelBundledToolchain::isAvailable(Capability::analyze);
}

// Branches on the pointer just as offersAnalysis does, so the message comes from the same
// toolchain that was found unable to analyze.
QString analysisUnavailableMessage(const CorvelBundledToolchain::Folder* toolchain)
{
    return toolchain ? toolchain->unavailableMessage(Capability::analyze)
                     : CorvelBundledToolchain::unavailableMessage(Capability::analyze);
}

// The values are matched by position, so their order must follow ActivityState. Four of them are
// plain bools in a row, and swapping two would still compile.
CorvelProjectTaskAvailability::ActivityState activity(const RunningFlags& flags)
{
    return {flags.runningProjectTask, flags.isStoppingProjectTask, flags.isRunningRunConfiguration,
            flags.isCreatingVirtualEnvironment, flags.isInstallingProjectDependencies};
}

}  // namespace

// The first condition that matches wins, so the order of the tests is the priority of the answers.
// A project with the language server off and no folder open gives disabled, not noProject.
Readiness languageServerReadiness(const CorvelProjectSnapshot& snapshot, const CorvelBundledToolchain::Folder* toolchain)
{
    if (!snapshot.languageServerEnabled) {
        return Readiness::disabled;
    }
    if (!snapshot.projectPath) {
        return Readiness::noProject;
    }
    // With a helper the project's own interpreter and environment are judged; without one they are
    // not. An embedded-mode snapshot that has an interpreterWarning but no helper is still ready
    // if the toolchain can analyze.
    if (snapshot.helperAvailable) {
        if (snapshot.interpreterWarning) {
            return Readiness::interpreterIssue;
        }
        // Tested before the toolchain, so a missing .venv is reported even when the toolchain's
        // Pyright could answer. The other interpreter modes skip this test, whatever
        // virtualEnvironmentExists says.
        if (snapshot.interpreterMode == CorvelInterpreterMode::helperVirtualEnvironment && !snapshot.virtualEnvironmentExists) {
            return Readiness::virtualEnvironmentMissing;
        }
        // The editors and the saved-file analysis ask the toolchain's Pyright
        // whenever it is there; the project environment's counts only without it.
        if (offersAnalysis(toolchain)) {
            return Readiness::ready;
        }
        // pyrightAvailable says something only once the tools were inspected. Without this test an
        // environment that nobody has looked at yet would be reported as lacking Pyright.
        if (!snapshot.projectToolStatus.toolsInspected) {
            return Readiness::toolsNotInspected;
        }
        return snapshot.projectToolStatus.pyrightAvailable ? Readiness::ready : Readiness::pyrightMissing;
    }
    // No helper from here on. Custom mode stops here even if the toolchain offers analysis, while
    // embedded and helperVirtualEnvironment modes both go on to the toolchain test below, where
    // the state of the .venv plays no part.
    if (snapshot.interpreterMode == CorvelInterpreterMode::custom) {
        return Readiness::helperRequired;
    }
    return offersAnalysis(toolchain) ? Readiness::ready : Readiness::pyrightMissing;
}

// The switch has no default, which lets a compiler warn when a new readiness value gets no label.
// The empty string after it serves a value outside the enumerators.
QString readinessLabel(Readiness readiness)
{
    switch (readiness) {
    case Readiness::disabled:
        return QStringLiteral("Disabled");
    case Readiness::noProject:
        return QStringLiteral("No Project");
    case Readiness::helperRequired:
        return QStringLiteral("Needs Helper");
    case Readiness::interpreterIssue:
        return QStringLiteral("Interpreter issue");
    case Readiness::virtualEnvironmentMissing:
        return QStringLiteral("Needs .venv");
    case Readiness::toolsNotInspected:
        return QStringLiteral("Not inspected");
    case Readiness::pyrightMissing:
        return QStringLiteral("Needs Pyright");
    case Readiness::ready:
        return QStringLiteral("Pyright ready");
    }
    return QString();
}

// Builds the tooltip from general to specific: enabled state, interpreter, how analysis runs,
// advice for the readiness, then the Pyright config path if the snapshot has one. Two cases return
// early with a shorter text: a disabled server and no project.
QString languageServerHelp(const CorvelProjectSnapshot& snapshot, const CorvelBundledToolchain::Folder* toolchain)
{
    if (!snapshot.languageServerEnabled) {
        return QStringLiteral("Language server is disabled for this project. Enable it in Project Settings.");
    }
    // Computed with the caller's toolchain, so the advice below matches the label that
    // readinessLabel gives for the same arguments.
    const Readiness readiness = languageServerReadiness(snapshot, toolchain);
    QStringList lines{QStringLiteral("Language server is enabled for this project."),
                      QStringLiteral("Analysis interpreter: ") +
                          (snapshot.helperAvailable ? snapshot.interpreterPath : QStringLiteral("Bundled Python 3.11"))};
    // Returns after three lines, because the lines about the environment and the config below make
    // sense only for an open project.
    if (readiness == Readiness::noProject) {
        lines.append(QStringLiteral("Open a project folder to enable project language analysis."));
        return lines.join(QLatin1Char('\n'));
    }
    if (!snapshot.helperAvailable) {
        lines.append(QStringLiteral("Analysis uses the bundled fallback; project packages are not mixed with bundled packages."));
    } else {
        // How the analysis runs depends on the mode only while the helper is there; without it one
        // bundled fallback line serves the three modes, custom included.
        switch (snapshot.interpreterMode) {
        case CorvelInterpreterMode::embedded:
            lines.append(QStringLiteral("Analysis runs through the Helper-selected project environment."));
            break;
        case CorvelInterpreterMode::helperVirtualEnvironment:
            lines.append(QStringLiteral("Analysis follows the project .venv."));
            break;
        case CorvelInterpreterMode::custom:
            lines.append(QStringLiteral("Feature requests run through Corvel Helper using the configured custom interpreter."));
            lines.append(QStringLiteral("Tool readiness comes from the Helper package snapshot for that interpreter."));
            break;
        }
    }
    switch (readiness) {
    case Readiness::helperRequired:
        lines.append(QStringLiteral("Connect Corvel Helper to inspect and run the selected project Python environment."));
        break;
    case Readiness::interpreterIssue:
        lines.append(snapshot.interpreterWarning ? QStringLiteral("Interpreter issue: ") + *snapshot.interpreterWarning
                                                 : QStringLiteral("Interpreter issue."));
        break;
    case Readiness::virtualEnvironmentMissing:
        lines.append(QStringLiteral("Create the project .venv before using project language analysis."));
        break;
    case Readiness::toolsNotInspected:
        lines.append(QStringLiteral("Refresh Helper status to inspect Pyright readiness in the active project environment."));
        break;
    // This value has two sources. With a helper the project environment lacks Pyright and the user
    // can install it there; without one the toolchain cannot analyze, so its own message is shown.
    case Readiness::pyrightMissing:
        lines.append(snapshot.helperAvailable
                         ? QStringLiteral("Install pyright or basedpyright in the active project environment for project-aware analysis.")
                         : analysisUnavailableMessage(toolchain));
        break;
    case Readiness::ready:
        // ready is reached in three ways, and offersAnalysis is asked again to tell them apart:
        // helper plus toolchain Pyright, helper with Pyright from the project environment, and no
        // helper with the toolchain alone. The order matches languageServerReadiness, where the
        // toolchain goes before the project environment.
        if (snapshot.helperAvailable && offersAnalysis(toolchain)) {
            lines.append(QStringLiteral("The application's Pyright answers completion, definition, hover, references and rename, "
                                        "and checks saved Python files."));
            if (snapshot.interpreterMode != CorvelInterpreterMode::embedded) {
                lines.append(QStringLiteral("It resolves imports with the project interpreter."));
            }
        } else if (snapshot.helperAvailable) {
            lines.append(QStringLiteral("Pyright or BasedPyright is installed in the active project environment."));
            lines.append(QStringLiteral("Saved Python files are analyzed with the project interpreter."));
            lines.append(QStringLiteral(
                "Definition, hover, references, and rename requests use the active Helper-backed Pyright language server."));
        } else {
            lines.append(QStringLiteral("Helper is offline, so analysis uses the bundled Pyright toolchain with embedded Python."));
        }
        break;
    // Both values have already returned above, so nothing is added for them here.
    case Readiness::disabled:
    case Readiness::noProject:
        break;
    }
    if (snapshot.structure && snapshot.structure->pyrightConfigPath) {
        lines.append(QStringLiteral("Config: ") + *snapshot.structure->pyrightConfigPath);
    }
    return lines.join(QLatin1Char('\n'));
}

// Eight lines are present for each snapshot; terminal directory, structure, installed packages and
// last install follow only if the snapshot has them. The same toolchain goes to the readiness
// label and to the closing help text, so the two cannot disagree within one tooltip.
QString statusSummary(const CorvelProjectSnapshot& snapshot, const CorvelBundledToolchain::Folder* toolchain)
{
    const CorvelHelperStatusPresentation helper(snapshot);
    QStringList lines{
        QStringLiteral("Project: ") + snapshot.projectName,
        QStringLiteral("Health: ") + snapshot.health.summaryText(),
        QStringLiteral("Access: ") +
            CorvelProjectAccessPresentation(snapshot.projectName, snapshot.projectAccessStatus).overviewText,
        QStringLiteral("Interpreter: ") + CorvelProjectSnapshot::interpreterModeLabel(snapshot.interpreterMode),
        QStringLiteral("Python: ") + snapshot.pythonVersion,
        QStringLiteral("Language server: ") + readinessLabel(languageServerReadiness(snapshot, toolchain)),
        helper.statusStripText,
        QStringLiteral("Path: ") + snapshot.projectPath.value_or(QStringLiteral("No project selected")),
    };
    if (snapshot.terminalWorkingDirectoryPath) {
        lines.append(QStringLiteral("Terminal directory: ") + *snapshot.terminalWorkingDirectoryPath);
    }
    if (snapshot.structure) {
        lines.append(CorvelProjectSnapshot::structureSummaryLines(*snapshot.structure));
    }
    if (snapshot.dependencyStatus) {
        lines.append(QStringLiteral("Installed: ") + snapshot.dependencyStatus->installedSummary());
    }
    if (const auto line = snapshot.packageManagerState.lastInstallText()) {
        lines.append(*line);
    }
    lines.append(QStringLiteral("Package manager: ") + snapshot.packageManagerState.summaryText());
    lines.append(helper.help);
    lines.append(languageServerHelp(snapshot, toolchain));
    return lines.join(QLatin1Char('\n'));
}

// Returns the first obstacle found, and no value means that Run may start. The tests on flags and
// snapshot fields that come first avoid touching the disk while other work runs. The file tests
// hold only for the moment of the call, so a script deleted afterwards still has to be handled
// when the run starts.
std::optional<QString> runConfigurationBlockReason(const CorvelProjectSnapshot& snapshot, const RunningFlags& flags)
{
    // These first four tests cover the same flags as RunningFlags::anyWorkRunning, each with its
    // own wording. A new kind of work has to be added in both places, or tasks and Run would block
    // under different conditions.
    if (flags.isRunningRunConfiguration) {
        return QStringLiteral("Run configuration is already running.");
    }
    if (flags.runningProjectTask) {
        return QStringLiteral("Wait for the running project task to finish.");
    }
    if (flags.isCreatingVirtualEnvironment) {
        return QStringLiteral("Wait for project .venv creation before running the configuration.");
    }
    if (flags.isInstallingProjectDependencies) {
        return QStringLiteral("Wait for dependency installation before running the configuration.");
    }
    if (!snapshot.projectPath) {
        return QStringLiteral("Open a project folder to run a project configuration.");
    }
    if (!snapshot.selectedRunConfiguration) {
        return QStringLiteral("No project run configuration is selected.");
    }
    const CorvelRunConfiguration& configuration = *snapshot.selectedRunConfiguration;
    // Must come before the disk test, which dereferences scriptPath. A configuration with a
    // moduleName needs a script path too, since this test makes no exception for it.
    if (!configuration.scriptPath) {
        return QStringLiteral("The selected run configuration does not have a script target.");
    }
    if (!QFileInfo::exists(*configuration.scriptPath)) {
        return *configuration.scriptPath + QStringLiteral(" does not exist.");
    }
    if (configuration.moduleName && !snapshot.helperAvailable) {
        return QStringLiteral("Start Corvel Helper to run module-based configurations.");
    }
    // An unset working directory is accepted and passes. One that is set must be an existing
    // directory, so a path to a plain file is refused.
    if (configuration.workingDirectoryPath && !QFileInfo(*configuration.workingDirectoryPath).isDir()) {
        return *configuration.workingDirectoryPath + QStringLiteral(" is not a valid working directory.");
    }
    const bool custom = snapshot.interpreterMode == CorvelInterpreterMode::custom;
    // A warning blocks if the helper is available or the mode is custom; in embedded mode without
    // a helper it is passed over. It is tested before the missing helper, so custom mode with both
    // troubles reports the interpreter issue first.
    if (snapshot.interpreterWarning && (snapshot.helperAvailable || custom)) {
        return QStringLiteral("Fix the interpreter issue before running: ") + *snapshot.interpreterWarning;
    }
    if (custom && !snapshot.helperAvailable) {
        return QStringLiteral("Start Corvel Helper to run with the custom interpreter.");
    }
    // The .venv is required only while the helper is available. In helperVirtualEnvironment mode
    // without a helper this test is skipped, and a configuration that names no module is not
    // blocked.
    if (snapshot.interpreterMode == CorvelInterpreterMode::helperVirtualEnvironment && snapshot.helperAvailable &&
        !snapshot.virtualEnvironmentExists) {
        return QStringLiteral("Create the project .venv before running this configuration.");
    }
    return std::nullopt;
}

// The snapshot alone decides whether a download is offered; no value means there is no set-up step
// to show.
std::optional<CorvelProjectEnvironmentAction> helperSetupAction(const CorvelProjectSnapshot& snapshot)
{
    if (!snapshot.offersHelperDownload()) {
        return std::nullopt;
    }
    return CorvelProjectEnvironmentAction{CorvelProjectEnvironmentAction::Kind::downloadHelper};
}

// Every condition must hold, and they are evaluated left to right. Any running work disables every
// task: with only isInstallingProjectDependencies set, anyWorkRunning is true and the result is
// false. The stopping flags are not looked at, so a task being stopped blocks for as long as
// runningProjectTask stays set.
bool projectTaskEnabled(const CorvelProjectSnapshot& snapshot, CorvelProjectTask task, const RunningFlags& flags,
                        const CorvelBundledToolchain::Folder* toolchain)
{
    return CorvelProjectTaskAvailability::canRunProjectTask(snapshot, task, toolchain) && snapshot.projectPath &&
           !CorvelProjectTaskAvailability::projectTaskInterpreterBlockReason(snapshot) && !flags.anyWorkRunning();
}

// Takes the same arguments as projectTaskEnabled. Pass both functions the same values, or the
// tooltip may explain a state other than the one the menu item shows.
QString projectTaskHelp(const CorvelProjectSnapshot& snapshot, CorvelProjectTask task, const RunningFlags& flags,
                        const CorvelBundledToolchain::Folder* toolchain)
{
    return CorvelProjectTaskAvailability::projectTaskHelp(snapshot, task, activity(flags), toolchain);
}

}  // namespace CorvelProjectSnapshotStatus

// Works in three steps: the chain picks readiness and overviewText, the switch derives the strip
// and badge texts from that readiness, and the help lines are gathered from the snapshot.
// readiness must therefore be set before the switch.
CorvelInterpreterPresentation::CorvelInterpreterPresentation(const CorvelProjectSnapshot& snapshot)
{
    using R = CorvelProjectInterpreterReadiness;
    const QString mode = CorvelProjectSnapshot::interpreterModeLabel(snapshot.interpreterMode);
    const auto& requirement = snapshot.pythonRequirementStatus;
    bool warningLook = false;
    // A warning outranks the version requirement, so an interpreter that satisfies the requirement
    // but carries a warning is shown as an issue, not as ready.
    if (snapshot.interpreterWarning) {
        readiness = R::issue;
        overviewText = QStringLiteral("Interpreter issue");
        warningLook = true;
    } else if (requirement && requirement->matchesRequirement == true) {
        readiness = R::ready;
        overviewText = QStringLiteral("Ready");
    } else if (requirement && requirement->matchesRequirement == false) {
        readiness = R::pythonIncompatible;
        overviewText = QStringLiteral("Python incompatible");
        warningLook = true;
    } else if (requirement) {
        // Reached when a requirement exists but matchesRequirement equals neither true nor false,
        // meaning the check gave no verdict. The explicit comparisons above keep this third
        // outcome apart from a mismatch.
        readiness = R::pythonRequirementUnknown;
        overviewText = QStringLiteral("Python requirement not verified");
    } else {
        readiness = R::unverified;
        overviewText = QStringLiteral("Not verified");
    }
    // Only an issue or an incompatible Python gets the triangle. An unverified requirement keeps
    // the plain terminal symbol, as it is not known to be a problem.
    sidebarSystemImage = warningLook ? QStringLiteral("exclamationmark.triangle") : QStringLiteral("terminal");
    switch (readiness) {
    case R::issue:
        statusStripText = QStringLiteral("Interpreter: ") + mode + QStringLiteral(" Issue");
        sidebarBadgeText = mode + QStringLiteral(" Issue");
        break;
    case R::pythonIncompatible:
        statusStripText = QStringLiteral("Interpreter: Python incompatible");
        sidebarBadgeText = QStringLiteral("Python incompatible");
        break;
    // Only the strip hints at the open question, by the added "Check"; the badge shows the mode
    // alone, just as for a ready interpreter.
    case R::pythonRequirementUnknown:
        statusStripText = QStringLiteral("Interpreter: ") + mode + QStringLiteral(" Check");
        sidebarBadgeText = mode;
        break;
    case R::ready:
    case R::unverified:
        statusStripText = QStringLiteral("Interpreter: ") + mode;
        sidebarBadgeText = mode;
        break;
    }
    QStringList lines{QStringLiteral("Interpreter: ") + mode, QStringLiteral("Python: ") + snapshot.pythonVersion,
                      QStringLiteral("Executable: ") + snapshot.interpreterPath};
    if (snapshot.interpreterMode == CorvelInterpreterMode::custom) {
        lines.append(QStringLiteral("Runs through Corvel Helper."));
    }
    if (requirement) {
        // The details are joined with spaces into one line here, whereas
        // CorvelPythonVersionPresentation::help keeps them on separate lines.
        lines.append(requirement->detailLines(snapshot.pythonVersion).join(QLatin1Char(' ')));
    }
    if (snapshot.interpreterWarning) {
        lines.append(QStringLiteral("Issue: ") + *snapshot.interpreterWarning);
    }
    if (!snapshot.runEnvironmentVariables.isEmpty()) {
        lines.append(QStringLiteral("Run environment:\n") + formatEnvironmentText(snapshot.runEnvironmentVariables));
    }
    help = lines.join(QLatin1Char('\n'));
}

// readiness is set in the initializer list, and the body derives the texts from it. For ready,
// overviewText is "Pyright ready", statusStripText "LSP: Pyright ready", the badge "LSP Ready" and
// the symbol "checkmark.circle".
CorvelLanguageServerPresentation::CorvelLanguageServerPresentation(const CorvelProjectSnapshot& snapshot,
                                                                   const CorvelBundledToolchain::Folder* toolchain)
    : readiness(CorvelProjectSnapshotStatus::languageServerReadiness(snapshot, toolchain))
{
    using R = CorvelProjectLanguageServerReadiness;
    overviewText = CorvelProjectSnapshotStatus::readinessLabel(readiness);
    statusStripText = QStringLiteral("LSP: ") + overviewText;
    struct Badge {
        const char* text;
        const char* symbol;
    };
    // Starts with the face for a disabled server, which is why that case below only breaks. The
    // pointers refer to string literals, which live as long as the program, so reassigning badge
    // is no ownership matter.
    Badge badge{"LSP Off", "magnifyingglass"};
    switch (readiness) {
    case R::disabled:
        break;
    case R::noProject:
        badge = {"LSP No Project", "magnifyingglass"};
        break;
    case R::helperRequired:
        badge = {"LSP Helper", "exclamationmark.triangle"};
        break;
    case R::interpreterIssue:
        badge = {"LSP Issue", "exclamationmark.triangle"};
        break;
    case R::virtualEnvironmentMissing:
        badge = {"LSP .venv", "circle.dotted"};
        break;
    case R::toolsNotInspected:
        badge = {"LSP Inspect", "magnifyingglass"};
        break;
    case R::pyrightMissing:
        badge = {"LSP Pyright", "circle.dotted"};
        break;
    case R::ready:
        badge = {"LSP Ready", "checkmark.circle"};
        break;
    }
    // fromLatin1 suits the plain ASCII literals above. A badge text with characters beyond Latin-1
    // would need another conversion.
    sidebarBadgeText = QString::fromLatin1(badge.text);
    sidebarSystemImage = QString::fromLatin1(badge.symbol);
    // The same choice is made for the "Analysis interpreter" line in languageServerHelp. Change
    // both together, or the field and the tooltip would name different interpreters.
    analysisInterpreter = snapshot.helperAvailable ? snapshot.interpreterPath : QStringLiteral("Bundled Python 3.11");
    help = CorvelProjectSnapshotStatus::languageServerHelp(snapshot, toolchain);
}

// versionCheckText and versionCheckHelp are set together or not at all. They stay empty when no
// requirement is known and the mode is not custom, so readers must test them before use.
CorvelPythonVersionPresentation::CorvelPythonVersionPresentation(const CorvelProjectSnapshot& snapshot)
    : overviewText(snapshot.pythonVersion), requirementStatus(snapshot.pythonRequirementStatus)
{
    const bool custom = snapshot.interpreterMode == CorvelInterpreterMode::custom;
    // Whether the version was inspected is read from the text itself: a pythonVersion that starts
    // with "Custom Python" counts as not inspected. In custom mode "3.12.1" therefore gives "No
    // requirement" and "Inspected version: 3.12.1". Rewording that prefix where the snapshot is
    // filled would make an uninspected interpreter look inspected.
    const bool notInspected = snapshot.pythonVersion.startsWith(QStringLiteral("Custom Python"));
    if (requirementStatus) {
        // With a requirement the strip shows its summary in place of the bare version; the version
        // itself remains in overviewText.
        versionCheckText = requirementStatus->summary();
        statusStripText = QStringLiteral("Python: ") + *versionCheckText;
        versionCheckHelp = requirementStatus->detailLines(snapshot.pythonVersion).join(QLatin1Char(' '));
    } else {
        statusStripText = QStringLiteral("Python: ") + snapshot.pythonVersion;
        if (custom && notInspected) {
            versionCheckText = QStringLiteral("Not inspected");
            versionCheckHelp = QStringLiteral(
                "Custom Python runs through Corvel Helper. Corvel does not inspect its version before execution.");
        } else if (custom) {
            versionCheckText = QStringLiteral("No requirement");
            versionCheckHelp = QStringLiteral(
                "Custom Python version was inspected through Corvel Helper. No project Python requirement was declared.");
        }
    }
    // The tooltip is built apart from versionCheckHelp. Outside custom mode the requirement's
    // details replace the plain version line, while in custom mode they are added after the three
    // lines about the executable.
    QStringList lines;
    if (!custom) {
        if (requirementStatus) {
            lines = requirementStatus->detailLines(snapshot.pythonVersion);
        } else {
            lines.append(QStringLiteral("Active Python version: ") + snapshot.pythonVersion);
        }
    } else {
        lines.append(QStringLiteral("Custom interpreter executable: ") + snapshot.interpreterPath);
        lines.append(QStringLiteral("Runs through Corvel Helper."));
        lines.append(notInspected ? QStringLiteral("Corvel does not inspect this interpreter version before execution.")
                                  : QStringLiteral("Inspected version: ") + snapshot.pythonVersion);
        if (requirementStatus) {
            lines.append(requirementStatus->detailLines(snapshot.pythonVersion));
        }
    }
    help = lines.join(QLatin1Char('\n'));
}

// Has three outcomes: no project, no selected configuration, and a selected one. Each fills all
// nine fields before it ends, so a new field needs a value on all three paths or it stays empty on
// some.
CorvelRunConfigurationPresentation::CorvelRunConfigurationPresentation(const CorvelProjectSnapshot& snapshot,
                                                                       bool includesEnvironmentValues)
{
    const QString none = QStringLiteral("None");
    if (!snapshot.projectPath) {
        statusText = QStringLiteral("Run: No Project");
        name = QStringLiteral("No Project");
        source = QStringLiteral("No project");
        script = QStringLiteral("Open a project folder before selecting a run target.");
        workingDirectory = QStringLiteral("Project folder");
        terminalDirectory = snapshot.terminalWorkingDirectoryPath.value_or(QStringLiteral("Project folder"));
        arguments = environment = none;
        help = QStringLiteral("Open a project folder to enable project run configurations.");
        return;
    }
    const QString& projectPath = *snapshot.projectPath;
    // Set ahead of the next early return because both remaining outcomes share it. The fallback is
    // the project folder itself, not the configuration's working directory.
    terminalDirectory = snapshot.terminalWorkingDirectoryPath.value_or(projectPath);
    if (!snapshot.selectedRunConfiguration) {
        statusText = QStringLiteral("Run: Current Editor");
        name = QStringLiteral("Current Editor");
        source = QStringLiteral("Current editor");
        script = QStringLiteral("The active editor file will run.");
        workingDirectory = projectPath;
        arguments = environment = none;
        help = QStringLiteral(
            "No script has been selected and no project entry point was detected. The current editor file is used as the run target.");
        return;
    }
    const CorvelRunConfiguration& c = *snapshot.selectedRunConfiguration;
    statusText = QStringLiteral("Run: ") + CorvelRunConfigurationValues::displayName(c);
    name = c.name;
    source = snapshot.selectedRunConfigurationIsDetected ? QStringLiteral("Detected entry point")
                                                         : QStringLiteral("Saved configuration");
    // Falls back from the relative path to the full path and then to the name, so the row has a
    // source even for a configuration without a script. With no relative path and scriptPath
    // "/work/main.py", it shows "/work/main.py".
    script = c.scriptRelativePath.value_or(c.scriptPath.value_or(c.name));
    // Shown as configured, without looking at the disk; a directory that does not exist appears
    // here and is reported by runConfigurationBlockReason.
    workingDirectory = c.workingDirectoryPath.value_or(projectPath);
    const QStringList effective = CorvelRunConfigurationValues::effectiveArguments(c);
    arguments = effective.isEmpty() ? none : quoteShellArguments(effective);
    environment = c.environmentVariables.isEmpty() ? none : CorvelRunConfigurationValues::environmentSummary(c);
    // includesEnvironmentValues affects this text only. The environment field above is made from
    // environmentSummary whatever the caller asked for.
    help = CorvelRunConfigurationValues::executionDescription(c, snapshot.selectedRunConfigurationIsDetected, projectPath,
                                                              includesEnvironmentValues);
}

// Chooses one complete Row and then copies it into the fields, so readiness and its three texts
// cannot come from different cases.
CorvelVirtualEnvironmentPresentation::CorvelVirtualEnvironmentPresentation(const CorvelProjectSnapshot& snapshot)
{
    using R = CorvelProjectVirtualEnvironmentReadiness;
    struct Row {
        R readiness;
        const char* overview;
        const char* strip;
        QString help;
    };
    const Row row = [&]() -> Row {
        if (!snapshot.projectPath) {
            return {R::noProject, "No project", ".venv: No Project", QStringLiteral("Open a project folder to use a project .venv.")};
        }
        // Embedded and custom modes return here, before the helper and the .venv are considered,
        // because they do not use the project .venv. Only helperVirtualEnvironment mode breaks out
        // to the tests below.
        switch (snapshot.interpreterMode) {
        case CorvelInterpreterMode::embedded:
            return {R::embeddedRuntime, "Not used by embedded runtime", ".venv: Not Used",
                    QStringLiteral("Embedded mode uses the bundled runtime and does not use the project .venv.")};
        case CorvelInterpreterMode::custom:
            return {R::customInterpreter, "Not used by custom Python", "Env: Custom Python",
                    QStringLiteral("Custom interpreter mode runs through Corvel Helper using the selected Python executable, "
                                   "not the project .venv.")};
        case CorvelInterpreterMode::helperVirtualEnvironment:
            break;
        }
        // Comes before the existence test, so without a helper the answer is "Helper required"
        // even if virtualEnvironmentExists is true.
        if (!snapshot.helperAvailable) {
            return {R::helperRequired, "Helper required", ".venv: Helper Required",
                    QStringLiteral("Start Corvel Helper to inspect or create the project .venv.")};
        }
        // When ready, the tooltip is the path of the .venv, with a general sentence standing in if
        // the snapshot has no path.
        if (snapshot.virtualEnvironmentExists) {
            return {R::ready, "Ready", ".venv: Ready",
                    snapshot.virtualEnvironmentPath.value_or(QStringLiteral("Project .venv is available."))};
        }
        return {R::missing, "Missing", ".venv: Missing",
                QStringLiteral("Create the project .venv before running project tasks or installing project dependencies.")};
    }();
    readiness = row.readiness;
    overviewText = QString::fromLatin1(row.overview);
    statusStripText = QString::fromLatin1(row.strip);
    help = row.help;
}
