#pragma once

#include <QUrl>

// The free file name next to a taken one.
class QelFSUtility {
public:
    // `url` itself when nothing is there, else base + "_" + n + "." + extension
    // for the first free n from 1 (the extension is the text after the last ".",
    // none for a name ending in "." or starting with its only ".").
    // Does not create the item.
    static QUrl uniqueFileURL(const QUrl& url);
};
