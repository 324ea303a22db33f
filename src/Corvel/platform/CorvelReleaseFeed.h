#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// The application's release feed, {"version": "1.2.0", "releasePage":
// "https://…"}: read strictly, since the page it names is the only page an
// update check opens.
namespace CorvelReleaseFeed {

struct Release {
    QString version;
    QUrl releasePage;
};

// A version and an https release page with a host; none otherwise.
std::optional<Release> parse(const QByteArray& bytes);
// True when `candidate` is a later version than `current`.
bool isNewer(const QString& candidate, const QString& current);
// The URL when it is a valid https URL with a host.
std::optional<QUrl> httpsURL(const QString& text);

}  // namespace CorvelReleaseFeed
