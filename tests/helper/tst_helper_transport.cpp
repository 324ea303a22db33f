/*
 * Exercises CorvelHelperXPCTransport over a Unix socket, mostly against a FakeHelper that answers,
 * holds, drops or garbles replies as the test asks. A request built by request() goes through
 * transport.data(), whose task is waited on with QCoro::waitFor and then checked for a result or
 * an error. Replies are paired with requests by identifier, so one connection can carry several
 * requests at once. When that connection ends, its pending requests fail with unavailable() and
 * the next request opens a new one. In tests that hold replies, the request must have reached the
 * fake before the test answers it or closes something.
 */
#include "CorvelExternalHelperClient.h"
#include "CorvelLogCapture.h"
#include "CorvelTest.h"
#include "FakeHelper.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using Client = CorvelExternalHelperClient;
using namespace Qt::StringLiterals;

namespace {

CorvelHelperRequest request(const QString& path, double timeout = 3.0, const QString& method = {},
                            std::optional<QByteArray> body = std::nullopt)
{
    CorvelHelperRequest r;
    r.url = Client::url(path);
    r.method = method;
    r.timeoutInterval = CorvelTest::scaled(int(timeout * 1000)) / 1000.0;
    r.body = std::move(body);
    return r;
}

}  // namespace

// Each test makes its own transport, so no connection or pending request carries over. A slot
// ending in _data fills the table whose rows Qt Test runs the slot of the same name over.
class TestHelperTransport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void timeoutNeverWaitsLessThanOneSecond_data()
    {
        QTest::addColumn<double>("timeout");
        QTest::newRow("0.2 s") << 0.2;
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -5.0;
    }
    void timeoutNeverWaitsLessThanOneSecond()
    {
        QFETCH(double, timeout);
        FakeHelper fake;
        QVERIFY(fake.listen());
        fake.setHandler([](const CorvelXPCRequestFrame&) { return std::nullopt; });  // never answers
        CorvelHelperXPCTransport transport(fake.socketPath());
        QElapsedTimer clock;
        clock.start();
        const auto result = QCoro::waitFor(transport.data(request(u"v1/status"_s, timeout)));
        const qint64 elapsed = clock.elapsed();
        QVERIFY(!result);
        QVERIFY(result.error().isTimedOut());
        QCOMPARE(result.error().toCorvelError().domain(), QString("NSURLErrorDomain"));
        QCOMPARE(result.error().toCorvelError().code(), -1001);
        // The ten milliseconds below 1000 allow for a timer that fires slightly early. The upper
        // bound tells the one-second minimum from a longer default wait, such as the three seconds
        // that request() uses.
        QVERIFY2(elapsed >= 990 && elapsed < 1900, qPrintable(QString::number(elapsed)));
        QCOMPARE(transport.pendingRequestCount(), 0);
    }

    void wireValuesAndPlainResults()
    {
        FakeHelper fake;
        QVERIFY(fake.listen());
        // The fake's table is keyed without the leading slash, while the frame it receives carries
        // /v1/status. A path outside the table is answered with 404, which the third request below
        // relies on.
        fake.replyByPath({{"v1/status", {200, QByteArray()}}, {"v1/echo", {201, "{\"a\":1}"}}});
        CorvelHelperXPCTransport transport(fake.socketPath());

        const auto status = QCoro::waitFor(transport.data(request(u"v1/status"_s)));
        QVERIFY(status);
        QCOMPARE(status->response.statusCode, 200);
        QCOMPARE(status->body, QByteArray());  // an empty reply is empty data

        CorvelHelperRequest post = request(u"v1/echo"_s, 3.0, u"POST"_s, QByteArray("{\"x\":true}"));
        post.setValue(u"application/json"_s, u"Content-Type"_s);
        const auto echo = QCoro::waitFor(transport.data(post));
        QVERIFY(echo);
        QCOMPARE(echo->response.statusCode, 201);
        QCOMPARE(echo->body, QByteArray("{\"a\":1}"));

        const auto missing = QCoro::waitFor(transport.data(request(u"v1/nothing"_s)));
        QVERIFY(missing);  // a 404 is a result, never a transport error
        QCOMPARE(missing->response.statusCode, 404);

        QCOMPARE(fake.received().size(), 3);
        QCOMPARE(fake.received().at(0).method, QString("GET"));
        QCOMPARE(fake.received().at(0).path, QString("/v1/status"));
        QCOMPARE(fake.received().at(0).body, QByteArray());
        QCOMPARE(fake.received().at(1).method, QString("POST"));
        QCOMPARE(fake.received().at(1).body, QByteArray("{\"x\":true}"));
        QCOMPARE(fake.connectionCount(), 1);  // one shared connection

        // A default request carries no URL. It gets invalidResponse() and not unavailable(), which
        // is what a lost connection gives.
        CorvelHelperRequest noURL;
        const auto refused = QCoro::waitFor(transport.data(noURL));
        QCOMPARE(refused.error(), CorvelExternalHelperError::invalidResponse());
    }

    void repliesAreMatchedByIdentifierNotOrder()
    {
        FakeHelper fake;
        QVERIFY(fake.listen());
        fake.setHandler([](const CorvelXPCRequestFrame&) { return std::nullopt; });
        CorvelHelperXPCTransport transport(fake.socketPath());
        // Both calls send at once, before anything waits on their tasks; waitForRequests(2)
        // depends on that.
        auto first = transport.data(request(u"v1/first"_s));
        auto second = transport.data(request(u"v1/second"_s));
        QVERIFY(fake.waitForRequests(2));
        // Held requests are numbered by arrival, from 0. Answering 1 before 0 puts the reply "two"
        // first on the stream, so pairing replies with the oldest request would give first the
        // wrong body.
        fake.answerHeld(1, 200, "two");
        fake.answerHeld(0, 200, "one");
        QCOMPARE(QCoro::waitFor(first)->body, QByteArray("one"));
        QCOMPARE(QCoro::waitFor(second)->body, QByteArray("two"));
    }

    void closingFailsEveryPendingRequestThenReconnects()
    {
        FakeHelper fake;
        QVERIFY(fake.listen());
        fake.setHandler([](const CorvelXPCRequestFrame&) { return std::nullopt; });
        CorvelHelperXPCTransport transport(fake.socketPath());
        auto first = transport.data(request(u"v1/a"_s, 30));
        auto second = transport.data(request(u"v1/b"_s, 30));
        // Both frames must be with the helper before the drop. Otherwise a request might still be
        // waiting to be written when the connection closes, which is the separate case of the
        // SIGPIPE test.
        QVERIFY(fake.waitForRequests(2));
        QCOMPARE(transport.pendingRequestCount(), 2);

        QElapsedTimer clock;
        clock.start();
        fake.dropConnections();  // the helper quits
        QCOMPARE(QCoro::waitFor(first).error(), CorvelExternalHelperError::unavailable());
        QCOMPARE(QCoro::waitFor(second).error(), CorvelExternalHelperError::unavailable());
        QVERIFY(clock.elapsed() < CorvelTest::scaled(1000));  // failed by the closure, not by their timers
        QCOMPARE(transport.pendingRequestCount(), 0);
        QVERIFY(!transport.hasActiveConnection());

        fake.replyToEverything(200, "back");
        const auto next = QCoro::waitFor(transport.data(request(u"v1/status"_s)));
        QVERIFY(next);
        QCOMPARE(next->body, QByteArray("back"));
        QCOMPARE(fake.connectionCount(), 2);
    }

    // With SIGPIPE at its default action, as in a process that never started
    // the embedded interpreter: a request written after the helper closed
    // the connection (before the transport has seen it close) fails as a
    // closed connection does instead of ending the process.
    void aClosedSocketFailsTheRequestWithoutSigpipe()
    {
        FakeHelper fake;
        QVERIFY(fake.listen());
        fake.replyToEverything(200, "ok");
        CorvelHelperXPCTransport transport(fake.socketPath());
        QVERIFY(QCoro::waitFor(transport.data(request(u"v1/status"_s))));
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigemptyset(&byDefault.sa_mask);
        struct sigaction previous {};
        // The old action is kept in previous and put back straight after the request, before the
        // checks. A failing QVERIFY returns from the function and would otherwise leave later
        // tests with the default action for SIGPIPE, which ends the process.
        QCOMPARE(::sigaction(SIGPIPE, &byDefault, &previous), 0);
        fake.dropConnections();  // closed now; no event has told the transport yet
        const auto result = QCoro::waitFor(transport.data(request(u"v1/status"_s, 30)));
        ::sigaction(SIGPIPE, &previous, nullptr);
        QVERIFY(!result);
        QCOMPARE(result.error(), CorvelExternalHelperError::unavailable());
        QCOMPARE(transport.pendingRequestCount(), 0);
        // The next request opens a new connection.
        const auto again = QCoro::waitFor(transport.data(request(u"v1/status"_s)));
        QVERIFY(again);
        QCOMPARE(again->body, QByteArray("ok"));
        QCOMPARE(fake.connectionCount(), 2);
    }

    // A request larger than the socket takes at once still goes out whole.
    void aLargeRequestIsWrittenWhole()
    {
        FakeHelper fake;
        QVERIFY(fake.listen());
        // Replies with the number of body bytes it got, 8388608 here, so a request cut short shows
        // in the reply as well as in the received frame.
        fake.setHandler([](const CorvelXPCRequestFrame& frame) {
            return std::optional<FakeReply>(FakeReply{200, QByteArray::number(frame.body.size())});
        });
        CorvelHelperXPCTransport transport(fake.socketPath());
        const QByteArray body(8 * 1024 * 1024, 'b');
        const auto result = QCoro::waitFor(transport.data(request(u"v1/big"_s, 30, u"POST"_s, body)));
        QVERIFY(result);
        QCOMPARE(result->body, QByteArray::number(body.size()));
        QCOMPARE(fake.received().at(0).body, body);
    }

    void aLateReplyIsDropped()
    {
        FakeHelper fake;
        QVERIFY(fake.listen());
        fake.setHandler([](const CorvelXPCRequestFrame& frame) -> std::optional<FakeReply> {
            if (frame.path == "/v1/slow") {
                return std::nullopt;
            }
            return FakeReply{200, "fresh"};
        });
        CorvelHelperXPCTransport transport(fake.socketPath());
        const auto slow = QCoro::waitFor(transport.data(request(u"v1/slow"_s, 1.0)));
        QVERIFY(slow.error().isTimedOut());
        fake.answerHeld(0, 200, "late");  // arrives after the time-out
        // The late reply was sent first on the same connection, so the transport meets it before
        // the fresh one. It has to discard a reply whose request is no longer pending and go on
        // reading; taking it as the next answer would give "late".
        const auto next = QCoro::waitFor(transport.data(request(u"v1/fast"_s)));
        QVERIFY(next);
        QCOMPARE(next->body, QByteArray("fresh"));
        QVERIFY(transport.hasActiveConnection());  // the late reply closed nothing
    }

    void badFramesCloseTheConnection_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // A frame starts with its length as four big-endian bytes. This one announces 67108865
        // bytes, one more than 64 MiB, and sends none of them: the length alone must close the
        // connection, without a wait for the rest.
        QByteArray oversize(4, '\0');
        qToBigEndian<quint32>(64u * 1024u * 1024u + 1u, oversize.data());
        QTest::newRow("oversize length") << oversize;
        const QByteArray junk = "not json at all";
        QByteArray malformed(4, '\0');
        qToBigEndian<quint32>(static_cast<quint32>(junk.size()), malformed.data());
        QTest::newRow("malformed frame") << QByteArray(malformed + junk);
        // Well-formed JSON with a correct length, yet without a status it is no reply.
        const QByteArray noStatus = R"({"id":"x","body":""})";
        QByteArray incomplete(4, '\0');
        qToBigEndian<quint32>(static_cast<quint32>(noStatus.size()), incomplete.data());
        QTest::newRow("reply without status") << QByteArray(incomplete + noStatus);
    }
    void badFramesCloseTheConnection()
    {
        QFETCH(QByteArray, bytes);
        CorvelLogCapture log;
        FakeHelper fake;
        QVERIFY(fake.listen());
        fake.setHandler([](const CorvelXPCRequestFrame&) { return std::nullopt; });
        CorvelHelperXPCTransport transport(fake.socketPath());
        auto pending = transport.data(request(u"v1/a"_s, 30));
        QVERIFY(fake.waitForRequests(1));
        fake.sendRaw(bytes);
        QCOMPARE(QCoro::waitFor(pending).error(), CorvelExternalHelperError::unavailable());
        const QStringList errors = log.messages(kolog_level::error);
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().startsWith("[Helper] Closing the helper connection: "));

        fake.replyToEverything(200, "ok");
        const auto next = QCoro::waitFor(transport.data(request(u"v1/status"_s)));
        QVERIFY(next);
        QCOMPARE(fake.connectionCount(), 2);
    }

    void noHelperMeansUnavailableAtOnce()
    {
        CorvelHelperXPCTransport transport(CorvelTest::sandboxRoot() + u"/runtime/nobody-listens.sock"_s);
        QElapsedTimer clock;
        clock.start();
        const auto result = QCoro::waitFor(transport.data(request(u"v1/status"_s, 30)));
        QCOMPARE(result.error(), CorvelExternalHelperError::unavailable());
        QVERIFY(clock.elapsed() < CorvelTest::scaled(1000));
    }

    void aPeerOfAnotherUserIsRefused()
    {
        if (::geteuid() != 0) {
            QSKIP("running a peer as another user needs root");
        }
        // Outside the test's private folders, which the other user cannot reach.
        QTemporaryDir dir(u"/tmp/corvel-peer-XXXXXX"_s);
        // QTemporaryDir makes a folder for its owner alone, but the child runs as user 65534 and
        // has to create and rename the socket in it.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0777) == 0);
        const QByteArray path = QFile::encodeName(dir.filePath(u"other.sock"_s));
        const QByteArray staging = path + ".staging";
        // Both paths are built before the fork, so the child merely reads them and makes system
        // calls. It leaves through _exit or is killed below, and so does not run the test
        // program's own clean-up.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        // The group goes first: once setuid has given up root, setgid would be refused.
        if (child == 0) {
            // A listener that runs as nobody and never answers.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
                ::_exit(2);
            }
            const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // Bound under another name and moved in place once listening: a client that sees the path
            // between bind and listen would be refused before anyone checks who listens.
            std::memcpy(address.sun_path, staging.constData(), std::min<size_t>(staging.size(), sizeof address.sun_path - 1));
            // The rename moves the name and not the socket, so a client connecting to the final
            // path reaches this listener. If one of the three steps fails, the child ends and the
            // final path never appears.
            if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 4) != 0
                || ::rename(staging.constData(), path.constData()) != 0) {
                ::_exit(3);
            }
            char buffer[4096];
            // Takes connections and reads what they send without replying. A transport that did
            // not look at its peer's user would wait out its 30 seconds here instead of failing at
            // once.
            for (;;) {
                const int connection = ::accept(listener, nullptr, nullptr);
                while (connection >= 0 && ::read(connection, buffer, sizeof buffer) > 0) {
                }
            }
        }
        const bool listening = CorvelTest::waitFor([&] { return QFile::exists(QFile::decodeName(path)); }, 5000);
        CorvelLogCapture log;
        CorvelHelperXPCTransport transport(QFile::decodeName(path));
        QElapsedTimer clock;
        clock.start();
        // If the child never listened, an empty Result stands in, so the code still reaches the
        // kill and waitpid below. Checking listening any earlier could return from the test with
        // the child still running.
        const auto result = listening ? QCoro::waitFor(transport.data(request(u"v1/status"_s, 30))) : CorvelHelperXPCTransport::Result();
        const qint64 elapsed = clock.elapsed();
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        QVERIFY(listening);
        QCOMPARE(result.error(), CorvelExternalHelperError::unavailable());
        QVERIFY(elapsed < 1000);
        QCOMPARE(log.messages(kolog_level::error),
                 QStringList{u"[Helper] Closing the helper connection: the process on the helper socket runs as another user"_s});
    }

    void destroyingTheTransportEndsItsRequests()
    {
        FakeHelper fake;
        QVERIFY(fake.listen());
        fake.setHandler([](const CorvelXPCRequestFrame&) { return std::nullopt; });
        auto transport = std::make_unique<CorvelHelperXPCTransport>(fake.socketPath());
        auto pending = transport->data(request(u"v1/a"_s, 30));
        QVERIFY(fake.waitForRequests(1));
        transport.reset();
        // The task outlives the transport, so its result must be set during the destruction. A
        // request left unresolved would keep this wait from ending.
        QCOMPARE(QCoro::waitFor(pending).error(), CorvelExternalHelperError::unavailable());
    }
};

CORVEL_TEST_CLASS(TestHelperTransport)
#include "tst_helper_transport.moc"
