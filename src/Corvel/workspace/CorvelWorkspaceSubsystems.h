#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "CorvelConfiguredExecution.h"
#include "CorvelProjectTask.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelResultsSurface.h"
#include "CorvelRunConfiguration.h"
#include "CorvelWorkspacePanelID.h"
#include "CorvelWorkspaceValueTypes.h"

class CorvelNativeWorkspaceModel;
// The run actions and the embedded runner, with the run controller that
// calls them (CorvelRunActions.h).
class CorvelWorkspaceRunActions;
// The test runs' seam, with the testing controller that owns them
// (CorvelTestingController.h).
class CorvelWorkspaceTests;
// Version control of the project folder: CorvelGitController.h.
class CorvelWorkspaceVersionControl;
// The visual debugger's session, with the debug controller that holds it
// (CorvelDebugController.h).
class CorvelWorkspaceDebugSession;

// The narrow seams through which a workspace model reaches the subsystems
// that live around it: the run actions and the embedded runner, analysis,
// version control, terminal sessions, the services browsers, the debugger
// and the detached panel windows. Each subsystem implements its interface;
// the application installs a factory for each once at start-up, and every
// workspace model asks the factories for its own objects when it is built
// (the model is not yet ready to be used from inside a factory). A missing
// factory leaves that part of the model idle. Main thread only.

// Reads an editor's unsaved text when it is called: the text of the buffer
// as it was when the reader was made, none once that buffer has changed or
// gone (a newer analysis is scheduled then, or the text is no more).
using CorvelEditorTextReader = std::function<std::optional<QString>()>;

// Analysis of saved files and of unsaved buffers.
class CorvelWorkspaceAnalysis {
public:
    virtual ~CorvelWorkspaceAnalysis() = default;
    virtual void scheduleSavedFileAnalysis(const QUrl& fileURL) = 0;
    // `content` is read when the analysis starts, not when it is scheduled.
    virtual void scheduleLiveAnalysis(const QUrl& fileURL, CorvelEditorTextReader content) = 0;
    // Runs one project task over the whole project (the Problems panel's
    // "Reanalyse" runs `analyze`).
    virtual void runProjectTask(CorvelProjectTask task) { Q_UNUSED(task) }
};

// The helper shell sessions of the terminal, Python Console and debug surfaces.
class CorvelWorkspaceTerminals {
public:
    virtual ~CorvelWorkspaceTerminals() = default;
    // Starts (or with `restart` replaces) the surface's session; without
    // restart nothing happens while it has one or one is starting.
    virtual void startTerminalSession(CorvelResultsSurface surface, bool restart) = 0;
    // Ends the surface's session and gives its identifier (nothing when the
    // surface had none); the model queues it to be closed in the helper.
    virtual std::optional<QString> stopTerminalSession(CorvelResultsSurface surface) = 0;
    // A debug session ended, with an optional message for the debug surface.
    virtual void debugSessionDidEnd(const std::optional<QString>& message) = 0;
    // The surface's session exists and its process runs.
    virtual bool terminalIsRunning(CorvelResultsSurface surface) const = 0;
    // Sends an interrupt to the surface's session.
    virtual void interruptTerminalSession(CorvelResultsSurface surface) { Q_UNUSED(surface) }
    // Forgets the text the surface shows (its session goes on).
    virtual void clearTerminalOutput(CorvelResultsSurface surface) { Q_UNUSED(surface) }
    // Bytes typed in the surface's terminal view, for its current session.
    virtual void sendTerminalInput(const QByteArray& bytes, CorvelResultsSurface surface)
    {
        Q_UNUSED(bytes) Q_UNUSED(surface)
    }
    // The view's size in character cells.
    virtual void resizeTerminal(int columns, int rows, CorvelResultsSurface surface)
    {
        Q_UNUSED(columns) Q_UNUSED(rows) Q_UNUSED(surface)
    }
    // Runs an execution in the project's Python Console.
    virtual void runInPythonConsole(const CorvelConfiguredExecution& execution) { Q_UNUSED(execution) }
    // Asks an idle, started Python Console for its variables.
    virtual void refreshConsoleVariables() {}

    // Replaces the surface's session with one started for `execution` (the
    // Python Console's launch line takes its variables).
    virtual void restartTerminalSession(CorvelResultsSurface surface, const CorvelConfiguredExecution& execution)
    {
        Q_UNUSED(execution)
        startTerminalSession(surface, true);
    }

    // What the Python Console types into and reads from; without a session
    // subsystem there is no session and nothing is written.
    // The surface's current session id.
    virtual std::optional<QString> terminalSessionID(CorvelResultsSurface surface) const
    {
        Q_UNUSED(surface)
        return std::nullopt;
    }
    // Completes once the surface's start in progress (if any) has ended.
    virtual QCoro::Task<> awaitTerminalStart(CorvelResultsSurface surface)
    {
        Q_UNUSED(surface)
        co_return;
    }
    // Queues bytes for the session; dropped when the id is not the
    // surface's current session.
    virtual void enqueueTerminalInput(const QByteArray& bytes, const QString& sessionID, CorvelResultsSurface surface)
    {
        Q_UNUSED(bytes) Q_UNUSED(sessionID) Q_UNUSED(surface)
    }
    // Writes the bytes with one request, outside the input queue; the
    // failure's sentence, none when written.
    virtual QCoro::Task<std::optional<QString>> writeTerminalInput(QByteArray bytes, QString sessionID)
    {
        Q_UNUSED(bytes) Q_UNUSED(sessionID)
        co_return std::optional<QString>(QStringLiteral("No terminal session."));
    }
    // What the surface shows.
    virtual QString terminalOutput(CorvelResultsSurface surface) const
    {
        Q_UNUSED(surface)
        return {};
    }
    // Appends text to what the surface shows.
    virtual void appendTerminalOutput(const QString& text, CorvelResultsSurface surface)
    {
        Q_UNUSED(text) Q_UNUSED(surface)
    }

    // The debug surface's starts. A report replaces what the surface shows
    // and ends its running state; its session, if any, goes on.
    virtual void reportOnDebugSurface(const QString& text) { Q_UNUSED(text) }
    // Replaces the debug surface's session with pdb running `execution`,
    // `message` shown above the session's lines.
    virtual void startPdb(const CorvelConfiguredExecution& execution, const QString& message)
    {
        Q_UNUSED(message)
        restartTerminalSession(CorvelResultsSurface::debug, execution);
    }
    // Starts the visual debugger on `execution` with the adapter package in
    // `adapterPath`; pdb takes over when it cannot start.
    virtual void startVisualDebugger(const CorvelConfiguredExecution& execution, const QString& adapterPath)
    {
        Q_UNUSED(adapterPath)
        startPdb(execution, QStringLiteral("Visual debugger unavailable; using the interactive pdb fallback."));
    }
};

// The Python Console's protocol over the console surface's session (the
// terminal subsystem's read loop hands each decoded chunk over).
class CorvelWorkspaceConsole {
public:
    virtual ~CorvelWorkspaceConsole() = default;
    // The console session has started: wait for its shell, then type the
    // interpreter's launch line.
    virtual QCoro::Task<> launch(QString sessionID, std::optional<CorvelConfiguredExecution> execution) = 0;
    // A console output chunk; returns the text to show.
    virtual QString consumeConsoleOutput(const QString& chunk) = 0;
    virtual void refreshConsoleVariables() = 0;
    virtual void setConsoleVariable(const CorvelConsoleVariable& variable, const QString& expression) = 0;
    virtual void runInPythonConsole(const CorvelConfiguredExecution& execution) = 0;
};

// The Docker and environment parts of the services and packages panels.
class CorvelWorkspaceServices {
public:
    virtual ~CorvelWorkspaceServices() = default;
    virtual void connectDocker() = 0;
    virtual QCoro::Task<> refreshProjectEnvironment() = 0;
};

// Setting up the project environment through Corvel Helper: the project
// .venv with the editor tools, the declared dependencies, one missing tool.
// The model has already sent a window without a ready helper to the helper
// set-up and refused a second set-up while one runs; each call starts its
// work and returns, and the work holds `environmentPreparing` while it runs.
class CorvelWorkspaceEnvironmentSetup {
public:
    virtual ~CorvelWorkspaceEnvironmentSetup() = default;
    virtual void prepareProjectEnvironment() = 0;
    virtual void installProjectDependencies() = 0;
    virtual void installProjectTool(const QString& package, const QString& displayName) = 0;
};

// The process-wide owner of panels shown in windows of their own.
class CorvelDetachedPanelHost {
public:
    virtual ~CorvelDetachedPanelHost() = default;
    // Forgets the window of (workspace, panel) and then closes it; nothing
    // when there is none. Forgetting first keeps the window's own closing
    // from reporting the panel as closed by the user.
    virtual void closePanelWindow(const QUuid& workspaceID, CorvelWorkspacePanelID panel) = 0;
};

struct CorvelWorkspaceSubsystems {
    template <typename T>
    using Factory = std::function<std::unique_ptr<T>(CorvelNativeWorkspaceModel& model)>;

    Factory<CorvelWorkspaceRunActions> runActions;
    Factory<CorvelWorkspaceAnalysis> analysis;
    Factory<CorvelWorkspaceVersionControl> versionControl;
    Factory<CorvelWorkspaceTerminals> terminals;
    Factory<CorvelWorkspaceConsole> console;
    Factory<CorvelWorkspaceTests> tests;
    Factory<CorvelWorkspaceServices> services;
    Factory<CorvelWorkspaceDebugSession> debugSession;
    Factory<CorvelWorkspaceEnvironmentSetup> environmentSetup;
    std::shared_ptr<CorvelDetachedPanelHost> detachedPanels;
    // The preference "autoSave"; without one the stored preference document
    // ("settings1") is read, true when it says nothing.
    std::function<bool()> autoSave;
    // Asks for a Python expression to evaluate for `model` and hands the
    // text to `evaluate` once the user chose "Evaluate" (never otherwise).
    std::function<void(CorvelNativeWorkspaceModel& model, std::function<void(const QString&)> evaluate)> askExpression;

    // The factories every new workspace model uses.
    static CorvelWorkspaceSubsystems& installed();
    // The stored "autoSave" preference.
    static bool storedAutoSavePreference();
};
