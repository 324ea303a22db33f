/*
 * Keeps the list of recently opened projects, most recent first, as bookmark IDs. The list is
 * loaded from the project catalog or the user defaults at construction, and later changes end in
 * storeAndNotify(), which saves it and tells observers. Folders are not stored with the IDs: each
 * query resolves them again through the bookmarks or from the ID itself. The starter and sidebar
 * methods fill the list from other sources under their own conditions.
 */
#include "CorvelRecentProjectStore.h"

#include "CorvelFileURL.h"
#include "CorvelFileManager.h"
#include "CorvelNotificationCenter.h"
#include "CorvelProjectCatalogStore.h"
#include "CorvelProjectStore.h"
#include "CorvelUserDefaults.h"
#include "KoStringUtil.h"
#include "QelBookmark.h"
#include "QelFSItem.h"

#include <QDateTime>
#include <QJsonDocument>

namespace {

// Keeps the first occurrence and the order, so a, b, a becomes a, b. In a list with the newest
// first, that retains the most recent place.
QStringList withoutDuplicates(const QStringList& ids)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& id : ids) {
        if (!seen.contains(id)) {
            seen.insert(id);
            out.append(id);
        }
    }
    return out;
}

}  // namespace

const QSet<QString>& CorvelRecentProjectStore::retiredStarterProjectNames()
{
    static const QSet<QString> names{QStringLiteral("01_Saluto_Personale"), QStringLiteral("02_Indovina_Numero"),
                                     QStringLiteral("03_Quiz_Python"), QStringLiteral("04_Gestore_Spese"),
                                     QStringLiteral("05_Analisi_Voti")};
    return names;
}

CorvelRecentProjectStore& CorvelRecentProjectStore::shared()
{
    // Created on first use and never deleted, so code that runs during shutdown can still reach
    // it.
    static CorvelRecentProjectStore* store = new CorvelRecentProjectStore();
    return *store;
}

CorvelRecentProjectStore::CorvelRecentProjectStore(CorvelProjectCatalogStore* catalog, QObject* parent)
    : QObject(parent), m_catalog(catalog ? *catalog : CorvelProjectCatalogStore::shared())
{
    const QStringList stored = CorvelUserDefaults::standard().stringArray(defaultsKey).value_or(QStringList{});
    // The stored IDs are handed to the catalog before it is read below, so that what it takes in
    // can appear in that reading.
    m_catalog.importLegacyRecents(stored);
    QStringList fromCatalog;
    for (const CorvelProjectCatalogRecord& record : m_catalog.bookmarkedProjects()) {
        fromCatalog.append(record.bookmarkID);
    }
    // The catalog takes precedence; the list from the defaults is used only when the catalog names
    // no bookmarked project.
    m_bookmarkIDs = withoutDuplicates(fromCatalog.isEmpty() ? stored : fromCatalog);
}

void CorvelRecentProjectStore::storeAndNotify()
{
    // Saving comes first, so an observer that reads the defaults on the notification finds the new
    // list.
    CorvelUserDefaults::standard().setValue(defaultsKey, m_bookmarkIDs);
    CorvelNotificationCenter::defaultCenter().post(didChangeNotification);
}

// Handles IDs that are themselves the Base64 form of a file URL. Any other text gives none, as
// does a URL whose folder does not currently exist.
std::optional<QUrl> CorvelRecentProjectStore::decodedFolderURL(const QString& bookmarkID)
{
    const auto text = from_base64(bookmarkID);
    if (!text) {
        return std::nullopt;
    }
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile() || !CorvelFileURL::isDirectory(CorvelFileURL::path(url))) {
        return std::nullopt;
    }
    return url;
}

QList<CorvelRecentProject> CorvelRecentProjectStore::recentProjects() const
{
    QList<CorvelRecentProject> out;
    QelBookmark& bookmarks = QelBookmark::shared();
    for (const QString& id : m_bookmarkIDs) {
        std::optional<QUrl> candidate;
        {
            // The lock covers only the lookup and the copy of the URL; it is released before the
            // directory checks, which touch the disk.
            QMutexLocker locker(&bookmarks.lock());
            const auto it = bookmarks.bookmarksByID().constFind(id);
            if (it != bookmarks.bookmarksByID().constEnd() && it->resolvedUrl) {
                candidate = it->resolvedUrl;
            }
        }
        if (!candidate) {
            candidate = decodedFolderURL(id);
        }
        // An entry whose folder cannot be found is left out of the result but stays in
        // m_bookmarkIDs, so it shows again once the folder is back, for example on a remounted
        // drive.
        if (candidate && CorvelFileURL::isDirectory(CorvelFileURL::path(*candidate))) {
            out.append(CorvelRecentProject{id, *candidate});
        }
    }
    return out;
}

QString CorvelRecentProjectStore::recordProject(const QUrl& folderURL)
{
    const QUrl folder = QelBookmark::folderURL(folderURL);
    const QString id = QelBookmark::shared().rememberFolder(folder);
    // Removing before prepending moves a known project to the front without a duplicate: recording
    // c in a, b, c gives c, a, b.
    m_bookmarkIDs.removeAll(id);
    m_bookmarkIDs.prepend(id);
    m_catalog.recordOpenedProject(id, folder, QDateTime::currentDateTimeUtc());
    storeAndNotify();
    return id;
}

void CorvelRecentProjectStore::removeProject(const QString& bookmarkID)
{
    m_bookmarkIDs.removeAll(bookmarkID);
    m_catalog.forgetProject(bookmarkID);
    storeAndNotify();
}

// With nested projects the deepest folder wins: for "/p/sub/a.py", "/p/sub" is chosen over "/p".
// None is returned when no available project contains the path.
std::optional<CorvelRecentProject> CorvelRecentProjectStore::recentProject(const QUrl& fileURL) const
{
    const QString path = CorvelFileURL::path(CorvelFileURL::standardized(fileURL));
    std::optional<CorvelRecentProject> best;
    qsizetype bestLength = -1;
    for (const CorvelRecentProject& project : recentProjects()) {
        const QString folder = CorvelFileURL::path(project.url);
        // The added slash stops a match on part of a name: "/p/app" must not claim "/p/app2/a.py".
        const bool inside = path == folder || path.startsWith(folder + u'/');
        if (inside && folder.size() > bestLength) {
            best = project;
            bestLength = folder.size();
        }
    }
    return best;
}

QList<CorvelRecentProject> CorvelRecentProjectStore::recentProjects(const QStringList& bookmarkIDs) const
{
    // Fetched once, ahead of the loops, because each call checks folders on disk. The result
    // follows the order of the given IDs and skips those not available.
    const QList<CorvelRecentProject> all = recentProjects();
    QList<CorvelRecentProject> out;
    for (const QString& id : bookmarkIDs) {
        for (const CorvelRecentProject& project : all) {
            if (project.bookmarkID == id) {
                out.append(project);
                break;
            }
        }
    }
    return out;
}

std::optional<QUrl> CorvelRecentProjectStore::resolvedURL(const QString& bookmarkID) const
{
    // Unlike recentProjects(), this returns a bookmark's URL without checking that the folder
    // exists; only the decoded fallback is checked.
    if (const auto record = QelBookmark::shared().bookmark(bookmarkID); record && record->resolvedUrl) {
        return record->resolvedUrl;
    }
    return decodedFolderURL(bookmarkID);
}

void CorvelRecentProjectStore::registerStarterProjects(const QList<QUrl>& starterURLs)
{
    if (starterURLs.isEmpty()) {
        return;
    }
    CorvelUserDefaults& defaults = CorvelUserDefaults::standard();
    if (defaults.integer(starterProjectsVersionKey) > 4) {
        return;
    }
    // Drops a retired starter only if both its name and its parent folder match, so a project of
    // the same name elsewhere stays. IDs that do not resolve are kept. The shortened list is saved
    // by the recordProject() calls below, which do run because starterURLs is not empty here.
    m_bookmarkIDs.removeIf([this](const QString& id) {
        const auto url = resolvedURL(id);
        if (!url) {
            return false;
        }
        const QString parent = CorvelFileURL::lastPathComponent(CorvelFileURL::deletingLastPathComponent(*url));
        return parent == QStringLiteral("Corvel Projects") &&
               retiredStarterProjectNames().contains(CorvelFileURL::lastPathComponent(*url));
    });
    // recordProject() puts each project at the front, so going backwards leaves the starters in
    // their given order: for A, B it records B, then A.
    for (auto it = starterURLs.crbegin(); it != starterURLs.crend(); ++it) {
        recordProject(*it);
    }
    defaults.setValue(starterProjectsVersionKey, kStarterProjectsRegistrationVersion);
}

void CorvelRecentProjectStore::migrateLegacySidebarFolders(const std::optional<QUrl>& sidebarURL)
{
    // An existing list is never altered; the migration only fills an empty one.
    if (!m_bookmarkIDs.isEmpty()) {
        return;
    }
    QStringList found;
    QelBookmark& bookmarks = QelBookmark::shared();
    if (sidebarURL) {
        const auto bytes = CorvelFileManager::contentsOfFile(CorvelFileURL::path(*sidebarURL) + QStringLiteral("/folders3.json"));
        // A missing or unreadable file turns into empty bytes, which parse to no array and so add
        // no folders.
        const QJsonDocument json = QJsonDocument::fromJson(bytes.value_or(QByteArray()));
        const auto items = QelFSItem::decodeList(json.isArray() ? QJsonValue(json.array()) : QJsonValue());
        for (const auto& item : items.value_or(QList<std::shared_ptr<QelFSItem>>{})) {
            QMutexLocker locker(&bookmarks.lock());
            const auto it = bookmarks.bookmarksByID().constFind(item->id);
            if (it != bookmarks.bookmarksByID().constEnd() && it->resolvedUrl) {
                found.append(item->id);
            }
        }
    }
    // The current project's root comes after the sidebar folders; if it is already among them, the
    // duplicate is removed below and the earlier place kept.
    if (const auto current = CorvelProjectStore::shared().project.rootBookmarkID) {
        if (const auto record = bookmarks.bookmark(*current); record && record->resolvedUrl) {
            found.append(*current);
        }
    }
    m_bookmarkIDs = withoutDuplicates(found);
    storeAndNotify();
}

#include "moc_CorvelRecentProjectStore.cpp"
