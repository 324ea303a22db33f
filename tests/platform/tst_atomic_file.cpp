// The atomic writer every stored file goes through: on a full disk (a real
// tmpfs where the test may mount one, else the writer's fault seam) the old
// file stays as it was and the failure names the system's reason; a file's
// permissions and links survive a replacement.
#include "CorvelAtomicFile.h"
#include "CorvelFileWriter.h"
#include "CorvelTest.h"
#include "CorvelTestFullDisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writePlain(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

int modeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// What the folder holds besides the filler of a full disk.
QStringList entriesOf(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    names.removeAll(QStringLiteral(".filler"));
    return names;
}

}  // namespace

class TestAtomicFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One write and a streamed one: the old bytes stay, no temporary file
    // is left, and the error carries "No space left on device".
    void aFullDiskKeepsTheOldFile_data()
    {
        QTest::addColumn<bool>("streamed");
        QTest::addColumn<qsizetype>("size");
        QTest::newRow("one write of a few bytes") << false << qsizetype(12);
        QTest::newRow("chunks of a large file") << true << qsizetype(2 * 1024 * 1024);
    }
    void aFullDiskKeepsTheOldFile()
    {
        QFETCH(bool, streamed);
        QFETCH(qsizetype, size);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("disk"));
        QVERIFY(QDir().mkpath(folder));
        CorvelTestFullDisk disk(folder);
        const QString path = folder + QStringLiteral("/state.json");
        writePlain(path, "{\"old\": true}\n");
        QVERIFY(disk.fill());

        const QByteArray bytes(size, 'n');
        CorvelError error;
        if (streamed) {
            CorvelAtomicFile file(path);
            bool written = file.open();
            for (qsizetype at = 0; written && at < bytes.size(); at += 65536) {
                written = file.write(QByteArrayView(bytes).sliced(at, qMin<qsizetype>(65536, bytes.size() - at)));
            }
            QVERIFY(!written || !file.commit());
            QCOMPARE(file.systemError(), ENOSPC);
            error = file.error();
        } else {
            const auto replaced = CorvelAtomicFile::replace(path, bytes);
            QVERIFY(!replaced);
            error = replaced.error();
        }
        QCOMPARE(contentsOf(path), QByteArray("{\"old\": true}\n"));
        QCOMPARE(entriesOf(folder), QStringList{QStringLiteral("state.json")});
        QCOMPARE(error.code(), qint64(CorvelError::FileWriteOutOfSpace));
        QCOMPARE(error.localizedDescription(),
                 QStringLiteral("The file “state.json” couldn’t be saved because there isn’t enough space. ") +
                     qt_error_string(ENOSPC) + u'.');
    }

    void replacingKeepsModeAndLinks_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::addColumn<int>("mode");  // of the existing file; -1: none yet
        QTest::addColumn<bool>("privateFile");
        QTest::addColumn<int>("expectedMode");
        QTest::newRow("new file: the umask's mode") << false << -1 << false << 0644;
        QTest::newRow("new private file") << false << -1 << true << 0600;
        QTest::newRow("existing file keeps its mode") << false << 0640 << false << 0640;
        QTest::newRow("existing executable keeps its mode") << false << 0755 << false << 0755;
        QTest::newRow("private replaces a readable file's mode") << false << 0644 << true << 0600;
        QTest::newRow("through a link: the file it names") << true << 0604 << false << 0604;
    }
    void replacingKeepsModeAndLinks()
    {
        QFETCH(bool, throughLink);
        QFETCH(int, mode);
        QFETCH(bool, privateFile);
        QFETCH(int, expectedMode);
        QTemporaryDir dir;
        const QString real = dir.filePath(QStringLiteral("real.txt"));
        const QString link = dir.filePath(QStringLiteral("link.txt"));
        if (mode >= 0) {
            writePlain(real, "old\n");
            QCOMPARE(::chmod(QFile::encodeName(real).constData(), mode_t(mode)), 0);
        }
        if (throughLink) {
            QVERIFY(QFile::link(real, link));
        }
        const mode_t umask = ::umask(022);
        const auto replaced =
            CorvelAtomicFile::replace(throughLink ? link : real, "new\n",
                                      privateFile ? CorvelAtomicFile::Mode::privateFile
                                                  : CorvelAtomicFile::Mode::keepPermissions);
        ::umask(umask);
        QVERIFY2(replaced, replaced ? "" : qPrintable(replaced.error().description()));
        QCOMPARE(contentsOf(real), QByteArray("new\n"));
        QCOMPARE(modeOf(real), expectedMode);
        QCOMPARE(QFileInfo(link).isSymLink(), throughLink);
        QCOMPARE(entriesOf(dir.path()).size(), throughLink ? 2 : 1);
    }

    // A read-only file is refused rather than renamed over, and a
    // cancelled or abandoned file leaves nothing behind.
    void refusalsAndCancelLeaveNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("locked.txt"));
        writePlain(path, "keep\n");
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0444), 0);
        if (::geteuid() != 0) {  // root may write anything
            const auto refused = CorvelAtomicFile::replace(path, "x");
            QVERIFY(!refused);
            QCOMPARE(refused.error().code(), qint64(CorvelError::FileWriteNoPermission));
        }
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0644), 0);
        {
            CorvelAtomicFile abandoned(path);
            QVERIFY(abandoned.open());
            QVERIFY(abandoned.write("half"));
            QCOMPARE(entriesOf(dir.path()).size(), 2);
        }
        CorvelAtomicFile cancelled(path);
        QVERIFY(cancelled.open());
        QVERIFY(cancelled.write("half"));
        QVERIFY(cancelled.sync());
        cancelled.cancel();
        QVERIFY(!cancelled.commit());
        QCOMPARE(contentsOf(path), QByteArray("keep\n"));
        QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("locked.txt")});
    }

    // A background write that fails is logged on the main thread, once the
    // thread's events run: a warning from the writer's own thread could come
    // between two test functions, where QtTest crashes on it.
    void aFailedBackgroundWriteIsLoggedOnTheMainThread()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Warnings by the thread they came from: this one, any other.
        static QAtomicInt here;
        static QAtomicInt elsewhere;
        here = 0;
        elsewhere = 0;
        static QThread* const main = QThread::currentThread();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) {
                if (type == QtWarningMsg) {
                    (QThread::currentThread() == main ? here : elsewhere).ref();
                }
            });
        const QString path = dir.filePath(QStringLiteral("missing/state.json"));
        CorvelFileWriter::replaceFile(path, "{}");
        CorvelFileWriter::waitForPendingWrites();
        QCoreApplication::processEvents();
        qInstallMessageHandler(previous);
        QCOMPARE(elsewhere.loadRelaxed(), 0);
        QCOMPARE(here.loadRelaxed(), 1);
        QVERIFY(!QFile::exists(path));
    }
};

CORVEL_TEST_CLASS(TestAtomicFile)
#include "tst_atomic_file.moc"
