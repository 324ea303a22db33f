/*
 * Logs through ALog and checks both places a message can reach: the observer, read through
 * CorvelLogCapture, and the unified log, read back with storedSince(). The configured environment
 * sets a threshold, and a message below it reaches neither. A message that passes goes to the
 * observer as written and to the store with its level's prefix, if it has one. The last tests
 * export stored entries to a text file. Logger and store outlive each test, so messages carry
 * their own tags and cleanup() resets the settings.
 */
#include "CorvelStandardPaths.h"
#include "CorvelLogCapture.h"
#include "CorvelTest.h"
#include "CorvelUnifiedLog.h"
#include "KoLogger.h"

#include <QFile>
#include <QTest>

namespace {


// The store also holds lines of earlier tests, so entries are narrowed by time and by tag. Time
// alone can't separate two messages logged within the same millisecond.
QList<CorvelLogStoreEntry> storedSince(const QDateTime& start, const QString& tag)
{
    return CorvelUnifiedLog::shared().entries(start, [&](const CorvelLogStoreEntry& e) { return e.composedMessage.contains(tag); });
}

}  // namespace

class TestLogger : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Some tests leave the logger on prd or switch the Debug type off. Without this reset, later
    // tests would lose the debug and info lines they expect.
    void cleanup()
    {
        ALog.configure(koapp_env::dev);
        CorvelUnifiedLog::shared().setEnabled(CorvelLogType::Debug, true);
    }

    void rawValues()
    {
        QCOMPARE(koapp_env_from_raw(QStringLiteral("prd")), koapp_env::prd);
        QCOMPARE(koapp_env_from_raw(QStringLiteral("dev")), koapp_env::dev);
        // Raw names are case-sensitive.
        QVERIFY(!koapp_env_from_raw(QStringLiteral("PRD")));
        // Levels run from 0 to 6, so 7 and -1 lie just outside and give no value.
        QVERIFY(!kolog_level_from_raw(7));
        QVERIFY(!kolog_level_from_raw(-1));
        QCOMPARE(kolog_level_from_raw(6), kolog_level::fault);
    }

    // Under prd the lowest accepted level is 2, while dev also takes 0 and 1. Warning and error
    // share one log type, as do critical and fault, so only the prefix tells them apart in the
    // store. Base has no prefix.
    void thresholdAndPrefixes_data()
    {
        QTest::addColumn<int>("env");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("type");
        const int dev = int(koapp_env::dev), prd = int(koapp_env::prd);
        QTest::newRow("dev debug") << dev << 0 << true << "DEBUG [T] m" << int(CorvelLogType::Debug);
        QTest::newRow("dev info") << dev << 1 << true << "INFO [T] m" << int(CorvelLogType::Info);
        // For dropped rows the text and type are fillers; the test returns before it compares
        // them.
        QTest::newRow("prd debug dropped") << prd << 0 << false << "" << 0;
        QTest::newRow("prd info dropped") << prd << 1 << false << "" << 0;
        QTest::newRow("prd base at threshold") << prd << 2 << true << "[T] m" << int(CorvelLogType::Default);
        QTest::newRow("prd warning") << prd << 3 << true << "WARN [T] m" << int(CorvelLogType::Error);
        QTest::newRow("prd error") << prd << 4 << true << "ERR [T] m" << int(CorvelLogType::Error);
        QTest::newRow("prd critical") << prd << 5 << true << "CRIT [T] m" << int(CorvelLogType::Fault);
        QTest::newRow("prd fault") << prd << 6 << true << "FAULT [T] m" << int(CorvelLogType::Fault);
    }
    void thresholdAndPrefixes()
    {
        QFETCH(int, env);
        QFETCH(int, level);
        QFETCH(bool, accepted);
        QFETCH(QString, written);
        QFETCH(int, type);
        ALog.configure(static_cast<koapp_env>(env));
        // Taken before logging, so the new entry can't fall before the start of the search.
        const QDateTime start = QDateTime::currentDateTime();
        CorvelLogCapture observed;
        // Each row's message is its own, so rows in the same millisecond don't mix.
        const QString message = QStringLiteral("[T] m ") + QString::fromLatin1(QTest::currentDataTag());
        // Puts the row's own message into the expected text: for "prd warning", "WARN [T] m"
        // becomes "WARN [T] m prd warning".
        written.replace(QStringLiteral("[T] m"), message);
        ALog.generic_log(message, static_cast<kolog_level>(level));
        const auto stored = storedSince(start, message);
        if (!accepted) {
            QVERIFY(observed.entries().isEmpty());
            QVERIFY(stored.isEmpty());
            return;
        }
        // The count is checked first because first() must not be called on an empty list.
        QCOMPARE(observed.entries().size(), 1);
        QCOMPARE(observed.entries().first().message, message);  // no prefix for the observer
        QCOMPARE(int(observed.entries().first().level), level);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().composedMessage, written);
        QCOMPARE(int(stored.first().type), type);
    }

    void conveniencesUseTheirLevels()
    {
        // Under prd two of the four calls below get through: log_info() because it logs at base,
        // and log_warn().
        ALog.configure(koapp_env::prd);
        CorvelLogCapture observed;
        ALog.log_info(QStringLiteral("kept"));  // base, not info
        ALog.xinfo(QStringLiteral("dropped"));
        ALog.log_verbose(QStringLiteral("dropped too"));
        ALog.log_warn(QStringLiteral("warn"));
        QCOMPARE(observed.entries().size(), 2);
        QCOMPARE(observed.entries().at(0).level, kolog_level::base);
        QCOMPARE(observed.entries().at(1).level, kolog_level::warning);
        // The new threshold applies at once, with the same capture still in place, so the third
        // entry is the info line that prd would drop.
        ALog.configure(koapp_env::dev);
        ALog.xinfo(QStringLiteral("again"));
        QCOMPARE(observed.entries().size(), 3);
    }

    void disabledTypeStillReachesTheObserver()
    {
        // This switches the type off in the store, not in the logger. The message still passes the
        // dev threshold and reaches the observer, but nothing is stored.
        CorvelUnifiedLog::shared().setEnabled(CorvelLogType::Debug, false);
        const QDateTime start = QDateTime::currentDateTime();
        CorvelLogCapture observed;
        ALog.xdebug(QStringLiteral("[quiet] only observed"));
        QCOMPARE(observed.entries().size(), 1);
        QVERIFY(storedSince(start, QStringLiteral("[quiet]")).isEmpty());
    }

    void observerMayLogAndReplaceItself()
    {
        int calls = 0;
        // The observer removes itself while it is being called and then logs again. "first" raises
        // calls to 1, and "second" finds no observer, so the count stays there. The lambda refers
        // to the local calls, so it must not stay installed after the test.
        ALog.setObserver([&](const KoLogEntry& entry) {
            ++calls;
            if (entry.message == QLatin1String("first")) {
                ALog.setObserver({});
                ALog.xbase(QStringLiteral("second"));  // no observer any more: no recursion
            }
        });
        ALog.xbase(QStringLiteral("first"));
        QCOMPARE(calls, 1);
        QVERIFY(!ALog.observer());
    }

    void exportWritesThePrivateLastHourFile()
    {
        ALog.configure(koapp_env::dev);
        ALog.xerror(QStringLiteral("[Export] marker"));
        const auto url = ALog.return_log_entries_fileUrl(QDateTime::currentDateTime());
        QVERIFY(url);
        const QString path = url->toLocalFile();
        QVERIFY(path.startsWith(CorvelStandardPaths::applicationSupportDirectory() + QStringLiteral("/supportLogs/")));
        const QString folder = QFileInfo(path).dir().dirName();
        // The folder name is eight digits, a dash and six digits; the name is printed if the match
        // fails.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{8}-\\d{6}$")).match(folder).hasMatch(), qPrintable(folder));
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("log.txt"));
        // The mask keeps the owner, group and other bits and leaves out Qt's separate bits for the
        // current user. What remains must be read and write for the owner, with no access for
        // group or others.
        QCOMPARE(QFile::permissions(path) & QFileDevice::Permissions(0x7077), QFile::ReadOwner | QFile::WriteOwner);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // In the file each entry is followed by a space and a blank line.
        QVERIFY(text.contains(QStringLiteral("ERR [Export] marker \n\n")));
        // The export logs test lines of its own before it collects entries. The debug one appears
        // only because dev is configured and the Debug type is enabled.
        QVERIFY(text.contains(QStringLiteral("ERR Testing Error")));
        QVERIFY(text.contains(QStringLiteral("DEBUG Testing debug")));
        // Entries older than an hour are not exported.
        const auto old = ALog.retrieve_log_entries(QDateTime::currentDateTime().addSecs(3600));
        // The reference time lies an hour ahead, so its hour begins about now and everything
        // logged so far is too old. The result must be an empty list, not an error.
        QVERIFY(old && old->isEmpty());
    }

    // Each dev export adds one error line and one debug line, a prd export only the error line.
    // After one of each there are 2 error lines and 1 debug line; run alone, this test gives 1 and
    // 0. The difference is 1 both times.
    void exportUnderProductionDropsTheQuietTestLines()
    {
        ALog.configure(koapp_env::prd);
        const auto url = ALog.return_log_entries_fileUrl();
        QVERIFY(url);
        QFile file(url->toLocalFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // The debug and info test lines of this export were dropped by the threshold
        // (the dev export above may have left its own in the same hour).
        QCOMPARE(text.count(QStringLiteral("ERR Testing Error")), text.count(QStringLiteral("Testing debug")) + 1);
    }
};

CORVEL_TEST_CLASS(TestLogger)

#include "tst_logger.moc"
