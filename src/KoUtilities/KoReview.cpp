#include "KoReview.h"

#include "CorvelStoreReview.h"
#include "CorvelUserDefaults.h"
#include "CorvelWorkspace.h"
#include "KoError.h"
#include "KoLogger.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

std::function<tl::expected<std::optional<QDateTime>, CorvelError>()>& installDateProvider()
{
    static std::function<tl::expected<std::optional<QDateTime>, CorvelError>()> provider;
    return provider;
}

}  // namespace

tl::expected<void, CorvelError> KoReview::askForReviewIfNeeded(const std::shared_ptr<KoReviewConfig>& config)
{
    const QDateTime now = QDateTime::currentDateTime();
    if (config->use_write_review_web || !config->use_storekit_for_launch_date) {
        return askForReviewClassic(now, config);
    }
    const auto installDate = getAppInstallDate();
    if (!installDate || !*installDate) {
        return askForReviewClassic(now, config);
    }
    // The store's date counts like the first launch: due days_to_ask days later.
    const QDateTime due = (*installDate)->addDays(config->days_to_ask);
    if (!due.isValid()) {
        return {};
    }
    return askForReviewBasedOnInstallDate(due, config);
}

tl::expected<void, CorvelError> KoReview::askForReviewClassic(const QDateTime& now,
                                                              const std::shared_ptr<KoReviewConfig>& config)
{
    CorvelUserDefaults& defaults = CorvelUserDefaults::standard();
    if (!defaults.contains(kFirstLaunchDateKey)) {
        defaults.setValue(kFirstLaunchDateKey, now);
    }
    const std::optional<QDateTime> first = defaults.date(kFirstLaunchDateKey);
    if (!first) {
        return {};
    }
    const QDateTime due = first->addDays(config->days_to_ask);
    if (!due.isValid()) {
        return {};
    }
    return askForReviewBasedOnInstallDate(due, config);
}

tl::expected<void, CorvelError> KoReview::askForReviewBasedOnInstallDate(const QDateTime& threshold,
                                                                        const std::shared_ptr<KoReviewConfig>& config)
{
    if (QDateTime::currentDateTime() < threshold) {
        return {};
    }
    if (config->use_write_review_web) {
        if (!config->app_store_id) {
            return tl::unexpected(
                toCorvelError(KoGenericError::errorWithMessage(QStringLiteral("missing app_store_id in config"))));
        }
        openAppStoreForReview(*config->app_store_id);
        return {};
    }
    if (config->view_ask_block) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), config->view_ask_block, Qt::QueuedConnection);
        return {};
    }
    CorvelStoreReview::shared().requestReview();
    return {};
}

tl::expected<std::optional<QDateTime>, CorvelError> KoReview::getAppInstallDate()
{
    if (installDateProvider()) {
        return installDateProvider()();
    }
    return CorvelStoreReview::shared().originalPurchaseDate();
}

void KoReview::openAppStoreForReview(const QString& storeIdentifier)
{
    const QString pattern = CorvelUserDefaults::standard().string(kWriteReviewUrlKey).value_or(kDefaultWriteReviewUrl);
    const QUrl url(pattern.arg(QString::fromLatin1(QUrl::toPercentEncoding(storeIdentifier))), QUrl::StrictMode);
    if (!url.isValid()) {
        return;
    }
    CorvelWorkspace::openURL(url);
}

void KoReview::setInstallDateProviderForTesting(
    std::function<tl::expected<std::optional<QDateTime>, CorvelError>()> provider)
{
    installDateProvider() = std::move(provider);
}

KoReviewRequestModifier::KoReviewRequestModifier(QWidget* view, std::shared_ptr<KoReviewConfig> config)
    : QObject(view), m_config(std::move(config)), m_requestReview([] { CorvelStoreReview::shared().requestReview(); })
{
    view->installEventFilter(this);
}

bool KoReviewRequestModifier::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched == parent()) {
        // The check runs after the view has appeared, not inside its show.
        QTimer::singleShot(0, this, &KoReviewRequestModifier::onAppear);
    }
    return QObject::eventFilter(watched, event);
}

void KoReviewRequestModifier::onAppear()
{
    m_config->view_ask_block = [action = m_requestReview] { action(); };
    const auto result = KoReview::askForReviewIfNeeded(m_config);
    if (!result) {
        ALog.generic_log(QStringLiteral("Error in asking for review: ") + result.error().description(),
                         kolog_level::error);
    }
}

KoReviewRequestModifier* ko_requestReviewIfNeeded(QWidget* view, std::shared_ptr<KoReviewConfig> config)
{
    return new KoReviewRequestModifier(view, std::move(config));
}

#include "moc_KoReview.cpp"
