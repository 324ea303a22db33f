// The visual debugger from the workspace, end to end: Debug in a project
// window's model runs the toolchain's debugpy in the real helper, stops at a
// conditional breakpoint in util.py, and the debug surface shows the stack,
// the variables and the console; "p", "continue" and the last stack after
// the end. The end-to-end suite takes the pictures of the real window's
// paused (compact and wide) and ended debugger.
#include "CorvelTest.h"

#include "CorvelExecutionActivity.h"
#include "DebugViewTestSupport.h"

#include "CorvelBundledToolchain.h"
#include "CorvelDebugSurface.h"
#include "CorvelDebugViews.h"
#include "CorvelElidedLabel.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelTerminalController.h"
#include "CorvelThemeManager.h"
#include "CorvelVisualDebuggerBody.h"
#include "CorvelWorkspaceDebugTerminals.h"
#include "CorvelWorkspaceDebugger.h"
#include "CorvelWorkspaceToolbar.h"
#include "HelperProgramFixture.h"
#include "CorvelIconButton.h"
#include "CorvelProcessTree.h"
#include "WorkspaceTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

// Milliseconds given to each step that needs debugpy, the helper or the debugged program to
// answer. The QTRY macros poll and go on as soon as the condition holds, so the full 30 seconds
// pass only when a step fails.
constexpr int kDebugpyWait = 30000;

}  // namespace

// Drives the visual debugger through the workspace model and checks the session, the debug surface
// and the toolbar against each other. One helper process and one client are started for the whole
// class and shared by the tests that debug for real; the fallback test brings its own client with
// no helper behind it. Each test installs a session factory first, then makes its model, marks the
// helper available, sets breakpoints, opens main.py and starts. Results that come from another
// process are awaited with QTRY macros, while plain QCOMPARE and QVERIFY mark what must already
// hold at that moment.
class TestVisualDebuggerSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A skip here skips the tests of the class, the pdb fallback included. The helper must be
    // running before the client is made, because the client is given the socket path of that
    // helper.
    void initTestCase()
    {
        CorvelThemeManager::applyDarkAppearance();
        if (!QFileInfo(QStringLiteral(CORVEL_TOOLCHAIN_PYTHON "/debugpy/adapter")).isDir()) {
            QSKIP("The toolchain has no debugpy (scripts/setup installs python3-debugpy).");
        }
        m_helper = std::make_unique<HelperProgram>(QStringLiteral("debugview"));
        QVERIFY2(m_helper->start(), qPrintable(m_helper->log()));
        m_client = std::make_unique<CorvelExternalHelperClient>(m_helper->socketPath());
    }
    void cleanupTestCase()
    {
        // The client goes before the helper whose socket it was given.
        m_client.reset();
        m_helper.reset();
    }

    // The numbers follow from main.py: n runs over 40, 41, 42 and 43, and the condition lets the
    // calls with 40 and 41 pass, so the program stops once, in the third call. There x * 2 is 84,
    // and the finished program prints 2 * (40 + 41 + 42 + 43) = 332. Changing the range, the
    // condition or the function changes these expectations too.
    void debugStopsShowsAndFinishes()
    {
        WorkspaceFixture fixture;
        CorvelWorkspaceSubsystems& installed = CorvelWorkspaceSubsystems::installed();
        CorvelWorkspaceDebugTerminals::install();
        CorvelExternalHelperClient* client = m_client.get();
        // The factory captures the bare client pointer, which stays valid because m_client lives
        // until cleanupTestCase, longer than the model and its session in this function.
        installed.debugSession = [client](CorvelNativeWorkspaceModel&) {
            return std::make_unique<CorvelWorkspaceDebugger>(client);
        };
        fixture.write(QStringLiteral("main.py"), "from util import twice\n"
                                                  "total = 0\n"
                                                  "for n in range(40, 44):\n"
                                                  "    total += twice(n)\n"
                                                  "print('total', total)\n");
        fixture.write(QStringLiteral("util.py"), "def twice(x):\n"
                                                  "    y = x * 2\n"
                                                  "    return y\n");
        // A real virtual environment in the project, made before the model, gives the session an
        // interpreter whose path can be told from the system's python3. Leaving out pip makes it
        // quicker to create, and the program imports nothing but util.py.
        QProcess venv;
        venv.start(QStringLiteral("python3"),
                   {QStringLiteral("-m"), QStringLiteral("venv"), QStringLiteral("--without-pip"), fixture.path(QStringLiteral(".venv"))});
        QVERIFY(venv.waitForFinished(CorvelTest::scaled(60000)));
        QCOMPARE(venv.exitCode(), 0);
        const auto model = fixture.makeModel();
        CorvelDebugSessionModel* session = CorvelWorkspaceDebugger::sessionOf(*model);
        QVERIFY(session);
        // The test sets this state by hand; the helper itself was started in initTestCase.
        model->updateHelper([](CorvelWorkspaceHelperState& state) { state.helperAvailable = true; });
        const QUrl util = fixture.url(QStringLiteral("util.py"));
        model->marks().toggleBreakpoint(util, 2);
        // first() is the breakpoint just toggled, as it is the only one. Without the condition the
        // program would stop in the first call already, with x at 40.
        model->marks().setBreakpointCondition(model->marks().breakpoints().first(), QStringLiteral("x == 42"));
        model->openFile(fixture.url(QStringLiteral("main.py")));
        QTRY_VERIFY(model->documents().selectedFileURL);

        // The dock gives the surface any width, however narrow.
        auto frame = std::make_unique<CorvelDebugSurface>(*model, DebugViewTest::ink());
        CorvelDebugSurface* surface = frame.get();
        // An empty widget serves as the ordinary body, so that the visual body has something to
        // take turns with.
        surface->setBody(new QWidget);
        CorvelDebugViews::addVisualBody(*surface, *model);
        frame->resize(1100, 360);
        frame->show();
        QVERIFY(CorvelTest::waitForWindowExposed(frame.get()));
        auto* body = qobject_cast<CorvelVisualDebuggerBody*>(surface->visualBody());
        QVERIFY(body);
        // The visual body is added but stays hidden until there is a session to show.
        QVERIFY(!body->isVisible());

        model->debugging().start();
        // Compared without waiting: start() must put this line up before it returns, so the user
        // sees a reaction before debugpy answers.
        QCOMPARE(model->terminals().terminalOutput(CorvelResultsSurface::debug), QStringLiteral("Starting visual debugger…\n"));
        QTRY_VERIFY_WITH_TIMEOUT(
            model->terminals().terminalOutput(CorvelResultsSurface::debug).startsWith(QStringLiteral("Visual debugger · main.py\n")),
            kDebugpyWait);
        // It says which interpreter the program runs with.
        QVERIFY(session->pythonExecutable().endsWith(QStringLiteral("/.venv/bin/python")));
        // The whole text is compared, so the starting line must have been replaced by the header
        // and not merely followed by it. No event loop runs between the end of the wait above and
        // this read, so nothing can be added in between.
        QCOMPARE(model->terminals().terminalOutput(CorvelResultsSurface::debug),
                 QStringLiteral("Visual debugger · main.py\n") + model->activity().interpreterLine(session->pythonExecutable()));
        QTRY_COMPARE_WITH_TIMEOUT(session->statusMessage(), QStringLiteral("Paused · breakpoint"), kDebugpyWait);
        // The variables are awaited apart from the status, since the status can say paused before
        // they have been fetched.
        QTRY_VERIFY_WITH_TIMEOUT(!session->variables().isEmpty(), kDebugpyWait);
        // The visual body took the terminal's place; the pdb buttons went.
        QTRY_VERIFY(body->isVisible());
        QVERIFY(!surface->callStackButton()->isVisible());
        QCOMPARE(model->debugging().state().location, (std::optional<CorvelDebugLocation>(CorvelDebugLocation{util, 2})));
        // main.py was the file opened; the stop itself brought util.py to the front.
        QCOMPARE(model->documents().selectedFileURL, std::optional<QUrl>(util));
        QCOMPARE(surface->statusLabel()->text(), QStringLiteral("Paused · breakpoint"));
        QCOMPARE(body->callStackHeader()->text(), QStringLiteral("Call Stack"));
        QCOMPARE(body->framesModel()->frames().first().name, QStringLiteral("twice"));
        QCOMPARE(body->framesModel()->index(0).data(CorvelDebugFramesModel::LocationRole).toString(),
                 QStringLiteral("util.py:2"));
        // The labels and rows are compared with the session's own lists instead of fixed counts,
        // so the check is that the view agrees with the session, however many frames or variables
        // debugpy reports.
        QCOMPARE(body->callStackCount()->text(), QString::number(session->frames().size()));
        QCOMPARE(body->variablesModel()->rowCount(), session->variables().size());

        // The console shows the expression without the pdb-style "p" in front, then its value: 42
        // * 2 = 84. The newline after 84 keeps a longer number from matching.
        model->debugging().sendCommand(QStringLiteral("p x * 2"));
        QTRY_VERIFY_WITH_TIMEOUT(body->console()->toPlainText().contains(QStringLiteral("> x * 2\n84\n")), kDebugpyWait);
        // Narrow and wide again while the program is paused: the layout has to switch in both
        // directions without a new session.
        frame->resize(420, 420);
        QTRY_VERIFY(surface->isCompact());
        frame->resize(1100, 360);
        QTRY_VERIFY(!surface->isCompact());

        // Reads the session's variables anew at each call, so the same check can be polled both
        // for x appearing and for x going away.
        const auto showsX = [&] {
            return std::any_of(session->variables().begin(), session->variables().end(),
                               [](const CorvelDebugVariable& variable) { return variable.name == u"x"; });
        };
        QVERIFY(showsX());
        // The outer frame picked: selected, the editor goes there.
        QVERIFY(session->frames().size() >= 2);
        // Frames are counted from the innermost, so 0 is twice() and 1 is the module code that
        // called it. The selected id changes at once, while the editor location and the variables
        // follow later and are therefore awaited.
        body->pickFrame(1);
        QCOMPARE(session->selectedFrameID(), std::optional<qint64>(session->frames().at(1).id));
        QTRY_COMPARE(model->debugging().state().location->url, fixture.url(QStringLiteral("main.py")));
        // The module frame's variables: no local x there.
        QTRY_VERIFY_WITH_TIMEOUT(!showsX(), kDebugpyWait);
        body->pickFrame(0);
        // The innermost frame's variables again before the program goes on.
        QTRY_VERIFY_WITH_TIMEOUT(showsX(), kDebugpyWait);
        QTRY_COMPARE(model->debugging().state().location->url, util);

        model->debugging().sendCommand(QStringLiteral("continue"));
        QTRY_COMPARE_WITH_TIMEOUT(session->statusMessage(), QStringLiteral("Process finished with exit code 0"),
                                  kDebugpyWait);
        // The stack and the variables stay on show after the end, and the headers say that they
        // are the last ones. The console text is awaited because the program's output may arrive
        // after the exit status.
        QTRY_COMPARE(body->callStackHeader()->text(), QStringLiteral("Last Call Stack"));
        QCOMPARE(body->variablesHeader()->text(), QStringLiteral("Last Variables"));
        QTRY_VERIFY(body->console()->toPlainText().contains(QStringLiteral("total 332")));
        // A pick after the end changes nothing.
        const auto selected = session->selectedFrameID();
        body->pickFrame(1);
        QCOMPARE(session->selectedFrameID(), selected);
    }

    // A session that ends by itself, however it ends, leaves nothing running:
    // the Debug surface is idle, no adapter is left below the helper, the
    // toolbar offers Run again and Debug is not greyed.
    void sessionThatEndsFreesRun_data()
    {
        QTest::addColumn<QByteArray>("script");
        // Above 0 is the line that gets a breakpoint; 0 means that the program runs through
        // without a stop; -1 means that it stops although no breakpoint is set.
        QTest::addColumn<int>("breakpointLine");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("breakpoint then continue") << QByteArray("x = 1\nprint('x', x)\n") << 2 << 0;
        QTest::newRow("no breakpoint") << QByteArray("print('done')\n") << 0 << 0;
        // The uncaught exception pauses first ("uncaught" filter), then ends.
        QTest::newRow("uncaught exception") << QByteArray("raise ValueError('boom')\n") << -1 << 1;
    }
    // Each row goes from start to exit without a debug surface, only with the model and a toolbar.
    // The toolbar exists before the start, so its Run button must change to Stop and back by
    // following the model.
    void sessionThatEndsFreesRun()
    {
        QFETCH(QByteArray, script);
        QFETCH(int, breakpointLine);
        QFETCH(int, exitCode);
        WorkspaceFixture fixture;
        CorvelWorkspaceDebugTerminals::install();
        CorvelExternalHelperClient* client = m_client.get();
        CorvelWorkspaceSubsystems::installed().debugSession = [client](CorvelNativeWorkspaceModel&) {
            return std::make_unique<CorvelWorkspaceDebugger>(client);
        };
        fixture.write(QStringLiteral("main.py"), script);
        const auto model = fixture.makeModel();
        CorvelDebugSessionModel* session = CorvelWorkspaceDebugger::sessionOf(*model);
        QVERIFY(session);
        model->updateHelper([](CorvelWorkspaceHelperState& state) { state.helperAvailable = true; });
        const QUrl main = fixture.url(QStringLiteral("main.py"));
        if (breakpointLine > 0) {
            model->marks().toggleBreakpoint(main, breakpointLine);
        }
        model->openFile(main);
        QTRY_VERIFY(model->documents().selectedFileURL);
        CorvelWorkspaceToolbar toolbar(*model, DebugViewTest::ink());

        model->debugging().start();
        QTRY_VERIFY_WITH_TIMEOUT(
            model->terminals().terminalOutput(CorvelResultsSurface::debug).startsWith(QStringLiteral("Visual debugger · main.py\n")),
            kDebugpyWait);
        QVERIFY(model->activity().hasActiveExecution());
        QTRY_COMPARE(toolbar.runButton()->accessibleName(), QStringLiteral("Stop active execution"));
        // Not the same test as for setting the breakpoint: the row with -1 sets none but still
        // pauses and has to be continued. The state is compared and not the status message,
        // because the rows pause for different reasons.
        if (breakpointLine != 0) {
            QTRY_COMPARE_WITH_TIMEOUT(session->state(), CorvelWorkspaceDebugSession::State::paused,
                                      kDebugpyWait);
            model->debugging().sendCommand(QStringLiteral("continue"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(session->statusMessage(),
                                  QStringLiteral("Process finished with exit code %1").arg(exitCode), kDebugpyWait);
        // Looks for processes started under the helper whose command line names debugpy. The list
        // is made afresh at each poll, because the adapter may outlive the exit message for a
        // moment.
        const auto adapters = [&] {
            return CorvelProcessTree::processesBelow(m_helper->processId(), [](const QByteArray& line) {
                return line.contains("debugpy");
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(adapters().isEmpty(), kDebugpyWait);
        // Continue pressed the moment the program stopped: the inspection of
        // that stop ends quietly instead of asking a program that moved on.
        QVERIFY2(!session->consoleOutput().contains(QStringLiteral("Could not")), qPrintable(session->consoleOutput()));
        // The model must be idle by now without further waiting; the toolbar's label may follow a
        // little later and is polled.
        QVERIFY(!model->terminals().state().state(CorvelResultsSurface::debug).isRunning);
        QVERIFY(!model->activity().hasActiveExecution());
        QTRY_COMPARE(toolbar.runButton()->accessibleName(), QStringLiteral("Run active configuration"));
        QVERIFY(toolbar.runButton()->isEnabled());
        QVERIFY(toolbar.debugButton()->isEnabled());
    }

    // A program that reads its standard input runs where the user can type:
    // two lines typed in the debug surface's input reach its two input()
    // calls, with a breakpoint between them, and are echoed in the console.
    void programReadsTypedInput()
    {
        WorkspaceFixture fixture;
        CorvelWorkspaceDebugTerminals::install();
        CorvelExternalHelperClient* client = m_client.get();
        CorvelWorkspaceSubsystems::installed().debugSession = [client](CorvelNativeWorkspaceModel&) {
            return std::make_unique<CorvelWorkspaceDebugger>(client);
        };
        fixture.write(QStringLiteral("main.py"), "first = input('first? ')\n"
                                                  "second = input('second? ')\n"
                                                  "print('got', first, second)\n");
        const auto model = fixture.makeModel();
        // The cast holds because the factory above makes exactly this type. A null session stays
        // null through it, so the check below still catches one.
        auto* session = static_cast<CorvelWorkspaceDebugger*>(CorvelWorkspaceDebugger::sessionOf(*model));
        QVERIFY(session);
        model->updateHelper([](CorvelWorkspaceHelperState& state) { state.helperAvailable = true; });
        const QUrl main = fixture.url(QStringLiteral("main.py"));
        // The breakpoint is on the second input() line, so reaching it proves that the first call
        // has returned with the typed line.
        model->marks().toggleBreakpoint(main, 2);
        model->openFile(main);
        QTRY_VERIFY(model->documents().selectedFileURL);
        auto frame = std::make_unique<CorvelDebugSurface>(*model, DebugViewTest::ink());
        frame->setBody(new QWidget);
        CorvelDebugViews::addVisualBody(*frame, *model);
        frame->resize(1100, 360);
        frame->show();
        auto* body = qobject_cast<CorvelVisualDebuggerBody*>(frame->visualBody());
        QVERIFY(body);

        model->debugging().start();
        // Typing starts once the prompt is shown, which tells that the program has reached input()
        // and is waiting.
        QTRY_VERIFY_WITH_TIMEOUT(body->console()->toPlainText().contains(QStringLiteral("first? ")), kDebugpyWait);
        QVERIFY(session->programTerminal());
        QTRY_VERIFY(body->programInput()->isVisible() && body->programInput()->isEnabled());
        QTest::keyClicks(body->programInput(), QStringLiteral("one"));
        QTest::keyClick(body->programInput(), Qt::Key_Return);
        // Return sends the line and empties the field at once, so the next line starts from
        // nothing.
        QVERIFY(body->programInput()->text().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(session->statusMessage(), QStringLiteral("Paused · breakpoint"), kDebugpyWait);
        model->debugging().sendCommand(QStringLiteral("continue"));
        QTRY_VERIFY_WITH_TIMEOUT(body->console()->toPlainText().contains(QStringLiteral("second? ")), kDebugpyWait);
        QTest::keyClicks(body->programInput(), QStringLiteral("two"));
        QTest::keyClick(body->programInput(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(session->statusMessage(), QStringLiteral("Process finished with exit code 0"),
                                  kDebugpyWait);
        QTRY_VERIFY(body->console()->toPlainText().contains(QStringLiteral("got one two")));
        // Taken after the program's last print, so both exchanges are complete. "first? one\n"
        // matches only if the typed text stands directly behind its prompt and ends the line, as
        // it would in a terminal.
        const QString console = body->console()->toPlainText();
        QVERIFY2(console.contains(QStringLiteral("first? one\n")) && console.contains(QStringLiteral("second? two\n")),
                 qPrintable(console));
        // input() on a closed standard input raises EOFError, whose name would show up in the
        // console.
        QVERIFY(!console.contains(QStringLiteral("EOF")));
        // The program's terminal went with it.
        QVERIFY(!session->programTerminal());
        QTRY_VERIFY(!body->programInput()->isEnabled());
    }

    // A visual start the helper cannot serve hands over to pdb with the
    // failure's sentence; conditions in the target add their sentence, those
    // of another file do not.
    void failedStartFallsBackToPdb_data()
    {
        QTest::addColumn<QString>("conditionIn");
        // Whether the extra sentence about unsupported conditions is expected: yes for a condition
        // in main.py, the file being debugged, and no for one in util.py.
        QTest::addColumn<bool>("sentence");
        QTest::newRow("condition in the target") << "main.py" << true;
        QTest::newRow("condition in another file") << "util.py" << false;
    }
    void failedStartFallsBackToPdb()
    {
        QFETCH(QString, conditionIn);
        QFETCH(bool, sentence);
        // An empty directory of the test's own, so the socket path below names nothing and the
        // connection is bound to fail.
        QTemporaryDir nowhere;
        WorkspaceFixture fixture;
        CorvelWorkspaceDebugTerminals::install();
        // The factory shares ownership of this client, unlike in the other tests, where the client
        // belongs to the class. The client therefore lives as long as the factory does, even after
        // this function has returned.
        auto client = std::make_shared<CorvelExternalHelperClient>(nowhere.filePath(QStringLiteral("no-helper.sock")));
        CorvelWorkspaceSubsystems::installed().debugSession = [client](CorvelNativeWorkspaceModel&) {
            return std::make_unique<CorvelWorkspaceDebugger>(client.get());
        };
        fixture.write(QStringLiteral("main.py"), "print(1)\n");
        fixture.write(QStringLiteral("util.py"), "x = 1\n");
        const auto model = fixture.makeModel();
        // The state claims a helper although none listens, so Debug first tries the visual start
        // and then has to recover from its failure.
        model->updateHelper([](CorvelWorkspaceHelperState& state) { state.helperAvailable = true; });
        model->marks().toggleBreakpoint(fixture.url(conditionIn), 1);
        model->marks().setBreakpointCondition(model->marks().breakpoints().first(), QStringLiteral("True"));
        model->openFile(fixture.url(QStringLiteral("main.py")));
        QTRY_VERIFY(model->documents().selectedFileURL);
        // Without these packages or the debug capability there is no visual attempt, and the
        // "Starting visual debugger…" line expected below would not appear.
        if (!CorvelBundledToolchain::pythonPackagesPath() ||
            !CorvelBundledToolchain::isAvailable(CorvelBundledToolchain::ToolCapability::debug)) {
            QSKIP("The toolchain has no debug capability: Debug goes to pdb at once.");
        }
        model->debugging().start();
        QCOMPARE(model->terminals().terminalOutput(CorvelResultsSurface::debug), QStringLiteral("Starting visual debugger…\n"));
        QTRY_VERIFY_WITH_TIMEOUT(
            model->terminals().terminalOutput(CorvelResultsSurface::debug).startsWith(QStringLiteral("Visual debugger unavailable (")),
            kDebugpyWait);
        const QString shown = model->terminals().terminalOutput(CorvelResultsSurface::debug);
        // Begins at the closing parenthesis, so the reason for the failure, which depends on the
        // system, is not compared. The two texts exclude each other: the short one needs a line
        // break right after "pdb.", where the long one goes on with its sentence.
        const QString tail = sentence ? QStringLiteral("); using interactive pdb. Conditional breakpoint expressions are "
                                                       "not supported in the pdb fallback.\nStarting Debug…\n")
                                      : QStringLiteral("); using interactive pdb.\nStarting Debug…\n");
        QVERIFY2(shown.contains(tail), qPrintable(shown));
        CorvelDebugSessionModel* session = CorvelWorkspaceDebugger::sessionOf(*model);
        // The session object still exists after the fallback, but it must not claim a visual
        // session while pdb does the work.
        QVERIFY(!session->hasVisualSession());
    }

private:
    // Declared before the client, so that if the members are destroyed without cleanupTestCase the
    // client still goes first.
    std::unique_ptr<HelperProgram> m_helper;
    std::unique_ptr<CorvelExternalHelperClient> m_client;
};

CORVEL_TEST_CLASS(TestVisualDebuggerSession)
#include "tst_visual_debugger_session.moc"
