// The workspace's Run action end to end: the embedded interpreter of this
// process, and Corvel Helper (the real program) for helper runs.
#include "CorvelControllerTestAccess.h"
#include "CorvelEmbeddedPythonEnvironment.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelProjectToolExecutor.h"
#include "CorvelRunLine.h"
#include "CorvelRunSurface.h"
#include "CorvelHelperProgramProcess.h"
#include "CorvelTest.h"
#include "CorvelXPCWire.h"
#include "RunViewTestSupport.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kBusy = QStringLiteral("A script is already running. Stop it before starting another Run.");

// Time this thread has spent runnable but waiting for a processor, in
// milliseconds (0 where the kernel does not say).
qint64 waitedForProcessor()
{
    QFile stats(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stats.open(QIODevice::ReadOnly)) {
        return 0;
    }
    return QString::fromLatin1(stats.readAll()).section(u' ', 1, 1).toLongLong() / 1'000'000;
}

// The longest time the event loop was late for a 16 ms timer. Time the
// thread spent waiting for a processor (other programs, or more runnable
// threads than processors) is not counted: that is the machine, not the
// loop being held up.
struct StallMeter {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 lastWaited = waitedForProcessor();
    qint64 worst = 0;
    qint64 worstAt = 0;
    qint64 waitedInTotal = 0;
    StallMeter()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(16);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            const qint64 waited = waitedForProcessor();
            waitedInTotal += waited - lastWaited;
            const qint64 late = now - last - 16 - (waited - lastWaited);
            if (late > worst) {
                worst = late;
                worstAt = now;
            }
            last = now;
            lastWaited = waited;
        });
        clock.start();
        timer.start();
    }
};


// A pipe whose reading end Python code blocks on (os.read, a call that no
// interrupt ends) until the test writes a byte into it.
struct Gate {
    int fds[2] = {-1, -1};
    Gate() { QVERIFY(::pipe2(fds, O_CLOEXEC) == 0); }
    ~Gate()
    {
        for (const int fd : fds) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    // Python that blocks until the gate opens.
    QByteArray wait() const { return "import os\nos.read(" + QByteArray::number(fds[0]) + ", 1)\n"; }
    void open() const { QCOMPARE(::write(fds[1], "x", 1), ssize_t(1)); }
};

// A capture request of the runner, as a tool's, started in the background.
struct ToolRequest {
    std::optional<tl::expected<CorvelReplResult, CorvelEmbeddedRunError>> result;
    explicit ToolRequest(const QByteArray& code) { start(QString::fromUtf8(code)); }
    QCoro::Task<> start(QString code)
    {
        CorvelReplRequest request;
        request.code = code;
        request.piped = false;
        result = co_await CRVTExe::shared().repl_execute(request);
    }
};

CorvelInk ink()
{
    return CorvelInk{CorvelAppThemes::palette(CorvelAppTheme::obsidian)};
}

}  // namespace

class TestRunAction : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { RunTestSupport::ensureInterpreter(); }

    void guards()
    {
        RunFixture fixture;
        fixture.write(QStringLiteral("a.py"), "print('a')\n");
        auto model = fixture.makeModel();

        // Nothing to run.
        QCoro::waitFor(model->runs().runActiveConfiguration());
        QCOMPARE(model->errorMessage(), std::optional<QString>(QStringLiteral("Choose a Python script in the active run configuration.")));

        // A run is active: refused, its output left alone.
        model->setErrorMessage(std::nullopt);
        updateRun(*model, [](CorvelWorkspaceRunState& run) {
            run.isRunning = true;
            run.output = QStringLiteral("busy\n");
        });
        QCoro::waitFor(model->runs().runScript(fixture.url(QStringLiteral("a.py")), {}));
        QCOMPARE(model->errorMessage(), std::optional<QString>(kBusy));
        QCOMPARE(model->runs().state().output, QStringLiteral("busy\n"));

        // The project environment is missing: its message is the output.
        auto helperModel = fixture.makeModel(CorvelInterpreterMode::helperVirtualEnvironment);
        QCoro::waitFor(helperModel->runs().runScript(fixture.url(QStringLiteral("a.py")), {}));
        QCOMPARE(helperModel->runs().state().output, CorvelProjectNeed(CorvelProjectNeed::Environment{}).message());
        QVERIFY(!helperModel->runs().state().isRunning);
        QCOMPARE(helperModel->layout().resultsSurface, std::optional<CorvelResultsSurface>(CorvelResultsSurface::run));
    }

    void finishedRuns_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QList<CorvelRunSegment>>("segments");
        QTest::newRow("no output") << QByteArray("x = 1\n") << QStringLiteral("Process finished without output.\n")
                                   << QList<CorvelRunSegment>{};
        QTest::newRow("output") << QByteArray("print('hi')\n") << QStringLiteral("hi\n")
                                << QList<CorvelRunSegment>{{0, "hi", false}};
        // An embedded run has no exit status: the exit ends it quietly.
        QTest::newRow("exit status only") << QByteArray("import sys\nsys.exit(3)\n")
                                          << QStringLiteral("Process finished without output.\n")
                                          << QList<CorvelRunSegment>{};
        QTest::newRow("output, then exit") << QByteArray("import sys\nprint('bye')\nsys.exit(3)\n")
                                           << QStringLiteral("bye\n") << QList<CorvelRunSegment>{{0, "bye", false}};
    }

    void finishedRuns()
    {
        QFETCH(QByteArray, code);
        QFETCH(QString, output);
        QFETCH(QList<CorvelRunSegment>, segments);
        RunFixture fixture;
        fixture.write(QStringLiteral("job.py"), code);
        auto model = fixture.makeModel();
        auto running = model->runs().runScript(fixture.url(QStringLiteral("job.py")), {});
        QVERIFY(model->runs().state().isRunning);
        QCOMPARE(model->runs().state().runningFileName, std::optional<QString>(QStringLiteral("job.py")));
        QVERIFY(RunFixture::runToEnd(*model));
        QCoro::waitFor(std::move(running));
        QCOMPARE(model->runs().state().output, output);
        QCOMPARE(model->runs().state().runSegments, segments);
        QVERIFY(model->runs().state().lastRunDuration);
        QVERIFY(!model->runs().state().runningFileName);
        QVERIFY(!CRVTExe::shared().isExecuting());
    }

    void tracebackLinesAreErrors()
    {
        RunFixture fixture;
        fixture.write(QStringLiteral("fail.py"), "print('before')\n1 / 0\n");
        auto model = fixture.makeModel();
        QCoro::waitFor(model->runs().runScript(fixture.url(QStringLiteral("fail.py")), {}));
        QVERIFY(model->runs().state().output.startsWith(QStringLiteral("before\n")));
        QVERIFY(model->runs().state().output.contains(QStringLiteral("ZeroDivisionError")));
        QVERIFY(!model->runs().state().output.contains(QStringLiteral("__thread_exec_func")));
        QCOMPARE(model->runs().state().runSegments.first(), (CorvelRunSegment{0, "before", false}));
        QVERIFY(model->runs().state().runSegments.last().isStderr);
    }

    // The main road: input() and 100,000 printed lines, with the event loop
    // never held up for more than a frame.
    void inputAndManyLinesKeepTheLoopFree()
    {
        RunFixture fixture;
        fixture.write(QStringLiteral("count.py"),
                      "name = input('Name? ')\nprint('Hello', name)\nfor i in range(100000):\n    print(i)\n");
        auto model = fixture.makeModel();
        qint64 lastStreamedID = -1;
        QObject::connect(&model->runs(), &CorvelRunController::changed, model.get(), [&] {
            if (model->runs().state().isRunning && !model->runs().state().runSegments.isEmpty()) {
                lastStreamedID = std::max(lastStreamedID, model->runs().state().runSegments.last().id);
            }
            if (model->runs().state().runInputPrompt) {
                model->runs().setRunInput(QStringLiteral("Ada"));
                model->runs().submitRunInput();
            }
        });
        // What a busy machine costs an idle loop, for comparison.
        qint64 idle = 0;
        {
            StallMeter quiet;
            RunFixture::turnLoopFor(1000);
            idle = quiet.worst;
        }
        StallMeter meter;
        auto running = model->runs().runScript(fixture.url(QStringLiteral("count.py")), {});
        QVERIFY(RunFixture::runToEnd(*model, 60000));
        QCoro::waitFor(std::move(running));
        qInfo("longest event-loop stall: %lld ms during the run (at %lld ms of %lld; %lld ms waiting for a processor), "
              "%lld ms idle",
              meter.worst, meter.worstAt, meter.clock.elapsed(), meter.waitedInTotal, idle);
        // One frame beyond what the machine costs an idle loop.
        const qint64 allowed = 16 + idle;
        QVERIFY2(meter.worst <= allowed, qPrintable(QStringLiteral("stalled %1 ms").arg(meter.worst)));

        // Every line arrived: the prompt's line, the greeting, 100,000 numbers.
        QCOMPARE(lastStreamedID, 100001);
        const CorvelWorkspaceRunState& run = model->runs().state();
        QVERIFY(run.output.startsWith(CorvelRunController::droppedOutputMarker));
        QVERIFY(run.output.endsWith(QStringLiteral("99998\n99999\n")));
        QCOMPARE(run.runSegments.size(), CorvelRunController::runSegmentLimit);
        QCOMPARE(run.runSegments.last().text, QStringLiteral("99999"));
        QVERIFY(!CRVTExe::shared().isExecuting());
    }

    // A Run waiting for the interpreter (a tool holds it) that the user
    // stops never starts.
    void stoppedWhileWaitingNeverStarts()
    {
        RunFixture fixture;
        const QString marker = fixture.projectURL().toLocalFile() + QStringLiteral("/ran.txt");
        fixture.write(QStringLiteral("late.py"),
                      "open(" + CorvelEmbeddedPythonEnvironment::pythonStringLiteral(marker).toUtf8() +
                          ", 'w').write('ran')\nprint('late ran')\n");
        auto model = fixture.makeModel();
        Gate gate;
        ToolRequest tool(gate.wait());
        auto running = model->runs().runScript(fixture.url(QStringLiteral("late.py")), {});
        QVERIFY(model->runs().state().isRunning);
        QCOMPARE(model->runs().state().output, QStringLiteral("Running late.py…\n"));

        QCoro::waitFor(model->runs().stopRun());
        QCOMPARE(model->runs().state().output, QStringLiteral("Running late.py…\nProcess stopped.\n"));
        QVERIFY(!model->runs().state().isRunning);
        QVERIFY(!model->runs().state().isStopping);

        gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(tool.result.has_value(), 20000);
        QVERIFY(tool.result->has_value());
        QCoro::waitFor(std::move(running));
        // Requests are served in order: one made now runs after anything
        // still waiting, so the stopped run would have run by its end.
        QCOMPARE(RunTestSupport::captured(QStringLiteral("print('after')")), QStringLiteral("after\n"));
        QVERIFY(!QFile::exists(marker));
        QCOMPARE(model->runs().state().output, QStringLiteral("Running late.py…\nProcess stopped.\n"));
        QVERIFY(!CRVTExe::shared().isExecuting());
    }

    // A script blocked in a call that ignores the interrupt: the surface says
    // it is stopping for as long as it runs, and "Process stopped." comes
    // only once it has really ended.
    void blockedScriptShowsStoppingUntilItEnds()
    {
        RunFixture fixture;
        Gate gate;
        fixture.write(QStringLiteral("blocked.py"), "print('started', flush=True)\n" + gate.wait() + "print('after the call')\n");
        auto model = fixture.makeModel();
        CorvelRunSurface surface(model.get(), ink());
        surface.resize(640, 300);
        surface.show();
        auto running = model->runs().runScript(fixture.url(QStringLiteral("blocked.py")), {});
        QTRY_VERIFY_WITH_TIMEOUT(model->runs().state().output.contains(QStringLiteral("started")), 20000);
        QTRY_COMPARE(surface.runningText(), QStringLiteral("Running blocked.py"));

        bool stopped = false;
        auto stopping = [&]() -> QCoro::Task<> {
            co_await model->runs().stopRun();
            stopped = true;
        };
        stopping();
        QVERIFY(model->runs().state().isStopping);
        QTRY_COMPARE(surface.runningText(), QStringLiteral("Stopping blocked.py…"));
        QVERIFY(surface.showsRunningBar());
        QVERIFY(CRVTExe::shared().isStopping());
        // Still blocked: the run has not ended, and nothing says it has.
        QVERIFY(!stopped);
        QVERIFY(model->runs().state().isRunning);
        QVERIFY(!model->runs().state().output.contains(QStringLiteral("Process stopped.")));

        gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(stopped, 20000);
        QVERIFY(!model->runs().state().isStopping);
        QVERIFY(!model->runs().state().isRunning);
        QVERIFY(model->runs().state().output.endsWith(QStringLiteral("Process stopped.\n")));
        QVERIFY(!model->runs().state().output.contains(QStringLiteral("after the call")));
        QTRY_VERIFY(!surface.showsRunningBar());
        QVERIFY(!CRVTExe::shared().isExecuting());
        QCoro::waitFor(std::move(running));
        // The surface draws the segments: the stop's line, then the finish
        // line with the run's time, after what the script printed.
        QTRY_VERIFY(surface.outputView()->toPlainText().contains(QStringLiteral("started\nProcess stopped.\nProcess finished · ")));
        QVERIFY(model->runs().state().lastRunDuration);
        const QList<CorvelRunLine> lines =
            CorvelRunLine::lines(model->runs().state().runSegments, model->runs().state().output, model->runs().state().lastRunDuration);
        QCOMPARE(lines.at(lines.size() - 2).text, QStringLiteral("Process stopped."));
        QVERIFY(lines.last().text.startsWith(QStringLiteral("Process finished · ")));
    }

    // A module run that missed its time limit and is blocked holds the
    // interpreter: a Run waiting behind it, and a Run started later, are
    // told so instead of waiting without a word.
    void runIsToldOfABlockedTimedOutToolRun()
    {
        RunFixture fixture;
        Gate gate;
        fixture.write(QStringLiteral("corvel_blocking_tool.py"), gate.wait());
        fixture.write(QStringLiteral("user.py"), "print('user ran')\n");
        auto model = fixture.makeModel();
        const QString refusal = CorvelEmbeddedRunError(CorvelEmbeddedRunError::Kind::interruptedRunEnding).message();
        CorvelProjectToolExecutor::setEmbeddedTimeLimitForTesting(1.0);
        std::optional<CorvelProjectToolExecutor::Result<CorvelProjectToolExecutor::ProcessOutput>> tool;
        auto toolRun = [&]() -> QCoro::Task<> {
            tool = co_await CorvelProjectToolExecutor::runEmbeddedModule(QStringLiteral("corvel_blocking_tool"), {},
                                                                         fixture.projectURL(), true);
        };
        toolRun();

        // Waiting behind it when its limit passes.
        auto waiting = model->runs().runScript(fixture.url(QStringLiteral("user.py")), {});
        QVERIFY(model->runs().state().isRunning);
        QVERIFY(RunFixture::runToEnd(*model, 20000));
        CorvelProjectToolExecutor::setEmbeddedTimeLimitForTesting(0);
        QCOMPARE(model->runs().state().output, QStringLiteral("Running user.py…\n\n") + refusal + u'\n');
        QVERIFY(tool.has_value());
        QVERIFY(!tool->has_value());
        QCoro::waitFor(std::move(waiting));

        // Started while it still runs: told at once.
        QCoro::waitFor(model->runs().runScript(fixture.url(QStringLiteral("user.py")), {}));
        QCOMPARE(model->runs().state().output, QStringLiteral("Running user.py…\n\n") + refusal + u'\n');
        QVERIFY(!model->runs().state().isRunning);

        // Once it has ended, runs start again.
        gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(!CorvelProjectToolExecutor::isEndingTimedOutModuleRun(), 20000);
        QCoro::waitFor(model->runs().runScript(fixture.url(QStringLiteral("user.py")), {}));
        QCOMPARE(model->runs().state().output, QStringLiteral("user ran\n"));
    }

    void stopEndsTheScriptBeforeSayingSo_data()
    {
        QTest::addColumn<QByteArray>("loop");
        QTest::newRow("sleeping") << QByteArray("import time\nprint('started', flush=True)\nwhile True:\n    time.sleep(0.01)\n");
        // Output arriving faster than the UI takes it: nothing of it follows
        // the stop's line.
        QTest::newRow("printing without pause")
            << QByteArray("import sys\nprint('started')\nwhile True:\n    print('x' * 80)\n    sys.stderr.write('e\\n')\n");
    }

    void stopEndsTheScriptBeforeSayingSo()
    {
        QFETCH(QByteArray, loop);
        RunFixture fixture;
        fixture.write(QStringLiteral("loop.py"), loop);
        fixture.write(QStringLiteral("next.py"), "print('next')\n");
        auto model = fixture.makeModel();
        auto running = model->runs().runScript(fixture.url(QStringLiteral("loop.py")), {});
        // Started: its first line has arrived (a flood may have pushed it
        // out of the capped output already).
        QTRY_VERIFY(!model->runs().state().runSegments.isEmpty());
        auto stopping = model->runs().stopRun();
        QCoro::waitFor(std::move(stopping));
        QCOMPARE(model->runs().state().output.count(QStringLiteral("Process stopped.")), 1);
        QVERIFY(model->runs().state().output.endsWith(QStringLiteral("Process stopped.\n")));
        QVERIFY(!model->runs().state().isRunning);
        const QList<CorvelRunSegment> segmentsAtStop = model->runs().state().runSegments;
        // The script has really ended: the next run starts and completes.
        QVERIFY(!CRVTExe::shared().isExecuting());
        QCoro::waitFor(std::move(running));
        QVERIFY(model->runs().state().output.endsWith(QStringLiteral("Process stopped.\n")));
        QCOMPARE(model->runs().state().runSegments, segmentsAtStop);
        QCoro::waitFor(model->runs().runScript(fixture.url(QStringLiteral("next.py")), {}));
        QCOMPARE(model->runs().state().output, QStringLiteral("next\n"));
    }
};

// Runs through the real corvel-helper on the test's private socket.
class TestHelperRunAction : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        RunTestSupport::ensureInterpreter();
        const QString failure = CorvelHelperProgramProcess::start(m_helper);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void cleanupTestCase()
    {
        CorvelHelperProgramProcess::stop(m_helper);
    }

    void customInterpreterProblems_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QStringLiteral("  ") << QStringLiteral("Custom interpreter is not configured");
        QTest::newRow("bare name") << QStringLiteral("python3")
                                   << QStringLiteral("Custom interpreter needs a full path, starting with “/”");
        QTest::newRow("missing") << QStringLiteral(" /nowhere/python ")
                                 << QStringLiteral("Custom interpreter was not found at /nowhere/python");
        QTest::newRow("folder") << QStringLiteral("/usr") << QStringLiteral("Custom interpreter path is not a file");
    }

    void customInterpreterProblems()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        RunFixture fixture;
        fixture.write(QStringLiteral("a.py"), "print('a')\n");
        auto model = fixture.makeModel(CorvelInterpreterMode::custom, path);
        QTRY_VERIFY(model->helper().helperAvailable);
        QCoro::waitFor(model->runs().runScript(fixture.url(QStringLiteral("a.py")), {}));
        QCOMPARE(model->runs().state().output, QStringLiteral("Running a.py…\n\n") + message + u'\n');
        QVERIFY(!model->runs().state().isRunning);
        QVERIFY(!CRVTExe::shared().isExecuting());
    }

    void streamingRunWithTypedInput()
    {
        RunFixture fixture;
        fixture.write(QStringLiteral("greet.py"), "name = input('Name? ')\nprint('Hello, ' + name)\n");
        auto model = fixture.makeModel(CorvelInterpreterMode::custom, QStringLiteral("/usr/bin/python3"));
        QTRY_VERIFY(model->helper().helperAvailable);
        std::optional<QString> prompt;
        QObject::connect(&model->runs(), &CorvelRunController::changed, model.get(), [&] {
            if (model->runs().state().runInputPrompt) {
                prompt = model->runs().state().runInputPrompt;
                model->runs().setRunInput(QStringLiteral("Ada"));
                model->runs().submitRunInput();
            }
        });
        auto running = model->runs().runScript(fixture.url(QStringLiteral("greet.py")), {});
        QVERIFY(RunFixture::runToEnd(*model, 30000));
        QCoro::waitFor(std::move(running));
        QCOMPARE(prompt, std::optional<QString>(QStringLiteral("Program input")));
        // What was typed shows where it was typed, as in an embedded run.
        QCOMPARE(model->runs().state().output, QStringLiteral("Name? Ada\nHello, Ada\n"));
        QCOMPARE(model->runs().state().runSegments,
                 (QList<CorvelRunSegment>{{0, "Name? Ada", false}, {1, "Hello, Ada", false}}));
        QVERIFY(!CorvelExternalHelperClient::shared().activeRunID());
    }

    // Another window's tool may become the helper's active run while this
    // window's script runs: Stop ends this window's script and leaves the
    // other run to finish.
    void stopLeavesAnotherWindowsRunAlone()
    {
        RunFixture fixture;
        fixture.write(QStringLiteral("loop.py"), "import time\nprint('started', flush=True)\nwhile True:\n    time.sleep(0.01)\n");
        auto model = fixture.makeModel(CorvelInterpreterMode::custom, QStringLiteral("/usr/bin/python3"));
        QTRY_VERIFY(model->helper().helperAvailable);
        auto running = model->runs().runScript(fixture.url(QStringLiteral("loop.py")), {});
        QTRY_VERIFY_WITH_TIMEOUT(model->runs().state().output.contains(QStringLiteral("started")), 30000);

        CorvelExternalHelperClient& client = CorvelExternalHelperClient::shared();
        const QString otherID = QStringLiteral("another-window-tool");
        auto other = client.runPythonBuffered(QStringLiteral("import time\ntime.sleep(2)\nprint('other done')\n"),
                                              fixture.projectURL(), QStringLiteral("other.py"), std::nullopt, false,
                                              QStringLiteral("/usr/bin/python3"), otherID);
        QTRY_COMPARE(client.activeRunID(), std::optional<QString>(otherID));

        QCoro::waitFor(model->runs().stopRun());
        QVERIFY(!model->runs().state().isRunning);
        QVERIFY(model->runs().state().output.endsWith(QStringLiteral("Process stopped.\n")));
        // The lines the surface draws say so too, with the finish line.
        const QList<CorvelRunLine> lines =
            CorvelRunLine::lines(model->runs().state().runSegments, model->runs().state().output, model->runs().state().lastRunDuration);
        QCOMPARE(lines.at(lines.size() - 2).text, QStringLiteral("Process stopped."));
        QVERIFY(lines.last().text.startsWith(QStringLiteral("Process finished · ")));
        QCoro::waitFor(std::move(running));

        const auto otherResult = QCoro::waitFor(std::move(other));
        QVERIFY(otherResult.has_value());
        QCOMPARE(otherResult->first, QStringLiteral("other done\n"));
    }

    void pytestThroughTheHelper()
    {
        RunFixture fixture;
        fixture.write(QStringLiteral("test_sample.py"), "def test_ok():\n    assert True\n\ndef test_bad():\n    assert 1 == 2\n");
        QString shown;
        auto running = CorvelExternalHelperClient::shared().runPytestStreaming(
            fixture.projectURL(), {QStringLiteral("-q"), QStringLiteral("-p"), QStringLiteral("no:cacheprovider")},
            QStringLiteral("/usr/bin/python3"), [&](const QString& text) { shown += text; });
        const auto result = QCoro::waitFor(std::move(running));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message()));
        QCOMPARE(result->exitCode, 1);
        QVERIFY(!result->ok);
        QVERIFY(!result->wasStopped);
        QVERIFY2(result->stdoutText.contains(QStringLiteral("1 failed, 1 passed")), qPrintable(result->stdoutText));
        QVERIFY(shown.contains(QStringLiteral("1 failed, 1 passed")));
        QVERIFY(!CorvelExternalHelperClient::shared().activeRunID());
    }

private:
    QProcess m_helper;
};

CORVEL_TEST_CLASS(TestRunAction)
CORVEL_TEST_CLASS(TestHelperRunAction)
#include "tst_run_action.moc"
