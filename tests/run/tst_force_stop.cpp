// Force stop: the run really ends, the runner stays busy until it has, and
// nothing of the stopped run reaches the next one.
#include "CorvelTest.h"

#include "RunTestSupport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

namespace {

using Outcome = std::optional<tl::expected<CorvelReplResult, CorvelEmbeddedRunError>>;

// A piped run started in the background, recording what reached its callbacks.
struct BackgroundRun {
    CorvelReplRequest request;
    Outcome outcome;
    QString delivered;
    QStringList prompts;

    BackgroundRun(const QString& code, std::optional<CorvelReplRunConfiguration> configuration = std::nullopt)
    {
        request.code = code;
        request.scriptName = QStringLiteral("stopped.py");
        request.configuration = std::move(configuration);
        request.output = [this](const QString& text, std::optional<bool>) { delivered += text; };
        request.inputRequest = [this](const QString& prompt) { prompts.append(prompt); };
        start();
    }

    QCoro::Task<> start()
    {
        outcome = co_await CRVTExe::shared().repl_execute(request);
    }
};

QString interpreterState()
{
    return RunTestSupport::captured(QStringLiteral("import os, sys\nprint(sys.argv, os.getcwd(), sys.path, '__file__' in globals())"));
}

}  // namespace

class TestForceStop : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        RunTestSupport::ensureInterpreter();
    }

    void stopsAScript_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("ready");  // printed once the script is where it is stopped
        QTest::newRow("waiting in input()") << QStringLiteral("print('ready')\nx = input('name?')\nprint('after input')\n"
                                                              "import time\nwhile True: time.sleep(0.01)\n")
                                            << QStringLiteral("ready\n");
        QTest::newRow("busy loop") << QStringLiteral("print('ready')\nwhile True:\n    pass\n") << QStringLiteral("ready\n");
        QTest::newRow("printing without end") << QStringLiteral("print('ready')\nwhile True:\n    print('x' * 1000)\n")
                                              << QStringLiteral("ready\n");
        // Many writes to each read of the pipe, handed over together.
        QTest::newRow("printing short lines without end")
            << QStringLiteral("import sys\nprint('ready')\nwhile True:\n    print('x')\n    sys.stderr.write('y')\n")
            << QStringLiteral("ready\n");
        // Texts longer than a batch go to the pipe straight, waiting for room.
        QTest::newRow("printing long texts without end")
            << QStringLiteral("print('ready')\nwhile True:\n    print('x' * 200000)\n") << QStringLiteral("ready\n");
        // The first interrupt is caught; the next one ends it.
        QTest::newRow("catches one interrupt") << QStringLiteral("print('ready')\n"
                                                                 "try:\n    while True: pass\n"
                                                                 "except KeyboardInterrupt:\n    pass\n"
                                                                 "while True: pass\n")
                                               << QStringLiteral("ready\n");
    }

    void stopsAScript()
    {
        QFETCH(QString, code);
        QFETCH(QString, ready);
        QTemporaryDir folder;
        const QString before = interpreterState();
        CorvelReplRunConfiguration configuration;
        configuration.workingDirectoryPath = folder.path();
        configuration.arguments = {QStringLiteral("--stopped")};

        const quint64 ticket = CRVTExe::shared().beginExecuting(QStringLiteral("stopped.py")).value();
        BackgroundRun run(code, configuration);
        QTRY_VERIFY(run.delivered.startsWith(ready));
        QVERIFY(!run.outcome);

        QSignalSpy stopped(&CRVTExe::shared(), &CRVTExe::executionStopped);
        bool stopFinished = false;
        QElapsedTimer clock;
        clock.start();
        auto stopping = [&]() -> QCoro::Task<> {
            co_await CRVTExe::shared().forceStop(false);
            stopFinished = true;
        };
        stopping();

        // Busy until the thread has ended: no new embedded run meanwhile.
        if (!run.outcome) {
            QVERIFY(CRVTExe::shared().isExecuting());
            QVERIFY(CRVTExe::shared().isStopping());
            QCOMPARE(CRVTExe::shared().beginExecuting(QStringLiteral("next.py")).error().kind(),
                     CorvelEmbeddedRunError::Kind::stopInProgress);
            const RunTestSupport::Run refused = RunTestSupport::run(QStringLiteral("print('next')"));
            QVERIFY(!refused.result);
            QCOMPARE(refused.result.error().kind(), CorvelEmbeddedRunError::Kind::stopInProgress);
        }
        const qsizetype deliveredAtStop = run.delivered.size();

        QTRY_VERIFY_WITH_TIMEOUT(stopFinished, 10000);
        QVERIFY(run.outcome.has_value());
        QVERIFY(run.outcome->has_value());
        QVERIFY(run.outcome->value().forceStopped);
        QCOMPARE(run.outcome->value().standardOutput, QString());
        QCOMPARE(stopped.count(), 1);
        QVERIFY(clock.elapsed() < CorvelTest::scaled(5000));
        QVERIFY(!CRVTExe::shared().isExecuting());
        QVERIFY(!CRVTExe::shared().isStopping());
        QCOMPARE(run.delivered.size(), deliveredAtStop);  // nothing after the stop
        CRVTExe::shared().endExecuting(ticket);  // the stopped request's own clean-up changes nothing

        // The stopped run's working folder, arguments and path are undone,
        // and the next run sees only its own output.
        QCOMPARE(interpreterState(), before);
        const RunTestSupport::Run next = RunTestSupport::run(QStringLiteral("import time\ntime.sleep(0.1)\nprint('next')"));
        QVERIFY(next.result);
        QCOMPARE(next.result->standardOutput, QStringLiteral("next\n"));
        QCOMPARE(next.deliveredStdout(), QStringLiteral("next\n"));
    }

    // A script waiting in input() leaves it at the stop (its input ends and
    // the interrupt follows; which of the two it meets first is the
    // thread's timing), so the stop completes.
    void inputSeesTheEnd()
    {
        BackgroundRun run(QStringLiteral("import builtins\n"
                                         "builtins.corvel_left_input = False\n"
                                         "try:\n"
                                         "    input('wait')\n"
                                         "finally:\n"
                                         "    builtins.corvel_left_input = True\n"));
        QTRY_COMPARE(run.prompts, QStringList{QStringLiteral("wait")});
        QCoro::waitFor(CRVTExe::shared().forceStop(false));
        QVERIFY(run.outcome.has_value());
        QVERIFY(run.outcome->has_value());
        QVERIFY(run.outcome->value().forceStopped);
        QCOMPARE(RunTestSupport::captured(QStringLiteral("import builtins\nprint(builtins.corvel_left_input)")),
                 QStringLiteral("True\n"));
    }

    void stopWithNothingRunning()
    {
        const quint64 ticket = CRVTExe::shared().beginExecuting(QStringLiteral("helper.py")).value();
        QVERIFY(CRVTExe::shared().isExecuting());
        QCOMPARE(CRVTExe::shared().currentExecutingFile(), std::optional<QString>(QStringLiteral("helper.py")));
        bool helperStopped = false;
        CRVTExe::shared().setHelperRunHooks({{}, {}, [&] { helperStopped = true; }});
        QSignalSpy stopped(&CRVTExe::shared(), &CRVTExe::executionStopped);
        QCoro::waitFor(CRVTExe::shared().forceStop(true));
        CRVTExe::shared().setHelperRunHooks({});
        QVERIFY(helperStopped);
        QCOMPARE(stopped.count(), 1);
        QVERIFY(!CRVTExe::shared().isExecuting());
        QCOMPARE(CRVTExe::shared().currentExecutingFile(), std::nullopt);
        CRVTExe::shared().endExecuting(ticket);

        const quint64 second = CRVTExe::shared().beginExecuting(std::nullopt).value();
        QVERIFY(second != ticket);
        CRVTExe::shared().endExecuting(ticket);  // an older request's clean-up
        QVERIFY(CRVTExe::shared().isExecuting());
        CRVTExe::shared().endExecuting(second);
        QVERIFY(!CRVTExe::shared().isExecuting());
    }
};

CORVEL_TEST_CLASS(TestForceStop)
#include "tst_force_stop.moc"
