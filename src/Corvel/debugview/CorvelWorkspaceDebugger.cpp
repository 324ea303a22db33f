#include "CorvelWorkspaceDebugger.h"

#include "CorvelNativeWorkspaceModel.h"

#include <QCoro/QCoroTask>

QCoro::Task<> CorvelWorkspaceDebugger::stop(QPointer<CorvelDebugSessionModel> session)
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

CorvelWorkspaceDebugger::CorvelWorkspaceDebugger(std::unique_ptr<CorvelDebugSessionModel> session)
    : m_session(std::move(session))
{
    m_session->onLocationChange = [this](const std::optional<CorvelDebugLocation>& location) {
        if (onLocationChange) {
            onLocationChange(location);
        }
    };
    m_session->onSessionEnd = [this](const std::optional<QString>& message) {
        if (onSessionEnd) {
            onSessionEnd(message);
        }
    };
}

CorvelWorkspaceDebugger::~CorvelWorkspaceDebugger()
{
    // The session goes with the window: what it does while it is torn down
    // (failing its requests, closing its helper session) reaches no model
    // that is itself being torn down.
    m_session->onLocationChange = nullptr;
    m_session->onSessionEnd = nullptr;
    m_session.reset();
}

void CorvelWorkspaceDebugger::updateBreakpoints(const QList<CorvelBookmark>& breakpoints, const QUrl& fileURL)
{
    m_session->updateBreakpoints(breakpoints, fileURL);
}

void CorvelWorkspaceDebugger::sendCommand(const QString& command)
{
    const std::optional<Request> asked = request(command, m_session->stoppedThreadID());
    if (!asked) {
        return;
    }
    switch (asked->kind) {
    case Request::Kind::execution:
        m_session->sendExecutionRequest(asked->command, asked->arguments);
        break;
    case Request::Kind::stop:
        stop(m_session.get());
        break;
    case Request::Kind::evaluate:
        m_session->evaluate(asked->command);
        break;
    }
}

CorvelDebugSessionModel* CorvelWorkspaceDebugger::sessionOf(const CorvelNativeWorkspaceModel& model)
{
    const auto* debugger = dynamic_cast<const CorvelWorkspaceDebugger*>(model.debugger());
    return debugger ? debugger->session() : nullptr;
}

void CorvelWorkspaceDebugger::install()
{
    CorvelWorkspaceSubsystems::installed().debugSession = [](CorvelNativeWorkspaceModel&) {
        return std::make_unique<CorvelWorkspaceDebugger>(std::make_unique<CorvelDebugSessionModel>());
    };
}
