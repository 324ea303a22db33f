#pragma once

#include "CorvelHelperSetupServices.h"

// The sheet's services read straight from the helper client: the helper's
// status and the release channel's latest stable release. It downloads
// nothing itself: the installer button hands the release to the project
// settings' installer hook (`downloadAndOpenHelperInstaller`), and no
// download state is published. The sheet uses it while the application has
// installed no other services.
class CorvelHelperSetupClientServices final : public CorvelHelperSetupServices {
    Q_OBJECT
public:
    explicit CorvelHelperSetupClientServices(CorvelExternalHelperClient& client, QObject* parent = nullptr);

    // The process's one instance over the shared client.
    static CorvelHelperSetupClientServices& shared();

    std::optional<HelperStatus> status() const override { return m_status; }
    std::optional<HelperRelease> latestRelease() const override { return m_latestRelease; }
    QCoro::Task<> checkForUpdates() override;
    QCoro::Task<> refreshStatus() override;
    InstallerState installerState() const override { return {}; }
    bool hasVerifiedInstaller(const std::optional<HelperRelease>&) const override { return false; }
    void openVerifiedInstaller() override {}
    void chooseDestinationAndDownload(const HelperRelease& release) override;

private:
    QPointer<CorvelExternalHelperClient> m_client;
    std::optional<HelperStatus> m_status;
    std::optional<HelperRelease> m_latestRelease;
    bool m_checking = false;
};
