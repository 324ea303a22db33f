// Whether an editor buffer differs from what was last read or written.
#include "CorvelTest.h"

#include "CorvelDocumentDirtyTracker.h"

#include <QDir>
#include <QTest>

// Checks when a buffer counts as unsaved, when a finished save still belongs to the file on
// screen, and how file URLs are normalized. Three of the tests are table driven: a slot ending in
// _data declares columns and rows, and QTest runs the slot of the same base name once per row,
// with QFETCH picking values by column name and type. Each run builds its own tracker or snapshot,
// so rows share no state and their order does not matter.
class TestDirtyTracker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void isDirty_data();
    void isDirty();
    void markPersistedReplaces();
    void saveSnapshotMatches_data();
    void saveSnapshotMatches();
    void standardizedIsTheURLOfTheCleanPath_data();
    void standardizedIsTheURLOfTheCleanPath();
};

void TestDirtyTracker::isDirty_data()
{
    QTest::addColumn<QString>("persisted");  // recorded under /p/a.py; null: nothing recorded
    QTest::addColumn<QString>("buffer");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("dirty");

    // One code point for the accented letter here, a plain e plus a combining accent below: 5
    // against 6 UTF-16 units. A plain QString comparison calls them different, so the row using
    // both passes only if canonical equivalence is honoured.
    const QString precomposed = QStringLiteral("caf\u00e9\n");
    const QString decomposed = QStringLiteral("cafe\u0301\n");

    QTest::newRow("never loaded, even when empty") << QString() << "" << "/p/a.py" << true;
    QTest::newRow("same text") << "a" << "a" << "/p/a.py" << false;
    QTest::newRow("typed") << "a" << "ab" << "/p/a.py" << true;
    // The empty literal becomes an empty but non-null QString, so this row does record contents,
    // unlike the first one.
    QTest::newRow("empty file, empty buffer") << "" << "" << "/p/a.py" << false;
    QTest::newRow("dot components name the same file") << "a" << "a" << "/p/./src/../a.py" << false;
    QTest::newRow("another file has no entry") << "a" << "a" << "/p/b.py" << true;
    QTest::newRow("canonically equivalent") << precomposed << decomposed << "/p/a.py" << false;
    QTest::newRow("line endings differ") << "a\n" << "a\r\n" << "/p/a.py" << true;
}

void TestDirtyTracker::isDirty()
{
    QFETCH(QString, persisted);
    QFETCH(QString, buffer);
    QFETCH(QString, path);
    QFETCH(bool, dirty);

    CorvelDocumentDirtyTracker tracker;
    // Testing isEmpty() instead would skip the recording for the empty file row, which would then
    // look never loaded.
    if (!persisted.isNull()) {
        tracker.markPersisted(persisted, QUrl::fromLocalFile(QStringLiteral("/p/a.py")));
    }
    QCOMPARE(tracker.isDirty(buffer, QUrl::fromLocalFile(path)), dirty);
}

void TestDirtyTracker::markPersistedReplaces()
{
    CorvelDocumentDirtyTracker tracker;
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/p/x/../a.py"));
    tracker.markPersisted(QStringLiteral("one"), file);
    // Typing a character and deleting it again is clean.
    QVERIFY(tracker.isDirty(QStringLiteral("one!"), file));
    QVERIFY(!tracker.isDirty(QStringLiteral("one"), file));
    tracker.markPersisted(QStringLiteral("two"), QUrl::fromLocalFile(QStringLiteral("/p/a.py")));
    // Both spellings reduce to /p/a.py, so the second call must overwrite the first entry; two
    // entries would mean the paths were kept apart.
    QCOMPARE(tracker.persistedContents.size(), 1);
    QVERIFY(tracker.isDirty(QStringLiteral("one"), file));
    QVERIFY(!tracker.isDirty(QStringLiteral("two"), file));
}

void TestDirtyTracker::saveSnapshotMatches_data()
{
    QTest::addColumn<QString>("selected");  // null: no file selected
    QTest::addColumn<int>("generation");
    QTest::addColumn<bool>("matches");

    QTest::newRow("unchanged") << "/p/a.py" << 7 << true;
    QTest::newRow("the same file spelled differently") << "/p/src/../a.py" << 7 << true;
    QTest::newRow("edited while the write ran") << "/p/a.py" << 8 << false;
    QTest::newRow("switched to another tab") << "/p/b.py" << 7 << false;
    QTest::newRow("nothing selected") << QString() << 7 << false;
}

void TestDirtyTracker::saveSnapshotMatches()
{
    QFETCH(QString, selected);
    QFETCH(int, generation);
    QFETCH(bool, matches);

    // The snapshot's own path holds a dot component, so even the "unchanged" row compares two
    // spellings of one file.
    const CorvelDocumentSaveSnapshot snapshot{QUrl::fromLocalFile(QStringLiteral("/p/./a.py")), 7};
    // The explicit std::optional gives both branches of the conditional a common type.
    const std::optional<QUrl> url = selected.isNull() ? std::nullopt : std::optional(QUrl::fromLocalFile(selected));
    QCOMPARE(snapshot.matches(url, generation), matches);
}

void TestDirtyTracker::standardizedIsTheURLOfTheCleanPath_data()
{
    QTest::addColumn<QUrl>("url");

    // These are raw paths, so %, # and ? are ordinary characters of a name. Names such as "..a",
    // "a.." and "..." only resemble dot components and must survive cleaning.
    for (const char* path : {"/p/a.py", "/", "/p", "/p/.hidden/a.py", "/p/..a/b.py", "/p/a../b", "/p/.../b",
                             "/p/./a.py", "/p/x/../a.py", "/p//a.py", "/p/a/", "/p/.", "/p/..", "/..", "/p/a b.py",
                             "/p/a#b.py", "/p/a?b.py", "/p/100%.py", "/p/caf\u00e9/\u65e5\u672c.py", "/p/a%2Fb"}) {
        const QString text = QString::fromUtf8(path);
        QTest::newRow(qPrintable(QStringLiteral("from the path ") + text)) << QUrl::fromLocalFile(text);
    }
    // Here the text is parsed as a URL: %20 stands for a space, and a query or fragment is not
    // part of the local path, so the expected URL lacks it.
    for (const char* text : {"file:///p/a.py", "file:///p/a%20b.py", "file:///p/caf%C3%A9.py", "file:///p/a%2Fb.py",
                             "file:///p/a%23b.py", "file:///p/100%25.py", "file:///p/a.py?x=1", "file:///p/a.py#L3",
                             "file://host/p/a.py", "file://user@/p/a.py", "file:///p/./a.py", "file:///p/a/",
                             "file:///P/A.py", "file:p/a.py"}) {
        QTest::newRow(text) << QUrl(QString::fromUtf8(text));
    }
}

void TestDirtyTracker::standardizedIsTheURLOfTheCleanPath()
{
    QFETCH(QUrl, url);

    // What it stands for: the URL made again from the file's clean path.
    const QUrl made = QUrl::fromLocalFile(QDir::cleanPath(url.toLocalFile()));
    const QUrl standard = CorvelDocumentDirtyTracker::standardized(url);
    QCOMPARE(standard, made);
    // Equal URLs must also hash alike, or a lookup in a hash keyed by URL could miss its entry.
    QCOMPARE(qHash(standard), qHash(made));
    QCOMPARE(standard.toString(QUrl::FullyEncoded), made.toString(QUrl::FullyEncoded));
    QCOMPARE(standard.toLocalFile(), made.toLocalFile());
}

CORVEL_TEST_CLASS(TestDirtyTracker)
#include "tst_dirty_tracker.moc"
