#pragma once

#include <QString>
#include <QUrl>

// The symbol of a file by its lower-cased extension: "py" a code symbol,
// "md" rich text, "html"/"htm" a globe, "json", "toml", "yaml", "yml"
// braces, anything else a plain document.
QString fileTypeSymbolName(const QUrl& fileURL);
