#pragma once

#include "CorvelHelperSetupServices.h"

class CorvelHelperUpdateCoordinator;

// The set-up sheet's services over the application's update coordinator and
// its installer download (the shared instances): their published values,
// their checks, and the download's actions; every change of either is
// passed on as `changed()`.
class CorvelHelperSetupSharedServices final : public CorvelHelperSetupServices {
    Q_OBJECT
public:
    explicit CorvelHelperSetupSharedServices(CorvelHelperUpdateCoordinator& coordinator, QObject* parent = nullptr);

    // Installs one over the shared coordinator as the sheets' services.
    static void installShared();

    std::optional<HelperStatus> status() const override;
    std::optional<HelperRelease> latestRelease() const override;
    QCoro::Task<> checkForUpdates() override;
    QCoro::Task<> refreshStatus() override;
    InstallerState installerState() const override;
    bool hasVerifiedInstaller(const std::optional<HelperRelease>& release) const override;
    void openVerifiedInstaller() override;
    void chooseDestinationAndDownload(const HelperRelease& release) override;

private:
    CorvelHelperUpdateCoordinator& m_coordinator;
};
