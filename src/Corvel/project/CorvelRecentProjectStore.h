#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class CorvelProjectCatalogStore;

// A remembered project: its bookmark ID and the folder where it was found.
struct CorvelRecentProject {
    QString bookmarkID;
    QUrl url;

    bool operator==(const CorvelRecentProject&) const = default;
};

// The user's list of projects, most recent first, as bookmark IDs in the user
// defaults; the catalog mirrors it and gives it its order at launch. Every
// change of the stored list posts "CorvelRecentProjectsDidChange".
class CorvelRecentProjectStore : public QObject {
    Q_OBJECT
public:
    static CorvelRecentProjectStore& shared();

    // Works with `catalog`, or the process-wide catalog when none is given.
    explicit CorvelRecentProjectStore(CorvelProjectCatalogStore* catalog = nullptr, QObject* parent = nullptr);

    QList<CorvelRecentProject> recentProjects() const;
    QString recordProject(const QUrl& folderURL);
    void removeProject(const QString& bookmarkID);
    std::optional<CorvelRecentProject> recentProject(const QUrl& fileURL) const;
    QList<CorvelRecentProject> recentProjects(const QStringList& bookmarkIDs) const;
    std::optional<QUrl> resolvedURL(const QString& bookmarkID) const;
    void registerStarterProjects(const QList<QUrl>& starterURLs);
    void migrateLegacySidebarFolders(const std::optional<QUrl>& sidebarURL);

    const QStringList& bookmarkIDs() const { return m_bookmarkIDs; }

    static inline const QString defaultsKey = QStringLiteral("Corvel.RecentProjectBookmarkIDs");
    static inline const QString starterProjectsVersionKey = QStringLiteral("Corvel.StarterProjectsRegistrationVersion");
    static inline const QString didChangeNotification = QStringLiteral("CorvelRecentProjectsDidChange");
    static const QSet<QString>& retiredStarterProjectNames();
    static constexpr qint64 kStarterProjectsRegistrationVersion = 5;

private:
    void storeAndNotify();
    // The folder an identifier names by its own text, when a folder is there.
    static std::optional<QUrl> decodedFolderURL(const QString& bookmarkID);

    CorvelProjectCatalogStore& m_catalog;
    QStringList m_bookmarkIDs;
};
