/*
 * Stands between the set-up sheets and the update coordinator with its installer download: reads
 * and actions go straight through to those two objects, and nothing is cached here. Signals travel
 * the other way, since a change of either object comes out as the one `changed()`. The coordinator
 * is held by reference, so it has to outlive this object.
 */
#include "CorvelHelperSetupSharedServices.h"

#include "CorvelHelperInstallerDownload.h"
#include "CorvelHelperUpdateCoordinator.h"

#include <QCoreApplication>

CorvelHelperSetupSharedServices::CorvelHelperSetupSharedServices(CorvelHelperUpdateCoordinator& coordinator,
                                                                 QObject* parent)
    : CorvelHelperSetupServices(parent), m_coordinator(coordinator)
{
    // Signal to signal. `changed()` does not tell which side changed, so an observer has to read
    // both again.
    connect(&coordinator, &CorvelHelperUpdateCoordinator::changed, this, &CorvelHelperSetupServices::changed);
    connect(&coordinator.installerDownload(), &CorvelHelperInstallerDownload::changed, this,
            &CorvelHelperSetupServices::changed);
}

void CorvelHelperSetupSharedServices::installShared()
{
    // The local static makes the object once; a later call creates nothing but still makes it the
    // shared instance again. qApp becomes its parent, so the application object must exist by the
    // first call.
    static auto* services = new CorvelHelperSetupSharedServices(CorvelHelperUpdateCoordinator::shared(), qApp);
    setShared(services);
}

std::optional<CorvelHelperSetupServices::HelperStatus> CorvelHelperSetupSharedServices::status() const
{
    return m_coordinator.status();
}

std::optional<CorvelHelperSetupServices::HelperRelease> CorvelHelperSetupSharedServices::latestRelease() const
{
    return m_coordinator.latestRelease();
}

QCoro::Task<> CorvelHelperSetupSharedServices::checkForUpdates()
{
    // A manual check: it never opens the update window.
    return m_coordinator.checkForUpdates(false);
}

QCoro::Task<> CorvelHelperSetupSharedServices::refreshStatus()
{
    return m_coordinator.refreshStatus();
}

CorvelHelperSetupServices::InstallerState CorvelHelperSetupSharedServices::installerState() const
{
    // The result is a snapshot that does not follow the download; read it again after `changed()`.
    const CorvelHelperInstallerDownload& download = m_coordinator.installerDownload();
    InstallerState state;
    state.isBusy = download.isBusy();
    state.hasOpenedInstaller = download.hasOpenedInstaller();
    state.isDownloading = download.isDownloading();
    state.isVerifying = download.isVerifying();
    state.progress = download.progress();
    state.statusMessage = download.statusMessage();
    state.errorMessage = download.errorMessage();
    return state;
}

bool CorvelHelperSetupSharedServices::hasVerifiedInstaller(const std::optional<HelperRelease>& release) const
{
    return m_coordinator.installerDownload().hasVerifiedInstaller(release);
}

void CorvelHelperSetupSharedServices::openVerifiedInstaller()
{
    m_coordinator.installerDownload().openVerifiedInstaller();
}

void CorvelHelperSetupSharedServices::chooseDestinationAndDownload(const HelperRelease& release)
{
    m_coordinator.installerDownload().chooseDestinationAndDownload(release);
}

#include "moc_CorvelHelperSetupSharedServices.cpp"
