// The command line of the real `corvel` and `corvel-app`, started without a
// display while a Corvel runs: help, version and usage errors are answered
// by the process itself, and what opens still reaches the running Corvel.
#include "CorvelTest.h"

#include "ShellTestSupport.h"

#include "CorvelCommandLine.h"
#include "CorvelSingleInstance.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>


namespace {

// These tests start the real programs as child processes and check the exit status, output and
// error text, which run() collects in a Finished. In two of the three tests a RecordingInstance
// listens inside the test process, in place of the running Corvel, and keeps the requests that
// arrive. An empty request list shows that the child answered by itself; one request shows that it
// handed its arguments over. The instance has to listen before the child starts, and the test's
// event loop has to turn while the child runs.
struct Finished {
    // Stays -1 when the process did not end normally in time, which no expected status in these
    // tests equals.
    int status = -1;
    QString out;
    QString err;
};

// No display of any kind: a process that made a window would fail.
QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only the child's copy of the environment loses these names; the test process keeps its own.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

// Starts a program and waits for its end. An empty working directory leaves the child in the
// test's own. On a timeout or a crash the untouched Finished comes back, so the caller's check of
// the status fails.
Finished run(const QString& program, const QStringList& arguments, const QString& workingDirectory = {})
{
    QProcess process;
    process.setProcessEnvironment(withoutDisplay());
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    // The instance answers on this thread's event loop while the process runs.
    QSignalSpy ended(&process, &QProcess::finished);
    // The full path beside the test's own executable makes sure the programs built with it are
    // started, not installed ones found through PATH.
    process.start(QCoreApplication::applicationDirPath() + u'/' + program, arguments);
    Finished finished;
    // A program that cannot be started emits no finished signal, so it also ends here, after the
    // whole wait.
    if (!ended.wait(CorvelTest::scaled(30000)) || process.exitStatus() != QProcess::NormalExit)
        return finished;
    finished.status = process.exitCode();
    finished.out = QString::fromUtf8(process.readAllStandardOutput());
    finished.err = QString::fromUtf8(process.readAllStandardError());
    return finished;
}

}  // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answeredByTheProcessItself_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        const QString version = CorvelCommandLine::versionText() + u'\n';
        // Only the first line of the help; the test compares it as a beginning, while version and
        // error texts have to match whole.
        const QString usage = QStringLiteral("Usage: corvel [options] [file|folder|link…]\n");
        const QString tryHelp = QStringLiteral("\nTry “corvel --help” for more information.\n");
        for (const QString& program : {QStringLiteral("corvel"), QStringLiteral("corvel-app")}) {
            // Puts the program before the row's name, as in "corvel-app --help", so that the same
            // case has a distinct row for each program.
            const auto row = [&](const char* name) -> QTestData& { return QTest::addRow("%s %s", qPrintable(program), name); };
            row("--version") << program << QStringList{QStringLiteral("--version")} << 0 << version << QString();
            row("-v") << program << QStringList{QStringLiteral("-v")} << 0 << version << QString();
            // With a folder too: nothing is opened.
            row("--version folder") << program << QStringList{QStringLiteral("--version"), QStringLiteral(".")} << 0
                                    << version << QString();
            row("--help") << program << QStringList{QStringLiteral("--help")} << 0 << usage << QString();
            row("-h") << program << QStringList{QStringLiteral("-h")} << 0 << usage << QString();
            // Usage errors end with status 2, print nothing to standard output and add the hint
            // about --help to the message. The "." would be a folder to open if the bad option did
            // not stop everything.
            row("unknown option") << program << QStringList{QStringLiteral("--bogus"), QStringLiteral(".")} << 2
                                  << QString() << QStringLiteral("corvel: Unknown option 'bogus'.") + tryHelp;
            row("missing value") << program << QStringList{QStringLiteral("--intent")} << 2 << QString()
                                 << QStringLiteral("corvel: Missing value after '--intent'.") + tryHelp;
            row("project without intent")
                << program << QStringList{QStringLiteral("--project"), QStringLiteral("demo")} << 2 << QString()
                << QStringLiteral("corvel: --project and --file-name go with --intent.") + tryHelp;
            row("intent with a folder") << program
                                        << QStringList{QStringLiteral("--intent"), QStringLiteral("Open Python Project"),
                                                       QStringLiteral("demo")}
                                        << 2 << QString()
                                        << QStringLiteral("corvel: --intent opens no files or folders: “demo”.") + tryHelp;
            row("list with more") << program << QStringList{QStringLiteral("--list-projects"), QStringLiteral(".")} << 2
                                  << QString() << QStringLiteral("corvel: --list-projects takes nothing else.") + tryHelp;
        }
    }

    // Printed and ended without a display and without a word to the
    // running Corvel.
    void answeredByTheProcessItself()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        RecordingInstance instance;
        // Without a listening instance the count of zero requests below would prove nothing.
        QVERIFY(instance.listen());
        const Finished finished = run(program, arguments);
        QCOMPARE(finished.status, status);
        if (status == 0 && out.startsWith(QStringLiteral("Usage:")))
            QVERIFY2(finished.out.startsWith(out), qPrintable(finished.out));
        else
            QCOMPARE(finished.out, out);
        QCOMPARE(finished.err, err);
        // Checked after the child has ended, so a request sent at any time during its run would
        // have been counted.
        QCOMPARE(instance.requests.size(), 0);
    }

    // The help names every option a user types, and none of Qt's own.
    void helpListsTheOptions()
    {
        const Finished help = run(QStringLiteral("corvel"), {QStringLiteral("--help")});
        QCOMPARE(help.status, 0);
        // The option is also the failure message, so a failing run names the one that is absent
        // from the help.
        for (const char* option : {"--intent <title>", "--project <id or name>", "--file-name <name>", "--list-projects",
                                   "-v, --version", "-h, --help"})
            QVERIFY2(help.out.contains(QString::fromLatin1(option)), option);
        for (const char* hidden : {"platform", "session", "webEngineArgs", "help-all"})
            QVERIFY2(!help.out.contains(QString::fromLatin1(hidden)), hidden);
    }

    // Qt's own options and the web views' arguments are not ours: they
    // neither fail the start nor become paths; `--` lets a name begin with a dash.
    void foreignOptionsAndDashedNamesStillHandOver()
    {
        RecordingInstance instance;
        QVERIFY(instance.listen());
        QTemporaryDir dir;
        const QString folder = makeFolder(dir.filePath(QStringLiteral("demo")));
        // Of these ten arguments three are to arrive. "-platform xcb" and "-session 1a2b" go with
        // their values, "demo" and the link stay, and "-notes.py" counts as a name because it
        // follows "--". "--webEngineArgs" and what comes after it are dropped even behind the
        // "--".
        const Finished finished =
            run(QStringLiteral("corvel"),
                {QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("-session"), QStringLiteral("1a2b"),
                 QStringLiteral("demo"), QStringLiteral("corvel://settings"), QStringLiteral("--"),
                 QStringLiteral("-notes.py"), QStringLiteral("--webEngineArgs"), QStringLiteral("--no-sandbox")},
                dir.path());
        QVERIFY2(finished.status == 0, qPrintable(finished.err));
        QCOMPARE(finished.err, QString());
        QCOMPARE(instance.requests.size(), 1);
        // Relative names are resolved against the child's working directory, not the test's. The
        // file "-notes.py" does not exist, so its expected path is the folder's canonical path
        // with the name appended.
        QCOMPARE(handedArguments(instance.requests.first()),
                 (QStringList{folder, QStringLiteral("corvel://settings"), QFileInfo(dir.path()).canonicalFilePath() +
                                                                               QStringLiteral("/-notes.py")}));
    }
};

CORVEL_TEST_CLASS(TestCommandLine)
#include "tst_command_line.moc"
