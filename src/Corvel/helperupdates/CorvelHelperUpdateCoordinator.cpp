/*
 * Keeps the helper's status and latest release up to date and shows the update window when an
 * automatic check finds a newer release. Checks are coroutines on the event loop: they read into
 * locals, confirm through a QPointer that the coordinator still exists, and only then store the
 * results and emit changed(). The window is created on demand, and its required form holds
 * presentUpdatePanel in a nested event loop until closeUpdatePanel or the destructor ends it. Code
 * that runs after an await or that loop therefore can't assume the coordinator is still alive.
 */
#include "CorvelHelperUpdateCoordinator.h"

#include "CorvelExternalHelperClient.h"
#include "CorvelHelperInstallerDownload.h"
#include "CorvelHelperUpdatePanel.h"
#include "CorvelNotificationCenter.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <coroutine>

using namespace std::chrono_literals;

namespace {

// If checks took no time and kept failing, they would run 4, 9, 14 and 19 seconds after the start,
// and the daily waits would follow.
constexpr auto kFirstCheckDelay = 4s;
constexpr auto kRetryDelay = 5s;
constexpr auto kDailyDelay = std::chrono::hours(24);
constexpr int kMaximumRetries = 3;

// Resumes its coroutine when the time is up or when `owner` is destroyed,
// whichever comes first: a loop asleep for a day must not outlive the
// application as a suspended coroutine nobody resumes (or frees).
class OwnerBoundSleep {
public:
    OwnerBoundSleep(QObject* owner, std::chrono::milliseconds duration) : m_owner(owner), m_duration(duration) {}
    ~OwnerBoundSleep() { QObject::disconnect(m_ownerGone); }
    OwnerBoundSleep(const OwnerBoundSleep&) = delete;
    OwnerBoundSleep& operator=(const OwnerBoundSleep&) = delete;

    // Without an owner the coroutine doesn't suspend at all, and await_resume answers false.
    bool await_ready() const noexcept { return m_owner.isNull(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        m_waiting = waiting;
        m_timer.setSingleShot(true);
        // The timer is part of this awaiter, which the resumed coroutine
        // frees: resumed from the event loop, never inside the timer's signal.
        QObject::connect(&m_timer, &QTimer::timeout, m_owner.data(), [this] {
            // The owner is the context of the queued call, so the call is dropped if the owner is
            // destroyed first; the destroyed signal then resumes the coroutine instead.
            QMetaObject::invokeMethod(m_owner.data(), [this] { resume(false); }, Qt::QueuedConnection);
        });
        // Direct: it runs inside the owner's destructor, while the owner's
        // children still exist.
        m_ownerGone = QObject::connect(m_owner.data(), &QObject::destroyed, [this] { resume(true); });
        m_timer.start(m_duration);
    }
    bool await_resume() const noexcept { return !m_cutShort && !m_owner.isNull(); }

    struct Handle {
        OwnerBoundSleep* sleep;
        bool await_ready() const noexcept { return sleep->await_ready(); }
        void await_suspend(std::coroutine_handle<> waiting) { sleep->await_suspend(waiting); }
        bool await_resume() const noexcept { return sleep->await_resume(); }
    };

private:
    void resume(bool cutShort)
    {
        // The time running out and the owner's destruction can both lead here; only the first one
        // resumes, since a coroutine handle must not be resumed twice.
        if (!m_waiting) {
            return;
        }
        m_cutShort = cutShort;
        m_timer.stop();
        QObject::disconnect(m_ownerGone);
        // Resuming can run the coroutine to its end and free this object, so the handle is cleared
        // beforehand and no member is touched afterwards.
        std::exchange(m_waiting, nullptr).resume();
    }

    QPointer<QObject> m_owner;
    std::chrono::milliseconds m_duration;
    QTimer m_timer;
    QMetaObject::Connection m_ownerGone;
    std::coroutine_handle<> m_waiting;
    bool m_cutShort = false;
};

QCoro::Task<bool> sleepOnTimer(QPointer<QObject> owner, std::chrono::milliseconds duration)
{
    if (!owner) {
        co_return false;
    }
    // The task's promise copies what it awaits: it awaits a handle to the
    // sleep, which lives in this frame.
    OwnerBoundSleep sleeping(owner.data(), duration);
    const bool slept = co_await OwnerBoundSleep::Handle{&sleeping};
    co_return slept;
}

}  // namespace

CorvelHelperUpdateCoordinator& CorvelHelperUpdateCoordinator::shared()
{
    // Created at the first call as a child of the application object, which deletes it on its own
    // destruction. Calls therefore belong to the time while that object exists.
    static auto* instance = new CorvelHelperUpdateCoordinator(CorvelExternalHelperClient::shared(),
                                                              CorvelHelperInstallerDownload::shared(), qApp);
    return *instance;
}

CorvelHelperUpdateCoordinator::CorvelHelperUpdateCoordinator(CorvelExternalHelperClient& client,
                                                             CorvelHelperInstallerDownload& download, QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_download(download)
{
    m_sleep = timerSleep(this);
}

CorvelHelperUpdateCoordinator::Sleep CorvelHelperUpdateCoordinator::timerSleep(QObject* owner)
{
    return [self = QPointer<QObject>(owner)](std::chrono::milliseconds duration) { return sleepOnTimer(self, duration); };
}

CorvelHelperUpdateCoordinator::~CorvelHelperUpdateCoordinator()
{
    // The coordinator can be destroyed while presentUpdatePanel waits in its loop. Quitting lets
    // that call return, and its QPointer then keeps it off the dead object. The window has no
    // parent, so it is deleted here.
    if (m_modalLoop) {
        m_modalLoop->quit();
    }
    delete m_updateWindow;
}

bool CorvelHelperUpdateCoordinator::isHelperVerified() const
{
    return m_status && m_status->ok && m_status->authenticated == true;
}

std::optional<QString> CorvelHelperUpdateCoordinator::installedVersion() const
{
    // An unverified helper has no installed version here, so no update is reported for it either.
    return isHelperVerified() ? m_status->version : std::nullopt;
}

bool CorvelHelperUpdateCoordinator::isUpdateAvailable() const
{
    return isHelperVerified() && m_latestRelease && m_latestRelease->isNewer(installedVersion());
}

bool CorvelHelperUpdateCoordinator::isUpdateRequired() const
{
    return isUpdateAvailable() && m_latestRelease->mandatory == true;
}

QWidget* CorvelHelperUpdateCoordinator::updateWindow() const
{
    return m_updateWindow;
}

void CorvelHelperUpdateCoordinator::startAutomaticChecks()
{
    if (m_didStartAutomaticCheck) {
        return;
    }
    m_didStartAutomaticCheck = true;
    // Runs for the life of the process.
    QCoro::connect(automaticCheckLoop(), this, [] {});
}

bool CorvelHelperUpdateCoordinator::needsRetry(const CorvelHelperUpdateCoordinator& coordinator)
{
    return !coordinator.isHelperVerified() || coordinator.m_releaseInformationUnavailable;
}

QCoro::Task<> CorvelHelperUpdateCoordinator::automaticCheckLoop()
{
    QPointer<CorvelHelperUpdateCoordinator> self(this);
    // Copied into the coroutine's frame, so the wait function outlives the coordinator if need be,
    // and a later replacement of m_sleep doesn't affect a loop already running.
    const Sleep sleep = m_sleep;
    if (!co_await sleep(kFirstCheckDelay) || !self) {
        co_return;
    }
    co_await self->checkForUpdates(true);
    // `self` is tested first because the check before it may have outlasted the coordinator. A
    // check that opens a required update's window doesn't finish until that window closes, so the
    // next wait starts only then.
    for (int retry = 0; self && needsRetry(*self) && retry < kMaximumRetries; ++retry) {
        if (!co_await sleep(kRetryDelay) || !self) {
            co_return;
        }
        co_await self->checkForUpdates(true);
    }
    while (self) {
        if (!co_await sleep(kDailyDelay) || !self) {
            co_return;
        }
        co_await self->checkForUpdates(true);
    }
}

QCoro::Task<> CorvelHelperUpdateCoordinator::checkForUpdates(bool automatic)
{
    // A call during a running check returns at once and doesn't wait for that check's results.
    if (m_isChecking) {
        co_return;
    }
    QPointer<CorvelHelperUpdateCoordinator> self(this);
    m_isChecking = true;
    Q_EMIT changed();
    const std::optional<QString> previous = installedVersion();
    // Both reads are begun before either is awaited, so the second needn't wait for the first to
    // finish.
    auto statusRead = m_client.fetchStatus();
    auto releaseRead = m_client.fetchLatestRelease();
    std::optional<HelperStatus> status = co_await statusRead;
    std::optional<HelperRelease> release = co_await releaseRead;
    if (!self) {
        co_return;
    }
    // A failed read replaces the earlier value too: without a release, no update counts as
    // available until a later check finds one.
    m_status = std::move(status);
    m_latestRelease = std::move(release);
    m_releaseInformationUnavailable = !m_latestRelease;
    reconcile(previous);
    // Cleared before the window is shown: a required update blocks in presentUpdatePanel, and
    // further checks would be turned away all that time.
    m_isChecking = false;
    Q_EMIT changed();
    if (automatic && isUpdateAvailable()) {
        presentUpdatePanel();
    }
}

QCoro::Task<> CorvelHelperUpdateCoordinator::refreshStatus()
{
    QPointer<CorvelHelperUpdateCoordinator> self(this);
    const std::optional<QString> previous = installedVersion();
    std::optional<HelperStatus> status = co_await m_client.fetchStatus();
    if (!self) {
        co_return;
    }
    m_status = std::move(status);
    reconcile(previous);
    Q_EMIT changed();
    // Also true when the helper is no longer verified. Closing the window ends a required update's
    // modal loop as well.
    if (!isUpdateAvailable()) {
        closeUpdatePanel(true);
    }
}

void CorvelHelperUpdateCoordinator::reconcile(const std::optional<QString>& previousInstalledVersion)
{
    // A saved download has no further use once the verified helper is at least as new as the
    // release. An unverified helper leaves the download alone.
    if (isHelperVerified() && m_latestRelease && !m_latestRelease->isNewer(installedVersion())) {
        m_download.reset();
    }
    // Gaining or losing verification counts as a change: going from a known version to none posts
    // the notification too.
    if (installedVersion() != previousInstalledVersion) {
        CorvelNotificationCenter::defaultCenter().post(kStatusDidChangeNotification);
    }
}

QCoro::Task<> CorvelHelperUpdateCoordinator::downloadAndOpenInstaller()
{
    QPointer<CorvelHelperUpdateCoordinator> self(this);
    if (!m_latestRelease) {
        co_await checkForUpdates(false);
        if (!self) {
            co_return;
        }
    }
    // The check may have failed or been turned away, so the release can still be unknown.
    if (!m_latestRelease) {
        co_return;
    }
    if (m_download.hasVerifiedInstaller(m_latestRelease)) {
        // Opening verifies the saved package again first.
        m_download.openVerifiedInstaller();
    } else {
        m_download.chooseDestinationAndDownload(*m_latestRelease);
    }
}

void CorvelHelperUpdateCoordinator::presentUpdatePanel()
{
    // An open window is brought forward and no second modal loop is started.
    if (m_updateWindow) {
        m_updateWindow->show();
        m_updateWindow->raise();
        m_updateWindow->activateWindow();
        return;
    }
    // Decided once, so the window's flags, its modality and the loop below agree even if the
    // release changes while it is open.
    const bool required = isUpdateRequired();
    auto* window = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint
                                            | (required ? Qt::WindowFlags() : Qt::WindowStaysOnTopHint));
    window->setWindowTitle(QStringLiteral("Corvel Helper Update"));
    window->setObjectName(QStringLiteral("CorvelHelperUpdateWindow"));
    window->setFixedSize(500, 330);
    window->setWindowModality(required ? Qt::ApplicationModal : Qt::NonModal);
    QPointer<CorvelHelperUpdateCoordinator> self(this);
    auto* panel = new CorvelHelperUpdatePanel(*this, m_download, [] {}, window);
    panel->setGeometry(0, 0, 500, 330);
    // Stored before the window is shown and the loop starts, so closeUpdatePanel can find it from
    // inside the loop.
    m_updateWindow = window;
    m_isUpdatePanelPresented = true;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // For a 1920 by 1040 area at the origin, the centre (959, 519) minus the window's own
        // (249, 164) places the window at (710, 355).
        window->move(screen->availableGeometry().center() - window->rect().center());
    }
    window->show();
    window->raise();
    window->activateWindow();
    Q_EMIT changed();
    Q_EMIT updatePanelShown();
    if (required) {
        // Only closeUpdatePanel(true) ends this loop.
        QEventLoop loop;
        m_modalLoop = &loop;
        loop.exec(QEventLoop::DialogExec);
        // The loop may have processed the coordinator's destruction; only a living one has its
        // pointer to this local loop cleared.
        if (self) {
            self->m_modalLoop = nullptr;
        }
    }
}

void CorvelHelperUpdateCoordinator::closeUpdatePanel(bool force)
{
    if (!force && isUpdateRequired()) {
        return;
    }
    m_isUpdatePanelPresented = false;
    if (m_updateWindow) {
        if (m_modalLoop) {
            m_modalLoop->quit();
        }
        m_updateWindow->hide();
        // Deleted on a later turn, so a call from one of the window's own event handlers doesn't
        // destroy it while it runs. The pointer is cleared now, so the next presentUpdatePanel
        // makes a new window.
        m_updateWindow->deleteLater();
        m_updateWindow = nullptr;
    }
    Q_EMIT changed();
}

void CorvelHelperUpdateCoordinator::downloadFromUpdatePanel()
{
    if (!m_latestRelease) {
        return;
    }
    // Closing first ends a required update's modal loop. The download then starts on a later event
    // loop turn, where the release is tested again because it may have changed.
    closeUpdatePanel(true);
    QPointer<CorvelHelperUpdateCoordinator> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->m_latestRelease) {
            return;
        }
        self->m_download.chooseDestinationAndDownload(*self->m_latestRelease, [self](bool) {
            // On the next turn: a required update's window runs a modal loop,
            // which must not hold up the download it shows.
            QTimer::singleShot(0, self.data(), [self] {
                // The window comes back whatever the callback's bool says, provided the
                // coordinator still exists.
                if (self) {
                    self->presentUpdatePanel();
                }
            });
        });
    });
}

#include "moc_CorvelHelperUpdateCoordinator.cpp"
