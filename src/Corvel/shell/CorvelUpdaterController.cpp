/*
 * Fetches the release feed on request, compares its version with the bundle's and opens the
 * release page when the feed's is newer. The can-check flag does double duty: it tells listeners
 * whether a check is possible and keeps two checks from overlapping. Each check that starts
 * reports its outcome through checkFinished.
 */
#include "CorvelUpdaterController.h"

#include "CorvelBundle.h"
#include "CorvelReleaseFeed.h"
#include "CorvelWorkspace.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>


CorvelUpdaterController& CorvelUpdaterController::shared()
{
    // Never deleted, so no destructor runs during static teardown, after the application object
    // may be gone.
    static auto* controller = new CorvelUpdaterController;
    return *controller;
}

CorvelUpdaterController::CorvelUpdaterController(QObject* parent) : QObject(parent)
{
    m_feed = CorvelReleaseFeed::httpsURL(CorvelBundle::main().infoDictionary().value(feedKey).toString());
    // The state is delivered on the main loop's next turn, as the updater's
    // first value would be: false until then.
    if (m_feed)
        QTimer::singleShot(0, this, [this] { setCanCheck(true); });
}

void CorvelUpdaterController::setCanCheck(bool canCheck)
{
    if (m_canCheck == canCheck)
        return;
    m_canCheck = canCheck;
    Q_EMIT canCheckForUpdatesChanged(canCheck);
}

std::optional<CorvelUpdaterController::Release> CorvelUpdaterController::parseFeed(const QByteArray& bytes)
{
    return CorvelReleaseFeed::parse(bytes);
}

bool CorvelUpdaterController::isNewer(const QString& candidate, const QString& current)
{
    return CorvelReleaseFeed::isNewer(candidate, current);
}

void CorvelUpdaterController::checkForUpdates()
{
    if (!m_canCheck || !m_feed)
        return;
    // Cleared before the request goes out, so a second call returns at the guard above until the
    // reply finishes.
    setCanCheck(false);
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(*m_feed);
    request.setTransferTimeout(kTimeoutMilliseconds);
    // The feed may not send the check elsewhere than https.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = m_network->get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        // Aborting also emits finished, so an oversized feed ends in the error branch below.
        // Exactly 65536 bytes still pass.
        if (received > kMaxFeedBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        // Set before any checkFinished, so a slot of that signal can start the next check at once.
        setCanCheck(true);
        if (reply->error() != QNetworkReply::NoError) {
            Q_EMIT checkFinished(std::nullopt, reply->errorString());
            return;
        }
        const std::optional<Release> release = parseFeed(reply->read(kMaxFeedBytes));
        if (!release) {
            Q_EMIT checkFinished(std::nullopt, QStringLiteral("The release feed could not be read."));
            return;
        }
        const QString current =
            CorvelBundle::main().infoDictionary().value(QStringLiteral("CFBundleShortVersionString")).toString();
        if (!isNewer(release->version, current)) {
            // Both values empty means the check worked and found nothing newer; an error text
            // marks a failed one.
            Q_EMIT checkFinished(std::nullopt, std::nullopt);
            return;
        }
        CorvelWorkspace::openURL(release->releasePage);
        Q_EMIT checkFinished(release, std::nullopt);
    });
}

#include "moc_CorvelUpdaterController.cpp"
