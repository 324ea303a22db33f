/*
 * Turns a set-up state into the texts, symbols and buttons the sheet draws, without changing the
 * state or keeping anything between calls. The derived predicates of the state come first in the
 * logic: they compare versions and combine flags, and the rest of the code branches on them.
 * make() fills the header and the Helper step, adds the project steps when there is a project, and
 * leaves the footer's main button to choosePrimaryAction(). Many branches are ordered and the
 * first match wins, so moving one changes what the user sees. Fields that no branch sets keep the
 * defaults of the content struct.
 */
#include "CorvelHelperSetupState.h"

#include "CorvelHelperManagementRecords.h"

#include <QSet>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

using Content = CorvelHelperSetupSheetContent;
using Colour = Content::Colour;

// An equal version passes: "0.3.0" is at least "0.3.0".
bool atLeast(const QString& version, const QString& minimum)
{
    return CorvelHelperRecords::compareHelperVersions(version, minimum) >= 0;
}

// Expects the situation that helperSituation() found for this same state; the too-old texts rely
// on a required version being there. `missing` leaves the switch and gets the general download
// text at the end.
QString helperStepDetail(const CorvelHelperSetupState& state, Content::HelperSituation situation)
{
    using Situation = Content::HelperSituation;
    // Shared beginning of both too-old texts, each of which goes on with " or later". With version
    // 0.2.1, no capability and a requirement of 0.3.0 it reads "Helper 0.2.1 is running, but this
    // feature requires version 0.3.0".
    const QString tooOld = u"Helper "_s + state.helperVersion.value_or(u"an older version"_s) + u" is running, but "_s +
                           state.requiredCapability.value_or(u"this feature"_s) + u" requires version "_s +
                           state.requiredVersion.value_or(QString());
    switch (situation) {
    case Situation::verifiedDownloadReady:
        return u"The verified download is ready. Open the verified Helper installer to continue."_s;
    case Situation::waitingForHelper:
        return u"Complete the installation in the Helper installer, then return here and choose Check Again."_s;
    case Situation::tooOldUpdateAvailable:
        return tooOld + u" or later. Download the stable update, run the installer, then click Check Again."_s;
    case Situation::tooOldNoStableUpdate:
        return tooOld + u" or later. That version has not reached the stable channel yet."_s;
    case Situation::installedAndReady: {
        QString release;
        if (!state.latestRelease) {
            release = state.releaseFailure.isEmpty()
                          ? u"Release information is temporarily unavailable."_s
                          : u"Release information is unavailable: "_s + state.releaseFailure;
        } else if (!state.helperSupportsTerminal() && !state.isHelperUpdateAvailable()) {
            // Said when waiting is all the user can do: the Helper is below 0.3.0, or its version
            // is unknown, and the stable channel has nothing newer. With Helper 0.2.5 and stable
            // 0.3.1 the next branch announces the update instead.
            release = u"Terminal requires Helper 0.3 or later. The stable channel currently provides version "_s +
                      state.latestRelease->version + u'.';
        } else if (state.isHelperUpdateAvailable()) {
            release = u"Version "_s + state.latestRelease->version + u" is available."_s;
        } else {
            release = u"Version "_s + state.latestRelease->version + u" is up to date."_s;
        }
        return u"The Helper is installed and ready. "_s + release;
    }
    case Situation::notVerified:
        return u"The Helper could not be verified. Download and install it again, then return here and "
               u"click Check Again."_s;
    case Situation::missing:
        break;
    }
    return u"Choose where to save the Helper package. Corvel verifies it and starts the Helper installer; "
           u"complete it, then return here and click Check Again."_s;
}

// Picks the first rule that matches. A verified package on disk comes before the Helper's own
// condition, so the step talks about the installer even while a Helper is running.
Content::HelperSituation helperSituation(const CorvelHelperSetupState& state)
{
    using Situation = Content::HelperSituation;
    if (state.verifiedInstallerReady) {
        return state.installer.hasOpenedInstaller ? Situation::waitingForHelper : Situation::verifiedDownloadReady;
    }
    // A running Helper whose version is unknown counts as too old once a version is required.
    // Without a requirement this branch is not reached, as helperMeetsRequiredVersion() is then
    // true.
    if (state.helperAvailable && !state.helperMeetsRequiredVersion() && state.requiredVersion) {
        return state.stableReleaseSatisfiesRequirement() ? Situation::tooOldUpdateAvailable
                                                         : Situation::tooOldNoStableUpdate;
    }
    if (state.helperAvailable) {
        return Situation::installedAndReady;
    }
    // Matches a definite "false" only. While the verification is undetermined the optional is
    // empty, the comparison fails, and the Helper is reported as missing.
    if (state.helperVerified == false) {
        return Situation::notVerified;
    }
    return Situation::missing;
}

// The installer button's label by its own rules.
QString installerLabel(const CorvelHelperSetupState& state)
{
    if (state.verifiedInstallerReady) {
        return state.installer.hasOpenedInstaller ? u"Open Installer Again"_s : u"Open Downloaded Installer"_s;
    }
    // A newer release turns the label into an update only while a Helper is available.
    if (!state.helperMeetsRequiredVersion() || (state.helperAvailable && state.isHelperUpdateAvailable())) {
        return u"Update Helper"_s;
    }
    return u"Download Helper"_s;
}

QString installerHelp(const CorvelHelperSetupState& state)
{
    if (state.verifiedInstallerReady) {
        return state.installer.hasOpenedInstaller ? u"Open the verified Helper installer again."_s
                                                  : u"Open the verified Helper installer; it installs Corvel Helper for your user."_s;
    }
    // Without a release setInstallerButton() leaves the button disabled, so the help text explains
    // why.
    if (!state.latestRelease) {
        return state.releaseFailure.isEmpty() ? u"Verified Helper release information is temporarily unavailable."_s
                                              : u"Verified Helper release information is unavailable: "_s + state.releaseFailure;
    }
    return u"Choose where to save, verify, and open the optional Helper installer."_s;
}

// `fixedLabel` replaces the label alone. The symbol and the help still follow the download, so
// they change once a verified package is ready even under a fixed label.
void setInstallerButton(Content& content, const CorvelHelperSetupState& state, std::optional<QString> fixedLabel)
{
    content.primaryAction = Content::PrimaryAction::installerButton;
    content.primaryLabel = fixedLabel.value_or(installerLabel(state));
    content.primarySymbol = state.verifiedInstallerReady ? u"shippingbox"_s : u"arrow.down.circle"_s;
    content.primaryHelp = installerHelp(state);
    content.primaryEnabled = !state.isBusy() && state.latestRelease.has_value();
}

// Expects freshly made content: paths that return early or find no action rely on the defaults,
// which are no button, no label and not enabled.
void choosePrimaryAction(Content& content, const CorvelHelperSetupState& state)
{
    const bool meets = state.helperMeetsRequiredVersion();
    if (!state.projectURL) {
        // Without a project the Helper is the sheet's whole subject, so a current Helper that
        // meets the requirement leaves nothing to offer.
        if (state.helperAvailable && !state.isHelperUpdateAvailable() && meets) {
            return;
        }
        // If the stable release is too old for the requirement, downloading it would not help, and
        // the footer stays without a main button.
        if (state.stableReleaseSatisfiesRequirement()) {
            setInstallerButton(content, state, std::nullopt);
        }
        return;
    }
    // Done is enabled without asking isBusy(), so it stays usable during an uninstall or a
    // download. A running check takes it away, because dependenciesReady() is then false.
    if (state.isSetupComplete()) {
        content.primaryAction = Content::PrimaryAction::done;
        content.primaryLabel = u"Done"_s;
        content.primaryEnabled = true;
    } else if (meets && state.helperAvailable) {
        // A sufficient Helper goes straight to the project, even with an update on offer: Helper
        // 0.3.0, requirement 0.3.0 and stable 0.4.0 give this button, not the installer's.
        content.primaryAction = Content::PrimaryAction::projectButton;
        content.primaryLabel =
            state.projectEnvironmentExists == true ? u"Install Dependencies"_s : u"Create .venv & Install"_s;
        content.primarySymbol = u"hammer"_s;
        content.primaryEnabled = !state.isBusy();
    } else if (meets) {
        setInstallerButton(content, state, std::nullopt);
    } else if (state.stableReleaseSatisfiesRequirement()) {
        setInstallerButton(content, state, u"Update Helper"_s);
    } else {
        // `primaryEnabled` keeps its default of false, so this label cannot be clicked.
        content.primaryAction = Content::PrimaryAction::stableUpdatePending;
        content.primaryLabel = u"Stable update pending"_s;
    }
}

// Called with a project only; otherwise both steps and the banner keep their defaults.
void fillProjectSteps(Content& content, const CorvelHelperSetupState& state)
{
    content.hasProjectSteps = true;
    // An undetermined environment is shown as not yet created.
    const bool environment = state.projectEnvironmentExists == true;
    // Filled by position, so the values must stay in the member order of Step: number, done,
    // title, detail, tag.
    content.environmentStep = {2, environment, u"Create the project .venv"_s,
                               environment ? u"A working .venv exists inside this project and keeps its packages isolated."_s
                                           : u"Corvel will create a private .venv inside this project. This does not "
                                             u"modify the system Python installation."_s,
                               environment ? Content::Tag{u"Created"_s, Colour::green, true}
                                           : Content::Tag{state.helperAvailable ? u"Created during setup"_s
                                                                                : u"Waiting for Helper"_s,
                                                          Colour::secondary, false}};

    const bool ready = state.dependenciesReady();
    Content::Step& dependencies = content.dependenciesStep;
    dependencies.number = 3;
    dependencies.done = ready;
    dependencies.title = u"Install project dependencies"_s;
    // The order decides which text wins: known missing editor tools come before anything about the
    // packages. While the tools are undetermined, the text falls through to the dependency counts.
    if (state.editorToolsReady == false) {
        dependencies.detail = u"Editor tools are not installed in this environment. Run setup again."_s;
    } else if (state.declaredDependencyCount < 1) {
        dependencies.detail = u"This project does not declare additional dependencies."_s;
    } else if (!state.dependencyStatus) {
        dependencies.detail = u"Corvel will inspect and install the packages declared by this project."_s;
    } else if (state.dependencyStatus->missingDependencies.isEmpty()) {
        dependencies.detail = u"All %1 declared dependencies are installed."_s.arg(state.dependencyStatus->declaredCount);
    } else {
        dependencies.detail = u"Missing: "_s + state.dependencyStatus->missingDependencySummary() +
                              u". Installation can take several minutes for large packages such as PyTorch."_s;
    }
    // The tag and the detail can differ. During a check `ready` is false, so five installed
    // packages of five show an orange "5/5" beside a text saying that all are installed. With no
    // status yet there is no tag.
    if (ready) {
        dependencies.tag = Content::Tag{u"Installed"_s, Colour::green, true};
    } else if (state.dependencyStatus) {
        dependencies.tag = Content::Tag{
            u"%1/%2"_s.arg(state.dependencyStatus->installedCount).arg(state.dependencyStatus->declaredCount),
            Colour::orange, true};
    }

    // Completion requires that no failure is recorded, so the two banners never compete. With
    // neither, the banner stays `none`.
    if (state.isSetupComplete()) {
        content.banner = Content::Banner::environmentReady;
    } else if (state.setupFailed) {
        content.banner = Content::Banner::previousSetupFailed;
    }
}

}  // namespace

// With nothing required this is true even if no Helper is there, which is why callers also test
// `helperAvailable`. With a requirement, an unknown version does not meet it.
bool CorvelHelperSetupState::helperMeetsRequiredVersion() const
{
    if (!requiredVersion) {
        return true;
    }
    return helperVersion && atLeast(*helperVersion, *requiredVersion);
}

// True without a requirement even when no release is known. The installer button may then appear,
// but setInstallerButton() keeps it disabled.
bool CorvelHelperSetupState::stableReleaseSatisfiesRequirement() const
{
    if (!requiredVersion) {
        return true;
    }
    return latestRelease && atLeast(latestRelease->version, *requiredVersion);
}

// False while no release is known, so a failed or pending release check never offers an update.
bool CorvelHelperSetupState::isHelperUpdateAvailable() const
{
    return latestRelease && latestRelease->isNewer(helperVersion);
}

// A fixed minimum, independent of `requiredVersion`; an unknown version counts as unsupported.
bool CorvelHelperSetupState::helperSupportsTerminal() const
{
    return helperVersion && atLeast(*helperVersion, u"0.3.0"_s);
}

// A running check withdraws readiness, and through isSetupComplete() the green header and the Done
// button too. Editor tools must be known to be present; an undetermined value is not enough. A
// project that declares no dependencies needs no dependency status.
bool CorvelHelperSetupState::dependenciesReady() const
{
    return !isChecking && editorToolsReady == true &&
           (declaredDependencyCount < 1 || (dependencyStatus && dependencyStatus->missingDependencies.isEmpty()));
}

// A recorded failure keeps the set-up incomplete even when the environment and all packages are in
// place, so the project button stays available for another run.
bool CorvelHelperSetupState::isSetupComplete() const
{
    return projectURL && helperAvailable && helperMeetsRequiredVersion() && projectEnvironmentExists == true &&
           dependenciesReady() && !setupFailed;
}

// Any one operation blocks the rest: the sheet's check, uninstall, project and installer buttons
// are disabled while this is true.
bool CorvelHelperSetupState::isBusy() const
{
    return isChecking || isPreparingProject || isUninstalling || installer.isBusy;
}

// Compares whole names, so the list must hold bare ones: "PyTest" matches, "pytest==8" does not.
// One of the two type checkers is enough.
bool CorvelHelperSetupState::hasEditorTools(const QStringList& installedPackages)
{
    QSet<QString> names;
    for (const QString& name : installedPackages) {
        names.insert(name.toLower().replace(u'_', u'-'));
    }
    return names.contains(u"pytest"_s) && names.contains(u"coverage"_s) &&
           (names.contains(u"pyright"_s) || names.contains(u"basedpyright"_s));
}

// Built on the first call and kept until the program ends, so the returned reference stays valid.
const QList<CorvelHelperSetupSheetContent::Feature>& CorvelHelperSetupSheetContent::features()
{
    static const QList<Feature> rows{
        {u"folder.badge.gearshape"_s, u"A separate environment for each project"_s,
         u"Creates a .venv for Debug and project tools. Run keeps its selected interpreter."_s},
        {u"tray.and.arrow.down"_s, u"More Python packages"_s,
         u"Installs packages with pip into the project's own environment."_s},
        {u"terminal"_s, u"External Python and Project Terminal"_s,
         u"Uses an available system Python or a custom Python you select, and provides a project terminal."_s}};
    return rows;
}

// Depends on the state alone, and equal states give equal contents. The Helper step is worked out
// with or without a project.
CorvelHelperSetupSheetContent CorvelHelperSetupSheetContent::make(const CorvelHelperSetupState& state)
{
    Content content;
    const bool busy = state.isBusy();
    const bool complete = state.isSetupComplete();

    content.headerSymbol = state.projectURL ? u"wand.and.stars"_s : u"shippingbox.and.arrow.backward"_s;
    content.headerColour = complete ? Colour::green : Colour::blue;
    content.title = state.requiredCapability ? u"Enable "_s + *state.requiredCapability : u"Add Full Project Support"_s;
    // A required version without a capability does not show in the subtitle, which then depends on
    // the project alone.
    if (state.requiredCapability && state.requiredVersion) {
        content.subtitle =
            *state.requiredCapability + u" needs the optional Helper "_s + *state.requiredVersion + u" or later"_s;
    } else if (state.requiredCapability) {
        content.subtitle = *state.requiredCapability + u" needs the optional Helper; built-in Python remains available"_s;
    } else if (!state.projectURL) {
        content.subtitle = u"Optional features for larger projects; built-in Python remains available"_s;
    } else {
        // A directory URL may end in a slash, and the last section would then be empty. Stripped,
        // "/work/demo/" becomes "/work/demo" and yields "demo".
        const QString path = state.projectURL->adjusted(QUrl::StripTrailingSlash).path();
        content.subtitle = u"Optional setup for "_s + path.section(u'/', -1) + u"; built-in Python remains available"_s;
    }
    content.busy = busy;

    // Step 1.
    const bool meets = state.helperMeetsRequiredVersion();
    content.situation = helperSituation(state);
    content.helperStep.number = 1;
    content.helperStep.done = state.helperAvailable && meets;
    content.helperStep.title = state.helperAvailable && !meets ? u"Update the optional Helper"_s
                                                               : u"Install the optional Helper"_s;
    content.helperStep.detail = helperStepDetail(state, content.situation);
    content.checkForUpdateLabel = state.isChecking ? u"Checking…"_s : u"Check for Update"_s;
    content.checkForUpdateEnabled = !busy;
    // Separate from `situation`, with an order of its own: a sufficient running Helper keeps its
    // tag even while a newer package is downloading.
    if (state.helperAvailable && meets) {
        content.helperTrailing = HelperTrailing::runningTag;
        content.helperStep.tag =
            Tag{state.helperVersion ? u"Running "_s + *state.helperVersion : u"Running"_s, Colour::green, true};
    } else if (state.helperAvailable && !state.stableReleaseSatisfiesRequirement()) {
        // The running Helper is too old and no known stable release would satisfy the requirement,
        // so looking again is offered rather than a download.
        content.helperTrailing = HelperTrailing::checkForUpdateButton;
    } else if (state.installer.isDownloading) {
        content.helperTrailing = HelperTrailing::downloadProgress;
        // Clamped before scaling, so a progress of 1.2 still gives 100. Rounding down turns 0.456
        // into 45 and keeps 100 for a finished transfer.
        content.downloadPercent = int(std::floor(std::clamp(state.installer.progress, 0.0, 1.0) * 100));
    } else if (state.installer.isVerifying) {
        content.helperTrailing = HelperTrailing::verifying;
    } else if (state.verifiedInstallerReady) {
        content.helperTrailing = HelperTrailing::verifiedLabel;
        content.helperStep.tag = Tag{u"Download verified — installer opened"_s, Colour::green, true};
    } else {
        content.helperTrailing = HelperTrailing::downloadHint;
        content.helperStep.tag = Tag{u"Use the button below to download"_s, Colour::secondary, true};
    }
    content.installerStatusMessage = state.installer.statusMessage;
    content.installerErrorMessage = state.installer.errorMessage;

    if (state.projectURL) {
        fillProjectSteps(content, state);
    }
    content.operationMessage = state.operationMessage;
    content.operationError = state.operationError;

    content.checkAgainLabel = state.isChecking ? u"Checking"_s : u"Check Again"_s;
    content.checkAgainEnabled = !busy;
    content.showsUninstall = state.helperAvailable;
    content.uninstallEnabled = !busy;
    // Needs nothing from the fields filled above; it reads the state again through the same
    // predicates.
    choosePrimaryAction(content, state);
    return content;
}
