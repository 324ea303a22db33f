// Whether anything runs in the window, with the one Stop, the interpreter
// of Debug and the Python Console, and what the other views show and start
// of the runs, the tests and the debugger.
#include "CorvelExecutionActivity.h"

#include "CorvelDebugController.h"
#include "CorvelProjectRuntimeFacts.h"
#include "CorvelProjectSnapshot.h"
#include "CorvelProjectStore.h"
#include "CorvelRunController.h"
#include "CorvelTestingController.h"
#include "KoNextSignal.h"


#include <QFileInfo>
#include <QPointer>

#include <chrono>

// The methods below ask m_window for a controller on every call instead of keeping one.
CorvelExecutionActivity::CorvelExecutionActivity(Window window)
    : m_window(std::move(window))
{
}

bool CorvelExecutionActivity::hasActiveExecution() const
{
    // The Python Console is not asked here, and stopActiveExecution() does not stop it either; it
    // has its own query below.
    return scriptIsRunning() || testsAreRunning() || m_window.debugging().isActive();
}

void CorvelExecutionActivity::stopActiveExecution()
{
    // Each stop on its own: one that cannot stop does not hold up the others.
    if (testsAreRunning()) {
        // The returned task is not awaited, here or for the script, so this method can return
        // while things are still running. A caller that must wait for the script uses
        // scriptRunEnded().
        stopTests();
    }
    if (scriptIsRunning()) {
        stopScriptRun();
    }
    if (m_window.debugging().isActive()) {
        m_window.stopDebugSession();
    }
}

bool CorvelExecutionActivity::pythonConsoleIsRunning() const
{
    return m_window.consoleIsRunning();
}

QCoro::Task<bool> CorvelExecutionActivity::stopProjectTask()
{
    CorvelWorkspaceTests* runs = m_window.testing().runs();
    // False covers three cases: there is no test runner, no project task is running, or the stop
    // itself reported failure.
    if (!runs || !m_window.projectTaskIsRunning()) {
        co_return false;
    }
    QCoro::Task<bool> stopping = runs->stopProjectTask();
    const bool stopped = co_await stopping;
    co_return stopped;
}

// Starts from the selected custom path with no extra variables, and returns just that unless the
// project uses the embedded interpreter and one is found. Only the embedded case sets PYTHONPATH.
CorvelExecutionActivity::ProcessInterpreter CorvelExecutionActivity::processInterpreter() const
{
    CorvelProjectStore& store = m_window.projectStore();
    ProcessInterpreter interpreter{store.selectedCustomInterpreterPath(), {}};
    if (store.project.interpreterMode != CorvelInterpreterMode::embedded) {
        return interpreter;
    }
    const std::optional<CorvelProjectRuntimeFacts::EmbeddedInterpreter> embedded =
        CorvelProjectRuntimeFacts::shared()->embeddedInterpreter();
    if (!embedded) {
        return interpreter;
    }
    interpreter.path = embedded->executable;
    // The embedded interpreter's order: its folders, the project's package
    // folder, the user's packages. The processes run the project's code
    // anyway, so its folder may come before the standard library here.
    QStringList folders = embedded->packageFolders;
    const QString projectPackages =
        m_window.projectURL().toLocalFile() + QStringLiteral("/.corvel-packages/site-packages");
    // The folder is added only if it exists, so a project without its own packages gets no dead
    // entry.
    if (QFileInfo(projectPackages).isDir()) {
        folders.append(projectPackages);
    }
    if (!embedded->userSitePackages.isEmpty()) {
        folders.append(embedded->userSitePackages);
    }
    if (!folders.isEmpty()) {
        // Order decides which copy of a package is imported, as Python searches from left to
        // right. Package folder /e, project /p and user folder /u give
        // /e:/p/.corvel-packages/site-packages:/u. With no folders the variable is left unset, not
        // set to an empty string.
        interpreter.variables.insert(QStringLiteral("PYTHONPATH"), folders.join(u':'));
    }
    return interpreter;
}

QString CorvelExecutionActivity::interpreterLine(const QString& executable) const
{
    // The mode label comes from the project and the path from the caller, so the caller must pass
    // the executable that belongs to the current mode. The line carries its own line break.
    return QStringLiteral("Interpreter: ") +
           CorvelProjectSnapshot::interpreterModeLabel(m_window.projectStore().project.interpreterMode) +
           QStringLiteral(" · ") + executable + u'\n';
}

// ---- What the views show of the runs, the tests and the debugger -------------

QMetaObject::Connection CorvelExecutionActivity::watchRuns(const QObject* receiver, std::function<void()> changed) const
{
    // The receiver is the connection's context: the callback stops with it, so it may capture the
    // receiver. Nothing is called at the start, so a view reads the current state itself. The
    // returned connection allows an earlier disconnect; watchTests() and watchDebugger() work the
    // same way.
    return QObject::connect(&m_window.runs(), &CorvelRunController::changed, receiver, std::move(changed));
}

QMetaObject::Connection CorvelExecutionActivity::watchTests(const QObject* receiver, std::function<void()> changed) const
{
    return QObject::connect(&m_window.testing(), &CorvelTestingController::changed, receiver, std::move(changed));
}

QMetaObject::Connection CorvelExecutionActivity::watchDebugger(const QObject* receiver,
                                                               std::function<void()> changed) const
{
    return QObject::connect(&m_window.debugging(), &CorvelDebugController::changed, receiver, std::move(changed));
}

QString CorvelExecutionActivity::runTargetName() const
{
    return m_window.runs().runTargetName();
}

QCoro::Task<> CorvelExecutionActivity::runActiveConfiguration()
{
    return m_window.runs().runActiveConfiguration();
}

std::optional<CorvelConfiguredExecution> CorvelExecutionActivity::runTargetExecution() const
{
    return m_window.runs().activeConfiguredExecution();
}

QString CorvelExecutionActivity::noRunTargetMessage() const
{
    return CorvelRunController::noRunTargetMessage;
}

QString CorvelExecutionActivity::runOutput() const
{
    return m_window.runs().state().output;
}

void CorvelExecutionActivity::clearRunSegments()
{
    m_window.runs().clearSegments();
}

void CorvelExecutionActivity::setRunOutput(const QString& text)
{
    m_window.runs().setOutput(text);
}

void CorvelExecutionActivity::appendRunOutput(const QString& text)
{
    m_window.runs().appendOutput(text);
}

void CorvelExecutionActivity::showFinishedRunOutput(const QString& output, const QString& standardOutput,
                                                    const QString& standardError)
{
    QList<CorvelRunSegment> segments;
    // All of standard output comes before all of standard error, since two separate texts no
    // longer tell how their lines were mixed. Output "a" and error "b" give the segments of "a",
    // then those of "b" with the error flag set. The combined text is passed on separately, as
    // given.
    CorvelRunController::appendRunSegments(standardOutput, false, segments);
    CorvelRunController::appendRunSegments(standardError, true, segments);
    m_window.runs().showFinishedOutput(output, segments);
}

void CorvelExecutionActivity::setLastRunDuration(double seconds)
{
    m_window.runs().setLastRunDuration(seconds);
}

bool CorvelExecutionActivity::scriptIsRunning() const
{
    return m_window.runs().isRunning();
}

QCoro::Task<> CorvelExecutionActivity::stopScriptRun()
{
    return m_window.runs().stopRun();
}

QCoro::Task<> CorvelExecutionActivity::scriptRunEnded() const
{
    // Held weakly: the window may close meanwhile, its runs with it.
    const QPointer<CorvelRunController> runs = &m_window.runs();
    // Woken by the runs' changes, and every quarter second as well.
    while (runs && runs->isRunning()) {
        (void)co_await nextSignal(runs.data(), &CorvelRunController::changed, std::chrono::milliseconds(250));
    }
}

bool CorvelExecutionActivity::testsAreRunning() const
{
    return m_window.testing().state().testsRunning;
}

QCoro::Task<> CorvelExecutionActivity::stopTests()
{
    return m_window.testing().stopTests();
}

void CorvelExecutionActivity::runSingleTest(const QString& nodeID)
{
    m_window.testing().runSingleTest(nodeID);
}

CorvelCoverageLineData CorvelExecutionActivity::coverageLineData(const QUrl& fileURL) const
{
    return m_window.testing().coverageLineData(fileURL);
}

// Returns a reference, not a copy; a caller that needs the location beyond the next change of the
// debugger's state copies it.
const std::optional<CorvelDebugLocation>& CorvelExecutionActivity::debugLocation() const
{
    return m_window.debugging().state().location;
}

std::optional<CorvelExecutionActivity::VisualDebugSession> CorvelExecutionActivity::visualDebugSession() const
{
    const CorvelWorkspaceDebugSession* session = m_window.debugging().session();
    // A session without a visual part counts as none, so views get nullopt in both cases.
    if (!session || !session->hasVisualSession()) {
        return std::nullopt;
    }
    // The flag is true only in the paused state; any other state of the session gives false.
    return VisualDebugSession{session->statusMessage(), session->state() == CorvelWorkspaceDebugSession::State::paused};
}

void CorvelExecutionActivity::sendDebugCommand(const QString& command)
{
    m_window.debugging().sendCommand(command);
}
