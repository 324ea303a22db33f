#include "CorvelProjectSearchEngine.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <algorithm>
#include <numeric>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CorvelProjectSearchEngine {

namespace {

const QStringList kExcludedDirectoryNames = {
    QStringLiteral(".git"),         QStringLiteral(".venv"),  QStringLiteral("venv"),
    QStringLiteral("__pycache__"),  QStringLiteral("node_modules"), QStringLiteral(".build"),
    QStringLiteral(".mypy_cache"),  QStringLiteral(".pytest_cache")};

enum class EntryKind { folder, file, other };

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

bool isExcludedDirectoryName(const QString& name)
{
    return kExcludedDirectoryNames.contains(name) || name.startsWith(QLatin1String(".corvel")) ||
           name.endsWith(QLatin1String(".egg-info"));
}

QCollator fileBrowserCollator(Qt::CaseSensitivity sensitivity)
{
    // The user's order; under the C locale (code points, capitals first) the
    // root order of the Unicode collation stands in, as a file browser's does.
    const QLocale system;
    QCollator collator(system.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : system);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(sensitivity);
    return collator;
}

std::vector<int> fileBrowserRanks(const QStringList& texts)
{
    const QCollator collator = fileBrowserCollator();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(texts.size()));
    for (const QString& text : texts) {
        keys.push_back(collator.sortKey(text));
    }
    std::vector<size_t> order(keys.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&keys](size_t a, size_t b) { return keys[a].compare(keys[b]) < 0; });
    std::vector<int> ranks(keys.size(), 0);
    int rank = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && keys[order[i - 1]].compare(keys[order[i]]) != 0) {
            ++rank;
        }
        ranks[order[i]] = rank;
    }
    return ranks;
}

QList<QUrl> enumerateProjectFiles(const QUrl& root, int limit, const std::function<bool()>& cancelled)
{
    QStringList paths;
    if (limit <= 0) {
        return {};
    }
    std::vector<QString> stack{QDir::cleanPath(root.toLocalFile())};
    while (!stack.empty() && paths.size() < limit) {
        const QString folder = stack.back();
        stack.pop_back();
        if (cancelled && cancelled()) {
            return {};
        }
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            continue;  // unreadable: empty
        }
        DIR* stream = ::fdopendir(fd);
        if (!stream) {
            ::close(fd);
            continue;
        }
        const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
        while (const dirent* entry = ::readdir(stream)) {
            if (entry->d_name[0] == '.') {
                continue;  // hidden, and "." and ".."
            }
            const QString name = QFile::decodeName(entry->d_name);
            const EntryKind kind = kindOf(fd, entry);
            if (kind == EntryKind::folder) {
                if (!isExcludedDirectoryName(name)) {
                    stack.push_back(prefix + name);
                }
            } else if (kind == EntryKind::file) {
                paths.append(prefix + name);
                if (paths.size() >= limit) {
                    break;
                }
            }
        }
        ::closedir(stream);
    }
    if (cancelled && cancelled()) {
        return {};
    }

    const std::vector<int> ranks = fileBrowserRanks(paths);
    std::vector<qsizetype> order(size_t(paths.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&ranks](qsizetype a, qsizetype b) { return ranks[size_t(a)] < ranks[size_t(b)]; });
    QList<QUrl> urls;
    urls.reserve(paths.size());
    for (const qsizetype index : order) {
        urls.append(QUrl::fromLocalFile(paths[index]));
    }
    return urls;
}

}  // namespace CorvelProjectSearchEngine
