// Local History: versions of project files kept before they are overwritten.
#include "CorvelTest.h"

#include "CorvelLocalHistoryStore.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

#include <vector>

using Store = CorvelLocalHistoryStore;

namespace {

constexpr qint64 kDay = 86400;
// The SHA-256 of no bytes, which names the version of an empty text. names() checks it against the
// store's own function.
const QString kEmptyHash = QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

// A file that cannot be opened reads as empty, so a comparison with real content fails for a
// missing file too.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first and replaces what the file held, so tests can plant a manifest
// before the store has made its folder.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Sets the file's modification date `secondsAgo` seconds back.
bool age(const QString& path, qint64 secondsAgo)
{
    const timespec when{static_cast<time_t>(QDateTime::currentSecsSinceEpoch() - secondsAgo), 0};
    // utimensat takes the access time first and the modification time second; both get the same
    // value, in whole seconds.
    const timespec times[2] = {when, when};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// A (sparse) file of `size` bytes, last modified `secondsAgo` seconds ago.
bool plant(const QString& path, qint64 size, qint64 secondsAgo)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // resize() sets the length without writing data, which lets pruneBySize plant files near the
    // size limit without filling the disk on file systems with sparse files.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size)) {
        return false;
    }
    // Closed before the date is set, so that nothing the QFile still does can make the file look
    // new again.
    file.close();
    return age(path, secondsAgo);
}

qint64 secondsSinceModified(const QString& path)
{
    return QFileInfo(path).lastModified().secsTo(QDateTime::currentDateTime());
}

// Keeps the permission bits and drops the file type. A path that cannot be examined gives -1,
// which equals no expected mode.
int mode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The order is kept, so comparing these lists checks newest first as well as the contents.
QStringList hashes(const QList<CorvelLocalHistorySnapshot>& snapshots)
{
    QStringList out;
    for (const CorvelLocalHistorySnapshot& snapshot : snapshots) {
        out.append(snapshot.contentHash);
    }
    return out;
}

// A version's name is the SHA-256 of the text's UTF-8 bytes, so tests can work out where a text is
// stored.
QString hashOf(const QString& text)
{
    return Store::sha256Hex(text.toUtf8());
}

// `dir` comes first because the paths below are built from it. None of them is created here: tests
// check that `root` appears just when something is stored, and the project files never exist,
// since the store is given their text.
class Fixture {
public:
    QTemporaryDir dir;
    QString root = dir.filePath(QStringLiteral("history"));
    QUrl project = QUrl::fromLocalFile(dir.filePath(QStringLiteral("Project")));
    QUrl file = QUrl::fromLocalFile(dir.filePath(QStringLiteral("Project/src/main.py")));

    // Stores made from one fixture share a root but count their records separately, as the stores
    // of separate windows would.
    std::unique_ptr<Store> makeStore() const { return std::make_unique<Store>(QUrl::fromLocalFile(root)); }

    // Runs the task to its end and returns the result, so QVERIFY on it checks for success.
    tl::expected<void, CorvelError> record(Store& store, const QString& text) const
    {
        return QCoro::waitFor(store.record(text, file, project));
    }
    QList<CorvelLocalHistorySnapshot> list(Store& store) const
    {
        // A failed listing turns into a list with one blank snapshot. Checks for an empty list
        // then fail instead of taking the error for a history without versions.
        return QCoro::waitFor(store.snapshots(file, project)).value_or(QList<CorvelLocalHistorySnapshot>{{}});
    }
    // The store's URL ends with a slash. Cleaning it off avoids double slashes below and lets
    // QFileInfo::path() give the parent folder, which some tests need, rather than this folder
    // again.
    QString folder(const Store& store) const { return QDir::cleanPath(store.historyDirectory(file, project)->toLocalFile()); }
    QString version(const Store& store, const QString& hash) const { return folder(store) + u'/' + hash + ".snapshot"; }
    QString manifest(const Store& store) const { return folder(store) + QStringLiteral("/manifest.json"); }
    // A missing or malformed manifest gives an empty object, so the checks on its keys fail.
    QJsonObject manifestJson(const Store& store) const { return QJsonDocument::fromJson(readAll(manifest(store))).object(); }
    QStringList versionFiles(const Store& store) const
    {
        return QDir(folder(store)).entryList({QStringLiteral("*.snapshot")}, QDir::Files, QDir::Name);
    }
};

}  // namespace

// Each test builds its own fixture in a fresh temporary folder, so none depends on what another
// one stored. The exception is defaultRoot, which looks at a path and stores nothing.
class TestLocalHistoryStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void names();
    void relativePaths_data();
    void relativePaths();
    void recordingAndListing();
    void sameTextAgainMovesToTheFront();
    void keepsFiftyVersions();
    void sizeLimit_data();
    void sizeLimit();
    void manifestForm();
    void listingWithoutManifestWritesNothing();
    void unreadableManifestIsRebuilt_data();
    void unreadableManifestIsRebuilt();
    void hashThatNamesAnotherFileIsNeverRemoved();
    void vanishedVersionsAreDropped();
    void pruneByAge();
    void pruneBySize();
    void pruneCountdown();
    void storesOfAllWindowsTakeTurns();
    void privateFolderAndFiles();
    void failuresAreReported();
    void defaultRoot();
};

void TestLocalHistoryStore::names()
{
    QCOMPARE(Store::sha256Hex(""), kEmptyHash);
    // Published digests tie the names to plain SHA-256 in lower-case hex. A change of hash or
    // spelling would look for existing histories under other names.
    QCOMPARE(Store::sha256Hex("abc"), QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    const QStringList bytes = Store::hexByteStrings(QByteArray::fromHex("00ff0a"));
    // Two digits for each byte, with the leading zero kept: 0x0a is "0a" and not "a".
    QCOMPARE(bytes, QStringList({"00", "ff", "0a"}));

    // The same project spelled with a trailing slash or dot components is one folder.
    Fixture fixture;
    const auto store = fixture.makeStore();
    const QString base = fixture.dir.path();
    const auto plain = store->historyDirectory(fixture.file, QUrl::fromLocalFile(base + "/Project"));
    QCOMPARE(store->historyDirectory(fixture.file, QUrl::fromLocalFile(base + "/Project/")), plain);
    QCOMPARE(store->historyDirectory(fixture.file, QUrl::fromLocalFile(base + "/x/../Project/.")), plain);
    // The layout is root / hash of the project path / hash of the relative path. The project path
    // is hashed without its trailing slash, which is why the spellings above agree.
    QCOMPARE(plain->toLocalFile(), fixture.root + u'/' + Store::sha256Hex((base + "/Project").toUtf8()) + u'/' +
                                       Store::sha256Hex("src/main.py") + u'/');
    QVERIFY(!QFile::exists(fixture.root));  // touches no file
}

void TestLocalHistoryStore::relativePaths_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("relative");

    QTest::newRow("inside") << "/p/src/a.py" << "/p" << "src/a.py";
    QTest::newRow("project with a trailing slash") << "/p/a.py" << "/p/" << "a.py";
    QTest::newRow("dot components") << "/p/src/../a.py" << "/p/./" << "a.py";
    // A file outside the project has no relative path, so its absolute one takes that place.
    QTest::newRow("outside keeps the whole path") << "/elsewhere/a.py" << "/p" << "/elsewhere/a.py";
    // "/project2" begins with "/project" as a string but is no part of that folder, so the
    // comparison has to respect path components.
    QTest::newRow("a sibling with the same prefix") << "/project2/a.py" << "/project" << "/project2/a.py";
    QTest::newRow("percent-decoded") << "/p/my file.py" << "/p" << "my file.py";
}

void TestLocalHistoryStore::relativePaths()
{
    QFETCH(QString, file);
    QFETCH(QString, project);
    QFETCH(QString, relative);
    QCOMPARE(Store::localHistoryRelativePath(QUrl::fromLocalFile(file), QUrl::fromLocalFile(project)), relative);
}

void TestLocalHistoryStore::recordingAndListing()
{
    Fixture fixture;
    const auto store = fixture.makeStore();
    // Listing must not create the folder, or merely looking at a history would leave files behind.
    QCOMPARE(fixture.list(*store), QList<CorvelLocalHistorySnapshot>());  // nothing yet, nothing written
    QVERIFY(!QFile::exists(fixture.root));

    QVERIFY(fixture.record(*store, QStringLiteral("A")));
    QVERIFY(fixture.record(*store, QStringLiteral("B")));
    // The text A comes back after B. It is not stored a second time but moves ahead of B, so three
    // records leave two versions.
    QVERIFY(fixture.record(*store, QStringLiteral("A")));
    const auto listed = fixture.list(*store);
    QCOMPARE(hashes(listed), QStringList({hashOf("A"), hashOf("B")}));
    // A listing carries hash and date but leaves the content unset.
    QVERIFY(!listed.first().content);
    QVERIFY(qAbs(listed.first().savedAt.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    QCOMPARE(fixture.versionFiles(*store).size(), 2);
    QCOMPARE(readAll(fixture.version(*store, hashOf("B"))), QByteArray("B"));

    // The empty text is a version too, named by the hash of nothing.
    QVERIFY(fixture.record(*store, QString()));
    // The null string given above is stored like any empty text: a file of 0 bytes, not a skipped
    // record.
    QVERIFY(QFile::exists(fixture.version(*store, kEmptyHash)));
    QCOMPARE(QFileInfo(fixture.version(*store, kEmptyHash)).size(), 0);
    QCOMPARE(fixture.list(*store).first().contentHash, kEmptyHash);

    // A file outside the project keeps its whole path.
    const QUrl outside = QUrl::fromLocalFile(QStringLiteral("/elsewhere/tool.py"));
    QVERIFY(QCoro::waitFor(store->record(QStringLiteral("x"), outside, fixture.project)));
    const QString outsideFolder = store->historyDirectory(outside, fixture.project)->toLocalFile();
    QVERIFY(outsideFolder.endsWith(Store::sha256Hex("/elsewhere/tool.py") + u'/'));
    // `outsideFolder` still ends with the store's slash, so the file name is appended directly.
    const QJsonObject manifest = QJsonDocument::fromJson(readAll(outsideFolder + "manifest.json")).object();
    QCOMPARE(manifest.value("relativePath").toString(), QStringLiteral("/elsewhere/tool.py"));
}

void TestLocalHistoryStore::sameTextAgainMovesToTheFront()
{
    Fixture fixture;
    const auto store = fixture.makeStore();
    QVERIFY(fixture.record(*store, QStringLiteral("same")));
    // Make the first recording look old.
    QByteArray manifest = readAll(fixture.manifest(*store));
    // The pattern finds the date of the single entry and a date in 2001 replaces it. This ages the
    // manifest entry; the version file is aged on its own below, because recording again has to
    // renew both.
    manifest.replace(QRegularExpression(QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ")).match(QString::fromUtf8(manifest)).captured().toUtf8(),
                     "2001-01-01T00:00:00Z");
    QVERIFY(writeFile(fixture.manifest(*store), manifest));
    QVERIFY(age(fixture.version(*store, hashOf("same")), 30 * kDay));

    QVERIFY(fixture.record(*store, QStringLiteral("same")));
    const auto listed = fixture.list(*store);
    // The old entry is replaced, not joined by a second one with the same hash.
    QCOMPARE(listed.size(), 1);
    QVERIFY(listed.first().savedAt.date().year() > 2001);
    QCOMPARE(fixture.versionFiles(*store).size(), 1);
    // The file's own date is renewed too, although its content is unchanged. Trimming by age goes
    // by that date and would otherwise remove a version that was just saved.
    QVERIFY(secondsSinceModified(fixture.version(*store, hashOf("same"))) < 60);
}

void TestLocalHistoryStore::keepsFiftyVersions()
{
    Fixture fixture;
    const auto store = fixture.makeStore();
    // One more than the fifty that are kept. These records can fall within the same second, and
    // the manifest's dates have no fractions, so the order cannot rest on the dates alone.
    for (int i = 1; i <= 51; ++i) {
        QVERIFY(fixture.record(*store, QStringLiteral("text %1").arg(i)));
    }
    const auto listed = fixture.list(*store);
    QCOMPARE(listed.size(), 50);
    QCOMPARE(listed.first().contentHash, hashOf(QStringLiteral("text 51")));
    QCOMPARE(listed.last().contentHash, hashOf(QStringLiteral("text 2")));
    // The dropped entry takes its file along; otherwise files that no manifest lists would pile
    // up.
    QVERIFY(!QFile::exists(fixture.version(*store, hashOf(QStringLiteral("text 1")))));
    QCOMPARE(fixture.versionFiles(*store).size(), 50);
}

void TestLocalHistoryStore::sizeLimit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("recorded");

    // 2 * 1024 * 1024 = 2,097,152 bytes, at one byte for each letter. The limit itself is still
    // allowed.
    QTest::newRow("exactly 2 MiB") << QString(2097152, u'a') << true;
    QTest::newRow("one byte more") << QString(2097153, u'a') << false;
    // Three bytes a character: far fewer characters are over the limit.
    QTest::newRow("699,050 euro signs") << QString(699050, QChar(0x20AC)) << true;
    // 699,051 * 3 = 2,097,153 bytes, one over the limit, while the row above comes to 2,097,150.
    // Counting characters instead of bytes would accept both.
    QTest::newRow("699,051 euro signs") << QString(699051, QChar(0x20AC)) << false;
}

void TestLocalHistoryStore::sizeLimit()
{
    QFETCH(QString, text);
    QFETCH(bool, recorded);

    Fixture fixture;
    const auto store = fixture.makeStore();
    QVERIFY(fixture.record(*store, text));  // never an error
    QCOMPARE(fixture.list(*store).size(), recorded ? 1 : 0);
    // A text over the limit is left out before anything is created, so not even the root folder
    // appears.
    QCOMPARE(QFile::exists(fixture.root), recorded);
    // A skipped text does not count towards trimming.
    QCOMPARE(store->recordsUntilPrune(), recorded ? Store::pruningInterval - 1 : 0);
}

void TestLocalHistoryStore::manifestForm()
{
    Fixture fixture;
    const auto store = fixture.makeStore();
    QVERIFY(fixture.record(*store, QStringLiteral("v1")));
    const QString text = QString::fromUtf8(readAll(fixture.manifest(*store)));
    // Slashes escaped, keys sorted, dates in whole seconds with Z.
    QVERIFY2(text.contains(QStringLiteral("\"src\\/main.py\"")), qPrintable(text));
    QVERIFY(text.indexOf("relativePath") < text.indexOf("snapshots"));
    QVERIFY(text.indexOf("contentHash") < text.indexOf("savedAt"));
    // The expected form has no fraction of a second. Reading is as strict: a manifest date with
    // ".250Z" makes the whole manifest unreadable.
    QVERIFY(QRegularExpression(QStringLiteral("\"savedAt\": \"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\"")).match(text).hasMatch());
    // Reading the JSON undoes the escaping, so "src\/main.py" comes back as the plain path.
    QCOMPARE(fixture.manifestJson(*store).value("relativePath").toString(), QStringLiteral("src/main.py"));
}

void TestLocalHistoryStore::listingWithoutManifestWritesNothing()
{
    Fixture fixture;
    const auto store = fixture.makeStore();
    const QString older = hashOf("older"), newer = hashOf("newer");
    // The planted files hold zeros and not the texts their names are hashes of, so the list is
    // rebuilt from names and dates without checking the content.
    QVERIFY(plant(fixture.version(*store, older), 5, 3 * kDay));
    QVERIFY(plant(fixture.version(*store, newer), 5, 1 * kDay));

    // A missing manifest means an empty history, even with version files present, and the listing
    // does not write a manifest for them.
    QCOMPARE(fixture.list(*store).size(), 0);
    QVERIFY(!QFile::exists(fixture.manifest(*store)));

    // The next record rebuilds the list from the files, newest first.
    QVERIFY(fixture.record(*store, QStringLiteral("now")));
    // The new text comes first, then the planted files by age: one day, then three.
    QCOMPARE(hashes(fixture.list(*store)), QStringList({hashOf("now"), newer, older}));
}

void TestLocalHistoryStore::unreadableManifestIsRebuilt_data()
{
    QTest::addColumn<QByteArray>("manifest");

    // A well-formed entry for "b". In the "no relativePath" row it shows that one missing key
    // spoils the manifest even when its entries are good.
    const QByteArray valid = "{\"contentHash\": \"" + hashOf("b").toLatin1() + "\", \"savedAt\": \"2024-05-01T10:00:00Z\"}";
    QTest::newRow("malformed JSON") << QByteArray("{\"relativePath\": ");
    QTest::newRow("no snapshots key") << QByteArray("{\"relativePath\": \"src/main.py\"}");
    QTest::newRow("no relativePath") << QByteArray("{\"snapshots\": [" + valid + "]}");
    // The remaining rows have both keys and one bad value each. A single bad entry is enough to
    // discard the manifest as a whole.
    QTest::newRow("fractions of a second")
        << QByteArray("{\"relativePath\": \"x\", \"snapshots\": [{\"contentHash\": \"" + hashOf("b").toLatin1() +
                      "\", \"savedAt\": \"2024-05-01T10:00:00.250Z\"}]}");
    QTest::newRow("a date that is no date")
        << QByteArray("{\"relativePath\": \"x\", \"snapshots\": [{\"contentHash\": \"" + hashOf("b").toLatin1() +
                      "\", \"savedAt\": \"yesterday\"}]}");
    QTest::newRow("a hash that is not 64 hex digits")
        << QByteArray("{\"relativePath\": \"x\", \"snapshots\": [{\"contentHash\": \"abc\", \"savedAt\": \"2024-05-01T10:00:00Z\"}]}");
    // Hashes become file names, so a hash with path parts would lead out of the history folder.
    QTest::newRow("a hash that is a path")
        << QByteArray("{\"relativePath\": \"x\", \"snapshots\": [{\"contentHash\": \"../../elsewhere\", \"savedAt\": \"2024-05-01T10:00:00Z\"}]}");
}

void TestLocalHistoryStore::unreadableManifestIsRebuilt()
{
    QFETCH(QByteArray, manifest);

    Fixture fixture;
    const auto store = fixture.makeStore();
    // "a" is two days old and "b" one. The planted manifests mention "b" at most, so getting both
    // back in this order shows that the list came from the files.
    QVERIFY(plant(fixture.version(*store, hashOf("a")), 1, 2 * kDay));
    QVERIFY(plant(fixture.version(*store, hashOf("b")), 1, 1 * kDay));
    QVERIFY(writeFile(fixture.manifest(*store), manifest));

    const auto listed = fixture.list(*store);
    QCOMPARE(hashes(listed), QStringList({hashOf("b"), hashOf("a")}));  // by modification date
    // Unlike a missing manifest, an unreadable one is replaced during the listing itself. The path
    // is the real one and not the "x" that some rows planted.
    const QJsonObject written = fixture.manifestJson(*store);
    QCOMPARE(written.value("relativePath").toString(), QStringLiteral("src/main.py"));
    QCOMPARE(written.value("snapshots").toArray().size(), 2);
}

void TestLocalHistoryStore::hashThatNamesAnotherFileIsNeverRemoved()
{
    // A manifest whose fiftieth entry names a file outside the history
    // folder: recording a 51st text would drop that entry and remove its file.
    Fixture fixture;
    const auto store = fixture.makeStore();
    // The victim lies one level above the file's history folder, so "../victim" with ".snapshot"
    // added leads exactly to it.
    const QString victim = QFileInfo(fixture.folder(*store)).path() + QStringLiteral("/victim.snapshot");
    QVERIFY(writeFile(victim, "keep me"));
    QJsonArray entries;
    // Forty-nine proper entries, so that the one added below is the fiftieth and, being an hour
    // older, also the last by date.
    for (int i = 0; i < 49; ++i) {
        entries.append(QJsonObject{{"contentHash", hashOf(QString::number(i))}, {"savedAt", "2024-05-01T10:00:00Z"}});
    }
    entries.append(QJsonObject{{"contentHash", "../victim"}, {"savedAt", "2024-05-01T09:00:00Z"}});
    QVERIFY(writeFile(fixture.manifest(*store), QJsonDocument(QJsonObject{{"relativePath", "src/main.py"}, {"snapshots", entries}}).toJson()));

    QVERIFY(fixture.record(*store, QStringLiteral("new text")));
    QCOMPARE(readAll(victim), QByteArray("keep me"));
    // The bad hash makes the whole manifest unreadable and the list is rebuilt from files. None of
    // the 49 proper entries has a file, so just the new text remains.
    QCOMPARE(hashes(fixture.list(*store)), QStringList({hashOf("new text")}));
}

void TestLocalHistoryStore::vanishedVersionsAreDropped()
{
    Fixture fixture;
    const auto store = fixture.makeStore();
    for (const QString& text : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
        QVERIFY(fixture.record(*store, text));
    }
    // Removed without the store's knowledge, so the manifest still lists B until the next listing.
    QVERIFY(QFile::remove(fixture.version(*store, hashOf("B"))));
    QCOMPARE(hashes(fixture.list(*store)), QStringList({hashOf("C"), hashOf("A")}));
    // Listing does not just leave B out of its answer; it also writes the shortened list back.
    QCOMPARE(fixture.manifestJson(*store).value("snapshots").toArray().size(), 2);
}

void TestLocalHistoryStore::pruneByAge()
{
    Fixture fixture;
    // A version recorded long ago in another project, and one about to be recorded again.
    const QString expired = fixture.root + "/otherproject/otherfile/" + hashOf("old") + ".snapshot";
    const QString otherManifest = fixture.root + "/otherproject/otherfile/manifest.json";
    // 91 days is past the age limit, whereas the versions of 40 and 50 days in pruneBySize are not
    // removed for their age. The file belongs to another project, so trimming has to cover the
    // whole root.
    QVERIFY(plant(expired, 10, 91 * kDay));
    QVERIFY(plant(otherManifest, 10, 400 * kDay));
    {
        const auto earlier = fixture.makeStore();
        QVERIFY(fixture.record(*earlier, QStringLiteral("again")));
        // The version that is about to be recorded again is made just as old as the expired one.
        QVERIFY(age(fixture.version(*earlier, hashOf("again")), 91 * kDay));
    }
    const auto store = fixture.makeStore();  // a new window: its first record trims
    // This record has to renew the file's date before it trims, or it would remove the very
    // version it was asked to keep.
    QVERIFY(fixture.record(*store, QStringLiteral("again")));
    QVERIFY(!QFile::exists(expired));
    QVERIFY(QFile::exists(otherManifest));  // manifests are never removed
    QVERIFY(QFile::exists(fixture.version(*store, hashOf("again"))));
    // Listing the other file drops its expired entry lazily; here it had none.
}

void TestLocalHistoryStore::pruneBySize()
{
    Fixture fixture;
    const QString others = fixture.root + "/otherproject/otherfile/";
    qint64 recordedBytes = 0;
    {
        // Learn the size of what one record of the empty text leaves: its manifest.
        const auto probe = fixture.makeStore();
        QVERIFY(fixture.record(*probe, QString()));
        // An empty text leaves a version file of 0 bytes, so the manifest is all that this record
        // adds. Recording it again replaces the entry with one of equal length, and the size stays
        // the same.
        recordedBytes = QFileInfo(fixture.manifest(*probe)).size();
    }
    const qint64 limit = Store::maximumHistoryBytes;
    const qint64 oldest = 10 * 1024 * 1024;
    QVERIFY(plant(others + hashOf("oldest") + ".snapshot", oldest, 50 * kDay));
    // The sizes add up to the limit exactly: 10 MiB for the oldest, this remainder, and the
    // manifest's bytes.
    QVERIFY(plant(others + hashOf("middle") + ".snapshot", limit - oldest - recordedBytes, 40 * kDay));

    // Exactly at the limit: nothing goes.
    {
        // Trimming happens on a store's first record, so each step uses a new store; the probe has
        // 19 records to go before it would trim again.
        const auto store = fixture.makeStore();
        QVERIFY(fixture.record(*store, QString()));
    }
    QVERIFY(QFile::exists(others + hashOf("oldest") + ".snapshot"));

    // One byte over: the oldest version goes, the newer stays.
    QVERIFY(plant(others + "notes.txt", 1, 0));
    {
        const auto store = fixture.makeStore();
        QVERIFY(fixture.record(*store, QString()));
    }
    // The one byte of notes.txt counts towards the total although it is no version. Removing the
    // oldest 10 MiB brings the total back under the limit, so trimming stops before the middle
    // one.
    QVERIFY(!QFile::exists(others + hashOf("oldest") + ".snapshot"));
    QVERIFY(QFile::exists(others + hashOf("middle") + ".snapshot"));
    QVERIFY(QFile::exists(others + "notes.txt"));
}

void TestLocalHistoryStore::pruneCountdown()
{
    Fixture fixture;
    const QString expired = fixture.root + "/otherproject/otherfile/" + hashOf("old") + ".snapshot";
    const auto store = fixture.makeStore();
    // Zero means that the next record trims. That record then sets the count to 19, the interval
    // of 20 less itself.
    QCOMPARE(store->recordsUntilPrune(), 0);
    QVERIFY(fixture.record(*store, QStringLiteral("1")));
    QCOMPARE(store->recordsUntilPrune(), 19);

    // Planted after the first trimming, so the file has to stay until the countdown has run out.
    QVERIFY(plant(expired, 1, 100 * kDay));
    // The 19 records from 2 to 20 bring the count from 19 down to 0. If the large texts counted as
    // well, trimming would come about halfway and the expired file would already be gone at the
    // check below.
    for (int i = 2; i <= 20; ++i) {
        QVERIFY(fixture.record(*store, QString::number(i)));
        QVERIFY(fixture.record(*store, QString(3000000, u'x')));  // too large: not counted
    }
    QVERIFY(QFile::exists(expired));
    QCOMPARE(store->recordsUntilPrune(), 0);
    // The 21st record trims, twenty after the first one did, and starts the countdown again.
    QVERIFY(fixture.record(*store, QStringLiteral("21")));
    QVERIFY(!QFile::exists(expired));
    QCOMPARE(store->recordsUntilPrune(), 19);
}

void TestLocalHistoryStore::storesOfAllWindowsTakeTurns()
{
    // Two windows record the same file at once; no version may be lost to
    // one store rewriting the manifest the other has just written.
    Fixture fixture;
    // Two separate objects that have nothing in common here but the root folder, so taking turns
    // cannot depend on state kept in one store.
    const auto first = fixture.makeStore();
    const auto second = fixture.makeStore();
    // A QCoro task starts when its function is called. All 40 records are therefore under way
    // before the first wait, even numbers in the first store and odd ones in the second.
    std::vector<QCoro::Task<tl::expected<void, CorvelError>>> pending;
    for (int i = 0; i < 40; ++i) {
        Store& store = i % 2 ? *second : *first;
        pending.push_back(store.record(QStringLiteral("version %1").arg(i), fixture.file, fixture.project));
    }
    // Taken by reference, as a task can be moved but not copied.
    for (auto& task : pending) {
        QVERIFY(QCoro::waitFor(task));
    }
    // Forty stays below the fifty versions that are kept, so a smaller number would mean a lost
    // version and not a dropped one.
    QCOMPARE(fixture.list(*first).size(), 40);
    // The order of the calls holds across both stores: the last call, made on the second store, is
    // listed first by the other.
    QCOMPARE(fixture.list(*first).first().contentHash, hashOf(QStringLiteral("version 39")));
}

void TestLocalHistoryStore::privateFolderAndFiles()
{
    Fixture fixture;
    const auto store = fixture.makeStore();
    QVERIFY(fixture.record(*store, QStringLiteral("secret")));
    // All three levels are checked: the root, the file's folder and, below, the project's folder
    // in between. With a usual umask of 022 they would come out as 0755 and the files as 0644 if
    // the store did not set the modes itself.
    QCOMPARE(mode(fixture.root), 0700);
    QCOMPARE(mode(fixture.folder(*store)), 0700);
    QCOMPARE(mode(QFileInfo(fixture.folder(*store)).path()), 0700);
    QCOMPARE(mode(fixture.version(*store, hashOf("secret"))), 0600);
    QCOMPARE(mode(fixture.manifest(*store)), 0600);
}

void TestLocalHistoryStore::failuresAreReported()
{
    Fixture fixture;
    // A plain file where the root folder should be makes creating the folder fail whatever rights
    // the user has, so the test does not depend on permissions.
    QVERIFY(writeFile(fixture.root, "not a folder"));
    const auto store = fixture.makeStore();
    const auto recorded = fixture.record(*store, QStringLiteral("text"));
    QVERIFY(!recorded);
    QCOMPARE(recorded.error().domain(), CorvelError::kFileDomain);
    QCOMPARE(store->recordsUntilPrune(), 0);  // a failed record does not count
    // The failed record leaves the obstacle as it was and does not replace it with a folder.
    QCOMPARE(readAll(fixture.root), QByteArray("not a folder"));
    // Called directly and not through Fixture::list(), since the test has to see whether the
    // result is an error.
    const auto listed = QCoro::waitFor(store->snapshots(fixture.file, fixture.project));
    // Recording into this root fails, but listing it succeeds with an empty history.
    QVERIFY(listed);
    QVERIFY(listed->isEmpty());
}

void TestLocalHistoryStore::defaultRoot()
{
    // Built without a URL, so the store picks the root itself.
    const Store store;
    QCOMPARE(store.rootDirectory(),
             QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/corvel/RuvuziRedo/LocalHistory");
    // The data location has to lie inside the sandbox of the test run; otherwise a store with the
    // default root would work on the user's own history.
    QVERIFY(store.rootDirectory()->startsWith(CorvelTest::sandboxRoot()));
}

CORVEL_TEST_CLASS(TestLocalHistoryStore)
#include "tst_local_history_store.moc"
