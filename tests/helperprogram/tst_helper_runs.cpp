// Python runs through the helper: streaming with typed input, stopping a
// program that ignores SIGTERM, buffered runs with their environment, and
// project tasks.
#include "CorvelHelperProcess.h"
#include "CorvelHelperRunRecords.h"
#include "CorvelTest.h"
#include "HelperProgramFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Passed as customInterpreterPath so that the runs don't depend on which interpreter the helper
// would pick by itself. The streaming test also compares it with the reported pythonExecutable, so
// it must be spelled the way the helper reports it.
const QString kPython = QStringLiteral("/usr/bin/python3");

}  // namespace

// The tests share one helper process, started in initTestCase() and reached over its socket, and
// one project folder; each test opens a client of its own. A streamed run goes through start,
// which answers with a runID, then reads that move a cursor through each output stream until
// "running" is false, then close. A buffered run is a single request answered with the whole
// result. Because the helper outlives a single test, streamed runs are closed at the end and the
// request IDs differ from test to test.
class TestHelperRuns : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once before the first test and runs none of the tests if a check here
    // fails, so they can rely on a started helper and on greet.py being present.
    void initTestCase()
    {
        m_helper = std::make_unique<HelperProgram>(QStringLiteral("runs"));
        QVERIFY2(m_helper->start(), qPrintable(m_helper->log()));
        QVERIFY(m_project.isValid());
        // greet.py gives the streaming test one thing to check per channel: a prompt without a
        // newline, a line read from stdin, a line on stderr and an exit code, 4, that neither
        // success nor an uncaught exception would give. The QFile closes when it goes out of
        // scope, which flushes the script to disk before a test starts it.
        QFile script(m_project.filePath(QStringLiteral("greet.py")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("import sys\n"
                     "name = input('Name? ')\n"
                     "print('Hello', name)\n"
                     "print('bye', file=sys.stderr)\n"
                     "raise SystemExit(4)\n");
    }
    // Members are destroyed in reverse order, so without this reset the project folder would be
    // removed while the helper object still existed.
    void cleanupTestCase() { m_helper.reset(); }

    void streamingRunWithInput()
    {
        // Both a code text and a script path are sent, and the script has to win. If the code ran
        // instead, the "Name? " prompt would never come and the first wait below would fail.
        HelperClient client(m_helper->socketPath());
        const HelperReply started = client.post(QStringLiteral("v1/python/run/start"),
                                                {{QStringLiteral("code"), QStringLiteral("print('the file on disk runs instead')")},
                                                 {QStringLiteral("projectPath"), m_project.path()},
                                                 {QStringLiteral("filename"), QStringLiteral("greet.py")},
                                                 {QStringLiteral("scriptRelativePath"), QStringLiteral("greet.py")},
                                                 {QStringLiteral("arguments"), QJsonArray{}},
                                                 {QStringLiteral("environmentVariables"), QJsonObject{}},
                                                 {QStringLiteral("customInterpreterPath"), kPython},
                                                 {QStringLiteral("requestID"), QStringLiteral("STREAM-1")}});
        QCOMPARE(started.status, 200);
        QCOMPARE(started.body.value(QStringLiteral("pythonExecutable")).toString(), kPython);
        RunReading run;
        run.runID = started.body.value(QStringLiteral("runID")).toString();
        QVERIFY(!run.runID.isEmpty());

        // The prompt has no newline and the program is blocked in input() behind it, so seeing it
        // here shows that partial lines reach the client while the program still runs.
        QVERIFY(run.readUntil(client, [](const RunReading& r) { return r.stdoutBytes.contains("Name? "); }));
        QVERIFY(run.running());
        // Input travels in Base64. The newline belongs to it: input() returns only at the end of a
        // line, so without it the program would go on waiting.
        const HelperReply typed = client.post(QStringLiteral("v1/python/run/input"),
                                              {{QStringLiteral("runID"), run.runID}, {QStringLiteral("input"), base64("Ada\n")}});
        QCOMPARE(typed.status, 200);
        QCOMPARE(typed.body.value(QStringLiteral("ok")), QJsonValue(true));

        // The reads add to stdoutBytes and stderrBytes, and run.last keeps the latest reply, which
        // after this wait is the one that reported the end and holds the exit code.
        QVERIFY(run.readUntil(client, [](const RunReading& r) { return !r.running(); }));
        // The typed "Ada" does not appear after the prompt, because stdin is a pipe here and not a
        // terminal that echoes. The greeting therefore follows "Name? " on the same line.
        QCOMPARE(run.stdoutBytes, QByteArray("Name? Hello Ada\n"));
        QCOMPARE(run.stderrBytes, QByteArray("bye\n"));
        QCOMPARE(run.last.body.value(QStringLiteral("exitCode")).toInt(), 4);

        // Input after the end, and any request after the close, fail with a sentence.
        const HelperReply late = client.post(QStringLiteral("v1/python/run/input"),
                                             {{QStringLiteral("runID"), run.runID}, {QStringLiteral("input"), base64("x\n")}});
        QCOMPARE(late.body.value(QStringLiteral("ok")), QJsonValue(false));
        QCOMPARE(client.post(QStringLiteral("v1/python/run/close"), {{QStringLiteral("runID"), run.runID}}).status, 200);
        // A read of a closed run is still answered with status 200; the failure is told by "ok"
        // and a text in "stderr". A client has to look at the body, not only at the status.
        const HelperReply gone = client.post(QStringLiteral("v1/python/run/read"),
                                             {{QStringLiteral("runID"), run.runID}, {QStringLiteral("stdoutCursor"), 0},
                                              {QStringLiteral("stderrCursor"), 0}, {QStringLiteral("waitMilliseconds"), 400}});
        QCOMPARE(gone.status, 200);
        QCOMPARE(gone.body.value(QStringLiteral("ok")), QJsonValue(false));
        QVERIFY(!gone.body.value(QStringLiteral("stderr")).toString().isEmpty());
    }

    // Output beyond a read's cap (1 MiB) comes in order and whole, each
    // chunk ending between characters, and "running" turns false only with
    // the reply that takes the last bytes; the same whether the client reads
    // reply bodies as bytes (the helper then sends every reply so) or, as an
    // older peer, in Base64 only, and whether a read asks for the output as
    // bytes after the reply's JSON or in Base64 inside it.
    void readsBeyondTheCapComeInOrder_data()
    {
        // The two columns are independent: the first is how the client takes whole reply bodies,
        // the second is how a read asks for the program's output. The four rows cover each
        // combination.
        QTest::addColumn<bool>("acceptsBodyBytes");
        QTest::addColumn<bool>("outputAsBytes");
        QTest::newRow("bodies as bytes") << true << false;
        QTest::newRow("bodies in Base64") << false << false;
        QTest::newRow("bodies and output as bytes") << true << true;
        QTest::newRow("bodies in Base64, output as bytes") << false << true;
    }
    void readsBeyondTheCapComeInOrder()
    {
        QFETCH(bool, acceptsBodyBytes);
        QFETCH(bool, outputAsBytes);
        HelperClient client(m_helper->socketPath(), acceptsBodyBytes);
        // 2,600 lines of 1,023 bytes: the cap falls inside a two-byte character.
        const QString code = QStringLiteral("import sys\nline = '\u00e9' * 511 + '\\n'\n"
                                            "for _ in range(2600):\n    sys.stdout.write(line)\n"
                                            "sys.stderr.write('done\\n')\n");
        // U+00E9 takes two bytes in UTF-8, so a line is 511 * 2 + 1 = 1,023 bytes and the whole
        // output 2,600 * 1,023 = 2,659,800 bytes, enough for three chunks.
        const QByteArray expected = (QString(511, QChar(0xe9)) + u'\n').toUtf8().repeated(2600);
        const HelperReply started = client.post(QStringLiteral("v1/python/run/start"),
                                                {{QStringLiteral("code"), code},
                                                 {QStringLiteral("projectPath"), m_project.path()},
                                                 {QStringLiteral("customInterpreterPath"), kPython},
                                                 {QStringLiteral("requestID"), QStringLiteral("CAP-1")}});
        QCOMPARE(started.status, 200);
        const QString runID = started.body.value(QStringLiteral("runID")).toString();

        // Read while it runs, as a client does.
        RunReading live;
        live.runID = runID;
        // How the live output is cut depends on timing, so only the joined bytes are compared
        // here. The chunk sizes are checked in the second pass, when all the output is already
        // there.
        QVERIFY(live.readUntil(client, [](const RunReading& r) { return !r.running(); }));
        QCOMPARE(live.stdoutBytes, expected);
        QCOMPARE(live.stderrBytes, QByteArray("done\n"));

        // Read again from the start of the finished run: the cap decides each chunk.
        qint64 cursor = 0;
        // This pass needs the helper to keep the whole output of a finished run, even after it was
        // read once, until the run is closed.
        QByteArray again;
        QList<qsizetype> sizes;
        // Starts as true so that at least one read is made; after that the reply decides. A failed
        // QCOMPARE returns from the test and so also leaves the loop.
        bool running = true;
        while (running) {
            // The stderr cursor is 5 because "done\n" is five bytes and was read in the live pass,
            // so these replies should bring no more stderr.
            QJsonObject request{{QStringLiteral("runID"), runID},
                                {QStringLiteral("stdoutCursor"), cursor},
                                {QStringLiteral("stderrCursor"), 5},
                                {QStringLiteral("waitMilliseconds"), 400}};
            // The key is left out in the other rows, which makes Base64 inside the JSON the form a
            // client gets without asking.
            if (outputAsBytes) {
                request.insert(QStringLiteral("output"), QStringLiteral("bytes"));
            }
            const HelperReply read = client.post(QStringLiteral("v1/python/run/read"), request);
            QCOMPARE(read.status, 200);
            // A copy, because in the bytes form the fields found by split() are merged into it.
            // After that the checks below can read "running" and "stdoutCursor" from one object in
            // both forms.
            QJsonObject reply = read.body;
            QByteArray chunk;
            if (outputAsBytes) {
                // With the output as bytes, the reply is the JSON members followed by the raw
                // streams, and split() takes the two apart. The result is tested before use, since
                // a body that does not have this form gives none.
                const auto split = CorvelHelperRecords::OutputBytes::split(read.bytes);
                QVERIFY(split);
                for (const CorvelXPCWire::JsonMember& member : split->members) {
                    reply.insert(QString::fromLatin1(member.key), member.toValue());
                }
                // The output must come in one form only; a Base64 copy beside the raw bytes would
                // mean it was sent twice.
                QVERIFY(!reply.contains(QStringLiteral("stdout")));
                chunk = split->stdoutBytes.toByteArray();
                QCOMPARE(split->stderrBytes, QByteArrayView());
            } else {
                chunk = QByteArray::fromBase64(reply.value(QStringLiteral("stdout")).toString().toLatin1());
            }
            running = reply.value(QStringLiteral("running")).toBool();
            cursor = reply.value(QStringLiteral("stdoutCursor")).toInteger();
            again += chunk;
            sizes.append(chunk.size());
            // The cursor counts bytes of the program's output, not characters and not the length
            // of the Base64 text, so it must equal what has been collected so far.
            QCOMPARE(cursor, again.size());
            // The program has ended long before, yet "running" stays true while output is left:
            // after the first chunk 1,048,575 < 2,659,800 gives true, and after the third both
            // sizes are equal and it turns false. A client that stops at false therefore loses
            // nothing.
            QCOMPARE(running, again.size() < expected.size());
        }
        QCOMPARE(again, expected);
        // 1 MiB is 1,048,576 bytes, which is 1,025 lines of 1,023 bytes plus one byte, the first
        // half of a character. The helper gives that byte back and ends the chunk at 1,048,575.
        // The second chunk starts at a line again and is cut the same way, which leaves 2,659,800
        // - 2,097,150 = 562,650 bytes for the third.
        QCOMPARE(sizes, (QList<qsizetype>{1048575, 1048575, expected.size() - 2 * 1048575}));
        QCOMPARE(client.post(QStringLiteral("v1/python/run/close"), {{QStringLiteral("runID"), runID}}).status, 200);
        // The first check makes sure replies were counted at all; without it, the zero in the
        // second would also pass if neither counter ever moved.
        QVERIFY((acceptsBodyBytes ? client.bytesReplies() : client.base64Replies()) > 0);
        QCOMPARE(acceptsBodyBytes ? client.base64Replies() : client.bytesReplies(), 0);
    }

    // A program that prints fast is not held up by a 64 KiB pipe while the
    // helper answers a read: both output pipes of a run hold 1 MiB.
    void outputPipesHoldAMebibyte()
    {
        HelperClient client(m_helper->socketPath(), true);
        // The program asks the kernel about its own descriptors 1 and 2, so it reports the pipes
        // the helper really gave it and not what the helper meant to set.
        const HelperReply started = client.post(
            QStringLiteral("v1/python/run/start"),
            {{QStringLiteral("code"), QStringLiteral("import fcntl\nprint(fcntl.fcntl(1, 1032), fcntl.fcntl(2, 1032))\n")},
             {QStringLiteral("projectPath"), m_project.path()},
             {QStringLiteral("customInterpreterPath"), kPython},
             {QStringLiteral("requestID"), QStringLiteral("PIPE-1")}});
        QCOMPARE(started.status, 200);
        RunReading run;
        run.runID = started.body.value(QStringLiteral("runID")).toString();
        QVERIFY(run.readUntil(client, [](const RunReading& r) { return !r.running(); }));
        // print() puts one space between its two values. The expected text is built from the
        // helper's own constant, so a change of the pipe size there needs no change here.
        QCOMPARE(run.stdoutBytes, QByteArray::number(CorvelHelperProcess::kOutputPipeBytes) + ' '
                                      + QByteArray::number(CorvelHelperProcess::kOutputPipeBytes) + '\n');
        QCOMPARE(client.post(QStringLiteral("v1/python/run/close"), {{QStringLiteral("runID"), run.runID}}).status, 200);
    }

    void stopEndsAProgramThatIgnoresTerm()
    {
        HelperClient client(m_helper->socketPath());
        // SIGTERM is ignored before the child starts, and an ignored signal stays ignored across
        // exec, so the child survives SIGTERM too. The pid is printed last and flushed at once:
        // when the test has read it, both the ignored signal and the child are in place.
        const HelperReply started = client.post(
            QStringLiteral("v1/python/run/start"),
            {{QStringLiteral("code"), QStringLiteral("import signal, subprocess, sys, time\n"
                                                     "signal.signal(signal.SIGTERM, signal.SIG_IGN)\n"
                                                     "child = subprocess.Popen([sys.executable, '-c', 'import time; time.sleep(60)'])\n"
                                                     "print(child.pid, flush=True)\n"
                                                     "time.sleep(60)\n")},
             {QStringLiteral("projectPath"), m_project.path()},
             {QStringLiteral("customInterpreterPath"), kPython},
             {QStringLiteral("requestID"), QStringLiteral("STOP-1")}});
        QCOMPARE(started.status, 200);
        RunReading run;
        run.runID = started.body.value(QStringLiteral("runID")).toString();
        // Waits for the newline and not just for some output, since a read could end in the middle
        // of the number and give the pid of another process.
        QVERIFY(run.readUntil(client, [](const RunReading& r) { return r.stdoutBytes.endsWith('\n'); }));
        const pid_t grandchild = run.stdoutBytes.trimmed().toInt();
        // toInt() gives 0 for text that is no number, and neither 0 nor 1 can be the child's pid.
        QVERIFY(grandchild > 1);

        QElapsedTimer elapsed;
        elapsed.start();
        // A stop names the run by the requestID that the client chose at the start, not by the
        // runID from the answer.
        const HelperReply stop = client.post(QStringLiteral("v1/process/stop"), {{QStringLiteral("requestID"), QStringLiteral("STOP-1")}}, 3000);
        QCOMPARE(stop.status, 200);
        QCOMPARE(stop.body.value(QStringLiteral("stopped")), QJsonValue(true));
        QVERIFY(elapsed.elapsed() < CorvelHelperProcess::kStopGraceMilliseconds);  // answered at once, not after the grace period

        // The stop's answer only says that stopping has begun. The end of the run still arrives
        // through the reads, as for a program that ends by itself, and death by a signal shows as
        // the negative signal number.
        QVERIFY(run.readUntil(client, [](const RunReading& r) { return !r.running(); }));
        QCOMPARE(run.last.body.value(QStringLiteral("exitCode")).toInt(), -9);  // SIGKILL after the grace period
        // The lower bound shows that the program was given time after SIGTERM; a SIGKILL sent at
        // once would end the run well before 1.5 seconds.
        QVERIFY(elapsed.elapsed() >= 1500);
        // What the program started was in its process group and went with it.
        QVERIFY(CorvelTest::waitFor([grandchild] { return !isAlive(grandchild); }, 3000));

        // Stopping a run that has ended is no error: the status stays 200 and "stopped" is false,
        // the same answer as for an ID that no run was started with. A client may send a stop late
        // without harm.
        const HelperReply again = client.post(QStringLiteral("v1/process/stop"), {{QStringLiteral("requestID"), QStringLiteral("STOP-1")}});
        QCOMPARE(again.body.value(QStringLiteral("stopped")), QJsonValue(false));
        const HelperReply unknown = client.post(QStringLiteral("v1/process/stop"), {{QStringLiteral("requestID"), QStringLiteral("NOPE")}});
        QCOMPARE(unknown.status, 200);
        QCOMPARE(unknown.body.value(QStringLiteral("stopped")), QJsonValue(false));
        QCOMPARE(client.post(QStringLiteral("v1/python/run/close"), {{QStringLiteral("runID"), run.runID}}).status, 200);
    }

    void bufferedRun_data()
    {
        QTest::addColumn<QJsonObject>("request");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expectedStdout");
        QTest::addColumn<QString>("stderrContains");

        // os.environ.get() prints None for a variable that is not set, so the expected text fixes
        // both what the helper sets for a program and what it leaves unset.
        const QString environmentProbe = QStringLiteral(
            "import os, sys\n"
            "print(sys.argv[1:], os.path.basename(os.getcwd()))\n"
            "for name in ('PYTHONHOME', 'PYTHONPATH', 'PYTHONUTF8', 'MPLBACKEND', 'PYTHONNOUSERSITE', 'PYTHONUNBUFFERED', 'GREETING'):\n"
            "    print(name, os.environ.get(name))\n");
        // "a b" has to arrive as one argument, which shows that the list is not joined and split
        // again on spaces. The folder "sub" is only named here; bufferedRun() creates it before
        // the request.
        QTest::newRow("arguments, folder and environment")
            << QJsonObject{{"code", environmentProbe},
                           {"arguments", QJsonArray{"a b", "-x"}},
                           {"workingDirectoryPath", m_project.filePath(QStringLiteral("sub"))},
                           {"environmentVariables", QJsonObject{{"GREETING", "hi"}}}}
            << true << 0
            << QStringLiteral("['a b', '-x'] sub\nPYTHONHOME None\nPYTHONPATH None\nPYTHONUTF8 None\nMPLBACKEND None\n"
                              "PYTHONNOUSERSITE 1\nPYTHONUNBUFFERED 1\nGREETING hi\n")
            << QString();
        // An uncaught exception ends Python with code 1. What was printed before it must still be
        // returned, next to the traceback in stderr.
        QTest::newRow("failing program") << QJsonObject{{"code", "print('before')\nraise ValueError('boom')"}} << false << 1
                                         << QStringLiteral("before\n") << QStringLiteral("ValueError: boom");
        // A buffered run has no way to get typed input, so its stdin must be at its end from the
        // start. Were it left open, input() would block and no answer would come.
        QTest::newRow("input reads end of file") << QJsonObject{{"code", "input()"}} << false << 1 << QString()
                                                 << QStringLiteral("EOFError");
        // This row and the next are refused before a program starts: the exit code is -1, stdout
        // is empty and the reason stands in stderr, all in a reply with status 200.
        QTest::newRow("relative project folder") << QJsonObject{{"code", "print(1)"}, {"projectPath", "project"}} << false << -1
                                                 << QString() << QStringLiteral("is not an absolute path");
        QTest::newRow("missing interpreter")
            << QJsonObject{{"code", "print(1)"}, {"customInterpreterPath", "/nonexistent/bin/python3"}} << false << -1
            << QString() << QStringLiteral("does not exist or is not executable");
    }
    void bufferedRun()
    {
        QFETCH(QJsonObject, request);
        QFETCH(bool, ok);
        QFETCH(int, exitCode);
        QFETCH(QString, expectedStdout);
        QFETCH(QString, stderrContains);
        // Runs again for each row; mkpath() also succeeds when the folder is already there.
        QDir(m_project.path()).mkpath(QStringLiteral("sub"));
        QJsonObject body{{QStringLiteral("projectPath"), m_project.path()},
                         {QStringLiteral("customInterpreterPath"), kPython},
                         {QStringLiteral("requestID"), QStringLiteral("BUFFERED")}};
        // insert() replaces a key that exists, so a row overrides the defaults above: the
        // "relative project folder" row, for example, sends "project" in place of the temporary
        // folder.
        for (auto it = request.begin(); it != request.end(); ++it) {
            body.insert(it.key(), it.value());
        }
        HelperClient client(m_helper->socketPath());
        // The answer comes only when the program has ended, so the time allowed here covers the
        // interpreter's start and the whole run.
        const HelperReply reply = client.post(QStringLiteral("v1/python/run"), body, 20000);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body.value(QStringLiteral("ok")).toBool(), ok);
        QCOMPARE(reply.body.value(QStringLiteral("exitCode")).toInt(), exitCode);
        // Unlike the streaming reads, which carry output in Base64 or as bytes, a buffered reply
        // holds it as plain text in the JSON.
        QCOMPARE(reply.body.value(QStringLiteral("stdout")).toString(), expectedStdout);
        QVERIFY2(reply.body.value(QStringLiteral("stderr")).toString().contains(stderrContains),
                 qPrintable(reply.body.value(QStringLiteral("stderr")).toString()));
        // toString() turns a missing value into an empty string, so only this check tells a reply
        // without "stderr" from one where it is empty.
        QVERIFY(reply.body.value(QStringLiteral("stderr")).isString());
    }

    void projectTasks()
    {
        // A folder of its own, so that the __pycache__ checked below can only come from this task.
        QTemporaryDir project;
        QFile module(project.filePath(QStringLiteral("pkg.py")));
        QVERIFY(module.open(QIODevice::WriteOnly));
        module.write("VALUE = 1\n");
        // Closed before the request, because the bytes may still sit in QFile's buffer and the
        // compiler is another process that reads the file from disk.
        module.close();
        HelperClient client(m_helper->socketPath());
        const HelperReply compiled = client.post(QStringLiteral("v1/project/task"),
                                                 {{QStringLiteral("projectPath"), project.path()},
                                                  {QStringLiteral("task"), QStringLiteral("compile")},
                                                  {QStringLiteral("arguments"), QJsonArray{}},
                                                  {QStringLiteral("requestID"), QStringLiteral("TASK-1")},
                                                  {QStringLiteral("customInterpreterPath"), kPython}},
                                                 30000);
        QCOMPARE(compiled.status, 200);
        QCOMPARE(compiled.body.value(QStringLiteral("ok")), QJsonValue(true));
        QCOMPARE(compiled.body.value(QStringLiteral("exitCode")).toInt(), 0);
        // The exit code alone would not show that pkg.py was found. The pattern has a star because
        // Python puts a tag for the interpreter between the module's name and ".pyc".
        QVERIFY(!QDir(project.filePath(QStringLiteral("__pycache__"))).entryList({QStringLiteral("pkg.*.pyc")}).isEmpty());

        // An unknown task is refused like a bad run: status 200, "ok" false and a sentence that
        // quotes the name it was given.
        const HelperReply unknown = client.post(QStringLiteral("v1/project/task"),
                                                {{QStringLiteral("projectPath"), project.path()},
                                                 {QStringLiteral("task"), QStringLiteral("deploy")},
                                                 {QStringLiteral("arguments"), QJsonArray{}},
                                                 {QStringLiteral("requestID"), QStringLiteral("TASK-2")}});
        QCOMPARE(unknown.status, 200);
        QCOMPARE(unknown.body.value(QStringLiteral("ok")), QJsonValue(false));
        QCOMPARE(unknown.body.value(QStringLiteral("stderr")).toString(), QStringLiteral("\"deploy\" is not a project task."));
    }

    void bufferedRunEndsWithItsPeer()
    {
        // Nobody would read the result of a buffered run whose peer went away.
        const QString pidFile = m_project.filePath(QStringLiteral("buffered.pid"));
        // Held by pointer so that the connection can be dropped in the middle of the test.
        auto client = std::make_unique<HelperClient>(m_helper->socketPath());
        // send() and not post(): the answer would come only after the program's 60 seconds of
        // sleep, and the test wants to leave before it.
        client->send(QStringLiteral("POST"), QStringLiteral("v1/python/run"),
                     {{QStringLiteral("code"), QStringLiteral("import os, sys, time\n"
                                                              "open(sys.argv[1], 'w').write(str(os.getpid()))\n"
                                                              "time.sleep(60)\n")},
                      {QStringLiteral("arguments"), QJsonArray{pidFile}},
                      {QStringLiteral("projectPath"), m_project.path()},
                      {QStringLiteral("customInterpreterPath"), kPython},
                      {QStringLiteral("requestID"), QStringLiteral("ORPHAN-1")}});
        // Python creates the file empty and writes the pid afterwards, so the wait is for content,
        // not for the file to exist.
        QVERIFY(CorvelTest::waitFor([&] { return QFileInfo(pidFile).size() > 0; }, 10000));
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const pid_t pid = file.readAll().toInt();
        // Proves that the program was running before the client left; otherwise the last check
        // would also pass for a program that had ended by itself.
        QVERIFY(isAlive(pid));
        client.reset();
        // The limit is far below the 60 seconds that the program sleeps, so its natural end can't
        // be taken for the helper stopping it.
        QVERIFY(CorvelTest::waitFor([pid] { return !isAlive(pid); }, 5000));
    }

    void moduleRunAsTheTestRunStartsIt()
    {
        // The test run sends an empty code, a module and its arguments.
        QTemporaryDir project;
        // A folder with a __main__.py is enough for Python to run it as a module by name, so no
        // __init__.py is written.
        QDir(project.path()).mkpath(QStringLiteral("checks"));
        QFile main(project.filePath(QStringLiteral("checks/__main__.py")));
        QVERIFY(main.open(QIODevice::WriteOnly));
        main.write("import sys\nprint('checked', sys.argv[1:])\nsys.exit(5)\n");
        main.close();
        HelperClient client(m_helper->socketPath());
        // With an empty code and no script path, moduleName decides what runs.
        const HelperReply started = client.post(QStringLiteral("v1/python/run/start"),
                                                {{QStringLiteral("code"), QString()},
                                                 {QStringLiteral("projectPath"), project.path()},
                                                 {QStringLiteral("moduleName"), QStringLiteral("checks")},
                                                 {QStringLiteral("arguments"), QJsonArray{"-q"}},
                                                 {QStringLiteral("requestID"), QStringLiteral("MODULE-1")},
                                                 {QStringLiteral("customInterpreterPath"), kPython}});
        QCOMPARE(started.status, 200);
        RunReading run;
        run.runID = started.body.value(QStringLiteral("runID")).toString();
        QVERIFY(run.readUntil(client, [](const RunReading& r) { return !r.running(); }));
        // sys.argv[0] is the path of __main__.py, so the slice from 1 on leaves just the arguments
        // that were sent.
        QCOMPARE(run.stdoutBytes, QByteArray("checked ['-q']\n"));
        QCOMPARE(run.last.body.value(QStringLiteral("exitCode")).toInt(), 5);
        client.post(QStringLiteral("v1/python/run/close"), {{QStringLiteral("runID"), run.runID}});
    }

private:
    std::unique_ptr<HelperProgram> m_helper;
    // Shared by the tests, which leave files such as greet.py, "sub" and buffered.pid in it; the
    // folder is deleted with the test object.
    QTemporaryDir m_project;
};

CORVEL_TEST_CLASS(TestHelperRuns)
#include "tst_helper_runs.moc"
