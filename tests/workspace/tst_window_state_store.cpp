// The per-project window state: window-state.json and its user-defaults mirror.
#include "CorvelTest.h"

#include "CorvelFileWriter.h"
#include "CorvelUserDefaults.h"
#include "CorvelWorkspaceWindowStateStore.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <limits>

using Store = CorvelWorkspaceWindowStateStore;
using Key = Store::Key;

namespace {

// The file as it is once the writer thread has written what was saved.
QByteArray readAll(const QString& path)
{
    // Saves reach the disk on the writer thread, so reading without this wait could find the old
    // bytes or no file at all.
    CorvelFileWriter::waitForPendingWrites();
    QFile file(path);
    // A file that cannot be opened reads as empty, which a caller cannot tell from an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // This writes at once, past the writer thread's queue. Call it before a store has saved
    // anything or after readAll has drained the queue; otherwise a waiting save lands on top of
    // these bytes.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A project folder with a support folder of its own, as the project store names it.
struct ProjectFixture {
    // The order of the members matters: the paths below are initialized from this folder, and
    // stateFile from support. The folder is deleted with the fixture, so declare the fixture
    // before the stores that use it.
    QTemporaryDir dir;
    QUrl project = QUrl::fromLocalFile(dir.filePath(QStringLiteral("Project")) + u'/');
    QString support = dir.filePath(QStringLiteral("support/1234"));
    QString stateFile = support + QStringLiteral("/window-state.json");
    // The lambda holds a pointer to this fixture, so the fixture must stay where it is while a
    // store may call it. The support folder is created only on that call; a test that puts a file
    // there before opening a store has to make the folder itself.
    Store::SupportFolderLocator locator = [this](const QUrl&) -> std::optional<QUrl> {
        QDir().mkpath(support);
        return QUrl::fromLocalFile(support);
    };
};

// Other tests turn this into a newer document by replacing the text "schemaVersion": 1, so that
// spelling, with its single space, has to stay: a replace that finds nothing would leave a valid
// version 1 file.
const QByteArray kValidFile = R"({"booleans": {"aiCollapsed": true}, "numbers": {"aiWidth": 300},
                                 "schemaVersion": 1, "strings": {"leftTopTool": "commit"}})";

}  // namespace

class TestWindowStateStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keyRawValues();
    void keyPrefixHashesTheFolderPath();
    void withoutProjectFolder();
    void withoutSupportFolder();
    void valuesPersistInTheFile();
    void reopenedWhileTheWriteWaitsReadsIt_data();
    void reopenedWhileTheWriteWaitsReadsIt();
    void unusableFilesStartAfresh_data();
    void unusableFilesStartAfresh();
    void damagedFileKeepsWhatReads();
    void newerSchemaFallsBackToDefaultsThenIsReplaced();
    void defaultsWhenNeitherPlaceHasTheKey();
    void setStringWithoutValueRemovesIt();
    void setStringsAppliesAll();
    void unchangedStringsAreNotWrittenAgain_data();
    void unchangedStringsAreNotWrittenAgain();
    void fileListsMembersAndKeysInOrder();
    void numberThatIsNotFiniteIsIgnored_data();
    void numberThatIsNotFiniteIsIgnored();
};

void TestWindowStateStore::keyRawValues()
{
    // The raw value names the key both in the file and in the mirror, so changing one would lose
    // the values already saved under it.
    QCOMPARE(Store::rawValue(Key::activeLeftTool), QStringLiteral("activeLeftTool"));
    QCOMPARE(Store::rawValue(Key::navigationForward), QStringLiteral("navigationForward"));
    QCOMPARE(Store::keyFromRawValue(QStringLiteral("leftSlotSplit")), Key::leftSlotSplit);
    // The lookup is case-sensitive, and an unknown name gives no key.
    QVERIFY(!Store::keyFromRawValue(QStringLiteral("LeftSlotSplit")));
}

void TestWindowStateStore::keyPrefixHashesTheFolderPath()
{
    // Published FNV-1a 64 vectors.
    QCOMPARE(Store::fnv1a64(""), Q_UINT64_C(0xcbf29ce484222325));
    QCOMPARE(Store::fnv1a64("a"), Q_UINT64_C(0xaf63dc4c8601ec8c));
    QCOMPARE(Store::fnv1a64("foobar"), Q_UINT64_C(0x85944171f73967e8));

    CorvelUserDefaults defaults{QString()};
    // Standardized: the folder URL's trailing slash and "." components do not count.
    Store plain(QUrl::fromLocalFile(QStringLiteral("/p/1800")), defaults);
    // Both spellings must give one prefix, or the same project opened through another path would
    // lose its mirrored values.
    Store spelled(QUrl::fromLocalFile(QStringLiteral("/p/./1800/")), defaults);
    // Lower-case hexadecimal without leading zeros (this hash starts with a zero nibble).
    QCOMPARE(plain.keyPrefix(), QStringLiteral("Corvel.Workspace.Window.c812e2dca5e2746."));
    QCOMPARE(spelled.keyPrefix(), plain.keyPrefix());
}

void TestWindowStateStore::withoutProjectFolder()
{
    CorvelUserDefaults defaults{QString()};
    bool asked = false;
    {
        // Without a project there is nothing to locate, so the store must never call this; the
        // flag records it if it does.
        Store store(std::nullopt, defaults, [&](const QUrl&) -> std::optional<QUrl> {
            asked = true;
            return std::nullopt;
        });
        // The prefix is fixed when there is no project folder, so windows without one share their
        // mirrored values.
        QCOMPARE(store.keyPrefix(), QStringLiteral("Corvel.Workspace.Window.6578b674c8c810cf."));
        QVERIFY(!store.stateURL());
        store.setDouble(321.5, Key::leftContentWidth);
        store.setBool(false, Key::leftBottomVisible);
        store.setString(QStringLiteral("tests"), Key::resultsSurface);
        QCOMPARE(store.doubleValue(Key::leftContentWidth, 216), 321.5);
    }
    // Checked after the block has ended, so it covers construction, the setters, the reads and the
    // store's destruction.
    QVERIFY(!asked);
    QCOMPARE(defaults.value(QStringLiteral("Corvel.Workspace.Window.6578b674c8c810cf.leftContentWidth")).toDouble(), 321.5);

    // This store has neither a file nor the first one's memory, so what it reads can come only
    // from the mirror.
    Store later(std::nullopt, defaults);
    QCOMPARE(later.doubleValue(Key::leftContentWidth, 216), 321.5);
    // The default passed is the opposite of the stored value, which shows that a stored false is
    // told apart from a missing one.
    QCOMPARE(later.boolValue(Key::leftBottomVisible, true), false);
    QCOMPARE(later.string(Key::resultsSurface), QStringLiteral("tests"));
}

void TestWindowStateStore::withoutSupportFolder()
{
    // No bookmark, no instance identifier or no folder: values live in
    // memory and in the user defaults.
    CorvelUserDefaults defaults{QString()};
    QTemporaryDir dir;
    Store store(QUrl::fromLocalFile(dir.path()), defaults, [](const QUrl&) { return std::optional<QUrl>(); });
    QVERIFY(!store.stateURL());
    store.setDouble(250, Key::aiWidth);
    QCOMPARE(store.doubleValue(Key::aiWidth, 206), 250.0);
    // Without a support folder the store must not fall back to writing inside the project folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestWindowStateStore::valuesPersistInTheFile()
{
    ProjectFixture fixture;
    {
        CorvelUserDefaults defaults{QString()};
        Store store(fixture.project, defaults, fixture.locator);
        QCOMPARE(store.stateURL(), QUrl::fromLocalFile(fixture.stateFile));
        QVERIFY(!QFile::exists(fixture.stateFile));  // nothing is written while loading
        store.setBool(true, Key::aiCollapsed);
        // The value differs from the default of 190 used below only in its fraction, so both a
        // lost fraction and a missing value would show.
        store.setDouble(190.25, Key::bottomHeight);
        store.setString(QStringLiteral("project"), Key::leftTopTool);
    }
    // Another process's defaults (none of the mirror): the file alone holds the values.
    CorvelUserDefaults fresh{QString()};
    // Nothing here waits for the first store's save explicitly; opening the project again has to
    // see it all the same.
    Store reopened(fixture.project, fresh, fixture.locator);
    QCOMPARE(reopened.boolValue(Key::aiCollapsed, false), true);
    QCOMPARE(reopened.doubleValue(Key::bottomHeight, 190), 190.25);
    QCOMPARE(reopened.string(Key::leftTopTool), QStringLiteral("project"));
    QCOMPARE(reopened.state().schemaVersion, 1);
}

// A window opened again while the last one's write still waits for the
// disk reads what that write holds at once, the latest of them, whoever gave
// the bytes; the file then holds the same.
void TestWindowStateStore::reopenedWhileTheWriteWaitsReadsIt_data()
{
    QTest::addColumn<QList<double>>("savedWidths");
    QTest::addColumn<QByteArray>("laterBytes");  // given to the writer after the saves; empty for none
    QTest::addColumn<double>("expectedWidth");
    QTest::newRow("saved once") << QList<double>{300} << QByteArray() << 300.0;
    QTest::newRow("saved twice") << QList<double>{300, 320} << QByteArray() << 320.0;
    // The last bytes given to the writer count, not the last value a store saved: the store saves
    // 320, then kValidFile with an aiWidth of 300 follows it, so 300 is expected.
    QTest::newRow("other bytes after the saves") << QList<double>{320} << kValidFile << 300.0;
}

void TestWindowStateStore::reopenedWhileTheWriteWaitsReadsIt()
{
    QFETCH(QList<double>, savedWidths);
    QFETCH(QByteArray, laterBytes);
    QFETCH(double, expectedWidth);
    ProjectFixture fixture;
    CorvelUserDefaults defaults{QString()};
    Store store(fixture.project, defaults, fixture.locator);
    // Another process's defaults (none of the mirror), made first: they
    // read their own file after the writes before them.
    CorvelUserDefaults fresh{QString()};
    // The writer thread is held until the reopened store is read.
    QSemaphore gate;
    // The writer thread clears this while the test thread reads it, hence the atomic.
    std::atomic_bool writerHeld{true};
    // This task blocks the writer, so the writes queued after it cannot reach the disk. The wait
    // gives up after 5000 ms so that the thread is not held for good; writerHeld would then be
    // false and the check below would fail.
    CorvelFileWriter::enqueue([&] {
        gate.tryAcquire(1, 5000);
        writerHeld = false;
    });
    // Each save queues behind the held task. With 300 and then 320, the later one has to win.
    for (const double width : savedWidths) {
        store.setDouble(width, Key::aiWidth);
    }
    if (!laterBytes.isEmpty()) {
        CorvelFileWriter::replaceFile(fixture.stateFile, laterBytes);
    }

    Store reopened(fixture.project, fresh, fixture.locator);
    // Together these two checks prove that the value was read while the write was waiting: the
    // writer had not moved on and there was no file to read.
    QVERIFY(writerHeld);
    QVERIFY(!QFile::exists(fixture.stateFile));
    QCOMPARE(reopened.doubleValue(Key::aiWidth, 206), expectedWidth);
    // The gate has to open before the wait, which would otherwise last until the held task times
    // out.
    gate.release();
    CorvelFileWriter::waitForPendingWrites();
    CorvelUserDefaults later{QString()};
    // A third store, again without the mirror, reads what is now on the disk. Comparing the whole
    // state shows that the waiting bytes and the written ones decode alike.
    QCOMPARE(Store(fixture.project, later, fixture.locator).state(), reopened.state());
}

void TestWindowStateStore::unusableFilesStartAfresh_data()
{
    QTest::addColumn<QByteArray>("contents");
    // True when a copy of the file is expected under a window-state.corrupt name, false when the
    // file is left alone.
    QTest::addColumn<bool>("setAside");

    QTest::newRow("malformed JSON") << QByteArray("{\"booleans\": {") << true;
    // The member is required even if it would be empty. The valid aiCollapsed beside the gap is
    // given up too, as the test expects an empty document.
    QTest::newRow("no numbers member")
        << QByteArray(R"({"booleans": {"aiCollapsed": true}, "schemaVersion": 1, "strings": {}})") << true;
    QTest::newRow("a Boolean of another type")
        << QByteArray(R"({"booleans": {"aiCollapsed": 1}, "numbers": {}, "schemaVersion": 1, "strings": {}})") << true;
    QTest::newRow("a number as text")
        << QByteArray(R"({"booleans": {}, "numbers": {"aiWidth": "300"}, "schemaVersion": 1, "strings": {}})") << true;
    // The version has to be a whole number; 1.5 is not rounded to a version that can be read.
    QTest::newRow("a fractional schema version")
        << QByteArray(R"({"booleans": {}, "numbers": {}, "schemaVersion": 1.5, "strings": {}})") << true;
    QTest::newRow("strings is an array")
        << QByteArray(R"({"booleans": {}, "numbers": {}, "schemaVersion": 1, "strings": []})") << true;
    QTest::newRow("an array at the top") << QByteArray("[]") << true;
    // This one is well formed, only newer, so it is ignored but not treated as damaged.
    QTest::newRow("schema version 2")
        << QByteArray(kValidFile).replace("\"schemaVersion\": 1", "\"schemaVersion\": 2") << false;
}

// Nothing of these reads; a file that does not decode is set aside (the
// copy holds it as it was), a newer one stays until the first save.
void TestWindowStateStore::unusableFilesStartAfresh()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, setAside);
    ProjectFixture fixture;
    QDir().mkpath(fixture.support);
    QVERIFY(writeFile(fixture.stateFile, contents));

    CorvelUserDefaults defaults{QString()};
    Store store(fixture.project, defaults, fixture.locator);
    // The state equals a newly made document, as if there had been no file.
    QCOMPARE(store.state(), Store::StateDocument());
    QCOMPARE(store.boolValue(Key::aiCollapsed, false), false);
    // The folder is listed without waiting for the writer, so the copy has to exist by the time
    // the constructor returns.
    const QStringList copies = QDir(fixture.support).entryList({QStringLiteral("window-state.corrupt-*.json")}, QDir::Files);
    if (!setAside) {
        QVERIFY(copies.isEmpty());
        // readAll drains the queue first, so a write queued while loading would show up as changed
        // bytes.
        QCOMPARE(readAll(fixture.stateFile), contents);
        return;
    }
    QCOMPARE(copies.size(), 1);
    QCOMPARE(readAll(QDir(fixture.support).filePath(copies.first())), contents);
}

// One damaged value no longer costs the others: they are kept and written
// back, and the file as it was is set aside.
void TestWindowStateStore::damagedFileKeepsWhatReads()
{
    ProjectFixture fixture;
    QDir().mkpath(fixture.support);
    // Two kinds of damage in one file: rightCollapsed has text where a Boolean belongs, and the
    // data breaks off inside the value of leftTopTool, leaving the string and the objects open.
    const QByteArray damaged =
        R"({"booleans": {"aiCollapsed": true, "rightCollapsed": "no"}, "numbers": {"aiWidth": 300}, "schemaVersion": 1, "strings": {"leftTopTool": "comm)";
    QVERIFY(writeFile(fixture.stateFile, damaged));
    CorvelUserDefaults defaults{QString()};
    Store store(fixture.project, defaults, fixture.locator);
    QCOMPARE(store.boolValue(Key::aiCollapsed, false), true);
    QCOMPARE(store.doubleValue(Key::aiWidth, 0), 300.0);
    // The damaged value is dropped, not read as false, so the default of true comes back.
    QCOMPARE(store.boolValue(Key::rightCollapsed, true), true);
    // No setter was called, so the file that decodes here was written by loading alone. With no
    // damage to repair, as in valuesPersistInTheFile, loading writes nothing.
    const auto written = Store::StateDocument::fromFileData(readAll(fixture.stateFile));
    QVERIFY(written);
    // Only the readable Boolean is written back; rightCollapsed leaves the file altogether.
    QCOMPARE(written->booleans, (QMap<QString, bool>{{QStringLiteral("aiCollapsed"), true}}));
    const QStringList copies = QDir(fixture.support).entryList({QStringLiteral("window-state.corrupt-*.json")}, QDir::Files);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(readAll(QDir(fixture.support).filePath(copies.first())), damaged);
}

void TestWindowStateStore::newerSchemaFallsBackToDefaultsThenIsReplaced()
{
    ProjectFixture fixture;
    QDir().mkpath(fixture.support);
    QVERIFY(writeFile(fixture.stateFile, QByteArray(kValidFile).replace("\"schemaVersion\": 1", "\"schemaVersion\": 2")));

    CorvelUserDefaults defaults{QString()};
    // This store only supplies the key prefix, which depends on the project folder. It gets no
    // locator, so it does not touch the prepared file.
    Store probe(fixture.project, defaults);
    defaults.setValue(probe.keyPrefix() + QStringLiteral("resultsCollapsed"), true);

    Store store(fixture.project, defaults, fixture.locator);
    // The version 2 file has no resultsCollapsed that could count, so the true comes from the
    // mirror.
    QCOMPARE(store.boolValue(Key::resultsCollapsed, false), true);
    QCOMPARE(store.boolValue(Key::aiCollapsed, false), false);  // the file's value is ignored

    // The first save replaces the newer file with a version 1 document that holds just this
    // number. Neither the old file's aiCollapsed nor the mirrored resultsCollapsed is copied into
    // it, as the empty Booleans below show.
    store.setDouble(12, Key::leftSlotSplit);
    const auto written = Store::StateDocument::fromJson(QJsonDocument::fromJson(readAll(fixture.stateFile)).object());
    QVERIFY(written);
    QCOMPARE(written->schemaVersion, 1);
    QCOMPARE(written->numbers, (QMap<QString, double>{{QStringLiteral("leftSlotSplit"), 12}}));
    QVERIFY(written->booleans.isEmpty());
}

void TestWindowStateStore::defaultsWhenNeitherPlaceHasTheKey()
{
    CorvelUserDefaults defaults{QString()};
    Store store(QUrl::fromLocalFile(QStringLiteral("/nowhere/project")), defaults);
    // A missing Boolean is not read as false: the caller's default wins.
    QCOMPARE(store.boolValue(Key::leftContentVisible, true), true);
    QCOMPARE(store.doubleValue(Key::leftContentWidth, 216), 216.0);
    QVERIFY(!store.string(Key::selectedRightTool));

    // The document wins over the mirror.
    defaults.setValue(store.keyPrefix() + QStringLiteral("aiWidth"), 100.0);
    // The mirror was changed after the store was built and is still seen, so it is consulted on
    // each read and not copied at the start.
    QCOMPARE(store.doubleValue(Key::aiWidth, 206), 100.0);
    store.setDouble(180, Key::aiWidth);
    // The save has put 180 in the mirror as well. Setting it back to 100 makes the two places
    // differ; without that, the next check would pass whichever was read.
    defaults.setValue(store.keyPrefix() + QStringLiteral("aiWidth"), 100.0);
    QCOMPARE(store.doubleValue(Key::aiWidth, 206), 180.0);
}

void TestWindowStateStore::setStringWithoutValueRemovesIt()
{
    ProjectFixture fixture;
    CorvelUserDefaults defaults{QString()};
    Store store(fixture.project, defaults, fixture.locator);
    store.setString(QStringLiteral("assistant"), Key::selectedRightTool);
    const QString mirrored = store.keyPrefix() + QStringLiteral("selectedRightTool");
    QCOMPARE(defaults.string(mirrored), QStringLiteral("assistant"));

    // The value has to go from both places: if it stayed in the mirror, the next read would fall
    // back to it and bring the removed value back.
    store.setString(std::nullopt, Key::selectedRightTool);
    QVERIFY(!store.string(Key::selectedRightTool));
    QVERIFY(!defaults.contains(mirrored));
    const QJsonObject file = QJsonDocument::fromJson(readAll(fixture.stateFile)).object();
    QCOMPARE(file.value(QStringLiteral("strings")).toObject(), QJsonObject());
}

void TestWindowStateStore::setStringsAppliesAll()
{
    ProjectFixture fixture;
    CorvelUserDefaults defaults{QString()};
    Store store(fixture.project, defaults, fixture.locator);
    // Gives the empty value in the next call something to remove.
    store.setString(QStringLiteral("old"), Key::navigationForward);
    // One call can set some keys and remove others.
    store.setStrings({{Key::recentFiles, QStringLiteral("[]")},
                      {Key::navigationBack, QStringLiteral("[{\"column\":1,\"line\":3,\"relativePath\":\"a.py\"}]")},
                      {Key::navigationForward, std::nullopt}});
    const QJsonObject strings =
        QJsonDocument::fromJson(readAll(fixture.stateFile)).object().value(QStringLiteral("strings")).toObject();
    // QJsonObject lists its keys sorted, so the order here does not depend on the order of the
    // saves.
    QCOMPARE(strings.keys(), QStringList({"navigationBack", "recentFiles"}));
    QVERIFY(!defaults.contains(store.keyPrefix() + QStringLiteral("navigationForward")));
    QCOMPARE(defaults.string(store.keyPrefix() + QStringLiteral("recentFiles")), QStringLiteral("[]"));
}

// A jump sets the history again, mostly as it was: the same values leave
// the file alone (a stand-in put there shows whether it was written), while
// the mirror still takes them; any changed value writes the whole document.
void TestWindowStateStore::unchangedStringsAreNotWrittenAgain_data()
{
    using Values = std::map<Key, std::optional<QString>>;
    // Chooses the setter: setStrings with the whole map when true, setString with its single entry
    // when false.
    QTest::addColumn<bool>("several");
    QTest::addColumn<Values>("values");
    QTest::addColumn<bool>("written");
    // navigationForward is never set before this, so removing it changes nothing and must not
    // count as a change.
    const Values first{{Key::recentFiles, QStringLiteral("[\"a.py\"]")}, {Key::navigationForward, std::nullopt}};
    QTest::newRow("the same values") << true << first << false;
    QTest::newRow("the same value alone") << false << Values{{Key::recentFiles, QStringLiteral("[\"a.py\"]")}} << false;
    QTest::newRow("one value changed") << true
                                       << Values{{Key::recentFiles, QStringLiteral("[\"a.py\"]")},
                                                 {Key::navigationForward, QStringLiteral("[]")}}
                                       << true;
    // Removing a value that is there is a change, unlike removing one that is missing.
    QTest::newRow("a value removed") << true << Values{{Key::recentFiles, std::nullopt}} << true;
    QTest::newRow("a changed value alone") << false << Values{{Key::recentFiles, QStringLiteral("[]")}} << true;
}

void TestWindowStateStore::unchangedStringsAreNotWrittenAgain()
{
    using Values = std::map<Key, std::optional<QString>>;
    QFETCH(bool, several);
    QFETCH(Values, values);
    QFETCH(bool, written);
    ProjectFixture fixture;
    CorvelUserDefaults defaults{QString()};
    Store store(fixture.project, defaults, fixture.locator);
    store.setStrings({{Key::recentFiles, QStringLiteral("[\"a.py\"]")}, {Key::navigationForward, std::nullopt}});
    // This also waits for the first save to land. If it were still queued, it would overwrite the
    // bytes put in the file next and look like a second write.
    QVERIFY(!readAll(fixture.stateFile).isEmpty());
    const QByteArray standIn = "stand-in";
    QVERIFY(writeFile(fixture.stateFile, standIn));
    const QString mirrored = store.keyPrefix() + QStringLiteral("recentFiles");
    // With the mirrored value gone, finding it again below shows that the setter wrote the mirror
    // even when it left the file alone.
    defaults.remove(mirrored);

    if (several) {
        store.setStrings(values);
    } else {
        // setString takes the value first and the key second, the reverse of the map's entry.
        store.setString(values.begin()->second, values.begin()->first);
    }
    const QByteArray after = readAll(fixture.stateFile);
    QCOMPARE(after != standIn, written);
    // In the row that removes the value, both sides are empty.
    QCOMPARE(defaults.string(mirrored), store.string(Key::recentFiles));
    if (written) {
        const auto document = Store::StateDocument::fromFileData(after);
        QVERIFY(document);
        // A removed key gives a null string from the map and from value_or, so the one comparison
        // also serves that row.
        QCOMPARE(document->strings.value(QStringLiteral("recentFiles")), store.string(Key::recentFiles).value_or(QString()));
    }
}

void TestWindowStateStore::fileListsMembersAndKeysInOrder()
{
    ProjectFixture fixture;
    CorvelUserDefaults defaults{QString()};
    Store store(fixture.project, defaults, fixture.locator);
    // The values are saved out of alphabetical order on purpose, for example leftContentWidth
    // before bottomHeight, so a file that kept the order of the saves would fail.
    store.setDouble(206, Key::aiWidth);
    store.setDouble(216, Key::leftContentWidth);
    store.setDouble(190, Key::bottomHeight);
    store.setBool(false, Key::resultsCollapsed);
    store.setBool(true, Key::aiCollapsed);
    store.setString(QStringLiteral("tests"), Key::resultsSurface);
    store.setString(QStringLiteral("bookmarks"), Key::leftBottomTool);

    const QByteArray text = readAll(fixture.stateFile);
    // Passes when each name is found further on than the one before it. A missing name gives -1,
    // which is never greater than last, so it fails too, even as the first name.
    auto inOrder = [&](const QList<QByteArray>& names) {
        qsizetype last = -1;
        for (const QByteArray& name : names) {
            // With its quotes the name matches only as a whole, not as part of a longer key.
            const qsizetype at = text.indexOf("\"" + name + "\"");
            if (at <= last) {
                return false;
            }
            last = at;
        }
        return true;
    };
    // The members are sorted, and so are the keys inside each. The file's text is the failure
    // message, so a wrong order can be read from the test log.
    QVERIFY2(inOrder({"booleans", "aiCollapsed", "resultsCollapsed", "numbers", "aiWidth", "bottomHeight",
                      "leftContentWidth", "schemaVersion", "strings", "leftBottomTool", "resultsSurface"}),
             text.constData());
    QVERIFY(text.contains('\n'));  // pretty-printed
    // Never-used keys never appear.
    QVERIFY(!text.contains("activeLeftTool"));
}

void TestWindowStateStore::numberThatIsNotFiniteIsIgnored_data()
{
    QTest::addColumn<double>("value");
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity();
}

void TestWindowStateStore::numberThatIsNotFiniteIsIgnored()
{
    QFETCH(double, value);
    ProjectFixture fixture;
    CorvelUserDefaults defaults{QString()};
    Store store(fixture.project, defaults, fixture.locator);
    store.setDouble(300, Key::aiWidth);
    // A finite value comes first, so the test can tell an ignored value from one that removes or
    // resets the key.
    store.setDouble(250, Key::leftSlotSplit);
    const QByteArray before = readAll(fixture.stateFile);

    // JSON has no form for NaN or the infinities, so such a value must not get into the document.
    store.setDouble(value, Key::leftSlotSplit);
    QCOMPARE(readAll(fixture.stateFile), before);
    // Among others, only the finite ones are kept.
    store.setDoubles({{Key::leftSlotSplit, value}, {Key::bottomHeight, 300}});
    QCOMPARE(store.doubleValue(Key::bottomHeight, 190), 300.0);
    // Nothing in this call can be kept; it must leave the 300 just saved for bottomHeight in
    // place.
    store.setDoubles({{Key::leftSlotSplit, value}});
    QVERIFY(readAll(fixture.stateFile).contains("\"bottomHeight\": 300"));
    // The last finite value stays: 250, not the default of 240.
    QCOMPARE(store.doubleValue(Key::leftSlotSplit, 240), 250.0);
    // The mirror refuses the value as well, or a store that has to rely on the defaults would read
    // it.
    QCOMPARE(defaults.value(store.keyPrefix() + QStringLiteral("leftSlotSplit")).toDouble(), 250.0);

    // Later writes of the window still reach the file.
    store.setDouble(320, Key::aiWidth);
    store.setBool(true, Key::resultsCollapsed);
    store.setString(QStringLiteral("tests"), Key::resultsSurface);
    CorvelUserDefaults fresh{QString()};
    // With defaults that lack the mirror, these values can come only from what the store saved for
    // its file.
    Store reopened(fixture.project, fresh, fixture.locator);
    QCOMPARE(reopened.doubleValue(Key::aiWidth, 206), 320.0);
    QCOMPARE(reopened.doubleValue(Key::leftSlotSplit, 240), 250.0);
    QCOMPARE(reopened.boolValue(Key::resultsCollapsed, false), true);
    QCOMPARE(reopened.string(Key::resultsSurface), QStringLiteral("tests"));
}

// The class is declared in a source file, so the moc output has to be included here, after the
// class it describes; without it the meta-object code that Q_OBJECT declares would be undefined at
// link time.
CORVEL_TEST_CLASS(TestWindowStateStore)
#include "tst_window_state_store.moc"
