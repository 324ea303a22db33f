#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <tl/expected.hpp>

#include <optional>

#include "CorvelError.h"
#include "CorvelJSONReader.h"

// One project the application has opened. All six keys are required when
// reading; "lastOpenedAt" is ISO 8601 in UTC to the whole second.
struct CorvelProjectCatalogRecord {
    QString projectInstanceID;
    QString bookmarkID;
    QString displayName;
    QString lastKnownPath;
    QDateTime lastOpenedAt;
    bool isBookmarked = true;

    static const CorvelJSONReader::Fields<CorvelProjectCatalogRecord>& fields();
    QJsonObject toJson() const { return fields().encode(*this); }
    static tl::expected<CorvelProjectCatalogRecord, CorvelError> decodeJson(const QJsonValue& json) { return fields().decode(json); }

    bool operator==(const CorvelProjectCatalogRecord&) const = default;
};

struct CorvelProjectCatalogDocument {
    qint64 schemaVersion = 1;
    QList<CorvelProjectCatalogRecord> projects;

    static const CorvelJSONReader::Fields<CorvelProjectCatalogDocument>& fields();
    QJsonObject toJson() const { return fields().encode(*this); }
    static tl::expected<CorvelProjectCatalogDocument, CorvelError> decodeJson(const QJsonValue& json) { return fields().decode(json); }
    // The file's bytes: a JSON object decoded as above.
    static tl::expected<CorvelProjectCatalogDocument, CorvelError> fromFileData(const QByteArray& bytes);

    bool operator==(const CorvelProjectCatalogDocument&) const = default;
};

// The catalog of known projects, catalog.json in the application's Projects
// folder. The recent-projects store is its only writer. Reading and writing
// problems are silent: the store works on its in-memory document, and the
// next successful save replaces the file. Saves are written on the
// application's file writer thread (CorvelFileWriter), in order; the
// process waits for them at exit.
class CorvelProjectCatalogStore : public QObject {
    Q_OBJECT
public:
    static CorvelProjectCatalogStore& shared();

    // Loads the file at once (when the Projects folder is known).
    explicit CorvelProjectCatalogStore(QObject* parent = nullptr);

    // On the user's list, newest first, one per bookmark ID.
    QList<CorvelProjectCatalogRecord> bookmarkedProjects() const;
    void recordOpenedProject(const QString& bookmarkID, const QUrl& url, const QDateTime& openedAt);
    void forgetProject(const QString& bookmarkID);
    // Adds the identifiers (recent first) the catalog does not know yet.
    void importLegacyRecents(const QStringList& bookmarkIDs);
    void save();

    const CorvelProjectCatalogDocument& document() const { return m_document; }
    static std::optional<QString> fileURLPath();

private:
    CorvelProjectCatalogDocument m_document;
};
