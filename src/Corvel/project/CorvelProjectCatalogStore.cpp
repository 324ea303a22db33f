#include "CorvelProjectCatalogStore.h"

#include "CorvelDamagedFile.h"
#include "CorvelFileManager.h"
#include "CorvelFileURL.h"
#include "CorvelFileWriter.h"
#include "CorvelJSONFile.h"
#include "QelBookmark.h"
#include "QelUrlUtility.h"

#include <QJsonArray>
#include <QJsonDocument>

using CorvelJsonFields::required;

const CorvelJSONReader::Fields<CorvelProjectCatalogRecord>& CorvelProjectCatalogRecord::fields()
{
    // "lastOpenedAt" is ISO 8601 in UTC to the second; any other text fails.
    static const CorvelJSONReader::Fields<CorvelProjectCatalogRecord> table{
        required("projectInstanceID", &CorvelProjectCatalogRecord::projectInstanceID),
        required("bookmarkID", &CorvelProjectCatalogRecord::bookmarkID),
        required("displayName", &CorvelProjectCatalogRecord::displayName),
        required("lastKnownPath", &CorvelProjectCatalogRecord::lastKnownPath),
        required("lastOpenedAt", &CorvelProjectCatalogRecord::lastOpenedAt)
            .via(CorvelJSONFile::iso8601, CorvelJSONFile::fromISO8601),
        required("isBookmarked", &CorvelProjectCatalogRecord::isBookmarked)};
    return table;
}

const CorvelJSONReader::Fields<CorvelProjectCatalogDocument>& CorvelProjectCatalogDocument::fields()
{
    static const CorvelJSONReader::Fields<CorvelProjectCatalogDocument> table{
        required("schemaVersion", &CorvelProjectCatalogDocument::schemaVersion),
        required("projects", &CorvelProjectCatalogDocument::projects)};
    return table;
}

tl::expected<CorvelProjectCatalogDocument, CorvelError> CorvelProjectCatalogDocument::fromFileData(const QByteArray& bytes)
{
    const QJsonDocument json = QJsonDocument::fromJson(bytes);
    return decodeJson(json.isObject() ? QJsonValue(json.object()) : QJsonValue());
}

CorvelProjectCatalogStore& CorvelProjectCatalogStore::shared()
{
    static CorvelProjectCatalogStore* store = new CorvelProjectCatalogStore();
    return *store;
}

std::optional<QString> CorvelProjectCatalogStore::fileURLPath()
{
    if (!QelUrlUtility::projectsURL) {
        return std::nullopt;
    }
    return CorvelFileURL::path(*QelUrlUtility::projectsURL) + QStringLiteral("/catalog.json");
}

CorvelProjectCatalogStore::CorvelProjectCatalogStore(QObject* parent) : QObject(parent)
{
    const auto path = fileURLPath();
    if (!path) {
        return;
    }
    // What an earlier store of the process saved is on disk before it is read.
    CorvelFileWriter::waitForPendingWrites();
    const auto bytes = CorvelFileManager::contentsOfFile(*path);
    if (!bytes) {
        return;
    }
    auto document = CorvelProjectCatalogDocument::fromFileData(*bytes);
    if (!document) {
        // The catalog as it was goes aside; the records that still read are
        // kept and written back in its place.
        std::optional<CorvelProjectCatalogDocument> kept;
        if (auto object = CorvelDamagedFile::salvageObject(*bytes)) {
            // Keys are written sorted: a file cut short loses its version first.
            if (!object->contains(QLatin1String("schemaVersion")))
                object->insert(QStringLiteral("schemaVersion"), 1);
            kept = CorvelProjectCatalogDocument::fields().salvage(*object);
        }
        if (CorvelDamagedFile::setAside(*path) && kept && kept->schemaVersion < 2) {
            m_document = *kept;
            save();
        }
        return;
    }
    // A newer schema is treated like a missing file; the next save replaces it.
    if (document->schemaVersion < 2) {
        m_document = *document;
    }
}

void CorvelProjectCatalogStore::save()
{
    const auto path = fileURLPath();
    if (!path) {
        return;
    }
    QelUrlUtility::createDirectory(*QelUrlUtility::projectsURL);
    // On the writer thread, after the saves before it: opening a project
    // does not wait for the sync to disk before its window is drawn.
    CorvelFileWriter::replaceFile(*path, CorvelJSONFile::prettyText(m_document.toJson()));
}

QList<CorvelProjectCatalogRecord> CorvelProjectCatalogStore::bookmarkedProjects() const
{
    QList<CorvelProjectCatalogRecord> bookmarked;
    for (const CorvelProjectCatalogRecord& record : m_document.projects) {
        if (record.isBookmarked) {
            bookmarked.append(record);
        }
    }
    std::stable_sort(bookmarked.begin(), bookmarked.end(),
                     [](const CorvelProjectCatalogRecord& a, const CorvelProjectCatalogRecord& b) {
                         return a.lastOpenedAt > b.lastOpenedAt;
                     });
    QList<CorvelProjectCatalogRecord> out;
    QSet<QString> seen;
    for (const CorvelProjectCatalogRecord& record : bookmarked) {
        if (!seen.contains(record.bookmarkID)) {
            seen.insert(record.bookmarkID);
            out.append(record);
        }
    }
    return out;
}

void CorvelProjectCatalogStore::recordOpenedProject(const QString& bookmarkID, const QUrl& url, const QDateTime& openedAt)
{
    std::optional<QString> instanceID;
    {
        QelBookmark& bookmarks = QelBookmark::shared();
        QMutexLocker locker(&bookmarks.lock());
        instanceID = bookmarks.projectInstanceID(bookmarkID);
    }
    if (!instanceID) {
        return;
    }
    const QUrl folder = CorvelFileURL::standardized(url);
    CorvelProjectCatalogRecord record;
    record.projectInstanceID = *instanceID;
    record.bookmarkID = bookmarkID;
    record.displayName = CorvelFileURL::lastPathComponent(folder);
    record.lastKnownPath = CorvelFileURL::path(folder);
    record.lastOpenedAt = openedAt;
    record.isBookmarked = true;
    m_document.projects.removeIf([&](const CorvelProjectCatalogRecord& existing) {
        return existing.projectInstanceID == *instanceID || existing.bookmarkID == bookmarkID;
    });
    m_document.projects.append(record);
    save();
}

void CorvelProjectCatalogStore::forgetProject(const QString& bookmarkID)
{
    bool changed = false;
    for (CorvelProjectCatalogRecord& record : m_document.projects) {
        if (record.bookmarkID == bookmarkID && record.isBookmarked) {
            record.isBookmarked = false;
            changed = true;
        }
    }
    if (changed) {
        save();
    }
}

void CorvelProjectCatalogStore::importLegacyRecents(const QStringList& bookmarkIDs)
{
    // The file keeps dates to the second: stamps a second apart, the first
    // identifier's now, keep the old list's order when the file is read
    // again (a millisecond apart, they mostly compare equal there and the
    // file's order, oldest first, reversed the list).
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    for (qsizetype i = bookmarkIDs.size() - 1; i >= 0; --i) {
        const QString& bookmarkID = bookmarkIDs.at(i);
        const bool known = std::any_of(m_document.projects.cbegin(), m_document.projects.cend(),
                                       [&](const CorvelProjectCatalogRecord& r) { return r.bookmarkID == bookmarkID; });
        if (known) {
            continue;
        }
        const auto record = QelBookmark::shared().bookmark(bookmarkID);
        if (!record || !record->resolvedUrl) {
            continue;
        }
        recordOpenedProject(bookmarkID, *record->resolvedUrl, now.addSecs(-i));
    }
}

#include "moc_CorvelProjectCatalogStore.cpp"
