#pragma once

// Fixtures of the project tests: a bookmark facility that can refuse, report
// stale and fail, and a private data/home tree per test.
#include "CorvelBundle.h"
#include "CorvelCloudServiceLink.h"
#include "CorvelFileURL.h"
#include "CorvelFileWriter.h"
#include "CorvelURLBookmarks.h"
#include "CorvelUserDefaults.h"
#include "QelBookmark.h"
#include "QelUrlUtility.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <memory>

// A cloud link without scope, region or address.
inline CorvelCloudServiceLink cloudLink(CorvelCloudServiceLink::Provider provider, CorvelCloudServiceLink::Service service,
                                        const QString& resourceID, const QString& displayName)
{
    CorvelCloudServiceLink link;
    link.provider = provider;
    link.service = service;
    link.resourceID = resourceID;
    link.displayName = displayName;
    return link;
}

// The Linux bookmarks with switches: creation fails, access is refused for
// chosen paths, resolution reports stale or lands elsewhere.
class FakeBookmarks final : public CorvelURLBookmarks {
public:
    tl::expected<QByteArray, CorvelError> bookmarkData(const QUrl& url, quint32 options) override
    {
        creationOptions.append(options);
        if (failCreation) {
            return tl::unexpected(CorvelError(QStringLiteral("FakeBookmarks"), 1, QStringLiteral("Creation refused.")));
        }
        return real.bookmarkData(url, options);
    }
    tl::expected<Resolution, CorvelError> resolveBookmarkData(const QByteArray& data, quint32 options) override
    {
        auto resolved = real.resolveBookmarkData(data, options);
        if (!resolved) {
            return resolved;
        }
        const QString path = CorvelFileURL::path(resolved->url);
        if (movedTo.contains(path)) {
            resolved->url = CorvelFileURL::fileURL(movedTo.value(path), true);
        }
        resolved->isStale = resolved->isStale || stalePaths.contains(path);
        return resolved;
    }
    bool startAccessingSecurityScopedResource(const QUrl& url) override
    {
        ++starts;
        if (refusedPaths.contains(CorvelFileURL::path(url))) {
            return false;
        }
        return real.startAccessingSecurityScopedResource(url);
    }
    void stopAccessingSecurityScopedResource(const QUrl& url) override
    {
        ++stops;
        real.stopAccessingSecurityScopedResource(url);
    }

    CorvelPathBookmarks real;
    bool failCreation = false;
    QSet<QString> refusedPaths;
    QSet<QString> stalePaths;
    QHash<QString, QString> movedTo;
    QList<quint32> creationOptions;
    int starts = 0;
    int stops = 0;
};

// A private home and data folder for one test, the process-wide values
// cleared, the bookmark store on a fake facility, and a bundle of one web
// editor page and one example. The launch steps copy the whole bundle, a
// file at a time and each synced to disk: the build's bundle (thousands of
// files) would make every test that sets up the folders wait on the disk,
// for minutes on a machine whose disk is busy.
class ProjectSandbox {
public:
    ProjectSandbox()
        : m_oldHome(qgetenv("HOME")), m_oldData(qgetenv("XDG_DATA_HOME"))
    {
        QDir().mkpath(home());
        QDir().mkpath(home() + QStringLiteral("/Documents"));
        QDir().mkpath(data());
        writeFile(bundle() + QStringLiteral("/ace/index.html"), "<html></html>");
        writeFile(bundle() + QStringLiteral("/Examples/hello.py"), "print('hello')\n");
        CorvelBundle::setResourceDirectory(bundle());
        qputenv("HOME", QFile::encodeName(home()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(data()));
        CorvelUserDefaults& defaults = CorvelUserDefaults::standard();
        for (const QString& key : defaults.keys()) {
            defaults.remove(key);
        }
        QelUrlUtility::resetValues();
        bookmarks = std::make_shared<FakeBookmarks>();
        QelBookmark::shared().setPlatform(bookmarks);
    }
    ~ProjectSandbox()
    {
        // The application's saves into the tree land before it goes.
        CorvelFileWriter::waitForPendingWrites();
        {
            QMutexLocker locker(&QelBookmark::shared().lock());
            QelBookmark::shared().stopAccessingAllScopes();
        }
        QelBookmark::shared().setPlatform(CorvelURLBookmarks::system());
        QelUrlUtility::resetValues();
        CorvelBundle::setResourceDirectory(QString());
        qputenv("HOME", m_oldHome);
        qputenv("XDG_DATA_HOME", m_oldData);
    }

    QString root() const { return m_dir.path(); }
    QString home() const { return m_dir.path() + QStringLiteral("/home"); }
    QString data() const { return m_dir.path() + QStringLiteral("/data"); }
    QString appFolder() const { return data() + QStringLiteral("/corvel/RuvuziRedo"); }
    QString bundle() const { return m_dir.path() + QStringLiteral("/bundle"); }

    // A folder (with parents) under the sandbox, as a folder URL.
    QUrl makeFolder(const QString& relative) const
    {
        const QString path = m_dir.path() + u'/' + relative;
        QDir().mkpath(path);
        return CorvelFileURL::fileURL(path, true);
    }
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
    }
    // Empty when there is no file (yet): tests poll for files being made.
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The file's inode, 0 when there is none: a file replaced in one step
    // (a new file renamed over it) has a new one, a file left alone keeps it.
    static quint64 inode(const QString& path)
    {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
    }

    // The application folders, and the bookmark archive loaded from them.
    void setUpFolders()
    {
        QelUrlUtility::setupAppFolders();
        QMutexLocker locker(&QelBookmark::shared().lock());
        QelBookmark::shared().loadArchive(*QelUrlUtility::bookmarkURL);
    }

    std::shared_ptr<FakeBookmarks> bookmarks;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    QByteArray m_oldData;
};
