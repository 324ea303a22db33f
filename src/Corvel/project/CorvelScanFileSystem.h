#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The file system as the structure scan sees it. Existence tests follow
// links; listings and walks report each entry's own type, so a linked file
// is neither a regular file nor a folder there and a linked folder is never
// entered; hidden entries (a leading ".") are left out of listings. Reads
// take regular files only (links followed), at most `maximumReadSize`
// bytes, and strict UTF-8: anything else reads as nothing, so a FIFO or a
// device never blocks the scan and a huge file is never loaded.
namespace CorvelScanFileSystem {

inline constexpr qint64 maximumReadSize = 4 * 1024 * 1024;

struct Entry {
    QString path;
    QString name;
    bool isDirectory = false;    // the entry itself, links not followed
    bool isRegularFile = false;  // the entry itself, links not followed
};

bool exists(const QString& path);
bool isDirectory(const QString& path);
// Something is there and it is not a folder.
bool isNonDirectory(const QString& path);
bool isExecutableFile(const QString& path);
// The visible entries of `folder` sorted by name (plain code-point order);
// none when it cannot be listed.
std::optional<QList<Entry>> list(const QString& folder);
std::optional<QString> readText(const QString& path);
// Visits the visible entries below `root` depth first, entering folders
// that `enter` accepts (links never), until `visit` returns false.
void walk(const QString& root, const std::function<bool(const Entry&)>& visit,
          const std::function<bool(const Entry&)>& enter);

}  // namespace CorvelScanFileSystem
