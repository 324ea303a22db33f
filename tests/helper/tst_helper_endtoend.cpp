// The client against the real corvel-helper, started on the default socket
// of the test's private runtime folder; the transport's own rules against a
// real helper on a socket of its own.
#include "CorvelExternalHelperClient.h"
#include "CorvelLogCapture.h"
#include "CorvelTest.h"
#include "CorvelXPCWire.h"

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using Client = CorvelExternalHelperClient;
using namespace Qt::StringLiterals;

namespace {

// Reads a terminal session until its output matches, or the time runs out.
QString readUntil(Client& client, const QString& sessionID, qint64& cursor, const QRegularExpression& pattern,
                  QString& output, int milliseconds = 15000)
{
    const QDeadlineTimer deadline(CorvelTest::scaled(milliseconds));
    while (!deadline.hasExpired()) {
        const auto chunk = QCoro::waitFor(client.readTerminal(sessionID, cursor));
        if (!chunk) {
            return chunk.error().message();
        }
        cursor = chunk->cursor;
        output += QString::fromUtf8(chunk->data);
        if (pattern.match(output).hasMatch()) {
            return {};
        }
        if (!chunk->running) {
            return u"the shell ended"_s;
        }
    }
    return u"timed out; output so far: "_s + output;
}

// Whether something accepts connections on the socket (a stale socket file
// of a killed helper does not).
bool accepts(const QString& socketPath)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    return socket.waitForConnected(CorvelTest::scaled(200));
}

bool startHelper(QProcess& helper, const QString& socketPath)
{
    helper.setProgram(QString::fromUtf8(CORVEL_HELPER_EXECUTABLE));
    helper.setArguments({u"--socket"_s, socketPath});
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start();
    return helper.waitForStarted(CorvelTest::scaled(10000)) && CorvelTest::waitFor([&] { return accepts(socketPath); }, 10000);
}

void stopHelper(QProcess& helper)
{
    if (helper.state() == QProcess::NotRunning) {
        return;
    }
    helper.terminate();
    if (!helper.waitForFinished(CorvelTest::scaled(10000))) {
        helper.kill();
        helper.waitForFinished(CorvelTest::scaled(5000));
    }
}

}  // namespace

class TestHelperEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(startHelper(m_helper, CorvelXPCWire::defaultSocketPath()), qPrintable(m_helper.errorString()));
        QVERIFY(m_project.isValid());
    }

    void cleanupTestCase() { stopHelper(m_helper); }

    void status()
    {
        const auto status = QCoro::waitFor(Client::shared().fetchStatus());
        QVERIFY(status);
        QVERIFY(status->ok);
        QCOMPARE(status->authenticated, std::optional<bool>(true));
        QVERIFY(status->version && !status->version->isEmpty());
        QVERIFY(QCoro::waitFor(Client::shared().requireHelperVersion(u"0.5.0"_s)));
        // The debug paths answer; an unknown session is the helper's own failure.
        const auto debug = QCoro::waitFor(Client::shared().readDebugOutput(u"none"_s, 0, 0));
        QCOMPARE(debug.error(), CorvelExternalHelperError::debugFailed(u"Debug session was not found"_s));
    }

    void streamingRunWithInput()
    {
        Client& client = Client::shared();
        const QString code = u"name = input('Name? ')\nprint('Hello, ' + name)\n"_s;
        QString shown;
        int idle = 0;
        std::optional<QString> streamWhileRunning;
        const auto result = QCoro::waitFor(client.runPythonStreaming(
            code, QUrl::fromLocalFile(m_project.path()), u"greet.py"_s, std::nullopt, false, u"/usr/bin/python3"_s,
            [&](const QString& text) { shown += text; },
            [&] {
                // Quiet while running: the program waits at input().
                if (idle++ == 0) {
                    streamWhileRunning = client.activeRunStreamID();
                    client.sendRunInput(u"Ada"_s);
                }
            }));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message()));
        QCOMPARE(result->first, QString("Name? Hello, Ada\n"));
        QCOMPARE(result->second, QString());
        QCOMPARE(shown, result->first);
        QVERIFY(streamWhileRunning);
        QVERIFY(!client.activeRunID() && !client.activeRunStreamID());
    }

    // Output of several reads (more than the helper's 1 MiB cap, with
    // two-byte characters) reaches the result and the deliveries whole, in
    // order and once, through the read the client keeps in flight.
    void streamingRunOfManyReads()
    {
        Client& client = Client::shared();
        const QString code = u"import sys\nline = '\u00e9' * 511 + '\\n'\n"
                             u"for n in range(2600):\n    sys.stdout.write(str(n) + line)\n"
                             u"sys.stderr.write('done\\n')\n"_s;
        QString expected;
        for (int n = 0; n < 2600; ++n) {
            expected += QString::number(n) + QString(511, QChar(0xe9)) + u'\n';
        }
        QString shown;
        int deliveries = 0;
        const auto result = QCoro::waitFor(client.runPythonStreaming(
            code, QUrl::fromLocalFile(m_project.path()), u"many.py"_s, std::nullopt, false, u"/usr/bin/python3"_s,
            [&](const QString& text) {
                shown += text;
                ++deliveries;
            },
            {}));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message()));
        QVERIFY(result->first == expected);
        QCOMPARE(result->second, u"done\n"_s);
        // Standard error may be read before the last of standard output.
        const qsizetype done = shown.indexOf(u"done\n"_s);
        QVERIFY(done >= 0);
        QVERIFY(shown.left(done) + shown.mid(done + 5) == expected);
        QVERIFY(deliveries >= 1);
        QVERIFY(!client.activeRunID() && !client.activeRunStreamID());
    }

    // A reply larger than the socket's kernel buffer: the helper writes what
    // the kernel takes at once and queues the rest, and the client reads the
    // frame whole and in order.
    void bufferedRunOfALargeReply()
    {
        const QString code = u"import sys\nfor n in range(6000):\n    sys.stdout.write(str(n) + '\u00e9' * 500 + '\\n')\n"_s;
        QString expected;
        for (int n = 0; n < 6000; ++n) {
            expected += QString::number(n) + QString(500, QChar(0xe9)) + u'\n';
        }
        const auto result = QCoro::waitFor(Client::shared().runPythonBuffered(
            code, QUrl::fromLocalFile(m_project.path()), u"large.py"_s, std::nullopt, false, u"/usr/bin/python3"_s));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message()));
        QCOMPARE(result->first.size(), expected.size());
        QVERIFY(result->first == expected);
        QCOMPARE(result->second, QString());
    }

    void terminalEchoesAndResizes()
    {
        Client& client = Client::shared();
        const auto session = QCoro::waitFor(client.startTerminal(QUrl::fromLocalFile(m_project.path()), std::nullopt, 80, 24, false));
        QVERIFY2(session, qPrintable(session ? QString() : session.error().message()));
        QVERIFY(!session->id.isEmpty());
        qint64 cursor = 0;
        QString output;

        QVERIFY(QCoro::waitFor(client.writeTerminal(session->id, "echo hi\n")));
        // The command's own line, not the echo of what was typed.
        QString failure = readUntil(client, session->id, cursor, QRegularExpression(u"(^|[\\r\\n])hi\\r?\\n"_s), output);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        QVERIFY(QCoro::waitFor(client.resizeTerminal(session->id, 100, 40)));
        QVERIFY(QCoro::waitFor(client.writeTerminal(session->id, "stty size\n")));
        failure = readUntil(client, session->id, cursor, QRegularExpression(u"(^|[\\r\\n])40 100\\r?\\n"_s), output);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        QVERIFY(QCoro::waitFor(client.interruptTerminal(session->id)));
        QCoro::waitFor(client.closeTerminal(session->id));
        const auto closed = QCoro::waitFor(client.readTerminal(session->id, cursor));
        QVERIFY(!closed);
        QCOMPARE(closed.error().kind(), CorvelExternalHelperError::Kind::terminalFailed);
    }

    // One rule on both sides: the client refuses before sending, and the
    // helper refuses the same texts when they reach it directly.
    void packageNamesAgreeOnBothSides_data()
    {
        QTest::addColumn<QString>("package");
        QTest::addColumn<bool>("valid");
        QTest::newRow("name") << u"requests"_s << true;
        QTest::newRow("extras") << u"requests[socks]"_s << true;
        QTest::newRow("extras and pin") << u"requests[socks,security]==2.31.0"_s << true;
        QTest::newRow("range") << u"black>=23.1,<24"_s << true;
        QTest::newRow("compatible release, spaced") << u"pyright ~= 1.1"_s << true;
        QTest::newRow("line break after") << u"requests\n"_s << false;
        QTest::newRow("carriage return and line break after") << u"requests\r\n"_s << false;
        QTest::newRow("left-to-right mark") << u"requests\u200E"_s << false;
        QTest::newRow("file url") << u"file:///etc"_s << false;
        QTest::newRow("relative path") << u"../../etc"_s << false;
        QTest::newRow("vcs url") << u"git+https://example.org/p.git"_s << false;
        QTest::newRow("requirements file option") << u"-r requirements.txt"_s << false;
        QTest::newRow("blank before") << u" requests"_s << false;
        QTest::newRow("empty") << QString() << false;
    }
    void packageNamesAgreeOnBothSides()
    {
        QFETCH(QString, package);
        QFETCH(bool, valid);
        // The project has no .venv: a name that passes is refused for that
        // reason instead, before pip runs.
        const QString noVenv = u"The project has no .venv. Create the project environment before installing packages."_s;
        const QString expected = valid ? noVenv : u"Invalid package name."_s;

        const auto installed = QCoro::waitFor(Client::shared().installPackage(package, QUrl::fromLocalFile(m_project.path()), std::nullopt, {}));
        QVERIFY(!installed);
        QCOMPARE(installed.error(), CorvelExternalHelperError::installFailed(expected));

        CorvelHelperXPCTransport direct(CorvelXPCWire::defaultSocketPath());
        CorvelHelperRequest request;
        request.url = Client::url(u"v1/pip/install"_s);
        request.method = u"POST"_s;
        request.timeoutInterval = CorvelTest::scaled(30000) / 1000.0;
        request.body = QJsonDocument(QJsonObject{{"package"_L1, package}, {"projectPath"_L1, m_project.path()}}).toJson();
        const auto reply = QCoro::waitFor(direct.data(request));
        QVERIFY(reply);
        QCOMPARE(reply->response.statusCode, 200);
        const QJsonObject body = QJsonDocument::fromJson(reply->body).object();
        QCOMPARE(body.value("ok"_L1).toBool(true), false);
        QCOMPARE(body.value("stderr"_L1).toString(), expected);
    }

private:
    QProcess m_helper;
    QTemporaryDir m_project;
};

CORVEL_TEST_CLASS(TestHelperEndToEnd)

// The transport against a real helper that it may outwait, lose and find
// again. The run it reads prints "ready", then one line per line of input.
class TestHelperTransportEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        QVERIFY(m_project.isValid());
        QVERIFY(startHelper(m_helper, m_socket));
    }

    void cleanup() { stopHelper(m_helper); }

    // The one-second floor holds against a helper that is slow to answer:
    // a long-poll read of a run with nothing new to say.
    void aShortLimitWaitsOneSecond_data()
    {
        QTest::addColumn<double>("timeout");
        QTest::newRow("0.2 s") << 0.2;
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -5.0;
    }
    void aShortLimitWaitsOneSecond()
    {
        QFETCH(double, timeout);
        CorvelHelperXPCTransport transport(m_socket);
        const QString runID = startEchoRun(transport);
        QVERIFY(!runID.isEmpty());
        QElapsedTimer clock;
        clock.start();
        const auto read = QCoro::waitFor(transport.data(readRequest(runID, 6, 20000, timeout)));
        const qint64 elapsed = clock.elapsed();
        QVERIFY(!read);
        QVERIFY(read.error().isTimedOut());
        QVERIFY2(elapsed >= 990 && elapsed < CorvelTest::scaled(5000), qPrintable(QString::number(elapsed)));
        QCOMPARE(transport.pendingRequestCount(), 0);
    }

    // A reply that comes after its request timed out is dropped: it neither
    // answers the next request nor closes the connection.
    void aLateReplyIsDropped()
    {
        CorvelLogCapture log;
        CorvelHelperXPCTransport transport(m_socket);
        const QString runID = startEchoRun(transport);
        QVERIFY(!runID.isEmpty());
        // Waits past "ready" for output that only the input below brings.
        const auto timedOut = QCoro::waitFor(transport.data(readRequest(runID, 6, 20000, 1.0)));
        QVERIFY(timedOut.error().isTimedOut());

        const auto typed = QCoro::waitFor(transport.data(
            post(u"v1/python/run/input"_s, {{"runID"_L1, runID}, {"input"_L1, QString::fromLatin1(QByteArray("hello\n").toBase64())}})));
        QVERIFY(typed);
        QCOMPARE(typed->response.statusCode, 200);
        // The helper answers the timed-out read as the output comes, before
        // any later read that sees that output on the same connection.
        const auto waited = QCoro::waitFor(transport.data(readRequest(runID, 6, 20000, CorvelTest::scaled(30000) / 1000.0)));
        QVERIFY(waited);
        QCOMPARE(waited->response.statusCode, 200);
        // This one asks from the start: its output differs from the late reply's.
        const auto fresh = QCoro::waitFor(transport.data(readRequest(runID, 0, 0, CorvelTest::scaled(10000) / 1000.0)));
        QVERIFY(fresh);
        QCOMPARE(fresh->response.statusCode, 200);
        QCOMPARE(QByteArray::fromBase64(QJsonDocument::fromJson(fresh->body).object().value("stdout"_L1).toString().toLatin1()),
                 QByteArray("ready\ngot hello\n"));
        QCOMPARE(transport.pendingRequestCount(), 0);
        QVERIFY(transport.hasActiveConnection());

        const auto status = QCoro::waitFor(transport.data(get(u"v1/status"_s)));
        QVERIFY(status);
        QCOMPARE(status->response.statusCode, 200);
        QCOMPARE(log.messages(kolog_level::error), QStringList());
    }

    // Requests in flight when the helper goes fail at once with
    // `unavailable`; the next request after it is back connects again.
    void aHelperThatGoesFailsItsRequestsThenComesBack()
    {
        CorvelHelperXPCTransport transport(m_socket);
        const QString runID = startEchoRun(transport);
        QVERIFY(!runID.isEmpty());
        auto first = transport.data(readRequest(runID, 6, 20000, CorvelTest::scaled(30000) / 1000.0));
        auto second = transport.data(readRequest(runID, 6, 20000, CorvelTest::scaled(30000) / 1000.0));
        // Both are registered once a later request on the connection is answered.
        QVERIFY(QCoro::waitFor(transport.data(get(u"v1/status"_s))));
        QCOMPARE(transport.pendingRequestCount(), 2);

        QElapsedTimer clock;
        clock.start();
        m_helper.kill();
        QVERIFY(m_helper.waitForFinished(CorvelTest::scaled(10000)));
        QCOMPARE(QCoro::waitFor(first).error(), CorvelExternalHelperError::unavailable());
        QCOMPARE(QCoro::waitFor(second).error(), CorvelExternalHelperError::unavailable());
        QVERIFY2(clock.elapsed() < CorvelTest::scaled(5000), qPrintable(QString::number(clock.elapsed())));  // not by their 30 s limits
        QCOMPARE(transport.pendingRequestCount(), 0);
        QVERIFY(!transport.hasActiveConnection());

        const auto meanwhile = QCoro::waitFor(transport.data(get(u"v1/status"_s)));
        QCOMPARE(meanwhile.error(), CorvelExternalHelperError::unavailable());

        QVERIFY(startHelper(m_helper, m_socket));  // replaces the killed helper's stale socket
        const auto back = QCoro::waitFor(transport.data(get(u"v1/status"_s)));
        QVERIFY(back);
        QCOMPARE(back->response.statusCode, 200);
        QVERIFY(transport.hasActiveConnection());
        const QString again = startEchoRun(transport);
        QVERIFY(!again.isEmpty() && again != runID);
    }

private:
    static CorvelHelperRequest get(const QString& path)
    {
        CorvelHelperRequest request;
        request.url = Client::url(path);
        request.method = u"GET"_s;
        request.timeoutInterval = CorvelTest::scaled(10000) / 1000.0;
        return request;
    }

    // Without `timeout`, the scaled 10 s of get().
    static CorvelHelperRequest post(const QString& path, const QJsonObject& body, std::optional<double> timeout = std::nullopt)
    {
        CorvelHelperRequest request = get(path);
        request.method = u"POST"_s;
        request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        if (timeout) {
            request.timeoutInterval = *timeout;
        }
        return request;
    }

    static CorvelHelperRequest readRequest(const QString& runID, qint64 stdoutCursor, int waitMilliseconds, double timeout)
    {
        return post(u"v1/python/run/read"_s,
                    {{"runID"_L1, runID}, {"stdoutCursor"_L1, stdoutCursor}, {"stderrCursor"_L1, 0}, {"waitMilliseconds"_L1, waitMilliseconds}},
                    timeout);
    }

    // Starts the echo run and reads until it printed "ready"; its id, or
    // empty when that failed.
    QString startEchoRun(CorvelHelperXPCTransport& transport)
    {
        // One write per line: runs are unbuffered, and print() writes the
        // line break apart.
        const QString code = u"import sys\n"
                             "sys.stdout.write('ready\\n')\n"
                             "for line in sys.stdin:\n"
                             "    sys.stdout.write('got ' + line)\n"_s;
        const auto started = QCoro::waitFor(transport.data(post(u"v1/python/run/start"_s,
                                                                {{"code"_L1, code},
                                                                 {"projectPath"_L1, m_project.path()},
                                                                 {"customInterpreterPath"_L1, u"/usr/bin/python3"_s},
                                                                 {"requestID"_L1, Client::makeRequestID()}})));
        if (!started || started->response.statusCode != 200) {
            return {};
        }
        const QString runID = QJsonDocument::fromJson(started->body).object().value("runID"_L1).toString();
        const auto ready = QCoro::waitFor(transport.data(readRequest(runID, 0, 10000, 15.0)));
        if (!ready || QJsonDocument::fromJson(ready->body).object().value("stdout"_L1).toString() != QString::fromLatin1(QByteArray("ready\n").toBase64())) {
            return {};
        }
        return runID;
    }

    const QString m_socket = CorvelTest::sandboxRoot() + u"/runtime/transport-end-to-end/helper.sock"_s;
    QProcess m_helper;
    QTemporaryDir m_project;
};

CORVEL_TEST_CLASS(TestHelperTransportEndToEnd)
#include "tst_helper_endtoend.moc"
