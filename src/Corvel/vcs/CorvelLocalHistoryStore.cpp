/*
 * Keeps earlier versions of text files on disk, each in a file named by the SHA-256 of its bytes,
 * beside a JSON manifest that lists them newest first. The public coroutines hand copies of their
 * arguments and the shared state to a pool of one thread, where an Operations object does the file
 * work, and then await its result. Recording writes the version file, then the manifest, then
 * deletes what fell off the list, and at intervals trims the whole root by age and size. That
 * trimming leaves manifests alone, so listing drops entries whose file is gone. An unreadable
 * manifest is rebuilt from the version files.
 */
#include "CorvelLocalHistoryStore.h"

#include "CorvelAtomicFile.h"
#include "CorvelStandardPaths.h"
#include "KoJsonable.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGlobalStatic>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Held by shared_ptr from the store and from each queued task, so it lives until the last of them
// is done. rootPath is set in the constructor before a task can exist and is only read afterwards;
// nullopt means there is no place for a history.
struct CorvelLocalHistoryStore::State {
    std::optional<QString> rootPath;
    // Atomic because the history thread changes it while recordsUntilPrune() may read it from
    // another one. Starting at 0 makes the first completed recording prune.
    std::atomic<int> recordsUntilPrune{0};
};

namespace {

using Store = CorvelLocalHistoryStore;

const QString kManifestName = QStringLiteral("manifest.json");
const QString kSnapshotSuffix = QStringLiteral(".snapshot");

// Every store of the process runs its operations here, one at a time: the
// stores of all windows share one folder, and a manifest is read, changed
// and written back within one operation.
Q_GLOBAL_STATIC(QThreadPool, g_historyThread)

QThreadPool* historyThread()
{
    // A function-local static is initialised once even when several threads arrive together, so
    // the limit of one thread is in place before the pool is handed out.
    static const bool configured = [] {
        g_historyThread()->setMaxThreadCount(1);
        return true;
    }();
    Q_UNUSED(configured);
    return g_historyThread();
}

// ---- records kept on disk ---------------------------------------------------

struct SnapshotMetadata {
    QString contentHash;
    QDateTime savedAt;
};

// The order of snapshots carries meaning: record puts the newest first and cuts from the end.
struct Manifest {
    QString relativePath;
    QList<SnapshotMetadata> snapshots;
};

// A content hash names a file inside the history folder, so only the form
// the store writes is accepted: anything else could name a file elsewhere.
bool isContentHash(const QString& text)
{
    // \z matches only at the very end, where $ would also accept a trailing line feed. A slash or
    // a dot fails the pattern, so an accepted hash can't lead out of its folder.
    static const QRegularExpression pattern(QStringLiteral("\\A[0-9a-fA-F]{64}\\z"));
    return pattern.match(text).hasMatch();
}

// Whole seconds in UTC with the zone written as Z; nothing else is read back.
QString dateText(const QDateTime& date)
{
    // The quoted T and Z are literal text. Milliseconds are dropped: a version saved at
    // 12:00:05.900 reads back as 12:00:05.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<QDateTime> dateFromText(const QString& text)
{
    // Qt::ISODate accepts looser forms, so the pattern fixes the shape first; fromString then
    // rejects what has the shape but is no date, such as month 13.
    static const QRegularExpression pattern(QStringLiteral("\\A\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z\\z"));
    if (!pattern.match(text).hasMatch()) {
        return std::nullopt;
    }
    QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid()) {
        return std::nullopt;
    }
    return date.toUTC();
}

QByteArray encodeManifest(const Manifest& manifest)
{
    QJsonArray snapshots;
    for (const SnapshotMetadata& entry : manifest.snapshots) {
        snapshots.append(QJsonObject{{QStringLiteral("contentHash"), entry.contentHash},
                                     {QStringLiteral("savedAt"), dateText(entry.savedAt)}});
    }
    const QJsonObject object{{QStringLiteral("relativePath"), manifest.relativePath},
                             {QStringLiteral("snapshots"), snapshots}};
    // Keys come out sorted; a slash inside a string is written escaped, as
    // earlier manifests were. A "/" occurs in JSON text only inside strings.
    QByteArray bytes = KoJson::text(object, true).value_or(QByteArray());
    bytes.replace("/", "\\/");
    return bytes;
}

// All or nothing: a missing field, a bad hash or a bad date in one entry rejects the whole
// manifest, and readManifest then rebuilds it from the version files. Repeated hashes are let
// through, which record allows for.
std::optional<Manifest> decodeManifest(const QByteArray& bytes)
{
    const auto json = KoJson::parse(bytes);
    if (!json || !json->isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = json->toObject();
    const QJsonValue relativePath = object.value(QStringLiteral("relativePath"));
    const QJsonValue snapshots = object.value(QStringLiteral("snapshots"));
    if (!relativePath.isString() || !snapshots.isArray()) {
        return std::nullopt;
    }
    Manifest manifest{relativePath.toString(), {}};
    for (const QJsonValue& item : snapshots.toArray()) {
        // toObject gives an empty object for an item of another type, so these lookups are
        // harmless before the isObject check below.
        const QJsonObject entry = item.toObject();
        const QJsonValue hash = entry.value(QStringLiteral("contentHash"));
        const QJsonValue savedAt = entry.value(QStringLiteral("savedAt"));
        if (!item.isObject() || !hash.isString() || !savedAt.isString() || !isContentHash(hash.toString())) {
            return std::nullopt;
        }
        const auto date = dateFromText(savedAt.toString());
        if (!date) {
            return std::nullopt;
        }
        manifest.snapshots.append({hash.toString(), *date});
    }
    return manifest;
}

// ---- files ------------------------------------------------------------------

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

// lstat doesn't follow a symbolic link in the last component, so callers see the link itself and
// their S_ISREG and S_ISDIR tests fail on it. Any failure gives nullopt, not only a missing file.
std::optional<struct stat> lstatOf(const QString& path)
{
    struct stat st {};
    if (::lstat(nativePath(path).constData(), &st) != 0) {
        return std::nullopt;
    }
    return st;
}

qint64 modificationMilliseconds(const struct stat& st)
{
    // Fractions of a millisecond are cut off: 5 s and 250,900,000 ns give 5250.
    return qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

CorvelError writeErrorFor(int err, const QString& path)
{
    // A read-only file system counts as a lack of permission; other causes, such as a full disk,
    // are reported as unknown.
    const bool denied = err == EACCES || err == EPERM || err == EROFS;
    return CorvelError::fileError(denied ? CorvelError::FileWriteNoPermission : CorvelError::FileWriteUnknown, path);
}

// Folders of the history are private to the user (0700).
tl::expected<void, CorvelError> makePrivateFolder(const QString& path)
{
    // A folder that already exists is taken as it is, without a change to its mode; 0700 applies
    // only to folders made here.
    if (const auto st = lstatOf(path); st && S_ISDIR(st->st_mode)) {
        return {};
    }
    const QString parent = QFileInfo(path).path();
    // Missing parents are made first, from the top down. The root folder is its own parent, which
    // ends the recursion.
    if (parent != path) {
        if (auto made = makePrivateFolder(parent); !made) {
            return made;
        }
    }
    // EEXIST is no failure here, since another process may have made the folder in the meantime.
    // It also comes up when something else has that name, so the check below insists on a real
    // folder.
    if (::mkdir(nativePath(path).constData(), 0700) != 0 && errno != EEXIST) {
        return tl::unexpected(writeErrorFor(errno, path));
    }
    if (const auto st = lstatOf(path); !st || !S_ISDIR(st->st_mode)) {
        return tl::unexpected(writeErrorFor(ENOTDIR, path));
    }
    return {};
}

// Written aside and moved into place; readable by the user only (0600).
tl::expected<void, CorvelError> writeAtomically(const QString& path, const QByteArray& bytes)
{
    return CorvelAtomicFile::replace(path, bytes, CorvelAtomicFile::Mode::privateFile);
}

QString cleanFilePath(const QUrl& url)
{
    // Cleaning removes a trailing slash and "." or ".." parts. The path is hashed afterwards, so
    // "/a/p/" and "/a/p" must come out equal to reach the same history.
    return QDir::cleanPath(url.toLocalFile());
}

// The project folder by the hash of its path, then the file's folder by the
// hash of its path in the project.
QString historyFolder(const QString& root, const QUrl& file, const QUrl& project)
{
    return root + u'/' + Store::sha256Hex(cleanFilePath(project).toUtf8()) + u'/' +
           Store::sha256Hex(Store::localHistoryRelativePath(file, project).toUtf8());
}

// ---- the operations, run on the history thread --------------------------------

class Operations {
public:
    Operations(Store::State& state, QString root) : m_state(state), m_root(std::move(root)) {}

    tl::expected<void, CorvelError> record(const QString& text, const QUrl& file, const QUrl& project)
    {
        const QByteArray bytes = text.toUtf8();
        // The limit counts UTF-8 bytes, not characters. A larger text is skipped and still
        // reported as success, with no folder made and the prune countdown unchanged.
        if (bytes.size() > Store::maximumSnapshotBytes) {
            return {};
        }
        const QString folder = historyFolder(m_root, file, project);
        if (auto made = makePrivateFolder(folder); !made) {
            return made;
        }
        auto manifest = readManifest(folder, Store::localHistoryRelativePath(file, project));
        if (!manifest) {
            return tl::unexpected(manifest.error());
        }

        const QString hash = Store::sha256Hex(bytes);
        QList<SnapshotMetadata> entries;
        // The new entry goes first and an older one with the same hash is left out. With A, B, C
        // stored, recording C again gives C, A, B: the date is new and the list doesn't grow.
        entries.append({hash, QDateTime::currentDateTimeUtc()});
        for (const SnapshotMetadata& entry : manifest->snapshots) {
            if (entry.contentHash != hash) {
                entries.append(entry);
            }
        }
        QSet<QString> dropped;
        while (entries.size() > Store::maximumSnapshotsPerFile) {
            dropped.insert(entries.takeLast().contentHash);
        }
        // A manifest may list a hash twice, so a hash cut from the end can still be among the kept
        // entries. Its file must then stay.
        for (const SnapshotMetadata& kept : entries) {
            dropped.remove(kept.contentHash);
        }

        const QString versionPath = folder + u'/' + hash + kSnapshotSuffix;
        // The name is the hash of the content, so a file already there needs no second write.
        if (!lstatOf(versionPath)) {
            if (auto written = writeAtomically(versionPath, bytes); !written) {
                return written;
            }
        }
        // Recording a text again refreshes the date that trimming goes by.
        ::utimensat(AT_FDCWD, nativePath(versionPath).constData(), nullptr, 0);

        // The order protects the list: the version file exists before the manifest names it, and
        // old files go only once the manifest has stopped naming them. A failed write in between
        // leaves at worst an unlisted file.
        if (auto written = writeManifest({manifest->relativePath, entries}, folder); !written) {
            return written;
        }
        for (const QString& gone : dropped) {
            QFile::remove(folder + u'/' + gone + kSnapshotSuffix);
        }

        // With an interval of 10, the first record prunes and stores 9, the next nine count down
        // to 0, and the eleventh prunes again. Records that returned early don't count. The
        // separate load and store can't interleave with another record, as operations run one at a
        // time.
        if (m_state.recordsUntilPrune.load() == 0) {
            prune();
            m_state.recordsUntilPrune.store(Store::pruningInterval - 1);
        } else {
            m_state.recordsUntilPrune.fetch_sub(1);
        }
        return {};
    }

    tl::expected<QList<CorvelLocalHistorySnapshot>, CorvelError> snapshots(const QUrl& file, const QUrl& project)
    {
        const QString folder = historyFolder(m_root, file, project);
        // Without a manifest the answer is an empty list. Going on to readManifest would create
        // folders and a manifest for a file that was merely looked up.
        if (!lstatOf(folder + u'/' + kManifestName)) {
            return QList<CorvelLocalHistorySnapshot>();
        }
        auto manifest = readManifest(folder, Store::localHistoryRelativePath(file, project));
        if (!manifest) {
            return tl::unexpected(manifest.error());
        }
        QList<SnapshotMetadata> kept;
        for (const SnapshotMetadata& entry : manifest->snapshots) {
            if (lstatOf(folder + u'/' + entry.contentHash + kSnapshotSuffix)) {
                kept.append(entry);
            }
        }
        // The manifest is rewritten only when an entry was dropped, so an ordinary listing writes
        // nothing; if the rewrite fails, the listing fails with it.
        if (kept.size() < manifest->snapshots.size()) {
            if (auto written = writeManifest({manifest->relativePath, kept}, folder); !written) {
                return tl::unexpected(written.error());
            }
        }
        QList<CorvelLocalHistorySnapshot> result;
        for (const SnapshotMetadata& entry : kept) {
            result.append({entry.contentHash, entry.savedAt, std::nullopt});
        }
        return result;
    }

private:
    // The version files of a folder whose manifest cannot be read, newest first.
    QList<SnapshotMetadata> snapshotFiles(const QString& folder) const
    {
        struct Found {
            SnapshotMetadata metadata;
            qint64 modified;
        };
        QList<Found> found;
        const QStringList names =
            QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QString& name : names) {
            if (!name.endsWith(kSnapshotSuffix)) {
                continue;
            }
            const QString hash = name.chopped(kSnapshotSuffix.size());
            const auto st = lstatOf(folder + u'/' + name);
            // Only regular files whose name is a hash plus the suffix count as versions; links,
            // folders and names such as "x.snapshot" are passed over.
            if (!st || !S_ISREG(st->st_mode) || !isContentHash(hash)) {
                continue;
            }
            const qint64 modified = modificationMilliseconds(*st);
            found.append({{hash, QDateTime::fromMSecsSinceEpoch(modified, Qt::UTC)}, modified});
        }
        // The modification time stands in for the lost save date, which works because record
        // touches the file each time its text is recorded.
        std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.modified > b.modified; });
        QList<SnapshotMetadata> result;
        // Older files past the limit are left out of the manifest but stay on disk until prune
        // removes them for age or size.
        for (qsizetype i = 0; i < found.size() && i < Store::maximumSnapshotsPerFile; ++i) {
            result.append(found.at(i).metadata);
        }
        return result;
    }

    tl::expected<void, CorvelError> writeManifest(const Manifest& manifest, const QString& folder) const
    {
        if (auto made = makePrivateFolder(folder); !made) {
            return made;
        }
        return writeAtomically(folder + u'/' + kManifestName, encodeManifest(manifest));
    }

    // The manifest as stored, or rebuilt from the version files (and written
    // back) when it is missing or cannot be read.
    tl::expected<Manifest, CorvelError> readManifest(const QString& folder, const QString& relativePath) const
    {
        QFile file(folder + u'/' + kManifestName);
        if (file.open(QIODevice::ReadOnly)) {
            // A stored manifest is returned with its own relativePath; the parameter serves only
            // for a rebuilt one. A file that can't be opened or decoded falls through to the
            // rebuild.
            if (auto manifest = decodeManifest(file.readAll())) {
                return *manifest;
            }
        }
        Manifest rebuilt{relativePath, snapshotFiles(folder)};
        if (auto written = writeManifest(rebuilt, folder); !written) {
            return tl::unexpected(written.error());
        }
        return rebuilt;
    }

    // Trims every project's history: version files older than the age limit
    // go first, then the oldest until all regular files fit the size limit.
    void prune() const
    {
        struct Candidate {
            QString path;
            qint64 modified;
            qint64 size;
        };
        // The age limit is in seconds, file times here in milliseconds.
        const qint64 cutOff = QDateTime::currentMSecsSinceEpoch() - Store::maximumSnapshotAge * 1000;
        if (!lstatOf(m_root)) {
            return;
        }
        qint64 total = 0;
        QList<Candidate> candidates;
        // The iterator doesn't enter linked folders, so the walk stays under the root.
        QDirIterator walk(m_root, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QString path = walk.next();
            const auto st = lstatOf(path);
            if (!st || !S_ISREG(st->st_mode)) {
                continue;
            }
            const qint64 size = st->st_size;
            if (!path.endsWith(kSnapshotSuffix)) {
                total += size;  // manifests count, but are never removed
                continue;
            }
            const qint64 modified = modificationMilliseconds(*st);
            // A file exactly at the cut-off is kept. The new version was touched just before
            // pruning, so its own recording doesn't age it out.
            if (modified < cutOff) {
                QFile::remove(path);
                continue;
            }
            candidates.append({path, modified, size});
        }
        for (const Candidate& candidate : candidates) {
            total += candidate.size;
        }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.modified < b.modified; });
        for (const Candidate& candidate : candidates) {
            // Stops as soon as the total fits. With a limit of 100, manifests of 10 and versions
            // of 50, 40 and 30 from oldest to newest, the total is 130; removing the 50 gives 80
            // and the rest stay.
            if (total <= Store::maximumHistoryBytes) {
                break;
            }
            // Only a successful removal lowers the total; after a failure the loop goes on to the
            // next oldest file.
            if (QFile::remove(candidate.path)) {
                total -= candidate.size;
            }
        }
    }

    // A reference is enough, since the task that creates the Operations object holds the
    // shared_ptr for as long as it runs.
    Store::State& m_state;
    QString m_root;
};

CorvelError noSupportFolderError()
{
    return CorvelError::fileError(CorvelError::FileNoSuchFile, QStringLiteral("Application Support"));
}

}  // namespace

CorvelLocalHistoryStore::CorvelLocalHistoryStore(std::optional<QUrl> rootURL)
    : m_rootURL(std::move(rootURL)), m_state(std::make_shared<State>())
{
    // The root is worked out once, here, and tasks use the stored path.
    m_state->rootPath = rootDirectory();
}

CorvelLocalHistoryStore::~CorvelLocalHistoryStore() = default;

// Gives the manifest format in public types. The content of each snapshot stays unset, as a
// manifest holds only hashes and dates.
std::optional<CorvelLocalHistoryStore::Index> CorvelLocalHistoryStore::decodeIndex(const QByteArray& bytes)
{
    const std::optional<Manifest> manifest = decodeManifest(bytes);
    if (!manifest) {
        return std::nullopt;
    }
    Index index{manifest->relativePath, {}};
    for (const SnapshotMetadata& entry : manifest->snapshots) {
        index.snapshots.append({entry.contentHash, entry.savedAt, std::nullopt});
    }
    return index;
}

// Content is not written and dates lose their milliseconds, so decoding the result need not give
// back an equal index.
QByteArray CorvelLocalHistoryStore::encodeIndex(const Index& index)
{
    Manifest manifest{index.relativePath, {}};
    for (const CorvelLocalHistorySnapshot& snapshot : index.snapshots) {
        manifest.snapshots.append({snapshot.contentHash, snapshot.savedAt});
    }
    return encodeManifest(manifest);
}

// 0 means that the next record to complete will prune.
int CorvelLocalHistoryStore::recordsUntilPrune() const
{
    return m_state->recordsUntilPrune.load();
}

// A root given to the constructor wins. Otherwise the user's data folder is used, and nullopt is
// returned when the platform names none.
std::optional<QString> CorvelLocalHistoryStore::rootDirectory() const
{
    if (m_rootURL) {
        return cleanFilePath(*m_rootURL);
    }
    if (QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).isEmpty()) {
        return std::nullopt;
    }
    return CorvelStandardPaths::applicationSupportDirectory() + QStringLiteral("/RuvuziRedo/LocalHistory");
}

// Only computes the path; the folder may not exist yet. The trailing slash marks the URL as a
// folder.
std::optional<QUrl> CorvelLocalHistoryStore::historyDirectory(const QUrl& fileURL, const QUrl& projectURL) const
{
    if (!m_state->rootPath) {
        return std::nullopt;
    }
    return QUrl::fromLocalFile(historyFolder(*m_state->rootPath, fileURL, projectURL) + u'/');
}

QCoro::Task<tl::expected<void, CorvelError>> CorvelLocalHistoryStore::record(QString text, QUrl fileURL, QUrl projectURL)
{
    // Only the shared state goes to the history thread: the store may be
    // released while an operation waits there.
    std::shared_ptr<State> state = m_state;
    // The lambda copies the text and both URLs, so the task depends on neither the caller nor the
    // store. A missing root is reported as an error from inside the task, through the same future
    // as other failures.
    QFuture<tl::expected<void, CorvelError>> done = QtConcurrent::run(historyThread(), [state, text, fileURL, projectURL] {
        if (!state->rootPath) {
            return tl::expected<void, CorvelError>(tl::unexpected(noSupportFolderError()));
        }
        return Operations(*state, *state->rootPath).record(text, fileURL, projectURL);
    });
    // Awaited as a named local: g++ 12 destroys the frame twice when a
    // temporary is awaited inside `co_return`.
    auto result = co_await done;
    co_return result;
}

QCoro::Task<tl::expected<QList<CorvelLocalHistorySnapshot>, CorvelError>>
CorvelLocalHistoryStore::snapshots(QUrl fileURL, QUrl projectURL)
{
    using Result = tl::expected<QList<CorvelLocalHistorySnapshot>, CorvelError>;
    std::shared_ptr<State> state = m_state;
    // Takes the same single thread as record, so a listing sees the result of recordings queued
    // before it and never a half-finished one.
    QFuture<Result> listed = QtConcurrent::run(historyThread(), [state, fileURL, projectURL] {
        if (!state->rootPath) {
            return Result(tl::unexpected(noSupportFolderError()));
        }
        return Operations(*state, *state->rootPath).snapshots(fileURL, projectURL);
    });
    auto result = co_await listed;
    co_return result;
}

QString CorvelLocalHistoryStore::localHistoryRelativePath(const QUrl& fileURL, const QUrl& projectURL)
{
    const QString file = cleanFilePath(fileURL);
    QString prefix = cleanFilePath(projectURL);
    // The slash keeps a sibling from passing as a member: for the project "/a/proj",
    // "/a/proj/src/m.cpp" becomes "src/m.cpp" while "/a/proj2/m.cpp" doesn't match and keeps its
    // full path. A project at "/" already ends in a slash.
    if (!prefix.endsWith(u'/')) {
        prefix.append(u'/');
    }
    return file.startsWith(prefix) ? file.mid(prefix.size()) : file;
}

QStringList CorvelLocalHistoryStore::hexByteStrings(const QByteArray& digest)
{
    QStringList bytes;
    for (const char byte : digest) {
        // char may be signed, so the byte is made unsigned first; otherwise 0xFF would be
        // formatted as a negative number. The width of 2 with zero fill turns 10 into "0a".
        bytes.append(QStringLiteral("%1").arg(static_cast<quint8>(byte), 2, 16, QLatin1Char('0')));
    }
    return bytes;
}

// 32 digest bytes give 64 lower-case digits, the form isContentHash accepts. Changing it would cut
// existing histories off from their folder and file names.
QString CorvelLocalHistoryStore::sha256Hex(const QByteArray& bytes)
{
    return hexByteStrings(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)).join(QString());
}
