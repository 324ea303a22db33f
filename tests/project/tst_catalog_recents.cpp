// The project catalog and the recent and starter projects.
#include "CorvelTest.h"

#include "CorvelFileWriter.h"
#include "CorvelNotificationCenter.h"
#include "CorvelProjectCatalogStore.h"
#include "CorvelProjectStore.h"
#include "CorvelProjectTestSupport.h"
#include "CorvelRecentProjectStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>

namespace {

// The catalog's path, once the saves asked for so far are on disk.
QString catalogPath()
{
    CorvelFileWriter::waitForPendingWrites();
    return CorvelFileURL::path(*QelUrlUtility::projectsURL) + "/catalog.json";
}

QJsonArray catalogProjects()
{
    return QJsonDocument::fromJson(ProjectSandbox::readFile(catalogPath())).object().value("projects").toArray();
}

QStringList ids(const QList<CorvelRecentProject>& projects)
{
    QStringList out;
    for (const CorvelRecentProject& project : projects) {
        out.append(CorvelFileURL::lastPathComponent(project.url));
    }
    return out;
}

}  // namespace

class TestCatalogAndRecents : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstRecordingCreatesTheFile();
    void damagedOrNewerCatalogIsReplaced_data();
    void damagedOrNewerCatalogIsReplaced();
    void damagedCatalogKeepsTheRecordsThatRead_data();
    void damagedCatalogKeepsTheRecordsThatRead();
    void openingTimesReadAsUTCInAnyZone_data();
    void openingTimesReadAsUTCInAnyZone();
    void recordingReplacesAndForgetting();
    void savesLandInOrderBeforeTheNextRead();
    void importOrdersTheOldList();
    void recentListRecordsAndHides();
    void projectContainingAFile();
    void starterRegistration();
    void sidebarCarryOver();
};

void TestCatalogAndRecents::firstRecordingCreatesTheFile()
{
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    CorvelProjectCatalogStore catalog;
    QVERIFY(!QFile::exists(catalogPath()));
    const QUrl folder = sandbox.makeFolder("My Project");
    const QString id = *QelBookmark::shared().saveBookmark(folder, std::nullopt, false);
    catalog.recordOpenedProject(id, folder, QDateTime(QDate(2025, 3, 1), QTime(9, 30, 0, 250), Qt::UTC));
    const QByteArray text = ProjectSandbox::readFile(catalogPath());
    const QJsonObject document = QJsonDocument::fromJson(text).object();
    QCOMPARE(document.value("schemaVersion").toInt(), 1);
    const QJsonObject record = document.value("projects").toArray().at(0).toObject();
    QCOMPARE(record.keys(), (QStringList{"bookmarkID", "displayName", "isBookmarked", "lastKnownPath", "lastOpenedAt", "projectInstanceID"}));
    QCOMPARE(record.value("lastOpenedAt").toString(), QStringLiteral("2025-03-01T09:30:00Z"));
    QCOMPARE(record.value("displayName").toString(), QStringLiteral("My Project"));
    QVERIFY(text.contains((sandbox.root() + "/My Project").toUtf8()));  // slashes not escaped

    // An identifier the bookmark store does not know changes nothing.
    catalog.recordOpenedProject("unknown", folder, QDateTime::currentDateTimeUtc());
    QCOMPARE(catalogProjects().size(), 1);
}

void TestCatalogAndRecents::damagedOrNewerCatalogIsReplaced_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("newer schema") << QByteArray(R"({"schemaVersion": 2, "projects": []})");
    QTest::newRow("record without isBookmarked")
        << QByteArray(R"({"schemaVersion": 1, "projects": [{"projectInstanceID": "i", "bookmarkID": "b", "displayName": "d", "lastKnownPath": "/p", "lastOpenedAt": "2025-03-01T09:30:00Z"}]})");
    QTest::newRow("truncated") << QByteArray(R"({"schemaVersion": 1, "proj)");
    QTest::newRow("fractional date")
        << QByteArray(R"({"schemaVersion": 1, "projects": [{"projectInstanceID": "i", "bookmarkID": "b", "displayName": "d", "lastKnownPath": "/p", "lastOpenedAt": "2025-03-01T09:30:00.5Z", "isBookmarked": true}]})");
}

void TestCatalogAndRecents::damagedOrNewerCatalogIsReplaced()
{
    QFETCH(QByteArray, file);
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    ProjectSandbox::writeFile(catalogPath(), file);
    CorvelProjectCatalogStore catalog;
    QVERIFY(catalog.document().projects.isEmpty());
    const QUrl folder = sandbox.makeFolder("Demo");
    catalog.recordOpenedProject(*QelBookmark::shared().saveBookmark(folder, std::nullopt, false), folder, QDateTime::currentDateTimeUtc());
    QCOMPARE(QJsonDocument::fromJson(ProjectSandbox::readFile(catalogPath())).object().value("schemaVersion").toInt(), 1);
    QCOMPARE(catalogProjects().size(), 1);
}

void TestCatalogAndRecents::damagedCatalogKeepsTheRecordsThatRead_data()
{
    QTest::addColumn<QByteArray>("file");
    const QByteArray first =
        R"({"projectInstanceID": "i1", "bookmarkID": "b1", "displayName": "One", "lastKnownPath": "/p/one", "lastOpenedAt": "2025-03-01T09:30:00Z", "isBookmarked": true})";
    QTest::newRow("a record of another type")
        << R"({"projects": [)" + first + R"(, {"projectInstanceID": 2, "bookmarkID": "b2", "displayName": "Two", "lastKnownPath": "/p/two", "lastOpenedAt": "2025-03-02T09:30:00Z", "isBookmarked": true}], "schemaVersion": 1})";
    QTest::newRow("cut in the second record")
        << R"({"projects": [)" + first + R"(, {"projectInstanceID": "i2", "bookmarkID": "b)";
}

// The record that reads survives; the catalog as it was is kept aside.
void TestCatalogAndRecents::damagedCatalogKeepsTheRecordsThatRead()
{
    QFETCH(QByteArray, file);
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    ProjectSandbox::writeFile(catalogPath(), file);
    CorvelProjectCatalogStore catalog;
    QCOMPARE(catalog.document().projects.size(), 1);
    QCOMPARE(catalog.document().projects.first().displayName, QStringLiteral("One"));
    const QStringList copies =
        QFileInfo(catalogPath()).dir().entryList({QStringLiteral("catalog.corrupt-*.json")}, QDir::Files);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(ProjectSandbox::readFile(QFileInfo(catalogPath()).dir().filePath(copies.first())), file);
    QCOMPARE(catalogProjects().size(), 1);
}

void TestCatalogAndRecents::openingTimesReadAsUTCInAnyZone_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("openedAt");
    // Central European rules, written out so that no zone file is needed:
    // the clock skips 02:00 to 03:00 on the last Sunday of March, and goes
    // back from 03:00 to 02:00 on the last Sunday of October.
    const QByteArray central("CET-1CEST,M3.5.0,M10.5.0/3");
    QTest::newRow("an hour the local clock skips") << central << QStringLiteral("2024-03-31T02:30:00Z");
    QTest::newRow("an hour the local clock has twice") << central << QStringLiteral("2024-10-27T02:30:00Z");
    QTest::newRow("an ordinary hour") << central << QStringLiteral("2024-06-01T12:00:00Z");
    QTest::newRow("the skipped hour in UTC") << QByteArray("UTC0") << QStringLiteral("2024-03-31T02:30:00Z");
}

// A catalog's opening times are UTC's own: they once were read as local
// times, so a record opened in an hour the local clock skips did not read,
// and the whole catalog was set aside as damaged.
void TestCatalogAndRecents::openingTimesReadAsUTCInAnyZone()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, openedAt);
    const QByteArray savedZone = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", zone);
    const auto restoreZone = qScopeGuard([&] {
        if (hadZone) {
            qputenv("TZ", savedZone);
        } else {
            qunsetenv("TZ");
        }
    });
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    const QByteArray file = R"({"schemaVersion": 1, "projects": [{"projectInstanceID": "i", "bookmarkID": "b", )"
                            R"("displayName": "d", "lastKnownPath": "/p", "lastOpenedAt": ")" +
                            openedAt.toLatin1() + R"(", "isBookmarked": true}]})";
    ProjectSandbox::writeFile(catalogPath(), file);
    CorvelProjectCatalogStore catalog;
    QCOMPARE(catalog.document().projects.size(), 1);
    const QDateTime read = catalog.document().projects.first().lastOpenedAt;
    QCOMPARE(read.timeSpec(), Qt::UTC);
    QCOMPARE(read.toString(Qt::ISODate), openedAt);
    QCOMPARE(QFileInfo(catalogPath()).dir().entryList({QStringLiteral("catalog.corrupt-*.json")}, QDir::Files), QStringList());
    QCOMPARE(ProjectSandbox::readFile(catalogPath()), file);
}

void TestCatalogAndRecents::recordingReplacesAndForgetting()
{
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    CorvelProjectCatalogStore catalog;
    const QUrl a = sandbox.makeFolder("A");
    const QUrl b = sandbox.makeFolder("B");
    const QString idA = *QelBookmark::shared().saveBookmark(a, std::nullopt, false);
    const QString idB = *QelBookmark::shared().saveBookmark(b, std::nullopt, false);
    const QDateTime t = QDateTime::currentDateTimeUtc();
    catalog.recordOpenedProject(idA, a, t);
    catalog.recordOpenedProject(idB, b, t.addSecs(1));
    catalog.recordOpenedProject(idA, a, t.addSecs(2));
    QCOMPARE(catalog.document().projects.size(), 2);
    QCOMPARE(catalog.document().projects.last().bookmarkID, idA);
    QCOMPARE(catalog.bookmarkedProjects().first().bookmarkID, idA);

    catalog.forgetProject(idA);
    QCOMPARE(catalog.bookmarkedProjects().size(), 1);
    QCOMPARE(catalogProjects().size(), 2);
    QFile::remove(catalogPath());
    catalog.forgetProject(idA);  // nothing left to change: nothing written
    QVERIFY(!QFile::exists(catalogPath()));
}

void TestCatalogAndRecents::savesLandInOrderBeforeTheNextRead()
{
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    const QUrl a = sandbox.makeFolder("A");
    const QUrl b = sandbox.makeFolder("B");
    const QString idA = *QelBookmark::shared().saveBookmark(a, std::nullopt, false);
    const QString idB = *QelBookmark::shared().saveBookmark(b, std::nullopt, false);
    const QDateTime t(QDate(2025, 3, 1), QTime(9, 30, 0), Qt::UTC);
    {
        CorvelProjectCatalogStore catalog;
        // A burst of saves, none waited for.
        for (int i = 0; i < 20; ++i) {
            catalog.recordOpenedProject(i % 2 ? idB : idA, i % 2 ? b : a, t.addSecs(i));
        }
        // A store opened meanwhile reads the last of them.
        const CorvelProjectCatalogStore reopened;
        QCOMPARE(reopened.document(), catalog.document());
    }
    const QJsonArray projects = catalogProjects();
    QCOMPARE(projects.size(), 2);
    QCOMPARE(projects.at(0)["bookmarkID"].toString(), idA);
    QCOMPARE(projects.at(0)["lastOpenedAt"].toString(), QStringLiteral("2025-03-01T09:30:18Z"));
    QCOMPARE(projects.at(1)["bookmarkID"].toString(), idB);
    QCOMPARE(projects.at(1)["lastOpenedAt"].toString(), QStringLiteral("2025-03-01T09:30:19Z"));
}

void TestCatalogAndRecents::importOrdersTheOldList()
{
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    CorvelProjectCatalogStore catalog;
    QStringList old;
    for (const char* name : {"A", "B", "C"}) {
        old.append(*QelBookmark::shared().saveBookmark(sandbox.makeFolder(name), std::nullopt, false));
    }
    old.append("unknown-identifier");
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-999);
    catalog.importLegacyRecents(old);
    const QDateTime after = QDateTime::currentDateTimeUtc();
    QStringList listed;
    for (const CorvelProjectCatalogRecord& record : catalog.bookmarkedProjects()) {
        listed.append(record.displayName);
    }
    QCOMPARE(listed, (QStringList{"A", "B", "C"}));
    QStringList inFile;
    for (const QJsonValue& record : catalogProjects()) {
        inFile.append(record.toObject().value("displayName").toString());
    }
    QCOMPARE(inFile, (QStringList{"C", "B", "A"}));
    // Read again, dates to the second, the order is the same, and the
    // first is dated now.
    CorvelProjectCatalogStore reread;
    QStringList relisted;
    for (const CorvelProjectCatalogRecord& record : reread.bookmarkedProjects()) {
        relisted.append(record.displayName);
    }
    QCOMPARE(relisted, (QStringList{"A", "B", "C"}));
    const QDateTime first = reread.bookmarkedProjects().first().lastOpenedAt;
    QVERIFY2(first >= before && first <= after, qPrintable(first.toString(Qt::ISODateWithMs)));
}

void TestCatalogAndRecents::recentListRecordsAndHides()
{
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    CorvelProjectCatalogStore catalog;
    CorvelRecentProjectStore recents(&catalog);
    int notifications = 0;
    QObject context;
    CorvelNotificationCenter::defaultCenter().observe(CorvelRecentProjectStore::didChangeNotification, &context,
                                                      [&](const QVariantMap&) { ++notifications; });
    const QUrl a = sandbox.makeFolder("A");
    const QUrl b = sandbox.makeFolder("B");
    recents.recordProject(a);
    recents.recordProject(b);
    const QString idA = recents.recordProject(a);
    QCOMPARE(ids(recents.recentProjects()), (QStringList{"A", "B"}));
    QCOMPARE(notifications, 3);
    QCOMPARE(CorvelUserDefaults::standard().stringArray(CorvelRecentProjectStore::defaultsKey)->size(), 2);

    // A deleted folder is hidden but kept; recreated, it comes back through its identifier.
    QDir(CorvelFileURL::path(a)).removeRecursively();
    {
        QMutexLocker locker(&QelBookmark::shared().lock());
        QelBookmark::shared().loadArchive(*QelUrlUtility::bookmarkURL);
    }
    QCOMPARE(ids(recents.recentProjects()), QStringList{"B"});
    QCOMPARE(recents.bookmarkIDs().size(), 2);
    sandbox.makeFolder("A");
    QCOMPARE(ids(recents.recentProjects()), (QStringList{"A", "B"}));

    recents.removeProject(idA);
    QCOMPARE(ids(recents.recentProjects()), QStringList{"B"});
    QCOMPARE(catalog.bookmarkedProjects().size(), 1);

    // Without a bookmark archive the identifier rule still gives an entry.
    sandbox.bookmarks->failCreation = true;
    const QUrl c = sandbox.makeFolder("C");
    QCOMPARE(recents.recordProject(c), QelBookmark::identifier(c));
    QCOMPARE(recents.bookmarkIDs().first(), QelBookmark::identifier(c));
    QCOMPARE(ids(recents.recentProjects()).first(), QStringLiteral("C"));
}

void TestCatalogAndRecents::projectContainingAFile()
{
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    CorvelProjectCatalogStore catalog;
    CorvelRecentProjectStore recents(&catalog);
    recents.recordProject(sandbox.makeFolder("Demo"));
    recents.recordProject(sandbox.makeFolder("Demo/inner"));
    recents.recordProject(sandbox.makeFolder("Demo2"));
    const auto inner = recents.recentProject(CorvelFileURL::fileURL(sandbox.root() + "/Demo/inner/x.py"));
    QCOMPARE(CorvelFileURL::lastPathComponent(inner->url), QStringLiteral("inner"));
    const auto demo2 = recents.recentProject(CorvelFileURL::fileURL(sandbox.root() + "/Demo2/x.py"));
    QCOMPARE(CorvelFileURL::lastPathComponent(demo2->url), QStringLiteral("Demo2"));
    QCOMPARE(recents.recentProject(CorvelFileURL::fileURL(sandbox.root() + "/Other/x.py")), std::nullopt);
    QCOMPARE(ids(recents.recentProjects({QelBookmark::identifier(sandbox.makeFolder("Demo2")), "none"})), QStringList{"Demo2"});
}

void TestCatalogAndRecents::starterRegistration()
{
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    CorvelProjectCatalogStore catalog;
    CorvelRecentProjectStore recents(&catalog);
    recents.recordProject(sandbox.makeFolder("Earlier"));
    recents.recordProject(sandbox.makeFolder("home/Documents/Corvel Projects/01_Saluto_Personale"));
    recents.recordProject(sandbox.makeFolder("elsewhere/02_Indovina_Numero"));
    CorvelUserDefaults::standard().setValue(CorvelRecentProjectStore::starterProjectsVersionKey, 4);

    const QList<QUrl> starters{sandbox.makeFolder("S/A"), sandbox.makeFolder("S/B"), sandbox.makeFolder("S/C")};
    recents.registerStarterProjects(starters);
    QCOMPARE(ids(recents.recentProjects()), (QStringList{"A", "B", "C", "02_Indovina_Numero", "Earlier"}));
    QCOMPARE(CorvelUserDefaults::standard().integer(CorvelRecentProjectStore::starterProjectsVersionKey), 5);

    recents.removeProject(recents.bookmarkIDs().first());
    recents.registerStarterProjects(starters);  // version 5: nothing changes
    QCOMPARE(ids(recents.recentProjects()).first(), QStringLiteral("B"));
}

void TestCatalogAndRecents::sidebarCarryOver()
{
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    const QUrl known = sandbox.makeFolder("Known");
    const QString knownID = *QelBookmark::shared().saveBookmark(known, std::nullopt, false);
    const QJsonArray sidebar{
        QJsonObject{{"id", knownID}, {"name", "Known"}, {"type", "mt_folder"}, {"url", CorvelFileURL::absoluteString(known)}},
        QJsonObject{{"id", "gone"}, {"name", "Gone"}, {"type", "mt_folder"}}};
    ProjectSandbox::writeFile(CorvelFileURL::path(*QelUrlUtility::sidebarURL) + "/folders3.json", QJsonDocument(sidebar).toJson());
    CorvelProjectStore::shared().project.rootBookmarkID.reset();

    CorvelProjectCatalogStore catalog;
    CorvelRecentProjectStore recents(&catalog);
    int notifications = 0;
    QObject context;
    CorvelNotificationCenter::defaultCenter().observe(CorvelRecentProjectStore::didChangeNotification, &context,
                                                      [&](const QVariantMap&) { ++notifications; });
    recents.migrateLegacySidebarFolders(QelUrlUtility::sidebarURL);
    QCOMPARE(recents.bookmarkIDs(), QStringList{knownID});
    QCOMPARE(notifications, 1);
    recents.migrateLegacySidebarFolders(QelUrlUtility::sidebarURL);  // the list is not empty now
    QCOMPARE(notifications, 1);

    // Nothing at all: an empty list is still stored, and announced once.
    QFile::remove(CorvelFileURL::path(*QelUrlUtility::sidebarURL) + "/folders3.json");
    CorvelUserDefaults::standard().remove(CorvelRecentProjectStore::defaultsKey);
    CorvelProjectCatalogStore emptyCatalog;
    CorvelRecentProjectStore fresh(&emptyCatalog);
    notifications = 0;
    fresh.migrateLegacySidebarFolders(std::nullopt);
    QCOMPARE(notifications, 1);
    QCOMPARE(CorvelUserDefaults::standard().stringArray(CorvelRecentProjectStore::defaultsKey), QStringList{});
}

CORVEL_TEST_CLASS(TestCatalogAndRecents)
#include "tst_catalog_recents.moc"
