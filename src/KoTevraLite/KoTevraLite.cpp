/*
 * Runs one analytics client for the whole process: it settles who the user is, opens a persistent
 * event queue, tracks sessions and purchases, sends feedback and requests erasure of data.
 * Configuration passes through admit, then identity selection, then startUpCore, which publishes
 * the working state under m_lock in one step; until then tracking answers notConfigured. Later
 * identity changes go through adoptionCore, whose callers hold m_identityAdoptionLock. That lock
 * is taken before the identity lock or m_lock. Pool work and callbacks keep a weak reference to
 * m_alive and touch the object only while they can lock it.
 */
#include "KoTevraLite.h"

#include "CorvelUserDefaults.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QThread>
#include <QEventLoop>
#include <QThreadPool>
#include <QtConcurrent>

#include <atomic>
#include <cmath>

#include <thread>

// std::visit calls the generic lambda with whichever error the variant holds. Each alternative
// therefore needs an errorDescription() of the same return type; adding one without it stops the
// build rather than failing at run time.
QString tevraDescription(const TevraFeedbackFailure& failure)
{
    return std::visit([](const auto& e) { return e.errorDescription(); }, failure);
}

QString tevraDescription(const TevraErasureFailure& failure)
{
    return std::visit([](const auto& e) { return e.errorDescription(); }, failure);
}

namespace {
// A function-local static is built on first use, so the factory can be set from other static
// initialisers without depending on the order in which translation units start up.
std::function<KoTevraLite::Collaborators()>& sharedFactory()
{
    static std::function<KoTevraLite::Collaborators()> factory;
    return factory;
}

// Without an application object the answer is false. As admit relies on this check, configuring
// before QCoreApplication exists is refused just like configuring from a worker thread.
bool onMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}
}  // namespace

// Builds the set that shared() uses when no factory was given. The cloud store has to exist before
// the identity vault, which receives it along with the keychain; the destructor later needs the
// same cloud object to remove its observer.
KoTevraLite::Collaborators KoTevraLite::defaultCollaborators(std::shared_ptr<TevraKeychain> keychain)
{
    Collaborators c;
    c.transport = std::make_shared<QtNetworkTevraTransport>();
    c.scheduler = std::make_shared<ThreadTevraRetryScheduler>();
    c.keyValueStore = std::make_shared<UserDefaultsTevraStore>(CorvelUserDefaults::standard());
    c.cloud = std::make_shared<TevraCloudKeyValueStore>(false);
    c.identityVault =
        std::make_shared<DefaultTevraIdentityVault>(c.cloud, std::move(keychain), QStringLiteral("com.tevra.analytics"));
    c.clock = std::make_shared<SystemTevraClock>();
    c.uuid = [] { return QUuid::createUuid(); };
    c.metadataProvider = [] { return TevraAppMetadata::current(sdkVersion); };
    // The storage maker yields the concrete file type, while the collaborator slot promises the
    // interface. An error is passed on unchanged and a success is converted to the interface
    // pointer, so startUpCore can work with injected storages in the same way.
    c.queueStorageFactory = [](const QString& bundleID) -> TevraResult<std::shared_ptr<TevraQueueStorage>> {
        auto storage = FileTevraQueueStorage::make(bundleID);
        if (!storage)
            return tl::unexpected(storage.error());
        return std::shared_ptr<TevraQueueStorage>(*storage);
    };
    c.identityStorageFactory = [](const QString& bundleID) -> TevraResult<std::shared_ptr<TevraIdentityStorage>> {
        auto storage = FileTevraIdentityStorage::make(bundleID);
        if (!storage)
            return tl::unexpected(storage.error());
        return std::shared_ptr<TevraIdentityStorage>(*storage);
    };
    // A process without a QGuiApplication counts as being in the foreground, so a console program
    // gets sessions too. In a GUI program each state except hidden counts, which means that an
    // inactive but visible window still allows a session to start.
    c.isAppForeground = [] {
        return !qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ||
               QGuiApplication::applicationState() != Qt::ApplicationHidden;
    };
    // No store receipt exists on this platform.
    c.distributionChannelProvider = [] { return TevraDistributionChannel::unknown; };
    c.storeHistory = std::make_shared<EmptyTevraStoreHistory>();
    return c;
}

// Must run before the first call of shared(), because the factory is consulted only once, while
// the instance is being built. A later call replaces the stored factory but leaves the existing
// instance as it is.
void KoTevraLite::setSharedCollaborators(std::function<Collaborators()> factory)
{
    sharedFactory() = std::move(factory);
}

// The instance is allocated once and never deleted, so its destructor does not run at process exit
// and references handed out stay valid until the end. C++ guarantees that concurrent first calls
// build a single instance.
KoTevraLite& KoTevraLite::shared()
{
    static KoTevraLite* instance = new KoTevraLite(
        sharedFactory() ? sharedFactory()() : defaultCollaborators(std::make_shared<DisabledTevraKeychain>()));
    return *instance;
}

KoTevraLite::KoTevraLite(Collaborators collaborators)
    : m_c(std::move(collaborators))
{
    // Only sleep and storeHistory have fallbacks here; the other collaborators are used as they
    // were passed in. The defaults are filled in before anything below can use m_c.
    if (!m_c.sleep)
        m_c.sleep = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
    if (!m_c.storeHistory)
        m_c.storeHistory = std::make_shared<EmptyTevraStoreHistory>();
    m_userIdentity = std::make_shared<TevraUserIdentity>(m_c.keyValueStore, m_c.identityVault, m_c.uuid);
    // Each external change of the cloud store runs the cloud adoption on the
    // main thread, while the facade lives.
    std::weak_ptr<bool> alive = m_alive;
    m_cloudObserverToken = m_c.identityVault->observeExternalChanges([this] { adoptCloudIdentityLater(); });
}

// Teardown order matters: first wait for the workers, then remove the cloud observer, then delete
// m_observers, which disconnects the lifecycle slots that capture this. The empty sync goes
// through the queue's state once more before the members are destroyed.
KoTevraLite::~KoTevraLite()
{
    // A worker that still uses this object holds `m_alive` for as long as it
    // does; once the last one let go, none can start (no lock is held and no
    // event loop runs meanwhile).
    const std::weak_ptr<bool> inUse = m_alive;
    // Dropping the own reference makes every later alive.lock() return null. The loop then waits
    // for workers that locked it earlier, so a long adoption in progress delays destruction.
    m_alive.reset();
    while (!inUse.expired())
        QThread::msleep(1);
    if (m_c.cloud && m_cloudObserverToken)
        m_c.cloud->removeObserver(m_cloudObserverToken);
    delete m_observers;
    if (m_eventQueue)
        m_eventQueue->state().sync([] {});
}

bool KoTevraLite::isConfigured() const
{
    std::lock_guard lock(m_lock);
    return m_configuration.has_value();
}

// The caller holds m_lock. The aggregate is filled by position and unpacked by position with
// structured bindings elsewhere; several neighbouring fields have the same type, so a changed
// order could compile and still swap, say, the user and installation IDs.
KoTevraLite::Snapshot KoTevraLite::snapshotLocked() const
{
    return {m_configuration, m_metadata,  m_userIDValue,          m_installationIDValue, m_sessionIDValue,
            m_analyticsUserIDValue, m_eventQueue, m_installationIdentity, m_logValue};
}

// Copies the state in one locked step, so a caller sees IDs and queue that belong together and can
// do network or queue work without holding m_lock. The shared pointers keep the copied queue alive
// if an adoption detaches it meanwhile.
KoTevraLite::Snapshot KoTevraLite::snapshot() const
{
    std::lock_guard lock(m_lock);
    return snapshotLocked();
}

// Copies the endpoint and replaces its path, which loses nothing because validate accepts only an
// empty path or a single slash. A root with or without the trailing slash thus gives the same
// request URL.
TevraHTTPRequest KoTevraLite::serviceRequest(const TevraConfiguration& configuration, const QString& path,
                                             int timeoutSeconds, QByteArray body)
{
    TevraHTTPRequest request;
    request.url = configuration.endpoint;
    request.url.setPath(path);
    request.timeoutSeconds = timeoutSeconds;
    request.headers = {{"Content-Type", "application/json"}, {"x-api-key", configuration.apiKey.toUtf8()}};
    request.body = std::move(body);
    return request;
}

std::shared_ptr<TevraEventQueue> KoTevraLite::eventQueue() const
{
    std::lock_guard lock(m_lock);
    return m_eventQueue;
}

TevraLog KoTevraLite::log() const
{
    std::lock_guard lock(m_lock);
    return m_logValue;
}

// Packs the separate arguments into a TevraConfiguration and hands over to the other overload,
// where all the checks are made. The bundleIdentifier field is not among the arguments, so callers
// who need to set it use the configuration overload.
TevraResult<void> KoTevraLite::configure(const QUrl& endpoint, const QString& apiKey, TevraEnvironment environment,
                                         std::optional<TevraDistributionChannel> distributionChannel,
                                         const QString& keychainService, std::optional<QUuid> userID,
                                         std::shared_ptr<TALog> logger, TevraDiagnosticLogProvider diagnosticLogProvider,
                                         TevraUUIDResolver uuidResolver, double uuidResolverTimeout,
                                         bool identityFieldsEnabled)
{
    TevraConfiguration configuration;
    configuration.endpoint = endpoint;
    configuration.apiKey = apiKey;
    configuration.environment = environment;
    configuration.distributionChannel = distributionChannel;
    configuration.keychainService = keychainService;
    configuration.logger = std::move(logger);
    configuration.diagnosticLogProvider = std::move(diagnosticLogProvider);
    configuration.uuidResolver = std::move(uuidResolver);
    configuration.uuidResolverTimeout = uuidResolverTimeout;
    configuration.identityFieldsEnabled = identityFieldsEnabled;
    return configure(configuration, userID);
}

namespace {
// Checks values only and changes nothing. A port in the endpoint is allowed, while a user name,
// query, fragment or real path is not. Blank-only keys are refused, but the untrimmed text is what
// gets used later. A uuidResolverTimeout of 0 passes; NaN, infinity and negative values do not.
TevraResult<void> validate(const TevraConfiguration& c)
{
    const QUrl& e = c.endpoint;
    if (e.scheme().toLower() != QStringLiteral("https") || e.host().isEmpty() || !e.userName().isEmpty() ||
        !e.password().isEmpty() || e.hasQuery() || e.hasFragment() || !(e.path().isEmpty() || e.path() == QStringLiteral("/")))
        return tl::unexpected(TevraError::invalidConfiguration(
            QStringLiteral("endpoint must be an HTTPS service root without userinfo, path, query, or fragment")));
    if (c.apiKey.trimmed().isEmpty())
        return tl::unexpected(TevraError::invalidConfiguration(QStringLiteral("apiKey cannot be empty")));
    if (c.keychainService.trimmed().isEmpty())
        return tl::unexpected(TevraError::invalidConfiguration(QStringLiteral("keychainService cannot be empty")));
    if (!std::isfinite(c.uuidResolverTimeout) || c.uuidResolverTimeout < 0)
        return tl::unexpected(
            TevraError::invalidConfiguration(QStringLiteral("uuidResolverTimeout must be finite and nonnegative")));
    return {};
}
}  // namespace

// The gate shared by all ways of configuring. Success leaves m_configurationInProgress set, so
// each path after it has to end either in startUpCore publishing the state or in
// failConfiguration; otherwise every later attempt would get alreadyConfigured.
TevraResult<void> KoTevraLite::admit(const TevraConfiguration& configuration, const TevraLog& log)
{
    if (TevraResult<void> valid = validate(configuration); !valid) {
        log.error([] { return QStringLiteral("Configuration rejected: invalid endpoint or key"); });
        return valid;
    }
    if (!onMainThread()) {
        log.error([] { return QStringLiteral("Configuration rejected: main thread required"); });
        return tl::unexpected(TevraError::invalidConfiguration(QStringLiteral("configure must be called on the main thread")));
    }
    {
        // The test and the setting of the flag happen under one lock, so of two overlapping
        // attempts only one is admitted, even though the first may go on to work on a pool thread.
        std::lock_guard lock(m_lock);
        if (m_configuration || m_configurationInProgress) {
            log.error([] { return QStringLiteral("Configuration rejected: already configured or in progress"); });
            return tl::unexpected(TevraError::alreadyConfigured());
        }
        m_configurationInProgress = true;
    }
    return {};
}

// Runs only after admit, so a rejected configuration leaves the vault's service name untouched,
// and before any identity is selected, because the selection works through that vault. An injected
// vault of another type is skipped.
void KoTevraLite::applyKeychainService(const TevraConfiguration& configuration)
{
    if (auto* vault = dynamic_cast<DefaultTevraIdentityVault*>(m_c.identityVault.get()))
        vault->setKeychainService(configuration.keychainService);
}

// Clears the in-progress flag so that the host may try again after a failure. The flag is cleared
// before logging, outside the lock, so a logger that calls back into this object does not meet
// m_lock held from here.
void KoTevraLite::failConfiguration(const TevraLog& log, const QString& message)
{
    {
        std::lock_guard lock(m_lock);
        m_configurationInProgress = false;
    }
    log.error([message] { return message; });
}

TevraResult<void> KoTevraLite::configure(const TevraConfiguration& configuration, std::optional<QUuid> userID)
{
    const TevraLog log(configuration.logger);
    if (TevraResult<void> admitted = admit(configuration, log); !admitted)
        return admitted;
    applyKeychainService(configuration);
    return configureAdmitted(configuration, userID, log);
}

// Admission runs on the calling thread, so invalid settings come back as an already finished
// future and a second call is refused at once. Only the identity and storage work moves to the
// pool. The lambda copies the configuration and log, since the caller's references may be gone by
// then.
QFuture<TevraResult<void>> KoTevraLite::configureInBackground(const TevraConfiguration& configuration,
                                                             std::optional<QUuid> userID)
{
    const TevraLog log(configuration.logger);
    if (TevraResult<void> admitted = admit(configuration, log); !admitted)
        return QtFuture::makeReadyFuture(admitted);
    applyKeychainService(configuration);
    return QtConcurrent::run([this, configuration, userID, log] { return configureAdmitted(configuration, userID, log); });
}

// Selects an identity, starts the background searches for a better one, and then starts up with
// whatever is resolved at that moment. It does not wait for recovery or cloud, whose results
// arrive later through adoptionCore.
TevraResult<void> KoTevraLite::configureAdmitted(const TevraConfiguration& configuration, std::optional<QUuid> userID,
                                                 const TevraLog& log)
{
    const QString failure = QStringLiteral("Configuration failed: local initialization unavailable");
    {
        std::lock_guard adoption(m_identityAdoptionLock);
        // A fresh ID marks this attempt. Recovery work started by an earlier attempt still carries
        // the old ID and is ignored when it finishes, so it cannot override the identity of a
        // newer configuration.
        m_identityResolutionID = QUuid::createUuid();
        if (TevraResult<QString> selected = m_userIdentity->select(userID); !selected) {
            failConfiguration(log, failure);
            return tl::unexpected(selected.error());
        }
    }
    startRecovery(configuration);
    startCloudReconciliation();
    // The lock was released above because startRecovery takes it too. It is now held from
    // resolving the user until startUpCore has published it, so an adoption finishing in between
    // has to wait and then sees the configured state instead of being overwritten by an older user
    // ID.
    std::lock_guard adoption(m_identityAdoptionLock);
    QString user;
    {
        std::lock_guard identity(m_userIdentity->lock());
        user = m_userIdentity->resolvedUserID(false, false).toLower();
    }
    if (TevraResult<void> started = startUpCore(configuration, user, log); !started) {
        failConfiguration(log, failure);
        return started;
    }
    return {};
}

// Like configure, but delays start-up until a better identity has had its chance. Without a
// resolver it waits for the cloud-aware selection; with one it waits at most uuidResolverTimeout.
// Events are served during both waits, so host code may run before this returns; calls that need
// the configured state then still get notConfigured.
TevraResult<void> KoTevraLite::configureAwaitingIdentity(const TevraConfiguration& configuration,
                                                         std::optional<QUuid> userID)
{
    const TevraLog log(configuration.logger);
    if (TevraResult<void> admitted = admit(configuration, log); !admitted)
        return admitted;
    applyKeychainService(configuration);
    const QString failure = QStringLiteral("Configuration failed: identity or local initialization unavailable");
    {
        std::lock_guard adoption(m_identityAdoptionLock);
        m_identityResolutionID = QUuid::createUuid();
    }
    // The waits run on a worker while the main thread goes on serving events.
    auto waitOffMain = [](const std::function<void()>& work) {
        QEventLoop loop;
        QThreadPool::globalInstance()->start([&] {
            work();
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
    };
    if (!configuration.uuidResolver) {
        TevraResult<QString> selected = tl::unexpected(TevraError::notConfigured());
        waitOffMain([&] { selected = m_userIdentity->resolveAwaitingCloud(userID); });
        if (!selected) {
            failConfiguration(log, failure);
            return tl::unexpected(selected.error());
        }
    } else {
        {
            std::lock_guard adoption(m_identityAdoptionLock);
            if (TevraResult<QString> selected = m_userIdentity->select(userID); !selected) {
                failConfiguration(log, failure);
                return tl::unexpected(selected.error());
            }
        }
        startCloudReconciliation();
        // The recovery adopts what it finds itself; the wait is bounded.
        if (const auto finished = startRecovery(configuration)) {
            // The deadline keeps fractions: 1.5 gives one and a half seconds, and 0 skips the wait
            // altogether. The steady clock is used so that a change of the system time neither
            // shortens nor extends it. When time runs out the recovery is not cancelled and may
            // still adopt its result after start-up.
            const auto deadline = std::chrono::steady_clock::now() +
                                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(configuration.uuidResolverTimeout));
            // Each pass waits up to 10 ms for events before looking at the flag and the clock
            // again.
            while (!*finished && std::chrono::steady_clock::now() < deadline)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }
    std::lock_guard adoption(m_identityAdoptionLock);
    QString user;
    {
        std::lock_guard identity(m_userIdentity->lock());
        user = m_userIdentity->resolvedUserID(false, false).toLower();
    }
    if (TevraResult<void> started = startUpCore(configuration, user, log); !started) {
        failConfiguration(log, failure);
        return started;
    }
    return {};
}

// Runs the host's resolver on a pool thread and returns a flag that turns true when it is done. A
// null result means there is nothing to wait for: no resolver was given, or the host named the
// user itself, and a recovered ID must not replace that choice.
std::shared_ptr<std::atomic_bool> KoTevraLite::startRecovery(const TevraConfiguration& configuration)
{
    if (!configuration.uuidResolver)
        return {};
    std::optional<QUuid> token;
    {
        std::lock_guard adoption(m_identityAdoptionLock);
        std::lock_guard identity(m_userIdentity->lock());
        const auto selection = m_userIdentity->currentSelection();
        if (selection && selection->source == TevraUserIdentity::SelectionSource::host)
            return {};
        token = m_identityResolutionID;
    }
    std::weak_ptr<bool> alive = m_alive;
    const TevraUUIDResolver resolver = configuration.uuidResolver;
    const TevraLog log(configuration.logger);
    auto finished = std::make_shared<std::atomic_bool>(false);
    // The resolver is called without any lock, since it may take arbitrarily long. It also runs
    // before alive is locked, so a slow resolver does not hold up the destructor; the object is
    // touched only if it still exists once the answer is there.
    QThreadPool::globalInstance()->start([this, alive, resolver, log, token, finished] {
        const auto recovered = resolver();
        if (!recovered) {
            log.error([] { return QStringLiteral("External UUID recovery failed; existing identity retained"); });
        } else if (const std::shared_ptr<bool> held = *recovered ? alive.lock() : nullptr) {
            // The host may have chosen a user while the resolver was running, so the check made
            // before the start is repeated here under the adoption lock, together with the attempt
            // ID. Either mismatch drops the recovered ID silently.
            std::lock_guard adoption(m_identityAdoptionLock);
            bool hostChosen = false;
            {
                std::lock_guard identity(m_userIdentity->lock());
                const auto selection = m_userIdentity->currentSelection();
                hostChosen = selection && selection->source == TevraUserIdentity::SelectionSource::host;
            }
            if (m_identityResolutionID == token && !hostChosen)
                if (!adoptionCore(**recovered, true, false))
                    log.error([] { return QStringLiteral("External UUID recovery failed; existing identity retained"); });
        }
        log.debug([] { return QStringLiteral("External UUID recovery completed"); });
        *finished = true;
    });
    return finished;
}

// The worker shares ownership of the identity object, so the reconciliation itself can finish even
// if the facade is destroyed meanwhile. The facade is needed only for the adoption afterwards,
// hence the later check of alive.
void KoTevraLite::startCloudReconciliation()
{
    std::weak_ptr<bool> alive = m_alive;
    auto identity = m_userIdentity;
    QThreadPool::globalInstance()->start([this, alive, identity] {
        identity->reconcileCloudAfterSynchronization();
        if (const std::shared_ptr<bool> held = alive.lock())
            adoptCloudIdentityLater();
    });
}

// Hands the adoption to a pool worker, so the caller, which may be a change notification, does not
// wait for the adoption lock. Configuration holds that lock for the whole of startUpCore, and an
// adoption started during it simply runs afterwards.
void KoTevraLite::adoptCloudIdentityLater()
{
    std::weak_ptr<bool> alive = m_alive;
    QThreadPool::globalInstance()->start([this, alive] {
        if (const std::shared_ptr<bool> held = alive.lock())
            adoptCloudIdentity();
    });
}

// The candidate is read after the adoption lock is taken, so it reflects any identity change that
// finished while this call was waiting. It is adopted without persist, unlike a choice made by the
// host, and the analytics user ID is left in place.
void KoTevraLite::adoptCloudIdentity()
{
    std::lock_guard adoption(m_identityAdoptionLock);
    const std::optional<QUuid> candidate = m_userIdentity->cloudUserIDCandidate();
    if (!candidate)
        return;
    if (!adoptionCore(*candidate, false, false))
        log().error([] { return QStringLiteral("Cloud identity adoption failed: local persistence unavailable"); });
}

// The client gets fixed copies of the user and installation IDs, so a new one must be built
// whenever either changes; adoptionCore and removeMyData do so. The session changes far more often
// and is therefore looked up through a callback.
std::shared_ptr<TevraFeedbackClient> KoTevraLite::makeFeedbackClient(const TevraConfiguration& configuration,
                                                                     const TevraAppMetadata& metadata,
                                                                     const QString& userID,
                                                                     const QString& installationID, const TevraLog& log)
{
    TevraFeedbackClient::Settings s;
    s.endpoint = configuration.endpoint;
    s.apiKey = configuration.apiKey;
    s.metadata = metadata;
    s.userID = userID;
    s.installationID = installationID;
    s.distributionChannel = configuration.distributionChannel;
    s.transport = m_c.transport;
    s.uuid = m_c.uuid;
    std::weak_ptr<bool> alive = m_alive;
    // Reads the session at the time of the call, under m_lock. A client that outlives the facade
    // gets no session instead of reaching into a destroyed object.
    s.sessionID = [this, alive]() -> std::optional<QUuid> {
        const std::shared_ptr<bool> held = alive.lock();
        if (!held)
            return std::nullopt;
        std::lock_guard lock(m_lock);
        if (!m_sessionIDValue)
            return std::nullopt;
        return tevraUUIDFromText(*m_sessionIDValue);
    };
    s.diagnosticLogProvider = configuration.diagnosticLogProvider;
    s.retryDelays = m_c.feedbackRetryDelays;
    s.log = log;
    s.sleep = m_c.sleep;
    return std::make_shared<TevraFeedbackClient>(std::move(s));
}

// Does everything that can fail first and publishes only at the end, so an error leaves no
// half-configured state behind and failConfiguration can permit another attempt. Both callers hold
// the adoption lock, which keeps userID current throughout.
TevraResult<void> KoTevraLite::startUpCore(const TevraConfiguration& given, const QString& userID, const TevraLog& log)
{
    TevraConfiguration configuration = given;
    if (!configuration.distributionChannel)
        configuration.distributionChannel = m_c.distributionChannelProvider();
    TevraResult<TevraAppMetadata> metadata = m_c.metadataProvider();
    if (!metadata)
        return tl::unexpected(metadata.error());
    // The override must be applied before the storages are opened, because both are chosen by
    // bundle ID and trackEvent reports the same ID. Surrounding blanks are removed, and an
    // identifier consisting only of blanks is an error rather than a reason to fall back to the
    // detected one.
    if (configuration.bundleIdentifier) {
        const QString trimmed = configuration.bundleIdentifier->trimmed();
        if (trimmed.isEmpty())
            return tl::unexpected(TevraError::invalidConfiguration(QStringLiteral("bundleIdentifier must not be empty")));
        metadata->bundleID = trimmed;
    }
    auto queueStorage = m_c.queueStorageFactory(metadata->bundleID);
    if (!queueStorage)
        return tl::unexpected(queueStorage.error());
    auto identityStorage = m_c.identityStorageFactory(metadata->bundleID);
    if (!identityStorage)
        return tl::unexpected(identityStorage.error());
    const bool enabled = analyticsEnabled();
    auto installation = std::make_shared<TevraInstallationIdentity>(m_c.keyValueStore, *identityStorage,
                                                                    m_c.identityVault, m_c.uuid);
    TevraResult<QString> installationID = installation->resolveInstallationID();
    if (!installationID)
        return tl::unexpected(installationID.error());
    log.debug([] { return QStringLiteral("Installation identity ready"); });
    auto queue = std::make_shared<TevraEventQueue>(configuration.endpoint, configuration.apiKey, *queueStorage,
                                                   m_c.transport, m_c.clock, m_c.scheduler, 10, log, enabled, userID);
    // Restored while the queue is still local to this function, so no newly tracked event can
    // reach it before the stored ones are loaded.
    queue->restore();
    auto feedback = makeFeedbackClient(configuration, *metadata, userID, *installationID, log);
    {
        // All fields and the in-progress flag change under one lock. Other threads see either no
        // configuration or the complete one, and admit has no gap in which a second attempt could
        // slip through.
        std::lock_guard lock(m_lock);
        m_configuration = configuration;
        m_logValue = log;
        m_metadata = *metadata;
        m_userIDValue = userID;
        m_installationIDValue = *installationID;
        m_installationIdentity = installation;
        m_eventQueue = queue;
        m_feedbackClient = feedback;
        m_configurationInProgress = false;
    }
    // The lifecycle observers live on the main thread, whichever thread configures.
    if (onMainThread()) {
        // This comes after publishing because the lifecycle slots use the queue and session. From
        // a worker the call is posted to the application's thread instead, with a check that the
        // object still exists when it is handled.
        observeLifecycle();
    } else if (QCoreApplication* application = QCoreApplication::instance()) {
        std::weak_ptr<bool> alive = m_alive;
        QMetaObject::invokeMethod(application, [this, alive] {
            if (alive.lock())
                observeLifecycle();
        });
    }
    log.info([enabled] { return QStringLiteral("SDK configured; analytics=") + (enabled ? QStringLiteral("enabled") : QStringLiteral("disabled")); });
    // Events go in the order session start, first launch, app launch, so the latter two carry the
    // new session's ID. Their failures do not fail the configuration, since the client is already
    // usable at this point.
    if (enabled) {
        if (m_c.isAppForeground())
            (void)startSession();
        if (!readFirstLaunchMarker()) {
            // The marker is written only once the queue has accepted the event, so a failed
            // attempt is repeated at the next start. With analytics off this branch is not
            // reached, and the first launch is reported by the first configuration that runs with
            // analytics on.
            if (trackEvent(*TevraEvent::make(TevraEventName::firstLaunch()), std::nullopt))
                m_c.keyValueStore->setBool(true, firstLaunchKey);
        }
        (void)trackEvent(*TevraEvent::make(TevraEventName::appLaunch()), std::nullopt);
        queue->flush();
    } else {
        queue->state().sync([&] { (void)queue->setEnabled(false); });
    }
    return {};
}

// Connects at most once, and not at all without a GUI application. The previous state is
// remembered because the signal delivers only the new one: Active to Inactive sends pending
// events, while Hidden to Active starts a session. Shared storage lets the non-mutable lambda
// update it.
void KoTevraLite::observeLifecycle()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application || m_observers)
        return;
    m_observers = new QObject;
    auto previous = std::make_shared<Qt::ApplicationState>(QGuiApplication::applicationState());
    QObject::connect(application, &QGuiApplication::applicationStateChanged, m_observers,
                     [this, previous](Qt::ApplicationState state) {
                         const Qt::ApplicationState before = *previous;
                         *previous = state;
                         if (before == Qt::ApplicationHidden && state == Qt::ApplicationActive)
                             applicationDidUnhide();
                         else if (before == Qt::ApplicationActive && state == Qt::ApplicationInactive)
                             applicationDidResignActive();
                         else if (state == Qt::ApplicationHidden)
                             applicationDidHide();
                     });
    QObject::connect(application, &QCoreApplication::aboutToQuit, m_observers, [this] { applicationWillTerminate(); });
}

// Asks the store on every call, so a change takes effect without being copied into this object. A
// value under the legacy key is written to the current key on first reading, although the method
// is const. With neither key present analytics is on.
bool KoTevraLite::analyticsEnabled() const
{
    if (const std::optional<bool> value = m_c.keyValueStore->boolValue(analyticsKey))
        return *value;
    if (const std::optional<bool> legacy = m_c.keyValueStore->boolValue(legacyAnalyticsKey)) {
        m_c.keyValueStore->setBool(*legacy, analyticsKey);
        return *legacy;
    }
    return true;
}

// Follows the same migration as analyticsEnabled, so an installation that recorded its first
// launch under the legacy key does not report it again. Here a missing value means false, that is,
// not yet reported.
bool KoTevraLite::readFirstLaunchMarker()
{
    if (const std::optional<bool> value = m_c.keyValueStore->boolValue(firstLaunchKey))
        return *value;
    if (const std::optional<bool> legacy = m_c.keyValueStore->boolValue(legacyFirstLaunchKey)) {
        m_c.keyValueStore->setBool(*legacy, firstLaunchKey);
        return *legacy;
    }
    return false;
}

// Works before configuration too, when only the stored setting changes and startUpCore picks it up
// later. Switching off discards the running session without a session end event, since nothing
// more should be recorded.
TevraResult<void> KoTevraLite::setAnalyticsEnabled(bool enabled)
{
    std::shared_ptr<TevraEventQueue> queue;
    bool configured = false;
    {
        std::lock_guard lock(m_lock);
        if (!enabled) {
            m_sessionIDValue.reset();
            m_sessionStartedAt.reset();
        }
        queue = m_eventQueue;
        configured = m_configuration.has_value();
    }
    tl::expected<void, QString> changed;
    if (enabled) {
        if (queue) {
            // When switching on, the queue goes first and the setting is stored only if that
            // worked, so a failure leaves analytics off. Events tracked right after the setting
            // changes then find a queue that already accepts them.
            queue->state().sync([&] { changed = queue->setEnabled(true); });
            if (!changed)
                return tl::unexpected(TevraError::persistenceFailed());
        }
        m_c.keyValueStore->setBool(true, analyticsKey);
        if (configured) {
            if (m_c.isAppForeground())
                if (TevraResult<void> started = startSession(); !started)
                    return started;
            if (queue)
                queue->flush();
        }
    } else {
        // When switching off, the order is reversed: the stored setting stops the public tracking
        // calls before the queue is disabled. If the queue then reports a failure, the caller gets
        // an error but the setting stays off.
        m_c.keyValueStore->setBool(false, analyticsKey);
        if (queue) {
            queue->state().sync([&] { changed = queue->setEnabled(false); });
            if (!changed)
                return tl::unexpected(TevraError::persistenceFailed());
        }
    }
    log().info([enabled] { return QStringLiteral("Analytics ") + (enabled ? QStringLiteral("enabled") : QStringLiteral("disabled")); });
    return {};
}

// Builds the payload from a single snapshot and puts it into the queue. It does not look at the
// analytics setting; callers do that beforehand. An absent queue, before configuration or during
// an identity change, gives notConfigured.
TevraResult<void> KoTevraLite::trackEvent(const TevraEvent& event, const std::optional<QString>& sessionOverride)
{
    const Snapshot state = snapshot();
    const auto& [configuration, metadata, userID, installationID, sessionID, analyticsUser, queue, identity, log] = state;
    if (!configuration || !metadata || !userID || !installationID || !queue)
        return tl::unexpected(TevraError::notConfigured());
    QJsonObject p{
        {QStringLiteral("schema_version"), 1},
        {QStringLiteral("event_id"), tevraUUIDText(m_c.uuid())},
        {QStringLiteral("event_at"), tevraISO8601(m_c.clock->now())},
        {QStringLiteral("bundle_id"), metadata->bundleID},
        {QStringLiteral("event_name"), event.name.rawValue()},
        {QStringLiteral("user_id"), *userID},
        {QStringLiteral("installation_id"), *installationID},
        {QStringLiteral("environment"), tevraEnvironmentRaw(event.environment.value_or(configuration->environment))},
        {QStringLiteral("platform"), metadata->platform},
    };
    // Absent values leave their key out completely instead of sending null or an empty string.
    auto put = [&](const char* key, const std::optional<QString>& value) {
        if (value)
            p.insert(QLatin1String(key), *value);
    };
    if (configuration->identityFieldsEnabled) {
        put("canonical_user_id", analyticsUser);
        if (event.appAccountToken)
            p.insert(QStringLiteral("app_account_token"), tevraUUIDText(*event.appAccountToken));
    }
    put("identifier_for_vendor", metadata->identifierForVendor);
    // The override serves events whose session is no longer the current one. Ending a session
    // clears it before its last events are built, so without the override they would carry no
    // session ID or that of a newer session.
    put("session_id", sessionOverride ? sessionOverride : sessionID);
    if (configuration->distributionChannel)
        p.insert(QStringLiteral("distribution_channel"), tevraDistributionChannelRaw(*configuration->distributionChannel));
    put("app_version", metadata->appVersion);
    put("build_number", metadata->buildNumber);
    put("sdk_version", metadata->sdkVersion);
    put("device_family", metadata->deviceFamily);
    put("os_version", metadata->osVersion);
    put("product_id", event.productID);
    put("transaction_id", event.transactionID);
    put("original_transaction_id", event.originalTransactionID);
    put("price", event.price);
    put("currency", event.currency);
    if (!event.properties.isEmpty())
        p.insert(QStringLiteral("properties"), tevraPropertiesJson(event.properties));
    return queue->enqueue(TevraEventPayload{p});
}

TevraResult<void> KoTevraLite::track(const TevraEvent& event)
{
    if (!analyticsEnabled())
        return {};
    return trackEvent(event, std::nullopt);
}

// The properties are validated before the setting is read, so a mistake by the caller is reported
// even while analytics is off. When it is off and the properties are valid, the call succeeds
// without recording anything.
TevraResult<void> KoTevraLite::track(const TevraEventName& name, const TevraProperties& properties)
{
    if (TevraResult<void> valid = validateTevraProperties(properties); !valid)
        return valid;
    if (!analyticsEnabled())
        return {};
    return trackEvent(*TevraEvent::make(name, {}, {}, {}, {}, {}, {}, {}, properties), std::nullopt);
}

void KoTevraLite::flush()
{
    if (!analyticsEnabled())
        return;
    if (auto queue = eventQueue())
        queue->flush();
}

std::optional<QUuid> KoTevraLite::currentSessionID() const
{
    std::lock_guard lock(m_lock);
    if (!m_sessionIDValue)
        return std::nullopt;
    return tevraUUIDFromText(*m_sessionIDValue);
}

// Calling it during a running session is a success without a new event. It does not check the
// analytics setting, which is left to the callers.
TevraResult<void> KoTevraLite::startSession()
{
    QString session;
    {
        std::lock_guard lock(m_lock);
        // The ID is stored before the event is sent, all under one lock, so a second thread sees
        // the session as running and does not send another start. The lock is released before
        // trackEvent, which takes it for its snapshot.
        if (m_sessionIDValue)
            return {};
        session = tevraUUIDText(m_c.uuid());
        m_sessionIDValue = session;
        m_sessionStartedAt = m_c.clock->uptime();
    }
    TevraResult<void> tracked = trackEvent(*TevraEvent::make(TevraEventName::sessionStart()), session);
    if (tracked) {
        log().debug([] { return QStringLiteral("Session started"); });
        return {};
    }
    std::lock_guard lock(m_lock);
    // A failed start is undone so that the next call can try again. The comparison protects a
    // session that another thread may have started after this one had been ended.
    if (m_sessionIDValue == session) {
        m_sessionIDValue.reset();
        m_sessionStartedAt.reset();
    }
    return tracked;
}

TevraResult<void> KoTevraLite::notifyAppEnteredForeground()
{
    if (!analyticsEnabled())
        return {};
    if (TevraResult<void> started = startSession(); !started)
        return started;
    flush();
    return {};
}

// Ends the session and reports its length. Without a running session it succeeds and sends
// nothing, so hiding the application and then quitting it produces only one session end.
TevraResult<void> KoTevraLite::notifyAppEnteredBackground()
{
    if (!analyticsEnabled())
        return {};
    QString session;
    double duration = 0;
    {
        // Taking the session and clearing it are one locked step, so of two concurrent calls only
        // one sends the closing events.
        std::lock_guard lock(m_lock);
        if (!m_sessionIDValue || !m_sessionStartedAt)
            return {};
        session = *m_sessionIDValue;
        // Uses uptime rather than the date, so setting the clock does not distort the length, and
        // the lower bound of 0 keeps it from going negative. With a start at 100.0 and an end at
        // 102.5 the duration is 2.5, sent as 2500 ms.
        duration = std::max(0.0, m_c.clock->uptime() - *m_sessionStartedAt);
        m_sessionIDValue.reset();
        m_sessionStartedAt.reset();
    }
    const double milliseconds = duration * 1000.0;
    log().debug([milliseconds] { return QStringLiteral("Session ended; duration_ms=%1").arg(qint64(milliseconds)); });
    if (TevraResult<void> t = trackEvent(*TevraEvent::make(TevraEventName::appBackground()), session); !t)
        return t;
    TevraProperties properties{{QStringLiteral("duration_ms"), TevraPropertyValue(milliseconds)}};
    if (TevraResult<void> t =
            trackEvent(*TevraEvent::make(TevraEventName::sessionEnd(), {}, {}, {}, {}, {}, {}, {}, properties), session);
        !t)
        return t;
    // The setting is read again because analytics may have been switched off while the two events
    // were being queued; in that case no sending is triggered.
    if (analyticsEnabled())
        if (auto queue = eventQueue())
            queue->flush();
    return {};
}

void KoTevraLite::applicationDidUnhide()
{
    if (!analyticsEnabled())
        return;
    if (startSession() && analyticsEnabled())
        if (auto queue = eventQueue())
            queue->flush();
}

// Losing focus does not end the session, because the window may still be visible. Events already
// queued are merely sent on; the session ends when the application is hidden or quits.
void KoTevraLite::applicationDidResignActive()
{
    if (!analyticsEnabled())
        return;
    if (auto queue = eventQueue())
        queue->sendPending();
}

void KoTevraLite::applicationDidHide()
{
    (void)notifyAppEnteredBackground();
}

void KoTevraLite::applicationWillTerminate()
{
    (void)notifyAppEnteredBackground();
}

std::optional<QUuid> KoTevraLite::currentUserID()
{
    return purchaseUserID();
}

// Asks the identity object directly instead of m_userIDValue, so an ID is available before
// configuration as well. For the same reason currentUserID always returns a value despite its
// optional type.
QUuid KoTevraLite::purchaseUserID()
{
    std::lock_guard identity(m_userIdentity->lock());
    return *tevraUUIDFromText(m_userIdentity->resolvedUserID(false, false));
}

std::optional<QUuid> KoTevraLite::installationID() const
{
    std::lock_guard lock(m_lock);
    if (!m_installationIDValue)
        return std::nullopt;
    return tevraUUIDFromText(*m_installationIDValue);
}

// This ID lives beside the user ID and only appears in events as canonical_user_id, provided
// identityFieldsEnabled is set. It can be set before configuration. Passing no value clears it,
// and an ID that is not version 4 is refused without changing the current one.
TevraResult<void> KoTevraLite::setAnalyticsUserID(std::optional<QUuid> userID)
{
    if (!userID) {
        std::lock_guard lock(m_lock);
        m_analyticsUserIDValue.reset();
        return {};
    }
    const QString text = tevraUUIDText(*userID);
    if (!isUUIDv4Text(text))
        return tl::unexpected(TevraError::invalidConfiguration(QStringLiteral("analytics userID must be a UUID v4")));
    std::lock_guard lock(m_lock);
    m_analyticsUserIDValue = text;
    return {};
}

TevraResult<bool> KoTevraLite::adoptUserID(const QUuid& userID)
{
    std::lock_guard adoption(m_identityAdoptionLock);
    return adoptionCore(userID, true, true);
}

// The one path by which an adopted ID replaces the current user. The caller holds the adoption
// lock. The result is true for a change, false if the ID was already in use, and an error if the
// ID is not a version 4 UUID or a step failed. persist decides whether the choice is stored,
// clearAnalyticsUser whether the host's analytics ID is dropped.
TevraResult<bool> KoTevraLite::adoptionCore(const QUuid& userID, bool persist, bool clearAnalyticsUser)
{
    const QString text = tevraUUIDText(userID);
    if (!isUUIDv4Text(text))
        return tl::unexpected(TevraError::invalidConfiguration(QStringLiteral("userID must be a UUID v4")));
    Snapshot state;
    {
        std::lock_guard lock(m_lock);
        state = snapshotLocked();
        // Detaches queue, feedback client and session while the user changes. Events tracked
        // meanwhile get notConfigured instead of being recorded under the wrong user. The
        // configuration stays, so isConfigured remains true, and the snapshot taken just before
        // keeps the queue alive for reuse.
        if (state.configuration && m_userIDValue != text) {
            if (clearAnalyticsUser)
                m_analyticsUserIDValue.reset();
            m_eventQueue.reset();
            m_feedbackClient.reset();
            m_sessionIDValue.reset();
            m_sessionStartedAt.reset();
        }
    }
    const auto& [configuration, metadata, currentUser, installation, session, analyticsUser, queue, identity, log] = state;
    if (currentUser == text) {
        // Even if the ID is unchanged, an explicit choice is stored. An ID that was found
        // automatically thereby becomes a host selection, which startRecovery then leaves alone.
        if (persist) {
            std::lock_guard identity(m_userIdentity->lock());
            m_userIdentity->storeHostSelection(text);
        }
        return false;
    }
    // Not configured yet, so there is no queue or client to switch over. Storing the identity is
    // enough, since the configuration resolves the user again under the adoption lock before it
    // starts up.
    if (!configuration || !metadata || !currentUser || !queue) {
        if (TevraResult<QString> adopted = m_userIdentity->adopt(userID, persist); !adopted)
            return tl::unexpected(adopted.error());
        return true;
    }
    tl::expected<void, QString> reset;
    // Captured by name, not as the binding: clang 14 cannot capture structured bindings.
    TevraEventQueue* const oldQueue = queue.get();
    queue->state().sync([&] { reset = oldQueue->reset(text); });
    // A failed cleanup of the old user's events is logged but does not stop the change: the new
    // identity takes precedence over the state of the queue.
    if (!reset)
        log.error([] { return QStringLiteral("Old identity queue cleanup failed; authoritative identity retained"); });
    if (TevraResult<QString> adopted = m_userIdentity->adopt(userID, persist); !adopted)
        return tl::unexpected(adopted.error());
    auto feedback = makeFeedbackClient(*configuration, *metadata, text, installation.value_or(QString()), log);
    {
        std::lock_guard lock(m_lock);
        m_userIDValue = text;
        m_sessionIDValue.reset();
        m_sessionStartedAt.reset();
        m_eventQueue = queue;
        m_feedbackClient = feedback;
    }
    // The old session was dropped with the old user, so a visible application gets a new one at
    // once and its start event is recorded under the new ID.
    if (analyticsEnabled() && m_c.isAppForeground()) {
        if (TevraResult<void> started = startSession(); !started)
            return tl::unexpected(started.error());
        queue->flush();
    }
    log.info([] { return QStringLiteral("Authoritative user identity adopted"); });
    return true;
}

// Sends signed subscription data to the service and waits for the answer. Errors mean that the
// input, configuration or transport failed; false means analytics is off or the service did not
// confirm the link. The limit applies to the raw bytes: the maximum of 32768 grows to 43692
// characters in Base64.
tl::expected<bool, QString> KoTevraLite::registerSubscriptionIdentity(const QByteArray& signedResponse)
{
    if (!analyticsEnabled())
        return false;
    if (signedResponse.isEmpty() || signedResponse.size() > 32768)
        return tl::unexpected(
            TevraError::invalidField(QStringLiteral("Invalid subscription identity proof size")).errorDescription());
    const Snapshot state = snapshot();
    const auto& [configuration, metadata, userID, installation, session, analyticsUser, queue, identity, log] = state;
    if (!configuration || !metadata || !installation)
        return tl::unexpected(TevraError::notConfigured().errorDescription());
    const TevraHTTPRequest request = serviceRequest(*configuration, QStringLiteral("/v1/identity"), 10, tevraEncode(QJsonObject{{QStringLiteral("bundle_id"), metadata->bundleID},
                                           {QStringLiteral("installation_id"), *installation},
                                           {QStringLiteral("signed_response"), QString::fromLatin1(signedResponse.toBase64())}}));
    const auto response = m_c.transport->send(request).result();
    if (!response)
        return tl::unexpected(response.error());
    if (response->statusCode != 200)
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(response->data);
    if (!document.isObject())
        return false;
    const QJsonObject object = document.object();
    // Every value in the answer has to be a string, not just the status. An object with status
    // "linked" and a numeric second field is therefore treated as not linked.
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!it.value().isString())
            return false;
    return object.value(QLatin1String("status")).toString() == QStringLiteral("linked");
}

// Erases the data on the service and then gives this installation a new ID. Blocks through all
// attempts and pauses. The IDs come from a snapshot taken at the start, so the whole request
// refers to one user and installation.
tl::expected<TevraDataErasureReceipt, TevraErasureFailure> KoTevraLite::removeMyData()
{
    const Snapshot state = snapshot();
    const auto& [configuration, metadata, userID, installation, session, analyticsUser, queue, installationIdentity,
                 log] = state;
    if (!configuration || !metadata || !userID || !installation || !installationIdentity)
        return tl::unexpected(TevraError::notConfigured());
    // Analytics goes off first, so no new events are recorded while the erasure runs. It is not
    // switched on again afterwards, whether the request succeeds or fails.
    if (TevraResult<void> off = setAnalyticsEnabled(false); !off)
        return tl::unexpected(off.error());
    QJsonObject body{{QStringLiteral("user_id"), *userID}, {QStringLiteral("installation_id"), *installation}};
    if (metadata->identifierForVendor)
        body.insert(QStringLiteral("identifier_for_vendor"), *metadata->identifierForVendor);
    const TevraHTTPRequest request =
        serviceRequest(*configuration, QStringLiteral("/v1/data-erasure"), 60, tevraEncode(body));
    const QList<double>& delays = m_c.feedbackRetryDelays;
    for (int attempt = 0;; ++attempt) {
        const auto response = m_c.transport->send(request).result();
        if (response) {
            const int status = response->statusCode;
            if (status == 200) {
                const QJsonValue s = QJsonDocument::fromJson(response->data).object().value(QLatin1String("status"));
                if (s.toString() != QStringLiteral("deleted") || !s.isString())
                    return tl::unexpected(TevraDataErasureError{TevraDataErasureError::Case::invalidReceipt, 0});
                break;
            }
            // Too many requests (429) and server errors from 500 to 599 are worth another try, as
            // is a transport error, which skips this block. Any other status, such as 404, is
            // final and returned to the caller with its number.
            if (status != 429 && !(status >= 500 && status <= 599))
                return tl::unexpected(TevraDataErasureError{TevraDataErasureError::Case::rejected, status});
        }
        // There is one attempt more than there are delays. With delays of 1 and 2 the request is
        // sent, repeated after 1 second and again after 2, and the third failure ends in
        // retryExhausted. An empty list means a single attempt, and a delay of 0 repeats
        // immediately.
        if (attempt < delays.size() && delays.at(attempt) > 0)
            m_c.sleep(delays.at(attempt));
        if (attempt == delays.size())
            return tl::unexpected(TevraDataErasureError{TevraDataErasureError::Case::retryExhausted, 0});
    }
    // Happens only after the service confirmed the deletion, because until then the old ID is
    // needed to ask again. The user ID stays the same.
    TevraResult<QString> fresh = installationIdentity->resetInstallationID();
    if (!fresh)
        return tl::unexpected(fresh.error());
    auto feedback = makeFeedbackClient(*configuration, *metadata, *userID, *fresh, log);
    {
        // The queue needs no change, as trackEvent reads the installation ID for each event. The
        // feedback client holds its own copy and is replaced.
        std::lock_guard lock(m_lock);
        m_installationIDValue = *fresh;
        m_feedbackClient = feedback;
    }
    return TevraDataErasureReceipt{true};
}

// Returns a shared pointer so that a submission in progress can finish with its client even if an
// identity change replaces it. The pointer is null before configuration and while a change is
// under way.
std::shared_ptr<TevraFeedbackClient> KoTevraLite::currentFeedbackClient() const
{
    std::lock_guard lock(m_lock);
    return m_feedbackClient;
}

bool KoTevraLite::hasDiagnosticLogProvider() const
{
    std::lock_guard lock(m_lock);
    return m_configuration && bool(m_configuration->diagnosticLogProvider);
}

tl::expected<TevraFeedbackSubmission, TevraFeedbackFailure> KoTevraLite::makeFeedbackSubmission(
    const QString& text, const QList<TevraFeedbackAttachment>& attachments, bool includeDiagnosticLogs,
    const std::optional<TevraFeedbackContext>& context)
{
    auto client = currentFeedbackClient();
    if (!client)
        return tl::unexpected(TevraError::notConfigured());
    auto submission = client->prepare(text, attachments, includeDiagnosticLogs, context);
    if (!submission)
        return tl::unexpected(submission.error());
    return *submission;
}

// Fetches the client anew instead of using the one that prepared the submission. A submission kept
// by the host and sent later therefore goes through the client that is current at that time.
tl::expected<TevraFeedbackReceipt, TevraFeedbackFailure> KoTevraLite::sendFeedback(
    const TevraFeedbackSubmission& submission)
{
    auto client = currentFeedbackClient();
    if (!client)
        return tl::unexpected(TevraError::notConfigured());
    auto receipt = client->submit(submission);
    if (!receipt)
        return tl::unexpected(receipt.error());
    return *receipt;
}

tl::expected<TevraFeedbackReceipt, TevraFeedbackFailure> KoTevraLite::sendFeedback(
    const QString& text, const QList<TevraFeedbackAttachment>& attachments, bool includeDiagnosticLogs,
    const std::optional<TevraFeedbackContext>& context)
{
    auto submission = makeFeedbackSubmission(text, attachments, includeDiagnosticLogs, context);
    if (!submission)
        return tl::unexpected(submission.error());
    return sendFeedback(*submission);
}

// Lets the decision function weigh the facts and acts only on a clear result. A found account
// token is adopted like an explicit choice by the host: it is persisted and clears the analytics
// user ID. Missing or conflicting tokens leave the identity untouched.
TevraPurchaseIdentityOutcome KoTevraLite::adoptPurchaseIdentity(const QList<TevraPurchaseIdentityFact>& facts,
                                                                const QSet<QString>& productIDs)
{
    using Kind = TevraPurchaseIdentityOutcome::Kind;
    const TevraPurchaseIdentityDecision decision = TevraPurchaseIdentity::decide(facts, productIDs);
    const TevraLog log = this->log();
    switch (decision.kind) {
    case TevraPurchaseIdentityDecision::Kind::adopt: {
        std::lock_guard adoption(m_identityAdoptionLock);
        TevraResult<bool> changed = adoptionCore(*decision.token, true, true);
        if (!changed) {
            log.error([] { return QStringLiteral("Purchase identity adoption failed: local persistence unavailable"); });
            return {Kind::failed, {}, {}, {}};
        }
        // Tells a real change from a token that was already the current user; both carry the
        // token, so the caller can use it in either case.
        return {*changed ? Kind::adopted : Kind::unchanged, decision.token, {}, {}};
    }
    case TevraPurchaseIdentityDecision::Kind::notFound:
        log.debug([reason = decision.reason] {
            return QStringLiteral("Purchase identity not adopted: ") + tevraPurchaseIdentityReasonRaw(reason);
        });
        return {Kind::notFound, {}, decision.reason, {}};
    case TevraPurchaseIdentityDecision::Kind::ambiguous:
        break;
    }
    log.error([n = decision.tokens.size()] {
        return QStringLiteral("Purchase identity conflict: %1 distinct account tokens; identity retained").arg(n);
    });
    return {Kind::ambiguous, {}, {}, decision.tokens};
}

// A purchase that did not succeed, or that came without a verification, is answered as
// noQualifyingTransaction without consulting the decision function.
TevraPurchaseIdentityOutcome KoTevraLite::adoptPurchaseIdentity(const TevraStorePurchaseResult& result,
                                                                const QSet<QString>& productIDs)
{
    if (result.kind != TevraStorePurchaseResult::Kind::success || !result.verification)
        return {TevraPurchaseIdentityOutcome::Kind::notFound, {}, TevraPurchaseIdentityReason::noQualifyingTransaction, {}};
    return adoptPurchaseIdentity({TevraPurchaseIdentityFact::from(*result.verification, true)}, productIDs);
}

TevraPurchaseIdentityOutcome KoTevraLite::adoptPurchaseIdentityFromTransactionUpdate(
    const TevraStoreVerificationResult& update, const QSet<QString>& productIDs)
{
    return adoptPurchaseIdentity({TevraPurchaseIdentityFact::from(update, true)}, productIDs);
}

// Collects current entitlements first and marks them true, then adds the rest of the history
// marked false. An entitlement with ID 7 and a history of 7 and 9 give two facts, 7 as current and
// 9 as past, so the older listing of 7 does not count a second time.
TevraPurchaseIdentityOutcome KoTevraLite::recoverPurchaseIdentity(const QSet<QString>& productIDs)
{
    QList<TevraPurchaseIdentityFact> facts;
    QSet<quint64> seen;
    for (const TevraStoreVerificationResult& r : m_c.storeHistory->currentEntitlements()) {
        facts.append(TevraPurchaseIdentityFact::from(r, true));
        seen.insert(r.transaction.id);
    }
    for (const TevraStoreVerificationResult& r : m_c.storeHistory->allTransactions())
        if (!seen.contains(r.transaction.id))
            facts.append(TevraPurchaseIdentityFact::from(r, false));
    return adoptPurchaseIdentity(facts, productIDs);
}

// Builds the purchase event and passes it to the duplicate check. The event is made before the
// analytics setting is read, so invalid purchase data is reported even when nothing would be
// recorded. The currency is put in upper case, so "usd" and "USD" are sent alike.
TevraResult<bool> KoTevraLite::trackPurchaseSuccess(
    const QString& productID, const QString& transactionID, const std::optional<QString>& originalTransactionID,
    const std::optional<QUuid>& appAccountToken, const QString& price, const QString& currency,
    const std::optional<QString>& subscriptionType, bool isTrial, const std::optional<QString>& offerID,
    const std::optional<QString>& paywallID, std::optional<TevraEnvironment> environment)
{
    TevraProperties properties{{QStringLiteral("is_trial"), TevraPropertyValue(isTrial)}};
    if (subscriptionType)
        properties.insert(QStringLiteral("subscription_type"), *subscriptionType);
    if (offerID)
        properties.insert(QStringLiteral("offer_id"), *offerID);
    if (paywallID)
        properties.insert(QStringLiteral("paywall_id"), *paywallID);
    TevraResult<TevraEvent> event = TevraEvent::make(TevraEventName::purchaseSuccess(), productID, transactionID,
                                                     originalTransactionID, appAccountToken, price, currency.toUpper(),
                                                     environment, properties);
    if (!event)
        return tl::unexpected(event.error());
    // Held over the check, the enqueueing and the remembering of the ID. Without it, two threads
    // reporting the same transaction could both pass the check and record it twice.
    std::lock_guard purchases(m_purchaseLock);
    return trackPurchaseEvent(*event);
}

// The caller holds m_purchaseLock. False means nothing was recorded because analytics is off, the
// transaction ID is missing or the purchase was already reported; only a failure to enqueue is an
// error.
TevraResult<bool> KoTevraLite::trackPurchaseEvent(const TevraEvent& event)
{
    if (!analyticsEnabled() || !event.transactionID)
        return false;
    if (m_recentPurchaseIDs.contains(*event.transactionID)) {
        log().debug([] { return QStringLiteral("Purchase duplicate skipped"); });
        return false;
    }
    if (TevraResult<void> tracked = trackEvent(event, std::nullopt); !tracked)
        return tl::unexpected(tracked.error());
    // Keeps the 100 most recent IDs by dropping the oldest before adding the next. The ID is added
    // only after the event was queued, so a purchase whose recording failed can be reported again.
    if (m_recentPurchaseIDs.size() >= 100)
        m_recentPurchaseIDs.removeFirst();
    m_recentPurchaseIDs.append(*event.transactionID);
    return true;
}

TevraResult<bool> KoTevraLite::trackPurchaseSuccess(const TevraStoreTransaction& transaction,
                                                    const TevraStoreProduct& product,
                                                    const std::optional<QString>& paywallID)
{
    const TevraPurchaseValues v = tevraPurchaseValues(transaction, product);
    return trackPurchaseSuccess(transaction.productID, QString::number(transaction.id),
                                QString::number(transaction.originalID), transaction.appAccountToken, product.price,
                                product.currencyCode, v.subscriptionType, v.isTrial, v.offerID, paywallID,
                                v.environment);
}

// Renewals of a subscription get a new ID but keep the original one, so an auto-renewable
// transaction counts only if both are equal. ID 200 with original 200 is tracked, ID 205 with
// original 200 is not. Other kinds of purchase are always tracked.
bool KoTevraLite::shouldTrackTransactionUpdate(const TevraStoreTransaction& transaction) const
{
    return !transaction.autoRenewable || transaction.id == transaction.originalID;
}

// False also stands for a skipped renewal here, so the result alone does not tell it from a
// duplicate or from analytics being off. Transactions that pass take the same route as a direct
// purchase, so one seen both ways is recorded once while its ID is among those remembered.
TevraResult<bool> KoTevraLite::trackTransactionUpdate(const TevraStoreTransaction& transaction,
                                                      const TevraStoreProduct& product,
                                                      const std::optional<QString>& paywallID)
{
    if (!shouldTrackTransactionUpdate(transaction))
        return false;
    return trackPurchaseSuccess(transaction, product, paywallID);
}
