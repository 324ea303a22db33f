/*
 * Keeps the bookmarks of project folders in a JSON archive with a backup beside it, and asks the
 * platform for access to the folders that resolve. loadArchive() has to run first: it sets the
 * archive location, without which nothing can be persisted. Records live twice, in the ordered
 * collection that is written out and in a map by identifier that also carries the resolved URL.
 * Changes go to memory, then to disk, and are rolled back when the write fails. Nested calls take
 * m_lock again, so it must be recursive.
 */
#include "QelBookmark.h"

#include "CorvelFileManager.h"
#include "CorvelFileURL.h"
#include "CorvelJSONFile.h"
#include "CorvelJSONReader.h"
#include "KoLogger.h"
#include "KoStringUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

using CorvelJsonFields::optional;
using CorvelJsonFields::required;

namespace {

// The form without braces is one that isInstanceIdentifier() accepts, so an identifier made here
// survives being written and read back.
QString newInstanceID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

// The instance identifier names the project's support folder: only a UUID
// text can be one, never a path such as "../..".
bool isInstanceIdentifier(const QString& text)
{
    // The pattern is anchored at both ends; otherwise a longer path with a UUID somewhere in it
    // would pass.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    return form.match(text).hasMatch();
}

void log(const QString& message, kolog_level level)
{
    ALog.generic_log(QStringLiteral("[BOOKMARK] ") + message, level);
}

}  // namespace

// The length test refuses text that lacks its padding: "QUI=" decodes to the two bytes "AB", while
// "QUI" has 3 characters and gives no value. Malformed text and empty data give no value either,
// so a caller has one case to handle.
std::optional<QByteArray> QelBookmarkModel::bookmarkData() const
{
    if (data.isEmpty() || data.size() % 4 != 0) {
        return std::nullopt;
    }
    const auto decoded = QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) {
        return std::nullopt;
    }
    return decoded.decoded;
}

// resolvedUrl has no entry, so it never reaches the archive; loadArchive() finds it anew.
const CorvelJSONReader::Fields<QelBookmarkModel>& QelBookmarkModel::fields()
{
    static const CorvelJSONReader::Fields<QelBookmarkModel> table{
        required("id", &QelBookmarkModel::id),
        required("data", &QelBookmarkModel::data),
        // Only a UUID text names a support folder; any other reads as missing
        // (a new one is made when asked for).
        optional("projectInstanceID", &QelBookmarkModel::projectInstanceID)
            .via([](const QString& id) { return id; },
                 [](const QString& id) { return isInstanceIdentifier(id) ? std::optional(id) : std::nullopt; })
            .orMissing()};
    return table;
}

const CorvelJSONReader::Fields<QelBookmarkCollectionModel>& QelBookmarkCollectionModel::fields()
{
    static const CorvelJSONReader::Fields<QelBookmarkCollectionModel> table{
        optional("schemaVersion", &QelBookmarkCollectionModel::schemaVersion),
        required("bookmarks", &QelBookmarkCollectionModel::bookmarks)};
    return table;
}

tl::expected<QelBookmarkCollectionModel, CorvelError> QelBookmarkCollectionModel::fromFileData(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        return tl::unexpected(CorvelError(CorvelError::kFileDomain, CorvelError::FileReadCorruptFile,
                                          QStringLiteral("The data couldn’t be read because it isn’t in the correct format."),
                                          QStringLiteral("dataCorrupted: %1 at offset %2").arg(error.errorString()).arg(error.offset)));
    }
    return decodeJson(document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()));
}

QString QelBookmarkStoreError::message() const
{
    switch (m_kind) {
    case Kind::bookmarkTargetMissing: return QStringLiteral("The bookmark target does not exist: ") + m_value;
    case Kind::invalidBookmarkData: return QStringLiteral("Bookmark data is invalid for identifier: ") + m_value;
    case Kind::archiveURLMissing: return QStringLiteral("The bookmark archive location is unavailable.");
    }
    return {};
}

CorvelError toCorvelError(const QelBookmarkStoreError& error)
{
    return CorvelError(QStringLiteral("QelBookmarkStoreError"), static_cast<qint64>(error.kind()), error.message(),
                       error.message());
}

// The store is never deleted, so it stays usable until the process ends, and its destructor does
// not run.
QelBookmark& QelBookmark::shared()
{
    static QelBookmark* store = new QelBookmark();
    return *store;
}

QelBookmark::QelBookmark(std::shared_ptr<CorvelURLBookmarks> platform) : m_platform(std::move(platform)) {}

QelBookmark::~QelBookmark()
{
    QMutexLocker locker(&m_lock);
    stopAccessingAllScopes();
}

void QelBookmark::setPlatform(std::shared_ptr<CorvelURLBookmarks> platform)
{
    QMutexLocker locker(&m_lock);
    m_platform = std::move(platform);
}

// A URL that already ends in a slash is taken as a folder without the directory check.
// identifier() encodes the result as text, so a slash more or less would give the same folder
// another identifier.
QUrl QelBookmark::folderURL(const QUrl& url)
{
    const QUrl standard = CorvelFileURL::standardized(url);
    if (standard.toLocalFile().endsWith(u'/')) {
        return standard;
    }
    return CorvelFileURL::fileURLCheckingDirectory(CorvelFileURL::path(standard));
}

QString QelBookmark::identifier(const QUrl& folderURL)
{
    return to_base64(CorvelFileURL::absoluteString(QelBookmark::folderURL(folderURL)));
}

// m_bookmarkURL must be set, as it is dereferenced without a test; readArchive() and
// persistArchive() return early when it is not.
QString QelBookmark::backupPath() const
{
    return CorvelFileURL::path(CorvelFileURL::deletingLastPathComponent(*m_bookmarkURL)) + u'/' + kBackupFileName;
}

void QelBookmark::loadArchive(const QUrl& folder)
{
    QMutexLocker locker(&m_lock);
    stopAccessingAllScopes();
    m_bookmarkURL = CorvelFileURL::appending(folder, kArchiveFileName);
    // Without this, persistArchive() would skip an archive whose bytes equal the last one written,
    // and it would never reach the new folder.
    m_persistedArchive.clear();
    m_bookmarksByID.clear();

    const QList<QelBookmarkModel> records = readArchive().bookmarks;
    QSet<QString> seen;
    QList<QelBookmarkModel> loaded;
    bool renewed = false;
    for (QelBookmarkModel record : records) {
        // The first of several records with one identifier is kept; the others vanish from the
        // archive at the write below.
        if (seen.contains(record.id)) {
            log(QStringLiteral("Ignoring duplicate bookmark identifier: ") + record.id, kolog_level::warning);
            continue;
        }
        seen.insert(record.id);
        auto resolved = resolveBookmark(record);
        if (resolved) {
            record = resolved->record;
            renewed = renewed || resolved->renewed;
        } else {
            // The record stays in the archive although its folder cannot be found now, for example
            // on an unmounted disk. Without a URL, bookmarkID() does not match it.
            record.resolvedUrl = std::nullopt;
            log(QStringLiteral("Could not resolve %1: %2").arg(record.id, resolved.error().localizedDescription()),
                kolog_level::warning);
        }
        loaded.append(record);
        m_bookmarksByID.insert(record.id, record);
    }

    m_collection = QelBookmarkCollectionModel{1, loaded};
    // Called after each load, renewed or not, so that dropped duplicates or a recovered backup
    // reach the disk. A failure is only logged: the records in memory still serve.
    if (auto persisted = persistArchive(); !persisted) {
        log(QStringLiteral("Failed to normalize bookmark archive: ") + persisted.error().description(), kolog_level::error);
    } else if (renewed) {
        log(QStringLiteral("Persisted renewed bookmark data"), kolog_level::debug);
    }
    log(QStringLiteral("Loaded %1 bookmark records").arg(loaded.size()), kolog_level::debug);
}

tl::expected<QelBookmarkCollectionModel, CorvelError> QelBookmark::readCollection(const QString& path) const
{
    return CorvelFileManager::contentsOfFile(path).and_then(QelBookmarkCollectionModel::fromFileData);
}

// Tries the primary archive, then the backup, and ends with an empty collection, so loading can go
// on whatever the state of the files.
QelBookmarkCollectionModel QelBookmark::readArchive()
{
    if (!m_bookmarkURL) {
        return QelBookmarkCollectionModel{};
    }
    const QString primary = CorvelFileURL::path(*m_bookmarkURL);
    if (CorvelFileManager::fileExists(primary)) {
        auto collection = readCollection(primary);
        if (collection) {
            return *collection;
        }
        log(QStringLiteral("Primary archive is invalid: ") + collection.error().description(), kolog_level::error);
        // A folder in the archive's place would fail every later write: it
        // goes aside under the name a damaged archive's copy takes.
        const bool folder = QFileInfo(primary).isDir();
        if (folder) {
            moveCorruptArchiveAside(primary);
        }
        if (auto backup = readCollection(backupPath())) {
            log(QStringLiteral("Recovered bookmark archive from backup"), kolog_level::warning);
            return *backup;
        }
        // The damaged file is copied only when no backup could be read: loadArchive() next writes
        // the empty collection returned here in its place.
        if (!folder) {
            preserveCorruptArchive(primary);
        }
        return QelBookmarkCollectionModel{};
    }
    if (auto backup = readCollection(backupPath())) {
        log(QStringLiteral("Restored missing primary archive from backup"), kolog_level::warning);
        return *backup;
    }
    return QelBookmarkCollectionModel{};
}

// A stale bookmark still counts as resolved: the item now at the path is used, and its data is
// made again so that the next load finds it current. If that fails, the old data stays and the
// next load tries again. Access is asked for on the way, so the caller must hold m_lock.
tl::expected<QelBookmark::Resolved, CorvelError> QelBookmark::resolveBookmark(QelBookmarkModel record)
{
    const auto bytes = record.bookmarkData();
    if (!bytes) {
        return tl::unexpected(toCorvelError(QelBookmarkStoreError::invalidBookmarkData(record.id)));
    }
    auto resolution = m_platform->resolveBookmarkData(*bytes, CorvelURLBookmarks::resolveWithSecurityScope);
    if (!resolution) {
        return tl::unexpected(resolution.error());
    }
    const QUrl url = CorvelFileURL::standardized(resolution->url);
    record.resolvedUrl = url;
    startAccessingScope(record.id, url);
    Resolved resolved{record, false};
    if (resolution->isStale) {
        auto renewed = m_platform->bookmarkData(url, CorvelURLBookmarks::withSecurityScope);
        if (renewed) {
            resolved.record.data = QString::fromLatin1(renewed->toBase64());
            resolved.renewed = true;
        } else {
            log(QStringLiteral("Resolved stale bookmark but could not renew it: ") + renewed.error().description(),
                kolog_level::warning);
        }
    }
    return resolved;
}

tl::expected<void, CorvelError> QelBookmark::persistArchive()
{
    if (!m_bookmarkURL) {
        return tl::unexpected(toCorvelError(QelBookmarkStoreError::archiveURLMissing()));
    }
    // Created 0600 before they are renamed into place: bookmark data names
    // the user's folders and must never be readable by others.
    const QByteArray bytes = CorvelJSONFile::prettyText(m_collection.toJson());
    // Opening a project stores its folder's bookmark several times over (the
    // store, the launch, the window's model), each time unchanged: the same
    // archive is not synced to disk again on the UI thread.
    if (bytes == m_persistedArchive) {
        return {};
    }
    // A file that holds the archive already (as each launch's load finds
    // both) is not written again: that synced them to disk on the UI thread
    // before the first window.
    if (auto written = CorvelJSONFile::writePrivateAtomicallyIfChanged(CorvelFileURL::path(*m_bookmarkURL), bytes);
        !written) {
        return written;
    }
    // The primary is written by now, so a failed backup is no error for the caller.
    // m_persistedArchive stays as it was, so a later call with these bytes tries the backup again.
    if (auto backup = CorvelJSONFile::writePrivateAtomicallyIfChanged(backupPath(), bytes); !backup) {
        log(QStringLiteral("Could not update archive backup: ") + backup.error().description(), kolog_level::warning);
        return {};
    }
    m_persistedArchive = bytes;
    return {};
}

QString QelBookmark::corruptArchiveName()
{
    return QStringLiteral("Bookmarks.corrupt-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
           QStringLiteral(".json");
}

// Renames, because the item is a folder and has no bytes to copy; preserveCorruptArchive() copies
// a file and leaves the original in place.
void QelBookmark::moveCorruptArchiveAside(const QString& path)
{
    const QString name = corruptArchiveName();
    if (auto moved = CorvelFileManager::moveItem(path, QFileInfo(path).dir().filePath(name)); moved) {
        log(QStringLiteral("Preserved corrupt archive at ") + name, kolog_level::warning);
    } else {
        log(QStringLiteral("Could not preserve corrupt archive: ") + moved.error().description(), kolog_level::error);
    }
}

void QelBookmark::preserveCorruptArchive(const QString& path)
{
    const QString name = corruptArchiveName();
    const QString copy = QFileInfo(path).dir().filePath(name);
    auto copied = CorvelFileManager::contentsOfFile(path).and_then(
        [&](const QByteArray& bytes) { return CorvelJSONFile::writePrivateAtomically(copy, bytes); });
    if (copied) {
        log(QStringLiteral("Preserved corrupt archive at ") + name, kolog_level::warning);
    } else {
        log(QStringLiteral("Could not preserve corrupt archive: ") + copied.error().description(), kolog_level::error);
    }
}

std::optional<QelBookmarkModel> QelBookmark::bookmark(const QString& bookmarkID)
{
    QMutexLocker locker(&m_lock);
    const auto it = m_bookmarksByID.constFind(bookmarkID);
    if (it == m_bookmarksByID.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

std::optional<QString> QelBookmark::bookmarkID(const QUrl& url)
{
    QMutexLocker locker(&m_lock);
    const QString target = CorvelFileURL::resolvedPath(url);
    const QString candidate = identifier(url);
    const auto matches = [&](const QelBookmarkModel& record) {
        return record.resolvedUrl && CorvelFileURL::resolvedPath(*record.resolvedUrl) == target;
    };
    // The folder's own identifier is tried first as the cheap case, but its record must still
    // point to the folder: one saved under an existing ID may have come to name another.
    if (const auto it = m_bookmarksByID.constFind(candidate); it != m_bookmarksByID.constEnd() && matches(*it)) {
        return candidate;
    }
    // The collection gives the order of the scan, but the map's record is tested, as the
    // collection's copy may lack the resolved URL.
    for (const QelBookmarkModel& stored : m_collection.bookmarks) {
        const auto it = m_bookmarksByID.constFind(stored.id);
        if (it != m_bookmarksByID.constEnd() && matches(*it)) {
            return it->id;
        }
    }
    return std::nullopt;
}

std::optional<QString> QelBookmark::saveBookmark(const QUrl& url, const std::optional<QString>& existingID, bool readOnly)
{
    const QUrl folder = folderURL(url);
    const QString path = CorvelFileURL::path(folder);
    if (!CorvelFileManager::fileExists(path)) {
        log(QelBookmarkStoreError::bookmarkTargetMissing(path).message(), kolog_level::error);
        return std::nullopt;
    }
    // The lock covers only the copying of the pointer, not the platform call that follows. The
    // copy keeps the platform alive if setPlatform() replaces it meanwhile.
    std::shared_ptr<CorvelURLBookmarks> platform;
    {
        QMutexLocker locker(&m_lock);
        platform = m_platform;
    }
    quint32 options = CorvelURLBookmarks::withSecurityScope;
    if (readOnly) {
        options |= CorvelURLBookmarks::securityScopeAllowOnlyReadAccess;
    }
    const auto data = platform->bookmarkData(folder, options);
    if (!data) {
        log(QStringLiteral("Failed to create bookmark for %1: %2").arg(path, data.error().description()), kolog_level::error);
        return std::nullopt;
    }
    QMutexLocker locker(&m_lock);
    return storeBookmarkData(*data, folder, existingID);
}

// A known record is replaced where it stands and a new one goes to the end, so the archive keeps
// its order. The map keeps the resolved URL that the collection's copy drops.
void QelBookmark::replaceInCollection(const QelBookmarkModel& record)
{
    QelBookmarkModel stored = record;
    stored.resolvedUrl = std::nullopt;
    for (QelBookmarkModel& existing : m_collection.bookmarks) {
        if (existing.id == record.id) {
            existing = stored;
            m_bookmarksByID.insert(record.id, record);
            return;
        }
    }
    m_collection.bookmarks.append(stored);
    m_bookmarksByID.insert(record.id, record);
}

std::optional<QString> QelBookmark::storeBookmarkData(const QByteArray& data, const QUrl& url,
                                                      const std::optional<QString>& existingID)
{
    // Taken before any change, for the rollback below. Qt containers share their data until one of
    // them is modified, so the copies cost little when the record turns out unchanged.
    const QelBookmarkCollectionModel previousCollection = m_collection;
    const QHash<QString, QelBookmarkModel> previousByID = m_bookmarksByID;

    QelBookmarkModel record;
    record.id = existingID.value_or(identifier(url));
    record.data = QString::fromLatin1(data.toBase64());
    record.projectInstanceID = newInstanceID();
    record.resolvedUrl = url;
    // A record already stored under this identifier keeps its instance
    // identifier, with or without an explicit existing ID: the instance
    // identifier names the project's support folder, and a new one would
    // orphan its settings.
    bool unchanged = false;
    if (const auto it = m_bookmarksByID.constFind(record.id); it != m_bookmarksByID.constEnd()) {
        // A missing identifier is carried over as missing too; projectInstanceID() makes one when
        // asked.
        record.projectInstanceID = it->projectInstanceID;
        // Each open of a known folder stores the same record again: with
        // the archive on disk already, it is not encoded again to be compared.
        unchanged = !m_persistedArchive.isEmpty() && it->data == record.data && it->resolvedUrl == record.resolvedUrl &&
                    it->projectInstanceID && !it->projectInstanceID->isEmpty();
    }
    if (!unchanged) {
        replaceInCollection(record);
    }

    // Scopes are touched only after this step, so a failed write leaves both the records in memory
    // and the running accesses as they were.
    if (auto persisted = unchanged ? tl::expected<void, CorvelError>{} : persistArchive(); !persisted) {
        m_collection = previousCollection;
        m_bookmarksByID = previousByID;
        log(QStringLiteral("Failed to persist bookmark for %1: %2").arg(CorvelFileURL::path(url), persisted.error().description()),
            kolog_level::error);
        return std::nullopt;
    }
    const auto held = m_activeScopePathByBookmarkID.constFind(record.id);
    // The identifier now names another path. Its old scope has to go first, because
    // startAccessingScope() returns at once for an identifier that already holds one.
    if (held != m_activeScopePathByBookmarkID.constEnd() && *held != CorvelFileURL::resolvedPath(url)) {
        stopAccessingScope(record.id);
    }
    startAccessingScope(record.id, url);
    return record.id;
}

// Makes the identifier on first demand for a record without one. It is handed out only once
// persisted; otherwise the next launch would make another, and the project would lose its support
// folder.
std::optional<QString> QelBookmark::projectInstanceID(const QString& bookmarkID)
{
    QMutexLocker locker(&m_lock);
    const auto it = m_bookmarksByID.constFind(bookmarkID);
    if (it == m_bookmarksByID.constEnd()) {
        return std::nullopt;
    }
    if (it->projectInstanceID && !it->projectInstanceID->isEmpty()) {
        return it->projectInstanceID;
    }
    const QelBookmarkCollectionModel previousCollection = m_collection;
    const QHash<QString, QelBookmarkModel> previousByID = m_bookmarksByID;
    // A copy, because replaceInCollection() inserts into the map and `it` may not survive that.
    QelBookmarkModel record = *it;
    record.projectInstanceID = newInstanceID();
    replaceInCollection(record);
    if (auto persisted = persistArchive(); !persisted) {
        m_collection = previousCollection;
        m_bookmarksByID = previousByID;
        log(QStringLiteral("Failed to persist project instance identifier: ") + persisted.error().description(),
            kolog_level::error);
        return std::nullopt;
    }
    return record.projectInstanceID;
}

// Keeps one platform access per path, shared by the identifiers that own it. With A and B both on
// /p, A starts the access and B only joins the owners; stopping A leaves B, and stopping B ends
// the access. The two tables must change together.
void QelBookmark::startAccessingScope(const QString& bookmarkID, const QUrl& url)
{
    if (m_activeScopePathByBookmarkID.contains(bookmarkID)) {
        return;
    }
    const QString path = CorvelFileURL::resolvedPath(url);
    if (auto it = m_activeScopesByPath.find(path); it != m_activeScopesByPath.end()) {
        it->owners.insert(bookmarkID);
        m_activeScopePathByBookmarkID.insert(bookmarkID, path);
        return;
    }
    // A refusal leaves both tables untouched, so a later call for the identifier tries again.
    if (!m_platform->startAccessingSecurityScopedResource(url)) {
        log(QStringLiteral("Security-scoped access was not started for ") + CorvelFileURL::path(url), kolog_level::warning);
        return;
    }
    m_activeScopesByPath.insert(path, ActiveScope{url, {bookmarkID}});
    m_activeScopePathByBookmarkID.insert(bookmarkID, path);
}

void QelBookmark::stopAccessingScope(const QString& bookmarkID)
{
    const auto held = m_activeScopePathByBookmarkID.constFind(bookmarkID);
    if (held == m_activeScopePathByBookmarkID.constEnd()) {
        return;
    }
    // Copied before the entry is removed, since `held` points into it.
    const QString path = *held;
    m_activeScopePathByBookmarkID.remove(bookmarkID);
    auto scope = m_activeScopesByPath.find(path);
    if (scope == m_activeScopesByPath.end()) {
        return;
    }
    scope->owners.remove(bookmarkID);
    if (scope->owners.isEmpty()) {
        // The URL kept from the start is used, so that start and stop name the same one, whichever
        // owner leaves last.
        m_platform->stopAccessingSecurityScopedResource(scope->url);
        m_activeScopesByPath.erase(scope);
    }
}

void QelBookmark::stopAccessingAllScopes()
{
    QMutexLocker locker(&m_lock);
    // One stop per path matches its one start, however many owners the path has.
    for (const ActiveScope& scope : std::as_const(m_activeScopesByPath)) {
        m_platform->stopAccessingSecurityScopedResource(scope.url);
    }
    m_activeScopesByPath.clear();
    m_activeScopePathByBookmarkID.clear();
}

// Gives an identifier even when nothing could be stored, so the result is no proof that a record
// exists. A folder already known keeps its identifier, even one that differs from what
// identifier() would give.
QString QelBookmark::rememberFolder(const QUrl& url)
{
    const QUrl standard = folderURL(url);
    std::optional<QString> existing;
    {
        QMutexLocker locker(&m_lock);
        existing = bookmarkID(standard);
    }
    // The lock is free again here, so saveBookmark() does not hold it during its platform call.
    if (auto saved = saveBookmark(standard, existing, false)) {
        return *saved;
    }
    {
        // Saving can fail for a folder that was stored earlier; the identifier of that record is
        // then still the right answer.
        QMutexLocker locker(&m_lock);
        if (auto again = bookmarkID(url)) {
            return *again;
        }
    }
    return identifier(standard);
}
