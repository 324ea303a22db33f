// The client against the real corvel-helper, started on the default socket
// of the test's private runtime folder.
#include "CorvelExternalHelperClient.h"
#include "CorvelTest.h"
#include "CorvelXPCWire.h"

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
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
    const QDeadlineTimer deadline(milliseconds);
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

}  // namespace

class TestHelperEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        m_helper.setProgram(QString::fromUtf8(CORVEL_HELPER_EXECUTABLE));
        m_helper.setArguments({u"--socket"_s, CorvelXPCWire::defaultSocketPath()});
        m_helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_helper.start();
        QVERIFY2(m_helper.waitForStarted(10000), qPrintable(m_helper.errorString()));
        QVERIFY(QTest::qWaitFor([] { return QFile::exists(CorvelXPCWire::defaultSocketPath()); }, 10000));
        QVERIFY(m_project.isValid());
    }

    void cleanupTestCase()
    {
        m_helper.terminate();
        if (!m_helper.waitForFinished(10000)) {
            m_helper.kill();
            m_helper.waitForFinished(5000);
        }
    }

    void status()
    {
        const auto status = QCoro::waitFor(Client::shared().fetchStatus());
        QVERIFY(status);
        QVERIFY(status->ok);
        QCOMPARE(status->authenticated, std::optional<bool>(true));
        QVERIFY(status->version && !status->version->isEmpty());
        QVERIFY(QCoro::waitFor(Client::shared().requireHelperVersion(u"0.5.0"_s)));
        // A path this helper does not offer reads as an older helper.
        const auto debug = QCoro::waitFor(Client::shared().readDebugOutput(u"none"_s, 0, 0));
        QCOMPARE(debug.error(), CorvelExternalHelperError::updateRequired());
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

        const auto installed = QCoro::waitFor(Client::shared().installPackage(package, QUrl::fromLocalFile(m_project.path()), std::nullopt));
        QVERIFY(!installed);
        QCOMPARE(installed.error(), CorvelExternalHelperError::installFailed(expected));

        CorvelHelperXPCTransport direct(CorvelXPCWire::defaultSocketPath());
        CorvelHelperRequest request;
        request.url = Client::url(u"v1/pip/install"_s);
        request.method = u"POST"_s;
        request.timeoutInterval = 30;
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
#include "tst_helper_endtoend.moc"
