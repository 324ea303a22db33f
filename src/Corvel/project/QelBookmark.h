#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QRecursiveMutex>
#include <QSet>
#include <QString>
#include <QUrl>

#include <tl/expected.hpp>

#include <memory>
#include <optional>

#include "CorvelError.h"
#include "CorvelJSONReader.h"
#include "CorvelURLBookmarks.h"

// One bookmark record. Two records are equal when their identifiers are.
struct QelBookmarkModel {
    QString id;
    QString data;  // the platform's bookmark data, standard Base64
    std::optional<QString> projectInstanceID;
    std::optional<QUrl> resolvedUrl;  // never stored; set when the data resolved in this process

    // `data` decoded: standard Base64 with padding; any other character, or no bytes, gives none.
    std::optional<QByteArray> bookmarkData() const;
    static const CorvelJSONReader::Fields<QelBookmarkModel>& fields();
    QJsonObject toJson() const { return fields().encode(*this); }
    static tl::expected<QelBookmarkModel, CorvelError> decodeJson(const QJsonValue& json) { return fields().decode(json); }

    bool operator==(const QelBookmarkModel& other) const { return id == other.id; }
};

// The archive document, records in archive order.
struct QelBookmarkCollectionModel {
    std::optional<qint64> schemaVersion = 1;
    QList<QelBookmarkModel> bookmarks;

    static const CorvelJSONReader::Fields<QelBookmarkCollectionModel>& fields();
    QJsonObject toJson() const { return fields().encode(*this); }
    static tl::expected<QelBookmarkCollectionModel, CorvelError> decodeJson(const QJsonValue& json) { return fields().decode(json); }
    // The archive file's bytes: a JSON document decoded as above.
    static tl::expected<QelBookmarkCollectionModel, CorvelError> fromFileData(const QByteArray& bytes);
};

class QelBookmarkStoreError {
public:
    enum class Kind { bookmarkTargetMissing, invalidBookmarkData, archiveURLMissing };

    static QelBookmarkStoreError bookmarkTargetMissing(const QString& path) { return {Kind::bookmarkTargetMissing, path}; }
    static QelBookmarkStoreError invalidBookmarkData(const QString& id) { return {Kind::invalidBookmarkData, id}; }
    static QelBookmarkStoreError archiveURLMissing() { return {Kind::archiveURLMissing, {}}; }

    Kind kind() const { return m_kind; }
    QString message() const;

private:
    QelBookmarkStoreError(Kind kind, QString value) : m_kind(kind), m_value(std::move(value)) {}

    Kind m_kind;
    QString m_value;
};

CorvelError toCorvelError(const QelBookmarkStoreError& error);

// The one store of security-scoped folder bookmarks, kept in "Bookmarks.json"
// (with a backup and quarantined copies of a damaged archive). Every folder
// gets a stable bookmark ID and every project a stable instance identifier;
// access to a folder runs once however many identifiers point to it.
//
// `lock()` guards all state. Callers hold it around `loadArchive`,
// `bookmarkID`, `projectInstanceID`, `stopAccessingAllScopes` and reads of
// `bookmarksByID()`, so that a look-up and its use stay together; those
// operations also take it themselves (it is recursive).
class QelBookmark {
public:
    struct ActiveScope {
        QUrl url;
        QSet<QString> owners;
    };

    static QelBookmark& shared();

    explicit QelBookmark(std::shared_ptr<CorvelURLBookmarks> platform = CorvelURLBookmarks::system());
    ~QelBookmark();
    QelBookmark(const QelBookmark&) = delete;
    QelBookmark& operator=(const QelBookmark&) = delete;

    QRecursiveMutex& lock() { return m_lock; }

    // Makes "Bookmarks.json" in `folder` the archive, reads it with recovery,
    // resolves every record, starts access and rewrites the normalized archive.
    void loadArchive(const QUrl& folder);
    std::optional<QelBookmarkModel> bookmark(const QString& bookmarkID);
    std::optional<QString> bookmarkID(const QUrl& folderURL);
    std::optional<QString> saveBookmark(const QUrl& folderURL, const std::optional<QString>& existingID, bool readOnly);
    std::optional<QString> projectInstanceID(const QString& bookmarkID);
    void stopAccessingAllScopes();

    // The calling sequence of every caller that remembers a folder: the stored
    // identifier, then fresh bookmark data saved under it, then the identifier
    // found again, and last the identifier rule (for which no record exists).
    QString rememberFolder(const QUrl& url);

    const QHash<QString, QelBookmarkModel>& bookmarksByID() const { return m_bookmarksByID; }
    const QelBookmarkCollectionModel& collection() const { return m_collection; }
    const QHash<QString, ActiveScope>& activeScopesByPath() const { return m_activeScopesByPath; }
    std::optional<QUrl> bookmarkURL() const { return m_bookmarkURL; }

    // The identifier rule: standard Base64 of the standardized folder URL's absolute string.
    static QString identifier(const QUrl& folderURL);
    // The folder URL as the store keys it: standardized, ending with "/" when a folder is there.
    static QUrl folderURL(const QUrl& url);

    // Replaces the platform facility (tests).
    void setPlatform(std::shared_ptr<CorvelURLBookmarks> platform);

    static inline const QString kArchiveFileName = QStringLiteral("Bookmarks.json");
    static inline const QString kBackupFileName = QStringLiteral("Bookmarks.backup.json");

private:
    struct Resolved {
        QelBookmarkModel record;
        bool renewed = false;
    };

    QelBookmarkCollectionModel readArchive();
    tl::expected<QelBookmarkCollectionModel, CorvelError> readCollection(const QString& path) const;
    tl::expected<Resolved, CorvelError> resolveBookmark(QelBookmarkModel record);
    tl::expected<void, CorvelError> persistArchive();
    std::optional<QString> storeBookmarkData(const QByteArray& data, const QUrl& url, const std::optional<QString>& existingID);
    void startAccessingScope(const QString& bookmarkID, const QUrl& url);
    void stopAccessingScope(const QString& bookmarkID);
    // "Bookmarks.corrupt-" + a new upper-case UUID + ".json".
    static QString corruptArchiveName();
    void preserveCorruptArchive(const QString& path);
    // For an archive that is not a file (a folder): moved, not copied.
    void moveCorruptArchiveAside(const QString& path);
    void replaceInCollection(const QelBookmarkModel& record);
    QString backupPath() const;

    QRecursiveMutex m_lock;
    std::shared_ptr<CorvelURLBookmarks> m_platform;
    std::optional<QUrl> m_bookmarkURL;
    QelBookmarkCollectionModel m_collection;
    // The archive's bytes as last written to both files.
    QByteArray m_persistedArchive;
    QHash<QString, QelBookmarkModel> m_bookmarksByID;
    QHash<QString, ActiveScope> m_activeScopesByPath;
    QHash<QString, QString> m_activeScopePathByBookmarkID;
};
