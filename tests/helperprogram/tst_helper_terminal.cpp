// Terminal sessions on a pseudo-terminal: the shell-ready marker, echo,
// resize, interrupt, exit, close.
#include "CorvelProcessTree.h"
#include "CorvelTest.h"
#include "HelperProgramFixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Whether `text` was printed after the terminal echoed `command`.
bool printedAfter(const QByteArray& output, const QByteArray& command, const QByteArray& text)
{
    // The terminal shows a typed newline as "\r\n", and the search for `text` starts behind that.
    // For "echo hi" echoed at offset 10 it starts at 10 + 7 + 2 = 19. Without this, "hi\r\n" would
    // already be found at the end of the echoed command, before the shell had run it. While the
    // echo has not arrived the result is false, so it can be polled.
    const qsizetype echoed = output.indexOf(command + "\r\n");
    return echoed >= 0 && output.indexOf(text, echoed + command.size() + 2) >= 0;
}

}  // namespace

// The tests share one helper, apart from the one for the session limit, which starts its own.
// startSession() stores the session's ID in a TerminalReading; write() types into the shell, and
// readUntil() or readChunk() fetch what the terminal printed, moving the cursor on. Since the
// terminal echoes what is typed, the checks are written so that the echoed command can't pass for
// its output.
class TestHelperTerminal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // If the helper does not start, Qt Test runs none of the tests, and the helper's log is shown
    // as the reason.
    void initTestCase()
    {
        m_helper = std::make_unique<HelperProgram>(QStringLiteral("terminal"));
        QVERIFY2(m_helper->start(), qPrintable(m_helper->log()));
    }
    // Ends the helper object before the members are destroyed; m_project is declared after it and
    // would otherwise lose its folder first.
    void cleanupTestCase() { m_helper.reset(); }

    void shellEchoesResizesAndInterrupts()
    {
        HelperClient client(m_helper->socketPath());
        TerminalReading terminal;
        QVERIFY(startSession(client, terminal, 80, 24));
        // The marker comes before the line editor's first prompt.
        QVERIFY(terminal.readUntil(client, [](const TerminalReading& t) { return t.output.contains("\x1b[?2004h"); }));
        // A client can wait for this marker to learn that the shell is up. It must come before the
        // sequence that turns on bracketed paste, which the line editor sends with its prompt.
        const qsizetype marker = terminal.output.indexOf("__CORVEL_SHELL_READY__");
        QVERIFY(marker >= 0);
        QVERIFY(marker < terminal.output.indexOf("\x1b[?2004h"));

        // Typed input ends in a plain "\n", which the shell takes as Enter.
        QVERIFY(write(client, terminal, "echo hi\n"));
        QVERIFY(terminal.readUntil(client, [](const TerminalReading& t) { return printedAfter(t.output, "echo hi", "hi\r\n"); }));

        // Both numbers differ from the 80 by 24 of the start, so the size printed below can only
        // come from this resize.
        QCOMPARE(client.post(QStringLiteral("v1/terminal/resize"),
                             {{QStringLiteral("sessionID"), terminal.sessionID}, {QStringLiteral("columns"), 100}, {QStringLiteral("rows"), 30}})
                     .status,
                 200);
        // stty asks the terminal itself and prints the rows first, hence "30 100" for 100 columns
        // and 30 rows.
        QVERIFY(write(client, terminal, "stty size\n"));
        QVERIFY(terminal.readUntil(client, [](const TerminalReading& t) { return printedAfter(t.output, "stty size", "30 100\r\n"); }));

        // One line with two commands: an interrupt has to end the sleep and also make the shell
        // drop the rest of the line. The process check below looks for the arguments "sleep" and
        // "30" with a zero byte after each; its literal is in two parts because "\030" would be
        // read as one octal escape.
        QVERIFY(write(client, terminal, "sleep 30; echo not-interrupted\n"));
        QVERIFY(terminal.readUntil(client, [](const TerminalReading& t) { return t.output.contains("sleep 30; echo not-interrupted\r\n"); }));
        // Interrupted once the shell runs it, not while it still reads the line.
        QTRY_VERIFY_WITH_TIMEOUT(CorvelProcessTree::runsBelow(m_helper->processId(), QByteArrayLiteral("sleep\0" "30\0")), 10000);
        const HelperReply interrupt = client.post(QStringLiteral("v1/terminal/signal"),
                                                  {{QStringLiteral("sessionID"), terminal.sessionID}, {QStringLiteral("signal"), QStringLiteral("interrupt")}});
        QCOMPARE(interrupt.body.value(QStringLiteral("ok")), QJsonValue(true));
        // The sum makes the output differ from what is typed: the echo shows "after-$((40+2))",
        // and "after-42" appears only once the shell has run the command.
        QVERIFY(write(client, terminal, "echo after-$((40+2))\n"));
        // The time allowed is shorter than the 30 seconds of sleep, so a shell that was not
        // interrupted would not answer in time.
        QVERIFY(terminal.readUntil(client, [](const TerminalReading& t) { return t.output.contains("after-42"); }, 5000));
        // The echo's own line, not the typed command, which a busy machine
        // can show twice (once echoed before the line editor takes over).
        QVERIFY2(!printedAfter(terminal.output, "sleep 30; echo not-interrupted", "\nnot-interrupted\r\n"),
                 terminal.output.constData());

        QCOMPARE(client.post(QStringLiteral("v1/terminal/close"), {{QStringLiteral("sessionID"), terminal.sessionID}}).status, 200);
        // After the close the ID is unknown to the helper, and the read must be refused rather
        // than wait for output.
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
        // The last argument asks for a login shell; the other tests leave it false.
        QVERIFY(startSession(client, terminal, 120, 24, true));
        // A login shell is told so the usual way: a "-" before its name.
        QVERIFY(write(client, terminal, "echo \"shell=$0\"\n"));
        // The echoed command contains "shell=$0", so "shell=-" can only be the shell's own output.
        QVERIFY(terminal.readUntil(client, [](const TerminalReading& t) { return t.output.contains("shell=-"); }));
        QVERIFY(write(client, terminal, "exit 3\n"));
        // toBool(true) counts a reply without "running" as still running, so only an explicit
        // false ends the wait.
        QVERIFY(terminal.readUntil(client, [](const TerminalReading& t) {
            return !t.last.body.value(QStringLiteral("running")).toBool(true);
        }));
        QCOMPARE(terminal.last.body.value(QStringLiteral("exitCode")).toInt(), 3);
        // The session has not been closed yet, but its shell is gone, so input is refused instead
        // of being accepted and lost.
        const HelperReply late = client.post(QStringLiteral("v1/terminal/write"),
                                             {{QStringLiteral("sessionID"), terminal.sessionID}, {QStringLiteral("input"), base64("ls\n")}});
        QCOMPARE(late.body.value(QStringLiteral("ok")), QJsonValue(false));
        client.post(QStringLiteral("v1/terminal/close"), {{QStringLiteral("sessionID"), terminal.sessionID}});
    }

    // A reply never ends inside a UTF-8 character: the first bytes of one
    // wait until its last ones arrive, so each reply decodes by itself.
    void repliesEndOnCharacterBoundaries()
    {
        HelperClient client(m_helper->socketPath());
        TerminalReading terminal;
        QVERIFY(startSession(client, terminal, 80, 24));
        // The prompt has to be there first, so that the line below is typed to a shell that is
        // ready for it.
        QVERIFY(terminal.readUntil(client, [](const TerminalReading& t) { return t.output.contains("\x1b[?2004h"); }));
        const QString flag = m_project.filePath(QStringLiteral("half-written"));
        // The euro sign's first two bytes, then (once the test has seen the
        // flag) its last one.
        // Without echo, so that nothing the test types lands between them.
        QVERIFY(write(client, terminal,
                      "stty -echo; printf 'A\\342\\202'; touch " + flag.toUtf8() + "; read -r _; printf '\\254Z\\n'; stty echo\n"));
        // touch runs after the first printf has ended, so once the flag exists, "A" and the two
        // bytes have been written to the terminal.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(flag), 15000);
        QByteArray collected;
        // readChunk() does not add to terminal.output, so the bytes from here on are gathered
        // separately, without the prompt and the echo read before.
        const auto readOnce = [&] {
            const QByteArray data = readChunk(client, terminal, 200).first;
            collected += data;
            return data;
        };
        // The comma expression makes a new read at each try and then tests all that was collected.
        // Ending in "A" means that the two bytes after it were held back.
        QTRY_VERIFY_WITH_TIMEOUT((readOnce(), collected.endsWith("A")), 15000);
        // The two bytes are in the helper but no reply carries them.
        const QByteArray held = readOnce();
        // Shown in hex on failure, since part of a character can't be printed as text.
        QVERIFY2(held.isEmpty(), held.toHex().constData());
        // This newline ends the shell's `read -r _`, and the second printf then sends the missing
        // byte.
        QVERIFY(write(client, terminal, "\n"));
        QTRY_VERIFY_WITH_TIMEOUT((readOnce(), collected.contains("Z")), 15000);
        // The octal \342\202 and \254 of the two printf calls are the bytes e2 82 and ac, together
        // the euro sign. They must arrive joined, with nothing lost or put between them.
        QVERIFY2(collected.contains("A\xe2\x82\xac" "Z"), collected.constData());
        client.post(QStringLiteral("v1/terminal/close"), {{QStringLiteral("sessionID"), terminal.sessionID}});
    }

    // Output nobody reads is not dropped: past a few MiB the helper stops
    // reading the terminal, the writing program waits, and once the client
    // reads, every byte arrives in order.
    void unreadOutputHoldsTheProgram()
    {
        HelperClient client(m_helper->socketPath());
        TerminalReading terminal;
        QVERIFY(startSession(client, terminal, 80, 24));
        QVERIFY(terminal.readUntil(client, [](const TerminalReading& t) { return t.output.contains("\x1b[?2004h"); }));
        const QString progress = m_project.filePath(QStringLiteral("progress"));
        const QString script = m_project.filePath(QStringLiteral("produce.py"));
        // 20 MiB is 20,971,520 bytes, exactly 320 writes of 65,536 (64 lines of 1,024 bytes), so
        // the count in the progress file ends at this very number and can be compared with ==.
        constexpr qint64 total = 20 * 1024 * 1024;
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The count is saved only after flush() returns, so the file tells how much the terminal
        // has accepted. When the terminal takes no more, flush() blocks and the number stands
        // still.
        file.write("import os, sys\n"
                   "out = sys.stdout.buffer\n"
                   "line = b'x' * 1023 + b'\\n'\n"
                   "written = 0\n"
                   "while written < " + QByteArray::number(total) + ":\n"
                   "    out.write(line * 64); out.flush(); written += 65536\n"
                   "    with open(sys.argv[1], 'w') as f: f.write(str(written))\n");
        file.close();
        // Raw mode: the terminal changes no byte, so every one can be counted.
        QVERIFY(write(client, terminal, "stty raw -echo; python3 " + script.toUtf8() + " " + progress.toUtf8() + "; stty sane\n"));
        // Gives 0 when the file is not there yet, and also in the short moment when the script has
        // emptied it to write the next number.
        const auto produced = [&] {
            QFile reading(progress);
            return reading.open(QIODevice::ReadOnly) ? reading.readAll().toLongLong() : 0;
        };
        // The producer gets going and then stops, held by the helper (or,
        // were output dropped, runs to its end).
        qint64 seen = -1;
        // Held means at least 4 MiB written and the same count at two tries in a row. `seen`
        // starts at -1, so the first try can't match. Reaching the total also ends the wait, so
        // that a producer that was not held fails at the next check and not by a timeout.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     const qint64 now = produced();
                                     const bool settled = now >= 4 * 1024 * 1024 && (now == seen || now == total);
                                     seen = now;
                                     return settled;
                                 }()),
                                 30000);
        QVERIFY2(produced() < total, "the program wrote everything while nobody read");
        qint64 bytes = 0;
        bool truncated = false;
        // Bounds the whole loop: if bytes were lost, the count would never reach the total and the
        // reads would go on forever.
        const QDeadlineTimer deadline(CorvelTest::scaled(60000));
        while (bytes < total && !deadline.hasExpired()) {
            // A single read that reports dropped bytes is enough to fail, so the flag is kept once
            // it is set.
            const auto [data, cut] = readChunk(client, terminal, 500);
            truncated = truncated || cut;
            // Only the two characters that the script prints are counted, which leaves out most of
            // the shell's prompt and control sequences.
            bytes += data.count('x') + data.count('\n');
        }
        QVERIFY(!truncated);
        // At least, not exactly: the shell's own output may contain some of these characters too.
        QVERIFY2(bytes >= total, qPrintable(QString::number(bytes)));
        QCOMPARE(produced(), total);
        client.post(QStringLiteral("v1/terminal/close"), {{QStringLiteral("sessionID"), terminal.sessionID}});
    }

    // The shells run under our own terminal description, which the usual
    // tools find through TERMINFO: it declares cursor movement, the scroll
    // region and the alternate screen, and no colours or line insertion.
    void shellsRunUnderOurTerminalDescription()
    {
        HelperClient client(m_helper->socketPath());
        TerminalReading terminal;
        QVERIFY(startSession(client, terminal, 80, 24));
        QVERIFY(terminal.readUntil(client, [](const TerminalReading& t) { return t.output.contains("\x1b[?2004h"); }));
        // infocmp -1 prints one capability per line, which lets the checks look for single
        // entries. "done-42" marks the end of all the output, and the echo shows only the
        // unfinished sum.
        QVERIFY(write(client, terminal, "echo \"term=$TERM\"; infocmp -1; echo \"colors=$(tput colors)\"; echo done-$((6*7))\n"));
        QVERIFY(terminal.readUntil(client, [](const TerminalReading& t) { return t.output.contains("done-42"); }));
        QVERIFY2(terminal.output.contains("term=corvel\r\n"), terminal.output.constData());
        QVERIFY(terminal.output.contains("corvel|"));
        // infocmp writes the escape character as \E, so the checks look for a backslash and an E,
        // not for the byte 0x1b.
        QVERIFY(terminal.output.contains("cup=\\E[%i%p1%d;%p2%dH,"));
        QVERIFY(terminal.output.contains("smcup=\\E[?1049h,"));
        QVERIFY(terminal.output.contains("kcuu1=\\E[A,"));
        // setaf would set a text colour and il1 insert a line. Programs that look these up must
        // find nothing and do without them.
        QVERIFY(!terminal.output.contains("setaf"));
        QVERIFY(terminal.output.contains("csr=\\E[%i%p1%d;%p2%dr,"));
        QVERIFY(!terminal.output.contains("il1="));
        // tput prints -1 for a number that the description does not declare.
        QVERIFY2(terminal.output.contains("colors=-1\r\n"), terminal.output.constData());
        client.post(QStringLiteral("v1/terminal/close"), {{QStringLiteral("sessionID"), terminal.sessionID}});
    }

    void refusedRequests()
    {
        HelperClient client(m_helper->socketPath());
        // The same sentence as for a session that was closed, so a client needs to know only one
        // text for a lost session.
        const HelperReply unknown = client.post(QStringLiteral("v1/terminal/write"),
                                                {{QStringLiteral("sessionID"), QStringLiteral("NOPE")}, {QStringLiteral("input"), base64("x")}});
        QCOMPARE(unknown.body.value(QStringLiteral("stderr")).toString(), QStringLiteral("Terminal session was not found"));
        // A relative folder is refused in the body, with status 200, and no session is started.
        const HelperReply relative = client.post(QStringLiteral("v1/terminal/start"),
                                                 {{QStringLiteral("projectPath"), QStringLiteral("relative/folder")},
                                                  {QStringLiteral("columns"), 80}, {QStringLiteral("rows"), 24},
                                                  {QStringLiteral("loginShell"), false}});
        QCOMPARE(relative.status, 200);
        QCOMPARE(relative.body.value(QStringLiteral("ok")), QJsonValue(false));
    }

    // A client that goes (the application quit or crashed) leaves no shell
    // behind: nobody could read, write or close its sessions any more, and a
    // start whose answer came after the client gave up was never known by
    // its id. Another client's session lives on.
    void sessionsEndWithTheConnectionThatStartedThem_data()
    {
        QTest::addColumn<bool>("answerRead");
        QTest::newRow("the start's answer was read") << true;
        QTest::newRow("the start's answer was never read") << false;
    }
    void sessionsEndWithTheConnectionThatStartedThem()
    {
        QFETCH(bool, answerRead);
        // Each session works in a folder of its own, because the test finds the shells by their
        // working directory.
        QTemporaryDir leaving;
        QTemporaryDir staying;
        const qint64 helper = m_helper->processId();

        HelperClient stays(m_helper->socketPath());
        const HelperReply kept = stays.post(QStringLiteral("v1/terminal/start"), startBody(staying.path()));
        const QString keptID = kept.body.value(QStringLiteral("sessionID")).toString();
        // Checked here because the ID is needed at the end, to read from the session that must
        // survive.
        QVERIFY(!keptID.isEmpty());
        QVERIFY(CorvelTest::waitFor([&] { return !processesIn(helper, staying.path()).isEmpty(); }, 10000));

        auto goes = std::make_unique<HelperClient>(m_helper->socketPath());
        if (answerRead) {
            QCOMPARE(goes->post(QStringLiteral("v1/terminal/start"), startBody(leaving.path())).body.value(QStringLiteral("ok")),
                     QJsonValue(true));
        } else {
            // Sends the start and does not wait for the answer, so the client never learns the
            // session's ID.
            goes->send(QStringLiteral("POST"), QStringLiteral("v1/terminal/start"), startBody(leaving.path()));
        }
        // The shell has to be seen before the client goes; otherwise the check for an empty list
        // below could pass before the shell had even started.
        QVERIFY(CorvelTest::waitFor([&] { return !processesIn(helper, leaving.path()).isEmpty(); }, 10000));
        goes.reset();

        QVERIFY2(CorvelTest::waitFor([&] { return processesIn(helper, leaving.path()).isEmpty(); }, 10000),
                 qPrintable(m_helper->log()));
        // Both sessions belong to the same helper, so this shows that only those of the lost
        // connection were ended.
        QVERIFY(!processesIn(helper, staying.path()).isEmpty());
        // A living process is not enough: the session must also still answer under its ID. A wait
        // of 0 asks for what is there without waiting for more output.
        const HelperReply read = stays.post(QStringLiteral("v1/terminal/read"),
                                            {{QStringLiteral("sessionID"), keptID}, {QStringLiteral("cursor"), 0},
                                             {QStringLiteral("waitMilliseconds"), 0}});
        QCOMPARE(read.body.value(QStringLiteral("ok")), QJsonValue(true));
        stays.post(QStringLiteral("v1/terminal/close"), {{QStringLiteral("sessionID"), keptID}});
    }

    void startRefusesPastTheSessionLimit()
    {
        // A helper of its own: no other test's sessions count.
        HelperProgram helper(QStringLiteral("terminal-limit"));
        QVERIFY2(helper.start(), qPrintable(helper.log()));
        HelperClient client(helper.socketPath());
        // The sessions are never closed here; they stay open because the client that started them
        // lives until the end of the test. The index in the message tells which start failed.
        for (int i = 0; i < 32; ++i) {
            TerminalReading terminal;
            QVERIFY2(startSession(client, terminal, 80, 24), qPrintable(QString::number(i)));
        }
        // The 33rd start. The refusal must be a normal reply with a sentence, which a client can
        // show to its user.
        const HelperReply refused = client.post(QStringLiteral("v1/terminal/start"),
                                                {{QStringLiteral("projectPath"), m_project.path()},
                                                 {QStringLiteral("columns"), 80}, {QStringLiteral("rows"), 24}});
        QCOMPARE(refused.status, 200);
        QCOMPARE(refused.body.value(QStringLiteral("ok")), QJsonValue(false));
        QCOMPARE(refused.body.value(QStringLiteral("stderr")).toString(),
                 QStringLiteral("Too many terminal sessions are open (at most 32)."));
    }

private:
    // The project folder is the same for each session and only the working directory differs,
    // which is what processesIn() looks for.
    QJsonObject startBody(const QString& workingDirectory) const
    {
        return {{QStringLiteral("projectPath"), m_project.path()},
                {QStringLiteral("workingDirectoryPath"), workingDirectory},
                {QStringLiteral("columns"), 80},
                {QStringLiteral("rows"), 24}};
    }

    // The processes below `ancestor` working in `folder` (a session's shell).
    static QList<qint64> processesIn(qint64 ancestor, const QString& folder)
    {
        // The kernel reports working directories with symbolic links resolved, so the wanted path
        // is resolved as well. The folder must exist, since canonicalFilePath() gives an empty
        // string for one that does not.
        const QString wanted = QFileInfo(folder).canonicalFilePath();
        QList<qint64> found;
        // The filter accepts every command line, since which shell runs depends on the machine;
        // the folder alone decides.
        for (const qint64 pid : CorvelProcessTree::processesBelow(ancestor, [](const QByteArray&) { return true; })) {
            // /proc/<pid>/cwd is a link to the process's working directory. If the process has
            // ended in the meantime, the result is empty and does not match an existing folder.
            if (QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).canonicalFilePath() == wanted) {
                found.append(pid);
            }
        }
        return found;
    }

    // Returns a bool instead of checking with QVERIFY, which would only return from this function
    // and let the calling test go on.
    bool startSession(HelperClient& client, TerminalReading& terminal, int columns, int rows, bool loginShell = false)
    {
        const HelperReply started = client.post(QStringLiteral("v1/terminal/start"),
                                                {{QStringLiteral("projectPath"), m_project.path()},
                                                 {QStringLiteral("columns"), columns},
                                                 {QStringLiteral("rows"), rows},
                                                 {QStringLiteral("loginShell"), loginShell}});
        terminal.sessionID = started.body.value(QStringLiteral("sessionID")).toString();
        // No working directory is sent, so the shell must start in the project folder, and the
        // helper must name the shell by its absolute path.
        return started.status == 200 && !terminal.sessionID.isEmpty()
            && started.body.value(QStringLiteral("workingDirectory")).toString() == QDir::cleanPath(m_project.path())
            && started.body.value(QStringLiteral("shell")).toString().startsWith(u'/');
    }

    // One read from the terminal's cursor on, which it moves: the bytes and
    // whether some were dropped before them.
    std::pair<QByteArray, bool> readChunk(HelperClient& client, TerminalReading& terminal, int waitMilliseconds)
    {
        const HelperReply reply = client.post(QStringLiteral("v1/terminal/read"),
                                              {{QStringLiteral("sessionID"), terminal.sessionID},
                                               {QStringLiteral("cursor"), terminal.cursor},
                                               {QStringLiteral("waitMilliseconds"), waitMilliseconds}});
        // Taken from the reply and not added up from the data, because after dropped output the
        // next position is further on than the bytes received. A reply without a cursor sets it to
        // 0.
        terminal.cursor = reply.body.value(QStringLiteral("cursor")).toInteger();
        return {QByteArray::fromBase64(reply.body.value(QStringLiteral("output")).toString().toLatin1()),
                reply.body.value(QStringLiteral("truncated")).toBool()};
    }

    bool write(HelperClient& client, const TerminalReading& terminal, const QByteArray& bytes)
    {
        // Base64 carries control bytes through the JSON unchanged. The result is false when the
        // helper refuses the input, and also when the reply has no "ok".
        return client.post(QStringLiteral("v1/terminal/write"),
                           {{QStringLiteral("sessionID"), terminal.sessionID}, {QStringLiteral("input"), base64(bytes)}})
            .body.value(QStringLiteral("ok"))
            .toBool();
    }

    std::unique_ptr<HelperProgram> m_helper;
    // Holds the flag, script and progress files of the tests and is the folder in which
    // startSession() opens its shells.
    QTemporaryDir m_project;
};

CORVEL_TEST_CLASS(TestHelperTerminal)
#include "tst_helper_terminal.moc"
