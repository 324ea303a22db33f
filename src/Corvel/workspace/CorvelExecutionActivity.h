#pragma once

#include <QMap>
#include <QMetaObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "CorvelConfiguredExecution.h"
#include "CorvelEditorLineMarks.h"

class CorvelDebugController;
class CorvelProjectStore;
class CorvelRunController;
class CorvelTestingController;
class QObject;

// What runs in one project window as processes of the project: whether a
// script run, a test run or the debugger is active, the one Stop of all
// three, and the interpreter that Debug and the Python Console start; and
// what the views outside Run, Tests and Debug show of those and ask of
// them, so that they need none of those features' controllers. It keeps no
// state of its own; it reads the window's. Owned by the workspace model;
// main thread only.
class CorvelExecutionActivity {
public:
    // What the activity reads of its window and asks it to do.
    struct Window {
        std::function<QUrl()> projectURL;
        std::function<CorvelProjectStore&()> projectStore;
        std::function<CorvelRunController&()> runs;
        std::function<CorvelTestingController&()> testing;
        std::function<CorvelDebugController&()> debugging;
        std::function<void()> stopDebugSession;
        // The console surface's terminal session exists and its process runs.
        std::function<bool()> consoleIsRunning;
        // A project task of this window runs.
        std::function<bool()> projectTaskIsRunning;
    };

    explicit CorvelExecutionActivity(Window window);

    // A script run, a test run or the debugger is active.
    bool hasActiveExecution() const;
    // Starts stopping the script run, the test run and the debug session,
    // whichever are active; returns at once. The Python Console has its own
    // stop.
    void stopActiveExecution();
    bool pythonConsoleIsRunning() const;
    // Stops this window's running project task; true when the stop was
    // confirmed (the task's own end then clears it).
    QCoro::Task<bool> stopProjectTask();

    // The interpreter of what runs as a process of its own for this project
    // (Debug, the Python Console) and the variables it needs to see the
    // packages Run sees. `path` none leaves the choice to Corvel Helper
    // (the project's .venv, else python3 on its PATH). In embedded mode it
    // is the Python the embedded runtime is built from, with the embedded
    // interpreter's package folders and the project's.
    struct ProcessInterpreter {
        std::optional<QString> path;
        QMap<QString, QString> variables;
        // `variables` with `own` (a run configuration's) over them.
        QMap<QString, QString> variablesWith(const QMap<QString, QString>& own) const
        {
            QMap<QString, QString> all = variables;
            all.insert(own);
            return all;
        }
    };
    ProcessInterpreter processInterpreter() const;
    // "Interpreter: " + the interpreter mode's label, " · " and `executable`,
    // with a line feed: what Debug and the Python Console say they run.
    QString interpreterLine(const QString& executable) const;

    // ---- What the views show of the runs, the tests and the debugger --------
    // Each watch calls `changed` (in `receiver`'s context, for as long as it
    // lives) after every change of the window's runs, of its tests or of its
    // debugger.
    QMetaObject::Connection watchRuns(const QObject* receiver, std::function<void()> changed) const;
    QMetaObject::Connection watchTests(const QObject* receiver, std::function<void()> changed) const;
    QMetaObject::Connection watchDebugger(const QObject* receiver, std::function<void()> changed) const;
    // The toolbar's run target as Run names it, and Run itself.
    QString runTargetName() const;
    QCoro::Task<> runActiveConfiguration();
    // The toolbar's run target resolved; none without a Python target, when
    // what runs it (the profiler) says `noRunTargetMessage()`.
    std::optional<CorvelConfiguredExecution> runTargetExecution() const;
    QString noRunTargetMessage() const;
    // The Run surface's output, which the project tasks write: the text,
    // dropping its segments and last duration (the text stays), replacing
    // and extending it, the finished output with the segments of the
    // task's standard output and error, and the task's duration.
    QString runOutput() const;
    void clearRunSegments();
    void setRunOutput(const QString& text);
    void appendRunOutput(const QString& text);
    void showFinishedRunOutput(const QString& output, const QString& standardOutput, const QString& standardError);
    void setLastRunDuration(double seconds);
    // This window's script run: whether it runs, its Stop, and a task that
    // completes once it no longer runs (at once when it does not).
    bool scriptIsRunning() const;
    QCoro::Task<> stopScriptRun();
    QCoro::Task<> scriptRunEnded() const;
    // This window's test run: whether it runs, and its Stop.
    bool testsAreRunning() const;
    QCoro::Task<> stopTests();
    // The editor's run-test gutter: runs the one test `nodeID` names.
    void runSingleTest(const QString& nodeID);
    // The coverage marks of a file of the project while they are shown and
    // the text is the one measured; none otherwise.
    CorvelCoverageLineData coverageLineData(const QUrl& fileURL) const;
    // Where the debugger stands; none while the program runs or no
    // debugger is there.
    const std::optional<CorvelDebugLocation>& debugLocation() const;
    // The visual debugger's session while it is the one on the debug
    // surface: its one-line status and whether it is paused. None while
    // the surface shows pdb (or nothing).
    struct VisualDebugSession {
        QString status;
        bool paused = false;
    };
    std::optional<VisualDebugSession> visualDebugSession() const;
    // A debugger command ("where", "p locals()", "p <expression>"), routed
    // as the debugger's own commands are.
    void sendDebugCommand(const QString& command);

private:
    Window m_window;
};
