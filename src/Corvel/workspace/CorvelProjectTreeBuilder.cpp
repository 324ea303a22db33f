#include "CorvelProjectTreeBuilder.h"

#include "CorvelDocumentDirtyTracker.h"
#include "CorvelFileURL.h"

#include "CorvelProjectSearchEngine.h"

#include <QCollator>
#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cstring>
#include <optional>
#include <cstdlib>
#include <deque>
#include <set>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A node while the tree is being built: children may still be filled in by
// the deferred listing of a linked folder. A node's children are filled in
// once and never added to, so a pointer to a child stays valid until then.
struct Building {
    QString path;
    bool isDirectory = false;
    bool listed = false;
    std::vector<Building> children;
};

struct Entry {
    QString path;  // the parent's path, '/', the name: made once, moved into the node
    qsizetype nameStart = 0;
    std::optional<QCollatorSortKey> key;  // made once per entry, compared many times
    bool isDirectory = false;
    bool isLink = false;

    QStringView name() const { return QStringView(path).mid(nameStart); }
};

using Identity = std::pair<dev_t, ino_t>;

class Walk {
public:
    Walk()
        : m_collator(CorvelProjectTreeBuilder::fileBrowserCollator(Qt::CaseInsensitive))
        , m_tieBreaker(CorvelProjectTreeBuilder::fileBrowserCollator(Qt::CaseSensitive))
    {
    }

    // Lists `node` and the folders below it. `listedWhateverItsName`: the
    // folder is listed even when its name is one the tree does not descend
    // into (the start of a build at depth 0, a folder opened on demand).
    // `parentFD`: the open parent folder, in which a folder of the tree itself
    // is opened by its name, so the kernel does not walk the whole path again
    // for each folder and no path is too long to open; AT_FDCWD for the start
    // and for folders reached through links, which are opened by their path.
    void list(Building& node, int depth, bool listedWhateverItsName, int parentFD = AT_FDCWD)
    {
        if (depth >= CorvelProjectTreeBuilder::maximumListedDepth) {
            return;
        }
        const QString name = nameOf(node.path);
        if (!listedWhateverItsName && CorvelProjectTreeBuilder::isExcludedName(name)) {
            // An excluded folder is a folder without a children list.
            return;
        }
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        const int fd = parentFD == AT_FDCWD ? ::open(QFile::encodeName(node.path).constData(), flags)
                                            : ::openat(parentFD, QFile::encodeName(name).constData(), flags);
        if (fd < 0) {
            node.listed = true;  // unreadable: listed as empty
            return;
        }
        struct stat info {};
        if (::fstat(fd, &info) == 0 && !m_visited.insert({info.st_dev, info.st_ino}).second) {
            ::close(fd);
            return;  // already shown elsewhere in the tree
        }
        DIR* stream = ::fdopendir(fd);
        if (!stream) {
            ::close(fd);
            node.listed = true;
            return;
        }
        node.listed = true;
        std::vector<Entry> entries;
        while (const dirent* entry = ::readdir(stream)) {
            const char* name = entry->d_name;
            if (isDotOrDotDot(name) || std::strcmp(name, ".DS_Store") == 0) {
                continue;
            }
            Entry item;
            item.path = childPath(node.path, name);
            item.nameStart = node.path.size() + 1;
            classify(::dirfd(stream), name, entry->d_type, item);
            entries.push_back(std::move(item));
        }

        for (Entry& item : entries) {
            // The key is made from the name inside the path, not from a copy.
            const QStringView name = item.name();
            item.key = m_collator.sortKey(QString::fromRawData(name.data(), name.size()));
        }
        std::sort(entries.begin(), entries.end(), [this](const Entry& a, const Entry& b) {
            if (a.isDirectory != b.isDirectory) {
                return a.isDirectory;
            }
            if (const int order = a.key->compare(*b.key)) {
                return order < 0;
            }
            // Names equal but for case or leading zeros ("README", "readme";
            // "v2", "v02") keep one order whatever the directory stream's.
            if (const int order = m_tieBreaker.compare(a.name(), b.name())) {
                return order < 0;
            }
            return a.name() < b.name();
        });

        node.children.resize(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            Building& child = node.children[i];
            child.path = std::move(entries[i].path);
            child.isDirectory = entries[i].isDirectory;
        }
        for (std::size_t i = 0; i < entries.size(); ++i) {
            Building& child = node.children[i];
            if (!child.isDirectory) {
                continue;
            }
            if (entries[i].isLink) {
                m_linked.push_back({&child, depth + 1});
            } else {
                list(child, depth + 1, false, ::dirfd(stream));
            }
        }
        // Open until the child folders have been opened in it.
        ::closedir(stream);
    }

    // Folders reached through links, after every folder of the tree itself.
    void listLinkedFolders()
    {
        while (!m_linked.empty()) {
            const auto [node, depth] = m_linked.front();
            m_linked.pop_front();
            list(*node, depth, false);
        }
    }

    static CorvelFileNode finish(Building& node)
    {
        CorvelFileNode result{std::move(node.path), node.isDirectory, std::nullopt};
        if (node.listed) {
            QList<CorvelFileNode> children;
            children.reserve(static_cast<qsizetype>(node.children.size()));
            for (Building& child : node.children) {
                children.append(finish(child));
            }
            result.children = std::move(children);
        }
        return result;
    }

private:
    static bool isDotOrDotDot(const char* name)
    {
        return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
    }

    static QString nameOf(const QString& path)
    {
        return path.mid(path.lastIndexOf(u'/') + 1);
    }

    // `folder` + '/' + the entry's name in one string; most names are
    // ASCII and are widened in place.
    static QString childPath(const QString& folder, const char* name)
    {
        const qsizetype length = qsizetype(std::strlen(name));
        const bool ascii = std::all_of(name, name + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        QString path;
        path.reserve(folder.size() + 1 + length);
        path.append(folder);
        path.append(u'/');
        if (ascii) {
            path.append(QLatin1StringView(name, length));
        } else {
            path.append(QFile::decodeName(QByteArray::fromRawData(name, length)));
        }
        return path;
    }

    // Whether an entry is a folder (links followed) and whether it is a link.
    static void classify(int folderFD, const char* name, unsigned char type, Entry& item)
    {
        if (type == DT_DIR) {
            item.isDirectory = true;
            return;
        }
        if (type != DT_LNK && type != DT_UNKNOWN) {
            return;
        }
        struct stat info {};
        if (type == DT_UNKNOWN) {
            if (::fstatat(folderFD, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                return;
            }
            item.isLink = S_ISLNK(info.st_mode);
            if (!item.isLink) {
                item.isDirectory = S_ISDIR(info.st_mode);
                return;
            }
        } else {
            item.isLink = true;
        }
        item.isDirectory = ::fstatat(folderFD, name, &info, 0) == 0 && S_ISDIR(info.st_mode);
    }

    QCollator m_collator;
    QCollator m_tieBreaker;
    std::set<Identity> m_visited;
    std::deque<std::pair<Building*, int>> m_linked;
};

const QStringList kExcludedNames = {QStringLiteral(".venv"),        QStringLiteral(".git"),
                                    QStringLiteral("node_modules"), QStringLiteral("__pycache__"),
                                    QStringLiteral(".corvel-packages"), QStringLiteral(".corvel-run")};

}  // namespace

bool CorvelProjectTreeBuilder::isExcludedName(const QString& name)
{
    return kExcludedNames.contains(name) || name.endsWith(QLatin1String(".egg-info"));
}

QCollator CorvelProjectTreeBuilder::fileBrowserCollator(Qt::CaseSensitivity sensitivity)
{
    return CorvelProjectSearchEngine::fileBrowserCollator(sensitivity);
}

CorvelFileNode CorvelProjectTreeBuilder::build(const QString& projectPath)
{
    return buildFileNode(projectPath, 0);
}

CorvelFileNode CorvelProjectTreeBuilder::buildFileNode(const QString& path, int depth)
{
    depth = std::max(depth, 0);
    Building start;
    start.path = path;
    struct stat info {};
    start.isDirectory = ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
    if (!start.isDirectory) {
        return Walk::finish(start);
    }
    Walk walk;
    walk.list(start, depth, depth == 0);
    walk.listLinkedFolders();
    return Walk::finish(start);
}

QList<CorvelFileNode> CorvelProjectTreeBuilder::listChildren(const QString& folderPath)
{
    Building folder;
    folder.path = folderPath;
    folder.isDirectory = true;
    // The entries are built at the last listed depth: each child folder is
    // listed, deeper ones not.
    Walk walk;
    walk.list(folder, maximumListedDepth - 2, true);
    walk.listLinkedFolders();
    return Walk::finish(folder).children.value_or(QList<CorvelFileNode>());
}

QStringList CorvelProjectTreeBuilder::directoryEntryNames(const QString& folderPath)
{
    QStringList names;
    DIR* stream = ::opendir(QFile::encodeName(folderPath).constData());
    if (!stream) {
        return names;
    }
    while (const dirent* entry = ::readdir(stream)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        names.append(QFile::decodeName(name));
    }
    ::closedir(stream);
    return names;
}

namespace {

QString caseSwapped(const QString& name)
{
    QString swapped = name;
    for (QChar& c : swapped) {
        c = c.isUpper() ? c.toLower() : c.isLower() ? c.toUpper() : c;
    }
    return swapped;
}

// Whether `other` names the very item at `path`.
bool isSameItem(const QString& path, const QString& other)
{
    struct stat first {};
    struct stat second {};
    return ::lstat(QFile::encodeName(path).constData(), &first) == 0 &&
           ::lstat(QFile::encodeName(other).constData(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

}  // namespace

bool CorvelProjectTreeBuilder::ignoresCase(const QString& folderPath)
{
    const QStringList names = directoryEntryNames(folderPath);
    for (const QString& name : names) {
        const QString swapped = caseSwapped(name);
        // A name without letters tells nothing; one whose other spelling is
        // listed too is two items, which tells only of this folder.
        if (swapped == name || names.contains(swapped)) {
            continue;
        }
        return isSameItem(folderPath + u'/' + name, folderPath + u'/' + swapped);
    }
    const qsizetype slash = folderPath.lastIndexOf(u'/');
    const QString own = folderPath.mid(slash + 1);
    const QString swapped = caseSwapped(own);
    if (slash < 0 || swapped == own) {
        return false;
    }
    return isSameItem(folderPath, folderPath.left(slash + 1) + swapped);
}

QString CorvelProjectTreeBuilder::realPath(const QString& path)
{
    // realpath with a null buffer allocates what the path needs: no fixed
    // buffer to overflow however long the resolved path is.
    char* resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!resolved) {
        return path;
    }
    const QString result = QFile::decodeName(resolved);
    std::free(resolved);
    return result;
}

QList<CorvelFileNode> CorvelProjectTreeBuilder::listChildren(const QUrl& folderURL)
{
    return listChildren(CorvelDocumentDirtyTracker::standardized(folderURL).toLocalFile());
}

std::optional<CorvelFileNode> CorvelProjectTreeBuilder::filteredNode(const CorvelFileNode& node, const QString& text)
{
    if (node.name().contains(text, Qt::CaseInsensitive)) {
        return node;  // a matching folder keeps its whole content
    }
    if (!node.children) {
        return std::nullopt;
    }
    QList<CorvelFileNode> kept;
    for (const CorvelFileNode& child : *node.children) {
        if (auto filtered = filteredNode(child, text)) {
            kept.append(std::move(*filtered));
        }
    }
    if (kept.isEmpty()) {
        return std::nullopt;
    }
    return CorvelFileNode{node.path, true, std::move(kept)};
}

bool CorvelProjectTreeBuilder::isExcluded(const QUrl& folderURL)
{
    return isExcludedName(CorvelFileURL::lastPathComponent(folderURL));
}
