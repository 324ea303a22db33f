#pragma once

#include "CorvelHelperManagementRecords.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>

class CorvelExternalHelperClient;
class CorvelHelperUpdateCoordinator;

// The model behind the Helper and MCP sections: the helper's last status,
// its live diagnostics, the latest release, and each management action's
// flag and outcome texts. Operations never fail: every outcome lands in a
// published text and every flag is cleared on every way out. One instance
// per shown section; main thread only.
class CorvelHelperPreferenceModel : public QObject {
    Q_OBJECT
public:
    using HelperStatus = CorvelHelperRecords::HelperStatus;
    using HelperTechnicalStatus = CorvelHelperRecords::HelperTechnicalStatus;
    using HelperRelease = CorvelHelperRecords::HelperRelease;
    // Waits; the answer is ignored (a cut-short pause goes on).
    using Sleep = std::function<QCoro::Task<bool>(std::chrono::milliseconds)>;

    static constexpr int kRestartAttempts = 40;
    static constexpr std::chrono::milliseconds kRestartPause{250};
    static constexpr std::chrono::milliseconds kUninstallPause{1500};

    CorvelHelperPreferenceModel(QObject* parent = nullptr);
    CorvelHelperPreferenceModel(CorvelExternalHelperClient& client, CorvelHelperUpdateCoordinator& coordinator,
                                QObject* parent = nullptr);

    // ---- Published ----
    const std::optional<HelperStatus>& status() const { return m_status; }
    const std::optional<HelperTechnicalStatus>& technicalStatus() const { return m_technicalStatus; }
    const std::optional<QString>& technicalStatusError() const { return m_technicalStatusError; }
    const std::optional<HelperRelease>& latestRelease() const { return m_latestRelease; }
    bool isRefreshing() const { return m_isRefreshing; }
    bool isRestarting() const { return m_isRestarting; }
    bool isUninstalling() const { return m_isUninstalling; }
    bool isChangingMCPState() const { return m_isChangingMCPState; }
    const std::optional<QString>& uninstallMessage() const { return m_uninstallMessage; }
    const std::optional<QString>& uninstallError() const { return m_uninstallError; }
    const std::optional<QString>& restartMessage() const { return m_restartMessage; }
    const std::optional<QString>& restartError() const { return m_restartError; }
    const std::optional<QString>& mcpMessage() const { return m_mcpMessage; }
    const std::optional<QString>& mcpError() const { return m_mcpError; }

    // ---- Derived ----
    bool isConnected() const;
    bool isUnverified() const;
    std::optional<QString> installedVersion() const;
    bool updateAvailable() const;
    bool mcpInstalled() const;
    bool mcpEnabled() const;
    bool supportsControlRequests() const;
    bool supportsRestart() const;
    // The helper's own path when it reports one, else corvel-mcp beside the
    // newest installed helper copy, else the fixed fallback; read afresh.
    QString mcpExecutablePath() const;
    // Version order with digit runs compared as numbers.
    static bool isAtLeast(const std::optional<QString>& version, const QString& minimum);

    // ---- Operations ----
    QCoro::Task<> refresh();
    QCoro::Task<> installOrUpdate();
    QCoro::Task<> setMCPEnabled(bool enabled);
    QCoro::Task<> uninstall();
    QCoro::Task<> restart();

    void setSleepForTesting(Sleep sleep) { m_sleep = std::move(sleep); }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> pause(std::chrono::milliseconds duration);
    // An action's start: its flag set, its message and error cleared.
    void begin(bool& flag, std::optional<QString>& message, std::optional<QString>& error);
    // Asks the coordinator for the status and takes it; false once this model is gone.
    QCoro::Task<bool> takeCoordinatorStatus();
    // One restart attempt: the new status and diagnostics when a new helper
    // process answers, verified.
    QCoro::Task<std::optional<std::pair<HelperStatus, HelperTechnicalStatus>>>
    restartAttempt(std::optional<qint32> previousProcess);

    QPointer<CorvelExternalHelperClient> m_client;
    QPointer<CorvelHelperUpdateCoordinator> m_coordinator;
    Sleep m_sleep;

    std::optional<HelperStatus> m_status;
    std::optional<HelperTechnicalStatus> m_technicalStatus;
    std::optional<QString> m_technicalStatusError;
    std::optional<HelperRelease> m_latestRelease;
    bool m_isRefreshing = false;
    bool m_isRestarting = false;
    bool m_isUninstalling = false;
    bool m_isChangingMCPState = false;
    std::optional<QString> m_uninstallMessage;
    std::optional<QString> m_uninstallError;
    std::optional<QString> m_restartMessage;
    std::optional<QString> m_restartError;
    std::optional<QString> m_mcpMessage;
    std::optional<QString> m_mcpError;
};
