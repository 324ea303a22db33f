#include "CorvelWorkspaceDebugger.h"

#include "CorvelNativeWorkspaceModel.h"

#include <QCoro/QCoroTask>

QCoro::Task<> CorvelWorkspaceDebugger::stopSession(QPointer<CorvelDebugSessionModel> session)
{
    if (session) {
        QCoro::Task<> stopping = session->stop();
        co_await stopping;
    }
}

std::optional<CorvelWorkspaceDebugger::Request> CorvelWorkspaceDebugger::request(const QString& command,
                                                                               std::optional<qint64> stoppedThreadID)
{
    static const QList<std::pair<QString, QString>> stepping{{QStringLiteral("continue"), QStringLiteral("continue")},
                                                             {QStringLiteral("step"), QStringLiteral("stepIn")},
                                                             {QStringLiteral("next"), QStringLiteral("next")},
                                                             {QStringLiteral("return"), QStringLiteral("stepOut")}};
    for (const auto& [typed, adapterCommand] : stepping) {
        if (command == typed) {
            if (!stoppedThreadID) {
                return std::nullopt;
            }
            return Request{Request::Kind::execution, adapterCommand,
                           QJsonObject{{QStringLiteral("threadId"), double(*stoppedThreadID)}}};
        }
    }
    if (command == u"quit") {
        return Request{Request::Kind::stop, {}, {}};
    }
    if (command.startsWith(QStringLiteral("p "))) {
        return Request{Request::Kind::evaluate, command.mid(2), {}};
    }
    return std::nullopt;
}

CorvelWorkspaceDebugger::CorvelWorkspaceDebugger(CorvelExternalHelperClient* client) : CorvelDebugSessionModel(client) {}

CorvelWorkspaceDebugger::~CorvelWorkspaceDebugger()
{
    // The session goes with the window: what it does while it is torn down
    // (failing its requests, closing its helper session) reaches no
    // workspace model, which is itself being torn down.
    onLocationChange = nullptr;
    onSessionEnd = nullptr;
}

void CorvelWorkspaceDebugger::sendCommand(const QString& command)
{
    const std::optional<Request> asked = request(command, stoppedThreadID());
    if (!asked) {
        return;
    }
    switch (asked->kind) {
    case Request::Kind::execution:
        sendExecutionRequest(asked->command, asked->arguments);
        break;
    case Request::Kind::stop:
        stopSession(this);
        break;
    case Request::Kind::evaluate:
        evaluate(asked->command);
        break;
    }
}

CorvelDebugSessionModel* CorvelWorkspaceDebugger::sessionOf(const CorvelNativeWorkspaceModel& model)
{
    return CorvelDebugSessionModel::from(model.debugger());
}

void CorvelWorkspaceDebugger::install()
{
    CorvelWorkspaceSubsystems::installed().debugSession = [](CorvelNativeWorkspaceModel&) {
        return std::make_unique<CorvelWorkspaceDebugger>();
    };
}
