/*
 * Drives the platform layer through its public calls and checks what comes out on disk, on the
 * event loop or on the wire. The stored defaults, the file copies and the private folders are
 * judged by the real files and modes they leave, mostly in temporary folders. Defaults are written
 * on another thread, so a test that looks at the file itself first waits for pending writes. The
 * log and the notification center are single objects shared by the whole process, so their tests
 * tell their own entries apart by name, time or sheer number. The wire tests take Qt's JSON and
 * Base64 as the reference that the hand-written readers and writers must agree with.
 */
#include "CorvelFileManager.h"
#include "CorvelNotificationCenter.h"
#include "CorvelStandardPaths.h"
#include "CorvelTest.h"
#include "CorvelUnifiedLog.h"
#include "CorvelUserDefaults.h"
#include "CorvelXPCWire.h"
#include "CorvelXPCWireJson.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QUuid>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Qt reports the rights of the current user next to those of the owner, as separate flags. The
// mask keeps the nine classic mode bits, so a result can be compared exactly with owner flags
// alone.
QFile::Permissions modeOf(const QString& path)
{
    return QFile::permissions(path) & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                       | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                                       | QFile::ExeOther);
}

}  // namespace

// Covers the store as its callers see it: value types across a reload, readers that refuse a wrong
// type, signals, and what reaches the file. Stores on a path in a temporary folder start with no
// values.
class TestUserDefaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void valuesSurviveReloadWithTheirTypes_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("string") << QVariant(QStringLiteral("dark"));
        QTest::newRow("bool") << QVariant(true);
        QTest::newRow("integer") << QVariant(qint64(42));
        // The 250 milliseconds show whether a date keeps its fraction of a second through the
        // file.
        QTest::newRow("date") << QVariant(QDateTime(QDate(2026, 3, 1), QTime(8, 30, 5, 250), Qt::UTC));
        // Eleven bytes: three given as escapes and the eight of "bookmark". The literal is split
        // because "b" is a hex digit and would otherwise be taken into the escape before it; the
        // length is given because the first byte is NUL.
        QTest::newRow("data") << QVariant(QByteArray("\x00\x01\xFF" "bookmark", 11));
        QTest::newRow("list") << QVariant(QVariantList{QStringLiteral("a/b+c=="), QStringLiteral("d")});
        // A null string inside a map must keep its key, and a date inside a map must come back as
        // a date, as one at the top level does.
        QTest::newRow("map") << QVariant(QVariantMap{{QStringLiteral("serverURL"), QString()},
                                                     {QStringLiteral("when"), QDateTime(QDate(2025, 1, 2), QTime(3, 4), Qt::UTC)}});
    }
    void valuesSurviveReloadWithTheirTypes()
    {
        QFETCH(QVariant, value);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        {
            // The first store is gone before the second one opens, so the value can come only from
            // what was stored. Nothing waits for the write here: opening the path again has to see
            // it.
            CorvelUserDefaults defaults(path);
            // A key with "/" and "." stays one key (bookmark identifiers have both).
            defaults.setValue(QStringLiteral("Corvel.ProjectModel.a/b+c=="), value);
        }
        CorvelUserDefaults reread(path);
        const QVariant back = reread.value(QStringLiteral("Corvel.ProjectModel.a/b+c=="));
        if (value.typeId() == QMetaType::QDateTime) {
            // The type is checked before the value, since toDateTime() also converts ISO text and
            // would hide a date that came back as a string.
            QCOMPARE(back.typeId(), int(QMetaType::QDateTime));
            QCOMPARE(back.toDateTime(), value.toDateTime());
        } else if (value.typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = back.toMap();
            QVERIFY(map.contains(QStringLiteral("serverURL")));
            QCOMPARE(map.value(QStringLiteral("when")).toDateTime(), value.toMap().value(QStringLiteral("when")).toDateTime());
        } else if (value.typeId() == QMetaType::LongLong) {
            // Compared as a number, so the stored integer may come back under another numeric
            // type.
            QCOMPARE(back.toLongLong(), 42);
        } else {
            QCOMPARE(back, value);
        }
        // The exact list shows that the "/" and "." in the key made neither nested objects nor
        // further keys.
        QCOMPARE(reread.keys(), QStringList{QStringLiteral("Corvel.ProjectModel.a/b+c==")});
    }

    void typedReadersRefuseOtherTypes()
    {
        // The braces matter: with QString() in their place this line would declare a function, not
        // a store.
        CorvelUserDefaults defaults(QString{});
        defaults.setValue(QStringLiteral("FirstLaunchDate"), QStringLiteral("yesterday"));
        QVERIFY(!defaults.date(QStringLiteral("FirstLaunchDate")));
        QCOMPARE(defaults.string(QStringLiteral("FirstLaunchDate")), QStringLiteral("yesterday"));
        QVERIFY(!defaults.dictionary(QStringLiteral("FirstLaunchDate")));
        // One number among the strings makes the whole list refused; the reader does not hand back
        // a shortened list with just "a".
        defaults.setValue(QStringLiteral("ids"), QVariantList{QStringLiteral("a"), 3});
        QVERIFY(!defaults.stringArray(QStringLiteral("ids")));
        QVERIFY(!defaults.string(QStringLiteral("missing")));
    }

    void fileIsPrivateAndChangesAreSignalled()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        CorvelUserDefaults defaults(path);
        QSignalSpy spy(&defaults, &CorvelUserDefaults::valueChanged);
        defaults.setValue(QStringLiteral("settings1"), QStringLiteral("{}"));
        CorvelUserDefaults::waitForPendingWrites();
        // The wait above is needed because there may be no file to ask for its mode until the
        // write has landed. Read and write for the owner and nothing else is 0600.
        QCOMPARE(modeOf(path), QFile::ReadOwner | QFile::WriteOwner);
        defaults.remove(QStringLiteral("settings1"));
        defaults.remove(QStringLiteral("settings1"));  // nothing there: no second signal
        // One signal for the value set and one for the first removal. The count is taken before
        // "x" is touched below, which would add to it.
        QCOMPARE(spy.count(), 2);
        QVERIFY(!defaults.contains(QStringLiteral("settings1")));
        // Setting an invalid value is a removal.
        defaults.setValue(QStringLiteral("x"), 1);
        defaults.setValue(QStringLiteral("x"), QVariant());
        QVERIFY(!defaults.contains(QStringLiteral("x")));
    }

    void corruptFileStartsEmptyAndIsReplaced()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        // The same QFile object writes the broken text and later reads the result. It opens the
        // path afresh the second time, so it sees the new file even if the old one was replaced by
        // a rename.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{not json");
        file.close();
        CorvelUserDefaults defaults(path);
        // The text breaks off before a single member is complete, so there is nothing to keep from
        // it.
        QVERIFY(defaults.keys().isEmpty());
        defaults.setValue(QStringLiteral("k"), QStringLiteral("v"));
        CorvelUserDefaults::waitForPendingWrites();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("k")).toString(), QStringLiteral("v"));
    }

    // Changes are written off the caller's thread, in order: after a burst
    // of changes the file holds the last of each, also for a store opened
    // while writes are still under way.
    void burstOfChangesLandsInOrder()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        CorvelUserDefaults defaults(path);
        // 200 rounds write "counter" each time and one of seven other keys in turn. The last i is
        // 199, and the last one with i % 7 == 6 is 195, as 27 * 7 + 6 = 195.
        for (int i = 0; i < 200; ++i) {
            defaults.setValue(QStringLiteral("counter"), i);
            defaults.setValue(QStringLiteral("key%1").arg(i % 7), i);
        }
        // "key0" was last set at i = 196. If an older write landed after the removal, the key
        // would be back in the file.
        defaults.remove(QStringLiteral("key0"));
        // Opened without waiting, so the second store itself must take the writes still under way
        // into account.
        CorvelUserDefaults reopened(path);
        QCOMPARE(reopened.value(QStringLiteral("counter")).toInt(), 199);
        QCOMPARE(reopened.value(QStringLiteral("key6")).toInt(), 195);
        QVERIFY(!reopened.contains(QStringLiteral("key0")));
    }

    void standardStoreLivesInThePrivateConfigFolder()
    {
        const QString path = CorvelUserDefaults::standard().filePath();
        // A path outside the sandbox would have the tests work on the real settings of the user
        // running them, so the failure message prints where it pointed.
        QVERIFY2(path.startsWith(CorvelTest::sandboxRoot()), qPrintable(path));
        QVERIFY(path.endsWith(QStringLiteral("/corvel/defaults.json")));
    }
};

// All tests post through the one default center. Each observes under a name of its own, and its
// context object ends the observation, which matters because the callbacks hold references to
// local variables.
class TestNotificationCenter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void observersSeeOnlyTheirName()
    {
        QObject context;
        QVariantMap seen;
        int calls = 0;
        CorvelNotificationCenter::defaultCenter().observe(QStringLiteral("CorvelRecentProjectsDidChange"), &context,
                                                          [&](const QVariantMap& info) {
                                                              seen = info;
                                                              ++calls;
                                                          });
        // Posted under another name first: had the observer heard this too, the count below would
        // be 2.
        CorvelNotificationCenter::defaultCenter().post(QStringLiteral("settings_changed"));
        CorvelNotificationCenter::defaultCenter().post(QStringLiteral("CorvelRecentProjectsDidChange"),
                                                       {{QStringLiteral("n"), 1}});
        // No event loop runs between the post and this check, so a post made on the main thread
        // must have called its observers by the time it returns.
        QCOMPARE(calls, 1);
        QCOMPARE(seen.value(QStringLiteral("n")).toInt(), 1);
    }

    void postFromAWorkerReachesTheMainThread()
    {
        QObject context;
        QThread* observedOn = nullptr;
        CorvelNotificationCenter::defaultCenter().observe(QStringLiteral("CorvelHelperStatusDidChange"), &context,
                                                          [&](const QVariantMap&) { observedOn = QThread::currentThread(); });
        // The caller owns the thread that create() returns. It has to be finished before the
        // pointer deletes it, since Qt aborts when a running QThread is destroyed.
        std::unique_ptr<QThread> worker(QThread::create(
            [] { CorvelNotificationCenter::defaultCenter().post(QStringLiteral("CorvelHelperStatusDidChange")); }));
        worker->start();
        worker->wait();
        // The main thread was blocked in wait(), so the call can reach it only now, while this
        // line processes events. A callback run on the worker would have stored the worker's
        // thread and fail here.
        QTRY_COMPARE(observedOn, QThread::currentThread());
    }

    void observationEndsWithItsContext()
    {
        // Declared outside the inner block, so the counter is still there to be read after the
        // context has gone.
        int calls = 0;
        {
            QObject context;
            CorvelNotificationCenter::defaultCenter().observe(QStringLiteral("gone"), &context, [&](const QVariantMap&) { ++calls; });
        }
        CorvelNotificationCenter::defaultCenter().post(QStringLiteral("gone"));
        QCOMPARE(calls, 0);
    }
};

// Works on the one shared log, which may already hold entries of other tests or of the program.
// The first test picks out its own by time and ending, the second overwrites the whole ring, and
// the third accepts none.
class TestUnifiedLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void disabledTypesAreNotStoredAndStartFilters()
    {
        CorvelUnifiedLog& log = CorvelUnifiedLog::shared();
        const QDateTime start = QDateTime::currentDateTime();
        log.setEnabled(CorvelLogType::Debug, false);
        log.write(CorvelLogType::Debug, QStringLiteral("DEBUG hidden"));
        // The type is enabled again before the entries are read. So if the hidden text is absent,
        // it was dropped when written and not merely filtered out when read; later tests also find
        // the type enabled.
        log.setEnabled(CorvelLogType::Debug, true);
        log.write(CorvelLogType::Error, QStringLiteral("ERR shown"));
        // Lets both texts through on purpose: a hidden entry that was stored after all would make
        // the size 2.
        const auto entries = log.entries(start, [](const CorvelLogStoreEntry& e) {
            return e.composedMessage.endsWith(QLatin1String("hidden")) || e.composedMessage.endsWith(QLatin1String("shown"));
        });
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().composedMessage, QStringLiteral("ERR shown"));
        QCOMPARE(entries.first().type, CorvelLogType::Error);
        // The start lies a minute ahead of every entry, so an empty list shows that the start time
        // filters by itself, without a predicate.
        QVERIFY(log.entries(QDateTime::currentDateTime().addSecs(60)).isEmpty());
    }

    void ringKeepsTheNewestInOrder()
    {
        CorvelUnifiedLog& log = CorvelUnifiedLog::shared();
        // Five more than fit. The messages run from 0 to total - 1, so 0 to 4 are pushed out and
        // "ring 5" is the oldest one left.
        const qsizetype total = CorvelUnifiedLog::kRingCapacity + 5;
        for (qsizetype i = 0; i < total; ++i) {
            log.write(CorvelLogType::Default, QStringLiteral("ring %1").arg(i));
        }
        const auto entries = log.entries();
        QCOMPARE(entries.size(), CorvelUnifiedLog::kRingCapacity);
        QCOMPARE(entries.last().composedMessage, QStringLiteral("ring %1").arg(total - 1));
        QCOMPARE(entries.first().composedMessage, QStringLiteral("ring 5"));
    }

    void predicateMayLogWithoutDeadlock()
    {
        CorvelUnifiedLog& log = CorvelUnifiedLog::shared();
        // Puts at least one entry in the log, so the predicate below is sure to be called.
        log.write(CorvelLogType::Default, QStringLiteral("outer"));
        // The predicate writes to the log it is being asked about. If a plain lock were held
        // around this call, the write would wait for it for ever. It returns false each time, so
        // entries added meanwhile cannot show in the result.
        const auto entries = log.entries(std::nullopt, [&](const CorvelLogStoreEntry&) {
            log.write(CorvelLogType::Info, QStringLiteral("from predicate"));
            return false;
        });
        QVERIFY(entries.isEmpty());
    }
};

// Builds small real trees and looks at what copying, moving and removing leave behind, including
// after a refusal. Each refusal is checked twice: by the result and by the state of the
// destination.
class TestFileManager : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A copy left to write-back matches its source until either side
    // changes: a byte changed in place, a file added or gone, a link
    // pointed elsewhere, a mode changed.
    void treesMatchUntilEitherSideChanges_data()
    {
        // The name of a change picks the branch that makes it. An empty name changes nothing and
        // is the one case where the trees must still match.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("inTheCopy");
        QTest::newRow("nothing") << QString() << true;
        QTest::newRow("a byte in place, copy") << QStringLiteral("byte") << true;
        QTest::newRow("a byte in place, source") << QStringLiteral("byte") << false;
        QTest::newRow("a file added") << QStringLiteral("add") << true;
        QTest::newRow("a file gone") << QStringLiteral("remove") << true;
        QTest::newRow("a link pointed elsewhere") << QStringLiteral("link") << true;
        QTest::newRow("a mode changed") << QStringLiteral("mode") << true;
    }

    void treesMatchUntilEitherSideChanges()
    {
        QFETCH(QString, change);
        QFETCH(bool, inTheCopy);
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("ace"));
        QVERIFY(QDir().mkpath(src + QStringLiteral("/src")));
        for (const char* name : {"index.html", "src/ace.js", "src/mode-python.js"}) {
            QFile file(src + u'/' + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Each file holds its own name after three fixed characters, so src/ace.js reads "//
            // src/ace.js" and a line end.
            file.write(QByteArray("// ") + name + '\n');
        }
        // The link's text is relative, so within each tree it leads to that tree's own file, and
        // an exact copy has the very same text.
        QVERIFY(QFile::link(QStringLiteral("src/ace.js"), src + QStringLiteral("/ace.js")));
        const QString copy = dir.filePath(QStringLiteral("copy"));
        QVERIFY(CorvelFileManager::copyItem(src, copy, CorvelFileManager::CopySync::none));
        // The trees have to match before the change; otherwise the mismatch expected below would
        // prove nothing.
        QVERIFY(CorvelFileManager::treesMatch(src, copy));

        const QString side = inTheCopy ? copy : src;
        if (change == QLatin1String("byte")) {
            // Same size, and written within the same second as the copy.
            QFile file(side + QStringLiteral("/src/ace.js"));
            // ReadWrite leaves the content in place. WriteOnly would empty the file, and the size
            // alone would then give the change away.
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Offset 3 is just past "// ", so "// src/ace.js" becomes "// Xrc/ace.js" at the same
            // length.
            QVERIFY(file.seek(3));
            QCOMPARE(file.write("X"), 1);
        } else if (change == QLatin1String("add")) {
            QFile file(side + QStringLiteral("/src/stale.js"));
            // Opening for writing already creates the file. An empty extra file is enough to end
            // the match.
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (change == QLatin1String("remove")) {
            QVERIFY(QFile::remove(side + QStringLiteral("/index.html")));
        } else if (change == QLatin1String("link")) {
            // The old link has to go first, since a link cannot be made under a taken name. Both
            // targets exist and are plain files, so the difference is in where the link points.
            QVERIFY(QFile::remove(side + QStringLiteral("/ace.js")));
            QVERIFY(QFile::link(QStringLiteral("src/mode-python.js"), side + QStringLiteral("/ace.js")));
        } else if (change == QLatin1String("mode")) {
            // Leaves 0400 on a file whose bytes stay as they were, so the mode alone has to be
            // noticed.
            QVERIFY(QFile::setPermissions(side + QStringLiteral("/index.html"), QFile::ReadOwner));
        }
        QCOMPARE(CorvelFileManager::treesMatch(src, copy), change.isEmpty());
    }

    void copiesTreesAndRefusesTakenNames_data()
    {
        // These rows also serve the test with the pipe, so a further way of syncing added here is
        // tried in both.
        QTest::addColumn<CorvelFileManager::CopySync>("sync");
        QTest::newRow("each file synced") << CorvelFileManager::CopySync::eachFile;
        QTest::newRow("left to write-back") << CorvelFileManager::CopySync::none;
    }

    // Bytes (past one transfer's worth too), modes, links kept as links and
    // an empty file, whichever way the copy treats the disk.
    void copiesTreesAndRefusesTakenNames()
    {
        QFETCH(CorvelFileManager::CopySync, sync);
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("pkg"));
        QVERIFY(QDir().mkpath(src + QStringLiteral("/sub")));
        QFile f(src + QStringLiteral("/sub/a.py"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("print(1)\n");
        f.close();
        // 3 MiB and 17 bytes: the odd tail makes the last transfer a partial one when transfers
        // are in powers of two.
        QByteArray large(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        // The pattern starts 0, 131, 11 and repeats after 251 bytes. That is a prime, so blocks of
        // a power of two do not line up with it, and a block copied twice or to the wrong place
        // changes the content.
        for (qsizetype i = 0; i < large.size(); ++i)
            large[i] = char((i * 131) % 251);
        QFile big(src + QStringLiteral("/sub/tool"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QCOMPARE(big.write(large), large.size());
        big.close();
        // This is 0740, which a newly created file would not get by itself, so the copy must have
        // carried the mode over.
        const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup;
        QVERIFY(QFile::setPermissions(big.fileName(), executable));
        QFile empty(src + QStringLiteral("/empty"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QVERIFY(QFile::link(QStringLiteral("sub/a.py"), src + QStringLiteral("/link.py")));

        QVERIFY(CorvelFileManager::copyItem(src, dir.filePath(QStringLiteral("copy")), sync));
        QCOMPARE(CorvelFileManager::contentsOfFile(dir.filePath(QStringLiteral("copy/sub/a.py"))).value(), QByteArray("print(1)\n"));
        QCOMPARE(CorvelFileManager::contentsOfFile(dir.filePath(QStringLiteral("copy/sub/tool"))).value(), large);
        // The owner's bits and those of the user running the test are the same bits twice.
        const QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                        QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                        QFile::ExeOther;
        QCOMPARE(QFile::permissions(dir.filePath(QStringLiteral("copy/sub/tool"))) & mode, executable);
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("copy/empty"))).isFile());
        QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("copy/empty"))).size(), 0);
        // symLinkTarget() resolves the text against the link's own folder. The copied link must
        // lead to the copied a.py, not back into the source tree.
        QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("copy/link.py"))).symLinkTarget(),
                 QFileInfo(dir.filePath(QStringLiteral("copy/sub/a.py"))).absoluteFilePath());

        // The destination is there from the first copy. A second one must neither merge into it
        // nor replace it, and must say so with the error for a taken name.
        const auto taken = CorvelFileManager::copyItem(src, dir.filePath(QStringLiteral("copy")), sync);
        QVERIFY(!taken);
        QCOMPARE(taken.error().code(), qint64(CorvelError::FileWriteFileExists));
        const auto missing =
            CorvelFileManager::copyItem(dir.filePath(QStringLiteral("nope")), dir.filePath(QStringLiteral("x")), sync);
        QVERIFY(!missing);
        // A copy whose source does not exist must not create its destination before it finds that
        // out.
        QVERIFY(!CorvelFileManager::fileExists(dir.filePath(QStringLiteral("x"))));
    }

    // A pipe in the tree is refused, whichever way the copy treats the disk:
    // reading it would wait for a writer that never comes.
    void aPipeInTheTreeIsRefused_data() { copiesTreesAndRefusesTakenNames_data(); }
    void aPipeInTheTreeIsRefused()
    {
        QFETCH(CorvelFileManager::CopySync, sync);
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("pkg"));
        QVERIFY(QDir().mkpath(src));
        // The path is encoded for the system call, which takes bytes and not a QString; the test
        // stops here if the pipe could not be made.
        QVERIFY(::mkfifo(QFile::encodeName(src + QStringLiteral("/pipe")).constData(), 0600) == 0);
        QVERIFY(!CorvelFileManager::copyItem(src, dir.filePath(QStringLiteral("copy")), sync));
        // The folder around the pipe must not stay behind either, as a half-made tree would look
        // like a finished copy and take the name.
        QVERIFY(!CorvelFileManager::fileExists(dir.filePath(QStringLiteral("copy"))));
    }

    void failedCopyLeavesNothingBehind()
    {
        // Permission bits do not hold root back, so the copy would succeed and there would be no
        // failure to look at.
        if (::geteuid() == 0) {
            QSKIP("root reads unreadable files");
        }
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("pkg"));
        QVERIFY(QDir().mkpath(src));
        QFile f(src + QStringLiteral("/secret"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // Mode 0200: the owner may write the file but not read it, so the copy fails on a file
        // inside the tree and not on the folder it starts with.
        QFile::setPermissions(f.fileName(), QFile::WriteOwner);
        QVERIFY(!CorvelFileManager::copyItem(src, dir.filePath(QStringLiteral("copy"))));
        QVERIFY(!CorvelFileManager::fileExists(dir.filePath(QStringLiteral("copy"))));
    }

    void removesLinksWithoutFollowingThem()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("keep"));
        QVERIFY(QDir().mkpath(target));
        QFile f(target + QStringLiteral("/file"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const QString link = dir.filePath(QStringLiteral("link"));
        // The link leads to a folder with a file in it. A removal that followed the link would
        // empty that folder, which the check for the file would show.
        QVERIFY(QFile::link(target, link));
        QVERIFY(CorvelFileManager::removeItem(link));
        QVERIFY(QFile::exists(target + QStringLiteral("/file")));
        // The link is gone by now, and removing what is not there counts as a failure, not as
        // done.
        QVERIFY(!CorvelFileManager::removeItem(link));
        // A dangling link still counts as an item.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), link));
        // QFile::exists() follows links and would answer false here, so it cannot stand in for
        // this call.
        QVERIFY(CorvelFileManager::fileExists(link));
    }

    void moveRefusesATakenDestination()
    {
        QTemporaryDir dir;
        // Each file contains its own name, so the content tells afterwards which of the two lies
        // at a path.
        for (const char* name : {"a", "b"}) {
            QFile f(dir.filePath(QLatin1String(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(name);
        }
        // A plain rename() would replace "b" without a word. The refusal must also leave "a" where
        // it was, as the move to "c" below needs it.
        const auto result = CorvelFileManager::moveItem(dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("b")));
        QVERIFY(!result);
        QCOMPARE(CorvelFileManager::contentsOfFile(dir.filePath(QStringLiteral("b"))).value(), QByteArray("b"));
        QVERIFY(CorvelFileManager::moveItem(dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("c"))));
        QCOMPARE(CorvelFileManager::contentsOfFile(dir.filePath(QStringLiteral("c"))).value(), QByteArray("a"));
    }
};

// Looks at the folders that hold settings, data and sockets, as the calls return them.
class TestStandardPaths : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void foldersArePrivateAndInsideTheSandbox()
    {
        for (const QString& path : {CorvelStandardPaths::applicationSupportDirectory(), CorvelStandardPaths::configDirectory(),
                                    CorvelStandardPaths::runtimeDirectory()}) {
            QVERIFY2(path.startsWith(CorvelTest::sandboxRoot()), qPrintable(path));
            // Nothing here creates the folders, so they have to exist by the time a call has
            // returned the path. Their mode must be exactly 0700, with no rights for group or
            // others.
            QVERIFY(QFileInfo(path).isDir());
            QCOMPARE(modeOf(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
};

// Two kinds of test share this class: frames encoded, split and decoded again, and the
// hand-written JSON and Base64 code held against Qt's. Whatever the quick code accepts must give
// Qt's result, and it may decline the rest.
class TestXPCWire : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void framesSurviveEverySplit()
    {
        // A body with a NUL and a byte that is not UTF-8, sized by the literal itself.
        static constexpr char body[] = "{\"code\":\"print('é')\"}\x00\xff";
        // sizeof counts the literal's closing NUL, so one is taken off, while the NUL inside the
        // body stays. The last field says that the sender takes reply bodies as bytes and is what
        // puts "replyBody" in the expected text.
        const CorvelXPCRequestFrame request{QStringLiteral("A1"), QStringLiteral("POST"), QStringLiteral("/v1/python/run/start"),
                                            QByteArray(body, sizeof body - 1), true};
        // An empty body is still written as a member: decoding refuses a reply that has no body at
        // all.
        const CorvelXPCReplyFrame reply{QStringLiteral("A1"), 404, QByteArray()};
        // A body of bytes holding what would end or confuse the JSON before it.
        const CorvelXPCReplyFrame bytesReply{QStringLiteral("B\n2"), 200, QByteArray("\n{\"body\":\"\"}\x00\xff\n", 16)};
        const QByteArray replyFrame = CorvelXPCWire::encodeReply(reply);
        const QByteArray stream = CorvelXPCWire::encodeRequest(request) + replyFrame
                                + CorvelXPCWire::encodeReply(bytesReply, CorvelXPCWire::ReplyBody::bytes);
        // Each frame is its length and the Qt text of its object; a body of
        // bytes follows the Qt text of the rest and a line feed.
        const QByteArray requestText = QJsonDocument(QJsonObject{{"id", request.id}, {"method", request.method},
                                                                 {"path", request.path},
                                                                 {"body", QString::fromLatin1(request.body.toBase64())},
                                                                 {"replyBody", "bytes"}})
                                           .toJson(QJsonDocument::Compact);
        const QByteArray replyText =
            QJsonDocument(QJsonObject{{"id", reply.id}, {"status", reply.status}, {"body", ""}}).toJson(QJsonDocument::Compact);
        // The line feed in the id is escaped in JSON, so the first raw line feed ends the object.
        // What follows is counted by bodyBytes, here 16, and may hold line feeds, quotes and
        // braces unescaped.
        const QByteArray bytesReplyText =
            QJsonDocument(QJsonObject{{"id", bytesReply.id}, {"status", bytesReply.status}, {"bodyBytes", 16}})
                .toJson(QJsonDocument::Compact)
            + '\n' + bytesReply.body;
        // The first four bytes of a frame are its length, so the text starts at offset 4.
        QCOMPARE(stream.mid(4, requestText.size()), requestText);
        QCOMPARE(replyFrame.mid(4), replyText);
        QCOMPARE(stream.right(bytesReplyText.size()), bytesReplyText);
        // Tries every cut, both ends included. A split of 2 leaves half of the first length, later
        // ones fall inside a text, inside the raw body or exactly between two frames.
        for (qsizetype split = 0; split <= stream.size(); ++split) {
            CorvelXPCWire::FrameReader reader;
            reader.append(stream.left(split));
            QList<QByteArray> payloads;
            // Takes out whatever is complete so far, from none to all three. The reader must keep
            // the partial rest for the next append.
            while (auto p = reader.next()) {
                payloads.append(*p);
            }
            reader.append(stream.mid(split));
            while (auto p = reader.next()) {
                payloads.append(*p);
            }
            // Three in each case: a frame cut in two must be neither lost nor given out twice.
            QCOMPARE(payloads.size(), 3);
            QCOMPARE(CorvelXPCWire::decodeRequest(payloads.at(0)).value(), request);
            QCOMPARE(CorvelXPCWire::decodeReply(payloads.at(1)).value(), reply);
            QCOMPARE(CorvelXPCWire::decodeReply(payloads.at(2)).value(), bytesReply);
        }
    }

    void oversizeFrameFailsTheReader()
    {
        CorvelXPCWire::FrameReader reader;
        // Four bytes of length that claim far more than the two bytes behind them. The reader must
        // fail on the length itself, not gather data until that much has come.
        reader.append(QByteArray("\x7f\xff\xff\xff{}", 6));
        QVERIFY(!reader.next());
        QVERIFY(reader.failed());
        reader.append(CorvelXPCWire::encodeReply({QStringLiteral("x"), 200, {}}));
        QVERIFY(!reader.next());  // nothing more is read from a failed stream
    }

    void strictDecoding_data()
    {
        // isRequest chooses the decoder, as requests and replies need different members. Each row
        // breaks one rule and must be refused, not repaired.
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("isRequest");
        QTest::newRow("not json") << QByteArray("{") << true;
        QTest::newRow("array") << QByteArray("[]") << true;
        QTest::newRow("missing path") << QByteArray(R"({"id":"1","method":"GET","body":""})") << true;
        QTest::newRow("body not base64") << QByteArray(R"({"id":"1","method":"GET","path":"/v1/status","body":"**"})") << true;
        QTest::newRow("status as text") << QByteArray(R"({"id":"1","status":"200","body":""})") << false;
        QTest::newRow("fractional status") << QByteArray(R"({"id":"1","status":200.5,"body":""})") << false;
        QTest::newRow("missing body") << QByteArray(R"({"id":"1","status":200})") << false;
        // Two bytes follow the line feed here and in the next row, against a count of 3 and then
        // of 1. The count has to be met exactly, so bytes left over are refused just like bytes
        // lacking.
        QTest::newRow("fewer body bytes than given") << QByteArray("{\"bodyBytes\":3,\"id\":\"1\",\"status\":200}\nab") << false;
        QTest::newRow("more body bytes than given") << QByteArray("{\"bodyBytes\":1,\"id\":\"1\",\"status\":200}\nab") << false;
        QTest::newRow("body bytes without an id") << QByteArray("{\"bodyBytes\":2,\"status\":200}\nab") << false;
        // The count of 0 and the empty text agree, yet giving the body in both forms is refused in
        // itself.
        QTest::newRow("body bytes and a body") << QByteArray("{\"bodyBytes\":0,\"body\":\"\",\"id\":\"1\",\"status\":200}\n")
                                            << false;
        QTest::newRow("body bytes of text length") << QByteArray("{\"bodyBytes\":\"2\",\"id\":\"1\",\"status\":200}\nab") << false;
    }

    // Only "replyBody": "bytes" asks for bodies as bytes; a request without
    // it, as older peers send, is answered in Base64.
    void replyBodyMember_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("accepts");
        QTest::newRow("absent") << QByteArray(R"({"body":"","id":"1","method":"GET","path":"/v1/status"})") << false;
        QTest::newRow("bytes") << QByteArray(R"({"body":"","id":"1","method":"GET","path":"/v1/status","replyBody":"bytes"})")
                               << true;
        QTest::newRow("other text") << QByteArray(R"({"body":"","id":"1","method":"GET","path":"/v1/status","replyBody":"b64"})")
                                    << false;
        // The array under "x" is more than the flat scanner takes, so Qt reads this one. The
        // answer must not depend on which of the two did the reading.
        QTest::newRow("read by Qt") << QByteArray(R"( {"body":"","id":"1","method":"GET","path":"/v1/status","replyBody":"bytes","x":[1]})")
                                    << true;
    }
    void replyBodyMember()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, accepts);
        const auto request = CorvelXPCWire::decodeRequest(payload);
        // The error is asked for only when there is no value, since this message is built from the
        // result in either case.
        QVERIFY2(request, qPrintable(request ? QString() : request.error()));
        QCOMPARE(request->acceptsBodyBytes, accepts);
        QCOMPARE(request->path, QStringLiteral("/v1/status"));
    }
    void strictDecoding()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, isRequest);
        if (isRequest) {
            QVERIFY(!CorvelXPCWire::decodeRequest(payload));
        } else {
            QVERIFY(!CorvelXPCWire::decodeReply(payload));
        }
    }

    // The peers write and read frames and run replies without QJsonDocument;
    // what they write must be the Qt text of the same object, and what they
    // read must be what Qt reads, or they decline and Qt reads it.
    void writerWritesQtText_data()
    {
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<QByteArray>("base64Bytes");
        // All 256 byte values. 256 is 85 groups of three and one byte over, so the Base64 ends in
        // two padding signs; the other rows give bodies of 0, 1 and 2 bytes.
        QByteArray allBytes;
        for (int b = 0; b < 256; ++b) {
            allBytes.append(static_cast<char>(b));
        }
        QTest::newRow("plain values") << QJsonObject{{"ok", true}, {"running", false}, {"path", "/v1/status"},
                                                     {"nothing", QJsonValue::Null}, {"empty", ""}}
                                      << QByteArray();
        // 2 to the power 52 is still exact in a double, so Qt writes it as a whole number, while
        // 0.25 has to go through the general add().
        QTest::newRow("numbers") << QJsonObject{{"status", 200}, {"negative", -7}, {"large", qint64(1) << 52},
                                                {"fraction", 0.25}, {"zero", 0}}
                                 << QByteArray("x");
        QTest::newRow("escapes and other characters")
            << QJsonObject{{"quote", "a\"b\\c"}, {"control", QString("tab\tline\nnul") + QChar(0) + QChar(0x1f)},
                           {"delete", QString(QChar(0x7f))}, {"accent", "caf\u00e9 \u2026 \U0001F600"},
                           {"k\u00e9y", 1}}
            << allBytes;
        QTest::newRow("nested values") << QJsonObject{{"arguments", QJsonArray{"a", 1, true}},
                                                      {"environment", QJsonObject{{"A", "1"}}}}
                                       << allBytes.left(2);
    }
    void writerWritesQtText()
    {
        QFETCH(QJsonObject, object);
        QFETCH(QByteArray, base64Bytes);
        CorvelXPCWire::JsonObjectWriter writer;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            // Qt says isDouble() of whole numbers too. toInteger() gives 0 for 0.25, which differs
            // from the value, so it takes the other branch; 200 equals itself and is added as an
            // integer.
            if (it.value().isDouble() && it.value().toDouble() == it.value().toInteger()) {
                writer.addInteger(it.key(), it.value().toInteger());
            } else {
                writer.add(it.key(), it.value());
            }
        }
        // Added last, yet it has to come out in key order, ahead of "ok" in the first row, because
        // QJsonObject keeps its keys sorted.
        writer.addBase64(QStringLiteral("body"), base64Bytes);
        QJsonObject expected = object;
        expected.insert(QStringLiteral("body"), QString::fromLatin1(base64Bytes.toBase64()));
        QCOMPARE(writer.write(), QJsonDocument(expected).toJson(QJsonDocument::Compact));
        // The argument leaves that many zero bytes in front of the text, four being the size of a
        // frame's length. It also shows that write() can be called again with the same result.
        QCOMPARE(writer.write(4), QByteArray(4, '\0') + QJsonDocument(expected).toJson(QJsonDocument::Compact));
    }

    void readerReadsWhatQtReadsOrDeclines_data()
    {
        QTest::addColumn<QByteArray>("json");
        // False means that the scanner gives no result, both for broken JSON and for valid JSON
        // that it leaves to Qt, such as 200.5.
        QTest::addColumn<bool>("accepted");
        QTest::newRow("reply") << QByteArray(R"({"body":"eyJvayI6dHJ1ZX0=","id":"A-1","status":200})") << true;
        QTest::newRow("spaces") << QByteArray(" {\n\"a\" : -12 ,\t\"b\":null,\"c\":false } ") << true;
        QTest::newRow("empty object") << QByteArray("{}") << true;
        QTest::newRow("escaped string") << QByteArray(R"({"a":"x\"y\u00e9"})") << true;
        QTest::newRow("UTF-8 string") << (R"({"a":"caf)" + QStringLiteral("\u00e9").toUtf8() + R"("})") << true;
        QTest::newRow("fraction") << QByteArray(R"({"status":200.5})") << false;
        QTest::newRow("exponent") << QByteArray(R"({"status":2e2})") << false;
        // Whole numbers of up to fifteen digits fit a double exactly. With sixteen they may pass 2
        // to the power 53, which is 9007199254740992, and lose their last digit.
        QTest::newRow("sixteen digits") << QByteArray(R"({"n":1234567890123456})") << false;
        QTest::newRow("leading zero") << QByteArray(R"({"n":012})") << false;
        // A double can hold a negative zero and an integer cannot, so reading this as the integer
        // 0 would drop the sign.
        QTest::newRow("minus zero") << QByteArray(R"({"n":-0})") << false;
        // A Qt object holds a key once, so a list with both members could not agree with it.
        QTest::newRow("duplicate key") << QByteArray(R"({"a":1,"a":2})") << false;
        // The key is "a" once decoded. Members carry their key as it stands in the text, so an
        // escaped one would not be found under its real name.
        QTest::newRow("escaped key") << QByteArray(R"({"\u0061":1})") << false;
        QTest::newRow("array value") << QByteArray(R"({"a":[1]})") << false;
        QTest::newRow("unterminated") << QByteArray(R"({"a":"b)") << false;
        QTest::newRow("trailing comma") << QByteArray(R"({"a":1,})") << false;
        QTest::newRow("text after") << QByteArray(R"({"a":1}x)") << false;
        QTest::newRow("misspelled word") << QByteArray(R"({"a":tru})") << false;
        QTest::newRow("not an object") << QByteArray(R"(["a"])") << false;
        // Strings with escapes and text past ASCII, read without Qt where
        // that is sure to agree, else by Qt.
        QTest::newRow("every escape") << QByteArray("{\"a\":\"q\\\" b\\\\ s\\/ \\b\\f\\n\\r\\t end\"}") << true;
        QTest::newRow("escaped markup") << QByteArray(R"({"Ports":"0.0.0.0:80-\u003e80/tcp","b":"\u0026\u003C"})") << true;
        QTest::newRow("escaped characters past ASCII")
            << QByteArray(R"({"a":"\u00E9\u20ac\ud83d\ude00\u0000x"})") << true;
        // Half of a surrogate pair is no character by itself. The row is accepted, so both the
        // value and its UTF-8 must come out just as Qt makes them.
        QTest::newRow("lone high surrogate") << QByteArray(R"({"a":"\ud83d x"})") << true;
        QTest::newRow("lone low surrogate") << QByteArray(R"({"a":"\ude00"})") << true;
        QTest::newRow("escaped noncharacter") << QByteArray(R"({"a":"\uffff"})") << true;
        QTest::newRow("UTF-8 of two to four bytes")
            << QByteArray("{\"a\":\"\\\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"}") << true;
        // C0 AF is a two-byte spelling of "/", which UTF-8 forbids. The next two rows hold a
        // three-byte character without its last byte and the surrogate D800 written as if it were
        // a character.
        QTest::newRow("overlong UTF-8") << QByteArray("{\"a\":\"\\n\xc0\xaf\"}") << false;
        QTest::newRow("cut UTF-8") << QByteArray("{\"a\":\"\\n\xe2\x82\"}") << false;
        QTest::newRow("UTF-8 surrogate") << QByteArray("{\"a\":\"\\n\xed\xa0\x80\"}") << false;
        // The JSON grammar forbids a raw tab inside a string, but Qt reads it, and Qt is the
        // measure here.
        QTest::newRow("control character") << QByteArray("{\"a\":\"\\n\ttab\"}") << true;
        QTest::newRow("unknown escape") << QByteArray(R"({"a":"\x41"})") << true;  // Qt takes the character
        QTest::newRow("short escape") << QByteArray(R"({"a":"\u12"})") << false;
    }
    void readerReadsWhatQtReadsOrDeclines()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, accepted);
        const auto members = CorvelXPCWire::scanFlatObject(json);
        // A declined text ends the test here, as there are no members to compare.
        QCOMPARE(members.has_value(), accepted);
        if (!members) {
            return;
        }
        const QJsonObject object = QJsonDocument::fromJson(json).object();
        // The loop below walks the scanner's members alone, so without this check a member that it
        // left out would go unnoticed.
        QCOMPARE(members->size(), object.size());
        for (const CorvelXPCWire::JsonMember& member : *members) {
            const QJsonValue value = object.value(QString::fromLatin1(member.key));
            QCOMPARE(member.toValue(), value);
            // A value that is not a string must give no text at all, not an empty one.
            QCOMPARE(member.stringUtf8(), value.isString() ? std::optional(value.toString().toUtf8()) : std::nullopt);
        }
    }

    void utf8TextIsWrittenAsQtWritesIt_data()
    {
        QTest::addColumn<QString>("text");
        QString ascii;
        // Includes the control characters and DEL, so each ASCII character that needs an escape is
        // compared with the form Qt gives it.
        for (char16_t c = 0; c < 0x80; ++c) {
            ascii.append(QChar(c));
        }
        QTest::newRow("empty") << QString();
        QTest::newRow("plain") << QStringLiteral("web-1 0.0.0.0:8080->80/tcp");
        QTest::newRow("all of ASCII") << ascii;
        QTest::newRow("quotes only") << QStringLiteral("\"\"\\");
        QTest::newRow("past ASCII") << QStringLiteral("caf\u00e9 \u2026 \U0001F600 \u2028");
        QTest::newRow("a row") << QStringLiteral("{\"Command\":\"\\\"python app.py\\\"\",\"Names\":\"web\"}\n");
        // Escapes at every place of the sixteen-byte blocks, among runs past ASCII.
        QString runs;
        // gap % 32 goes through all 32 control characters, and gaps 32 to 39 start over with the
        // first eight. The growing runs of "x" shift the escapes by one more place each round.
        for (int gap = 0; gap < 40; ++gap) {
            runs += QString(gap, u'x') + QStringLiteral("\u00e9\U0001F600\"") + QChar(gap % 32) + QStringLiteral("\x7f\\");
        }
        QTest::newRow("escapes among long runs") << runs;
    }
    void utf8TextIsWrittenAsQtWritesIt()
    {
        QFETCH(QString, text);
        // A Qt document holds an array or an object, not a bare string, so the text is wrapped in
        // an array and the brackets are cut off below: [""] becomes "" with its quotes.
        const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
        // Text already in the buffer must stay, as the call appends.
        QByteArray written("prefix");
        CorvelXPCWire::appendJsonUtf8(written, text.toUtf8());
        QCOMPARE(written, "prefix" + array.mid(1, array.size() - 2));
    }

    void base64AgreesWithQt()
    {
        // A fixed seed gives the same bytes in each run, so a failure can be repeated.
        QRandomGenerator random(14);
        QList<qsizetype> sizes;
        for (qsizetype size = 0; size <= 70; ++size) {
            sizes.append(size);
        }
        // The three large sizes leave 1, 2 and 0 bytes after the last group of three, so each kind
        // of padding also follows a long run.
        sizes << 1024 * 1024 << 1024 * 1024 + 1 << 1024 * 1024 + 2;
        for (const qsizetype size : sizes) {
            QByteArray bytes(size, Qt::Uninitialized);
            for (char& byte : bytes) {
                byte = static_cast<char>(random.bounded(256));
            }
            QByteArray written("prefix");
            CorvelXPCWire::appendBase64(written, bytes);
            QCOMPARE(written, "prefix" + bytes.toBase64());
            // The way back is tested on Qt's text, not on the text written above, so one mistake
            // made in both directions cannot cancel itself out.
            QCOMPARE(CorvelXPCWire::decodeCanonicalBase64(bytes.toBase64()), std::optional<QByteArray>(bytes));
        }
        // Text that is not canonical Base64, with the bad character in the
        // part read sixteen at a time and in the last group.
        const QByteArray valid = QByteArray(48, 'x').toBase64();
        QByteArray badEarly = valid;
        // 48 bytes give 64 characters without padding, so index 5 lies in the first sixteen and
        // index 62, used below, in the last four. "-" and "_" belong to the URL form of Base64,
        // which is refused here.
        badEarly[5] = '-';
        QByteArray badLate = valid;
        badLate[valid.size() - 2] = '_';
        // "YQ==" is the letter a, so "YQ" lacks its padding, "YQ=A" goes on after it and
        // "YQ==YQ==" has it in the middle. One character, as in "Y===", is too little for a byte,
        // and "YW Jj" would be abc but for the space.
        for (const QByteArray& text : {QByteArray("YQ"), QByteArray("YQ=A"), QByteArray("Y==="), QByteArray("===="),
                                       QByteArray("YQ==YQ=="), QByteArray("YW Jj"), badEarly, badLate}) {
            QVERIFY2(!CorvelXPCWire::decodeCanonicalBase64(text), text.constData());
        }
    }

    void requestIdsAreUpperCaseUuids()
    {
        const QString first = CorvelXPCWire::newUpperCaseUuid();
        const QString second = CorvelXPCWire::newUpperCaseUuid();
        for (const QString& id : {first, second}) {
            // The 4 that opens the third group and the 8, 9, A or B that opens the fourth mark a
            // random UUID. The pattern is anchored, so braces or other text around the id fail it.
            QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(
                                            QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
                         .match(id)
                         .hasMatch(),
                     qPrintable(id));
            // Reading the id and writing it again must give the same text, which ties the format
            // to what Qt takes for a UUID.
            QCOMPARE(QUuid::fromString(id).toString(QUuid::WithoutBraces).toUpper(), id);
        }
        QVERIFY(first != second);
    }

    void peerOfASocketPairIsThisUser()
    {
        // Both ends belong to this process, so the peer seen from the first one must have this
        // process's own id, user and executable.
        int fds[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        const auto credentials = CorvelXPCWire::peerCredentials(fds[0]);
        QVERIFY(credentials);
        QCOMPARE(credentials->pid, ::getpid());
        QVERIFY(CorvelXPCWire::peerIsSameUser(fds[0]));
        QCOMPARE(CorvelXPCWire::peerExecutable(credentials->pid), QCoreApplication::applicationFilePath());
        ::close(fds[0]);
        ::close(fds[1]);
        // The peer of an invalid descriptor cannot be determined, and that has to count as another
        // user, not as the same one.
        QVERIFY(!CorvelXPCWire::peerIsSameUser(-1));
        QVERIFY(CorvelXPCWire::defaultSocketPath().endsWith(QStringLiteral("/corvel/helper.sock")));
    }
};

// These classes use Q_OBJECT inside a .cpp file, so the .moc file has to be included after them;
// without it their meta-objects would be undefined when linking.
CORVEL_TEST_CLASS(TestUserDefaults)
CORVEL_TEST_CLASS(TestXPCWire)
CORVEL_TEST_CLASS(TestNotificationCenter)
CORVEL_TEST_CLASS(TestUnifiedLog)
CORVEL_TEST_CLASS(TestFileManager)
CORVEL_TEST_CLASS(TestStandardPaths)

#include "tst_platform.moc"
