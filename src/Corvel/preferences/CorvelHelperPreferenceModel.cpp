/*
 * Runs the helper's management actions as coroutines and reports their progress through the single
 * signal changed(). Most actions check their preconditions, raise a flag, await the client or the
 * coordinator, store a status or an outcome text, then lower the flag and signal again.
 * Connection, version and MCP state are worked out from m_status on each call, so replacing
 * m_status updates them together. An action holds a QPointer to the model and tests it after an
 * await, because the model may be destroyed while the coroutine is suspended.
 */
#include "CorvelHelperPreferenceModel.h"

#include "CorvelExternalHelperClient.h"
#include "CorvelHelperUpdateCoordinator.h"
#include "KoJsonable.h"

#include "KoSleep.h"
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Fits sleepFor to the Sleep signature. The constant true carries no information, and pause()
// drops it.
QCoro::Task<bool> timerSleep(std::chrono::milliseconds duration)
{
    co_await sleepFor(duration);
    co_return true;
}

// $XDG_DATA_HOME/CorvelHelper, where the helper's installer puts its copies.
QString installationRoot()
{
    // GenericDataLocation adds no organization or application name, so the path doesn't depend on
    // which program asks.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/CorvelHelper");
}

// The program of the newest installed helper copy, as the launch agent runs it.
std::optional<QString> launchAgentProgram()
{
    const QString root = installationRoot();
    // isDir() follows links, so a link to a directory would pass it; the separate isSymLink() test
    // turns such a root away.
    if (QFileInfo(root).isSymLink() || !QFileInfo(root).isDir())
        return std::nullopt;
    std::optional<std::pair<QString, QString>> newest;
    for (const QString& version : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (version.startsWith(QLatin1Char('.')))
            continue;
        const QString program = root + QLatin1Char('/') + version + QStringLiteral("/bin/corvel-helper");
        // Directories usually carry the execute bit too, so isExecutable() alone would accept a
        // directory of this name.
        if (!QFileInfo(program).isExecutable() || !QFileInfo(program).isFile())
            continue;
        // Digit runs compare as numbers, so 0.3.10 beats 0.3.9, where the listing's name order
        // would put it first. On a tie the copy found earlier stays.
        if (!newest || CorvelHelperRecords::compareHelperVersions(version, newest->first) > 0)
            newest = std::pair{version, program};
    }
    if (!newest)
        return std::nullopt;
    return newest->second;
}

}  // namespace

CorvelHelperPreferenceModel::CorvelHelperPreferenceModel(QObject* parent)
    : CorvelHelperPreferenceModel(CorvelExternalHelperClient::shared(), CorvelHelperUpdateCoordinator::shared(), parent)
{
}

// Client and coordinator are held through QPointer, not owned: either may go away first, which is
// why the operations test them before use.
CorvelHelperPreferenceModel::CorvelHelperPreferenceModel(CorvelExternalHelperClient& client,
                                                         CorvelHelperUpdateCoordinator& coordinator, QObject* parent)
    : QObject(parent), m_client(&client), m_coordinator(&coordinator), m_sleep(timerSleep)
{
}

bool CorvelHelperPreferenceModel::isConnected() const
{
    // A status that leaves out `authenticated` counts as not verified. True also guarantees that
    // m_status is set, and the getters below rely on this when they dereference it without a test.
    return m_status && m_status->ok && m_status->authenticated.value_or(false);
}

bool CorvelHelperPreferenceModel::isUnverified() const
{
    // Not the opposite of isConnected(): with no status yet both are false, and so they are for an
    // authenticated status whose `ok` is false.
    return m_status && !m_status->authenticated.value_or(false);
}

std::optional<QString> CorvelHelperPreferenceModel::installedVersion() const
{
    // A version reported by an unverified helper is withheld, so the version checks below fail for
    // it as well.
    return isConnected() ? m_status->version : std::nullopt;
}

bool CorvelHelperPreferenceModel::updateAvailable() const
{
    return m_latestRelease && m_latestRelease->isNewer(installedVersion()) && isConnected();
}

bool CorvelHelperPreferenceModel::mcpInstalled() const
{
    if (!isConnected())
        return false;
    // An explicit answer wins even when it is false: mcpInstalled = false with mcpAvailable = true
    // gives false. Availability decides only when the first field is absent.
    if (m_status->mcpInstalled)
        return *m_status->mcpInstalled;
    return m_status->mcpAvailable.value_or(false);
}

bool CorvelHelperPreferenceModel::mcpEnabled() const
{
    return isConnected() && m_status->mcpEnabled.value_or(false);
}

bool CorvelHelperPreferenceModel::isAtLeast(const std::optional<QString>& version, const QString& minimum)
{
    // An absent version is below every minimum, and the minimum itself passes: for 0.3.7, both
    // 0.3.7 and 0.3.10 are enough, 0.3.6 is not.
    return version && CorvelHelperRecords::compareHelperVersions(*version, minimum) >= 0;
}

bool CorvelHelperPreferenceModel::supportsControlRequests() const
{
    return isConnected() && isAtLeast(installedVersion(), QStringLiteral("0.3.3"));
}

bool CorvelHelperPreferenceModel::supportsRestart() const
{
    return isConnected() && isAtLeast(installedVersion(), QStringLiteral("0.3.7"));
}

QString CorvelHelperPreferenceModel::mcpExecutablePath() const
{
    if (m_status && m_status->mcpExecutablePath)
        return *m_status->mcpExecutablePath;
    // absolutePath() drops the program's name, so <root>/0.3.7/bin/corvel-helper leads to
    // <root>/0.3.7/bin/corvel-mcp.
    if (const std::optional<QString> program = launchAgentProgram())
        return QFileInfo(*program).absolutePath() + QStringLiteral("/corvel-mcp");
    return installationRoot() + QStringLiteral("/corvel-mcp");
}

QCoro::Task<> CorvelHelperPreferenceModel::pause(std::chrono::milliseconds duration)
{
    // The named local keeps the task alive in this coroutine's frame until the wait is over.
    auto waiting = m_sleep(duration);
    co_await waiting;
}

void CorvelHelperPreferenceModel::begin(bool& flag, std::optional<QString>& message, std::optional<QString>& error)
{
    // Not a coroutine: it finishes before the caller first suspends, so a second request arriving
    // during the await already finds the flag set.
    flag = true;
    message.reset();
    error.reset();
    Q_EMIT changed();
}

QCoro::Task<bool> CorvelHelperPreferenceModel::takeCoordinatorStatus()
{
    QPointer<CorvelHelperPreferenceModel> self = this;
    // Without a coordinator the old status stays and the caller carries on; false is kept for a
    // destroyed model, after which the caller must touch no member.
    if (!m_coordinator)
        co_return true;
    auto refreshing = m_coordinator->refreshStatus();
    co_await refreshing;
    if (!self)
        co_return false;
    if (m_coordinator)
        m_status = m_coordinator->status();
    co_return true;
}

QCoro::Task<> CorvelHelperPreferenceModel::refresh()
{
    if (m_isRefreshing || !m_coordinator || !m_client)
        co_return;
    QPointer<CorvelHelperPreferenceModel> self = this;
    m_isRefreshing = true;
    Q_EMIT changed();
    auto checking = m_coordinator->checkForUpdates(false);
    co_await checking;
    if (!self)
        co_return;
    if (m_coordinator) {
        m_status = m_coordinator->status();
        m_latestRelease = m_coordinator->latestRelease();
    }
    // Diagnostics from the previous round are dropped before the signal, so they never appear
    // beside the new status. Status and release are published here without waiting for the
    // diagnostics request.
    m_technicalStatus.reset();
    m_technicalStatusError.reset();
    Q_EMIT changed();
    if (!isConnected() || !m_client) {
        m_isRefreshing = false;
        Q_EMIT changed();
        co_return;
    }
    auto fetching = m_client->fetchTechnicalStatus();
    const auto fetched = co_await fetching;
    if (!self)
        co_return;
    if (fetched) {
        m_technicalStatus = *fetched;
    } else if (fetched.error().kind() == CorvelExternalHelperError::Kind::updateRequired) {
        m_technicalStatusError = QStringLiteral("Update Helper to use technical diagnostics.");
    } else if (fetched.error().isTimedOut()) {
        m_technicalStatusError = QStringLiteral("Helper diagnostics timed out. Refresh or restart the Helper and try again.");
    } else {
        m_technicalStatusError = fetched.error().message();
    }
    m_isRefreshing = false;
    Q_EMIT changed();
}

QCoro::Task<> CorvelHelperPreferenceModel::installOrUpdate()
{
    if (!m_coordinator)
        co_return;
    QPointer<CorvelHelperPreferenceModel> self = this;
    auto opening = m_coordinator->downloadAndOpenInstaller();
    co_await opening;
    if (!self || !m_coordinator)
        co_return;
    m_latestRelease = m_coordinator->latestRelease();
    Q_EMIT changed();
}

QCoro::Task<> CorvelHelperPreferenceModel::setMCPEnabled(bool enabled)
{
    if (!supportsControlRequests() || m_isChangingMCPState || !m_client)
        co_return;
    QPointer<CorvelHelperPreferenceModel> self = this;
    begin(m_isChangingMCPState, m_mcpMessage, m_mcpError);
    auto switching = m_client->setMCPEnabled(enabled);
    const auto reply = co_await switching;
    if (!self)
        co_return;
    if (reply) {
        m_mcpMessage = reply->message;
        auto refreshing = takeCoordinatorStatus();
        // The model is tested again after the helper returns, before the flag is written.
        if (!co_await refreshing || !self)
            co_return;
    } else {
        m_mcpError = reply.error().message();
    }
    m_isChangingMCPState = false;
    Q_EMIT changed();
}

QCoro::Task<> CorvelHelperPreferenceModel::uninstall()
{
    if (!isConnected() || m_isUninstalling || !m_client)
        co_return;
    QPointer<CorvelHelperPreferenceModel> self = this;
    begin(m_isUninstalling, m_uninstallMessage, m_uninstallError);
    auto uninstalling = m_client->uninstallHelper();
    const auto reply = co_await uninstalling;
    if (!self)
        co_return;
    if (!reply) {
        m_uninstallError = reply.error().message();
        m_isUninstalling = false;
        Q_EMIT changed();
        co_return;
    }
    // Held back until a fresh status confirms that the helper no longer answers; otherwise the
    // error text is shown instead.
    const QString kept = reply->message;
    auto pausing = pause(kUninstallPause);
    co_await pausing;
    if (!self)
        co_return;
    auto refreshing = takeCoordinatorStatus();
    if (!co_await refreshing || !self)
        co_return;
    if (isConnected())
        m_uninstallError = QStringLiteral("Corvel Helper is still running. Try again or restart the computer.");
    else
        m_uninstallMessage = kept;
    m_isUninstalling = false;
    Q_EMIT changed();
}

// Works on local values only and leaves m_status alone, so a failed attempt publishes nothing. Any
// failure gives an empty answer, which restart() takes as a reason to try again. With previous
// process 812, an answer from 812 is refused and one from 907 accepted; without a previous process
// that comparison is skipped.
QCoro::Task<std::optional<std::pair<CorvelHelperRecords::HelperStatus, CorvelHelperRecords::HelperTechnicalStatus>>>
CorvelHelperPreferenceModel::restartAttempt(std::optional<qint32> previousProcess)
{
    using Answer = std::optional<std::pair<HelperStatus, HelperTechnicalStatus>>;
    QPointer<CorvelHelperPreferenceModel> self = this;
    if (!m_client)
        co_return Answer();
    auto asking = m_client->transport().data(
        CorvelExternalHelperClient::makeRequest(CorvelHelperRoute::status, 3.0));
    const auto reply = co_await asking;
    if (!self || !m_client || !reply || reply->response.statusCode != 200)
        co_return Answer();
    const auto json = KoJson::parse(reply->body);
    const std::optional<HelperStatus> status = json ? HelperStatus::fromJson(*json) : std::nullopt;
    if (!status || !status->ok || !status->authenticated.value_or(false))
        co_return Answer();
    // The client's own request retries once after a pause when the helper is
    // unavailable or slow, as each attempt should.
    auto diagnosing = m_client->fetchTechnicalStatus();
    const auto technical = co_await diagnosing;
    if (!self || !technical)
        co_return Answer();
    // The old process still answering is no restart.
    if (previousProcess && technical->processIdentifier == *previousProcess)
        co_return Answer();
    co_return Answer(std::pair{*status, *technical});
}

QCoro::Task<> CorvelHelperPreferenceModel::restart()
{
    if (!isConnected() || m_isRestarting || !m_client)
        co_return;
    QPointer<CorvelHelperPreferenceModel> self = this;
    begin(m_isRestarting, m_restartMessage, m_restartError);
    // Must be read before m_technicalStatus is reset below, since the identifier is kept nowhere
    // else.
    std::optional<qint32> previousProcess;
    if (m_technicalStatus)
        previousProcess = m_technicalStatus->processIdentifier;
    auto restarting = m_client->restartHelper();
    const auto reply = co_await restarting;
    if (!self)
        co_return;
    if (!reply) {
        m_restartError = reply.error().message();
        m_isRestarting = false;
        Q_EMIT changed();
        co_return;
    }
    m_technicalStatus.reset();
    Q_EMIT changed();
    // Each attempt is preceded by a pause: 40 times 250 ms makes 10 seconds of waiting, plus the
    // time the requests take.
    for (int attempt = 0; attempt < kRestartAttempts; ++attempt) {
        auto pausing = pause(kRestartPause);
        co_await pausing;
        if (!self)
            co_return;
        auto trying = restartAttempt(previousProcess);
        const auto answer = co_await trying;
        if (!self)
            co_return;
        if (answer) {
            // Status and diagnostics come from the same successful attempt and are published with
            // one signal.
            m_status = answer->first;
            m_technicalStatus = answer->second;
            m_technicalStatusError.reset();
            m_restartMessage = QStringLiteral("Corvel Helper restarted and reconnected.");
            m_isRestarting = false;
            Q_EMIT changed();
            co_return;
        }
    }
    m_restartError = QStringLiteral("The Helper restart was requested, but Corvel could not reconnect.");
    m_isRestarting = false;
    Q_EMIT changed();
}

#include "moc_CorvelHelperPreferenceModel.cpp"
