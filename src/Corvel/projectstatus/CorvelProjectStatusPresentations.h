#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "CorvelBundledToolchain.h"
#include "CorvelProjectSnapshot.h"
#include "CorvelProjectTask.h"

// What the status strip, its menus and the project overview say about a
// snapshot. Answers that depend on the application's own toolchain ask
// `toolchain`, or the installed one when none is given.
namespace CorvelProjectSnapshotStatus {

CorvelProjectLanguageServerReadiness languageServerReadiness(const CorvelProjectSnapshot& snapshot,
                                                             const CorvelBundledToolchain::Folder* toolchain = nullptr);
// "Disabled", "No Project", ..., "Pyright ready".
QString readinessLabel(CorvelProjectLanguageServerReadiness readiness);
QString languageServerHelp(const CorvelProjectSnapshot& snapshot, const CorvelBundledToolchain::Folder* toolchain = nullptr);
// The project item's tooltip: project, health, interpreter, helper,
// structure, packages and language server, one fact per line.
QString statusSummary(const CorvelProjectSnapshot& snapshot, const CorvelBundledToolchain::Folder* toolchain = nullptr);

// The running flags a window keeps beside its snapshot.
struct RunningFlags {
    bool isCreatingVirtualEnvironment = false;
    bool isInstallingProjectDependencies = false;
    bool isRunningRunConfiguration = false;
    bool isStoppingRunConfiguration = false;
    std::optional<CorvelProjectTask> runningProjectTask;
    bool isStoppingProjectTask = false;

    bool anyWorkRunning() const
    {
        return isCreatingVirtualEnvironment || isInstallingProjectDependencies || isRunningRunConfiguration ||
               runningProjectTask.has_value();
    }
    bool operator==(const RunningFlags&) const = default;
};

// Why Run cannot start now, or none. Looks at the disk for the script and
// the working directory.
std::optional<QString> runConfigurationBlockReason(const CorvelProjectSnapshot& snapshot, const RunningFlags& flags);

// The one set-up step offered for a missing helper.
std::optional<CorvelProjectEnvironmentAction> helperSetupAction(const CorvelProjectSnapshot& snapshot);

// A task menu item is enabled: the tool is there, a project folder, no
// interpreter block and nothing else running.
bool projectTaskEnabled(const CorvelProjectSnapshot& snapshot, CorvelProjectTask task, const RunningFlags& flags,
                        const CorvelBundledToolchain::Folder* toolchain = nullptr);
QString projectTaskHelp(const CorvelProjectSnapshot& snapshot, CorvelProjectTask task, const RunningFlags& flags,
                        const CorvelBundledToolchain::Folder* toolchain = nullptr);

}  // namespace CorvelProjectSnapshotStatus

struct CorvelInterpreterPresentation {
    QString overviewText;
    QString statusStripText;
    QString sidebarBadgeText;
    QString sidebarSystemImage;
    QString help;
    CorvelProjectInterpreterReadiness readiness = CorvelProjectInterpreterReadiness::unverified;

    explicit CorvelInterpreterPresentation(const CorvelProjectSnapshot& snapshot);
};

struct CorvelLanguageServerPresentation {
    QString overviewText;
    QString statusStripText;
    QString sidebarBadgeText;
    QString sidebarSystemImage;
    QString analysisInterpreter;
    QString help;
    CorvelProjectLanguageServerReadiness readiness = CorvelProjectLanguageServerReadiness::disabled;

    explicit CorvelLanguageServerPresentation(const CorvelProjectSnapshot& snapshot,
                                              const CorvelBundledToolchain::Folder* toolchain = nullptr);
};

struct CorvelPythonVersionPresentation {
    QString overviewText;
    QString statusStripText;
    std::optional<QString> versionCheckText;
    std::optional<QString> versionCheckHelp;
    QString help;
    std::optional<CorvelPythonRequirementStatus> requirementStatus;

    explicit CorvelPythonVersionPresentation(const CorvelProjectSnapshot& snapshot);
};

struct CorvelRunConfigurationPresentation {
    QString statusText;
    QString name;
    QString source;
    QString script;
    QString workingDirectory;
    QString terminalDirectory;
    QString arguments;
    QString environment;
    QString help;

    CorvelRunConfigurationPresentation(const CorvelProjectSnapshot& snapshot, bool includesEnvironmentValues);
};

struct CorvelVirtualEnvironmentPresentation {
    QString overviewText;
    QString statusStripText;
    QString help;
    CorvelProjectVirtualEnvironmentReadiness readiness = CorvelProjectVirtualEnvironmentReadiness::noProject;

    explicit CorvelVirtualEnvironmentPresentation(const CorvelProjectSnapshot& snapshot);
};
