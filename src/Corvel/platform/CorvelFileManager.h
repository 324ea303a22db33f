#pragma once

#include <QString>

#include <tl/expected.hpp>

#include "CorvelError.h"

// File operations with the desktop's wording for their failures.
namespace CorvelFileManager {

// Whether any item (file, folder or link, even a dangling one) is at `path`.
bool fileExists(const QString& path);

// Whether a copy waits for each file to reach the disk (what a move between
// file systems needs before it removes the original), or leaves the files to
// the system's write-back (a copy that is made again whenever it is needed).
enum class CopySync { eachFile, none };

// Copies a file or a folder tree to `destination`, which must not exist.
// On failure nothing is left at `destination`.
tl::expected<void, CorvelError> copyItem(const QString& source, const QString& destination,
                                         CopySync sync = CopySync::eachFile);

// Whether `copy` holds what `source` holds as a CopySync::none copy makes
// it: the same names, kinds, link targets, and regular files of the same
// size, permissions and modification time. A file changed in either since
// the copy no longer matches.
bool treesMatch(const QString& source, const QString& copy);

// Removes a file or a folder tree; a link is removed, never followed.
tl::expected<void, CorvelError> removeItem(const QString& path);

// Moves (renames) an item; fails when `destination` is taken.
tl::expected<void, CorvelError> moveItem(const QString& source, const QString& destination);

// Reads a whole file.
tl::expected<QByteArray, CorvelError> contentsOfFile(const QString& path);

}  // namespace CorvelFileManager
