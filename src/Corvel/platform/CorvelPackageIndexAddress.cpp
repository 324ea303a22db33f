#include "CorvelPackageIndexAddress.h"

#include <QUrl>

#include <algorithm>

namespace CorvelPackageIndexAddress {

std::optional<QString> accepted(const QString& text)
{
    // A control character is never passed on, not even encoded: a terminal's
    // line editor acts on it before any quote.
    const bool control = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 || (u >= 0x7F && u <= 0x9F);
    });
    if (control) {
        return std::nullopt;
    }
    // The parser lower-cases the scheme; it is compared as written.
    const qsizetype colon = text.indexOf(u':');
    const QStringView scheme = QStringView(text).left(std::max<qsizetype>(colon, 0));
    if (colon <= 0 || (scheme != u"https" && scheme != u"http")) {
        return std::nullopt;
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userName().isEmpty() || !url.password().isEmpty() ||
        url.isRelative()) {
        return std::nullopt;
    }
    const QString encoded = url.toString(QUrl::FullyEncoded);
    if (encoded.isEmpty()) {
        return std::nullopt;
    }
    return encoded;
}

}  // namespace CorvelPackageIndexAddress
