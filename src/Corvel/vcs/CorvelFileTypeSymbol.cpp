/*
 * Maps a file's extension to a symbol name by a chain of exact comparisons, with a plain document
 * as the fallback.
 */
#include "CorvelFileTypeSymbol.h"

#include <QFileInfo>

QString fileTypeSymbolName(const QUrl& fileURL)
{
    // Only the part after the last dot counts: "notes.tar.JSON" gives "json", "Makefile" gives an
    // empty suffix.
    const QString extension = QFileInfo(fileURL.path()).suffix().toLower();
    if (extension == QLatin1String("py")) {
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    }
    if (extension == QLatin1String("md")) {
        return QStringLiteral("doc.richtext");
    }
    if (extension == QLatin1String("html") || extension == QLatin1String("htm")) {
        return QStringLiteral("globe");
    }
    if (extension == QLatin1String("json") || extension == QLatin1String("toml") || extension == QLatin1String("yaml") ||
        extension == QLatin1String("yml")) {
        return QStringLiteral("curlybraces");
    }
    return QStringLiteral("doc.text");
}
