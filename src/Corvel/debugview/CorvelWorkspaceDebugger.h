#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

#include "CorvelDebugSessionModel.h"

class CorvelNativeWorkspaceModel;
class QTemporaryDir;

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

    // The program's standard input: a line the user typed, with Return, to
    // the terminal the program runs in (echoed in the console); false when
    // no program of a session runs in one.
    bool sendProgramInput(const QString& line);
    // The helper terminal session the program runs in, while it does.
    std::optional<QString> programTerminal() const { return m_programTerminal; }

    // "exec env NAME='value' … 'argument' …": the line that replaces the
    // terminal's shell with the program; the refusal of a name the shell
    // would run as a command.
    static tl::expected<QString, QString> programLine(const QStringList& arguments,
                                                     const QMap<QString, QString>& environment);

private:
    // The adapter's launcher (and with it the program) in a new helper
    // terminal session of the project, started in `workingDirectory`.
    QCoro::Task<std::optional<QString>> runProgramInTerminal(QStringList arguments, QString workingDirectory,
                                                             QMap<QString, QString> environment);
    // Reads the terminal until it ends, so that the program never waits on
    // a full terminal (its output reaches the console through the adapter).
    static QCoro::Task<> drainProgramTerminal(QPointer<CorvelWorkspaceDebugger> self, QString sessionID);
    void closeProgramTerminal();

    std::optional<QString> m_programTerminal;
    // The folder of the program's debugpy and bytecode links while it runs.
    std::unique_ptr<QTemporaryDir> m_programModules;
};
