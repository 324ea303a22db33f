#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

#include "CorvelReleaseFeed.h"

class QNetworkAccessManager;

// The application's own update check: a JSON release feed named in the
// bundle information ("CorvelReleaseFeedURL", https only) says the newest
// version and its release page, {"version": "1.2.0", "releasePage": "https://…"}.
// A check that finds a newer version opens that page; nothing is ever
// downloaded or run. Without a feed `canCheckForUpdates` stays false.
class CorvelUpdaterController : public QObject {
    Q_OBJECT
public:
    static CorvelUpdaterController& shared();
    explicit CorvelUpdaterController(QObject* parent = nullptr);

    static inline const QString feedKey = QStringLiteral("CorvelReleaseFeedURL");
    // Larger feeds are refused.
    static constexpr qint64 kMaxFeedBytes = 64 * 1024;
    static constexpr int kTimeoutMilliseconds = 15000;

    bool canCheckForUpdates() const { return m_canCheck; }
    std::optional<QUrl> feedURL() const { return m_feed; }

    using Release = CorvelReleaseFeed::Release;
    // The feed read strictly: a version and an https release page.
    static std::optional<Release> parseFeed(const QByteArray& bytes);
    // True when `candidate` is a later version than `current`.
    static bool isNewer(const QString& candidate, const QString& current);

public Q_SLOTS:
    // "Check for Updates…": does nothing while a check runs or without a feed.
    void checkForUpdates();

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);
    // `newer` is set when a later version's page was opened; `error` is a
    // sentence when the feed could not be read.
    void checkFinished(std::optional<CorvelUpdaterController::Release> newer, std::optional<QString> error);

private:
    void setCanCheck(bool canCheck);

    std::optional<QUrl> m_feed;
    bool m_canCheck = false;
    QNetworkAccessManager* m_network = nullptr;
};
