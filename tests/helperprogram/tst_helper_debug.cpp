// Debug adapters in the real helper: scripted adapters (small Python
// programs laid out as <P>/debugpy/adapter) framed with Content-Length,
// the message log and error output read by cursor, bad headers, the private
// module folder, and the end of every process of a session.
#include "CorvelHelperDebugService.h"
#include "CorvelHelperDebugSession.h"
#include "CorvelHelperResponder.h"
#include "CorvelTest.h"
#include "HelperProgramFixture.h"
#include "ScriptedAdapterPrelude.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <unistd.h>

namespace {

// Lays out root as a debugpy folder whose adapter is the scripted prelude followed by body. The
// prelude supplies send, receive and the os, sys and time modules, so a body can use them without
// importing. The file is closed when this returns, so the script is complete before a session
// starts on it. An empty string means it could not be opened.
QString writeAdapter(const QTemporaryDir& root, const QByteArray& body)
{
    const QString folder = root.filePath(QStringLiteral("debugpy/adapter"));
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/__main__.py"));
    if (!file.open(QIODevice::WriteOnly)) {
        return {};
    }
    file.write(scriptedAdapterPrelude());
    file.write(body);
    return root.path();
}

// A client's view of one session: where the next read starts in the message log and in the error
// output, and what has been gathered so far. Both cursors start at 0, the beginning of each log,
// so a session needs a fresh object.
struct DebugReading {
    QString sessionID;
    qint64 cursor = 0;
    qint64 stderrCursor = 0;
    QList<QJsonObject> messages;
    QByteArray stderrBytes;
    HelperReply last;
    bool anyTruncated = false;

    // Taken from the last reply, so it is false until a first read has succeeded.
    bool running() const { return last.body.value(QStringLiteral("running")).toBool(); }

    // Reads until `done` holds or the session ends.
    bool readUntil(HelperClient& client, const std::function<bool(const DebugReading&)>& done,
                   int timeoutMilliseconds = 15000)
    {
        QElapsedTimer timer;
        timer.start();
        // The deadline is checked between reads, and a read may itself wait up to 500 ms, so the
        // call can run somewhat past the limit.
        while (timer.elapsed() < CorvelTest::scaled(timeoutMilliseconds)) {
            if (!readOnce(client)) {
                return false;
            }
            // Tested before running(): the reply that reports the end may also carry the last
            // messages, and they must still count as a success.
            if (done(*this)) {
                return true;
            }
            if (!running()) {
                return false;
            }
        }
        return false;
    }

    // Makes one read from the stored cursors and moves them on. A failed read leaves the cursors
    // and everything gathered as they were, with the refusal in last.
    bool readOnce(HelperClient& client)
    {
        last = client.post(QStringLiteral("v1/debug/read"),
                           {{QStringLiteral("sessionID"), sessionID},
                            {QStringLiteral("cursor"), cursor},
                            {QStringLiteral("stderrCursor"), stderrCursor},
                            {QStringLiteral("waitMilliseconds"), 500}});
        if (last.status != 200 || last.body.value(QStringLiteral("ok")) != QJsonValue(true)) {
            return false;
        }
        for (const QJsonValue& message : last.body.value(QStringLiteral("messages")).toArray()) {
            // A message travels as base64 of its JSON text. Text that does not parse is appended
            // as an empty object, so the number of messages still matches the reply.
            messages.append(QJsonDocument::fromJson(QByteArray::fromBase64(message.toString().toLatin1())).object());
        }
        // The position comes from the reply and is not counted up from the messages received: when
        // old messages were dropped it moves further than that. In
        // oldMessagesAreDroppedAndReported it ends at 13 with nine messages read.
        cursor = last.body.value(QStringLiteral("cursor")).toInteger();
        stderrCursor = last.body.value(QStringLiteral("stderrCursor")).toInteger();
        stderrBytes += last.body.value(QStringLiteral("stderr")).toString().toUtf8();
        // Sticky, because a later read that misses nothing would otherwise wipe out the report of
        // an earlier one.
        anyTruncated = anyTruncated || last.body.value(QStringLiteral("truncated")).toBool();
        return true;
    }
};

// The pids the scripted program writes: the adapter's, then the program's.
bool spawnedPids(const QString& path, pid_t& adapter, pid_t& program)
{
    QStringList lines;
    // The file is read afresh at each try, as it may not exist yet. The script writes both pids
    // with one call and closes the file, so two lines mean both numbers are there. On a timeout
    // adapter and program keep the caller's values.
    const bool written = CorvelTest::waitFor([&] {
        QFile file(path);
        lines = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                               : QStringList();
        return lines.size() == 2;
    }, 10000);
    if (written) {
        adapter = lines[0].toInt();
        program = lines[1].toInt();
    }
    return written;
}


// The scripted program: a child in a process group of its own (as the
// debug launcher starts the debugged program), then the adapter waits.
const QByteArray kSpawnsProgram = R"PY(
import subprocess
child = subprocess.Popen(["sleep", "300"], preexec_fn=os.setpgrp)
with open(os.path.join(os.getcwd(), "pids.txt"), "w") as f:
    f.write("%d\n%d\n" % (os.getpid(), child.pid))
send({"seq": 1, "type": "event", "event": "initialized"})
while receive() is not None:
    pass
time.sleep(300)
)PY";

}  // namespace

// The tests share one helper process, but each uses folders and a client connection of its own.
// Tests that end the helper or fill it with sessions start another one, and the idle test runs the
// service inside the test process.
class TestHelperDebug : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        m_helper = std::make_unique<HelperProgram>(QStringLiteral("debug"));
        // A failure here makes Qt Test skip the test functions, so they can rely on a running
        // helper.
        QVERIFY2(m_helper->start(), qPrintable(m_helper->log()));
    }
    void cleanupTestCase() { m_helper.reset(); }

    void relaysFramedMessagesBothWays()
    {
        // Locals are destroyed in reverse order, so the client's connection goes before the two
        // folders are removed. That also holds when a failed check returns early, and a lost
        // connection ends its sessions.
        QTemporaryDir packages;
        QTemporaryDir project;
        // A module beside debugpy that the adapter must not see; the
        // private folder offers debugpy and bytecode only.
        QFile shadow(packages.filePath(QStringLiteral("shadowmod.py")));
        QVERIFY(shadow.open(QIODevice::WriteOnly));
        shadow.close();
        QVERIFY(QDir().mkpath(packages.filePath(QStringLiteral("bytecode"))));
        // The script cuts the three bytes of the euro sign (e2 82, then ac) with a pause of 0.2 s
        // between them, sends one telemetry event and one to be shown, then answers requests with
        // what it received and saw. Listing PYTHONPATH as a directory works only if it names
        // exactly one folder.
        writeAdapter(packages, R"PY(
sys.stderr.buffer.write("h\u00e9llo ".encode() + b"\xe2\x82")
sys.stderr.buffer.flush()
time.sleep(0.2)
sys.stderr.buffer.write(b"\xac\n")
sys.stderr.flush()
send({"seq": 1, "type": "event", "event": "output", "body": {"category": "telemetry", "output": "ptvsd"}})
send({"seq": 2, "type": "event", "event": "output", "body": {"category": "stdout", "output": "shown"}})
path = os.environ.get("PYTHONPATH", "")
try:
    import shadowmod
    shadowed = True
except ImportError:
    shadowed = False
while True:
    message = receive()
    if message is None:
        break
    send({"seq": 3, "type": "response", "request_seq": message["seq"], "success": True,
          "command": message["command"],
          "body": {"arguments": message["arguments"], "path": sorted(os.listdir(path)), "shadowed": shadowed}})
)PY");
        HelperClient client(m_helper->socketPath());
        DebugReading reading;
        QVERIFY(startSession(client, reading, packages.path(), project.path()));

        const QByteArray request = R"({"seq":7,"type":"request","command":"initialize","arguments":{"x":"\u00e9"}})";
        QCOMPARE(write(client, reading, request).body.value(QStringLiteral("ok")), QJsonValue(true));
        // Messages and error output arrive over separate streams with no order between them, so
        // both are waited for. The newline is the last byte of the error output, and its arrival
        // means the split character is complete.
        QVERIFY(reading.readUntil(client, [](const DebugReading& r) {
            return r.messages.size() >= 2 && r.stderrBytes.contains("\n");
        }));
        // The telemetry event never reaches the client.
        QCOMPARE(reading.messages.size(), 2);
        QCOMPARE(reading.messages[0].value(QStringLiteral("body")).toObject().value(QStringLiteral("output")).toString(),
                 QStringLiteral("shown"));
        const QJsonObject body = reading.messages[1].value(QStringLiteral("body")).toObject();
        // The adapter copies request_seq from the message it parsed, so 7 shows the request went
        // in and its answer came back. The response is second because the script sends its events
        // before it starts receiving.
        QCOMPARE(reading.messages[1].value(QStringLiteral("request_seq")).toInt(), 7);
        QCOMPARE(body.value(QStringLiteral("arguments")).toObject().value(QStringLiteral("x")).toString(),
                 QStringLiteral("\u00e9"));
        QCOMPARE(body.value(QStringLiteral("path")).toArray(),
                 QJsonArray({QStringLiteral("bytecode"), QStringLiteral("debugpy")}));
        QCOMPARE(body.value(QStringLiteral("shadowed")), QJsonValue(false));
        // A character split across two writes arrives whole.
        QCOMPARE(QString::fromUtf8(reading.stderrBytes), QStringLiteral("h\u00e9llo \u20ac\n"));
        // The adapter is blocked in receive() at this point, so nothing but a fault in the relay
        // could have ended the session.
        QVERIFY(reading.running());

        // Not one JSON object: refused, nothing framed.
        const HelperReply refused = write(client, reading, "[1,2]");
        QCOMPARE(refused.body.value(QStringLiteral("ok")), QJsonValue(false));

        QCOMPARE(client.post(QStringLiteral("v1/debug/close"), {{QStringLiteral("sessionID"), reading.sessionID}}).status, 200);
        const HelperReply gone = client.post(QStringLiteral("v1/debug/read"),
                                             {{QStringLiteral("sessionID"), reading.sessionID},
                                              {QStringLiteral("cursor"), 0},
                                              {QStringLiteral("stderrCursor"), 0}});
        // A closed session is unknown to later reads, which get ok false instead of its old log.
        QCOMPARE(gone.body.value(QStringLiteral("ok")), QJsonValue(false));
        // Closing again is quiet.
        QCOMPARE(client.post(QStringLiteral("v1/debug/close"), {{QStringLiteral("sessionID"), reading.sessionID}})
                     .body.value(QStringLiteral("ok")),
                 QJsonValue(true));
    }

    // Times a read made after the log has been emptied, with the adapter still alive but silent.
    void readWaitsOnlyWhenNothingIsNew()
    {
        QTemporaryDir packages;
        QTemporaryDir project;
        writeAdapter(packages, R"PY(
send({"seq": 1, "type": "event", "event": "initialized"})
while receive() is not None:
    pass
)PY");
        HelperClient client(m_helper->socketPath());
        DebugReading reading;
        QVERIFY(startSession(client, reading, packages.path(), project.path()));
        // Takes the one message first. Left in the log, it would make the timed read return at
        // once.
        QVERIFY(reading.readUntil(client, [](const DebugReading& r) { return !r.messages.isEmpty(); }));
        QElapsedTimer timer;
        timer.start();
        QVERIFY(reading.readOnce(client));
        const qint64 waited = timer.elapsed();
        QVERIFY(reading.last.body.value(QStringLiteral("messages")).toArray().isEmpty());
        // The read asks for a wait of 500 ms. An answer within a few milliseconds would mean a
        // client polling in a loop never rests; the lower bound leaves room for timer slack, the
        // upper one for a slow machine.
        QVERIFY2(waited >= 400 && waited < 2500, qPrintable(QString::number(waited)));
        close(client, reading);
    }

    // Reads to the end of an adapter that exits by itself while its output is still waiting, and
    // checks that the end is held back until the output has been handed over.
    void endReportsExitCodeOnceAllIsRead()
    {
        QTemporaryDir packages;
        QTemporaryDir project;
        // Three messages of 600 KB: a read carries at most 1 MiB, so one each.
        writeAdapter(packages, R"PY(
for n in range(3):
    send({"seq": n, "type": "event", "event": "output", "body": {"output": "x" * 600000}})
sys.exit(3)
)PY");
        HelperClient client(m_helper->socketPath());
        DebugReading reading;
        QVERIFY(startSession(client, reading, packages.path(), project.path()));
        QList<int> counts;
        // Ends when a reply says the session is over, or when a check fails and leaves the test.
        while (true) {
            QVERIFY(reading.readOnce(client));
            const int count = reading.last.body.value(QStringLiteral("messages")).toArray().size();
            // How many empty replies come between the messages depends on timing, so they are not
            // counted. The last message may arrive together with the end or before it; both give
            // the same list.
            if (count > 0) {
                counts.append(count);
            }
            if (!reading.running()) {
                break;
            }
            // No exit code while something is left to read.
            QVERIFY(!reading.last.body.contains(QStringLiteral("exitCode")));
        }
        // Two messages would make 1,200,000 bytes, more than the 1,048,576 of one read, so a 2 in
        // this list would mean the limit was passed.
        QCOMPARE(counts, QList<int>({1, 1, 1}));
        // The value the script gave to sys.exit.
        QCOMPARE(reading.last.body.value(QStringLiteral("exitCode")), QJsonValue(3));
        close(client, reading);
    }

    // Lets the adapter write about 12 MB while nobody reads, then reads from the start and checks
    // which messages survived and that the loss was reported.
    void oldMessagesAreDroppedAndReported()
    {
        QTemporaryDir packages;
        QTemporaryDir project;
        writeAdapter(packages, R"PY(
for n in range(12):
    send({"seq": n, "type": "event", "event": "output", "body": {"output": str(n) + "y" * 1000000}})
send({"seq": 99, "type": "event", "event": "initialized"})
while receive() is not None:
    pass
)PY");
        HelperClient client(m_helper->socketPath());
        DebugReading reading;
        QVERIFY(startSession(client, reading, packages.path(), project.path()));
        // Wait for the last message before the first read takes any.
        QTRY_VERIFY_WITH_TIMEOUT(probeHasInitialized(client, reading.sessionID), 15000);
        // Takes several reads, since a large message nearly fills the 1 MiB of one reply. The test
        // for an empty list must come first, as last() needs an element.
        QVERIFY(reading.readUntil(client, [](const DebugReading& r) {
            return !r.messages.isEmpty() && r.messages.last().value(QStringLiteral("event")) == QStringLiteral("initialized");
        }));
        // Reading began at cursor 0, where messages 0 to 3 are no longer kept.
        QVERIFY(reading.anyTruncated);
        // 8 MiB keep the newest eight of the twelve large messages, and the last one.
        QCOMPARE(reading.messages.size(), 9);
        // Eight large messages take about 8,000,000 bytes and fit in 8,388,608; a ninth would not.
        // Of the numbers 0 to 11 that leaves 4 to 11, so the first output read begins with 4.
        QVERIFY(reading.messages.first().value(QStringLiteral("body")).toObject().value(QStringLiteral("output"))
                    .toString().startsWith(QStringLiteral("4y")));
        close(client, reading);
    }

    // Rows pair a raw header with a part of the sentence expected in the error output. The column
    // types must match those fetched in badHeaderEndsTheSession.
    void badHeaderEndsTheSession_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("reason");
        // Digits followed by a letter must be refused as a whole, not read as 12.
        QTest::newRow("letters") << QByteArray("Content-Length: 12x\r\n\r\n") << QStringLiteral("invalid Content-Length");
        QTest::newRow("sign") << QByteArray("Content-Length: -1\r\n\r\n") << QStringLiteral("invalid Content-Length");
        // 16 MiB is 16 * 1024 * 1024 = 16777216, so this is the first length past the limit. It
        // must be refused from the header alone, as no body follows.
        QTest::newRow("over 16 MiB") << QByteArray("Content-Length: 16777217\r\n\r\n")
                                     << QStringLiteral("invalid Content-Length");
        // A well-formed header line, but the block ends without saying how long the message is.
        QTest::newRow("no length") << QByteArray("Content-Type: json\r\n\r\n") << QStringLiteral("without Content-Length");
        QTest::newRow("no colon") << QByteArray("garbage\r\n\r\n") << QStringLiteral("malformed");
    }
    void badHeaderEndsTheSession()
    {
        QFETCH(QByteArray, header);
        QFETCH(QString, reason);
        QTemporaryDir packages;
        QTemporaryDir project;
        // A good message comes first, then the header bytes exactly as given. The sleep of 300 s
        // keeps the adapter alive far longer than the test waits, so an end seen here is the
        // helper's doing and not the script's exit.
        writeAdapter(packages, QByteArray("send({'seq': 1, 'type': 'event', 'event': 'initialized'})\n"
                                          "sys.stdout.buffer.write(")
                                   + pythonBytes(header)
                                   + ")\nsys.stdout.buffer.flush()\ntime.sleep(300)\n");
        HelperClient client(m_helper->socketPath());
        DebugReading reading;
        QVERIFY(startSession(client, reading, packages.path(), project.path()));
        // The condition never holds, so this reads on until the session ends or 10 s pass. It
        // returns false for both, and the next check tells them apart: after a timeout the last
        // reply would still say running.
        QVERIFY(!reading.readUntil(client, [](const DebugReading&) { return false; }, 10000));
        QVERIFY(!reading.running());
        // The message before the bad header still arrives.
        QCOMPARE(reading.messages.size(), 1);
        // The body of the script writes nothing to stderr, so the reason reaches the client
        // through the same error output that carries the adapter's own.
        QVERIFY2(QString::fromUtf8(reading.stderrBytes).contains(reason), reading.stderrBytes.constData());
        close(client, reading);
    }

    // Closes a session whose program left the adapter's process group and expects both processes
    // to end. The program sleeps for 300 s, so it cannot have ended by itself within the 10 s
    // allowed.
    void closeEndsTheProgramInItsOwnGroup()
    {
        QTemporaryDir packages;
        QTemporaryDir project;
        writeAdapter(packages, kSpawnsProgram);
        HelperClient client(m_helper->socketPath());
        DebugReading reading;
        QVERIFY(startSession(client, reading, packages.path(), project.path()));
        pid_t adapter = 0;
        pid_t program = 0;
        // The adapter writes the file into its working directory, which startSession sets to the
        // project folder.
        QVERIFY(spawnedPids(project.filePath(QStringLiteral("pids.txt")), adapter, program));
        QVERIFY(isAlive(program));
        // These two checks make the test meaningful: the program is outside the adapter's group
        // but inside the session the adapter leads, so only an end that covers the whole session
        // reaches it.
        QVERIFY(::getpgid(program) != ::getpgid(adapter));
        QCOMPARE(::getsid(program), adapter);
        close(client, reading);
        QTRY_VERIFY_WITH_TIMEOUT(!isAlive(program) && !isAlive(adapter), 10000);
    }

    void signallingTheAdaptersGroupLeavesTheProgram()
    {
        // Why the helper ends the whole session: the adapter's own group
        // does not hold the program.
        QTemporaryDir packages;
        QTemporaryDir project;
        writeAdapter(packages, kSpawnsProgram);
        HelperClient client(m_helper->socketPath());
        DebugReading reading;
        QVERIFY(startSession(client, reading, packages.path(), project.path()));
        pid_t adapter = 0;
        pid_t program = 0;
        QVERIFY(spawnedPids(project.filePath(QStringLiteral("pids.txt")), adapter, program));
        // A negative pid addresses a process group. The adapter leads its session, so its pid is
        // also its group's number. spawnedPids must have succeeded before this: with adapter still
        // 0 the signal would go to the test's own group.
        QCOMPARE(::kill(-adapter, SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!isAlive(adapter), 10000);
        // Checked after the adapter is gone, so the signal has already done its work and has not
        // touched the program.
        QVERIFY(isAlive(program));
        // The session's end still reaches it.
        close(client, reading);
        // A process keeps its session number after the leader has died, so the program can still
        // be found through it.
        QTRY_VERIFY_WITH_TIMEOUT(!isAlive(program), 10000);
    }

    void aGoneClientsSessionsEnd()
    {
        // The application that started the session quit or crashed without
        // closing it: its adapter and program end with its connection.
        QTemporaryDir packages;
        QTemporaryDir project;
        writeAdapter(packages, kSpawnsProgram);
        // Held by pointer so that the connection can be dropped in the middle of the test.
        auto client = std::make_unique<HelperClient>(m_helper->socketPath());
        DebugReading reading;
        QVERIFY(startSession(*client, reading, packages.path(), project.path()));
        pid_t adapter = 0;
        pid_t program = 0;
        QVERIFY(spawnedPids(project.filePath(QStringLiteral("pids.txt")), adapter, program));
        QVERIFY(isAlive(program));
        // No close request is sent. The lost connection is the sole sign the helper gets.
        client.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!isAlive(program) && !isAlive(adapter), 10000);
    }

    // Uses a helper of its own, because the shared one must outlive this test.
    void helperExitEndsEverySession()
    {
        HelperProgram helper(QStringLiteral("debug-exit"));
        QVERIFY2(helper.start(), qPrintable(helper.log()));
        QTemporaryDir packages;
        QTemporaryDir project;
        writeAdapter(packages, kSpawnsProgram);
        HelperClient client(helper.socketPath());
        DebugReading reading;
        QVERIFY(startSession(client, reading, packages.path(), project.path()));
        pid_t adapter = 0;
        pid_t program = 0;
        QVERIFY(spawnedPids(project.filePath(QStringLiteral("pids.txt")), adapter, program));
        QCOMPARE(::kill(static_cast<pid_t>(helper.processId()), SIGTERM), 0);
        // Waits for the helper to be gone first, so the check below finds what it left behind and
        // not a shutdown still under way.
        QVERIFY(helper.waitForExit().has_value());
        QTRY_VERIFY_WITH_TIMEOUT(!isAlive(program) && !isAlive(adapter), 10000);
    }

    void idleSessionsAreReaped()
    {
        // In process: the reaper's limit is given here instead of waited for.
        QTemporaryDir packages;
        QTemporaryDir project;
        writeAdapter(packages, kSpawnsProgram);
        CorvelHelperDebugService service;
        // The responder is a default one, as the reply is not looked at; the session count shows
        // whether the start worked. It is 1 as soon as start returns, without an event loop
        // running in between.
        service.start({{QStringLiteral("projectPath"), project.path()},
                       {QStringLiteral("workingDirectoryPath"), project.path()},
                       {QStringLiteral("bundledDebugpyPath"), packages.path()}},
                      CorvelHelperResponder());
        QCOMPARE(service.sessionCount(), 1);
        pid_t adapter = 0;
        pid_t program = 0;
        QVERIFY(spawnedPids(project.filePath(QStringLiteral("pids.txt")), adapter, program));
        // The session is far younger than a minute of idleness, so it must stay. With a limit of 0
        // below, any idle time is enough.
        service.sweepIdleSessions(60 * 1000);
        QCOMPARE(service.sessionCount(), 1);
        service.sweepIdleSessions(0);
        QCOMPARE(service.sessionCount(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!isAlive(program), 10000);
    }

    // Opens sessions up to the limit on one connection and checks that the next is refused with a
    // sentence, not an error status.
    void startRefusesPastTheSessionLimit()
    {
        // A helper of its own: no other test's sessions count.
        HelperProgram helper(QStringLiteral("debug-limit"));
        QVERIFY2(helper.start(), qPrintable(helper.log()));
        QTemporaryDir packages;
        QTemporaryDir project;
        writeAdapter(packages, R"PY(
while receive() is not None:
    pass
)PY");
        HelperClient client(helper.socketPath());
        // The reading object goes out of scope at each turn, but that closes nothing: sessions end
        // with a close request or with the connection, and the client lives outside the loop.
        for (int i = 0; i < CorvelHelperDebugService::kSessionLimit; ++i) {
            DebugReading reading;
            QVERIFY2(startSession(client, reading, packages.path(), project.path()), qPrintable(QString::number(i)));
        }
        const HelperReply refused = client.post(QStringLiteral("v1/debug/start"),
                                                {{QStringLiteral("projectPath"), project.path()},
                                                 {QStringLiteral("workingDirectoryPath"), project.path()},
                                                 {QStringLiteral("bundledDebugpyPath"), packages.path()}});
        QCOMPARE(refused.status, 200);
        QCOMPARE(refused.body.value(QStringLiteral("ok")), QJsonValue(false));
        // The sentence spells the limit out as 8 while the loop takes kSessionLimit, so the two
        // have to agree.
        QCOMPARE(refused.body.value(QStringLiteral("stderr")).toString(),
                 QStringLiteral("Too many debug sessions are open (at most 8)."));
    }

    void startRefusesWhatItCannotRun_data()
    {
        QTest::addColumn<bool>("withAdapter");
        QTest::addColumn<QString>("custom");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("no adapter") << false << QString() << QStringLiteral("The debug adapter was not found in");
        // The adapter is present in this row, so the interpreter path is the one thing left to
        // refuse.
        QTest::newRow("relative interpreter") << true << QStringLiteral("bin/python")
                                              << QStringLiteral("is not an absolute path");
    }
    void startRefusesWhatItCannotRun()
    {
        QFETCH(bool, withAdapter);
        QFETCH(QString, custom);
        QFETCH(QString, sentence);
        QTemporaryDir packages;
        QTemporaryDir project;
        if (withAdapter) {
            // An empty body is enough: the adapter has to exist, but the start is refused before
            // it would matter what it does.
            writeAdapter(packages, "");
        }
        HelperClient client(m_helper->socketPath());
        QJsonObject body{{QStringLiteral("projectPath"), project.path()},
                         {QStringLiteral("workingDirectoryPath"), project.path()},
                         {QStringLiteral("bundledDebugpyPath"), packages.path()}};
        // Leaves the key out of the request entirely when the row has no interpreter, instead of
        // sending an empty path.
        if (!custom.isEmpty()) {
            body.insert(QStringLiteral("customInterpreterPath"), custom);
        }
        const HelperReply reply = client.post(QStringLiteral("v1/debug/start"), body);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body.value(QStringLiteral("ok")), QJsonValue(false));
        QVERIFY2(reply.body.value(QStringLiteral("stderr")).toString().contains(sentence),
                 qPrintable(reply.body.value(QStringLiteral("stderr")).toString()));
    }

private:
    // Writes bytes as a Python literal made of hex escapes alone, so that quotes, carriage returns
    // and newlines cannot break the script. A carriage return (13) becomes \x0d, padded to the two
    // digits Python requires.
    static QByteArray pythonBytes(const QByteArray& bytes)
    {
        QByteArray literal = "b'";
        for (const char c : bytes) {
            // Without the cast a byte above 127 would be negative where char is signed, and its
            // number would not be two hex digits.
            literal += "\\x" + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
        }
        return literal + "'";
    }

    // True once the thirteenth message, at position 12, is in the log. It keeps a cursor of its
    // own and reading removes nothing, so the caller's reading can still start at 0 afterwards.
    bool probeHasInitialized(HelperClient& client, const QString& sessionID)
    {
        // A read from far ahead shows only what arrives after everything
        // else: the last message is there once the log's end passed 12.
        const HelperReply reply = client.post(QStringLiteral("v1/debug/read"),
                                              {{QStringLiteral("sessionID"), sessionID},
                                               {QStringLiteral("cursor"), 12},
                                               {QStringLiteral("stderrCursor"), 0},
                                               {QStringLiteral("waitMilliseconds"), 500}});
        return reply.body.value(QStringLiteral("cursor")).toInteger() == 13;
    }

    // Starts a session and stores its ID in reading, leaving the cursors alone. It also fails when
    // the reply lacks an interpreter or names another working directory than the cleaned project
    // path.
    static bool startSession(HelperClient& client, DebugReading& reading, const QString& packages,
                             const QString& project)
    {
        const HelperReply reply = client.post(QStringLiteral("v1/debug/start"),
                                              {{QStringLiteral("projectPath"), project},
                                               {QStringLiteral("workingDirectoryPath"), project},
                                               {QStringLiteral("bundledDebugpyPath"), packages}});
        if (reply.status != 200 || reply.body.value(QStringLiteral("ok")) != QJsonValue(true)) {
            qWarning() << reply.body;
            return false;
        }
        reading.sessionID = reply.body.value(QStringLiteral("sessionID")).toString();
        return !reading.sessionID.isEmpty()
            && reply.body.value(QStringLiteral("workingDirectory")).toString() == QDir::cleanPath(project)
            && !reply.body.value(QStringLiteral("pythonExecutable")).toString().isEmpty();
    }

    // Sends one JSON message without its Content-Length header, which the helper adds. The reply
    // is returned unchecked, so a test can expect a refusal. Inside this class write and close
    // mean these functions, not the POSIX calls.
    static HelperReply write(HelperClient& client, const DebugReading& reading, const QByteArray& message)
    {
        return client.post(QStringLiteral("v1/debug/write"),
                           {{QStringLiteral("sessionID"), reading.sessionID}, {QStringLiteral("message"), base64(message)}});
    }

    // Ignores the reply; tests that care about the outcome watch the processes or post the request
    // themselves.
    static void close(HelperClient& client, const DebugReading& reading)
    {
        client.post(QStringLiteral("v1/debug/close"), {{QStringLiteral("sessionID"), reading.sessionID}});
    }

    std::unique_ptr<HelperProgram> m_helper;
};

CORVEL_TEST_CLASS(TestHelperDebug)
#include "tst_helper_debug.moc"
