#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

#include "CorvelExternalHelperClient.h"

// What the set-up sheet uses of the helper's update checks and of the
// installer download: the shared objects every sheet, the update window and
// the preferences observe alike. The application installs one (`setShared`)
// at launch; tests give a sheet their own. Main thread only.
class CorvelHelperSetupServices : public QObject {
    Q_OBJECT
public:
    using HelperStatus = CorvelExternalHelperClient::HelperStatus;
    using HelperRelease = CorvelExternalHelperClient::HelperRelease;

    // The installer download as the sheet shows it.
    struct InstallerState {
        bool isBusy = false;
        bool hasOpenedInstaller = false;
        bool isDownloading = false;
        bool isVerifying = false;
        double progress = 0;  // 0…1 of the transfer
        std::optional<QString> statusMessage;
        std::optional<QString> errorMessage;
        bool operator==(const InstallerState&) const = default;
    };

    using QObject::QObject;

    // ---- The update checks ---------------------------------------------
    // The helper's last status and the channel's last stable release.
    virtual std::optional<HelperStatus> status() const = 0;
    virtual std::optional<HelperRelease> latestRelease() const = 0;
    // Reads both (a manual check: it never shows the update window).
    virtual QCoro::Task<> checkForUpdates() = 0;
    // Reads only the status.
    virtual QCoro::Task<> refreshStatus() = 0;

    // ---- The installer download ------------------------------------------
    virtual InstallerState installerState() const = 0;
    // A verified package for `release` is saved and still there.
    virtual bool hasVerifiedInstaller(const std::optional<HelperRelease>& release) const = 0;
    virtual void openVerifiedInstaller() = 0;
    // Asks where to save the release's package, then downloads, verifies and opens it.
    virtual void chooseDestinationAndDownload(const HelperRelease& release) = 0;

    // The instance the application installed; none before.
    static CorvelHelperSetupServices* shared();
    static void setShared(CorvelHelperSetupServices* services);

Q_SIGNALS:
    // A value of either side changed.
    void changed();
};
