#pragma once

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

#include "CorvelExternalHelperClient.h"
#include "CorvelTerminalState.h"
#include "CorvelWorkspaceSubsystems.h"

class CorvelNativeWorkspaceModel;

// A project window's Python Console flows: launching the interpreter in
// the console surface's shell, the output filter, refreshing and setting
// variables and running a file. It types into and reads from the session
// through the terminal seam, and keeps its fields in the console
// surface's terminal state.
class CorvelPythonConsole final : public CorvelWorkspaceConsole {
public:
    using EnvironmentRequest = std::function<QCoro::Task<CorvelExternalHelperClient::Result<
        CorvelExternalHelperClient::ProjectEnvironment>>(QUrl projectURL, std::optional<QString> customInterpreterPath)>;

    explicit CorvelPythonConsole(CorvelNativeWorkspaceModel& model, EnvironmentRequest environment = {});

    // Every workspace model gets one.
    static void install();

    QCoro::Task<> launch(QString sessionID, std::optional<CorvelConfiguredExecution> execution) override;
    QString consumeConsoleOutput(const QString& chunk) override;
    void refreshConsoleVariables() override;
    void setConsoleVariable(const CorvelConsoleVariable& variable, const QString& expression) override;
    void runInPythonConsole(const CorvelConfiguredExecution& execution) override;

    // Each readiness wait polls this often, this many times (8 seconds).
    std::chrono::milliseconds pollInterval{50};
    int readinessPolls = 160;

private:
    QCoro::Task<> run(CorvelConfiguredExecution execution);
    // Polls until `ready` holds for the console's state; false when the
    // console's session is no longer `sessionID` or the polls run out.
    QCoro::Task<bool> waitForConsole(QString sessionID, std::function<bool(const CorvelTerminalModeState&)> ready);
    QCoro::Task<> awaitConsoleStart();
    std::optional<QString> consoleSessionID() const;
    CorvelTerminalModeState consoleState() const;
    // Changes the console's state and bumps the revision.
    void updateConsole(const std::function<void(CorvelTerminalModeState&)>& change);
    void setStatus(const QString& status);
    void enqueue(const QByteArray& bytes, const QString& sessionID);

    QPointer<CorvelNativeWorkspaceModel> m_model;
    EnvironmentRequest m_environment;
};
