#include "CorvelProjectSearchEngineWalk.h"

#include <QFile>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <queue>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CorvelProjectSearchEngine {

namespace {

// What an entry is, a link judged by what it names (a linked folder is
// reported as `other`: it is not entered).
EntryKind kindOf(int folderFD, const dirent* entry)
{
    switch (entry->d_type) {
    case DT_DIR:
        return EntryKind::folder;
    case DT_REG:
        return EntryKind::file;
    case DT_LNK:
    case DT_UNKNOWN:
        break;
    default:
        return EntryKind::other;
    }
    struct stat info {};
    if (::fstatat(folderFD, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return EntryKind::other;
    }
    if (S_ISDIR(info.st_mode)) {
        return EntryKind::folder;
    }
    if (S_ISLNK(info.st_mode) && ::fstatat(folderFD, entry->d_name, &info, 0) != 0) {
        return EntryKind::other;  // dangling
    }
    return S_ISREG(info.st_mode) ? EntryKind::file : EntryKind::other;
}

}  // namespace

std::vector<ListedEntry> listFolder(const QString& folder, int* keptFolder)
{
    if (keptFolder) {
        *keptFolder = -1;
    }
    std::vector<ListedEntry> entries;
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return entries;
    }
    DIR* stream = ::fdopendir(fd);
    if (!stream) {
        ::close(fd);
        return entries;
    }
    if (keptFolder) {
        *keptFolder = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    }
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    while (const dirent* entry = ::readdir(stream)) {
        if (entry->d_name[0] == '.') {
            continue;  // hidden, and "." and ".."
        }
        const QString name = QFile::decodeName(entry->d_name);
        entries.push_back({prefix + name, name, kindOf(fd, entry)});
    }
    ::closedir(stream);
    return entries;
}

namespace {

// Files searched by one piece of work: enough that handing pieces around
// costs little beside reading the files, few enough that a folder of many
// files is spread over the pool.
constexpr size_t kFilesPerSearch = 16;
// How far the pool may run ahead of the walk order, in files and matches
// held (a listing counts one): far enough that the walk's thread, put aside
// by the scheduler for a while, does not leave the pool waiting; near
// enough to bound the memory a search holds and the work a search cut
// short by a limit has done in vain.
constexpr int kFilesAhead = 8192;
// Folders kept open at once to open their files by; beyond these, files
// are opened by their whole path, so that a search never uses up the
// process's descriptors.
constexpr int kFoldersKeptOpen = 64;

struct Folder;

// One piece of work: the listing of a folder or the search of some of its
// files. Lives as long as the walk, so a stale pointer among the pending ones
// stays valid.
struct Piece {
    enum class State { waiting, running, done };
    State state = State::waiting;  // under the walk's mutex
    Folder* folder = nullptr;
    bool listing = false;
    size_t begin = 0;  // a search: the folder's files [begin, end)
    size_t end = 0;
    std::vector<QList<CorvelFindMatch>> found;  // a search: one per file
    int matchesHeld = 0;                        // in `found`
    // The piece's place in the walk order: the place of its folder's
    // listing, then its own within that folder's pieces, so comparing
    // places in dictionary order is comparing places in the walk.
    std::vector<quint32> place;

    int weight() const { return (listing ? 1 : int(end - begin)) + matchesHeld; }
};

// Orders the pending heap: the piece earliest in the walk on top.
struct LaterInWalk {
    bool operator()(const Piece* a, const Piece* b) const { return a->place > b->place; }
};

struct Folder {
    QString path;
    int fd = -1;  // kept from the listing while its files are searched
    qsizetype nameStart = 0;  // where a file's name starts in its path
    Piece listing;
    // Written by the listing before it is done; read-only afterwards.
    std::vector<QString> files;
    std::vector<std::unique_ptr<Folder>> children;  // in listing order
    std::vector<Piece> searches;

    explicit Folder(QString folderPath) : path(std::move(folderPath))
    {
        listing.folder = this;
        listing.listing = true;
    }
    ~Folder() { closeFolder(); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // True when a descriptor was closed.
    bool closeFolder()
    {
        if (fd < 0) {
            return false;
        }
        ::close(fd);
        fd = -1;
        return true;
    }
};

class Walk {
public:
    Walk(QThreadPool& pool, const OrderedWalkSteps& steps)
        : m_pool(pool), m_steps(steps), m_maxWorkers(std::max(1, pool.maxThreadCount()))
    {
    }

    bool run(const QString& root)
    {
        Folder top(root);
        // The walk order: the folder pushed last is taken first.
        std::vector<Folder*> order{&top};
        bool cancelled = false;
        while (!order.empty()) {
            Folder& folder = *order.back();
            order.pop_back();
            if (m_steps.cancelled && m_steps.cancelled()) {
                cancelled = true;
                break;
            }
            need(folder.listing);
            passed(folder.listing);
            bool goOn = true;
            for (Piece& search : folder.searches) {
                need(search);
                for (size_t i = search.begin; goOn && i < search.end; ++i) {
                    goOn = m_steps.take(folder.files[i], search.found[i - search.begin]);
                }
                passed(search);
                search.found = {};
                if (!goOn) {
                    break;
                }
            }
            if (!goOn || !m_steps.folderDone()) {
                break;
            }
            folder.files = {};  // no piece reads them any more
            if (folder.closeFolder()) {
                --m_keptOpen;
            }
            for (const std::unique_ptr<Folder>& child : folder.children) {
                order.push_back(child.get());
            }
        }
        stop();
        return !cancelled;
    }

private:
    // Does the piece, outside the lock.
    void perform(Piece& piece)
    {
        Folder& folder = *piece.folder;
        if (piece.listing) {
            const bool keep = m_keptOpen.fetch_add(1) < kFoldersKeptOpen;
            for (ListedEntry& entry : listFolder(folder.path, keep ? &folder.fd : nullptr)) {
                if (entry.kind == EntryKind::folder) {
                    if (!isExcludedDirectoryName(entry.name)) {
                        folder.children.push_back(std::make_unique<Folder>(std::move(entry.path)));
                    }
                } else if (!isBinaryExtension(entry.name)) {
                    // Anything else is opened and judged by its descriptor.
                    folder.files.push_back(std::move(entry.path));
                }
            }
            // A file is opened by name only where its whole path could
            // open it too, so that the report does not depend on which
            // folders were kept open.
            if (folder.files.empty() || QFile::encodeName(folder.path).size() + 1 + NAME_MAX >= PATH_MAX) {
                folder.closeFolder();
            }
            if (folder.fd < 0) {
                --m_keptOpen;
            }
            folder.nameStart = folder.path.endsWith(u'/') ? folder.path.size() : folder.path.size() + 1;
            // The folder's files first, then its subfolders, the one listed
            // last first.
            quint32 next = 0;
            auto placed = [&piece, &next](Piece& inside) {
                inside.place = piece.place;
                inside.place.push_back(next++);
            };
            for (size_t begin = 0; begin < folder.files.size(); begin += kFilesPerSearch) {
                Piece& search = folder.searches.emplace_back();
                search.folder = &folder;
                search.begin = begin;
                search.end = std::min(folder.files.size(), begin + kFilesPerSearch);
                placed(search);
            }
            for (auto child = folder.children.rbegin(); child != folder.children.rend(); ++child) {
                placed((*child)->listing);
            }
            return;
        }
        piece.found.reserve(piece.end - piece.begin);
        for (size_t i = piece.begin; i < piece.end && !m_stopping.load(std::memory_order_relaxed); ++i) {
            piece.found.push_back(m_steps.search(folder.files[i], folder.fd, folder.nameStart));
        }
    }

    // Under the lock: a listing's pieces join the pending ones, and whoever
    // waits for the piece is told.
    void finished(Piece& piece)
    {
        piece.state = Piece::State::done;
        for (const QList<CorvelFindMatch>& matches : piece.found) {
            piece.matchesHeld += int(matches.size());
        }
        m_ahead += piece.matchesHeld;
        if (piece.listing) {
            Folder& folder = *piece.folder;
            for (Piece& search : folder.searches) {
                m_pending.push(&search);
            }
            for (const std::unique_ptr<Folder>& child : folder.children) {
                m_pending.push(&child->listing);
            }
            offer(folder.searches.size() + folder.children.size());
        }
        if (m_awaited == &piece) {
            m_changed.notify_all();
        }
    }

    // Under the lock: wakes idle workers for `count` new pieces and starts
    // more while the pool has threads free.
    void offer(size_t count)
    {
        if (count == 0 || m_ahead >= kFilesAhead) {
            return;
        }
        for (size_t i = 0; i < count && i < size_t(m_idle); ++i) {
            m_work.notify_one();
        }
        for (size_t i = size_t(m_idle); i < count && m_workers < m_maxWorkers; ++i) {
            ++m_workers;
            if (!m_pool.tryStart([this] { work(); })) {
                --m_workers;
                break;
            }
        }
    }

    // Under the lock: the next waiting piece in walk order, or none.
    Piece* takePending()
    {
        while (!m_pending.empty()) {
            Piece* piece = m_pending.top();
            m_pending.pop();
            if (piece->state == Piece::State::waiting) {
                piece->state = Piece::State::running;
                m_ahead += piece->weight();
                return piece;
            }
        }
        return nullptr;
    }

    void work()
    {
        std::unique_lock lock(m_mutex);
        while (true) {
            Piece* piece = nullptr;
            while (!m_stopped && !(m_ahead < kFilesAhead && (piece = takePending()))) {
                ++m_idle;
                m_work.wait(lock);
                --m_idle;
            }
            if (!piece) {
                break;
            }
            lock.unlock();
            perform(*piece);
            lock.lock();
            finished(*piece);
        }
        if (--m_workers == 0) {
            m_changed.notify_all();
        }
    }

    // The walk waits for the piece it takes next, or does it itself when no
    // worker has started it.
    void need(Piece& piece)
    {
        std::unique_lock lock(m_mutex);
        if (piece.state == Piece::State::waiting) {
            piece.state = Piece::State::running;
            m_ahead += piece.weight();
            lock.unlock();
            perform(piece);
            lock.lock();
            finished(piece);
            return;
        }
        m_awaited = &piece;
        m_changed.wait(lock, [&piece] { return piece.state == Piece::State::done; });
        m_awaited = nullptr;
    }

    // The walk is past the piece: the pool may run that much further.
    void passed(const Piece& piece)
    {
        const std::lock_guard lock(m_mutex);
        const bool wasFull = m_ahead >= kFilesAhead;
        m_ahead -= piece.weight();
        if (wasFull && m_ahead < kFilesAhead) {
            m_work.notify_all();
        }
    }

    // Stops the workers and waits until none is left: the pieces live on
    // this walk's stack.
    void stop()
    {
        std::unique_lock lock(m_mutex);
        m_stopped = true;
        m_stopping.store(true, std::memory_order_relaxed);
        m_work.notify_all();
        m_changed.wait(lock, [this] { return m_workers == 0; });
    }

    QThreadPool& m_pool;
    const OrderedWalkSteps& m_steps;
    const int m_maxWorkers;

    std::mutex m_mutex;
    std::condition_variable m_work;     // workers: pieces, room ahead or the end
    std::condition_variable m_changed;  // the walk: its piece done, or no worker left
    // The pieces known and not started (and stale ones the walk did itself).
    std::priority_queue<Piece*, std::vector<Piece*>, LaterInWalk> m_pending;
    int m_ahead = 0;                    // weight of the pieces started and not passed
    int m_workers = 0;
    int m_idle = 0;
    bool m_stopped = false;
    const Piece* m_awaited = nullptr;
    std::atomic<bool> m_stopping = false;  // read between files without the lock
    std::atomic<int> m_keptOpen = 0;       // folders kept open
};

}  // namespace

bool walkInOrder(QThreadPool& pool, const QString& root, const OrderedWalkSteps& steps)
{
    Walk walk(pool, steps);
    return walk.run(root);
}

}  // namespace CorvelProjectSearchEngine
