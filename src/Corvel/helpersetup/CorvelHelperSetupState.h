#pragma once

#include <QString>
#include <QUrl>

#include <optional>

#include "CorvelDependencyStatus.h"
#include "CorvelHelperSetupServices.h"

// Everything the set-up sheet shows, as one value: the presenter's inputs,
// the sheet's own state, and what the shared update checks and installer
// download publish. The derived values are computed on each read.
struct CorvelHelperSetupState {
    using HelperRelease = CorvelHelperSetupServices::HelperRelease;
    using InstallerState = CorvelHelperSetupServices::InstallerState;

    // Inputs, fixed for the life of the sheet.
    std::optional<QUrl> projectURL;
    std::optional<QString> requiredVersion;
    std::optional<QString> requiredCapability;

    // The sheet's state. The optional Bools are undetermined while absent.
    bool helperAvailable = false;
    std::optional<QString> helperVersion;
    std::optional<bool> helperVerified;
    std::optional<bool> projectEnvironmentExists;
    std::optional<CorvelDependencyStatus> dependencyStatus;
    std::optional<bool> editorToolsReady;
    int declaredDependencyCount = 0;
    bool setupFailed = false;
    bool isChecking = false;
    bool isPreparingProject = false;
    bool isUninstalling = false;
    bool showingUninstallConfirmation = false;
    std::optional<QString> operationMessage;
    std::optional<QString> operationError;

    // Published by the shared services.
    std::optional<HelperRelease> latestRelease;
    // Why there is none, when the channel said (CorvelExternalHelperClient::lastReleaseFailure).
    QString releaseFailure;
    InstallerState installer;
    // A verified package of `latestRelease` is saved.
    bool verifiedInstallerReady = false;

    // ---- Derived -----------------------------------------------------------
    bool helperMeetsRequiredVersion() const;
    bool stableReleaseSatisfiesRequirement() const;
    bool isHelperUpdateAvailable() const;
    bool helperSupportsTerminal() const;
    bool dependenciesReady() const;
    bool isSetupComplete() const;
    bool isBusy() const;

    // The editor tools are in a package list: pytest, coverage, and pyright
    // or basedpyright (names compared in lower case with "_" as "-").
    static bool hasEditorTools(const QStringList& installedPackages);

    bool operator==(const CorvelHelperSetupState&) const = default;
};

// What the sheet draws for a state: its texts, symbols, colours and which
// elements are there. Made anew from the state on every change.
struct CorvelHelperSetupSheetContent {
    enum class Colour { green, blue, orange, red, secondary };
    // The helper step's situation, first match of the rules.
    enum class HelperSituation {
        verifiedDownloadReady,
        waitingForHelper,
        tooOldUpdateAvailable,
        tooOldNoStableUpdate,
        installedAndReady,
        notVerified,
        missing
    };
    // What stands at the right of the helper step.
    enum class HelperTrailing { runningTag, checkForUpdateButton, downloadProgress, verifying, verifiedLabel, downloadHint };
    enum class Banner { none, environmentReady, previousSetupFailed };
    enum class PrimaryAction { none, done, projectButton, installerButton, stableUpdatePending };

    struct Tag {
        QString text;
        Colour colour = Colour::secondary;
        bool semibold = true;
        bool operator==(const Tag&) const = default;
    };
    struct Step {
        int number = 0;
        bool done = false;
        QString title;
        QString detail;
        std::optional<Tag> tag;
        bool operator==(const Step&) const = default;
    };

    // Header.
    QString headerSymbol;
    Colour headerColour = Colour::blue;
    QString title;
    QString subtitle;
    bool busy = false;

    // Step 1.
    HelperSituation situation = HelperSituation::missing;
    Step helperStep;
    HelperTrailing helperTrailing = HelperTrailing::downloadHint;
    // The check-for-update button's label and whether it takes clicks.
    QString checkForUpdateLabel;
    bool checkForUpdateEnabled = false;
    // The download's percentage (0…100, truncated) while it runs.
    int downloadPercent = 0;
    std::optional<QString> installerStatusMessage;
    std::optional<QString> installerErrorMessage;

    // Steps 2 and 3 and the banner, with a project only.
    bool hasProjectSteps = false;
    Step environmentStep;
    Step dependenciesStep;
    Banner banner = Banner::none;

    std::optional<QString> operationMessage;
    std::optional<QString> operationError;

    // Footer.
    QString checkAgainLabel;
    bool checkAgainEnabled = false;
    bool showsUninstall = false;
    bool uninstallEnabled = false;
    PrimaryAction primaryAction = PrimaryAction::none;
    QString primaryLabel;
    QString primarySymbol;
    std::optional<QString> primaryHelp;
    bool primaryEnabled = false;

    static CorvelHelperSetupSheetContent make(const CorvelHelperSetupState& state);

    // The fixed texts.
    static inline const QString bodyIntroTitle = QStringLiteral("Corvel works without the Helper");
    static inline const QString bodyIntroText = QStringLiteral(
        "You can edit and run Python with the built-in interpreter. Install the optional Helper only when you want a "
        "separate project environment, external Python, advanced package installation, or the Project Terminal.");
    static inline const QString whatItAddsTitle = QStringLiteral("What it adds");
    static inline const QString privacyTitle = QStringLiteral("Privacy & security");
    static inline const QString privacyText = QStringLiteral(
        "The Helper download is checked against its published SHA-256. It runs locally as your user, never uploads "
        "your code, and is installed only when you choose—without an administrator password.");
    static inline const QString readyBannerTitle = QStringLiteral("Project .venv ready");
    static inline const QString readyBannerText =
        QStringLiteral("Debug uses this environment. Run keeps its selected interpreter and bundled packages.");
    static inline const QString failedBannerText =
        QStringLiteral("The previous setup did not finish. Retry installation before using the project .venv.");
    static inline const QString uninstallLabel = QStringLiteral("Uninstall Helper…");
    static inline const QString uninstallHelp =
        QStringLiteral("Stop and remove the optional Helper, MCP executable, and local logs.");
    static inline const QString closeLabel = QStringLiteral("Close");
    static inline const QString uninstallAlertTitle = QStringLiteral("Uninstall Corvel Helper?");
    static inline const QString uninstallAlertMessage = QStringLiteral(
        "Advanced project environments, package installation, Terminal, Services, and MCP integrations will stop "
        "working until Helper is installed again. Built-in Python remains available.");
    static inline const QString uninstallAlertCancel = QStringLiteral("Cancel");
    static inline const QString uninstallAlertConfirm = QStringLiteral("Uninstall Helper");

    // One row of "What it adds".
    struct Feature {
        QString symbol;
        QString title;
        QString detail;
    };
    static const QList<Feature>& features();

    bool operator==(const CorvelHelperSetupSheetContent&) const = default;
};
