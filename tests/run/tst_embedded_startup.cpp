// The interpreter's start-up: the search path it plans, the environment it
// sets (and keeps from child processes), and the interpreter it leaves.
#include "CorvelTest.h"

#include "CorvelBundle.h"
#include "CorvelEmbeddedStartupPlan.h"
#include "CorvelLogCapture.h"
#include "CorvelProcessEnvironment.h"
#include "CorvelProjectStore.h"
#include "RunTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <Python.h>

#include <atomic>
#include <pwd.h>
#include <thread>
#include <unistd.h>

namespace {

// A failed check returns from this helper only; the calling test is marked as failed but runs on.
void makeFolder(const QString& path)
{
    QVERIFY(QDir().mkpath(path));
}

// Writes a small shell script at the path, creating its parent folders first, because opening a
// file for writing does not create them.
void makeExecutable(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    // Adds the owner's execute bit to whatever permissions the new file was given, so its read and
    // write bits stay as they were.
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// Keeps the order and any duplicates of the entries, so a test can also check how often a message
// was logged.
QStringList messagesOf(const QList<KoLogEntry>& entries)
{
    QStringList out;
    for (const KoLogEntry& entry : entries) {
        out.append(entry.message);
    }
    return out;
}

}  // namespace

// The tests share one process and so one interpreter, which can't be started afresh for each. The
// planning tests need only temporary folders, the tests of the running interpreter go through
// RunTestSupport, and the last two build a runner of their own that was never started.
class TestEmbeddedStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before the first test. Tests that read the process environment directly,
    // without asking for the interpreter themselves, rely on the start having happened here.
    void initTestCase()
    {
        RunTestSupport::ensureInterpreter();
    }

    void planWithEveryFolder()
    {
        QTemporaryDir bundle;
        QTemporaryDir outside;
        const QString prefix = bundle.filePath(QStringLiteral("python-stdlib"));
        makeFolder(prefix + QStringLiteral("/lib/python3.11/lib-dynload"));
        makeExecutable(prefix + QStringLiteral("/bin/python3.11"));
        makeFolder(bundle.filePath(QStringLiteral("site-packages")));
        CorvelEmbeddedPythonFolders folders;
        // This folder is named but never created, unlike the project and user folders below, and
        // the plan is still expected to list it: its place in the search path does not depend on
        // it existing.
        folders.toolchainPythonPackages = outside.filePath(QStringLiteral("toolchain"));
        folders.projectPackageFolder = outside.filePath(QStringLiteral("project"));
        folders.userSitePackages = outside.filePath(QStringLiteral("user"));
        makeFolder(folders.projectPackageFolder);
        makeFolder(folders.userSitePackages);

        CorvelLogCapture log;
        const auto plan = CorvelEmbeddedStartupPlan::make(bundle.path(), folders);
        // Ends the test if there is no plan, since the lines below dereference it.
        QVERIFY(plan);
        QCOMPARE(plan->pythonHome, prefix);
        // The order matters as much as the content, because Python takes a module from the first
        // folder that has it: the standard library comes first, then its dynamic modules, the
        // toolchain, the bundled packages and last the user's own.
        QCOMPARE(plan->searchPath,
                 QStringList({prefix + QStringLiteral("/lib/python3.11"), prefix + QStringLiteral("/lib/python3.11/lib-dynload"),
                              folders.toolchainPythonPackages, bundle.filePath(QStringLiteral("site-packages")),
                              folders.userSitePackages}));
        // The project's folder joins sys.path later, never PYTHONPATH.
        QCOMPARE(plan->projectPackageFolder, folders.projectPackageFolder);
        QCOMPARE(plan->executablePath, prefix + QStringLiteral("/bin/python3.11"));
        QVERIFY(plan->executableExists);
        QVERIFY(log.messages(kolog_level::error).isEmpty());
    }

    // With only the standard library present a plan is still made. Missing dynamic modules and
    // bundled packages are logged as errors, yet do not stop it.
    void planWithoutOptionalFolders()
    {
        QTemporaryDir bundle;
        makeFolder(bundle.filePath(QStringLiteral("python-stdlib/lib/python3.11")));
        CorvelEmbeddedPythonFolders folders;
        // A project folder that is set but does not exist must come back empty in the plan, not as
        // a dead path.
        folders.projectPackageFolder = bundle.filePath(QStringLiteral("no-such-project"));

        CorvelLogCapture log;
        const auto plan = CorvelEmbeddedStartupPlan::make(bundle.path(), folders);
        QVERIFY(plan);
        QCOMPARE(plan->searchPath, QStringList{bundle.filePath(QStringLiteral("python-stdlib/lib/python3.11"))});
        QVERIFY(plan->projectPackageFolder.isEmpty());
        QVERIFY(!plan->executableExists);
        // The whole list is compared, so the absent project folder and executable must add no
        // error of their own here.
        QCOMPARE(log.messages(kolog_level::error), QStringList({QStringLiteral("Bundled Python dynamic modules are missing"),
                                                                QStringLiteral("Bundled Python site-packages are missing")}));
        QVERIFY(log.messages(kolog_level::debug).isEmpty());
    }

    // The standard library is the one folder a plan can't do without. The single error also shows
    // that planning stops there: the bundle lacks the dynamic modules and site-packages too, but
    // neither is reported.
    void planWithoutStandardLibrary()
    {
        QTemporaryDir bundle;
        CorvelLogCapture log;
        QVERIFY(!CorvelEmbeddedStartupPlan::make(bundle.path(), {}));
        QCOMPARE(log.messages(kolog_level::error), QStringList{QStringLiteral("Bundled Python standard library is missing")});
    }

    void startUpLog()
    {
        // The start ran once, earlier, so its messages come from the record kept then; a log
        // capture opened now would be too late to see them.
        const RunTestSupport::StartRecord& start = RunTestSupport::ensureInterpreter();
        const QStringList messages = messagesOf(start.log);
        const QString stdlib = CorvelBundle::resourceDirectory() + QStringLiteral("/python-stdlib/lib/python3.11");
        // The match is on the whole message, so an extra folder, such as the project's, would make
        // it fail.
        QVERIFY(messages.contains(QStringLiteral("PYTHONPATH: ") + stdlib + u':' + stdlib + QStringLiteral("/lib-dynload:")
                                  + CorvelBundle::resourceDirectory() + QStringLiteral("/site-packages:")
                                  + start.folders.userSitePackages));
        QVERIFY(messages.contains(QStringLiteral("Python Version: 3.11")));
        QVERIFY(messages.contains(QStringLiteral("Python Encoding: UTF-8")));
        QVERIFY(messages.contains(QStringLiteral("✓ REPL session initialized")));
        QVERIFY(messages.contains(QStringLiteral("✓ Project site-packages added to sys.path: ")
                                  + start.folders.projectPackageFolder));
        QVERIFY(!messages.contains(QStringLiteral("Bundled Python executable is missing: ")
                                   + CorvelBundle::resourceDirectory() + QStringLiteral("/python-stdlib/bin/python3.11")));
        // The packages a beginner imports first are there and loaded at launch.
        for (const char* name : {"numpy", "pandas", "matplotlib", "requests"}) {
            // The version needs at least two numeric parts: "numpy 1.26.4 available" after the
            // tick matches, "numpy 2 available" does not. Exactly one match per package is
            // allowed, so a package reported twice fails as well.
            const QRegularExpression loaded(QStringLiteral("^✓ %1 \\d+(\\.\\d+)+ available$").arg(QLatin1String(name)));
            QVERIFY2(messages.filter(loaded).size() == 1, name);
        }
        QCOMPARE(messages.filter(QStringLiteral("Some packages failed to load")), QStringList{});
    }

    // A run asked for while they load begins once they are in: it changes
    // the import path their imports read (the start-up log above shows the
    // real requests, not the module the run put first on the path).
    void aRunAtTheStartWaitsForThePackages()
    {
        QCOMPARE(RunTestSupport::ensureInterpreter().loadedAtFirstRun, QStringLiteral("numpy pandas matplotlib requests\n"));
    }

    // A beginner's script finds them in a run, with the non-interactive
    // plotting backend.
    void beginnersPackagesImportInARun()
    {
        const RunTestSupport::Run run = RunTestSupport::run(QStringLiteral(
            "import numpy, pandas, matplotlib, requests\n"
            "import matplotlib.pyplot as plt\n"
            "plt.plot([1, 2, 3])\n"
            "print(numpy.arange(3).sum(), pandas.Series([1, 2]).sum(), matplotlib.get_backend(), requests.__name__)\n"));
        // Checked first because the output below is read through the result.
        QVERIFY(run.result);
        // Even a warning printed during the imports would fail here.
        QCOMPARE(run.result->standardError, QString());
        // Both sums are 3: arange(3) gives 0 + 1 + 2, and the series 1 + 2.
        QCOMPARE(run.result->standardOutput, QStringLiteral("3 3 agg requests\n"));
    }

    void environmentOfTheProcess()
    {
        QCOMPARE(qEnvironmentVariable("PYTHONHOME"), CorvelBundle::resourceDirectory() + QStringLiteral("/python-stdlib"));
        QCOMPARE(qEnvironmentVariable("PYTHONIOENCODING"), QStringLiteral("utf-8"));
        QCOMPARE(qEnvironmentVariable("PYTHONUTF8"), QStringLiteral("1"));
        QCOMPARE(qEnvironmentVariable("MPLBACKEND"), QStringLiteral("Agg"));
        // Asks the interpreter itself, since a variable can be set in the process without the
        // running interpreter having taken it in.
        QCOMPARE(RunTestSupport::captured(QStringLiteral("import sys\nprint(sys.flags.utf8_mode, sys.prefix)")).trimmed(),
                 QStringLiteral("1 ") + CorvelBundle::resourceDirectory() + QStringLiteral("/python-stdlib"));
    }

    // Code changing os.environ on a thread of its own (numpy's import, at
    // the start, does) while the main thread reads the environment through
    // Qt: each change may move the table of variables, and a read must never
    // find it half moved or freed.
    void environmentChangedOnAnotherThread()
    {
        RunTestSupport::ensureInterpreter();
        const QByteArray home = qgetenv("HOME");
        QVERIFY(!home.isEmpty());
        std::atomic<bool> done = false;
        std::thread writer([&done] {
            // Python does not know a thread made by std::thread, so it must register and take the
            // GIL before running code, and release it on the same thread. The main thread must not
            // hold the GIL meanwhile: the loop below never gives it up, so this call would wait
            // for ever.
            const PyGILState_STATE state = PyGILState_Ensure();
            // Each name lives for 32 passes: pass 0 sets number 0, and pass 32 sets number 32 and
            // removes number 0. The table thus keeps gaining and losing entries. The None default
            // covers the first 32 passes, whose names to remove were not set yet.
            PyRun_SimpleString("import os\n"
                               "for i in range(150000):\n"
                               "    os.environ[f'CORVEL_CHANGING_{i % 64}'] = 'x' * (i % 9)\n"
                               "    os.environ.pop(f'CORVEL_CHANGING_{(i + 32) % 64}', None)\n");
            PyGILState_Release(state);
            done = true;
        });
        // Mismatches are counted, not checked in the loop, because a failed check returns from the
        // test at once, and destroying a std::thread that has not been joined ends the whole
        // program.
        qint64 wrong = 0;
        while (!done) {
            if (qgetenv("HOME") != home) {
                ++wrong;
            }
        }
        writer.join();
        QCOMPARE(wrong, 0);
    }

    // What os.environ and os.putenv change reaches the process (and so its
    // children), and what they refuse they refuse as CPython does.
    void environmentWritesReachTheProcess()
    {
        // Each refused call adds one entry, in the order of the tuple: empty name, name with an
        // equals sign, null byte in the name, null byte in the value, and a name that is no
        // string. A call that was accepted would leave the list one short and fail the comparison.
        const QString refused = RunTestSupport::captured(QStringLiteral(
            "import os\n"
            "os.environ['CORVEL_WRITTEN'] = 'caf\\u00e9'\n"
            "os.putenv(b'CORVEL_WRITTEN_BYTES', b'bytes')\n"
            "os.environ['CORVEL_REMOVED'] = 'soon gone'\n"
            "del os.environ['CORVEL_REMOVED']\n"
            "out = []\n"
            "for name, value in (('', 'x'), ('A=B', 'x'), ('A\\0B', 'x'), ('CORVEL_NUL', 'a\\0b'), (1, 'x')):\n"
            "    try:\n"
            "        os.putenv(name, value)\n"
            "    except (OSError, ValueError, TypeError) as error:\n"
            "        out.append(type(error).__name__ + ': ' + str(error))\n"
            "print('|'.join(out))\n"));
        QCOMPARE(qEnvironmentVariable("CORVEL_WRITTEN"), QStringLiteral("caf\u00e9"));
        QCOMPARE(qgetenv("CORVEL_WRITTEN_BYTES"), QByteArray("bytes"));
        QVERIFY(!qEnvironmentVariableIsSet("CORVEL_REMOVED"));
        // The refused value must not arrive cut off at its null byte, as "a".
        QVERIFY(!qEnvironmentVariableIsSet("CORVEL_NUL"));
        QCOMPARE(refused.trimmed().split(u'|'),
                 QStringList({QStringLiteral("OSError: [Errno 22] Invalid argument"),
                              QStringLiteral("ValueError: illegal environment variable name"),
                              QStringLiteral("ValueError: embedded null byte"),
                              QStringLiteral("ValueError: embedded null byte"),
                              QStringLiteral("TypeError: expected str, bytes or os.PathLike object, not int")}));
        // The environment belongs to the whole process, so these are removed before later tests
        // run.
        qunsetenv("CORVEL_WRITTEN");
        qunsetenv("CORVEL_WRITTEN_BYTES");
    }

    // A child process sees the environment the application was started with.
    void childProcessesGetTheScrubbedEnvironment()
    {
        QProcess child;
        // Without an environment of its own the child would inherit this process's, including the
        // PYTHONHOME set for the embedded interpreter.
        child.setProcessEnvironment(CorvelProcessEnvironment::scrubbed());
        child.start(QStringLiteral("/usr/bin/env"), {});
        QVERIFY(child.waitForFinished(CorvelTest::scaled(10000)));
        const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n');
        QVERIFY(!lines.filter(QRegularExpression(QStringLiteral("^PYTHONHOME="))).size());
        QVERIFY(!lines.filter(QRegularExpression(QStringLiteral("^PYTHONPATH="))).size());
        // These three values differ from the utf-8, 1 and Agg this process now has, so the child
        // must get the earlier values back, not just lose the variables.
        QVERIFY(lines.contains(QStringLiteral("PYTHONIOENCODING=latin-1")));
        QVERIFY(lines.contains(QStringLiteral("PYTHONUTF8=0")));
        QVERIFY(lines.contains(QStringLiteral("MPLBACKEND=TkAgg")));
        QVERIFY(lines.contains(QStringLiteral("HOME=") + qEnvironmentVariable("HOME")));
    }

    void interpreterSetUp()
    {
        const RunTestSupport::StartRecord& start = RunTestSupport::ensureInterpreter();
        // Each print gives one line, compared in order below. The three paths go in through a
        // single arg call, so a percent sign in one of them is not taken for a placeholder. The
        // index calls raise an error if a folder is not on sys.path at all; otherwise the
        // project's folder must lie between the standard library and the user's packages.
        const QString out = RunTestSupport::captured(QStringLiteral(
            "import os, sys\n"
            "print(sys.executable)\n"
            "print(sys._base_executable)\n"
            "print(os.getlogin())\n"
            "print(os.environ.get('CORVEL_PTH_RAN', 'no .pth ran'))\n"
            "import corvel_project_module\n"
            "print(corvel_project_module.VALUE)\n"
            "print(sys.path.index(%1) < sys.path.index(%2) < sys.path.index(%3))\n"
            // Python's main thread is the application's (whose id is the process's).
            "import threading\n"
            "print(threading.main_thread().native_id == os.getpid())\n")
            .arg(QStringLiteral("'") + CorvelBundle::resourceDirectory() + QStringLiteral("/python-stdlib/lib/python3.11'"),
                 QStringLiteral("'") + start.folders.projectPackageFolder + u'\'',
                 QStringLiteral("'") + start.folders.userSitePackages + u'\''));
        const QString executable = CorvelBundle::resourceDirectory() + QStringLiteral("/python-stdlib/bin/python3.11");
        // The empty last entry comes from the newline after the final print.
        QCOMPARE(out.split(u'\n'), QStringList({executable, executable, QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name),
                                                QStringLiteral("no .pth ran"), QStringLiteral("project"),
                                                QStringLiteral("True"), QStringLiteral("True"), QString()}));
    }

    // Start-up happens once per process; a second call changes nothing.
    void startsOnce()
    {
        CorvelLogCapture log;
        // The empty folders passed here must not matter, as the call is turned away with one error
        // and the existing session stays.
        CRVTExe::shared().startInterpreter({});
        QCOMPARE(log.messages(kolog_level::error),
                 QStringList{QStringLiteral("[Run] The embedded interpreter is already running")});
        QVERIFY(CRVTExe::shared().hasSession());
    }

    void runnerWithoutSession()
    {
        // A session belongs to its runner: this new one has none, although the interpreter is
        // already running in the process.
        CRVTExe runner;
        CorvelReplRequest request;
        request.code = QStringLiteral("print(1)");
        // Blocks until the coroutine has finished, so the request and runner on the stack outlive
        // it.
        const auto result = QCoro::waitFor(runner.repl_execute(request));
        QVERIFY(!result);
        QCOMPARE(result.error().kind(), CorvelEmbeddedRunError::Kind::sessionNotInitialized);
        QCOMPARE(toCorvelError(result.error()),
                 CorvelError(QStringLiteral("REPL"), 1, QStringLiteral("REPL session not initialized")));
    }

    // A project's Run without an interpreter (its start was skipped at
    // launch) ends in that error, never in an empty success.
    void scriptRunWithoutSession()
    {
        CRVTExe runner;
        CorvelProjectStore store;
        // The case depends on a new project choosing the embedded interpreter, so that default is
        // checked before the run.
        QCOMPARE(store.project.interpreterMode, CorvelInterpreterMode::embedded);
        CorvelScriptRunRequest request;
        request.code = QStringLiteral("print(1)");
        request.scriptName = QStringLiteral("main.py");
        request.projectStore = &store;
        const auto result = QCoro::waitFor(runner.crvt_execute_script(request));
        QVERIFY(!result);
        // The same error that runnerWithoutSession gets after conversion, here delivered by the
        // script run itself.
        QCOMPARE(result.error(), CorvelError(QStringLiteral("REPL"), 1, QStringLiteral("REPL session not initialized")));
    }
};

CORVEL_TEST_CLASS(TestEmbeddedStartup)
#include "tst_embedded_startup.moc"
