#pragma once

// The folder walk inside the project search engine: listing one folder, and
// the walk that lists folders and searches their files side by side on a
// pool while handing the results on in the order a one-by-one walk visits
// them. Not for use outside the engine.

#include "CorvelProjectSearchEngine.h"

#include <QString>

#include <functional>
#include <vector>

class QThreadPool;

namespace CorvelProjectSearchEngine {

enum class EntryKind { folder, file, other };

struct ListedEntry {
    QString path;
    QString name;
    EntryKind kind;  // a link by what it names; a linked folder is `other`
};

// The entries of one folder in the platform's listing order, hidden ones
// (a name starting with ".") left out; a folder that cannot be listed is
// empty. With `keptFolder`, it gets a descriptor of the folder (or -1), for
// the caller to open the entries by and close.
std::vector<ListedEntry> listFolder(const QString& folder, int* keptFolder = nullptr);

// What the ordered walk asks of its caller. `search` runs on pool threads,
// any number at once; the others run on the thread that called the walk.
struct OrderedWalkSteps {
    // The matches of one file, at most 40: the file at `path`, which is
    // the name from `nameStart` on in the folder `folderFD` when that is
    // not -1 (opening it so skips looking up the folders again).
    std::function<QList<CorvelFindMatch>(const QString& path, int folderFD, qsizetype nameStart)> search;
    // Answers true to give up; asked before each folder is taken in order.
    std::function<bool()> cancelled;
    // One searched file, in walk order; false stops the walk at once.
    std::function<bool(const QString& path, QList<CorvelFindMatch>& matches)> take;
    // After the last file of a folder; false stops the walk.
    std::function<bool()> folderDone;
};

// Walks `root` depth first as one thread would (the folder found last in a
// listing walked first, a folder's files in listing order before its
// subfolders), skipping excluded folders and files with a binary extension;
// links to folders are not entered. Folders are listed and files searched
// on `pool`, a bounded stretch ahead of the walk order, while the calling
// thread takes the results in walk order, doing itself the piece it waits
// for when no pool thread has started it. False when `cancelled` gave up.
bool walkInOrder(QThreadPool& pool, const QString& root, const OrderedWalkSteps& steps);

}  // namespace CorvelProjectSearchEngine
