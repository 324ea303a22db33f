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

// Starts a terminal session in `project`, types `line` and reads the two
// process ids the line prints as "<first>=<id>" and "<second>=<id>"
// (digits only in the shell's answers, never in the echo of what was
// typed); its id and the two, or none when they did not come.
struct ShellPids {
    QString sessionID;
    qint64 first = 0;
    qint64 second = 0;
};
std::optional<ShellPids> startShell(HelperClient& client, const QString& project, const QByteArray& line,
                                    const QString& first, const QString& second)
{
    const HelperReply session = client.post(QStringLiteral("v1/terminal/start"), {{QStringLiteral("projectPath"), project}});
    if (session.status != 200) {
        return std::nullopt;
    }
    TerminalReading terminal;
    terminal.sessionID = session.body.value(QStringLiteral("sessionID")).toString();
    const HelperReply written = client.post(QStringLiteral("v1/terminal/write"),
                                            {{QStringLiteral("sessionID"), terminal.sessionID}, {QStringLiteral("input"), base64(line)}});
    if (written.body.value(QStringLiteral("ok")) != QJsonValue(true)) {
        return std::nullopt;
    }
    const QRegularExpression pids(first + QStringLiteral("=(\\d+).*") + second + QStringLiteral("=(\\d+)"),
                                  QRegularExpression::DotMatchesEverythingOption);
    if (!terminal.readUntil(client, [&](const TerminalReading& t) { return pids.match(QString::fromUtf8(t.output)).hasMatch(); })) {
        return std::nullopt;
    }
    const QRegularExpressionMatch found = pids.match(QString::fromUtf8(terminal.output));
    return ShellPids{terminal.sessionID, found.captured(1).toLongLong(), found.captured(2).toLongLong()};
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

        // A shell that ignores the terminal's hang-up and waits for a command
        // that ignores it too: only the helper's own ending can end it.
        const auto shell = startShell(client, project.path(),
                                      "trap '' HUP; echo shell-pid=$$; sh -c 'echo busy-pid=$$; exec sleep 600'\n",
                                      QStringLiteral("shell-pid"), QStringLiteral("busy-pid"));
        QVERIFY(shell);
        const qint64 shellProcess = shell->first;
        const qint64 busyCommand = shell->second;

        QVERIFY(runPid > 1 && isAlive(runPid));
        QVERIFY(shellProcess > 1 && isAlive(shellProcess));
        helper.kill();
        const bool runGone = CorvelTest::waitFor([runPid] { return !isAlive(runPid); }, 10000);
        const bool shellGone = CorvelTest::waitFor([shellProcess] { return !isAlive(shellProcess); }, 10000);
        const bool commandGone = CorvelTest::waitFor([busyCommand] { return !isAlive(busyCommand); }, 10000);
        killIfAlive(runPid);
        killIfAlive(shellProcess);
        killIfAlive(busyCommand);
        QVERIFY(runGone);
        QVERIFY(shellGone);
        QVERIFY(commandGone);  // it ignored the hang-up too: what is left of the session is killed
    }

    // A terminal session ends as a closed terminal ends it, however the
    // helper ends it: SIGHUP to every process of the session (so a job in
    // the background goes too, not only the shell and its foreground child),
    // SIGKILL to whatever ignored it.
    void terminalJobsGoWithTheSession_data()
    {
        QTest::addColumn<QString>("ending");  // "killed", "terminated" or "closed"
        QTest::addColumn<QString>("job");
        const QString background = QStringLiteral("sleep 88888 &");
        const QString ignoring = QStringLiteral("(trap '' HUP; exec sleep 88889) &");
        for (const char* ending : {"killed", "terminated", "closed"}) {
            QTest::addRow("%s helper, a background job", ending) << QString::fromLatin1(ending) << background;
            QTest::addRow("%s helper, a background job ignoring SIGHUP", ending) << QString::fromLatin1(ending) << ignoring;
        }
    }
    void terminalJobsGoWithTheSession()
    {
        QFETCH(QString, ending);
        QFETCH(QString, job);
        QTemporaryDir project;
        HelperProgram helper(QStringLiteral("jobs"));
        QVERIFY2(helper.start(), qPrintable(helper.log()));
        HelperClient client(helper.socketPath());
        const auto shell = startShell(client, project.path(), (job + QStringLiteral(" echo job-pid=$!; echo shell-pid=$$\n")).toUtf8(),
                                      QStringLiteral("job-pid"), QStringLiteral("shell-pid"));
        QVERIFY(shell);
        const qint64 jobProcess = shell->first;
        const qint64 shellProcess = shell->second;
        QVERIFY(jobProcess > 1 && isAlive(jobProcess));

        if (ending == QLatin1String("killed")) {
            helper.kill();
        } else if (ending == QLatin1String("terminated")) {
            QCOMPARE(::kill(static_cast<pid_t>(helper.processId()), SIGTERM), 0);
            QCOMPARE(helper.waitForExit(), std::optional<int>(0));
        } else {
            QCOMPARE(client.post(QStringLiteral("v1/terminal/close"), {{QStringLiteral("sessionID"), shell->sessionID}}).status, 200);
        }
        const bool jobGone = CorvelTest::waitFor([jobProcess] { return !isAlive(jobProcess); }, 10000);
        const bool shellGone = CorvelTest::waitFor([shellProcess] { return !isAlive(shellProcess); }, 10000);
        killIfAlive(jobProcess);
        killIfAlive(shellProcess);
        QVERIFY(jobGone);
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
    // folder of the user's, whatever the umask, and the helper keeps the
    // user's umask for what it starts.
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
        // The helper (and so what it starts) has the user's umask, not the log's.
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        QVERIFY(status.open(QIODevice::ReadOnly));
        const QByteArray fields = status.readAll();
        static const QRegularExpression umaskField(QStringLiteral("\\nUmask:\\s*(\\d+)\\n"));
        QCOMPARE(umaskField.match(QString::fromLatin1(fields)).captured(1), QStringLiteral("0022"));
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
