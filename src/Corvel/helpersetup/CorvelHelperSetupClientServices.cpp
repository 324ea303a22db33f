/*
 * Answers the set-up sheet from the helper client, keeping the last status and release it read.
 * Both reads are coroutines that fill these members and then emit `changed`, so a caller sees the
 * old values until a read ends.
 */
#include "CorvelHelperSetupClientServices.h"

#include "CorvelProjectSettingsSheet.h"

#include <QCoreApplication>

CorvelHelperSetupClientServices::CorvelHelperSetupClientServices(CorvelExternalHelperClient& client, QObject* parent)
    : CorvelHelperSetupServices(parent), m_client(&client)
{
}

CorvelHelperSetupClientServices& CorvelHelperSetupClientServices::shared()
{
    // Built on the first call and parented to `qApp`, so the application object must exist by
    // then.
    static auto* services = new CorvelHelperSetupClientServices(CorvelExternalHelperClient::shared(), qApp);
    return *services;
}

QCoro::Task<> CorvelHelperSetupClientServices::checkForUpdates()
{
    // One check at a time; a second one does not wait for the first.
    if (m_checking || !m_client) {
        co_return;
    }
    const QPointer<CorvelHelperSetupClientServices> self(this);
    m_checking = true;
    auto status = co_await m_client->fetchStatus();
    if (!self || !m_client) {
        co_return;
    }
    auto release = co_await m_client->fetchLatestRelease();
    if (!self) {
        co_return;
    }
    // Both results are stored together after the second read, so one `changed` covers them and no
    // listener sees a new status beside an old release.
    m_status = status;
    m_latestRelease = release;
    m_checking = false;
    Q_EMIT changed();
}

QCoro::Task<> CorvelHelperSetupClientServices::refreshStatus()
{
    if (!m_client) {
        co_return;
    }
    // The object may be destroyed while the read is suspended; the pointer is tested before any
    // member is touched.
    const QPointer<CorvelHelperSetupClientServices> self(this);
    auto status = co_await m_client->fetchStatus();
    if (!self) {
        co_return;
    }
    m_status = status;
    Q_EMIT changed();
}

void CorvelHelperSetupClientServices::chooseDestinationAndDownload(const HelperRelease&)
{
    // The hook takes no release, so the argument is not used. Without an installed hook the call
    // does nothing.
    if (const auto& download = CorvelProjectSettingsSheetHooks::installed().downloadAndOpenHelperInstaller) {
        download();
    }
}

#include "moc_CorvelHelperSetupClientServices.cpp"
