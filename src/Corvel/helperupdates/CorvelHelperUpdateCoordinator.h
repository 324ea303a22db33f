#pragma once

#include "CorvelHelperManagementRecords.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class CorvelExternalHelperClient;
class CorvelHelperInstallerDownload;
class QWidget;

// The application's view of whether the installed Corvel Helper is current:
// the helper's status and the latest stable release, checked after launch
// and once a day; an available update opens the update window by itself (a
// required one runs it application-modally). Posts
// "CorvelHelperStatusDidChange" whenever the installed version it knows
// changes. One shared instance; main thread only; `changed()` follows every
// published value.
class CorvelHelperUpdateCoordinator : public QObject {
    Q_OBJECT
public:
    using HelperStatus = CorvelHelperRecords::HelperStatus;
    using HelperRelease = CorvelHelperRecords::HelperRelease;

    // Waits `duration`; answers false when the wait was cut short (the loop
    // then ends). Tests give one that records the waits.
    using Sleep = std::function<QCoro::Task<bool>(std::chrono::milliseconds duration)>;
    // The coordinator's own: a wait on the event loop that `owner`'s
    // destruction cuts short, so the check loop ends with the application.
    static Sleep timerSleep(QObject* owner);

    static inline const QString kStatusDidChangeNotification = QStringLiteral("CorvelHelperStatusDidChange");

    static CorvelHelperUpdateCoordinator& shared();
    CorvelHelperUpdateCoordinator(CorvelExternalHelperClient& client, CorvelHelperInstallerDownload& download,
                                  QObject* parent = nullptr);
    ~CorvelHelperUpdateCoordinator() override;

    // ---- Published state ----
    const std::optional<HelperStatus>& status() const { return m_status; }
    const std::optional<HelperRelease>& latestRelease() const { return m_latestRelease; }
    bool isChecking() const { return m_isChecking; }
    bool releaseInformationUnavailable() const { return m_releaseInformationUnavailable; }
    bool isUpdatePanelPresented() const { return m_isUpdatePanelPresented; }
    CorvelHelperInstallerDownload& installerDownload() const { return m_download; }

    // ---- Derived ----
    // The status is present with ok and authenticated true.
    bool isHelperVerified() const;
    std::optional<QString> installedVersion() const;
    bool isUpdateAvailable() const;
    bool isUpdateRequired() const;

    // ---- Operations ----
    // The launch's checks: 4 s after the call, up to three retries 5 s apart
    // while the helper is unverified or the release unknown, then daily.
    void startAutomaticChecks();
    QCoro::Task<> checkForUpdates(bool automatic);
    QCoro::Task<> refreshStatus();
    QCoro::Task<> downloadAndOpenInstaller();
    void presentUpdatePanel();
    void closeUpdatePanel(bool force);
    void downloadFromUpdatePanel();

    // The update window while it exists.
    QWidget* updateWindow() const;
    void setSleepForTesting(Sleep sleep) { m_sleep = std::move(sleep); }

Q_SIGNALS:
    void changed();
    // The update window was shown (its required form runs a modal loop after this).
    void updatePanelShown();

private:
    QCoro::Task<> automaticCheckLoop();
    void reconcile(const std::optional<QString>& previousInstalledVersion);
    static bool needsRetry(const CorvelHelperUpdateCoordinator& coordinator);

    CorvelExternalHelperClient& m_client;
    CorvelHelperInstallerDownload& m_download;
    std::optional<HelperStatus> m_status;
    std::optional<HelperRelease> m_latestRelease;
    bool m_isChecking = false;
    bool m_releaseInformationUnavailable = false;
    bool m_isUpdatePanelPresented = false;
    bool m_didStartAutomaticCheck = false;
    QPointer<QWidget> m_updateWindow;
    // Set while the required update's modal loop runs; quitting it ends the loop.
    class QEventLoop* m_modalLoop = nullptr;
    Sleep m_sleep;
};
