#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

#include "CorvelDebugSessionModel.h"
#include "CorvelWorkspaceSubsystems.h"

class CorvelNativeWorkspaceModel;

// The workspace model's debug session: the window's one debug session model
// behind the workspace's seam. It turns the workspace's debugger commands
// into the session's requests and hands the session's location and end on
// to the workspace model.
class CorvelWorkspaceDebugger : public CorvelWorkspaceDebugSession {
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

    explicit CorvelWorkspaceDebugger(std::unique_ptr<CorvelDebugSessionModel> session);
    ~CorvelWorkspaceDebugger() override;

    State state() const override { return m_session->state(); }
    bool hasVisualSession() const override { return m_session->hasVisualSession(); }
    QString statusMessage() const override { return m_session->statusMessage(); }
    void updateBreakpoints(const QList<CorvelBookmark>& breakpoints, const QUrl& fileURL) override;
    void sendCommand(const QString& command) override;

    CorvelDebugSessionModel* session() const { return m_session.get(); }
    // The window's session model, when its debugger is this one.
    static CorvelDebugSessionModel* sessionOf(const CorvelNativeWorkspaceModel& model);

    // Makes every new workspace model use one.
    static void install();
    // Stops the session (nothing when it is gone); completes once stopped.
    static QCoro::Task<> stop(QPointer<CorvelDebugSessionModel> session);

private:
    std::unique_ptr<CorvelDebugSessionModel> m_session;
};
