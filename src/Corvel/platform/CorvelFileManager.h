#pragma once

#include <QString>

#include <tl/expected.hpp>

#include "CorvelError.h"

// File operations with the desktop's wording for their failures.
namespace CorvelFileManager {

// Whether any item (file, folder or link, even a dangling one) is at `path`.
bool fileExists(const QString& path);

// Whether a copied file is on disk before the copy returns.
enum class CopySync {
    eachFile,  // every file synced (what the user copies, what is made once)
    none,      // left to the system: a copy remade from its source at each start
};

// Copies a file or a folder tree to `destination`, which must not exist.
// On failure nothing is left at `destination`.
tl::expected<void, CorvelError> copyItem(const QString& source, const QString& destination,
                                         CopySync sync = CopySync::eachFile);

// Removes a file or a folder tree; a link is removed, never followed.
tl::expected<void, CorvelError> removeItem(const QString& path);

// Moves (renames) an item; fails when `destination` is taken.
tl::expected<void, CorvelError> moveItem(const QString& source, const QString& destination);

// Reads a whole file.
tl::expected<QByteArray, CorvelError> contentsOfFile(const QString& path);

}  // namespace CorvelFileManager
