// End to end: the real helper runs the toolchain's laid-out debugpy for a
// project with its own virtual environment; a conditional breakpoint stops
// in util.py, called from main.py.
#include "CorvelTest.h"
#include "DebuggerTestSupport.h"

#include <QProcess>
#include <QTest>

#include <signal.h>

using namespace Qt::StringLiterals;

namespace {

// Milliseconds, used as the upper bound of each polling wait below. The QTRY macros return as soon
// as their condition holds, so only a failing run takes this long.
constexpr int kDebugpyWait = 30000;

// Replaces the whole file, since WriteOnly truncates. A short write counts as failure, so a
// half-written script can't pass as a valid fixture.
bool writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Yields an empty string when the file can't be opened. A caller that parses a number from it then
// gets 0.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

}  // namespace

// Each test drives its own CorvelDebugSessionModel over the one helper client that initTestCase
// starts. Two of the tests share the scripts in m_project and the breakpoint set by start(); the
// exception test builds a separate project and sets no breakpoint.
class TestDebugSessionDebugpy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        m_packages = QStringLiteral(CORVEL_TOOLCHAIN_PYTHON);
        // QSKIP here skips the whole class, not just this function.
        if (!QFileInfo(m_packages + u"/debugpy/adapter"_s).isDir()) {
            QSKIP("The toolchain has no debugpy (scripts/setup installs python3-debugpy).");
        }
        // Laid out as a copy: the adapter's own frames keep "/debugpy/" when resolved.
        QVERIFY(!QFileInfo(m_packages + u"/debugpy"_s).isSymLink());
        QVERIFY(!QFileInfo(m_packages + u"/debugpy/_vendored/pydevd/pydevd.py"_s).isSymLink());
        QVERIFY(m_project.isValid());
        QProcess venv;
        venv.start(u"python3"_s, {u"-m"_s, u"venv"_s, u"--without-pip"_s, m_project.filePath(u".venv"_s)});
        // Also false when python3 could not be started, so the exit code is read only after a
        // process has really finished.
        QVERIFY(venv.waitForFinished(CorvelTest::scaled(60000)));
        QCOMPARE(venv.exitCode(), 0);
        // The pid is written before the loop, so pid.txt is already there when the breakpoint in
        // twice() is hit. Its relative path needs the program to run with the project as working
        // directory.
        QVERIFY(writeFile(m_project.filePath(u"main.py"_s),
                          "import os\n"
                          "from util import twice\n"
                          "open('pid.txt', 'w').write(str(os.getpid()))\n"
                          "total = 0\n"
                          "for n in range(40, 44):\n"
                          "    total += twice(n)\n"
                          "print('total', total)\n"));
        QVERIFY(writeFile(m_project.filePath(u"util.py"_s),
                          "def twice(x):\n"
                          "    y = x * 2\n"
                          "    return y\n"));
        m_helper = std::make_unique<DebugHelper>(u"debugpy"_s);
        QVERIFY2(m_helper->start(), qPrintable(m_helper->program.log()));
    }
    void cleanupTestCase() { m_helper.reset(); }

    void conditionalBreakpointEvaluationAndExit()
    {
        CorvelDebugSessionModel model(m_helper->client.get());
        QList<std::optional<CorvelDebugLocation>> locations;
        model.onLocationChange = [&](const std::optional<CorvelDebugLocation>& location) { locations.append(location); };
        const auto started = QCoro::waitFor(start(model));
        // error() is read only when the start failed; a successful result holds no error to
        // describe.
        QVERIFY2(started, qPrintable(started ? QString() : started.error().description()));
        // Nine characters cover "Paused", a space, the middle dot and a space. What follows them
        // is left unchecked.
        QTRY_COMPARE_WITH_TIMEOUT(model.statusMessage().left(9), u"Paused \u00B7 "_s, kDebugpyWait);
        // Variables can arrive after the status has changed, so they get a wait of their own.
        QTRY_VERIFY_WITH_TIMEOUT(!model.variables().isEmpty(), kDebugpyWait);

        // Innermost first: twice() in util.py at the breakpoint, then the module.
        QVERIFY(model.frames().size() >= 2);
        QCOMPARE(model.frames()[0].name, u"twice"_s);
        QCOMPARE(model.frames()[0].sourcePath, std::optional<QString>(m_project.filePath(u"util.py"_s)));
        QCOMPARE(model.frames()[0].line, 2);
        QCOMPARE(model.frames()[1].sourcePath, std::optional<QString>(m_project.filePath(u"main.py"_s)));
        QCOMPARE(locations.last(), (CorvelDebugLocation{QUrl::fromLocalFile(m_project.filePath(u"util.py"_s)), 2}));
        bool sawX = false;
        for (const CorvelDebugVariable& variable : model.variables()) {
            if (variable.name == u"x"_s) {
                QCOMPARE(variable.value, u"42"_s);  // the condition held only here
                sawX = true;
            }
        }
        // Without this flag, a variable list lacking x would pass the loop with nothing compared.
        QVERIFY(sawX);

        model.evaluate(u"x * 2"_s);
        // The console echoes the expression after "> " and then prints its value: x is 42 in the
        // stopped frame, hence 84.
        QTRY_VERIFY_WITH_TIMEOUT(model.consoleOutput().contains(u"> x * 2\n84\n"_s), kDebugpyWait);

        // One call is left, with x = 43. The condition is false for it, so the program runs to its
        // end without a second stop.
        model.sendExecutionRequest(u"continue"_s, {{"threadId"_L1, *model.stoppedThreadID()}});
        QTRY_COMPARE_WITH_TIMEOUT(model.statusMessage(), u"Process finished with exit code 0"_s, kDebugpyWait);
        // twice() returns 80, 82, 84 and 86 for 40 to 43, which add up to 332. Stopping and
        // evaluating must not change that sum.
        QVERIFY(model.consoleOutput().contains(u"total 332"_s));
        // The adapter's own report never reaches the console.
        QVERIFY(!model.consoleOutput().contains(u"ptvsd"_s));
        // The last stack stays to be looked at.
        QVERIFY(model.hasVisualSession());
        QVERIFY(!model.frames().isEmpty());
    }

    // Stop while paused, or the window (and its model) going away: the
    // program does not outlive either.
    void endingWhilePausedLeavesNoProcess_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("stop") << false;
        QTest::newRow("window closed") << true;
    }
    void endingWhilePausedLeavesNoProcess()
    {
        QFETCH(bool, destroy);
        // Both rows use the same project folder. A pid left by the earlier row would name a
        // process that has already ended.
        QFile::remove(m_project.filePath(u"pid.txt"_s));
        // Held by pointer so that the "window closed" row can destroy the model in the middle of
        // the session.
        auto model = std::make_unique<CorvelDebugSessionModel>(m_helper->client.get());
        QVERIFY(QCoro::waitFor(start(*model)));
        QTRY_VERIFY_WITH_TIMEOUT(!model->frames().isEmpty(), kDebugpyWait);
        const qint64 program = readText(m_project.filePath(u"pid.txt"_s)).toLongLong();
        // A missing or empty pid.txt parses as 0, and 1 is the init process; neither can be the
        // debugged program.
        QVERIFY(program > 1 && isAlive(program));
        if (destroy) {
            // No stop() comes first: destroying the model has to be enough to end the program.
            model.reset();
        } else {
            QCoro::waitFor(model->stop());
            QCOMPARE(model->statusMessage(), u"Debugger stopped"_s);
        }
        // Polled, because the process may take a moment to disappear after the session has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!isAlive(program), kDebugpyWait);
    }

    void uncaughtExceptionStopsAndTheTracebackStartsInTheProject()
    {
        QTemporaryDir project;
        QVERIFY(writeFile(project.filePath(u"main.py"_s), "def fail():\n    return 1 / 0\n\nfail()\n"));
        CorvelDebugSessionModel model(m_helper->client.get());
        // The empty last argument means no breakpoints, so the pause awaited below comes from the
        // exception.
        const auto started = QCoro::waitFor(model.start(
            QUrl::fromLocalFile(project.path()), QUrl::fromLocalFile(project.path()),
            QUrl::fromLocalFile(project.filePath(u"main.py"_s)), {}, {}, std::nullopt, m_packages, {}));
        QVERIFY(started);
        QTRY_VERIFY_WITH_TIMEOUT(model.sessionState().kind == CorvelDebugSessionState::Kind::paused, kDebugpyWait);
        // The inspection has ended (its variables loaded): no console line of
        // it can land inside the traceback that follows.
        QTRY_VERIFY_WITH_TIMEOUT(!model.frames().isEmpty() && model.pendingResponseCount() == 0, kDebugpyWait);
        QCOMPARE(model.frames()[0].name, u"fail"_s);
        // Resuming lets the ZeroDivisionError leave main.py, and Python then prints the traceback
        // and exits.
        model.sendExecutionRequest(u"continue"_s, {{"threadId"_L1, *model.stoppedThreadID()}});
        QTRY_COMPARE_WITH_TIMEOUT(int(model.sessionState().kind), int(CorvelDebugSessionState::Kind::finished), kDebugpyWait);
        QTRY_VERIFY_WITH_TIMEOUT(model.consoleOutput().contains(u"ZeroDivisionError"_s), kDebugpyWait);
        // The traceback as the console shows it: the project's frame right after the header.
        const QString shown = model.displayConsoleOutput();
        const qsizetype header = shown.indexOf(u"Traceback (most recent call last):\n"_s);
        QVERIFY2(header >= 0, qPrintable(shown));
        // Section 0 is the header line itself, so section 1 is the line directly below it.
        const QString next = shown.mid(header).section(u'\n', 1, 1);
        // The canonical path is used because the temporary directory may be reached through a
        // symbolic link.
        QVERIFY2(next.startsWith(u"  File \""_s + QDir(project.path()).canonicalPath()), qPrintable(shown));
    }

private:
    // Hands back the task of model.start() for the shared project. The model is taken by reference
    // and must outlive that task; the callers wait for it with QCoro::waitFor.
    QCoro::Task<CorvelDebugSessionModel::Result<void>> start(CorvelDebugSessionModel& model)
    {
        CorvelBookmark breakpoint;
        breakpoint.relativePath = u"util.py"_s;
        breakpoint.line = 2;
        breakpoint.kind = CorvelBookmark::Kind::breakpoint;
        breakpoint.condition = u"x == 42"_s;
        const QUrl project = QUrl::fromLocalFile(m_project.path());
        return model.start(project, project, QUrl::fromLocalFile(m_project.filePath(u"main.py"_s)), {}, {},
                           std::nullopt, m_packages, {breakpoint});
    }

    QString m_packages;
    QTemporaryDir m_project;
    std::unique_ptr<DebugHelper> m_helper;
};

CORVEL_TEST_CLASS(TestDebugSessionDebugpy)
#include "tst_debug_session_debugpy.moc"
