#include "CorvelTevraServices.h"

#include "CorvelMenuOperations.h"
#include "CorvelSideViewRows.h"
#include "KoLogger.h"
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
    void debug(const QString& message) override { ALog.generic_log(prefixed(message), kolog_level::debug); }
    void info(const QString& message) override { ALog.generic_log(prefixed(message), kolog_level::base); }
    void error(const QString& message) override { ALog.generic_log(prefixed(message), kolog_level::error); }

private:
    static QString prefixed(const QString& message) { return QStringLiteral("[TevraLite] ") + message; }
};

CorvelTevraServices::TesterConfiguration& testerConfiguration()
{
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
    static const QUrl endpoint(serviceRootSetting(), QUrl::StrictMode);
    return endpoint;
}

QString CorvelTevraServices::testerApiKey(const std::optional<QString>& environmentValue, const QString& defaultKey)
{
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
    const TevraResult<void> configured = KoTevraLite::shared().configure(
        CorvelTevraServices::tevraServiceEndpoint(), CorvelTevraServices::apiKeySetting(),
        TevraEnvironment::production, TevraDistributionChannel::developerID,
        QStringLiteral("com.tevra.analytics.tester"), std::nullopt, CorvelTevraServices::makeLogger(), {}, {}, 3.0,
        false);
    if (configured)
        ALog.generic_log(QStringLiteral("[TevraLite] configured distribution_channel=developer_id"), kolog_level::base);
    else
        ALog.generic_log(QStringLiteral("[TevraLite] configuration failed: ") + configured.error().errorDescription(),
                         kolog_level::error);
    configureTevraTester();
}

void configureTevraTester()
{
    const QByteArray raw = qgetenv("CORVEL_TEVRA_TESTER_API_KEY");
    const std::optional<QString> value =
        qEnvironmentVariableIsSet("CORVEL_TEVRA_TESTER_API_KEY") ? std::optional(QString::fromUtf8(raw)) : std::nullopt;
    const QString key = CorvelTevraServices::testerApiKey(value, CorvelTevraServices::testerApiKeySetting());
    if (const auto& configure = testerConfiguration())
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [configure, key] { configure(CorvelTevraServices::tevraServiceEndpoint(), key); }, Qt::QueuedConnection);
}

CorvelUserFeedbackWindowController::CorvelUserFeedbackWindowController()
{
    setWindowTitle(QStringLiteral("Product Feedback"));
    setObjectName(QStringLiteral("CorvelProductFeedback"));
    setMinimumSize(680, 500);
    resize(780, 620);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new TevraFeedbackView(KoTevraLite::shared(), QString(), {}, false, std::nullopt, std::nullopt, {}, this);
    m_view->setMinimumSize(680, 500);
    m_view->setDismissAction([this] { close(); });
    layout->addWidget(m_view);
}

CorvelUserFeedbackWindowController& CorvelUserFeedbackWindowController::shared()
{
    static QPointer<CorvelUserFeedbackWindowController> window;
    if (!window)
        window = new CorvelUserFeedbackWindowController;
    return *window;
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
    QtConcurrent::run([] { return KoTevraLite::shared().removeMyData(); })
        .then(QCoreApplication::instance(),
              [done](tl::expected<TevraDataErasureReceipt, TevraErasureFailure> result) {
                  if (result)
                      done(*result);
                  else
                      done(tl::unexpected(tevraDescription(result.error())));
              });
}

void CorvelTevraServices::install()
{
    // The identities keep their copies in the desktop's Secret Service.
    KoTevraLite::setSharedCollaborators(
        [] { return KoTevraLite::defaultCollaborators(std::make_shared<TevraSecretServiceKeychain>()); });
    // The feedback window waits where the application offers feedback until
    // the tester service brings its own windows.
    if (!CorvelMenuOperations::installed().showTesterTickets)
        CorvelMenuOperations::installed().showTesterTickets = showProductFeedbackWindow;
    if (!CorvelSideViewHooks::installed().showTesterTickets)
        CorvelSideViewHooks::installed().showTesterTickets = showProductFeedbackWindow;
}
