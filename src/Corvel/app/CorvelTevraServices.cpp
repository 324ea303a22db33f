/*
 * Connects the application to the telemetry library and the tester client. install() sets up the
 * key store, the tester hook and the tester windows, and configureTevraServices() configures the
 * telemetry client and then passes the tester key on through that hook. The hook has to be set
 * before configureTevraTester() runs, because the key goes nowhere while it is empty. Both clients
 * get the same endpoint, and results that arrive later are reported on the application's thread.
 */
#include "CorvelTevraServices.h"

#include "CorvelMainThreadContext.h"
#include "CorvelMenuOperations.h"
#include "CorvelSideViewRows.h"
#include "CorvelUserDefaults.h"
#include "KoLogger.h"
#include "KoTevraTester.h"
#include "TevraFeedbackComposer.h"
#include "TevraSecretServiceKeychain.h"

#include <QCoreApplication>
#include <QPointer>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

// Forwards the library's lines to ALog on the delivering thread.
class CorvelTevraLiteLogger : public TALog {
public:
    // The library's info lines go out at the base level; debug and error keep the level of their
    // own name.
    void debug(const QString& message) override { ALog.generic_log(prefixed(message), kolog_level::debug); }
    void info(const QString& message) override { ALog.generic_log(prefixed(message), kolog_level::base); }
    void error(const QString& message) override { ALog.generic_log(prefixed(message), kolog_level::error); }

private:
    static QString prefixed(const QString& message) { return QStringLiteral("[TevraLite] ") + message; }
};

CorvelTevraServices::TesterConfiguration& testerConfiguration()
{
    // Made on first use, so the hook can be set or read whatever the order in which static objects
    // are initialised. It starts out empty.
    static CorvelTevraServices::TesterConfiguration configure;
    return configure;
}

}  // namespace

std::shared_ptr<TALog> CorvelTevraServices::makeLogger()
{
    return std::make_shared<CorvelTevraLiteLogger>();
}

QUrl CorvelTevraServices::tevraServiceEndpoint()
{
    // The setting is read on the first call only. Strict mode leaves the URL invalid when the text
    // is malformed, where the tolerant mode would try to repair it.
    static const QUrl endpoint(serviceRootSetting(), QUrl::StrictMode);
    return endpoint;
}

QString CorvelTevraServices::testerApiKey(const std::optional<QString>& environmentValue, const QString& defaultKey)
{
    // A value of "  abc  " gives "abc"; a value of three spaces trims to nothing and falls through
    // to the default key, just as an unset variable does.
    if (environmentValue) {
        const QString trimmed = environmentValue->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return defaultKey;
}

void CorvelTevraServices::setTesterConfiguration(TesterConfiguration configure)
{
    testerConfiguration() = std::move(configure);
}

void configureTevraServices()
{
    // A missing switch means analytics on: when the defaults did not decode
    // and the switch is not among what was kept, the user's opt-out may be
    // what was lost, so nothing is sent until they choose again.
    CorvelUserDefaults& defaults = CorvelUserDefaults::standard();
    // Either key, the current or the legacy one, counts as a choice that survived. The switch has
    // to be written before the configuration starts below.
    if (defaults.recoveredFromDamage() && !defaults.contains(KoTevraLite::analyticsKey) &&
        !defaults.contains(KoTevraLite::legacyAnalyticsKey))
        defaults.setValue(KoTevraLite::analyticsKey, false);
    TevraConfiguration configuration;
    configuration.endpoint = CorvelTevraServices::tevraServiceEndpoint();
    configuration.apiKey = CorvelTevraServices::apiKeySetting();
    configuration.environment = TevraEnvironment::production;
    configuration.distributionChannel = TevraDistributionChannel::developerID;
    configuration.keychainService = QStringLiteral("com.tevra.analytics.tester");
    configuration.logger = CorvelTevraServices::makeLogger();
    configuration.uuidResolverTimeout = 3.0;
    configuration.identityFieldsEnabled = false;
    // The identities reach the Secret Service, which may take its time: they
    // are settled on a worker while the launch goes on.
    QFuture<TevraResult<void>> configured = KoTevraLite::shared().configureInBackground(configuration);
    // Captures nothing, so the continuation below can hold a copy that outlives this function.
    const auto report = [](const TevraResult<void>& result) {
        if (result)
            ALog.generic_log(QStringLiteral("[TevraLite] configured distribution_channel=developer_id"),
                             kolog_level::base);
        else
            ALog.generic_log(QStringLiteral("[TevraLite] configuration failed: ") + result.error().errorDescription(),
                             kolog_level::error);
    };
    // A result that is already there is logged at once; otherwise the log line waits for the main
    // thread's context.
    if (configured.isFinished())
        report(configured.result());
    else
        configured.then(corvelMainThreadContext(), [report](TevraResult<void> result) { report(result); });
    configureTevraTester();
}

void configureTevraTester()
{
    const QByteArray raw = qgetenv("CORVEL_TEVRA_TESTER_API_KEY");
    // qgetenv gives the same empty bytes for an unset and an empty variable, so a separate test
    // tells them apart. Both still end with the default key.
    const std::optional<QString> value =
        qEnvironmentVariableIsSet("CORVEL_TEVRA_TESTER_API_KEY") ? std::optional(QString::fromUtf8(raw)) : std::nullopt;
    const QString key = CorvelTevraServices::testerApiKey(value, CorvelTevraServices::testerApiKeySetting());
    // The call is queued, so it runs from the event loop after this function has returned. Hook
    // and key are captured by value: replacing the hook later does not change a call already
    // queued.
    if (const auto& configure = testerConfiguration())
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [configure, key] { configure(CorvelTevraServices::tevraServiceEndpoint(), key); }, Qt::QueuedConnection);
}

void showProductFeedbackWindow()
{
    CorvelUserFeedbackWindowController& window = CorvelUserFeedbackWindowController::shared();
    window.show();
    window.raise();
    window.activateWindow();
}

void requestTevraDataErasure(std::function<void(tl::expected<TevraDataErasureReceipt, QString>)> done)
{
    QPointer<QObject> context(QCoreApplication::instance());
    // The erasure runs on a pool thread, so the caller is not held up. The continuation is bound
    // to the application object and therefore runs on its thread, where `done` is called
    // unchecked: it must not be empty.
    QtConcurrent::run([] { return KoTevraLite::shared().removeMyData(); })
        .then(QCoreApplication::instance(),
              [done](tl::expected<TevraDataErasureReceipt, TevraErasureFailure> result) {
                  if (result)
                      done(*result);
                  else
                      done(tl::unexpected(tevraDescription(result.error())));
              });
}

void CorvelTevraServices::configureTesterClient(const QUrl& endpoint, const QString& apiKey)
{
    TevraTesterConfiguration configuration;
    configuration.endpoint = endpoint;
    configuration.apiKey = apiKey;
    configuration.keychainService = QStringLiteral("com.corvel.macOS.tevra-tester");
    KoTevraTester::shared().configure(configuration).then(QCoreApplication::instance(), [](TevraTesterResult<void> result) {
        if (result)
            ALog.generic_log(QStringLiteral("[TevraTester] configured"), kolog_level::base);
        else
            ALog.generic_log(QStringLiteral("[TevraTester] configuration failed: ") + result.error().errorDescription(),
                             kolog_level::error);
    });
}

void CorvelTevraServices::install()
{
    // The identities keep their copies in the desktop's Secret Service.
    KoTevraLite::setSharedCollaborators(
        [] { return KoTevraLite::defaultCollaborators(std::make_shared<TevraSecretServiceKeychain>()); });
    // A hook set before install() is kept; the real tester client is only the default.
    if (!testerConfiguration())
        setTesterConfiguration(configureTesterClient);
    // Tester Guide…, Open Tester Tickets… and the rail's conversation button.
    CorvelTesterWindows::install();
}
