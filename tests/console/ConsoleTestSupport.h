/*
 * A ConsoleFixture sets factories for the terminals, the console and the debug session in
 * CorvelWorkspaceSubsystems and then makes a model on top of them. Each factory gives its object
 * away and leaves a raw pointer in the fixture, so a test can prepare the fakes and read what
 * reached them. Text typed into the console ends up in `queued` or `written`, and text shown to
 * the user in `output`. A test puts the console into the state it needs with openSession(),
 * helperUp() and edit(), and then calls the model.
 */
#pragma once

// A workspace model whose terminal seam is recorded and whose Python
// Console is the real one, with short readiness waits and a given
// environment reply.
#include "CorvelControllerTestAccess.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelTerminalController.h"
#include "CorvelPythonConsole.h"
#include "WorkspaceTestSupport.h"

#include <QCoro/QCoroTask>

// The terminal seam as the console sees it: sessions by surface, what was
// queued, written and appended.
class RecordingTerminals final : public CorvelWorkspaceTerminals {
public:
    // The request is recorded before the session is named, so the count includes it: the first
    // start gives `session-1`. With startGivesSession false the request is still recorded, but no
    // session appears.
    void startTerminalSession(CorvelResultsSurface surface, bool restart) override
    {
        starts.append({surface, restart});
        if (startGivesSession) {
            sessions.insert(surface, QStringLiteral("session-%1").arg(starts.size()));
        }
    }
    // One restart shows up twice: its target in `restartedFor`, and a start with `restart` true in
    // `starts`.
    void restartTerminalSession(CorvelResultsSurface surface, const CorvelConfiguredExecution& execution) override
    {
        restartedFor.append(execution.targetURL);
        startTerminalSession(surface, true);
    }
    std::optional<QString> stopTerminalSession(CorvelResultsSurface surface) override
    {
        if (!sessions.contains(surface)) {
            return std::nullopt;
        }
        return sessions.take(surface);
    }
    void debugSessionDidEnd(const std::optional<QString>&) override {}
    bool terminalIsRunning(CorvelResultsSurface surface) const override { return sessions.contains(surface); }
    std::optional<QString> terminalSessionID(CorvelResultsSurface surface) const override
    {
        return sessions.contains(surface) ? std::optional<QString>(sessions.value(surface)) : std::nullopt;
    }
    // Input for a session that is not the surface's current one is dropped, so a test that finds
    // `queued` filled knows the session ID matched.
    void enqueueTerminalInput(const QByteArray& bytes, const QString& sessionID, CorvelResultsSurface surface) override
    {
        if (terminalSessionID(surface) == sessionID) {
            queued.append(bytes);
        }
    }
    // Recorded before the result is given, so a write that fails is in `written` too; nullopt
    // stands for success.
    QCoro::Task<std::optional<QString>> writeTerminalInput(QByteArray bytes, QString sessionID) override
    {
        written.append({bytes, sessionID});
        co_return writeFailure;
    }
    QString terminalOutput(CorvelResultsSurface) const override { return output; }
    void appendTerminalOutput(const QString& text, CorvelResultsSurface) override { output += text; }

    QHash<CorvelResultsSurface, QString> sessions;
    QList<std::pair<CorvelResultsSurface, bool>> starts;
    QList<QByteArray> queued;
    QList<std::pair<QByteArray, QString>> written;
    std::optional<QString> writeFailure;
    QString output;
    // The targets of the executions restarts were made for.
    QList<QUrl> restartedFor;
    bool startGivesSession = true;
};

// A debug session that may be a visual one.
class VisualDebugSession final : public CorvelWorkspaceDebugSession {
public:
    State state() const override { return current; }
    bool hasVisualSession() const override { return visual; }
    QString statusMessage() const override { return message; }
    void updateBreakpoints(const QList<CorvelBookmark>&, const QUrl&) override {}
    void sendCommand(const QString& command) override { commands.append(command); }
    State current = State::idle;
    bool visual = false;
    QString message;
    QStringList commands;
};

struct ConsoleFixture {
    // makeModel() comes last because the factories must be installed by then.
    ConsoleFixture()
    {
        CorvelWorkspaceSubsystems& installed = CorvelWorkspaceSubsystems::installed();
        installed.terminals = [this](CorvelNativeWorkspaceModel&) {
            auto made = std::make_unique<RecordingTerminals>();
            terminals = made.get();
            return made;
        };
        installed.console = [this](CorvelNativeWorkspaceModel& model) {
            auto made = std::make_unique<CorvelPythonConsole>(
                model, [this](QUrl, std::optional<QString> custom)
                           -> QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::ProjectEnvironment>> {
                    customPaths.append(custom);
                    // Read when the console asks, so a test may still change `environment` after
                    // the fixture is built.
                    co_return environment;
                });
            // Five polls 1 ms apart let a test of a console that never gets ready end quickly.
            made->pollInterval = std::chrono::milliseconds(1);
            made->readinessPolls = 5;
            console = made.get();
            return made;
        };
        installed.debugSession = [this](CorvelNativeWorkspaceModel&) {
            auto made = std::make_unique<VisualDebugSession>();
            debugger = made.get();
            return made;
        };
        environment.pythonExecutable = QStringLiteral("/venv/bin/python");
        model = workspace.makeModel();
    }

    CorvelTerminalModeState state() const { return model->terminals().state().state(CorvelResultsSurface::console); }
    void edit(const std::function<void(CorvelTerminalModeState&)>& change)
    {
        updateTerminals(*model, [&](CorvelWorkspaceTerminalState& terminal) {
            change(terminal.terminalStates[CorvelResultsSurface::console]);
        });
    }
    // Puts a session in directly, without a start request, so `starts` stays empty.
    void openSession() { terminals->sessions.insert(CorvelResultsSurface::console, QStringLiteral("live")); }
    void helperUp()
    {
        model->updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperAvailable = true; });
    }

    WorkspaceFixture workspace;
    RecordingTerminals* terminals = nullptr;
    CorvelPythonConsole* console = nullptr;
    VisualDebugSession* debugger = nullptr;
    CorvelExternalHelperClient::ProjectEnvironment environment;
    QList<std::optional<QString>> customPaths;
    // Declared last and so destroyed first, while the members that the factories' lambdas use
    // still exist.
    std::unique_ptr<CorvelNativeWorkspaceModel> model;
};

