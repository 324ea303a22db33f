#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#include "CorvelConfiguredExecution.h"
#include "CorvelDebugState.h"
#include "CorvelProjectNeed.h"

struct CorvelBookmark;

// The visual debugger's session, as a project window reaches it: the
// debugger installed at launch implements it; without one Debug runs pdb in
// the debug surface's shell. Main thread only.
class CorvelWorkspaceDebugSession {
public:
    enum class State { idle, starting, running, paused, finished, failed };

    virtual ~CorvelWorkspaceDebugSession() = default;
    virtual State state() const = 0;
    // A visual (adapter) session exists; without one the debug surface
    // shows pdb in its terminal.
    virtual bool hasVisualSession() const { return false; }
    // The visual session's one-line status.
    virtual QString statusMessage() const { return {}; }
    // The project's whole breakpoint list and the file whose breakpoints
    // changed; passed on to a live session, ignored otherwise.
    virtual void updateBreakpoints(const QList<CorvelBookmark>& breakpoints, const QUrl& fileURL) = 0;
    // Starts (or restarts) a session on the active run configuration.
    virtual void start() {}
    // A debugger command for a stopped session: "continue", "step", "next",
    // "return".
    virtual void sendCommand(const QString& command) { Q_UNUSED(command) }

    // Set by the debug controller that holds the session.
    std::function<void(const std::optional<CorvelDebugLocation>& location)> onLocationChange;
    std::function<void(const std::optional<QString>& message)> onSessionEnd;
};

// The debugging of one project window, owned by its workspace model: Debug's
// checks and its choice between the visual debugger and pdb, the routing of
// debugger commands, Evaluate Expression, where the debugger stands
// (`changed` fires only when that really changed) and the visual session
// seam. The debug surface's shell is the window's terminals'. Main thread
// only.
class CorvelDebugController : public QObject {
    Q_OBJECT
public:
    // What is kept of pdb's output before each chunk, to find a report that
    // spans chunks.
    static constexpr qsizetype pdbReportTailLimit = 4000;

    // What the controller reads of its window and asks it to do. The debug
    // surface's entries do nothing in a window without terminals.
    struct Window {
        std::function<QUrl()> projectURL;
        std::function<std::optional<QUrl>()> selectedFileURL;
        // The selected Python file with its run configuration; none otherwise.
        std::function<std::optional<CorvelConfiguredExecution>()> debugTarget;
        // The first thing the project lacks for a run of the active configuration.
        std::function<std::optional<CorvelProjectNeed>()> runNeed;
        std::function<bool()> helperAvailable;
        // Shows a place the program reached; the keyboard focus stays where it is.
        std::function<void(const QUrl&, qint64 line)> showLocation;
        // Asks for a Python expression and hands the text to `evaluate` once
        // the user chose "Evaluate" (never otherwise).
        std::function<void(std::function<void(const QString&)> evaluate)> askExpression;
        // Replaces what the debug surface shows with `text`.
        std::function<void(const QString&)> reportOnDebugSurface;
        // Replaces the debug surface's session with pdb running the execution,
        // the message shown above the session's lines.
        std::function<void(const CorvelConfiguredExecution&, const QString& message)> startPdb;
        // Starts the visual debugger with the adapter package in the folder.
        std::function<void(const CorvelConfiguredExecution&, const QString& adapterPath)> startVisualDebugger;
        // A visual session ended, with an optional message for the debug surface.
        std::function<void(const std::optional<QString>&)> debugSessionDidEnd;
        // The debug surface's shell session; none without one.
        std::function<std::optional<QString>()> pdbSessionID;
        // The debug surface's process runs.
        std::function<bool()> pdbIsRunning;
        // Queues bytes for the shell session `sessionID`.
        std::function<void(const QByteArray&, const QString& sessionID)> typeIntoPdb;
    };

    explicit CorvelDebugController(Window window, QObject* parent = nullptr);
    ~CorvelDebugController() override;

    const CorvelWorkspaceDebugState& state() const { return m_state; }

    // ---- The visual session seam -----------------------------------------
    // None until the model installs one (and in a window without a debugger).
    CorvelWorkspaceDebugSession* session() const { return m_session.get(); }
    // Takes the session and has it report its stops and its end here.
    void setSession(std::unique_ptr<CorvelWorkspaceDebugSession> session);

    // ---- Debug -------------------------------------------------------------
    // The selected Python file under the visual debugger, else pdb in the
    // debug surface's shell, or the reason on the debug surface.
    void start();
    void startVisualDebugger(const CorvelConfiguredExecution& execution);
    // A debugger command: to the visual session while it is in charge, else
    // typed into the debug surface's pdb, else Debug starts (and the command
    // is dropped).
    void sendCommand(const QString& command);
    // Asks for an expression while the debugger stands somewhere and
    // evaluates it in the current frame.
    void promptEvaluateExpression();
    // The project's breakpoints changed in `fileURL`: a live session hears it.
    void updateBreakpoints(const QList<CorvelBookmark>& breakpoints, const QUrl& fileURL);

    // ---- Where the debugger stands -------------------------------------
    // A debug surface output chunk (already shown as it came): a new stop
    // pdb reports in it is where the debugger stands, and is shown.
    void trackDebugLocation(const QString& chunk);
    // The debug surface's session starts anew or pdb moves on: the stop and
    // what pdb printed of a report are forgotten.
    void forgetLocation();
    // What is kept of pdb's output since its last stop was forgotten.
    const QString& pdbReportTail() const { return m_pdbReportTail; }
    // Adds a chunk of pdb's output to `tail` and reads pdb's last
    // "> file(line)" report from it; relative files are under the project
    // folder, pdb's pseudo-files ("<string>") give none.
    static std::optional<CorvelDebugLocation> readPdbReport(QString& tail, const QString& chunk, const QUrl& projectURL);
    // Paused, starting or running, or its target's terminal still runs.
    bool isActive() const;
    // The debugger stands at a location: paused, or active with a location.
    bool isStoppedAtLocation() const;
    bool isLocationInSelectedFile() const;

Q_SIGNALS:
    void changed();

private:
    // Tests set up a state through it.
    friend struct CorvelDebugControllerTestAccess;
    // Changes the state; `changed` is emitted once afterwards when it changed.
    void update(const std::function<void(CorvelWorkspaceDebugState&)>& change);
    void setLocation(const std::optional<CorvelDebugLocation>& location);
    // The visual session is paused, starting or running.
    bool visualSessionInCharge() const;

    Window m_window;
    CorvelWorkspaceDebugState m_state;
    std::unique_ptr<CorvelWorkspaceDebugSession> m_session;
    QString m_pdbReportTail;
};
