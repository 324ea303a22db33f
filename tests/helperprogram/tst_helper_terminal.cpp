// Terminal sessions on a pseudo-terminal: the shell-ready marker, echo,
// resize, interrupt, exit, close.
#include "CorvelTest.h"
#include "HelperProgramFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Whether `text` was printed after the terminal echoed `command`.
bool printedAfter(const QByteArray& output, const QByteArray& command, const QByteArray& text)
{
    const qsizetype echoed = output.indexOf(command + "\r\n");
    return echoed >= 0 && output.indexOf(text, echoed + command.size() + 2) >= 0;
}

// Whether a process with exactly these arguments runs below `ancestor`.
bool runsBelow(qint64 ancestor, const QByteArray& arguments)
{
    const auto parentOf = [](qint64 pid) -> qint64 {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        return rest.size() > 1 ? rest.at(1).toLongLong() : 0;
    };
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!number || !commandLine.open(QIODevice::ReadOnly) || commandLine.readAll() != arguments)
            continue;
        for (qint64 up = parentOf(pid); up > 1; up = parentOf(up)) {
            if (up == ancestor)
                return true;
        }
    }
    return false;
}

}  // namespace

class TestHelperTerminal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        m_helper = std::make_unique<HelperProgram>(QStringLiteral("terminal"));
        QVERIFY2(m_helper->start(), qPrintable(m_helper->log()));
    }
    void cleanupTestCase() { m_helper.reset(); }

    void shellEchoesResizesAndInterrupts()
    {
        HelperClient client(m_helper->socketPath());
        TerminalReading terminal;
        QVERIFY(startSession(client, terminal, 80, 24));
        // The marker comes before the line editor's first prompt.
        QVERIFY(terminal.readUntil(client, [](const TerminalReading& t) { return t.output.contains("\x1b[?2004h"); }));
        const qsizetype marker = terminal.output.indexOf("__CORVEL_SHELL_READY__");
        QVERIFY(marker >= 0);
        QVERIFY(marker < terminal.output.indexOf("\x1b[?2004h"));

        QVERIFY(write(client, terminal, "echo hi\n"));
        QVERIFY(terminal.readUntil(client, [](const TerminalReading& t) { return printedAfter(t.output, "echo hi", "hi\r\n"); }));

        QCOMPARE(client.post(QStringLiteral("v1/terminal/resize"),
                             {{QStringLiteral("sessionID"), terminal.sessionID}, {QStringLiteral("columns"), 100}, {QStringLiteral("rows"), 30}})
                     .status,
                 200);
        QVERIFY(write(client, terminal, "stty size\n"));
        QVERIFY(terminal.readUntil(client, [](const TerminalReading& t) { return printedAfter(t.output, "stty size", "30 100\r\n"); }));

        QVERIFY(write(client, terminal, "sleep 30; echo not-interrupted\n"));
        QVERIFY(terminal.readUntil(client, [](const TerminalReading& t) { return t.output.contains("sleep 30; echo not-interrupted\r\n"); }));
        // Interrupted once the shell runs it, not while it still reads the line.
        QTRY_VERIFY_WITH_TIMEOUT(runsBelow(m_helper->processId(), QByteArrayLiteral("sleep\0" "30\0")), 10000);
        const HelperReply interrupt = client.post(QStringLiteral("v1/terminal/signal"),
                                                  {{QStringLiteral("sessionID"), terminal.sessionID}, {QStringLiteral("signal"), QStringLiteral("interrupt")}});
        QCOMPARE(interrupt.body.value(QStringLiteral("ok")), QJsonValue(true));
        QVERIFY(write(client, terminal, "echo after-$((40+2))\n"));
        QVERIFY(terminal.readUntil(client, [](const TerminalReading& t) { return t.output.contains("after-42"); }, 5000));
        // The echo's own line, not the typed command, which a busy machine
        // can show twice (once echoed before the line editor takes over).
        QVERIFY2(!printedAfter(terminal.output, "sleep 30; echo not-interrupted", "\nnot-interrupted\r\n"),
                 terminal.output.constData());

        QCOMPARE(client.post(QStringLiteral("v1/terminal/close"), {{QStringLiteral("sessionID"), terminal.sessionID}}).status, 200);
        const HelperReply gone = client.post(QStringLiteral("v1/terminal/read"),
                                             {{QStringLiteral("sessionID"), terminal.sessionID}, {QStringLiteral("cursor"), 0},
                                              {QStringLiteral("waitMilliseconds"), 500}});
        QCOMPARE(gone.body.value(QStringLiteral("ok")), QJsonValue(false));
        // The client restarts a lost session on exactly this text.
        QCOMPARE(gone.body.value(QStringLiteral("stderr")).toString(), QStringLiteral("Terminal session was not found"));
    }

    void exitingShellEndsTheSession()
    {
        HelperClient client(m_helper->socketPath());
        TerminalReading terminal;
        QVERIFY(startSession(client, terminal, 120, 24, true));
        // A login shell is told so the usual way: a "-" before its name.
        QVERIFY(write(client, terminal, "echo \"shell=$0\"\n"));
        QVERIFY(terminal.readUntil(client, [](const TerminalReading& t) { return t.output.contains("shell=-"); }));
        QVERIFY(write(client, terminal, "exit 3\n"));
        QVERIFY(terminal.readUntil(client, [](const TerminalReading& t) {
            return !t.last.body.value(QStringLiteral("running")).toBool(true);
        }));
        QCOMPARE(terminal.last.body.value(QStringLiteral("exitCode")).toInt(), 3);
        const HelperReply late = client.post(QStringLiteral("v1/terminal/write"),
                                             {{QStringLiteral("sessionID"), terminal.sessionID}, {QStringLiteral("input"), base64("ls\n")}});
        QCOMPARE(late.body.value(QStringLiteral("ok")), QJsonValue(false));
        client.post(QStringLiteral("v1/terminal/close"), {{QStringLiteral("sessionID"), terminal.sessionID}});
    }

    void refusedRequests()
    {
        HelperClient client(m_helper->socketPath());
        const HelperReply unknown = client.post(QStringLiteral("v1/terminal/write"),
                                                {{QStringLiteral("sessionID"), QStringLiteral("NOPE")}, {QStringLiteral("input"), base64("x")}});
        QCOMPARE(unknown.body.value(QStringLiteral("stderr")).toString(), QStringLiteral("Terminal session was not found"));
        const HelperReply relative = client.post(QStringLiteral("v1/terminal/start"),
                                                 {{QStringLiteral("projectPath"), QStringLiteral("relative/folder")},
                                                  {QStringLiteral("columns"), 80}, {QStringLiteral("rows"), 24},
                                                  {QStringLiteral("loginShell"), false}});
        QCOMPARE(relative.status, 200);
        QCOMPARE(relative.body.value(QStringLiteral("ok")), QJsonValue(false));
    }

private:
    bool startSession(HelperClient& client, TerminalReading& terminal, int columns, int rows, bool loginShell = false)
    {
        const HelperReply started = client.post(QStringLiteral("v1/terminal/start"),
                                                {{QStringLiteral("projectPath"), m_project.path()},
                                                 {QStringLiteral("columns"), columns},
                                                 {QStringLiteral("rows"), rows},
                                                 {QStringLiteral("loginShell"), loginShell}});
        terminal.sessionID = started.body.value(QStringLiteral("sessionID")).toString();
        return started.status == 200 && !terminal.sessionID.isEmpty()
            && started.body.value(QStringLiteral("workingDirectory")).toString() == QDir::cleanPath(m_project.path())
            && started.body.value(QStringLiteral("shell")).toString().startsWith(u'/');
    }

    bool write(HelperClient& client, const TerminalReading& terminal, const QByteArray& bytes)
    {
        return client.post(QStringLiteral("v1/terminal/write"),
                           {{QStringLiteral("sessionID"), terminal.sessionID}, {QStringLiteral("input"), base64(bytes)}})
            .body.value(QStringLiteral("ok"))
            .toBool();
    }

    std::unique_ptr<HelperProgram> m_helper;
    QTemporaryDir m_project;
};

CORVEL_TEST_CLASS(TestHelperTerminal)
#include "tst_helper_terminal.moc"
