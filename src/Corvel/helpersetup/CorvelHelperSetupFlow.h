#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "CorvelExternalHelperClient.h"
#include "CorvelHelperSetupState.h"

class CorvelExternalHelperClient;
class CorvelProjectStore;

// The set-up sheet's model: installs, updates or removes Corvel Helper
// through the shared services and the helper client, and prepares a
// project (its .venv, its declared dependencies and the editor tools). It
// keeps the sheet's state, reads the services' published values into it,
// and tells the view on every change. A failed preparation is remembered
// per project in the user defaults. Main thread only; the operations are
// coroutines that give up when the flow is gone.
class CorvelHelperSetupFlow : public QObject {
    Q_OBJECT
public:
    // What the presenter gives the sheet.
    struct Inputs {
        std::optional<QUrl> projectURL;
        // Read for the custom interpreter; may go away before the sheet.
        QPointer<CorvelProjectStore> projectStore;
        std::optional<QString> requiredVersion;
        std::optional<QString> requiredCapability;
        // The presenter's knowledge of the helper.
        bool helperAvailable = false;
        std::optional<QString> helperVersion;
        // The project's remembered failure (`storedFailure`).
        bool setupFailed = false;
        std::optional<QString> operationError;
        // Ends the sheet; the presenter decides what else happens.
        std::function<void()> onClose;
    };

    // The remembered failure of a project: the flag and the message.
    struct StoredFailure {
        bool failed = false;
        std::optional<QString> message;
    };
    static inline const QString failedKeyPrefix = QStringLiteral("corvel.helper.setup-failed.");
    static inline const QString failureMessageKeyPrefix = QStringLiteral("corvel.helper.setup-failure-message.");
    static constexpr int storedMessageLimit = 2000;
    static StoredFailure storedFailure(const QUrl& projectURL);
    // The path the keys end in: the standardized project path.
    static QString projectKeyPath(const QUrl& projectURL);

    static inline const QString creatingEnvironmentMessage = QStringLiteral("Creating the project environment...");
    static inline const QString setupCompleteMessage =
        QStringLiteral("Setup complete. Debug uses the project .venv; Run keeps its selected interpreter.");
    static inline const QString installationFinishedMessage =
        QStringLiteral("Installation finished. Check the remaining setup steps.");
    static inline const QString removingMessage = QStringLiteral("Removing Corvel Helper...");
    static inline const QString stillRunningMessage =
        QStringLiteral("Corvel Helper is still running. Try again or restart the computer.");
    static inline const QString compatibleUpdateMessage =
        QStringLiteral("A compatible Helper update is available. Choose Update Helper to continue.");
    // The pause between the uninstall request and the status read.
    static constexpr int uninstallSettleMilliseconds = 1500;

    CorvelHelperSetupFlow(Inputs inputs, CorvelHelperSetupServices& services, CorvelExternalHelperClient& client,
                          QObject* parent = nullptr);

    // The state with the services' current values.
    CorvelHelperSetupState state() const;
    CorvelHelperSetupSheetContent content() const { return CorvelHelperSetupSheetContent::make(state()); }

    // ---- Operations ---------------------------------------------------------
    QCoro::Task<> refreshSetupState(bool checkForUpdate);
    QCoro::Task<> checkForCompatibleUpdate();
    void performInstallerAction();
    QCoro::Task<> prepareProject(QUrl projectURL);
    QCoro::Task<> performUninstall();
    void recordSetupFailure(bool failed, const std::optional<QString>& message);
    // "Uninstall Helper…": asks first.
    void requestUninstall();
    // The confirmation's "Cancel" and "Uninstall Helper".
    void cancelUninstall();
    void confirmUninstall();
    void close();
    // The primary button of the footer, as the content chose it.
    void performPrimaryAction();
    // The application became active: after the installer was opened, look
    // for the newly installed helper.
    void applicationDidBecomeActive();

Q_SIGNALS:
    void changed();

private:
    void mapStatus();
    void change(const std::function<void(CorvelHelperSetupState&)>& edit);
    std::optional<QString> customInterpreterPath() const;
    void failPreparation(const QString& message);

    CorvelHelperSetupState m_state;
    QPointer<CorvelProjectStore> m_projectStore;
    std::function<void()> m_onClose;
    QPointer<CorvelHelperSetupServices> m_services;
    QPointer<CorvelExternalHelperClient> m_client;
};
