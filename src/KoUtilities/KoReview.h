#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <tl/expected.hpp>

#include <functional>
#include <memory>
#include <optional>

#include "CorvelError.h"

class QWidget;

// Settings of the review prompt; shared by reference between the view that
// opted in and the prompt logic.
struct KoReviewConfig {
    KoReviewConfig(int days_to_ask = 7, bool use_storekit_for_launch_date = true, bool use_write_review_web = false,
                   std::optional<QString> app_store_id = std::nullopt)
        : days_to_ask(days_to_ask),
          use_storekit_for_launch_date(use_storekit_for_launch_date),
          use_write_review_web(use_write_review_web),
          app_store_id(std::move(app_store_id))
    {
    }

    int days_to_ask = 7;
    bool use_storekit_for_launch_date = true;
    bool use_write_review_web = false;
    std::optional<QString> app_store_id;
    // When set, called (later, on the main thread) instead of the store's review request.
    std::function<void()> view_ask_block;
};

// Decides whether a review is due and asks for it. Call on the main thread.
class KoReview {
public:
    static inline const QString kFirstLaunchDateKey = QStringLiteral("FirstLaunchDate");
    // The store's write-review page; %1 is the application's store identifier.
    static inline const QString kWriteReviewUrlKey = QStringLiteral("KoReview.WriteReviewURL");
    static inline const QString kDefaultWriteReviewUrl = QStringLiteral("https://apps.apple.com/app/id%1?action=write-review");

    static tl::expected<void, CorvelError> askForReviewIfNeeded(const std::shared_ptr<KoReviewConfig>& config);
    // The first-launch rule, with `now` standing for the current time.
    static tl::expected<void, CorvelError> askForReviewClassic(const QDateTime& now,
                                                              const std::shared_ptr<KoReviewConfig>& config);
    // Asks when the current time is at or after `threshold`.
    static tl::expected<void, CorvelError> askForReviewBasedOnInstallDate(const QDateTime& threshold,
                                                                         const std::shared_ptr<KoReviewConfig>& config);
    // The store's first purchase date of the application, when it keeps one.
    static tl::expected<std::optional<QDateTime>, CorvelError> getAppInstallDate();
    static void openAppStoreForReview(const QString& storeIdentifier);

    // Tests stand in for the store's purchase record.
    static void setInstallDateProviderForTesting(
        std::function<tl::expected<std::optional<QDateTime>, CorvelError>()> provider);
};

// Runs the review prompt each time the view it is installed on is shown,
// through its own request action rather than the store's controller.
class KoReviewRequestModifier : public QObject {
    Q_OBJECT
public:
    KoReviewRequestModifier(QWidget* view, std::shared_ptr<KoReviewConfig> config);

    const std::shared_ptr<KoReviewConfig>& config() const { return m_config; }
    // The view's own request-review action (defaults to the store's request).
    void setRequestReviewAction(std::function<void()> action) { m_requestReview = std::move(action); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onAppear();

    std::shared_ptr<KoReviewConfig> m_config;
    std::function<void()> m_requestReview;
};

// Opts a view in to the review prompt; the modifier is owned by the view.
KoReviewRequestModifier* ko_requestReviewIfNeeded(QWidget* view, std::shared_ptr<KoReviewConfig> config);
