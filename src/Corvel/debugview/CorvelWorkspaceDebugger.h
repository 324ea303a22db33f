#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <optional>

#include "CorvelDebugSessionModel.h"

class CorvelNativeWorkspaceModel;

// The workspace model's debug session: the window's debug session model,
// which also takes the workspace's debugger commands and turns them into
// its requests.
class CorvelWorkspaceDebugger : public CorvelDebugSessionModel {
public:
    // What a command asks of a visual session.
    struct Request {
        enum class Kind { execution, stop, evaluate };
        Kind kind = Kind::execution;
        QString command;  // the adapter's command, or the expression to evaluate
        QJsonObject arguments;
        bool operator==(const Request&) const = default;
    };
    // "continue", "step", "next", "return" need the stopped thread (nothing
    // without one); "quit" stops; "p <text>" evaluates <text> as given;
    // anything else asks nothing.
    static std::optional<Request> request(const QString& command, std::optional<qint64> stoppedThreadID);

    // `client`: the shared helper client unless a test gives another.
    explicit CorvelWorkspaceDebugger(CorvelExternalHelperClient* client = nullptr);
    ~CorvelWorkspaceDebugger() override;

    void sendCommand(const QString& command) override;

    // The window's session model, when it has one.
    static CorvelDebugSessionModel* sessionOf(const CorvelNativeWorkspaceModel& model);

    // Makes every new workspace model use one.
    static void install();
    // Stops the session (nothing when it is gone); completes once stopped.
    static QCoro::Task<> stopSession(QPointer<CorvelDebugSessionModel> session);
};
