#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "CorvelConfiguredExecution.h"
#include "CorvelResultsSurface.h"
#include "CorvelTerminalState.h"
#include "CorvelWorkspaceValueTypes.h"

class CorvelProjectStore;
class CorvelRunController;
class CorvelWorkspaceConsole;
class CorvelWorkspaceTerminals;

// The helper shell sessions of one project window's terminal, Python Console
// and debug surfaces, and the Python Console's actions: each hands its work
// to the terminal and console seams (without them it does nothing). The
// surfaces' state is its own (`changed` fires only when it really changed);
// the seams publish what their sessions show into it. Ended sessions' ids
// are kept so that the window's tear-down closes them in the helper. A
// child of the workspace model; main thread only.
class CorvelTerminalController : public QObject {
    Q_OBJECT
public:
    // What the controller reads of its window and asks it to do.
    struct Window {
        std::function<CorvelProjectStore&()> projectStore;
        std::function<CorvelRunController&()> runs;
        std::function<std::optional<QUrl>()> selectedFileURL;
        std::function<bool()> selectedFileIsPython;
        std::function<void(const QString&)> showError;
        // Where the debugger stands, as the debug surface's output says.
        std::function<void()> forgetDebugLocation;
        std::function<void(const QString& chunk)> trackDebugLocation;
    };

    explicit CorvelTerminalController(Window window, QObject* parent = nullptr);
    ~CorvelTerminalController() override;

    const CorvelWorkspaceTerminalState& state() const { return m_state; }
    // The surfaces whose content is a helper terminal session.
    static const QList<CorvelResultsSurface>& terminalSurfaces();

    // The seams the window was given; none without them.
    CorvelWorkspaceTerminals* sessions() const { return m_sessions.get(); }
    void setSessions(std::unique_ptr<CorvelWorkspaceTerminals> sessions);
    CorvelWorkspaceConsole* console() const { return m_console.get(); }
    void setConsole(std::unique_ptr<CorvelWorkspaceConsole> console);

    // ---- Terminal sessions ------------------------------------------------
    void startTerminalSession(CorvelResultsSurface surface, bool restart);
    // Ends the surface's session and closes it in the helper at once.
    void stopTerminalSession(CorvelResultsSurface surface);
    // Every surface's.
    void stopTerminalSessions();
    void interruptTerminalSession(CorvelResultsSurface surface);
    // Replaces the surface's session with a new one.
    void restartTerminalSession(CorvelResultsSurface surface);
    // Clears the surface's text and has the terminal views read it again.
    void clearTerminalOutput(CorvelResultsSurface surface);
    // Typed bytes for the surface's session, and the view's size in cells.
    void sendTerminalInput(const QByteArray& bytes, CorvelResultsSurface surface);
    void resizeTerminal(int columns, int rows, CorvelResultsSurface surface);
    // The surface's terminal session exists and its process runs.
    bool terminalIsRunning(CorvelResultsSurface surface) const;
    // The text the surface shows; empty when it has no state yet.
    QString terminalOutput(CorvelResultsSurface surface) const { return m_state.state(surface).output; }
    // The ids of the sessions ended so far.
    const QSet<QString>& teardownTerminalSessionIDs() const { return m_teardownTerminalSessionIDs; }
    // Sends the close of every session ended so far again, for a window
    // that is going away.
    void closeEndedSessions();

    // ---- What the terminal views and sessions read of the runs ------------
    // How the terminal views show their text, as the window's output
    // settings say (they are kept with the runs): the soft wrap, and the
    // count whose every step scrolls the output views to their end.
    struct OutputLook {
        bool softWrap = true;
        int scrollToken = 0;
    };
    OutputLook outputLook() const;
    // Calls `changed` (in `receiver`'s context, for as long as it lives)
    // after every change of the window's runs, the look's among them.
    QMetaObject::Connection watchOutputLook(const QObject* receiver, std::function<void()> changed) const;
    // The toolbar's run target resolved, which a Python session runs when
    // it is given nothing else; none without a Python target.
    std::optional<CorvelConfiguredExecution> activeConfiguredExecution() const;

    // ---- The Python Console -----------------------------------------------
    void runActiveConfigurationInPythonConsole();
    // The selected Python file with its editor run configuration.
    void runSelectedFileInPythonConsole();
    void runInPythonConsole(const CorvelConfiguredExecution& execution);
    void refreshConsoleVariables();
    // Gives a global of the console the value of a Python expression.
    void setConsoleVariable(const CorvelConsoleVariable& variable, const QString& expression);
    void stopPythonConsole();
    // Called by the terminal subsystem: the console session has started
    // (wait for its shell, launch the interpreter); a console output chunk
    // (returns the text to show).
    QCoro::Task<> launchPythonConsole(QString sessionID, std::optional<CorvelConfiguredExecution> execution);
    QString consumeConsoleOutput(const QString& chunk);
    // Called by the terminal subsystem for the debug surface: its session
    // starts anew (where the debugger stood is forgotten); an output chunk
    // it has shown (a stop pdb reports in it is where the debugger stands).
    void debugSessionStarting();
    void debugOutputShown(const QString& chunk);

Q_SIGNALS:
    void changed();

private:
    // The seams behind the controller publish what their sessions show.
    friend class CorvelWorkspaceTerminalSessions;
    friend class CorvelPythonConsole;
    // Tests set up a state through it.
    friend struct CorvelTerminalControllerTestAccess;
    void update(const std::function<void(CorvelWorkspaceTerminalState&)>& change);

    Window m_window;
    CorvelWorkspaceTerminalState m_state;
    std::unique_ptr<CorvelWorkspaceTerminals> m_sessions;
    std::unique_ptr<CorvelWorkspaceConsole> m_console;
    QSet<QString> m_teardownTerminalSessionIDs;
};
