#pragma once

#include "TevraEventQueue.h"
#include "TevraFeedback.h"
#include "TevraIdentity.h"
#include "TevraPurchase.h"

#include <QFuture>
#include <QPointer>

#include <atomic>
#include <variant>

class QObject;

// The host's hook that may recover an earlier user id (blocking; run off the
// main thread).
using TevraUUIDResolver = std::function<tl::expected<std::optional<QUuid>, QString>()>;

struct TevraConfiguration {
    QUrl endpoint;
    QString apiKey;
    TevraEnvironment environment = TevraEnvironment::production;
    std::optional<TevraDistributionChannel> distributionChannel;
    QString keychainService;
    std::shared_ptr<TALog> logger;
    TevraDiagnosticLogProvider diagnosticLogProvider;
    TevraUUIDResolver uuidResolver;
    double uuidResolverTimeout = 3.0;
    std::optional<QString> bundleIdentifier;
    bool identityFieldsEnabled = false;
};

// What a feedback or erasure call can fail with: the library's error or the
// operation's own.
using TevraFeedbackFailure = std::variant<TevraError, TevraFeedbackError>;
using TevraErasureFailure = std::variant<TevraError, TevraDataErasureError>;
QString tevraDescription(const TevraFeedbackFailure& failure);
QString tevraDescription(const TevraErasureFailure& failure);

// The telemetry library's facade: configured once at launch, it stamps and
// queues usage events, keeps the identities, asks for data erasure and
// forwards feedback. Lock order: identity adoption, purchases, then the state
// lock or the user identity's lock.
class KoTevraLite {
public:
    static inline const QString sdkVersion = QStringLiteral("1.5.8");
    static inline const QString analyticsKey = QStringLiteral("tevralite.analytics-enabled.v1");
    static inline const QString legacyAnalyticsKey = QStringLiteral("com.vantu.tevralite.analytics-enabled.v1");
    static inline const QString firstLaunchKey = QStringLiteral("tevralite.first-launch.v1");
    static inline const QString legacyFirstLaunchKey = QStringLiteral("com.vantu.tevralite.first-launch.v1");

    struct Collaborators {
        std::shared_ptr<TevraTransport> transport;
        std::shared_ptr<TevraRetryScheduler> scheduler;
        std::shared_ptr<TevraKeyValueStore> keyValueStore;
        std::shared_ptr<TevraCloudKeyValueStore> cloud;
        std::shared_ptr<TevraIdentityVault> identityVault;
        std::shared_ptr<TevraClock> clock;
        std::function<QUuid()> uuid;
        std::function<TevraResult<TevraAppMetadata>()> metadataProvider;
        std::function<TevraResult<std::shared_ptr<TevraQueueStorage>>(const QString&)> queueStorageFactory;
        std::function<TevraResult<std::shared_ptr<TevraIdentityStorage>>(const QString&)> identityStorageFactory;
        QList<double> feedbackRetryDelays{1.0, 2.0, 4.0};
        std::function<bool()> isAppForeground;
        std::function<TevraDistributionChannel()> distributionChannelProvider;
        // How feedback and erasure wait between attempts.
        std::function<void(double)> sleep;
        std::shared_ptr<TevraStoreHistory> storeHistory;
    };
    // The shipped collaborators; `keychain` is the Secret Service's.
    static Collaborators defaultCollaborators(std::shared_ptr<TevraKeychain> keychain);

    static KoTevraLite& shared();
    // Installs the collaborators `shared()` is made with (before its first use).
    static void setSharedCollaborators(std::function<Collaborators()> factory);
    explicit KoTevraLite(Collaborators collaborators);
    ~KoTevraLite();
    KoTevraLite(const KoTevraLite&) = delete;
    KoTevraLite& operator=(const KoTevraLite&) = delete;

    // Configuration, on the main thread, once.
    TevraResult<void> configure(const TevraConfiguration& configuration, std::optional<QUuid> userID = {});
    TevraResult<void> configure(const QUrl& endpoint, const QString& apiKey, TevraEnvironment environment,
                                std::optional<TevraDistributionChannel> distributionChannel,
                                const QString& keychainService, std::optional<QUuid> userID,
                                std::shared_ptr<TALog> logger, TevraDiagnosticLogProvider diagnosticLogProvider,
                                TevraUUIDResolver uuidResolver, double uuidResolverTimeout,
                                bool identityFieldsEnabled);
    // The same configuration with the identities and the start-up on a worker:
    // admission (the checks, the main thread, once) happens here, and the
    // future is ready at once when it fails. A host whose keychain is the
    // Secret Service configures this way, so the UI thread never waits for
    // the keyring.
    QFuture<TevraResult<void>> configureInBackground(const TevraConfiguration& configuration,
                                                     std::optional<QUuid> userID = {});
    // Settles the user identity first (waiting for the cloud or the resolver).
    TevraResult<void> configureAwaitingIdentity(const TevraConfiguration& configuration,
                                                std::optional<QUuid> userID = {});
    bool isConfigured() const;

    bool analyticsEnabled() const;
    TevraResult<void> setAnalyticsEnabled(bool enabled);

    // Events and sessions.
    TevraResult<void> track(const TevraEvent& event);
    TevraResult<void> track(const TevraEventName& name, const TevraProperties& properties);
    void flush();
    std::optional<QUuid> currentSessionID() const;
    TevraResult<void> notifyAppEnteredForeground();
    TevraResult<void> notifyAppEnteredBackground();
    // The application's lifecycle, as the observers see it.
    void applicationDidUnhide();
    void applicationDidResignActive();
    void applicationDidHide();
    void applicationWillTerminate();

    // Identities.
    std::optional<QUuid> currentUserID();
    QUuid purchaseUserID();
    std::optional<QUuid> installationID() const;
    TevraResult<void> setAnalyticsUserID(std::optional<QUuid> userID);
    TevraResult<bool> adoptUserID(const QUuid& userID);
    tl::expected<bool, QString> registerSubscriptionIdentity(const QByteArray& signedResponse);
    // A change of the cloud store (from the vault's observer, on a worker:
    // the identities reach the keychain).
    void adoptCloudIdentity();

    // Erasure; blocks between attempts (call it off the main thread).
    tl::expected<TevraDataErasureReceipt, TevraErasureFailure> removeMyData();

    // Feedback; blocking (call them off the main thread).
    bool hasDiagnosticLogProvider() const;
    tl::expected<TevraFeedbackSubmission, TevraFeedbackFailure> makeFeedbackSubmission(
        const QString& text, const QList<TevraFeedbackAttachment>& attachments, bool includeDiagnosticLogs,
        const std::optional<TevraFeedbackContext>& context);
    tl::expected<TevraFeedbackReceipt, TevraFeedbackFailure> sendFeedback(const TevraFeedbackSubmission& submission);
    tl::expected<TevraFeedbackReceipt, TevraFeedbackFailure> sendFeedback(
        const QString& text, const QList<TevraFeedbackAttachment>& attachments, bool includeDiagnosticLogs,
        const std::optional<TevraFeedbackContext>& context);

    // Purchases.
    TevraPurchaseIdentityOutcome adoptPurchaseIdentity(const QList<TevraPurchaseIdentityFact>& facts,
                                                       const QSet<QString>& productIDs);
    TevraPurchaseIdentityOutcome adoptPurchaseIdentity(const TevraStorePurchaseResult& result,
                                                       const QSet<QString>& productIDs);
    TevraPurchaseIdentityOutcome adoptPurchaseIdentityFromTransactionUpdate(
        const TevraStoreVerificationResult& update, const QSet<QString>& productIDs);
    TevraPurchaseIdentityOutcome recoverPurchaseIdentity(const QSet<QString>& productIDs);
    TevraResult<bool> trackPurchaseSuccess(const QString& productID, const QString& transactionID,
                                           const std::optional<QString>& originalTransactionID,
                                           const std::optional<QUuid>& appAccountToken, const QString& price,
                                           const QString& currency, const std::optional<QString>& subscriptionType,
                                           bool isTrial, const std::optional<QString>& offerID,
                                           const std::optional<QString>& paywallID,
                                           std::optional<TevraEnvironment> environment);
    TevraResult<bool> trackPurchaseSuccess(const TevraStoreTransaction& transaction, const TevraStoreProduct& product,
                                           const std::optional<QString>& paywallID);
    bool shouldTrackTransactionUpdate(const TevraStoreTransaction& transaction) const;
    TevraResult<bool> trackTransactionUpdate(const TevraStoreTransaction& transaction,
                                             const TevraStoreProduct& product, const std::optional<QString>& paywallID);

    // For tests and the host: the attached queue and the current log.
    std::shared_ptr<TevraEventQueue> eventQueue() const;
    TevraLog log() const;

private:
    // The state read under the lock in one go.
    struct Snapshot {
        std::optional<TevraConfiguration> configuration;
        std::optional<TevraAppMetadata> metadata;
        std::optional<QString> userID;
        std::optional<QString> installationID;
        std::optional<QString> sessionID;
        std::optional<QString> analyticsUserID;
        std::shared_ptr<TevraEventQueue> queue;
        std::shared_ptr<TevraInstallationIdentity> installationIdentity;
        TevraLog log;
    };
    Snapshot snapshotLocked() const;
    Snapshot snapshot() const;
    static TevraHTTPRequest serviceRequest(const TevraConfiguration& configuration, const QString& path,
                                           int timeoutSeconds, QByteArray body);
    TevraResult<void> admit(const TevraConfiguration& configuration, const TevraLog& log);
    // Everything after admission: the user identity, the recovery and the start-up core.
    TevraResult<void> configureAdmitted(const TevraConfiguration& configuration, std::optional<QUuid> userID,
                                        const TevraLog& log);
    // Runs the cloud adoption on a worker while the facade lives.
    void adoptCloudIdentityLater();
    void applyKeychainService(const TevraConfiguration& configuration);
    TevraResult<void> startUpCore(const TevraConfiguration& configuration, const QString& userID, const TevraLog& log);
    void failConfiguration(const TevraLog& log, const QString& message);
    void observeLifecycle();
    void startCloudReconciliation();
    std::shared_ptr<std::atomic_bool> startRecovery(const TevraConfiguration& configuration);
    std::shared_ptr<TevraFeedbackClient> makeFeedbackClient(const TevraConfiguration& configuration,
                                                             const TevraAppMetadata& metadata, const QString& userID,
                                                             const QString& installationID, const TevraLog& log);
    TevraResult<void> trackEvent(const TevraEvent& event, const std::optional<QString>& sessionOverride);
    TevraResult<void> startSession();
    TevraResult<bool> adoptionCore(const QUuid& userID, bool persist, bool clearAnalyticsUser);
    TevraResult<bool> trackPurchaseEvent(const TevraEvent& event);
    bool readFirstLaunchMarker();
    std::shared_ptr<TevraFeedbackClient> currentFeedbackClient() const;

    Collaborators m_c;
    std::shared_ptr<TevraUserIdentity> m_userIdentity;
    mutable std::mutex m_lock;
    std::mutex m_purchaseLock;
    std::mutex m_identityAdoptionLock;
    std::optional<QUuid> m_identityResolutionID;
    QStringList m_recentPurchaseIDs;
    // Guarded by m_lock.
    std::optional<TevraConfiguration> m_configuration;
    bool m_configurationInProgress = false;
    TevraLog m_logValue;
    std::optional<TevraAppMetadata> m_metadata;
    std::optional<QString> m_userIDValue;
    std::optional<QString> m_analyticsUserIDValue;
    std::optional<QString> m_installationIDValue;
    std::shared_ptr<TevraInstallationIdentity> m_installationIdentity;
    std::optional<QString> m_sessionIDValue;
    std::optional<double> m_sessionStartedAt;
    std::shared_ptr<TevraEventQueue> m_eventQueue;
    std::shared_ptr<TevraFeedbackClient> m_feedbackClient;
    // Main thread.
    QObject* m_observers = nullptr;
    int m_cloudObserverToken = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
