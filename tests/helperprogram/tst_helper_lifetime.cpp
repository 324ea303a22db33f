// What a helper leaves behind: nothing of its children when it is killed, a
// socket folder it checks rather than changes, and a log only its user reads.
#include "CorvelHelperServer.h"
#include "CorvelTest.h"
#include "HelperProgramFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

int modeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// Ends what a failed check would otherwise leave running.
void killIfAlive(qint64 pid)
{
    if (pid > 1 && isAlive(pid)) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
}

}  // namespace

class TestHelperLifetime : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void childrenGoWithAKilledHelper()
    {
        QTemporaryDir project;
        HelperProgram helper(QStringLiteral("killed"));
        QVERIFY2(helper.start(), qPrintable(helper.log()));
        HelperClient client(helper.socketPath());

        const HelperReply started = client.post(QStringLiteral("v1/python/run/start"),
                                                {{QStringLiteral("code"), QStringLiteral("import os, time\n"
                                                                                         "print(os.getpid(), flush=True)\n"
                                                                                         "time.sleep(600)\n")},
                                                 {QStringLiteral("projectPath"), project.path()},
                                                 {QStringLiteral("customInterpreterPath"), kPython},
                                                 {QStringLiteral("requestID"), QStringLiteral("KILLED-RUN")}});
        QCOMPARE(started.status, 200);
        RunReading run;
        run.runID = started.body.value(QStringLiteral("runID")).toString();
        QVERIFY(run.readUntil(client, [](const RunReading& r) { return r.stdoutBytes.endsWith('\n'); }));
        const qint64 runPid = run.stdoutBytes.trimmed().toLongLong();

        const HelperReply session = client.post(QStringLiteral("v1/terminal/start"), {{QStringLiteral("projectPath"), project.path()}});
        QCOMPARE(session.status, 200);
        TerminalReading terminal;
        terminal.sessionID = session.body.value(QStringLiteral("sessionID")).toString();
        // A shell that ignores the terminal's hang-up and waits for a command
        // that ignores it too: only the helper's own ending can end it.
        QCOMPARE(client.post(QStringLiteral("v1/terminal/write"),
                             {{QStringLiteral("sessionID"), terminal.sessionID},
                              {QStringLiteral("input"), base64("trap '' HUP; echo shell-pid=$$; sh -c 'echo busy-pid=$$; exec sleep 600'\n")}})
                     .body.value(QStringLiteral("ok")),
                 QJsonValue(true));
        // Digits only in the shell's answers, never in the echo of what was typed.
        static const QRegularExpression pids(QStringLiteral("shell-pid=(\\d+).*busy-pid=(\\d+)"),
                                             QRegularExpression::DotMatchesEverythingOption);
        QVERIFY(terminal.readUntil(client, [](const TerminalReading& t) { return pids.match(QString::fromUtf8(t.output)).hasMatch(); }));
        const QRegularExpressionMatch found = pids.match(QString::fromUtf8(terminal.output));
        const qint64 shellProcess = found.captured(1).toLongLong();
        const qint64 busyCommand = found.captured(2).toLongLong();

        QVERIFY(runPid > 1 && isAlive(runPid));
        QVERIFY(shellProcess > 1 && isAlive(shellProcess));
        helper.kill();
        const bool runGone = CorvelTest::waitFor([runPid] { return !isAlive(runPid); }, 10000);
        const bool shellGone = CorvelTest::waitFor([shellProcess] { return !isAlive(shellProcess); }, 10000);
        killIfAlive(runPid);
        killIfAlive(shellProcess);
        killIfAlive(busyCommand);  // the shell's own child is the shell's to end
        QVERIFY(runGone);
        QVERIFY(shellGone);
    }

    // The default socket folder is checked as a --socket folder is.
    void defaultSocketFolder_data()
    {
        QTest::addColumn<int>("mode");  // -1: the folder is missing
        QTest::addColumn<bool>("serves");
        QTest::newRow("missing, made private") << -1 << true;
        QTest::newRow("private") << 0700 << true;
        QTest::newRow("readable by others") << 0755 << false;
        QTest::newRow("group may enter") << 0710 << false;
    }
    void defaultSocketFolder()
    {
        QFETCH(int, mode);
        QFETCH(bool, serves);
        QTemporaryDir runtime(CorvelTest::sandboxRoot() + QStringLiteral("/runtime/default-XXXXXX"));
        QVERIFY(runtime.isValid());
        const QString folder = runtime.filePath(QStringLiteral("corvel"));
        if (mode >= 0) {
            QVERIFY(QDir().mkdir(folder));
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), static_cast<mode_t>(mode)), 0);
        }
        HelperProgram helper(QStringLiteral("unused"));
        helper.useDefaultSocket(runtime.path());
        QCOMPARE(helper.socketPath(), folder + QStringLiteral("/helper.sock"));
        if (serves) {
            QVERIFY2(helper.start(), qPrintable(helper.log()));
            QCOMPARE(modeOf(folder), 0700);
            HelperClient client(helper.socketPath());
            QCOMPARE(client.call(QStringLiteral("GET"), QStringLiteral("/v1/status")).status, 200);
            return;
        }
        QVERIFY(!helper.start());
        QCOMPARE(helper.waitForExit(), std::optional<int>(1));
        QVERIFY2(helper.log().contains(QStringLiteral("The socket folder %1 cannot be used: other users can reach it (mode %2); it must be 0700.")
                                           .arg(folder, QString::number(mode, 8).rightJustified(4, u'0'))),
                 qPrintable(helper.log()));
        QCOMPARE(modeOf(folder), mode);  // refused, never changed
        QVERIFY(!QFileInfo::exists(helper.socketPath()));
    }

    // The session start script: the helper's log is a 0600 file in a 0700
    // folder of the user's, whatever the umask.
    void startScriptKeepsTheLogPrivate_data()
    {
        QTest::addColumn<bool>("runtimeDir");  // XDG_RUNTIME_DIR set
        QTest::addColumn<bool>("stateHome");  // XDG_STATE_HOME set
        QTest::addColumn<bool>("oldOpenLog");  // a log readable by others is already there
        QTest::addColumn<QString>("logFolder");  // relative to the row's root
        QTest::newRow("runtime folder") << true << true << false << "runtime/corvel";
        QTest::newRow("state home") << false << true << false << "state/corvel";
        QTest::newRow("home") << false << false << false << "home/.local/state/corvel";
        QTest::newRow("open log of an older start") << false << true << true << "state/corvel";
    }
    void startScriptKeepsTheLogPrivate()
    {
        QFETCH(bool, runtimeDir);
        QFETCH(bool, stateHome);
        QFETCH(bool, oldOpenLog);
        QFETCH(QString, logFolder);
        QTemporaryDir root(CorvelTest::sandboxRoot() + QStringLiteral("/runtime/start-XXXXXX"));
        QVERIFY(root.isValid());
        for (const char* sub : {"runtime", "state", "home"}) {
            QVERIFY(QDir(root.path()).mkdir(QLatin1String(sub)));
        }
        QCOMPARE(::chmod(QFile::encodeName(root.filePath(QStringLiteral("runtime"))).constData(), 0700), 0);
        const QString folder = root.filePath(logFolder);
        const QString log = folder + QStringLiteral("/helper.log");
        if (oldOpenLog) {
            QVERIFY(QDir().mkpath(folder));
            QFile old(log);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an older start\n");
            old.close();
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
            QCOMPARE(::chmod(QFile::encodeName(log).constData(), 0644), 0);
        }

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("CORVEL_LOG_STDERR"), QStringLiteral("1"));
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.remove(QStringLiteral("XDG_STATE_HOME"));
        if (runtimeDir) {
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
        }
        if (stateHome) {
            environment.insert(QStringLiteral("XDG_STATE_HOME"), root.filePath(QStringLiteral("state")));
        }
        const QString socket = root.filePath(QStringLiteral("socket/helper.sock"));
        QProcess script;
        script.setProcessEnvironment(environment);
        script.setProcessChannelMode(QProcess::ForwardedChannels);
        const mode_t umask = ::umask(022);  // what a login session usually has
        script.start(QStringLiteral(CORVEL_HELPER_START_SCRIPT),
                     {QStringLiteral(CORVEL_HELPER_PROGRAM), QStringLiteral("--socket"), socket});
        const bool finished = script.waitForFinished(CorvelTest::scaled(20000));
        ::umask(umask);
        QVERIFY(finished);
        QCOMPARE(script.exitCode(), 0);
        QVERIFY(CorvelTest::waitFor([&] { return CorvelHelperServer::isAnswering(socket); }, 10000));

        HelperClient client(socket);
        const qint64 pid = client.call(QStringLiteral("GET"), QStringLiteral("/v1/helper/technical-status"))
                               .body.value(QStringLiteral("processIdentifier"))
                               .toInteger();
        QVERIFY(pid > 1);
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        const bool ended = CorvelTest::waitFor([pid] { return !isAlive(pid); }, 10000);
        killIfAlive(pid);
        QVERIFY(ended);

        QCOMPARE(modeOf(folder), 0700);
        QCOMPARE(modeOf(log), 0600);
        QFile written(log);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray text = written.readAll();
        QVERIFY2(text.contains("Listening on " + QFile::encodeName(socket)), text.constData());
        QCOMPARE(text.startsWith("an older start\n"), oldOpenLog);  // appended to, never replaced
    }
};

CORVEL_TEST_CLASS(TestHelperLifetime)
#include "tst_helper_lifetime.moc"
