// The bookmark store: archive recovery, identifiers, instance identifiers and access scopes.
#include "CorvelTest.h"

#include "CorvelLogCapture.h"
#include "CorvelProjectStore.h"
#include "CorvelProjectTestSupport.h"
#include "KoStringUtil.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <QUuid>


namespace {

// Bytes that do not parse as a JSON object come back as an empty object, so a broken file shows up
// as a failed comparison in the caller, for instance schemaVersion read as 0 instead of 1.
QJsonObject archive(const QString& path)
{
    return QJsonDocument::fromJson(ProjectSandbox::readFile(path)).object();
}

// Mode 0600 as Qt reports it. QFile::permissions() on Unix sets the Owner flags from the file mode
// and the User flags for the account running the test, so an exact comparison needs both pairs.
QFileDevice::Permissions privateFile()
{
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
}

// Builds the base64 text that a record's "data" field holds, for tests that write an archive by
// hand. The result is dereferenced without a check, so call it while the folder is still there. It
// uses its own CorvelPathBookmarks, not the sandbox's bookmarks object.
QString recordData(const QUrl& folder)
{
    return QString::fromLatin1(CorvelPathBookmarks().bookmarkData(folder, CorvelURLBookmarks::withSecurityScope)->toBase64());
}

}  // namespace

// Every test works on the one store behind QelBookmark::shared(), so each first creates a
// ProjectSandbox and then gives the store a folder, through setUpFolders() or an explicit
// loadArchive(). loadArchive() and projectInstanceID() are called with store.lock() held
// throughout; saveBookmark() is called both with and without it. A slot ending in _data supplies
// the rows that the slot of the same name fetches.
class TestBookmarks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void identifierRule();
    void firstLaunchWritesPrivateEmptyArchives();
    void archiveRecovery_data();
    void archiveRecovery();
    void duplicatesAndUndecodableRecords();
    void savingTwiceKeepsIdentityAndOneAccess();
    void savingAgainWithoutExistingIDKeepsInstanceID();
    void anUnchangedArchiveIsNotWrittenAgain();
    void loadingWritesOnlyWhatDiffers_data();
    void loadingWritesOnlyWhatDiffers();
    void symlinkedFolderSharesOneAccess();
    void savingFailures();
    void instanceIDIsMadeOnceAndStored();
    void instanceIDThatIsNotAUUIDIsReadAsMissing_data();
    void instanceIDThatIsNotAUUIDIsReadAsMissing();
    void staleBookmarkIsRenewed();
    void refusedAccessKeepsResolvedURL();
    void movedFolderReleasesOldAccess();
};

void TestBookmarks::identifierRule()
{
    QCOMPARE(QelBookmark::identifier(QUrl("file:///tmp/Demo/")), QStringLiteral("ZmlsZTovLy90bXAvRGVtby8="));
    // Decoding shows what is normalized before encoding: "/tmp/a b/./c" loses its "." component,
    // the space becomes %20, and the directory flag adds the final slash.
    QCOMPARE(from_base64(QelBookmark::identifier(CorvelFileURL::fileURL("/tmp/a b/./c", true))),
             QStringLiteral("file:///tmp/a%20b/c/"));
}

void TestBookmarks::firstLaunchWritesPrivateEmptyArchives()
{
    ProjectSandbox sandbox;
    const QUrl folder = sandbox.makeFolder("Bookmark");
    CorvelLogCapture log;
    {
        // The lock lives only in this block, so it is released before the files are inspected.
        QMutexLocker locker(&QelBookmark::shared().lock());
        QelBookmark::shared().loadArchive(folder);
    }
    // Loading from an empty folder creates the primary and the backup at once, with the same
    // content, even though there are no records to store.
    for (const char* name : {"Bookmarks.json", "Bookmarks.backup.json"}) {
        const QString path = CorvelFileURL::path(folder) + u'/' + QLatin1String(name);
        QCOMPARE(archive(path), (QJsonObject{{"bookmarks", QJsonArray{}}, {"schemaVersion", 1}}));
        QCOMPARE(QFile::permissions(path), privateFile());
    }
    QVERIFY(log.messages(kolog_level::debug).contains("[BOOKMARK] Loaded 0 bookmark records"));
}

void TestBookmarks::archiveRecovery_data()
{
    QTest::addColumn<QByteArray>("primary");  // "missing" for none, "folder" for a folder in its place
    QTest::addColumn<QByteArray>("backup");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("corruptCopies");
    QTest::addColumn<QString>("message");

    // The record's data is deliberately not usable bookmark data. It still counts as one record,
    // because recovery is about the archive being readable, not about each bookmark resolving.
    const QByteArray valid = R"({"bookmarks": [{"id": "A", "data": "!!"}], "schemaVersion": 1})";
    // With a readable backup the broken primary file is simply replaced, so no corrupt copy is
    // expected. The next row has nothing to recover from and therefore keeps one.
    QTest::newRow("invalid primary, valid backup") << QByteArray("{nope") << valid << 1 << 0
                                                   << "[BOOKMARK] Recovered bookmark archive from backup";
    QTest::newRow("both invalid") << QByteArray("{nope") << QByteArray("[1") << 0 << 1 << "[BOOKMARK] Preserved corrupt archive at ";
    QTest::newRow("missing primary") << QByteArray("missing") << valid << 1 << 0
                                     << "[BOOKMARK] Restored missing primary archive from backup";
    // The first 30 bytes end inside the second key, at {"bookmarks": [{"id": "A", "da, so the text
    // cannot parse. With no backup the store starts with 0 records and keeps the cut text as a
    // corrupt copy.
    QTest::newRow("truncated primary") << valid.left(30) << QByteArray("missing") << 0 << 1
                                       << "[BOOKMARK] Primary archive is invalid: ";
    // A missing version alone does not make an archive invalid: no corrupt copy is made, and the
    // load writes version 1 into it. The empty message makes the test skip its log check.
    QTest::newRow("no schema version") << QByteArray(R"({"bookmarks": []})") << QByteArray("missing") << 0 << 0 << QString();
    // A folder in the archive's place is moved aside, so writes work again.
    QTest::newRow("folder instead of file") << QByteArray("folder") << QByteArray("missing") << 0 << 1
                                            << "[BOOKMARK] Preserved corrupt archive at ";
    // Unlike an unreadable file, a folder is moved aside even when the backup is good, hence 1
    // record and also 1 corrupt copy.
    QTest::newRow("folder instead of file, valid backup") << QByteArray("folder") << valid << 1 << 1
                                                          << "[BOOKMARK] Recovered bookmark archive from backup";
}

void TestBookmarks::archiveRecovery()
{
    QFETCH(QByteArray, primary);
    QFETCH(QByteArray, backup);
    QFETCH(int, records);
    QFETCH(int, corruptCopies);
    QFETCH(QString, message);

    ProjectSandbox sandbox;
    const QUrl folder = sandbox.makeFolder("Bookmark");
    const QString dir = CorvelFileURL::path(folder);
    if (primary == "folder") {
        // The inner folder makes the obstacle non-empty and serves as a marker: finding it again
        // under the corrupt name shows that the folder was moved, not recreated.
        QDir().mkpath(dir + "/Bookmarks.json/inner");
    } else if (primary != "missing") {
        ProjectSandbox::writeFile(dir + "/Bookmarks.json", primary);
    }
    if (backup != "missing") {
        ProjectSandbox::writeFile(dir + "/Bookmarks.backup.json", backup);
    }
    CorvelLogCapture log;
    {
        QMutexLocker locker(&QelBookmark::shared().lock());
        QelBookmark::shared().loadArchive(folder);
    }
    QCOMPARE(QelBookmark::shared().collection().bookmarks.size(), records);
    // QDir lists files and folders alike by default, so a folder that was moved aside is counted
    // here too.
    QCOMPARE(QDir(dir).entryList({"Bookmarks.corrupt-*.json"}).size(), corruptCopies);
    if (!message.isEmpty()) {
        const QList<KoLogEntry>& entries = log.entries();
        // Only the start of the message is compared, since some of the messages go on with a path
        // or a parse error that differs from run to run.
        QVERIFY2(std::any_of(entries.begin(), entries.end(), [&](const KoLogEntry& e) { return e.message.startsWith(message); }),
                 qPrintable(message));
    }
    // The normalizing write leaves a readable primary, schema version 1, mode 0600.
    QCOMPARE(archive(dir + "/Bookmarks.json").value("schemaVersion").toInt(), 1);
    QCOMPARE(archive(dir + "/Bookmarks.json").value("bookmarks").toArray().size(), records);
    QCOMPARE(QFile::permissions(dir + "/Bookmarks.json"), privateFile());
    for (const QString& copy : QDir(dir).entryList({"Bookmarks.corrupt-*.json"})) {
        // The name carries an upper-case UUID without braces, in groups of 8, 4, 4, 4 and 12
        // digits.
        QVERIFY2(QRegularExpression("^Bookmarks\\.corrupt-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.json$").match(copy).hasMatch(),
                 qPrintable(copy));
        if (primary == "folder") {
            QVERIFY(QFileInfo(dir + u'/' + copy + "/inner").isDir());  // the folder itself, moved
        } else {
            // The copy must hold the exact bytes that could not be read, such as the 30 bytes of
            // the truncated row, and must be as private as the archive itself.
            QCOMPARE(ProjectSandbox::readFile(dir + u'/' + copy), primary);
            QCOMPARE(QFile::permissions(dir + u'/' + copy), privateFile());
        }
    }
    // Later saves of the session reach the archive.
    const QUrl project = sandbox.makeFolder("Project");
    // Shows that recovery left a writable archive behind: a row that recovered 1 record now has 2
    // on disk, and one that recovered none has 1.
    const auto saved = QelBookmark::shared().saveBookmark(project, std::nullopt, false);
    QVERIFY(saved);
    QCOMPARE(archive(dir + "/Bookmarks.json").value("bookmarks").toArray().size(), records + 1);
}

void TestBookmarks::duplicatesAndUndecodableRecords()
{
    ProjectSandbox sandbox;
    const QUrl folder = sandbox.makeFolder("Bookmark");
    const QUrl project = sandbox.makeFolder("Project");
    const QString id = QelBookmark::identifier(project);
    // Four records go in and three come out. The first record for an identifier wins, so the one
    // with data "other" is dropped, and the rest keep their order: the project at index 0 and
    // "bad" at index 1 of the rewritten file.
    const QJsonObject stored{{"bookmarks", QJsonArray{QJsonObject{{"id", id}, {"data", recordData(project)}},
                                                      QJsonObject{{"id", id}, {"data", "other"}},
                                                      QJsonObject{{"id", "bad"}, {"data", "%%%%"}},
                                                      QJsonObject{{"id", "empty"}, {"data", ""}}}}};
    ProjectSandbox::writeFile(CorvelFileURL::path(folder) + "/Bookmarks.json", QJsonDocument(stored).toJson());
    CorvelLogCapture log;
    QelBookmark& store = QelBookmark::shared();
    QMutexLocker locker(&store.lock());
    store.loadArchive(folder);

    QCOMPARE(log.messages(kolog_level::warning).count("[BOOKMARK] Ignoring duplicate bookmark identifier: " + id), 1);
    QVERIFY(log.messages(kolog_level::warning)
                .contains("[BOOKMARK] Could not resolve bad: Bookmark data is invalid for identifier: bad"));
    QCOMPARE(store.collection().bookmarks.size(), 3);
    QCOMPARE(store.bookmark("bad")->data, QStringLiteral("%%%%"));
    QVERIFY(!store.bookmark("empty")->resolvedUrl);
    // Resolution fills both directions of the lookup, from identifier to URL and from URL back to
    // identifier. The broken records beside it do not stop this one from resolving.
    QCOMPARE(store.bookmark(id)->resolvedUrl, project);
    QCOMPARE(store.bookmarkID(project), id);
    // Undecodable records are kept as they were; the file has no schema-less form left.
    const QJsonArray rewritten = archive(CorvelFileURL::path(folder) + "/Bookmarks.json").value("bookmarks").toArray();
    QCOMPARE(rewritten.at(1).toObject().value("data").toString(), QStringLiteral("%%%%"));
    // Loading does not invent an instance identifier. One is made when projectInstanceID() is
    // called for the record, as instanceIDIsMadeOnceAndStored shows.
    QVERIFY(!rewritten.at(0).toObject().contains("projectInstanceID"));
}

void TestBookmarks::savingTwiceKeepsIdentityAndOneAccess()
{
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    const QUrl project = sandbox.makeFolder("Demo");
    QelBookmark& store = QelBookmark::shared();
    const auto first = store.saveBookmark(project, std::nullopt, false);
    QVERIFY(first);
    // The lambda is called on the spot, so the lock covers just this lookup and is free again
    // before the next save.
    const auto instance = [&] {
        QMutexLocker locker(&store.lock());
        return store.projectInstanceID(*first);
    }();
    // A generated instance identifier must parse as a UUID and be in lower case.
    QVERIFY(instance && QUuid::fromString(*instance).isNull() == false && *instance == instance->toLower());
    const auto second = store.saveBookmark(project, first, false);
    QCOMPARE(second, first);
    QCOMPARE(store.collection().bookmarks.size(), 1);
    QCOMPARE(store.bookmark(*first)->projectInstanceID, instance);
    // The second save finds access to this path already active and must not start it again; a
    // second start would need a second stop to balance it.
    QCOMPARE(sandbox.bookmarks->starts, 1);
    // The last argument of saveBookmark() selects the creation options: false passes
    // withSecurityScope, true passes 6144. The final save below reuses the same identifier, so an
    // existing record does not prevent new bookmark data from being created.
    QCOMPARE(sandbox.bookmarks->creationOptions.last(), quint32(CorvelURLBookmarks::withSecurityScope));
    store.saveBookmark(project, first, true);
    QCOMPARE(sandbox.bookmarks->creationOptions.last(), quint32(6144));
}

void TestBookmarks::savingAgainWithoutExistingIDKeepsInstanceID()
{
    // Saving a folder again with no identifier in hand used to make a new
    // instance identifier and so orphan the project's support folder.
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    const QUrl project = sandbox.makeFolder("Demo");
    QelBookmark& store = QelBookmark::shared();
    const QString id = *store.saveBookmark(project, std::nullopt, false);
    QString instance;
    {
        QMutexLocker locker(&store.lock());
        instance = *store.projectInstanceID(id);
    }
    // The identifier follows from the URL, so it comes out the same without being passed in. The
    // instance identifier does not, and has to be carried over from the existing record.
    QCOMPARE(store.saveBookmark(project, std::nullopt, false), id);
    QCOMPARE(store.bookmark(id)->projectInstanceID, instance);
    // Checked on disk as well as in memory, because the next launch knows only what the file
    // holds.
    QCOMPARE(archive(CorvelFileURL::path(*QelUrlUtility::bookmarkURL) + "/Bookmarks.json")
                 .value("bookmarks").toArray().at(0).toObject().value("projectInstanceID").toString(),
             instance);
}

// Each write puts a new file in place (a new inode); storing what the
// archive holds already leaves both files as they are.
void TestBookmarks::anUnchangedArchiveIsNotWrittenAgain()
{
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    const QUrl project = sandbox.makeFolder("Demo");
    const QString folder = CorvelFileURL::path(*QelUrlUtility::bookmarkURL);
    const auto inodes = [&] {
        QList<quint64> numbers;
        for (const char* name : {"/Bookmarks.json", "/Bookmarks.backup.json"})
            numbers.append(ProjectSandbox::inode(folder + QLatin1String(name)));
        return numbers;
    };
    QelBookmark& store = QelBookmark::shared();
    const QString id = *store.saveBookmark(project, std::nullopt, false);
    const QList<quint64> written = inodes();
    // Rules out zero entries, so that the equality below compares two real inode numbers rather
    // than two failed lookups.
    QVERIFY(!written.contains(0));
    // Both ways of saving a known folder are tried, without and with its identifier. Neither may
    // replace a file.
    QCOMPARE(store.saveBookmark(project, std::nullopt, false), id);
    QCOMPARE(store.saveBookmark(project, id, false), id);
    QCOMPARE(inodes(), written);

    // A change is written, to both files.
    const QUrl other = sandbox.makeFolder("Other");
    QVERIFY(store.saveBookmark(other, std::nullopt, false));
    const QList<quint64> rewritten = inodes();
    QVERIFY(rewritten.at(0) != written.at(0) && rewritten.at(1) != written.at(1));
    QCOMPARE(archive(folder + "/Bookmarks.json").value("bookmarks").toArray().size(), 2);
}

// A launch loads the archive: the files are rewritten only when they do not
// already hold the archive as it is stored, both alike and private.
void TestBookmarks::loadingWritesOnlyWhatDiffers_data()
{
    QTest::addColumn<QByteArray>("change");
    QTest::addColumn<bool>("written");
    QTest::newRow("as stored") << QByteArray() << false;
    // The compact form parses to the same records but has different bytes. It is still rewritten,
    // so the load has to compare bytes and not just parsed content.
    QTest::newRow("primary compact") << QByteArray("compact primary") << true;
    QTest::newRow("backup missing") << QByteArray("remove backup") << true;
    QTest::newRow("backup older") << QByteArray("empty backup") << true;
    QTest::newRow("primary readable by others") << QByteArray("share primary") << true;
}

void TestBookmarks::loadingWritesOnlyWhatDiffers()
{
    QFETCH(QByteArray, change);
    QFETCH(bool, written);
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    const QUrl project = sandbox.makeFolder("Demo");
    const QString folder = CorvelFileURL::path(*QelUrlUtility::bookmarkURL);
    const QString primary = folder + QStringLiteral("/Bookmarks.json");
    const QString backup = folder + QStringLiteral("/Bookmarks.backup.json");
    QelBookmark& store = QelBookmark::shared();
    QMutexLocker locker(&store.lock());
    QVERIFY(store.saveBookmark(project, std::nullopt, false));
    // These bytes are the reference for the whole test: whatever the row changes, the load must
    // bring both files back to exactly this.
    const QByteArray stored = ProjectSandbox::readFile(primary);
    // Restores private permissions after writing, so the content is the only thing that differs in
    // the rows using it. A failing QVERIFY in here leaves just the lambda; the test function
    // itself runs on.
    const auto replace = [](const QString& path, const QByteArray& bytes) {
        QFile::remove(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();
        QVERIFY(file.setPermissions(privateFile()));
    };
    // The "as stored" row matches no branch, so the files stay untouched and the load is expected
    // to write nothing.
    if (change == "compact primary")
        replace(primary, QJsonDocument::fromJson(stored).toJson(QJsonDocument::Compact));
    else if (change == "remove backup")
        QVERIFY(QFile::remove(backup));
    else if (change == "empty backup")
        replace(backup, R"({"bookmarks": [], "schemaVersion": 1})");
    else if (change == "share primary")
        QVERIFY(QFile::setPermissions(primary, privateFile() | QFileDevice::ReadOther));
    const auto inode = &ProjectSandbox::inode;
    // Taken after the row's change and right before the load, so a difference can come only from
    // loadArchive(). The lists differ as soon as either file is replaced.
    const QList<quint64> before{inode(primary), inode(backup)};

    store.loadArchive(*QelUrlUtility::bookmarkURL);

    const QList<quint64> after{inode(primary), inode(backup)};
    QCOMPARE(after != before, written);
    // Whatever was on disk, both files now hold the stored archive, privately.
    for (const QString& path : {primary, backup}) {
        QCOMPARE(ProjectSandbox::readFile(path), stored);
        QCOMPARE(QFile::permissions(path), privateFile());
    }
    QCOMPARE(store.bookmarksByID().size(), 1);
}

void TestBookmarks::symlinkedFolderSharesOneAccess()
{
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    const QUrl real = sandbox.makeFolder("Real");
    QVERIFY(QFile::link(CorvelFileURL::path(real), sandbox.root() + "/Link"));
    const QUrl link = CorvelFileURL::fileURL(sandbox.root() + "/Link", true);
    QelBookmark& store = QelBookmark::shared();

    // Identifiers come from the URL as given, so the link and its target get two. Access is shared
    // by the folder they lead to: one active scope with both identifiers as owners, started once.
    // Keeping the owners apart is what lets one go without ending access for the other.
    const QString viaLink = *store.saveBookmark(link, std::nullopt, false);
    const QString viaReal = *store.saveBookmark(real, std::nullopt, false);
    QVERIFY(viaLink != viaReal);
    QCOMPARE(store.activeScopesByPath().size(), 1);
    QCOMPARE(store.activeScopesByPath().begin()->owners.size(), 2);
    QCOMPARE(sandbox.bookmarks->starts, 1);

    // With the usual calling sequence the real path finds the first identifier.
    const QUrl real2 = sandbox.makeFolder("Real2");
    QVERIFY(QFile::link(CorvelFileURL::path(real2), sandbox.root() + "/Link2"));
    const QString first = store.rememberFolder(CorvelFileURL::fileURL(sandbox.root() + "/Link2", true));
    // rememberFolder() returns the bookmark that already leads to this folder, where
    // saveBookmark() above made a second one. The total is therefore 3 records: Link, Real and
    // Link2, with none added for Real2.
    QCOMPARE(store.rememberFolder(real2), first);
    QCOMPARE(store.collection().bookmarks.size(), 3);
}

void TestBookmarks::savingFailures()
{
    ProjectSandbox sandbox;
    QelBookmark& store = QelBookmark::shared();
    const QUrl project = sandbox.makeFolder("Demo");
    CorvelLogCapture log;
    // Before the archive is loaded nothing can be stored.
    {
        QMutexLocker locker(&store.lock());
        store.loadArchive(sandbox.makeFolder("Bookmark"));
    }
    // Makes the sandbox refuse to create bookmark data. It is switched off again below, since
    // otherwise the later cases would fail here and never reach their own error.
    sandbox.bookmarks->failCreation = true;
    QCOMPARE(store.saveBookmark(project, std::nullopt, false), std::nullopt);
    QVERIFY(log.messages(kolog_level::error).last().startsWith("[BOOKMARK] Failed to create bookmark for " + CorvelFileURL::path(project)));
    sandbox.bookmarks->failCreation = false;

    const QString missing = sandbox.root() + "/Nowhere";
    QCOMPARE(store.saveBookmark(CorvelFileURL::fileURL(missing, true), std::nullopt, false), std::nullopt);
    QCOMPARE(log.messages(kolog_level::error).last(), "[BOOKMARK] The bookmark target does not exist: " + missing);

    // An archive that cannot be written rolls the store back.
    const QString archivePath = CorvelFileURL::path(*store.bookmarkURL());
    // A non-empty folder now stands where the archive file was, so the write behind the next save
    // fails. Loading would move such a folder aside, but a save reports the failure.
    QFile::remove(archivePath);
    QDir().mkpath(archivePath + "/blocked");
    QCOMPARE(store.saveBookmark(project, std::nullopt, false), std::nullopt);
    // The list and the lookup by identifier must both be rolled back; a record left in either
    // would claim a bookmark that is not on disk.
    QVERIFY(store.collection().bookmarks.isEmpty());
    QVERIFY(store.bookmarksByID().isEmpty());
    QVERIFY(log.messages(kolog_level::error).last().startsWith("[BOOKMARK] Failed to persist bookmark for "));
    // None of the three failed saves may leave access started, because no record would remain to
    // release it.
    QCOMPARE(sandbox.bookmarks->starts, 0);
    // With no bookmark the usual sequence still gives the identifier rule's text.
    QCOMPARE(store.rememberFolder(project), QelBookmark::identifier(project));
}

void TestBookmarks::instanceIDIsMadeOnceAndStored()
{
    ProjectSandbox sandbox;
    const QUrl folder = sandbox.makeFolder("Bookmark");
    const QUrl project = sandbox.makeFolder("Demo");
    const QString id = QelBookmark::identifier(project);
    ProjectSandbox::writeFile(CorvelFileURL::path(folder) + "/Bookmarks.json",
                              QJsonDocument(QJsonObject{{"bookmarks", QJsonArray{QJsonObject{{"id", id}, {"data", recordData(project)}}}}}).toJson());
    QelBookmark& store = QelBookmark::shared();
    QMutexLocker locker(&store.lock());
    store.loadArchive(folder);
    // The record was written without an instance identifier, and loading leaves it unset. The
    // first projectInstanceID() call creates one and writes it to the archive; the second returns
    // the same value.
    QVERIFY(!store.bookmark(id)->projectInstanceID);
    const auto made = store.projectInstanceID(id);
    QVERIFY(made);
    QCOMPARE(store.projectInstanceID(id), made);
    QCOMPARE(archive(CorvelFileURL::path(folder) + "/Bookmarks.json").value("bookmarks").toArray().at(0).toObject().value("projectInstanceID").toString(),
             *made);
    // An identifier with no record gives no value, and none is made up for it.
    QCOMPARE(store.projectInstanceID("unknown"), std::nullopt);
}

void TestBookmarks::instanceIDThatIsNotAUUIDIsReadAsMissing_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("kept");
    // The stored text becomes a folder name under the projects folder, so a value is kept only
    // when the whole of it is a UUID. Anything else is treated as absent and replaced by a new
    // identifier.
    QTest::newRow("parent folders") << "../.." << false;
    QTest::newRow("parent folder") << ".." << false;
    QTest::newRow("two components") << "a/b" << false;
    QTest::newRow("absolute path") << "/tmp/elsewhere" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("words") << "not-a-uuid" << false;
    QTest::newRow("UUID with a path after it") << "0e4f6a8c-1b2d-4e5f-8a9b-0c1d2e3f4a5b/.." << false;
    // In Perl-style patterns "$" also matches before a final line break, so a check built on it
    // would accept this value. The row requires the match to cover the entire text.
    QTest::newRow("UUID and a line break") << "0e4f6a8c-1b2d-4e5f-8a9b-0c1d2e3f4a5b\n" << false;
    QTest::newRow("lower-case UUID") << "0e4f6a8c-1b2d-4e5f-8a9b-0c1d2e3f4a5b" << true;
    // Kept exactly as stored, even though newly made identifiers are lower case. Changing the case
    // would point to a different folder name on a case-sensitive file system.
    QTest::newRow("upper-case UUID") << "0E4F6A8C-1B2D-4E5F-8A9B-0C1D2E3F4A5B" << true;
}

void TestBookmarks::instanceIDThatIsNotAUUIDIsReadAsMissing()
{
    QFETCH(QString, stored);
    QFETCH(bool, kept);
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    const QUrl project = sandbox.makeFolder("Demo");
    const QString id = QelBookmark::identifier(project);
    const QString archivePath = CorvelFileURL::path(*QelUrlUtility::bookmarkURL) + "/Bookmarks.json";
    const QJsonObject record{{"id", id}, {"data", recordData(project)}, {"projectInstanceID", stored}};
    ProjectSandbox::writeFile(archivePath, QJsonDocument(QJsonObject{{"bookmarks", QJsonArray{record}}}).toJson());
    QelBookmark& store = QelBookmark::shared();
    {
        // Released at the end of the block, before the project store is constructed and asks the
        // bookmark store for the identifier.
        QMutexLocker locker(&store.lock());
        store.loadArchive(*QelUrlUtility::bookmarkURL);
    }

    // The project's support folder is named by the identifier the store gives.
    CorvelProjectStore projectStore(project, false);
    // Read after the project store exists, since opening the project is what replaces a rejected
    // value. By now memory, archive and folder name must all agree.
    const auto instance = store.bookmark(id)->projectInstanceID;
    QVERIFY(instance);
    if (kept) {
        QCOMPARE(*instance, stored);
    } else {
        QVERIFY(*instance != stored);
        QVERIFY(!QUuid::fromString(*instance).isNull());
        QCOMPARE(*instance, instance->toLower());
    }
    QCOMPARE(archive(archivePath).value("bookmarks").toArray().at(0).toObject().value("projectInstanceID").toString(), *instance);
    const QString projects = CorvelFileURL::path(*QelUrlUtility::projectsURL);
    // The expected path is the projects folder, then the instance identifier, then workspace.json.
    // If there is no active workspace, value_or() turns that into an empty path and a plain
    // mismatch.
    QCOMPARE(projectStore.activeWorkspaceURL().value_or(QUrl()).toLocalFile(), projects + u'/' + *instance + "/workspace.json");
    QVERIFY(QFileInfo(projects + u'/' + *instance + "/workspace.json").isFile());
    // Nothing lands beside or above the "Projects" folder.
    QDirIterator written(sandbox.root(), {"workspace.json"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList found;
    while (written.hasNext()) {
        found.append(written.next());
    }
    QCOMPARE(found, QStringList{projects + u'/' + *instance + "/workspace.json"});
}

void TestBookmarks::staleBookmarkIsRenewed()
{
    ProjectSandbox sandbox;
    const QUrl folder = sandbox.makeFolder("Bookmark");
    const QUrl project = sandbox.makeFolder("Demo");
    // Must be taken before the rename, while the path still leads to the original folder. Moving
    // that folder instead of deleting it keeps its inode in use, so the new folder cannot be given
    // the same number.
    const QString oldData = recordData(project);
    // Another folder now stands at the path: the old one moved aside, so the inode differs.
    QVERIFY(QDir().rename(CorvelFileURL::path(project), sandbox.root() + "/Demo-old"));
    sandbox.makeFolder("Demo");
    const QString id = QelBookmark::identifier(project);
    ProjectSandbox::writeFile(CorvelFileURL::path(folder) + "/Bookmarks.json",
                              QJsonDocument(QJsonObject{{"bookmarks", QJsonArray{QJsonObject{{"id", id}, {"data", oldData}}}}}).toJson());
    CorvelLogCapture log;
    QelBookmark& store = QelBookmark::shared();
    QMutexLocker locker(&store.lock());
    store.loadArchive(folder);
    QVERIFY(log.messages(kolog_level::debug).contains("[BOOKMARK] Persisted renewed bookmark data"));
    // The record keeps its identifier because the path is unchanged; only its data is renewed. The
    // archive has to receive the new data too, or the next load would find the stale bookmark
    // again.
    QVERIFY(store.bookmark(id)->data != oldData);
    QCOMPARE(archive(CorvelFileURL::path(folder) + "/Bookmarks.json").value("bookmarks").toArray().at(0).toObject().value("data").toString(),
             store.bookmark(id)->data);
}

void TestBookmarks::refusedAccessKeepsResolvedURL()
{
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    const QUrl project = sandbox.makeFolder("Demo");
    // Refused access is not a failed save: the bookmark is stored and its URL resolved, with a
    // warning in the log. No scope is recorded, so there is nothing to stop later.
    sandbox.bookmarks->refusedPaths.insert(CorvelFileURL::path(project));
    CorvelLogCapture log;
    const QString id = *QelBookmark::shared().saveBookmark(project, std::nullopt, false);
    QVERIFY(log.messages(kolog_level::warning).contains("[BOOKMARK] Security-scoped access was not started for " + CorvelFileURL::path(project)));
    QVERIFY(QelBookmark::shared().activeScopesByPath().isEmpty());
    QCOMPARE(QelBookmark::shared().bookmark(id)->resolvedUrl, project);
}

void TestBookmarks::movedFolderReleasesOldAccess()
{
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    const QUrl first = sandbox.makeFolder("First");
    const QUrl second = sandbox.makeFolder("Second");
    QelBookmark& store = QelBookmark::shared();
    const QString id = *store.saveBookmark(first, std::nullopt, false);
    // An identifier passed in takes precedence over the one the URL would give: the record keeps
    // the identifier made from First while now pointing to Second.
    QCOMPARE(store.saveBookmark(second, id, false), id);
    // The move must release First exactly once and leave Second as the only active scope. The
    // counts at the end confirm it in the underlying bookmarks object, 0 for First and 1 for
    // Second, and not just in the store's own table.
    QCOMPARE(sandbox.bookmarks->stops, 1);
    QCOMPARE(store.activeScopesByPath().size(), 1);
    QCOMPARE(store.activeScopesByPath().begin()->url, second);
    QCOMPARE(sandbox.bookmarks->real.activeAccessCount(first), 0);
    QCOMPARE(sandbox.bookmarks->real.activeAccessCount(second), 1);
}

CORVEL_TEST_CLASS(TestBookmarks)
#include "tst_bookmarks.moc"
