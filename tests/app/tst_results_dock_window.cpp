// The results dock in the running project window: its place, its pictures,
// its detached window, and what closing the window ends in Corvel Helper.
#include "CorvelRunController.h"
#include "CorvelExecutionActivity.h"
#include "CorvelTest.h"

#include "CorvelHelperProgramProcess.h"
#include "CorvelHelperSetupController.h"

#include "AppTestSupport.h"
#include "CorvelPixelTestSupport.h"

#include "CorvelApplicationLaunch.h"
#include "CorvelCentralLayout.h"
#include "CorvelDetachedPanelManager.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelHelperRequiredView.h"
#include "CorvelHoverLabel.h"
#include "CorvelLocalBar.h"
#include "CorvelConsoleTargetBar.h"
#include "CorvelConsoleVariablesView.h"
#include "CorvelBundledToolchain.h"
#include "CorvelDebugSurface.h"
#include "CorvelProjectRuntimeFacts.h"
#include "CorvelPythonConsole.h"
#include "CorvelWorkspaceDebugTerminals.h"
#include "CorvelWorkspaceDebugger.h"
#include "CorvelTerminalSurfaces.h"
#include "CorvelElidedLabel.h"

#include <QToolButton>
#include "CorvelElidedLabel.h"
#include "CorvelNativeResultsDock.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelTerminalController.h"
#include "CorvelNativeWorkspaceView.h"
#include "CorvelProjectLaunch.h"
#include "CorvelProjectStore.h"
#include "CorvelResultsGutter.h"
#include "CorvelRunSurface.h"
#include "CorvelThemeManager.h"
#include "CorvelTesterTicketsTip.h"
#include "CorvelUserDefaults.h"
#include "CorvelWorkspaceRunner.h"
#include "CorvelWorkspaceWindow.h"
#include "CorvelXPCWire.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <csignal>
#include <cerrno>

namespace {

// A project folder with one script.
struct ScriptProject {
    explicit ScriptProject(const QByteArray& script) { writeFile(root + QStringLiteral("/main.py"), script); }
    QTemporaryDir dir;
    QString root = QDir(dir.path()).canonicalPath();
    QUrl url() const { return QUrl::fromLocalFile(root); }
    QUrl script() const { return QUrl::fromLocalFile(root + QStringLiteral("/main.py")); }
};

// Shows the window and waits for its first helper check.
void showAfterHelperCheck(CorvelWorkspaceWindow& window)
{
    window.resize(1200, 800);
    window.show();
    QVERIFY(CorvelTest::waitForWindowExposed(&window));
    QTRY_VERIFY(window.model().helper().helperStatusChecked);
}

void savePicture(const QImage& picture, const QString& name)
{
    const QString folder = qEnvironmentVariable("CORVEL_WINDOW_PICTURES");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        QVERIFY(picture.save(folder + QStringLiteral("/window-") + name + QStringLiteral(".png")));
    }
}

QColor pixelOf(const QImage& shot, QWidget* window, QWidget* widget, QPoint point)
{
    return shot.pixelColor(widget->mapTo(window, point));
}

// Helper shell sessions of the terminal surfaces, started and closed in
// the real Corvel Helper: the seam the terminal subsystem fills later.
class HelperTerminals final : public CorvelWorkspaceTerminals {
public:
    explicit HelperTerminals(QUrl projectURL) : m_projectURL(std::move(projectURL)) {}

    void startTerminalSession(CorvelResultsSurface surface, bool restart) override
    {
        if (m_sessions.contains(surface) && !restart) {
            return;
        }
        starting(surface);
    }
    std::optional<QString> stopTerminalSession(CorvelResultsSurface surface) override
    {
        if (!m_sessions.contains(surface)) {
            return std::nullopt;
        }
        return m_sessions.take(surface);
    }
    void debugSessionDidEnd(const std::optional<QString>&) override {}
    bool terminalIsRunning(CorvelResultsSurface surface) const override { return m_sessions.contains(surface); }

    // The last session started, shared with the test.
    static inline QString lastSession;

private:
    QCoro::Task<> starting(CorvelResultsSurface surface)
    {
        auto started = co_await CorvelExternalHelperClient::shared().startTerminal(m_projectURL, std::nullopt, 80, 24,
                                                                                   false);
        if (started) {
            m_sessions.insert(surface, started->id);
            lastSession = started->id;
        } else {
            qWarning("no terminal session: %s", qPrintable(started.error().message()));
        }
    }

    QUrl m_projectURL;
    QHash<CorvelResultsSurface, QString> m_sessions;
};

// The application's runner, folders and interpreter, as launching makes them.
bool prepareRuns()
{
    CorvelWorkspaceRunner::install();
    if (!CorvelProjectLaunch::prepare()) {
        return false;
    }
    CorvelApplicationLaunch::startEmbeddedInterpreter();
    return true;
}

bool processAlive(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

}  // namespace

class TestResultsDockWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The tester tip would lie over the dock in the pictures.
        CorvelUserDefaults::standard().setValue(CorvelTesterTicketsTip::dismissedKey, true);
        CorvelDetachedPanelManager::install();
        // As the application does at launch: the terminal sessions, the
        // Python Console and the results dock's terminal surfaces.
        CorvelTerminalSurface::install();
        QVERIFY(prepareRuns());
    }

    // A window that opens with its dock closed (as it was left) makes the
    // run surface after its first frame; opening the dock shows it at once.
    void runSurfaceAfterFirstFrame()
    {
        const ScriptProject project("print('hello')\n");
        CorvelWorkspaceWindow window(project.url());
        window.model().updateLayout([](CorvelWorkspaceLayoutState& layout) { layout.resultsSurface = std::nullopt; });
        CorvelNativeResultsDock* dock = window.resultsDock();
        QVERIFY(!dock->findChild<CorvelRunSurface*>());
        window.resize(1200, 800);
        window.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        QTRY_VERIFY(dock->findChild<CorvelRunSurface*>());
        QVERIFY(!dock->isVisible());
        auto* stack = dock->findChild<QStackedWidget*>(QStringLiteral("resultsSurfaceStack"));
        QCOMPARE(stack->currentWidget(), dock->findChild<CorvelRunSurface*>());
        window.model().dockResultsSurface(CorvelResultsSurface::run);
        QTRY_VERIFY(dock->isVisible());
        QCOMPARE(window.runSurface(), dock->findChild<CorvelRunSurface*>());
        QCOMPARE(dock->surfaceView(), window.runSurface());
    }

    // The window's dock is the results dock; Run shows the script's output
    // on its run surface, under the execution row.
    void dockOnRunOutput()
    {
        const ScriptProject project("for n in range(3):\n    print('line', n)\n");
        CorvelWorkspaceWindow window(project.url());
        window.resize(1200, 800);
        window.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        CorvelNativeResultsDock* dock = window.resultsDock();
        QCOMPARE(window.view()->centralLayout()->resultsDock()->findChild<CorvelNativeResultsDock*>(), dock);
        window.model().openFile(project.script());
        QTRY_VERIFY(window.model().runs().canRun());
        CorvelResultsGutterButton* run = dock->gutter()->button(QStringLiteral("Run active configuration"));
        QTRY_VERIFY(run->isEnabled());
        QTest::mouseClick(run, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window.runSurface()->outputView()->toPlainText().contains(QStringLiteral("line 2")),
                                 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!window.model().activity().hasActiveExecution(), 30000);
        QTRY_VERIFY(run->isEnabled());
        QCOMPARE(dock->surface(), CorvelResultsSurface::run);
        QVERIFY(dock->isVisible());
        QVERIFY(dock->executionRow()->isVisible());
        QCOMPARE(dock->surfaceView(), window.runSurface());

        const QImage shot = window.grab().toImage();
        savePicture(shot, QStringLiteral("dock-run"));
        const CorvelPalette palette = CorvelThemeManager::shared().palette();
        // The run tab of the execution row underlined in gold, the header's
        // run tab too.
        CorvelUnderlineTabButton* runTab = dock->executionTabs().constFirst();
        QVERIFY(channelDistance(pixelOf(shot, &window, runTab, QPoint(runTab->width() / 2, runTab->height() - 1)),
                                palette.gold) <= 12);
        CorvelResultsHeaderTab* header = dock->headerTab(CorvelResultsSurface::run);
        QVERIFY(channelDistance(pixelOf(shot, &window, header, QPoint(header->width() / 2, header->height() - 1)),
                                palette.gold) <= 12);
        // The dock's card: the canvas at its outer corner, the panel colour
        // inside.
        QVERIFY(channelDistance(pixelOf(shot, &window, dock, QPoint(0, 0)), palette.canvas) <= 3);
        // The start button's green.
        const QColor green = CorvelResultsGutterRules::startGreen;
        int greenPixels = 0;
        const QRect area(run->mapTo(&window, QPoint(0, 0)), run->size());
        for (int distance : channelDistances(shot, area, green)) {
            greenPixels += distance <= 40;
        }
        QVERIFY(greenPixels > 4);
    }

    // A real run turns "Run active configuration" off and "Stop" on until
    // it ends.
    void aRealRunDisablesRun()
    {
        const ScriptProject project("name = input('Name? ')\nprint('Hello, ' + name)\n");
        CorvelWorkspaceWindow window(project.url());
        window.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        CorvelResultsGutter* gutter = window.resultsDock()->gutter();
        CorvelResultsGutterButton* run = gutter->button(QStringLiteral("Run active configuration"));
        CorvelResultsGutterButton* stop = gutter->button(QStringLiteral("Stop"));
        window.model().openFile(project.script());
        QTRY_VERIFY(window.model().runs().canRun());
        QVERIFY(run->isEnabled());
        QTest::mouseClick(run, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window.model().runs().state().runInputPrompt.has_value(), 30000);
        QVERIFY(!run->isEnabled());
        QVERIFY(stop->isEnabled());
        // A click on the disabled button starts nothing.
        QTest::mouseClick(run, Qt::LeftButton);
        window.model().runs().setRunInput(QStringLiteral("Ada"));
        window.model().runs().submitRunInput();
        QTRY_VERIFY_WITH_TIMEOUT(!window.model().runs().state().isRunning, 30000);
        QVERIFY(run->isEnabled());
        QTRY_VERIFY(window.runSurface()->outputView()->toPlainText().contains(QStringLiteral("Hello, Ada")));
        QCOMPARE(window.runSurface()->outputView()->toPlainText().count(QStringLiteral("Name? ")), 1);
    }

    // A helper-only surface without the helper: the notice and the one
    // install button, in the window.
    void helperRequiredSurface()
    {
        const ScriptProject project("print('x')\n");
        CorvelWorkspaceWindow window(project.url());
        showAfterHelperCheck(window);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!window.model().helper().helperAvailable);
        window.model().showResultsSurface(CorvelResultsSurface::terminal);
        CorvelNativeResultsDock* dock = window.resultsDock();
        QCOMPARE(dock->surfaceView(), dock->helperRequiredView());
        QVERIFY(dock->helperRequiredView()->isVisible());
        QCOMPARE(dock->helperRequiredView()->explanationLabel()->text(),
                 QStringLiteral("Terminal runs project tools through Corvel Helper."));
        CorvelResultsGutterButton* install = dock->gutter()->buttons().constFirst();
        QCOMPARE(dock->gutter()->buttons().size(), 1);
        // Laid out anew: the selected tab's title, the new button.
        CorvelResultsHeaderTab* tab = dock->headerTab(CorvelResultsSurface::terminal);
        QTRY_COMPARE(tab->size(), tab->sizeHint());
        QTRY_VERIFY(install->isVisible());
        // Its picture in docs/ is the end-to-end suite's, of the real window.
        // From elsewhere onto the button: an earlier test may have left the
        // pointer where the button is now, and a move to the same place
        // enters nothing.
        QTest::mouseMove(window.view(), QPoint(1, 1));
        QTest::mouseMove(install);
        QTRY_VERIFY(install->hoverLabel());
        QCOMPARE(install->hoverLabel()->parentWidget(), window.view());
        const QImage shot = window.grab().toImage();
        // The label floats right of the gutter, over the notice, unclipped.
        const QRect label = install->hoverLabel()->geometry();
        QVERIFY(label.right() > dock->gutter()->mapTo(window.view(), QPoint(dock->gutter()->width(), 0)).x());
        QVERIFY(channelDistance(shot.pixelColor(window.view()->mapTo(&window, label.center() + QPoint(0, label.height() / 2 - 2))),
                                CorvelThemeManager::shared().palette().panel) <= 8);
        install->click();
        QVERIFY(window.model().helperSetup().state().presented);
    }

    // The Python Console surface, with the helper there, shows the target bar
    // over the console's slot.
    void consoleSurfaceShowsTheTargetBar()
    {
        const ScriptProject project("print('x')\n");
        CorvelWorkspaceWindow window(project.url());
        showAfterHelperCheck(window);
        if (QTest::currentTestFailed())
            return;
        window.model().updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperAvailable = true; });
        window.model().showResultsSurface(CorvelResultsSurface::console);
        CorvelNativeResultsDock* dock = window.resultsDock();
        QTRY_VERIFY(dock->surfaceView() && dock->surfaceView()->isVisible());
        auto* bar = dock->surfaceView()->findChild<CorvelConsoleTargetBar*>();
        QVERIFY(bar);
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(bar->statusLabel()->text(), QStringLiteral("Not loaded — press Run"));
        // Below it the console layout with its variables column.
        auto* variables = dock->surfaceView()->findChild<CorvelConsoleVariablesView*>();
        QVERIFY(variables);
        QTRY_VERIFY(variables->isVisible());
        // Showing the console started its session.
        QCOMPARE(variables->statusLabel()->text(), QStringLiteral("Run the configured Python file to inspect its globals."));
        variables->refreshButton()->click();
        QCOMPARE(variables->statusLabel()->text(), QStringLiteral("Start Python Console before refreshing variables."));

        // The debug surface shows the debugger strip.
        window.model().showResultsSurface(CorvelResultsSurface::debug);
        QTRY_VERIFY(qobject_cast<CorvelDebugSurface*>(dock->surfaceView()));
        auto* debug = qobject_cast<CorvelDebugSurface*>(dock->surfaceView());
        QVERIFY(debug);
        QTRY_VERIFY(debug->strip()->isVisible());
        QCOMPARE(debug->statusLabel()->text(), QStringLiteral("Debugger ready"));
        // Over the debug terminal.
        auto* body = qobject_cast<CorvelTerminalSurface*>(debug->body());
        QVERIFY(body);
        QCOMPARE(body->surface(), CorvelResultsSurface::debug);
    }

    // "Open in Window" puts the dock in a window of its own: no title, no
    // tabs; the project window's dock closes.
    void detachedDock()
    {
        const ScriptProject project("print('x')\n");
        QPointer<CorvelWorkspaceWindow> window = new CorvelWorkspaceWindow(project.url());
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->resize(1200, 800);
        window->show();
        QVERIFY(CorvelTest::waitForWindowExposed(window));
        window->model().showResultsSurface(CorvelResultsSurface::tests);
        for (const CorvelMenuRow& row : window->resultsDock()->optionsRows()) {
            if (row.title == QLatin1String("Open in Window")) {
                row.action();
            }
        }
        const std::shared_ptr<CorvelDetachedPanelManager> manager = CorvelDetachedPanelManager::shared();
        QPointer<CorvelDetachedPanelWindow> detached = manager->window(window->model().id(), CorvelWorkspacePanelID::tests);
        QVERIFY(detached);
        QVERIFY(CorvelTest::waitForWindowExposed(detached));
        QVERIFY(!window->view()->centralLayout()->resultsDock()->isVisible());
        auto* dock = detached->findChild<CorvelNativeResultsDock*>();
        QVERIFY(dock && dock->isVisible());
        QCOMPARE(dock->displayMode(), CorvelPanelDisplayMode::detached);
        QVERIFY(dock->headerTabs().isEmpty());
        QCOMPARE(dock->gutter()->buttons().size(), 2);
        const QImage shot = detached->grab().toImage();
        // Its picture in docs/ is the end-to-end suite's, of the real window.
        QVERIFY(channelDistance(shot.pixelColor(2, 2), CorvelThemeManager::shared().palette().canvas) <= 3);
        QVERIFY(channelDistance(pixelOf(shot, detached, dock, QPoint(dock->width() / 2, dock->height() - 20)),
                                CorvelThemeManager::shared().palette().panel) <= 8);
        // Closing the project window closes the detached dock, which never
        // outlives the model.
        QVERIFY(window->close());
        QTRY_VERIFY(window.isNull());
        QTRY_VERIFY(detached.isNull());
    }
};

// With the real Corvel Helper on the test's private socket.
class TestResultsDockHelper : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(prepareRuns());
        const QString failure = CorvelHelperProgramProcess::start(m_helper);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void cleanupTestCase()
    {
        CorvelWorkspaceSubsystems::installed().terminals = {};
        CorvelHelperProgramProcess::stop(m_helper);
    }

    // Closing a window while a script runs in the helper and a terminal
    // session lives there ends both.
    void closingEndsTheScriptAndTheTerminal()
    {
        const ScriptProject project("import os, pathlib, time\n"
                                    "pathlib.Path(__file__).with_name('pid.txt').write_text(str(os.getpid()))\n"
                                    "while True:\n"
                                    "    time.sleep(0.1)\n");
        {
            CorvelProjectStore store(project.url(), false);
            store.project.interpreterMode = CorvelInterpreterMode::custom;
            store.project.customInterpreterPath = QStringLiteral("/usr/bin/python3");
            store.save();
        }
        // The model is not ready inside a factory: the folder comes from here.
        CorvelWorkspaceSubsystems::installed().terminals = [url = project.url()](CorvelNativeWorkspaceModel&) {
            return std::make_unique<HelperTerminals>(url);
        };
        HelperTerminals::lastSession.clear();
        QPointer<CorvelWorkspaceWindow> window = new CorvelWorkspaceWindow(project.url());
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        QTRY_VERIFY_WITH_TIMEOUT(window->model().helper().helperAvailable, 15000);
        window->model().projectStore().project.interpreterMode = CorvelInterpreterMode::custom;
        window->model().projectStore().project.customInterpreterPath = QStringLiteral("/usr/bin/python3");

        // The terminal surface starts its session in the helper.
        window->model().showResultsSurface(CorvelResultsSurface::terminal);
        QTRY_VERIFY_WITH_TIMEOUT(!HelperTerminals::lastSession.isEmpty(), 15000);
        const QString session = HelperTerminals::lastSession;
        QVERIFY(QCoro::waitFor(CorvelExternalHelperClient::shared().readTerminal(session, 0)).has_value());

        // The script runs in the helper.
        window->model().openFile(project.script());
        QTRY_VERIFY(window->model().runs().canRun());
        window->model().runs().runActiveConfiguration();
        const QString pidFile = project.root + QStringLiteral("/pid.txt");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pidFile) && !readPid(pidFile).isEmpty(), 30000);
        const qint64 pid = readPid(pidFile).toLongLong();
        QVERIFY(pid > 0);
        QVERIFY(processAlive(pid));
        QVERIFY(window->model().runs().state().isRunning);

        QVERIFY(window->close());
        QTRY_VERIFY(window.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(pid), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!QCoro::waitFor(CorvelExternalHelperClient::shared().readTerminal(session, 0)).has_value(),
                                 15000);
        CorvelWorkspaceSubsystems::installed().terminals = {};
    }

private:
    static QString readPid(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed() : QString();
    }

    QProcess m_helper;
};

// Debug and the Python Console in embedded mode run the Python the embedded
// runtime is built from, with its package folders and the project's, in the
// real helper: a project holding a .venv (which the helper would otherwise
// pick) still sees numpy, as Run does, and each says what it runs.
class TestEmbeddedModeProcesses : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(prepareRuns());
        const QString failure = CorvelHelperProgramProcess::start(m_helper);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        if (!QFileInfo(CorvelBundledToolchain::pythonPackagesPath().value_or(QString()) + QStringLiteral("/debugpy")).isDir())
            QSKIP("The toolchain has no debugpy (scripts/setup installs python3-debugpy).");
        const auto embedded = CorvelProjectRuntimeFacts::shared()->embeddedInterpreter();
        QVERIFY(embedded);
        m_executable = embedded->executable;
    }

    void cleanupTestCase()
    {
        CorvelWorkspaceSubsystems::installed().terminals = {};
        CorvelWorkspaceSubsystems::installed().console = {};
        CorvelWorkspaceSubsystems::installed().debugSession = {};
        CorvelHelperProgramProcess::stop(m_helper);
    }

    void debugAndConsoleSeeRunsPackages()
    {
        CorvelWorkspaceDebugger::install();
        CorvelWorkspaceDebugTerminals::install();
        CorvelPythonConsole::install();
        const ScriptProject project("import sys, numpy, corvel_probe\n"
                                    "print('probe', sys.executable, numpy.__name__, corvel_probe.VALUE)\n");
        writeFile(project.root + QStringLiteral("/.corvel-packages/site-packages/corvel_probe.py"),
                  "VALUE = 'project-package'\n");
        QProcess venv;
        venv.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-m"), QStringLiteral("venv"),
                                                          QStringLiteral("--without-pip"),
                                                          project.root + QStringLiteral("/.venv")});
        QVERIFY(venv.waitForFinished(60000));
        QCOMPARE(venv.exitCode(), 0);
        CorvelWorkspaceWindow window(project.url());
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(window.model().helper().helperAvailable, 15000);
        CorvelNativeWorkspaceModel& model = window.model();
        QCOMPARE(model.projectStore().project.interpreterMode, CorvelInterpreterMode::embedded);
        const QString said = QStringLiteral("Interpreter: Embedded · ") + m_executable + u'\n';
        const QString probe = QStringLiteral("probe ") + m_executable + QStringLiteral(" numpy project-package");

        model.terminals().startTerminalSession(CorvelResultsSurface::console, false);
        QTRY_VERIFY_WITH_TIMEOUT(model.terminals().terminalOutput(CorvelResultsSurface::console).contains(said), 30000);
        // The console's program has started (its marker came in): what is typed now goes to Python. The echo
        // suppression before it is too brief to wait for: the marker that ends it can arrive in the same turn.
        QTRY_VERIFY_WITH_TIMEOUT(model.terminals().state().state(CorvelResultsSurface::console).bootstrapReady, 30000);
        model.terminals().sendTerminalInput("import sys, numpy, corvel_probe; "
                                "print('probe', sys.executable, numpy.__name__, corvel_probe.VALUE)\r",
                                CorvelResultsSurface::console);
        QTRY_VERIFY2_WITH_TIMEOUT(model.terminals().terminalOutput(CorvelResultsSurface::console).contains(probe),
                                  qPrintable(model.terminals().terminalOutput(CorvelResultsSurface::console)), 30000);

        model.openFile(project.script());
        QTRY_VERIFY(model.selectedFileIsPython());
        model.debugging().start();
        CorvelDebugSessionModel* session = CorvelWorkspaceDebugger::sessionOf(model);
        QVERIFY(session);
        QTRY_COMPARE_WITH_TIMEOUT(session->statusMessage(), QStringLiteral("Process finished with exit code 0"), 60000);
        QVERIFY2(session->consoleOutput().contains(probe), qPrintable(session->consoleOutput()));
        QCOMPARE(model.terminals().terminalOutput(CorvelResultsSurface::debug),
                 QStringLiteral("Visual debugger · main.py\n") + said);
    }

private:
    QProcess m_helper;
    QString m_executable;
};

CORVEL_TEST_CLASS(TestResultsDockWindow)
CORVEL_TEST_CLASS(TestResultsDockHelper)
CORVEL_TEST_CLASS(TestEmbeddedModeProcesses)

#include "tst_results_dock_window.moc"
