/*
 * Runs short shell scripts through CorvelBoundedProcessRunner to pin down its contract on Linux:
 * exit codes, complete output, time limits, cancellation, input and launch errors. A child that
 * ran to an end, even by a signal or a stop, gives a value; a run that timed out, was cancelled
 * before its start, could not deliver its input or could not launch gives an error. Several
 * scripts print process ids, which the tests use to check that descendants are ended too. Upper
 * bounds on elapsed time show that a run does not wait for a sleeping child.
 */
#include "CorvelBoundedProcessRunner.h"
#include "CorvelProcessEnvironment.h"
#include "CorvelTest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <csignal>
#include <thread>

#include <sys/stat.h>

using Runner = CorvelBoundedProcessRunner::Launch;
using Error = CorvelBoundedProcessError;

namespace {

// The script runs under "/bin/sh -c" with a limit in seconds: 20000 scaled milliseconds become
// 20.0 when the scale is 1. Tests that cancel pass 1800 so that the limit cannot be what ends the
// child.
Runner shell(const QString& script, double timeout = CorvelTest::scaled(20000) / 1000.0)
{
    Runner launch;
    launch.executableURL = QUrl::fromLocalFile(QStringLiteral("/bin/sh"));
    launch.arguments = {QStringLiteral("-c"), script};
    launch.currentDirectoryURL = QUrl::fromLocalFile(QDir::tempPath());
    launch.timeout = timeout;
    return launch;
}

// Polls every 20 ms because the process is a grandchild, which waitpid cannot wait for. Returns
// false if it still exists after the scaled time.
bool processGone(pid_t pid, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < CorvelTest::scaled(milliseconds)) {
        // Signal 0 delivers nothing and only tests whether the process can be signalled; once it
        // has gone, the call fails.
        if (::kill(pid, 0) != 0) {
            return true;
        }
        // A zombie waiting for its new parent counts as gone.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // In /proc the state letter follows the name in parentheses, so ") Z " marks a zombie. If
        // the process vanishes before the file is opened, the next round's kill notices it.
        if (stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ")) {
            return true;
        }
        QThread::msleep(20);
    }
    return false;
}

}  // namespace

class TestBoundedProcessRunner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void exitStatusAndBothStreams()
    {
        const auto output = CorvelBoundedProcessRunner::run(shell(QStringLiteral("printf out; printf err >&2; exit 3")));
        QVERIFY(output);
        QCOMPARE(output->exitCode, 3);
        QCOMPARE(output->stdoutData, QByteArray("out"));
        QCOMPARE(output->stderrData, QByteArray("err"));

        // Far more than a pipe holds, on both streams at once.
        const auto large = CorvelBoundedProcessRunner::run(
            shell(QStringLiteral("head -c 3000000 /dev/zero; head -c 2000000 /dev/zero >&2")));
        // The script fills stdout first and stderr second. A reader that emptied stderr before
        // touching stdout would wait forever, as the child would be stuck on a full pipe.
        QVERIFY(large);
        QCOMPARE(large->stdoutData.size(), 3000000);
        QCOMPARE(large->stderrData.size(), 2000000);
    }

    void signalsNeverReadAsSuccess_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("exitCode");
        // "$$" is the shell's own id, so the child itself dies by the signal. The expected code is
        // the negated signal number, -9 for SIGKILL, which cannot collide with ordinary exit codes
        // from 0 to 255.
        QTest::newRow("killed") << QStringLiteral("kill -KILL $$") << -SIGKILL;
        QTest::newRow("terminated") << QStringLiteral("kill -TERM $$") << -SIGTERM;
        QTest::newRow("segfault") << QStringLiteral("kill -SEGV $$") << -SIGSEGV;
        QTest::newRow("exit 0") << QStringLiteral("exit 0") << 0;
        QTest::newRow("exit 255") << QStringLiteral("exit 255") << 255;
    }
    void signalsNeverReadAsSuccess()
    {
        QFETCH(QString, script);
        QFETCH(int, exitCode);
        const auto output = CorvelBoundedProcessRunner::run(shell(script));
        QVERIFY(output);
        QCOMPARE(output->exitCode, exitCode);
    }

    void childRunsInItsOwnProcessGroup()
    {
        // Field 5 of the stat file is the process group. Splitting at blanks works because the
        // name "(sh)" contains none.
        const auto output = CorvelBoundedProcessRunner::run(shell(QStringLiteral("echo $$; cut -d' ' -f5 /proc/$$/stat")));
        QVERIFY(output);
        const QList<QByteArray> lines = output->stdoutData.trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        // A group id equal to the process id makes the child the group's leader. The next check
        // shows that the group is not the test's own, so signalling it does not hit the test.
        QCOMPARE(lines.at(1), lines.at(0));
        QVERIFY(lines.at(0).toInt() != ::getpgrp());
    }

    void timeOutKillsAChildThatIgnoresTerminate()
    {
        // The shell and its sleep both ignore SIGTERM; the group is killed a
        // second after the limit.
        QElapsedTimer timer;
        timer.start();
        const auto output = CorvelBoundedProcessRunner::run(
            shell(QStringLiteral("trap '' TERM; echo $$; sleep 60; echo never"), 1.5));
        const qint64 elapsed = timer.elapsed();
        QVERIFY(!output);
        QCOMPARE(output.error().kind(), Error::Kind::timedOut);
        // The limit of 1.5 is cut to whole seconds, not rounded, in the message.
        QCOMPARE(output.error().message(), QStringLiteral("sh did not finish within 1 seconds."));
        // The limit of 1.5 s plus one second of grace makes 2500 ms. The lower bound allows 100 ms
        // of tolerance and still proves that the grace was given.
        QVERIFY2(elapsed >= 2400 && elapsed < 5000, qPrintable(QString::number(elapsed)));
    }

    void timeOutMessage_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("message");
        QTest::newRow("30") << QStringLiteral("node") << 30.0 << QStringLiteral("node did not finish within 30 seconds.");
        QTest::newRow("2.5") << QStringLiteral("ruff") << 2.5 << QStringLiteral("ruff did not finish within 2 seconds.");
    }
    void timeOutMessage()
    {
        QFETCH(QString, executable);
        QFETCH(double, seconds);
        QFETCH(QString, message);
        QCOMPARE(Error::timedOut(executable, seconds).message(), message);
        // The converted error must carry the same text, so a user reads the same message by either
        // way.
        QCOMPARE(Error::timedOut(executable, seconds).toCorvelError().localizedDescription(), message);
    }

    void stopEscalatesToKillOnTheGroup()
    {
        // A child that ignores SIGTERM, with a grandchild (sleep) holding the pipes.
        auto cancellation = std::make_shared<CorvelProcessCancellation>();
        // "$!" is the id of the background sleep. The trap is set before the id is printed, so
        // once the id arrives, the shell is sure to ignore SIGTERM.
        Runner launch = shell(QStringLiteral("trap '' TERM; sleep 60 & echo $!; wait; wait"), 1800.0);
        launch.cancellation = cancellation;
        // Atomic because the output callback writes it while the stopper thread reads it; 0 means
        // that no id has arrived.
        std::atomic<qint64> grandchild{0};
        launch.onStandardOutput = [&grandchild](const QByteArray& all) { grandchild = all.trimmed().toLongLong(); };
        std::thread stopper([cancellation, &grandchild] {
            // Cancelling earlier could hit the shell before its trap is set, and it would then die
            // by SIGTERM, not SIGKILL.
            while (grandchild == 0) {
                QThread::msleep(10);
            }
            cancellation->cancel();
        });
        QElapsedTimer timer;
        timer.start();
        const auto output = CorvelBoundedProcessRunner::run(launch);
        stopper.join();
        QVERIFY(output);
        QCOMPARE(output->exitCode, -SIGKILL);
        QVERIFY2(timer.elapsed() < CorvelTest::scaled(5000), qPrintable(QString::number(timer.elapsed())));
        QVERIFY(cancellation->isCancelled());
        // The cancellation knows nothing of this process id; the sleep ends because the signal
        // goes to the whole group.
        QVERIFY(processGone(pid_t(grandchild.load()), 2000));
    }

    void stopEndsAnOrdinaryChild()
    {
        auto cancellation = std::make_shared<CorvelProcessCancellation>();
        // "exec" puts sleep in the shell's place, so one process receives SIGTERM and dies by it
        // without the step to SIGKILL.
        Runner launch = shell(QStringLiteral("echo started; exec sleep 60"), 1800.0);
        launch.cancellation = cancellation;
        // Cancels from within the output callback, so cancel() must not wait for anything the
        // callback itself holds up. The captured shared pointer keeps the object alive.
        launch.onStandardOutput = [cancellation](const QByteArray&) { cancellation->cancel(); };
        const auto output = CorvelBoundedProcessRunner::run(launch);
        QVERIFY(output);
        QCOMPARE(output->exitCode, -SIGTERM);
        QCOMPARE(output->stdoutData, QByteArray("started\n"));
    }

    void stopBeforeTheRunStartsNothing()
    {
        QTemporaryDir folder;
        auto cancellation = std::make_shared<CorvelProcessCancellation>();
        cancellation->cancel();
        Runner launch = shell(QStringLiteral("touch started"));
        // The script would create its file in this folder, so its absence shows that the child did
        // not run at all.
        launch.currentDirectoryURL = QUrl::fromLocalFile(folder.path());
        launch.cancellation = cancellation;
        const auto output = CorvelBoundedProcessRunner::run(launch);
        QVERIFY(!output);
        QCOMPARE(output.error().kind(), Error::Kind::cancelled);
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("started"))));
        // Stays cancelled: a second run with it does not start either.
        QCOMPARE(CorvelBoundedProcessRunner::run(launch).error().kind(), Error::Kind::cancelled);
    }

    void exitedChildWithAGrandchildHoldingThePipes()
    {
        // The child exits at once; its background sleep keeps stdout open.
        QElapsedTimer timer;
        timer.start();
        const auto output = CorvelBoundedProcessRunner::run(shell(QStringLiteral("sleep 60 & echo $!; echo done >&2")));
        QVERIFY(output);
        QCOMPARE(output->exitCode, 0);
        QCOMPARE(output->stderrData, QByteArray("done\n"));
        const qint64 elapsed = timer.elapsed();
        // After the child's exit the runner waits a limited time for the pipes to close. The bound
        // is that time plus two seconds, far below the 60 seconds of the sleep.
        QVERIFY2(elapsed < CorvelBoundedProcessRunner::kDrainMilliseconds + 2000, qPrintable(QString::number(elapsed)));
        // The leftover sleep, whose id was the only output, has to be ended as well.
        QVERIFY(processGone(pid_t(output->stdoutData.trimmed().toLongLong()), 2000));
    }

    void standardInputIsWrittenWhileOutputIsRead()
    {
        // More than the pipes hold in both directions: writing and reading
        // must go on at the same time.
        QByteArray input;
        // Numbered lines make each part of the input distinct, so a lost, repeated or swapped
        // block shows in the comparison; one repeated byte would hide a swap.
        for (int i = 0; input.size() < 4 * 1024 * 1024; ++i) {
            input.append(QByteArray::number(i)).append('\n');
        }
        Runner launch = shell(QStringLiteral("cat"));
        launch.standardInput = input;
        const auto output = CorvelBoundedProcessRunner::run(launch);
        QVERIFY(output);
        QCOMPARE(output->exitCode, 0);
        QCOMPARE(output->stdoutData, input);
    }

    void inputToAChildThatNeverReadsIsBoundedByTheLimit()
    {
        Runner launch = shell(QStringLiteral("exec sleep 60"), 1.0);
        // 8 MiB do not fit into the pipe, so the write stalls for good. The one-second limit has
        // to hold while input is still pending.
        launch.standardInput = QByteArray(8 * 1024 * 1024, 'x');
        QElapsedTimer timer;
        timer.start();
        const auto output = CorvelBoundedProcessRunner::run(launch);
        QVERIFY(!output);
        QCOMPARE(output.error().kind(), Error::Kind::timedOut);
        QVERIFY2(timer.elapsed() < CorvelTest::scaled(5000), qPrintable(QString::number(timer.elapsed())));
    }

    void inputRefusedByAnExitingChildIsAnInputError()
    {
        // The child closes its input and waits: the write fails, the child is ended.
        Runner launch = shell(QStringLiteral("exec 0<&-; sleep 60"));
        launch.standardInput = QByteArray(1024 * 1024, 'x');
        QElapsedTimer timer;
        timer.start();
        const auto output = CorvelBoundedProcessRunner::run(launch);
        QVERIFY(!output);
        QCOMPARE(output.error().kind(), Error::Kind::inputFailed);
        // Writing to a pipe without a reader also raises SIGPIPE, which ends a process by default.
        // Getting EPIPE as an error code means that the signal did not do so here.
        QCOMPARE(output.error().toCorvelError().code(), qint64(EPIPE));
        QVERIFY2(timer.elapsed() < CorvelTest::scaled(4000), qPrintable(QString::number(timer.elapsed())));
    }

    void withoutInputTheChildReadsNothing()
    {
        // cat meets the end of input at once and returns 0. If it had inherited an open terminal,
        // it would wait there until the limit.
        const auto output = CorvelBoundedProcessRunner::run(shell(QStringLiteral("cat; echo read=$?")));
        QVERIFY(output);
        QCOMPARE(output->stdoutData, QByteArray("read=0\n"));
    }

    void environmentIsTheScrubbedOneWithTheGivenEntries()
    {
        qputenv("CORVEL_RUNNER_PROBE", "inherited");
        CorvelProcessEnvironment::setEmbeddedInterpreterVariable(QStringLiteral("MPLBACKEND"), "Agg");
        // "${NAME-unset}" prints "unset" only for a variable that does not exist; one that is set
        // but empty would print nothing.
        const QString script = QStringLiteral("echo ${CORVEL_RUNNER_PROBE-unset} ${MPLBACKEND-unset}");

        const auto inherited = CorvelBoundedProcessRunner::run(shell(script));
        Runner overridden = shell(script);
        overridden.environment = {{QStringLiteral("CORVEL_RUNNER_PROBE"), QStringLiteral("given")}};
        const auto given = CorvelBoundedProcessRunner::run(overridden);
        // Both variables are removed before the checks, because a failed check returns early and
        // would leave them to later tests in this process.
        qunsetenv("CORVEL_RUNNER_PROBE");
        qunsetenv("MPLBACKEND");

        QVERIFY(inherited && given);
        // An ordinary variable passes to the child, while MPLBACKEND, registered for the embedded
        // interpreter, is held back. In the second run the given entry wins over the inherited
        // one.
        QCOMPARE(inherited->stdoutData, QByteArray("inherited unset\n"));
        QCOMPARE(given->stdoutData, QByteArray("given unset\n"));
    }

    void lastCallbackSeesTheWholeOutput()
    {
        QMutex lock;
        QList<QByteArray> seen;
        std::atomic<bool> offThisThread{true};
        const auto caller = std::this_thread::get_id();
        // The pauses split the output into several deliveries, so the callback should run at least
        // twice.
        Runner launch = shell(QStringLiteral("for i in 1 2 3; do echo line$i; sleep 0.05; done"));
        launch.onStandardOutput = [&](const QByteArray& all) {
            QMutexLocker locker(&lock);
            seen.append(all);
            // A single call on the caller's thread turns the flag false for good. The mutex above
            // guards the list for the same reason: the callbacks run on another thread.
            offThisThread = offThisThread && std::this_thread::get_id() != caller;
        };
        const auto output = CorvelBoundedProcessRunner::run(launch);
        QVERIFY(output);
        QVERIFY(seen.size() >= 2);
        // Each call receives the output collected so far, not just the new part, so the last one
        // has to equal the final result.
        QCOMPARE(seen.last(), output->stdoutData);
        QCOMPARE(output->stdoutData, QByteArray("line1\nline2\nline3\n"));
        QVERIFY(offThisThread);
    }

    void launchFailures_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<qint64>("code");
        QTest::newRow("missing program") << QStringLiteral("/nonexistent/tool") << QString()
                                         << CorvelError::kFileDomain << qint64(CorvelError::FileNoSuchFile);
        // The shell exists, so the error must stem from the working directory; it is reported with
        // the same code as a missing program.
        QTest::newRow("missing folder") << QStringLiteral("/bin/sh") << QStringLiteral("/nonexistent/folder")
                                        << CorvelError::kFileDomain << qint64(CorvelError::FileNoSuchFile);
        QTest::newRow("not executable") << QStringLiteral("plain.txt") << QString()
                                        << QStringLiteral("NSPOSIXErrorDomain") << qint64(EACCES);
    }
    void launchFailures()
    {
        QFETCH(QString, executable);
        QFETCH(QString, folder);
        QFETCH(QString, domain);
        QFETCH(qint64, code);
        QTemporaryDir temporary;
        QFile plain(temporary.filePath(QStringLiteral("plain.txt")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("echo hi\n");
        plain.close();
        Runner launch;
        // A name without a leading slash stands for the file made above. It was created without
        // execute permission, which gives EACCES.
        launch.executableURL = QUrl::fromLocalFile(executable.startsWith(u'/') ? executable : temporary.filePath(executable));
        launch.currentDirectoryURL = QUrl::fromLocalFile(folder.isEmpty() ? temporary.path() : folder);
        const auto output = CorvelBoundedProcessRunner::run(launch);
        QVERIFY(!output);
        // A failed launch is an error of its own kind, so it cannot be mistaken for a program that
        // ran and returned a code.
        QCOMPARE(output.error().kind(), Error::Kind::launchFailed);
        QCOMPARE(output.error().toCorvelError().domain(), domain);
        QCOMPARE(output.error().toCorvelError().code(), code);
    }
};

CORVEL_TEST_CLASS(TestBoundedProcessRunner)
#include "tst_process_runner.moc"
