/*
 * Reads a feed's JSON into a version and a page address, and compares versions by number.
 */
#include "CorvelReleaseFeed.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVersionNumber>

namespace CorvelReleaseFeed {

std::optional<QUrl> httpsURL(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

std::optional<Release> parse(const QByteArray& bytes)
{
    // Malformed JSON, a missing key or a value of another type all end as empty strings, which the
    // check below refuses.
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    const QString version = object.value(QStringLiteral("version")).toString();
    const std::optional<QUrl> page = httpsURL(object.value(QStringLiteral("releasePage")).toString());
    if (QVersionNumber::fromString(version).isNull() || !page) {
        return std::nullopt;
    }
    return Release{version, *page};
}

bool isNewer(const QString& candidate, const QString& current)
{
    // Segments compare as numbers, so "1.10.0" is newer than "1.9.0"; a suffix is ignored, so
    // "1.2.0-rc1" equals "1.2.0".
    return QVersionNumber::compare(QVersionNumber::fromString(candidate), QVersionNumber::fromString(current)) > 0;
}

}  // namespace CorvelReleaseFeed
