// The helper on its socket: status replies, unknown paths, broken frames,
// concurrent requests on one connection, peers of another user, and how it
// takes (or refuses) its socket.
#include "CorvelHelperServer.h"
#include "CorvelTest.h"
#include "CorvelXPCWire.h"
#include "HelperProgramFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <QScopeGuard>
#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The length counts the payload alone, not its own four bytes: "hello" goes out as 00 00 00 05
// followed by five characters. Broken payloads still get a correct prefix this way, so the helper
// reads them whole and stumbles over the content.
QByteArray frameOf(const QByteArray& payload)
{
    // Left uninitialized because the next statement overwrites all four bytes.
    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian<quint32>(static_cast<quint32>(payload.size()), frame.data());
    return frame + payload;
}

// A socket file nobody listens on, as a crashed helper leaves it.
bool makeStaleSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    // Copies the path's bytes without a terminator; the zeroed address supplies it.
    std::memcpy(address.sun_path, encoded.constData(), static_cast<size_t>(encoded.size()));
    // bind creates the file, and closing the descriptor does not remove it, so the name stays
    // behind with no listener. The path must be free beforehand, since bind fails on an existing
    // file and the function then returns false.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

}  // namespace

// One helper process, started before the first test, serves the tests that talk over a socket, so
// they also rely on the earlier ones leaving it usable. takingTheSocket is apart from that: it
// builds its own server objects inside the test process.
class TestHelperWire : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // A failure here stops Qt Test from running the other tests, and the helper's log becomes
        // the failure message.
        m_helper = std::make_unique<HelperProgram>(QStringLiteral("wire"));
        QVERIFY2(m_helper->start(), qPrintable(m_helper->log()));
    }
    // Qt Test calls this after the last test, and also when initTestCase has failed, so the
    // pointer may hold a helper that did not start.
    void cleanupTestCase() { m_helper.reset(); }

    void statusAndTechnicalStatus()
    {
        HelperClient client(m_helper->socketPath());
        // The client sends its URL's path, led by a slash.
        const HelperReply status = client.call(QStringLiteral("GET"), QStringLiteral("/v1/status"));
        QCOMPARE(status.status, 200);
        // Comparing with a JSON true also rejects a missing key, which reads as undefined, and a
        // number such as 1.
        QCOMPARE(status.body.value(QStringLiteral("ok")), QJsonValue(true));
        QCOMPARE(status.body.value(QStringLiteral("authenticated")), QJsonValue(true));
        QVERIFY(!status.body.value(QStringLiteral("version")).toString().isEmpty());

        const HelperReply technical = client.call(QStringLiteral("GET"), QStringLiteral("/v1/helper/technical-status"));
        QCOMPARE(technical.status, 200);
        // The type is checked rather than the text, as the values differ between builds and runs;
        // a missing key fails too, with its name as the message.
        for (const char* key : {"version", "serviceIdentifier", "transport", "gitCommandChannel"}) {
            QVERIFY2(technical.body.value(QLatin1String(key)).isString(), key);
        }
        // JSON has one number type, so isDouble also holds for whole numbers such as a process
        // identifier.
        for (const char* key : {"processIdentifier", "uptimeSeconds", "activeProcessCount", "queuedCancellationCount",
                                "terminalSessionCount", "terminalSessionLimit", "outputLimitBytes"}) {
            QVERIFY2(technical.body.value(QLatin1String(key)).isDouble(), key);
        }
        QCOMPARE(technical.body.value(QStringLiteral("serviceIdentifier")).toString(), QStringLiteral("com.corvel.macOS.helper"));
        // An absent or non-numeric value would read as 0 and fail here.
        QVERIFY(technical.body.value(QStringLiteral("processIdentifier")).toInteger() > 1);
    }

    // Rows share one request body holding just projectPath, so the status depends on the method
    // and path, and on the first row needing more fields than that.
    void requestsItDoesNotServe_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("a Git request without its fields") << "POST" << "/v1/git/command" << 400;
        QTest::newRow("unknown") << "GET" << "/v1/nothing-here" << 404;
        QTest::newRow("other version") << "GET" << "/v2/status" << 404;
        // The path itself is served, as badBodiesAnswer400 reaches it with POST, so the answer is
        // 405 rather than 404.
        QTest::newRow("wrong method") << "GET" << "/v1/python/run" << 405;
    }
    void requestsItDoesNotServe()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        HelperClient client(m_helper->socketPath());
        QCOMPARE(client.call(method, path, {{QStringLiteral("projectPath"), QStringLiteral("/tmp")}}).status, status);
        // Sent on the same client, so an error status must not have ended the connection.
        QCOMPARE(client.call(QStringLiteral("GET"), QStringLiteral("/v1/status")).status, 200);  // the connection stays
    }

    void badBodiesAnswer400()
    {
        HelperClient client(m_helper->socketPath());
        const QString id = QStringLiteral("not-an-object");
        // The frame is well formed and its body is valid JSON, but an array instead of an object.
        // That is an error of the request, answered with 400, unlike the broken frames below,
        // which cost the connection.
        client.sendRaw(CorvelXPCWire::encodeRequest({id, QStringLiteral("POST"), QStringLiteral("/v1/python/run"), "[1,2]"}));
        // The raw frame carries its own id, so the reply is awaited by that id; value_or avoids
        // dereferencing an empty optional when none arrives.
        QCOMPARE(client.wait(id).value_or(HelperReply{}).status, 400);
        // The second request uses the same connection and leaves out the fields of a resize other
        // than the session.
        const HelperReply missing = client.post(QStringLiteral("/v1/terminal/resize"), {{QStringLiteral("sessionID"), QStringLiteral("x")}});
        QCOMPARE(missing.status, 400);
        QCOMPARE(missing.body.value(QStringLiteral("ok")), QJsonValue(false));
    }

    // Every row is one message the helper cannot accept as a request; the first four have a
    // correct length prefix, so the fault lies in the payload.
    void brokenFramesCloseOnlyTheirConnection_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not JSON") << frameOf("hello");
        QTest::newRow("not an object") << frameOf("[]");
        // Complete except for the id, without which a reply could not be matched to its request.
        QTest::newRow("no id") << frameOf(R"({"method":"GET","path":"/v1/status","body":""})");
        // The percent sign is outside the Base64 alphabet; the other fields are valid, so the body
        // alone causes the rejection.
        QTest::newRow("body not Base64") << frameOf(R"({"id":"1","method":"GET","path":"/v1/status","body":"%%%"})");
        // Just the four length bytes are sent, announcing one byte more than the limit. The helper
        // has to close on the announcement, since no payload follows.
        QByteArray oversize(4, Qt::Uninitialized);
        qToBigEndian<quint32>(CorvelXPCWire::kMaxFrameBytes + 1, oversize.data());
        QTest::newRow("oversize length") << oversize;
    }
    void brokenFramesCloseOnlyTheirConnection()
    {
        QFETCH(QByteArray, bytes);
        HelperClient bystander(m_helper->socketPath());
        HelperClient offender(m_helper->socketPath());
        // A good reply first proves that the offender was connected, so the later disconnect is
        // the effect of the bytes.
        QCOMPARE(offender.call(QStringLiteral("GET"), QStringLiteral("/v1/status")).status, 200);
        // Remembers the log so far; the check at the end looks past this length, so a closing line
        // from an earlier row cannot satisfy it.
        const QString logBefore = m_helper->log();

        offender.sendRaw(bytes);
        QVERIFY(offender.waitForDisconnect());
        QVERIFY(m_helper->isRunning());
        // The bystander was connected before the broken bytes arrived and must keep working; the
        // newcomer below shows that connections are still accepted.
        QCOMPARE(bystander.call(QStringLiteral("GET"), QStringLiteral("/v1/status")).status, 200);
        HelperClient newcomer(m_helper->socketPath());
        QCOMPARE(newcomer.call(QStringLiteral("GET"), QStringLiteral("/v1/status")).status, 200);
        QVERIFY(CorvelTest::waitFor([&] { return m_helper->log().mid(logBefore.size()).contains(QStringLiteral("Closing connection")); }));
    }

    void repliesGoByIdNotByOrder()
    {
        HelperClient client(m_helper->socketPath());
        // The program sleeps for 30 seconds and prints nothing, so a read from cursor 0 has no
        // output to return and waits out its time.
        const HelperReply started = client.post(QStringLiteral("v1/python/run/start"),
                                                {{QStringLiteral("code"), QStringLiteral("import time; time.sleep(30)")},
                                                 {QStringLiteral("projectPath"), CorvelTest::sandboxRoot()},
                                                 {QStringLiteral("customInterpreterPath"), QStringLiteral("/usr/bin/python3")},
                                                 {QStringLiteral("requestID"), QStringLiteral("ORDER-1")}});
        QCOMPARE(started.status, 200);
        const QString runID = started.body.value(QStringLiteral("runID")).toString();
        // A long poll in flight does not hold up the requests behind it.
        const int pollMilliseconds = CorvelTest::scaled(3000);
        QElapsedTimer elapsed;
        elapsed.start();
        // send returns the id at once without waiting for the reply, which leaves the poll open
        // while the status request below is made.
        const QString poll = client.send(QStringLiteral("POST"), QStringLiteral("v1/python/run/read"),
                                         {{QStringLiteral("runID"), runID},
                                          {QStringLiteral("stdoutCursor"), 0},
                                          {QStringLiteral("stderrCursor"), 0},
                                          {QStringLiteral("waitMilliseconds"), pollMilliseconds}});
        QCOMPARE(client.call(QStringLiteral("GET"), QStringLiteral("v1/status")).status, 200);
        // With a poll of 3000 ms, a status reply that had to queue behind it would arrive after
        // about 3000 ms and fail this.
        QVERIFY(elapsed.elapsed() < pollMilliseconds);
        const auto polled = client.wait(poll);
        QVERIFY(polled);
        // The poll must really have waited. The margin of one sixth tolerates timers that fire a
        // little early: 3000 ms gives a lower bound of 2500 ms.
        QVERIFY(elapsed.elapsed() >= pollMilliseconds * 5 / 6);
        QCOMPARE(polled->body.value(QStringLiteral("running")), QJsonValue(true));
        // Closes the run instead of leaving the sleeping program to the tests that follow on the
        // same helper.
        QCOMPARE(client.post(QStringLiteral("v1/python/run/close"), {{QStringLiteral("runID"), runID}}).status, 200);
    }

    void peersOfAnotherUserAreRefused()
    {
        // The decision is tried directly first, with credentials that differ in the user alone;
        // credentials that could not be read (nullopt) must count as a refusal.
        QVERIFY(CorvelHelperServer::acceptsPeer(CorvelXPCWire::PeerCredentials{::getpid(), ::geteuid(), ::getegid()}));
        QVERIFY(!CorvelHelperServer::acceptsPeer(CorvelXPCWire::PeerCredentials{::getpid(), ::geteuid() + 1, ::getegid()}));
        QVERIFY(!CorvelHelperServer::acceptsPeer(std::nullopt));
        if (::geteuid() != 0) {
            QSKIP("connecting as another user needs root");
        }
        // A real peer running as "nobody": the helper closes it without an answer.
        const QString folder = QFileInfo(m_helper->socketPath()).absolutePath();
        const QStringList opened{CorvelTest::sandboxRoot(), CorvelTest::sandboxRoot() + QStringLiteral("/runtime"), folder};
        // Set up before the first chmod, because a failing QCOMPARE returns from the function and
        // the folders must go back to 0700 then too.
        auto restore = qScopeGuard([&] {
            for (const QString& path : opened) {
                ::chmod(QFile::encodeName(path).constData(), 0700);
            }
        });
        // 0711 lets the other user pass through a folder without listing it. Each of the three
        // folders needs this, or the child could not reach the socket.
        QCOMPARE(::chmod(QFile::encodeName(CorvelTest::sandboxRoot()).constData(), 0711), 0);
        QCOMPARE(::chmod(QFile::encodeName(CorvelTest::sandboxRoot() + QStringLiteral("/runtime")).constData(), 0711), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0711), 0);
        // Connecting needs write permission on the socket file; without it the child would stop at
        // connect with exit code 11, before the helper could judge the peer.
        QCOMPARE(::chmod(QFile::encodeName(m_helper->socketPath()).constData(), 0777), 0);
        const QString logBefore = m_helper->log();

        // The request and address are built before fork because allocating memory in the child is
        // not safe if another thread held a lock at that moment.
        const QByteArray request = CorvelXPCWire::encodeRequest({QStringLiteral("1"), QStringLiteral("GET"), QStringLiteral("/v1/status"), {}});
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray encoded = QFile::encodeName(m_helper->socketPath());
        std::memcpy(address.sun_path, encoded.constData(), static_cast<size_t>(encoded.size()));
        // The child reports through its exit code: 10 for the change of user, 11 for the
        // connection, 12 for no reaction in time, 13 for an answer or another read error, and 0
        // for the expected refusal.
        const pid_t child = ::fork();
        // The group is changed before the user, since a process that has given up root may no
        // longer change its group.
        if (child == 0) {
            // Only system calls between fork and _exit.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
                ::_exit(10);
            }
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                ::_exit(11);
            }
            [[maybe_unused]] ssize_t sent = ::write(fd, request.constData(), static_cast<size_t>(request.size()));
            pollfd wait{fd, POLLIN, 0};
            // poll wakes for data as well as for a closed connection, so the read below has to
            // tell the two apart. It gives the helper five seconds.
            if (::poll(&wait, 1, 5000) != 1) {
                ::_exit(12);  // neither closed nor answered
            }
            // One byte suffices: reading 1 means that the helper answered, which ends in code 13.
            char byte = 0;
            const ssize_t got = ::read(fd, &byte, 1);
            // Closed without a reply: an end of file, or a reset because what
            // was sent was never read.
            ::_exit(got == 0 || (got < 0 && errno == ECONNRESET) ? 0 : 13);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // The exit code has a meaning only after a normal exit, so a child ended by a signal fails
        // here first.
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        // The log must name the user, which ties the closed connection to the credentials and not
        // to some other failure.
        QVERIFY(CorvelTest::waitFor([&] { return m_helper->log().mid(logBefore.size()).contains(QStringLiteral("Refused a connection from user 65534")); }));
        HelperClient client(m_helper->socketPath());
        QCOMPARE(client.call(QStringLiteral("GET"), QStringLiteral("/v1/status")).status, 200);
    }

    // Goes through the states a socket path can be in, using servers in this process. Each server
    // lives in a block of its own, so its destructor has run before the next case looks at the
    // path.
    void takingTheSocket()
    {
        using Kind = CorvelHelperServerError::Kind;
        QTemporaryDir root(CorvelTest::sandboxRoot() + QStringLiteral("/runtime/sockets-XXXXXX"));
        QVERIFY(root.isValid());

        // A missing folder is made private.
        {
            CorvelHelperServer server;
            const QString path = root.filePath(QStringLiteral("fresh/helper.sock"));
            QVERIFY(server.listen(path));
            // Qt writes permissions as hex digits for owner, user, group and others, so 0x0077
            // picks out the last two, which must be empty.
            QCOMPARE(QFileInfo(root.filePath(QStringLiteral("fresh"))).permissions() & QFile::Permissions::fromInt(0x0077), QFile::Permissions());
            QVERIFY(CorvelHelperServer::isAnswering(path));
            // A second helper finds the first one answering.
            CorvelHelperServer second;
            // The first server is still in scope and listening, so the refusal comes from a live
            // helper and not from a leftover file.
            const auto refused = second.listen(path);
            QVERIFY(!refused);
            QCOMPARE(refused.error().kind, Kind::alreadyRunning);
        }
        QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("fresh/helper.sock"))));  // removed on the way out

        // A folder others can reach is refused, never changed.
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("open")));
        // 0x7755 corresponds to mode 0755: others may read and enter the folder.
        QVERIFY(QFile::setPermissions(root.filePath(QStringLiteral("open")), QFile::Permissions::fromInt(0x7755)));
        {
            CorvelHelperServer server;
            const auto refused = server.listen(root.filePath(QStringLiteral("open/helper.sock")));
            QVERIFY(!refused);
            QCOMPARE(refused.error().kind, Kind::unsafeFolder);
            // The open bits must still be there, which shows that the refusal did not tighten the
            // folder.
            QCOMPARE(QFileInfo(root.filePath(QStringLiteral("open"))).permissions() & QFile::Permissions::fromInt(0x0055), QFile::Permissions::fromInt(0x0055));
        }

        // Something that is not a socket stays.
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("private")));
        QVERIFY(QFile::setPermissions(root.filePath(QStringLiteral("private")), QFile::Permissions::fromInt(0x7700)));
        // The folder is private and passes the folder check, so the outcomes below depend on what
        // lies at this path. The cases share it and each needs it in the state the one before
        // left.
        const QString path = root.filePath(QStringLiteral("private/helper.sock"));
        {
            // The block closes the empty file before the server looks at it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        {
            CorvelHelperServer server;
            const auto refused = server.listen(path);
            QVERIFY(!refused);
            QCOMPARE(refused.error().kind, Kind::notASocket);
            QVERIFY(QFile::exists(path));
        }
        // Clears the path, as makeStaleSocket cannot bind over an existing file.
        QVERIFY(QFile::remove(path));

        // A stale socket of this user is replaced.
        QVERIFY(makeStaleSocket(path));
        {
            CorvelHelperServer server;
            QVERIFY(server.listen(path));
            QVERIFY(CorvelHelperServer::isAnswering(path));
        }

        // A stale socket of another user is left alone.
        if (::geteuid() == 0) {
            // Works because the server above removed its socket when its block ended.
            QVERIFY(makeStaleSocket(path));
            // Giving a file to another user takes root, hence the condition around this case.
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
            CorvelHelperServer server;
            const auto refused = server.listen(path);
            QVERIFY(!refused);
            QCOMPARE(refused.error().kind, Kind::foreignSocket);
            QVERIFY(QFileInfo::exists(path));
        }
    }

private:
    // Null until initTestCase and again after cleanupTestCase.
    std::unique_ptr<HelperProgram> m_helper;
};

CORVEL_TEST_CLASS(TestHelperWire)
#include "tst_helper_wire.moc"
