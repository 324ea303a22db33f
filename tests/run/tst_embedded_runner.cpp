// Runs in the embedded interpreter: output and prompts, typed input, how a
// run ends, what it changes and puts back, capture mode, and the order of
// requests.
#include "CorvelTest.h"

#include "CorvelStandardPaths.h"
#include "RunTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <sys/stat.h>

using RunTestSupport::Delivered;

namespace {

using Deliveries = QList<Delivered>;

// Decodes the literal as UTF-8, so characters such as é or an emoji reach the interpreter whole. A
// doubled backslash in the C++ literal leaves one for Python: '\\n' here is the escape \n inside
// the script, while a single \n is a real line break between statements.
QString python(const char* code)
{
    return QString::fromUtf8(code);
}

// What a run may change and must put back, as the next run sees it.
QString interpreterState()
{
    // Takes the snapshot with a capture-mode run of its own, so state that a run restores only
    // while it is still active would not show. sys.path is printed in full, which makes a changed
    // order or a doubled entry differ too, and get() prints None for an unset variable, so unset
    // and empty stay apart.
    return RunTestSupport::captured(python(
        "import os, sys\n"
        "print(sys.argv, os.getcwd(), sys.path, '__file__' in globals(), globals().get('__name__'),\n"
        "      os.environ.get('CORVEL_RUN_NEW'), os.environ.get('CORVEL_RUN_OLD'))\n"));
}

}  // namespace

// The slots share one interpreter for the whole process, and what a script leaves in globals,
// os.environ or sys.path is there for later slots. A slot that plants a variable, a path entry, a
// limit or a hook therefore takes it back before it ends; names left in the session start with
// corvel_ to keep them from clashing.
class TestEmbeddedRunner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // RunTestSupport::run() would also start the interpreter on demand, but some slots call
        // repl_execute() directly and rely on this start. It also keeps the loading of the
        // packages out of the timings measured below.
        RunTestSupport::ensureInterpreter();
    }

    // Rows list the exact pieces the output callback receives, in order, with true marking
    // standard error. Piece boundaries count here: two writes that arrive joined would fail a row.
    void outputChunks_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<Deliveries>("expected");
        // print() writes its text and its line end separately, hence two pieces for one line.
        QTest::newRow("print") << python("print('hi')") << Deliveries{{"hi", false}, {"\n", false}};
        // The value of a bare expression is echoed as at Python's interactive prompt, and a value
        // of None echoes nothing, as the next row shows.
        QTest::newRow("expression") << python("1 + 2") << Deliveries{{"3", false}, {"\n", false}};
        QTest::newRow("expression of None") << python("None") << Deliveries{};
        // An empty write still reaches the callback as a piece, yet it must not count as output:
        // hasOutput stays false for this row.
        QTest::newRow("empty write") << python("import sys\nsys.stdout.write('')") << Deliveries{{"", false}};
        // write() returns the number of characters written, 4 here, and as an expression statement
        // it could be echoed like 1 + 2 is. The row expects only the written text.
        QTest::newRow("standard error") << python("import sys\nsys.stderr.write('oops')")
                                        << Deliveries{{"oops", true}};
        QTest::newRow("not UTF-8 encodable") << python("import sys\nsys.stdout.write('\\udc80')")
                                             << Deliveries{{"\\udc80", false}};
        // The streams' file-like rest: a write per element, no terminal, a
        // close that closes nothing, and what they say of themselves.
        QTest::newRow("writelines, isatty, close")
            << python("import sys\nsys.stdout.writelines(['a', 'b'])\nsys.stderr.write(str(sys.stdout.isatty()))\n"
                      "sys.stdout.close()\nsys.stdout.write(str(sys.stdout.closed))")
            << Deliveries{{"a", false}, {"b", false}, {"False", true}, {"False", false}};
        // Both attributes are read from the stream object itself, and the errors value matches the
        // replacement that the row with the lone surrogate sees.
        QTest::newRow("encoding and errors")
            << python("import sys\nsys.stderr.write(sys.stderr.encoding + ' ' + sys.stderr.errors)")
            << Deliveries{{"utf-8 backslashreplace", true}};
    }

    // Ties the two records of a run together: the pieces given to the callback and the text
    // collected in the result must agree for each stream.
    void outputChunks()
    {
        QFETCH(QString, code);
        QFETCH(Deliveries, expected);
        const RunTestSupport::Run run = RunTestSupport::run(code);
        // QVERIFY leaves the slot when it fails, so the lines below may dereference the result.
        // The same guard stands before the dereferences in most slots.
        QVERIFY(run.result);
        QCOMPARE(run.delivered, expected);
        QCOMPARE(run.result->standardOutput, run.deliveredStdout());
        QCOMPARE(run.result->standardError, run.deliveredStderr());
        // Compares with the joined text and not with the number of pieces, because the empty write
        // delivers one piece without any text.
        QCOMPARE(run.result->hasOutput, !run.deliveredStdout().isEmpty() || !run.deliveredStderr().isEmpty());
        QVERIFY(!run.result->forceStopped);
    }

    // Feeds two answers, one per prompt, through the inputRequest callback that
    // RunTestSupport::run() installs; it answers from inside the callback, while the script waits
    // in input().
    void inputRoundTrip()
    {
        const RunTestSupport::Run run = RunTestSupport::run(
            python("name = input('Name? ')\n"
                   "again = input()\n"
                   "print('Hello', name, repr(again))\n"),
            true, std::nullopt, std::nullopt, {QStringLiteral("Zoë"), QStringLiteral("with return\r")});
        QVERIFY(run.result);
        // The prompt arrives without its trailing space, 'Name? ' becoming "Name?", and input()
        // without an argument still asks, with an empty prompt.
        QCOMPARE(run.prompts, QStringList({QStringLiteral("Name?"), QString()}));
        // repr() makes the end of the second answer visible: the return typed after "with return"
        // is removed before the script gets the line. The ë of the first answer checks that typed
        // text survives the way in and out.
        QCOMPARE(run.result->standardOutput, QStringLiteral("Hello Zoë 'with return'\n"));
        // The markers reach neither the output nor the collected error text.
        QCOMPARE(run.deliveredStderr(), QString());
        QCOMPARE(run.result->standardError, QString());
    }

    // A prompt holding a line break is still asked, but its marker stays in
    // the error text (the marker pattern does not cross lines).
    void promptWithLineBreak()
    {
        const RunTestSupport::Run run =
            RunTestSupport::run(python("x = input('one\\ntwo')\nprint(x)"), true, std::nullopt, std::nullopt, {QStringLiteral("ok")});
        QVERIFY(run.result);
        QCOMPARE(run.prompts, QStringList{QStringLiteral("one\ntwo")});
        QCOMPARE(run.result->standardOutput, QStringLiteral("ok\n"));
        // The line break stands inside the marker, so the text between its start and its end is
        // "one", a break and "two", and the whole marker with its closing line break is collected
        // as ordinary error text.
        QCOMPARE(run.result->standardError, QStringLiteral("__HOSTAPP_INPUT_PROMPT__one\ntwo__END__\n"));
    }

    // The status code leaves in the session beside its output; none that a
    // run did not leave itself.
    void reportedExitStatus_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("piped");
        QTest::addColumn<std::optional<qint64>>("status");
        // The printed line only looks like a status report. The expected 4 shows that the status
        // is taken from the variable and not from the output.
        QTest::newRow("status 4, captured") << python("__corvel_exit_status = 4\nprint('__CORVEL_EXIT_CODE__=0')") << false
                                            << std::optional<qint64>(4);
        QTest::newRow("status -2, piped") << python("__corvel_exit_status = -2") << true << std::optional<qint64>(-2);
        QTest::newRow("none left") << python("print('x')") << false << std::optional<qint64>();
        // In Python a bool is also an int, so True would pass a plain integer check and be
        // reported as 1.
        QTest::newRow("a bool is no status") << python("__corvel_exit_status = True") << false << std::optional<qint64>();
        QTest::newRow("text is no status") << python("__corvel_exit_status = '3'") << false << std::optional<qint64>();
        // 2 ** 70 does not fit in 64 bits, where the largest value is 2 ** 63 - 1. It gives no
        // status at all, neither a truncated nor a clamped one.
        QTest::newRow("too large") << python("__corvel_exit_status = 2 ** 70") << false << std::optional<qint64>();
    }

    // Each row runs after a run that left 9 behind. In the row "none left", a status that was not
    // cleared would show up as 9 where an empty optional is expected.
    void reportedExitStatus()
    {
        QFETCH(QString, code);
        QFETCH(bool, piped);
        QFETCH(std::optional<qint64>, status);
        // An earlier run's status never passes for this one's.
        QVERIFY(RunTestSupport::run(python("__corvel_exit_status = 9"), false).result);
        const RunTestSupport::Run run = RunTestSupport::run(code, piped);
        QVERIFY(run.result);
        QCOMPARE(run.result->exitStatus, status);
        // The variable is also gone from the session afterwards, so code that tests for it in a
        // later run does not find an old value.
        QCOMPARE(RunTestSupport::captured(python("print('__corvel_exit_status' in globals())")), QStringLiteral("False\n"));
    }

    // Each row is one statement that is placed between two prints; only the first print may show.
    void systemExit_data()
    {
        QTest::addColumn<QString>("exit");
        QTest::newRow("status 3") << python("sys.exit(3)");
        QTest::newRow("status 0") << python("sys.exit(0)");
        QTest::newRow("no status") << python("sys.exit()");
        // A plain Python process would print this message to standard error when it exits. Here it
        // is dropped, as the check for empty error text holds for this row as well.
        QTest::newRow("message") << python("sys.exit('bye')");
        QTest::newRow("raise") << python("raise SystemExit(2)");
    }

    // The run ends where the code exits, without a traceback; there is no
    // exit status, only the output produced before.
    void systemExit()
    {
        QFETCH(QString, exit);
        // The line breaks around the inserted statement put it on a line of its own at the left
        // margin; without them the script would not compile and the test would see a SyntaxError.
        const RunTestSupport::Run run =
            RunTestSupport::run(python("import sys\nprint('before')\n") + exit + python("\nprint('after')\n"));
        QVERIFY(run.result);
        QCOMPARE(run.result->standardOutput, QStringLiteral("before\n"));
        QCOMPARE(run.result->standardError, QString());
    }

    void tracebackStartsAtUserCode()
    {
        const RunTestSupport::Run run = RunTestSupport::run(python("def f():\n"
                                                                   "    raise ValueError('bad')\n"
                                                                   "print('first')\n"
                                                                   "f()\n"),
                                                            true, QStringLiteral("/tmp/corvel-test/boom.py"));
        QVERIFY(run.result);
        QCOMPARE(run.result->standardOutput, QStringLiteral("first\n"));
        // No source lines are quoted under the frames, because Python would read them from a file
        // of that name. If such a file existed, the exact comparison would fail.
        const QString expected = QStringLiteral(
            "Traceback (most recent call last):\n"
            "  File \"/tmp/corvel-test/boom.py\", line 4, in <module>\n"
            "  File \"/tmp/corvel-test/boom.py\", line 2, in f\n"
            "ValueError: bad\n");
        QCOMPARE(run.result->standardError, expected);
        // The callback must get the same text as the result, so the shortened traceback is not
        // only made for the collected copy.
        QCOMPARE(run.deliveredStderr(), expected);
    }

    // The bracket is never closed, so the code fails to compile as a whole and not even its print
    // runs.
    void syntaxError()
    {
        const RunTestSupport::Run run = RunTestSupport::run(python("print('never'\n"), true, QStringLiteral("broken.py"));
        QVERIFY(run.result);
        QCOMPARE(run.result->standardOutput, QString());
        // A syntax error has no user frame, so the text begins directly with the file line and has
        // no "Traceback" heading above it.
        QVERIFY(run.result->standardError.startsWith(QLatin1String("  File \"broken.py\", line 1")));
        QVERIFY(run.result->standardError.contains(QLatin1String("SyntaxError: ")));
        QVERIFY(!run.result->standardError.contains(QLatin1String("__thread_exec_func")));
    }

    // The name need not be an existing file: the code comes from the request, and the name only
    // sets what the script sees of itself.
    void scriptNameSetsArgvFileAndPath()
    {
        const QString before = interpreterState();
        const RunTestSupport::Run run = RunTestSupport::run(
            python("import sys\nprint(sys.argv, __name__, __file__, sys.path[0])"), true, QStringLiteral("/tmp/a/b.py"));
        QVERIFY(run.result);
        // sys.path[0] is the folder part of the script name, /tmp/a for /tmp/a/b.py, as when
        // Python runs a script file.
        QCOMPARE(run.result->standardOutput, QStringLiteral("['/tmp/a/b.py'] __main__ /tmp/a/b.py /tmp/a\n"));
        // Both snapshots are taken by runs without a script name, so argv, __file__, __name__ and
        // sys.path must be back at their earlier values.
        QCOMPARE(interpreterState(), before);
    }

    // Without a name sys.argv still has one element, so scripts that read sys.argv[0] keep
    // working, and __file__ is not defined at all.
    void withoutScriptNameNothingChanges()
    {
        const QString before = interpreterState();
        const RunTestSupport::Run run = RunTestSupport::run(python("import sys\nprint(len(sys.argv), '__file__' in globals())"));
        QVERIFY(run.result);
        QCOMPARE(run.result->standardOutput, QStringLiteral("1 False\n"));
        QCOMPARE(interpreterState(), before);
    }

    // A configuration's folder, arguments and variables hold for the run and
    // are put back afterwards, also when the code fails.
    void configurationIsUndone_data()
    {
        // The tail is appended to the same script, so the three ways of ending follow identical
        // changes and must lead to an identical state.
        QTest::addColumn<QString>("tail");
        QTest::newRow("ends normally") << QString();
        QTest::newRow("raises") << python("raise RuntimeError('late')");
        QTest::newRow("exits") << python("raise SystemExit(1)");
    }

    // One variable exists beforehand and one does not, which covers both ways of undoing: the
    // first must get its old value back, the second must be removed.
    void configurationIsUndone()
    {
        QFETCH(QString, tail);
        QTemporaryDir folder;
        // Setting os.environ in Python also changes the environment of the process, which is why
        // the variable can be checked from C++ further down.
        RunTestSupport::captured(python("import os\nos.environ['CORVEL_RUN_OLD'] = 'old'"));
        const QString before = interpreterState();

        CorvelReplRunConfiguration configuration;
        // The script lies in a subfolder of the working directory so that the two path entries can
        // be told apart: sys.path[0] must be the script's folder and sys.path[1] the working
        // directory. Neither src nor main.py is created; only the paths matter.
        configuration.scriptPath = folder.filePath(QStringLiteral("src/main.py"));
        configuration.workingDirectoryPath = folder.path();
        configuration.arguments = {QStringLiteral("--flag"), QStringLiteral("two words")};
        configuration.environmentVariables = {{QStringLiteral("CORVEL_RUN_NEW"), QStringLiteral("new")},
                                              {QStringLiteral("CORVEL_RUN_OLD"), QStringLiteral("changed")}};
        // The script name and the configured script path differ on purpose of the checks: argv[0]
        // is expected to be the given name, main.py, while __file__ is expected to be the full
        // path.
        const RunTestSupport::Run run = RunTestSupport::run(
            python("import os, sys\n"
                   "print(sys.argv)\n"
                   "print(os.getcwd() == sys.path[1], sys.path[0])\n"
                   "print(os.environ['CORVEL_RUN_NEW'], os.environ['CORVEL_RUN_OLD'], __file__)\n")
                + tail,
            true, QStringLiteral("main.py"), configuration);
        QVERIFY(run.result);
        // Splitting three finished lines gives four parts, the last one empty; mid(0, 3) leaves
        // that one out. The traceback of the raising row goes to standard error and does not
        // disturb this comparison.
        QCOMPARE(run.result->standardOutput.split(u'\n').mid(0, 3),
                 QStringList({QStringLiteral("['main.py', '--flag', 'two words']"),
                              QStringLiteral("True ") + folder.filePath(QStringLiteral("src")),
                              QStringLiteral("new changed ") + *configuration.scriptPath}));
        QCOMPARE(interpreterState(), before);
        // interpreterState() reads Python's os.environ. These two checks read the environment of
        // the process, which must be restored as well, since child processes started from C++
        // inherit it.
        QCOMPARE(qEnvironmentVariable("CORVEL_RUN_OLD"), QStringLiteral("old"));
        QVERIFY(!qEnvironmentVariableIsSet("CORVEL_RUN_NEW"));
        // Removes the variable planted above, so that later slots start without it.
        RunTestSupport::captured(python("import os\ndel os.environ['CORVEL_RUN_OLD']"));
    }

    // The folder is already on sys.path before the run. Undoing the configuration must take away
    // only what the run added: removing entries by value alone could delete the earlier one, and
    // the printed sys.path would then differ.
    void workingDirectoryAlreadyOnPath()
    {
        QTemporaryDir folder;
        RunTestSupport::captured(QStringLiteral("import sys\nsys.path.append(%1)").arg(QLatin1Char('\'') + folder.path() + u'\''));
        const QString before = interpreterState();
        CorvelReplRunConfiguration configuration;
        configuration.workingDirectoryPath = folder.path();
        QVERIFY(RunTestSupport::run(python("pass"), true, std::nullopt, configuration).result);
        QCOMPARE(interpreterState(), before);
        // The temporary folder is deleted when the slot returns, so its entry is taken off the
        // path first.
        RunTestSupport::captured(QStringLiteral("import sys\nsys.path.remove(%1)").arg(QLatin1Char('\'') + folder.path() + u'\''));
    }

    // Runs share one global namespace, as lines typed at a prompt do. The second run reads a name
    // that only the first one defined.
    void globalsPersistAcrossRuns()
    {
        QVERIFY(RunTestSupport::run(python("corvel_shared_value = 41")).result);
        QCOMPARE(RunTestSupport::run(python("print(corvel_shared_value + 1)")).result->standardOutput, QStringLiteral("42\n"));
    }

    // What subprocesses and C extensions write to fileno() arrives as
    // standard output instead of being dropped by the frame decoder.
    void filenoIsARawPipe()
    {
        const RunTestSupport::Run run = RunTestSupport::run(python(
            "import os, subprocess, sys\n"
            "print('framed', flush=True)\n"
            "subprocess.run(['/bin/echo', 'from a child'], stdout=sys.stdout, check=True)\n"
            "os.write(sys.stderr.fileno(), b'KVRL\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff raw\\n')\n"
            "print('framed again')\n"));
        QVERIFY(run.result);
        const QString out = run.result->standardOutput;
        QVERIFY2(out.contains(QLatin1String("from a child\n")), qPrintable(out));
        QVERIFY2(out.contains(QLatin1String(" raw\n")), qPrintable(out));
        // flush=True sends the first line off before the child process starts, so its place at the
        // front is certain; the order of the later pieces is not.
        QVERIFY(out.startsWith(QLatin1String("framed\n")));
        // The two pipes are read as their bytes come, so a piece of one may
        // land between two writes of the other; every piece arrives.
        QVERIFY2(out.contains(QLatin1String("framed again")), qPrintable(out));
        // The four line ends belong to "framed", the child's line, the raw line and "framed
        // again". Counting them shows that nothing is lost or doubled without fixing the order.
        QCOMPARE(out.count(u'\n'), 4);
        // The raw line was written to the descriptor of sys.stderr, yet it is expected in standard
        // output: text written to a descriptor is not told apart by stream.
        QCOMPARE(run.result->standardError, QString());
        QCOMPARE(run.deliveredStdout().size(), out.size());
    }

    // A line printed just before a long pause is shown during the pause,
    // not when the run ends; meanwhile the event loop keeps turning, also
    // while the script computes without pause.
    void outputAndLoopDuringTheRun_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("sleeping") << python("import time\nprint('tick')\ntime.sleep(0.8)\n");
        // Unlike sleep(), this loop keeps the interpreter lock busy, so it shows whether the event
        // loop has to wait for that lock while Python code runs.
        QTest::newRow("computing") << python("import time\nprint('tick')\nend = time.monotonic() + 0.8\n"
                                             "while time.monotonic() < end:\n    pass\n");
    }

    // Calls repl_execute() directly because RunTestSupport::run() records what was delivered, but
    // not when. A 10 ms timer on the same event loop measures how long the loop was held up.
    void outputAndLoopDuringTheRun()
    {
        QFETCH(QString, code);
        QElapsedTimer clock;
        clock.start();
        // -1 means not shown yet; only the first piece with the text sets the time.
        qint64 shownAt = -1;
        qint64 longestGap = 0;
        qint64 lastTick = 0;
        QTimer ticker;
        ticker.setInterval(10);
        connect(&ticker, &QTimer::timeout, this, [&] {
            // lastTick starts at 0, the start of the clock, so a delay before the first tick is
            // counted as a gap too.
            longestGap = qMax(longestGap, clock.elapsed() - lastTick);
            lastTick = clock.elapsed();
        });
        ticker.start();
        CorvelReplRequest request;
        request.code = code;
        request.output = [&](const QString& text, std::optional<bool>) {
            if (shownAt < 0 && text.contains(QLatin1String("tick"))) {
                shownAt = clock.elapsed();
            }
        };
        request.inputRequest = [](const QString&) {};
        // waitFor() runs an event loop until the task is done, which is what lets the timer and
        // the output callback fire during the run.
        const auto result = QCoro::waitFor(CRVTExe::shared().repl_execute(request));
        ticker.stop();
        QVERIFY(result);
        QVERIFY(shownAt >= 0);
        // The script goes on for about 800 ms after the print. Shown at 20 ms of a run of 820 ms,
        // the difference is 800; held back to the end, it would be near 0. The bound of 400 leaves
        // room for a slow machine.
        QVERIFY2(clock.elapsed() - shownAt >= 400, qPrintable(QStringLiteral("shown at %1 of %2 ms").arg(shownAt).arg(clock.elapsed())));
        QVERIFY2(longestGap < 200, qPrintable(QStringLiteral("the loop stood still for %1 ms").arg(longestGap)));
    }

    // Output written in bursts on both streams, fast enough that many
    // writes travel together, reaches the callbacks in the order written:
    // pieces of one stream may be joined, never moved across the other.
    void streamsKeepTheirOrder_data()
    {
        QTest::addColumn<int>("bursts");
        QTest::addColumn<int>("outLines");
        QTest::addColumn<int>("errLines");
        QTest::addColumn<QString>("text");
        // 6000 bursts of one line each give 12000 pieces that alternate between the streams, so no
        // two neighbours may be joined.
        QTest::newRow("alternating lines") << 6000 << 1 << 1 << QString();
        QTest::newRow("long bursts of output, single error lines") << 400 << 40 << 1 << QString();
        QTest::newRow("long bursts of both") << 50 << 500 << 300 << QString();
        // With no error lines the whole output belongs to one stream, and the expected list has a
        // single piece of 60000 lines.
        QTest::newRow("output only") << 1 << 60000 << 0 << QString();
        // Characters of two, three and four bytes, and a combining accent,
        // in writes that travel together.
        QTest::newRow("multi-byte characters")
            << 20 << 3000 << 50 << QStringLiteral(" \u00e9\u20ac\U0001F600e\u0301");
    }

    // Builds in C++ the text that the script prints, burst by burst, and compares it with the
    // delivered pieces after neighbours of one stream are joined. How the writes were grouped on
    // the way does not matter, only their order.
    void streamsKeepTheirOrder()
    {
        QFETCH(int, bursts);
        QFETCH(int, outLines);
        QFETCH(int, errLines);
        QFETCH(QString, text);
        // Each arg() fills the lowest marker still left, so the order of the calls must follow %1
        // to %4. The last one stands in both print lines and is replaced in both; the braces of
        // the f-strings are left alone.
        const RunTestSupport::Run run = RunTestSupport::run(
            QStringLiteral("import sys\n"
                           "for b in range(%1):\n"
                           "    for i in range(%2):\n"
                           "        print(f'out {b}.{i}%4')\n"
                           "    for i in range(%3):\n"
                           "        print(f'err {b}.{i}%4', file=sys.stderr)\n")
                .arg(bursts)
                .arg(outLines)
                .arg(errLines)
                .arg(text));
        QVERIFY(run.result);
        QList<Delivered> expected;
        QString allOut;
        QString allErr;
        for (int b = 0; b < bursts; ++b) {
            QString out;
            for (int i = 0; i < outLines; ++i) {
                out += QStringLiteral("out %1.%2%3\n").arg(b).arg(i).arg(text);
            }
            QString err;
            for (int i = 0; i < errLines; ++i) {
                err += QStringLiteral("err %1.%2%3\n").arg(b).arg(i).arg(text);
            }
            for (const Delivered& piece : {Delivered{out, false}, Delivered{err, true}}) {
                if (piece.text.isEmpty()) {
                    continue;
                }
                // The same joining rule as in Run::deliveredJoined(), empty pieces included, so
                // that both lists are cut at the same places.
                if (!expected.isEmpty() && expected.last().isStderr == piece.isStderr) {
                    expected.last().text += piece.text;
                } else {
                    expected.append(piece);
                }
            }
            allOut += out;
            allErr += err;
        }
        const QList<Delivered> joined = run.deliveredJoined();
        // Comparing the sizes first gives a short message with two numbers when pieces are split
        // or moved. The texts below are compared with == inside QVERIFY, which does not print them
        // on failure.
        QCOMPARE(joined.size(), expected.size());
        QVERIFY(joined == expected);
        QVERIFY(run.result->standardOutput == allOut);
        QVERIFY(run.result->standardError == allErr);
    }

    // input() hands over what was printed before it: the output (however
    // much waited in the run's batch, on either stream) reaches the
    // callbacks before the prompt does.
    void promptAfterBufferedOutput_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("expectedOut");
        QTest::addColumn<QString>("expectedErr");
        // There is no line end here that could cause the text to be passed on; the prompt itself
        // must bring it out.
        QTest::newRow("an unfinished line") << QStringLiteral("print('partial', end='')\n") << QStringLiteral("partial")
                                            << QString();
        QString numbers;
        for (int i = 0; i < 20000; ++i) {
            numbers += QString::number(i) + u'\n';
        }
        QTest::newRow("many batches") << QStringLiteral("for i in range(20000):\n    print(i)\n") << numbers << QString();
        QTest::newRow("standard error last") << QStringLiteral("import sys\nprint('out')\nsys.stderr.write('err')\n")
                                             << QStringLiteral("out\n") << QStringLiteral("err");
        // One write of 100000 characters, followed by the line end that print() adds.
        QTest::newRow("a long write") << QStringLiteral("print('y' * 100000)\n") << QString(100000, u'y') + u'\n'
                                      << QString();
    }

    // Splits the delivered pieces at the moment of the prompt, using the count that
    // RunTestSupport::run() notes in its inputRequest callback.
    void promptAfterBufferedOutput()
    {
        QFETCH(QString, before);
        QFETCH(QString, expectedOut);
        QFETCH(QString, expectedErr);
        const RunTestSupport::Run run = RunTestSupport::run(before + QStringLiteral("name = input('Name? ')\nprint('Hello', name)\n"),
                                                            true, std::nullopt, std::nullopt, {QStringLiteral("Ada")});
        QVERIFY(run.result);
        QCOMPARE(run.prompts, QStringList{QStringLiteral("Name?")});
        RunTestSupport::Run beforePrompt;
        // The comparison of the prompts above makes sure that there is exactly one, so first() has
        // an element to return. A Run filled only with the pieces before it lets the usual helpers
        // join them by stream.
        beforePrompt.delivered = run.delivered.first(run.deliveredBeforePrompt.first());
        QVERIFY(beforePrompt.deliveredStdout() == expectedOut);
        QCOMPARE(beforePrompt.deliveredStderr(), expectedErr);
        // The answer is not echoed into the output: after the earlier text comes only what the
        // script prints with it.
        QVERIFY(run.result->standardOutput == expectedOut + QStringLiteral("Hello Ada\n"));
    }

    // Everything the thread wrote is read before the result is made, and a
    // long write is split into frames without losing a character.
    void largeOutputArrivesWhole()
    {
        // The last write takes 1,400,000 bytes in UTF-8, two per character, and has no line end
        // after it, so a part left unread at the end of the run would be missing here.
        const RunTestSupport::Run run = RunTestSupport::run(python(
            "for i in range(100000):\n"
            "    print(i)\n"
            "print('é' * 700000, end='')\n"));
        QVERIFY(run.result);
        QString expected;
        for (int i = 0; i < 100000; ++i) {
            expected += QString::number(i) + u'\n';
        }
        expected += QString(700000, QChar(0xE9));
        // The numbers make 588,890 characters with their line ends, so 1,288,890 are expected in
        // all. The collected text is compared too, which means the default limit for collected
        // output must not be below that.
        QCOMPARE(run.result->standardOutput.size(), expected.size());
        QVERIFY(run.result->standardOutput == expected);
        QVERIFY(run.deliveredStdout() == expected);
    }

    // The collected text keeps its end once it passes the limit, whole
    // characters only; the callbacks still get everything.
    void collectedOutputIsCapped_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("end");
        QTest::newRow("numbers") << python("for i in range(20000):\n    print(i)\n") << QStringLiteral("19998\n19999\n");
        // Two units per character, lines of 19 units: the last 1,000 units
        // begin inside one, which is left out.
        QTest::newRow("characters of two units")
            << python("for i in range(3000):\n    print(str(i) + '\U0001F600' * 7)\n")
            << QStringLiteral("2999\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\n");
    }

    // Runs with a limit of 1000 units and checks the kept text against the end of what the
    // callback received, which is not shortened.
    void collectedOutputIsCapped()
    {
        QFETCH(QString, code);
        QFETCH(QString, end);
        CRVTExe::shared().setCollectedOutputLimit(1000);
        const RunTestSupport::Run run = RunTestSupport::run(code);
        // The limit belongs to the shared interpreter, so it is put back before the first check
        // that could leave the slot early.
        CRVTExe::shared().setCollectedOutputLimit(CRVTExe::kDefaultCollectedOutputLimit);
        QVERIFY(run.result);
        const QString all = run.deliveredStdout();
        QVERIFY(all.endsWith(end));
        const QString& kept = run.result->standardOutput;
        QVERIFY(!kept.front().isLowSurrogate());
        // In the second row 1000 units are 52 lines of 19, which is 988, and 12 more: a line end,
        // five characters of two units and the second half of a sixth. That half is dropped and
        // 999 units remain. In the row of numbers each character is one unit, so all 1000 are
        // kept.
        QCOMPARE(kept, all.right(all.at(all.size() - 1000).isLowSurrogate() ? 999 : 1000));
    }

    // A writer kept by a thread of the code writes nothing once its run has
    // ended: not into the next run, not into a file reusing its descriptor.
    void lateWritesGoNowhere()
    {
        const RunTestSupport::Run first = RunTestSupport::run(python(
            "import sys, threading, time\n"
            "corvel_late_out = sys.stdout\n"
            "corvel_late_done = threading.Event()\n"
            "def corvel_late():\n"
            "    time.sleep(0.3)\n"
            "    corvel_late_out.write('late')\n"
            "    corvel_late_done.set()\n"
            "threading.Thread(target=corvel_late).start()\n"
            "print('first')\n"));
        QVERIFY(first.result);
        // The run ends without waiting for the thread, which is still sleeping with the first
        // run's stream in hand.
        QCOMPARE(first.result->standardOutput, QStringLiteral("first\n"));
        QTemporaryDir folder;
        // The event survives in the shared globals. Waiting for it keeps both this run and the
        // newly opened file alive while the late write happens, so a write that went astray could
        // land in either of them.
        const RunTestSupport::Run second = RunTestSupport::run(
            QStringLiteral("f = open(%1, 'w')\ncorvel_late_done.wait(5)\nf.close()\nprint('second')\n")
                .arg(QLatin1Char('\'') + folder.filePath(QStringLiteral("file.txt")) + u'\''));
        QVERIFY(second.result);
        QCOMPARE(second.result->standardOutput, QStringLiteral("second\n"));
        QCOMPARE(QFile(folder.filePath(QStringLiteral("file.txt"))).size(), 0);
    }

    // Capture mode collects through files instead of callbacks. The slot checks the text first,
    // then the folder and files behind it.
    void captureMode()
    {
        const RunTestSupport::Run run = RunTestSupport::run(
            python("import sys\nprint('out')\nsys.stderr.write('err at the end')"), false);
        QVERIFY(run.result);
        QCOMPARE(run.result->standardOutput, QStringLiteral("out\n"));
        // The error text has no line end, so it must be flushed to its file before that file is
        // read.
        QCOMPARE(run.result->standardError, QStringLiteral("err at the end"));
        QVERIFY(run.delivered.isEmpty());

        // The files live in a private folder and are made afresh: a link
        // planted at a capture file's name is replaced, not followed.
        const QStringList folders = QDir(CorvelStandardPaths::runtimeDirectory())
                                        .entryList({QStringLiteral("repl-capture-*")}, QDir::Dirs);
        // Many captures have run in this process by now, and they all use one folder instead of
        // making a new one each time.
        QCOMPARE(folders.size(), 1);
        const QString folder = CorvelStandardPaths::runtimeDirectory() + u'/' + folders.first();
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
        // The mask leaves out the file type bits that st_mode also holds. Only the owner may enter
        // the folder, and the same goes for reading the file checked below.
        QCOMPARE(info.st_mode & 0777, 0700u);
        QCOMPARE(::stat(QFile::encodeName(folder + QStringLiteral("/repl_stdout.txt")).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);

        QTemporaryDir elsewhere;
        const QString victim = elsewhere.filePath(QStringLiteral("victim.txt"));
        QFile victimFile(victim);
        QVERIFY(victimFile.open(QIODevice::WriteOnly));
        victimFile.write("keep me");
        victimFile.close();
        // QFile::link() does not replace an existing file, so the old capture file has to go
        // before the link can take its name.
        QFile::remove(folder + QStringLiteral("/repl_stdout.txt"));
        QVERIFY(QFile::link(victim, folder + QStringLiteral("/repl_stdout.txt")));
        // The capture must still work with the link in place: its text comes back through the new
        // file, while the file the link pointed to keeps its contents.
        QCOMPARE(RunTestSupport::captured(python("print('overwrite?')")), QStringLiteral("overwrite?\n"));
        QVERIFY(victimFile.open(QIODevice::ReadOnly));
        QCOMPARE(victimFile.readAll(), QByteArray("keep me"));
        QVERIFY(!QFileInfo(folder + QStringLiteral("/repl_stdout.txt")).isSymLink());
    }

    // A tool's capture request during a piped run waits for it: the two never
    // share sys.stdout, so neither output lands in the other.
    void requestsAreServedInTurn()
    {
        QStringList prompts;
        QString pipedOutput;
        QVERIFY(RunTestSupport::run(python("import builtins\nbuiltins.corvel_tool_ran = False"), false).result);
        CorvelReplRequest piped;
        // What it prints after its input says whether the tool ran meanwhile.
        piped.code = python("answer = input('go?')\nimport builtins\nprint('piped got', answer, builtins.corvel_tool_ran)\n");
        piped.output = [&](const QString& text, std::optional<bool>) { pipedOutput += text; };
        piped.inputRequest = [&](const QString& prompt) { prompts.append(prompt); };
        std::optional<tl::expected<CorvelReplResult, CorvelEmbeddedRunError>> pipedResult;
        // The coroutine reaches its variables through the lambda object, so the lambda is a named
        // local that stays alive until the task is done; a temporary would be gone at the first
        // suspension.
        auto pipedTask = [&]() -> QCoro::Task<> { pipedResult = co_await CRVTExe::shared().repl_execute(piped); };
        pipedTask();
        // Once the prompt has arrived the script is waiting inside input(), so the tool's request
        // below is certain to come in the middle of the piped run.
        QTRY_COMPARE(prompts, QStringList{QStringLiteral("go?")});

        CorvelReplRequest tool;
        tool.code = python("import builtins\nbuiltins.corvel_tool_ran = True\nprint('tool output')");
        tool.piped = false;
        std::optional<tl::expected<CorvelReplResult, CorvelEmbeddedRunError>> toolResult;
        auto toolTask = [&]() -> QCoro::Task<> { toolResult = co_await CRVTExe::shared().repl_execute(tool); };
        toolTask();

        // Sent only after the tool's request was made. Had that request been served at once, the
        // flag would already be True when the piped script prints it.
        CRVTExe::shared().provideInput(QStringLiteral("yes"));
        // Turns the event loop until both optionals are filled, which lets the tool's run follow
        // the piped one.
        QTRY_VERIFY(pipedResult && toolResult);
        QCOMPARE(pipedResult->value().standardOutput, QStringLiteral("piped got yes False\n"));
        QCOMPARE(pipedOutput, QStringLiteral("piped got yes False\n"));
        QCOMPARE(toolResult->value().standardOutput, QStringLiteral("tool output\n"));
    }

    // While a run streams through Corvel Helper, typed lines go there.
    void inputGoesToTheHelperRun()
    {
        QStringList sentToHelper;
        bool streaming = true;
        // The first function says whether a helper run is streaming and the second receives the
        // typed line. provideInput() must ask anew for each line, since the answer changes in the
        // middle of this slot.
        CRVTExe::shared().setHelperRunHooks({[&] { return streaming; },
                                             [&](const QString& line) { sentToHelper.append(line); }, {}});
        CorvelReplRequest piped;
        piped.code = python("print(input())");
        bool asked = false;
        piped.inputRequest = [&](const QString&) { asked = true; };
        std::optional<tl::expected<CorvelReplResult, CorvelEmbeddedRunError>> result;
        auto task = [&]() -> QCoro::Task<> { result = co_await CRVTExe::shared().repl_execute(piped); };
        task();
        QTRY_VERIFY(asked);
        CRVTExe::shared().provideInput(QStringLiteral("to the helper"));
        // Checked without waiting: the line is handed to the hook within the provideInput() call.
        QCOMPARE(sentToHelper, QStringList{QStringLiteral("to the helper")});
        // The script reads one line: it prints the one sent to it, so the
        // helper's never reached it.
        streaming = false;
        CRVTExe::shared().provideInput(QStringLiteral("to the script"));
        QTRY_VERIFY(result);
        QCOMPARE(result->value().standardOutput, QStringLiteral("to the script\n"));
        // The hooks refer to locals of this slot, so they are cleared before those go out of
        // scope; later input would otherwise call into variables that no longer exist.
        CRVTExe::shared().setHelperRunHooks({});
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the generated .moc file has to be
// included after it for the slots to be found.
CORVEL_TEST_CLASS(TestEmbeddedRunner)
#include "tst_embedded_runner.moc"
