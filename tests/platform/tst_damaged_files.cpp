// Stored files that do not decode: what still reads of them, the copy set
// aside before anything is written in their place, and the one notice.
#include "CorvelDamagedFile.h"
#include "CorvelTest.h"
#include "CorvelUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// One list for the whole run, filled by the presenter and emptied by init() before each test.
// Being a static inside the function, it exists from the first call on.
QList<CorvelDamagedFile::Notice>& told()
{
    static QList<CorvelDamagedFile::Notice> notices;
    return notices;
}

// Gives bare names, not paths, so callers join them to the folder again before opening one.
QStringList asideCopies(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.corrupt-*")}, QDir::Files);
}

// A file that cannot be opened reads as empty, so a comparison with expected bytes fails there
// instead of stopping the run.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// WriteOnly cuts the file to nothing first, so a shorter text leaves no tail of the longer one.
// The file is closed when the function returns.
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

// Checks the salvage on bytes alone first, then through a store opened on a cut file, then the
// notices by themselves. The tests learn of notices through told().
class TestDamagedFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Adds to the list instead of replacing it, so a notice given twice shows as a size of 2.
        CorvelDamagedFile::setPresenter([](const QList<CorvelDamagedFile::Notice>& notices) { told() += notices; });
    }
    void init()
    {
        // Notices still queued from the test before are delivered first and then thrown away.
        // Clearing before processing would leave them in the next test's list.
        QCoreApplication::processEvents();
        told().clear();
    }

    // Every member complete before the damage is kept, nested ones too.
    void salvage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("kept");  // the object kept, compact; empty: nothing
        QTest::addColumn<bool>("damaged");
        QTest::newRow("whole") << QByteArray("{\"a\":1,\"b\":[true]}") << QByteArray("{\"a\":1,\"b\":[true]}") << false;
        QTest::newRow("cut in a string") << QByteArray("{\"a\":1,\"b\":\"tex") << QByteArray("{\"a\":1}") << true;
        QTest::newRow("cut after a key") << QByteArray("{\"a\":\"x\", \"b\":") << QByteArray("{\"a\":\"x\"}") << true;
        // The digits 12 could be the start of 123, so a number with nothing after it does not
        // count as complete, and "n" is dropped.
        QTest::newRow("cut in a number") << QByteArray("{\"a\":\"x\",\"n\":12") << QByteArray("{\"a\":\"x\"}") << true;
        QTest::newRow("cut in a nested list")
            << QByteArray("{\"recent\":[\"/p/a\",\"/p/b\",\"/p/c") << QByteArray("{\"recent\":[\"/p/a\",\"/p/b\"]}") << true;
        // "y" was closed before the cut and stays, "w" stops at "tr" and goes, and the object "a"
        // around them is closed for what it already holds.
        QTest::newRow("cut in a nested object")
            << QByteArray("{\"a\":{\"x\":1,\"y\":{\"z\":2},\"w\":tr") << QByteArray("{\"a\":{\"x\":1,\"y\":{\"z\":2}}}") << true;
        QTest::newRow("garbage part way")
            << QByteArray("{\"a\":1,\"b\":2,\x01\x02garbage}") << QByteArray("{\"a\":1,\"b\":2}") << true;
        QTest::newRow("an escape before the cut")
            << QByteArray("{\"q\":\"say \\\"hi\\\"\",\"r\":\"\\u00e4\",\"s\":\"\\")
            << QByteArray("{\"q\":\"say \\\"hi\\\"\",\"r\":\"\xc3\xa4\"}") << true;
        QTest::newRow("a list, not an object") << QByteArray("[1,2]") << QByteArray() << true;
        // The length is given because a literal that starts with a NUL would otherwise make an
        // empty array.
        QTest::newRow("nothing that begins an object") << QByteArray("\x00\x00\x00", 3) << QByteArray() << true;
    }
    void salvage()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, kept);
        QFETCH(bool, damaged);
        // Starts as the opposite of what is expected, so a call that leaves the flag untouched
        // fails the comparison.
        bool wasDamaged = !damaged;
        const std::optional<QJsonObject> object = CorvelDamagedFile::salvageObject(bytes, &wasDamaged);
        QCOMPARE(wasDamaged, damaged);
        if (kept.isEmpty()) {
            QVERIFY(!object);
            return;
        }
        QVERIFY(object);
        // Both sides pass through Qt's compact writer, so spacing, key order and the spelling of
        // an escape make no difference, only the values.
        QCOMPARE(QJsonDocument(*object).toJson(QJsonDocument::Compact), QJsonDocument::fromJson(kept).toJson(QJsonDocument::Compact));
    }

    // defaults.json cut in half: the keys before the cut (the recent
    // projects among them) survive, the file as it was is kept aside 0600,
    // the kept values are written back, and the user is told once.
    void userDefaultsCutShort()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        {
            CorvelUserDefaults defaults(path);
            // Two digits with a leading zero make Key00 to Key42 sort as they count.
            // "Corvel.AllRecentProjects" sorts ahead of them all, so in a file written in key
            // order it lies well before the cut.
            for (int i = 0; i < 43; ++i)
                defaults.setValue(QStringLiteral("Corvel.Key%1").arg(i, 2, 10, QLatin1Char('0')), i);
            defaults.setValue(QStringLiteral("Corvel.AllRecentProjects"), QStringList{QStringLiteral("/home/u/a")});
            // Writes happen off this thread; without the wait the file read below could be absent
            // or hold an earlier state.
            CorvelUserDefaults::waitForPendingWrites();
        }
        const QByteArray whole = readAll(path);
        QVERIFY(writeAll(path, whole.left(whole.size() / 2)));

        CorvelUserDefaults damaged(path);
        QVERIFY(damaged.recoveredFromDamage());
        QCOMPARE(damaged.stringArray(QStringLiteral("Corvel.AllRecentProjects")), QStringList{QStringLiteral("/home/u/a")});
        QVERIFY2(damaged.keys().size() > 15, qPrintable(damaged.keys().join(u',')));
        QCOMPARE(damaged.value(QStringLiteral("Corvel.Key03")).toInt(), 3);
        const QStringList copies = asideCopies(dir.path());
        QCOMPARE(copies.size(), 1);
        QVERIFY(copies.first().startsWith(QStringLiteral("defaults.corrupt-")));
        // The copy must hold the cut bytes exactly, not the values salvaged from them.
        QCOMPARE(readAll(dir.filePath(copies.first())), whole.left(whole.size() / 2));
        struct stat info{};
        QCOMPARE(::stat(QFile::encodeName(dir.filePath(copies.first())).constData(), &info), 0);
        // The mask drops the file type bits, and the u suffix matches the unsigned type of
        // st_mode.
        QCOMPARE(info.st_mode & 0777, 0600u);

        // Opening the cut file also queued a write of the kept values. Once that has landed, a
        // second store must find a whole file with the same keys.
        CorvelUserDefaults::waitForPendingWrites();
        CorvelUserDefaults again(path);
        QVERIFY(!again.recoveredFromDamage());
        QCOMPARE(again.keys(), damaged.keys());
        // The notice comes through the event loop, so this keeps processing events until it
        // arrives or the time runs out.
        QTRY_COMPARE(told().size(), 1);
        QCOMPARE(told().first().file, QFileInfo(path).absoluteFilePath());
        QCOMPARE(told().first().copy, dir.filePath(copies.first()));
        // Read again, nothing more is set aside or told.
        QCoreApplication::processEvents();
        QCOMPARE(asideCopies(dir.path()).size(), 1);
        QCOMPARE(told().size(), 1);
    }

    // A notice made before anything presents them waits for the presenter.
    void noticesWaitForThePresenter()
    {
        QTemporaryDir dir;
        CorvelDamagedFile::setPresenter(nullptr);
        // No settings1.json exists in the folder: the bytes set aside are those passed in, not
        // read from the path.
        QVERIFY(CorvelDamagedFile::keepAside(dir.filePath(QStringLiteral("settings1.json")), "{\"fontSize\":"));
        QCoreApplication::processEvents();
        QVERIFY(told().isEmpty());
        // Sets the recording presenter again, which must release the waiting notice, and leaves it
        // in place for whatever test runs next.
        initTestCase();
        QTRY_COMPARE(told().size(), 1);
        QCOMPARE(readAll(told().first().copy), QByteArray("{\"fontSize\":"));
    }
};

CORVEL_TEST_CLASS(TestDamagedFiles)
#include "tst_damaged_files.moc"
