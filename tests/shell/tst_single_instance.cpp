// One Corvel per user, with real second processes: the corvel program and
// a probe that claims the instance as corvel does.
#include "CorvelTest.h"

#include "ShellTestSupport.h"

#include "CorvelSingleInstance.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <memory>

namespace {

// Programs are looked up beside the test executable, so the build must put corvel and
// shell_instance_probe in the same folder as this test.
QString program(const QString& name)
{
    return QCoreApplication::applicationDirPath() + u'/' + name;
}

// A socket file bound at `path` and left behind, as a crashed instance leaves it.
bool leaveStaleSocket(const QString& path, bool keepListening, int* descriptor)
{
    // The zeroed address also ends the path, since memcpy copies the name without its terminating
    // NUL.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return false;
    // Listening without ever accepting is enough for a client: the kernel completes the connection
    // from the backlog, so connect succeeds and then nobody answers. The caller owns the
    // descriptor from here on and must close it.
    if (keepListening) {
        *descriptor = fd;
        return ::listen(fd, 8) == 0;
    }
    ::close(fd);
    // Closing a Unix socket does not unlink its file, so the path stays behind and a connection to
    // it is refused.
    return true;
}

}  // namespace

// The tests that claim or listen share one socket path and the ".lock" file beside it. They count
// on Qt Test running the slots one after another, and on listeners and claims being gone when
// their test ends, so keep those objects local to a test.
class TestSingleInstance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theSocketLiesInThePrivateRuntimeFolder()
    {
        const std::optional<QString> path = CorvelSingleInstance::socketPath();
        QVERIFY(path);
        QCOMPARE(QFileInfo(*path).fileName(), QStringLiteral("com.corvel.macos"));
        QCOMPARE(QFileInfo(*path).absolutePath(), qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/corvel"));
        // 0x0077 covers the read, write and execute bits of group and others; the owner's bits lie
        // outside it. A folder with mode 0750 would leave 0x0050 here and fail.
        QCOMPARE(QFileInfo(QFileInfo(*path).absolutePath()).permissions() & 0x0077, QFileDevice::Permissions());
    }

    // `corvel <folder>` and `corvel .` with Corvel running hand their folder
    // (made absolute) to it and end with 0, before any window.
    void aSecondCorvelHandsItsArgumentsOverAndEnds()
    {
        RecordingInstance instance;
        QVERIFY(instance.listen());
        QTemporaryDir dir;
        const QString folder = makeFolder(dir.filePath(QStringLiteral("demo")));

        QProcess second;
        second.start(program(QStringLiteral("corvel")),
                     {folder, QStringLiteral("corvel://workspace/panel?name=terminal")});
        // The polling compare keeps this process's event loop turning, so event-driven code here
        // can serve the request meanwhile; waitForFinished would block it.
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 30000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(instance.requests.size(), 1);
        QCOMPARE(handedArguments(instance.requests.first()),
                 (QStringList{folder, QStringLiteral("corvel://workspace/panel?name=terminal")}));

        QProcess dot;
        dot.setWorkingDirectory(folder);
        // The dot means the working directory of the new process, so it must arrive as the same
        // absolute path as the folder given in full above.
        dot.start(program(QStringLiteral("corvel")), {QStringLiteral(".")});
        QTRY_COMPARE_WITH_TIMEOUT(dot.state(), QProcess::NotRunning, 30000);
        QCOMPARE(dot.exitCode(), 0);
        QCOMPARE(instance.requests.size(), 2);
        QCOMPARE(handedArguments(instance.requests.last()), QStringList{folder});
    }

    // Three starts at once: the lock lets one become the instance, and the
    // others hand over to it.
    void simultaneousStartsMakeOneInstance()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("received"));
        // QProcess can be neither copied nor moved, so the vector holds pointers.
        std::vector<std::unique_ptr<QProcess>> probes;
        for (int i = 0; i < 3; ++i) {
            probes.push_back(std::make_unique<QProcess>());
            probes.back()->start(program(QStringLiteral("shell_instance_probe")),
                                 {log, QStringLiteral("4000"), QStringLiteral("/from/%1").arg(i)});
        }
        for (const auto& probe : probes)
            QTRY_COMPARE_WITH_TIMEOUT(probe->state(), QProcess::NotRunning, 30000);
        // The probes' own words are checked against the log: each prints its role, and those that
        // say they handed over must be the ones whose argument was received.
        QStringList roles;
        QStringList handedOver;
        for (int i = 0; i < 3; ++i) {
            const QString role = QString::fromUtf8(probes[size_t(i)]->readAllStandardOutput()).trimmed();
            roles.append(role);
            if (role == QStringLiteral("handedOver"))
                handedOver.append(QStringLiteral("/from/%1").arg(i));
        }
        QCOMPARE(roles.count(QStringLiteral("primary")), 1);
        QCOMPARE(roles.count(QStringLiteral("handedOver")), 2);
        QStringList received = QString::fromUtf8(readTestFile(log)).split(u'\n', Qt::SkipEmptyParts);
        // Hand-overs may arrive in either order, while handedOver follows the index. If probe 1
        // becomes the instance, both lists must read /from/0, /from/2 after the sort.
        received.sort();
        QCOMPARE(received, handedOver);
    }

    // The small corvel executes the application with the start lock: the
    // application is the instance at once, and a start meanwhile waits for
    // it to listen, then hands over.
    void theStartLockPassesToTheExecutedApplication()
    {
        // With no socket file there is nobody to hand over to, so the claim has to be settled by
        // the lock.
        QFile::remove(*CorvelSingleInstance::socketPath());
        CorvelSingleInstance::Claim front(QJsonObject{});
        QCOMPARE(front.role(), CorvelSingleInstance::Claim::Role::primary);
        // No exec happens in this test. The second Claim, made in the same process, plays the
        // executed application and must become primary although `front` still exists.
        QVERIFY(front.passLockOnExec());
        CorvelSingleInstance::Claim application(QJsonObject{});
        QCOMPARE(application.role(), CorvelSingleInstance::Claim::Role::primary);
        // Child processes inherit the environment, so the variable must be gone before `later`
        // starts, or that process would be given it too.
        QVERIFY(!qEnvironmentVariableIsSet(CorvelSingleInstance::kLockVariable));

        QTemporaryDir dir;
        QProcess later;
        later.start(program(QStringLiteral("shell_instance_probe")),
                    {dir.filePath(QStringLiteral("log")), QStringLiteral("10"), QStringLiteral("/later")});
        QVERIFY(later.waitForStarted(CorvelTest::scaled(30000)));
        // Held by the application: the later start waits rather than racing it.
        QVERIFY(!later.waitForFinished(CorvelTest::scaled(500)));
        QList<QJsonObject> requests;
        // The handler holds `requests` by reference; the list is declared before `server` and so
        // outlives it.
        const auto server = application.listen([&](const QJsonObject& request, const auto& reply) {
            requests.append(request);
            reply(QJsonObject{{QStringLiteral("ok"), true}});
        });
        QVERIFY(server);
        QTRY_COMPARE_WITH_TIMEOUT(later.state(), QProcess::NotRunning, 30000);
        QCOMPARE(QString::fromUtf8(later.readAllStandardOutput()).trimmed(), QStringLiteral("handedOver"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(handedArguments(requests.first()), QStringList{QStringLiteral("/later")});
    }

    // The small corvel meets another start holding the lock (a Corvel that
    // has not listened yet): it does not start a second application, but
    // waits for the lock and hands over to the instance that then listens.
    void corvelWaitsForAStartHoldingTheLock()
    {
        const QString path = *CorvelSingleInstance::socketPath();
        QFile::remove(path);
        // O_CLOEXEC matters here: an flock lasts until the last descriptor of the same open file
        // is closed, so a copy inherited by `later` would keep the lock after the close below.
        const int lock = ::open(QFile::encodeName(path + QStringLiteral(".lock")).constData(),
                                O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(lock >= 0);
        // LOCK_NB turns a lock still held elsewhere into a failed compare instead of a hang.
        QCOMPARE(::flock(lock, LOCK_EX | LOCK_NB), 0);
        QTemporaryDir dir;
        const QString folder = makeFolder(dir.filePath(QStringLiteral("held")));
        QProcess later;
        later.start(program(QStringLiteral("corvel")), {folder});
        QVERIFY(later.waitForStarted(CorvelTest::scaled(30000)));
        QVERIFY(!later.waitForFinished(CorvelTest::scaled(500)));
        RecordingInstance instance;
        // The instance listens before the lock is released. The other way round, `later` could get
        // the lock while nobody listens, and would have no one to hand over to.
        QVERIFY(instance.listen());
        ::close(lock);
        QTRY_COMPARE_WITH_TIMEOUT(later.state(), QProcess::NotRunning, 30000);
        QCOMPARE(later.exitCode(), 0);
        QCOMPARE(instance.requests.size(), 1);
        QCOMPARE(handedArguments(instance.requests.first()), QStringList{folder});
    }

    void aStaleSocketIsReplaced()
    {
        const QString path = *CorvelSingleInstance::socketPath();
        // No listener is kept, so the descriptor pointer is never written and may be null.
        QVERIFY(leaveStaleSocket(path, false, nullptr));
        QProcess probe;
        probe.start(program(QStringLiteral("shell_instance_probe")), {QStringLiteral("/dev/null"), QStringLiteral("10")});
        QTRY_COMPARE_WITH_TIMEOUT(probe.state(), QProcess::NotRunning, 30000);
        QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), QStringLiteral("primary"));
    }

    // An instance that takes the connection but never answers: the start
    // fails within its time instead of waiting for ever.
    void aSilentInstanceFailsTheStartInTime()
    {
        const QString path = *CorvelSingleInstance::socketPath();
        // bind fails on a path that exists, so a file left by an earlier test has to go first.
        QFile::remove(path);
        int fd = -1;
        QVERIFY(leaveStaleSocket(path, true, &fd));
        QElapsedTimer timer;
        timer.start();
        const CorvelSingleInstance::Claim claim(QJsonObject{{QStringLiteral("arguments"), QJsonArray()}}, 500);
        QCOMPARE(claim.role(), CorvelSingleInstance::Claim::Role::failed);
        // The bound is far above the 500 given to the claim: it tells a start that gives up from
        // one that hangs, without measuring the limit exactly.
        QVERIFY(timer.elapsed() < CorvelTest::scaled(5000));
        ::close(fd);
        QFile::remove(path);
    }

    void oversizedOrLateRequestsAreDropped_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // A message starts with its length in four big-endian bytes. This one announces one byte
        // more than the limit and sends no body, so the drop must follow from the length alone.
        QByteArray oversized(4, '\0');
        qToBigEndian<quint32>(quint32(CorvelSingleInstance::kMaxMessageBytes + 1), oversized.data());
        QTest::newRow("length over the limit") << oversized;
        // The size is given because the literal holds NUL bytes, at which a QByteArray made from
        // the bare literal would end. The length 3 matches "abc", so the frame is complete and its
        // content is what gets refused.
        QTest::newRow("not JSON") << QByteArray("\0\0\0\3abc", 7);
        QTest::newRow("nothing sent in time") << QByteArray();
    }
    void oversizedOrLateRequestsAreDropped()
    {
        QFETCH(QByteArray, bytes);
        RecordingInstance instance;
        QVERIFY(instance.listen());
        QLocalSocket socket;
        socket.connectToServer(*CorvelSingleInstance::socketPath());
        QVERIFY(socket.waitForConnected(CorvelTest::scaled(5000)));
        socket.write(bytes);
        // The wait exceeds the server's own limit, because the row that sends nothing can be
        // dropped only once that limit has passed.
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QLocalSocket::UnconnectedState,
                                  CorvelSingleInstance::kRequestTimeoutMilliseconds + 5000);
        QVERIFY(socket.readAll().isEmpty());
        QVERIFY(instance.requests.isEmpty());
    }

    void messagesSurviveAnySplit()
    {
        const QJsonObject message{{QStringLiteral("arguments"), QJsonArray{QStringLiteral("/ü/a b")}}};
        const QByteArray frame = CorvelSingleInstance::encodeMessage(message);
        // Both ends are included: cut 0 starts from an empty buffer, cuts 1 to 3 split the length
        // itself, and the last cut delivers the whole frame at once.
        for (qsizetype cut = 0; cut <= frame.size(); ++cut) {
            QByteArray buffer = frame.left(cut);
            bool failed = false;
            std::optional<QJsonObject> read = CorvelSingleInstance::takeMessage(buffer, failed);
            // An unfinished frame is not an error: takeMessage returns nothing, leaves `failed`
            // false and must keep the bytes it saw, since the rest is appended to the same buffer.
            if (!read) {
                QVERIFY(!failed);
                buffer += frame.mid(cut);
                read = CorvelSingleInstance::takeMessage(buffer, failed);
            }
            QCOMPARE(read, std::optional<QJsonObject>(message));
            // A message that was taken is also removed, so that a following one would start at the
            // front of the buffer.
            QVERIFY(buffer.isEmpty());
        }
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included after
// it.
CORVEL_TEST_CLASS(TestSingleInstance)
#include "tst_single_instance.moc"
