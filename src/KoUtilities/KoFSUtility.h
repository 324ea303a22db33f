#pragma once

#include <QString>
#include <QUrl>

#include <tl/expected.hpp>

#include <functional>
#include <optional>

#include "CorvelError.h"

// The first free name next to `url`: the name itself when free, else
// base + "_" + n + extension for n = 1, 2, … `splitExtension` cuts a file
// name into base name and extension (without the dot; empty when none).
QUrl koFirstFreeFileUrl(const QUrl& url,
                        const std::function<std::pair<QString, QString>(const QString&)>& splitExtension);

// The desktop's path extension: the text after the last "." of the name,
// none for a name that only starts with a dot (".gitignore") or ends in one.
std::pair<QString, QString> koSplitPathExtension(const QString& fileName);

// File helpers of the utility library.
class KoFSUtility {
public:
    // Copies the item next to itself under the first free name.
    static tl::expected<QUrl, CorvelError> ko_duplicate(const std::optional<QUrl>& url);
    static std::optional<QUrl> ko_unique_file_url(const QUrl& url);
    // Removes the item when there is one; nothing there is not an error.
    static tl::expected<void, CorvelError> ko_delete_file_url(const QUrl& url);
    // Renames the item within its folder.
    static tl::expected<void, CorvelError> ko_rename_file_url(const QUrl& url, const QString& newName);
};
