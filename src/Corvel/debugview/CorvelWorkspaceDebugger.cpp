/*
 * Turns the workspace's typed debugger commands into session requests and runs the debugged
 * program in a helper terminal where it can read input. When the session asks for a terminal, the
 * code links the needed modules into a temporary folder, opens the terminal, types one shell line
 * into it and keeps reading its output. The terminal's id is the shared state: input goes to it,
 * the reading loop runs while it is unchanged, and closing clears it. State changes and the
 * destructor close the terminal, so it doesn't outlast the session.
 */
#include "CorvelWorkspaceDebugger.h"

#include "CorvelDebugController.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelShellText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

QCoro::Task<> CorvelWorkspaceDebugger::stopSession(QPointer<CorvelDebugSessionModel> session)
{
    if (session) {
        QCoro::Task<> stopping = session->stop();
        co_await stopping;
    }
}

// Pure mapping without side effects, so it can be checked without a session. For example, "step"
// with stopped thread 7 gives an execution request "stepIn" with threadId 7, while "step" without
// a stopped thread gives nothing.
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
            // JSON numbers are passed as doubles, which hold integers exactly up to 2^53.
            return Request{Request::Kind::execution, adapterCommand,
                           QJsonObject{{QStringLiteral("threadId"), double(*stoppedThreadID)}}};
        }
    }
    if (command == u"quit") {
        return Request{Request::Kind::stop, {}, {}};
    }
    // The trailing space is part of the match: "p x + 1" evaluates "x + 1", but a bare "p" asks
    // nothing.
    if (command.startsWith(QStringLiteral("p "))) {
        return Request{Request::Kind::evaluate, command.mid(2), {}};
    }
    return std::nullopt;
}

CorvelWorkspaceDebugger::CorvelWorkspaceDebugger(CorvelExternalHelperClient* client) : CorvelDebugSessionModel(client)
{
    // The program runs where the user can type its input.
    const QPointer<CorvelWorkspaceDebugger> self(this);
    // The result is a failure text, or nullopt on success. Captures live in the closure and not in
    // the coroutine's frame, so self is read only before the first suspension.
    onRunInTerminal = [self](QStringList arguments, QString workingDirectory,
                             QMap<QString, QString> environment) -> QCoro::Task<std::optional<QString>> {
        if (!self) {
            co_return CorvelDebugSessionError::unavailable().description();
        }
        auto running = self->runProgramInTerminal(std::move(arguments), std::move(workingDirectory),
                                                  std::move(environment));
        const std::optional<QString> failure = co_await running;
        co_return failure;
    };
    // The terminal goes with the program's session: a new start, its end, a stop.
    connect(this, &CorvelDebugSessionModel::stateChanged, this, [this] {
        using Kind = CorvelWorkspaceDebugSession::State;
        // Starting is included so that a terminal left by an earlier run is gone before the new
        // program asks for its own. In other states, such as a pause, the terminal stays open.
        if (state() == Kind::starting || state() == Kind::finished || state() == Kind::failed || state() == Kind::idle) {
            closeProgramTerminal();
        }
    });
}

CorvelWorkspaceDebugger::~CorvelWorkspaceDebugger()
{
    // The session goes with the window: what it does while it is torn down
    // (failing its requests, closing its helper session) reaches no
    // workspace model, which is itself being torn down.
    onLocationChange = nullptr;
    onSessionEnd = nullptr;
    closeProgramTerminal();
}

// With exec the program takes the shell's place, so the terminal ends when the program does, which
// is also what ends the reading loop. The env command takes the assignments first and treats the
// next word as the program, so the order of the words matters.
tl::expected<QString, QString> CorvelWorkspaceDebugger::programLine(const QStringList& arguments,
                                                                   const QMap<QString, QString>& environment)
{
    const tl::expected<QString, QString> assignments = CorvelShellText::environmentAssignments(environment);
    if (!assignments) {
        return tl::unexpected(assignments.error());
    }
    QStringList words{QStringLiteral("exec"), QStringLiteral("env")};
    // The assignments arrive as one string; appending an empty one would leave a doubled space in
    // the joined line.
    if (!assignments->isEmpty()) {
        words.append(*assignments);
    }
    for (const QString& argument : arguments) {
        words.append(CorvelShellText::quoted(argument));
    }
    return words.join(u' ');
}

QCoro::Task<std::optional<QString>> CorvelWorkspaceDebugger::runProgramInTerminal(QStringList arguments,
                                                                                  QString workingDirectory,
                                                                                  QMap<QString, QString> environment)
{
    const QPointer<CorvelWorkspaceDebugger> self(this);
    // Closing first also removes the previous modules folder, so the terminal and the folder
    // always belong to the same run.
    closeProgramTerminal();
    // The program imports debugpy and the bytecode it needs from a folder of
    // their own, as under the adapter: the packages folder itself would lend
    // the program its other tools.
    m_programModules = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/corvel-debugpy-XXXXXX"));
    if (m_programModules->isValid()) {
        for (const QString& name : {QStringLiteral("debugpy"), QStringLiteral("bytecode")}) {
            const QString target = QDir(debugpyPath()).filePath(name);
            if (QFileInfo::exists(target)) {
                QFile::link(target, QDir(m_programModules->path()).filePath(name));
            }
        }
        // A PYTHONPATH already in the environment is kept as it is; the linked folder is used only
        // when there is none.
        if (!environment.contains(QStringLiteral("PYTHONPATH"))) {
            environment.insert(QStringLiteral("PYTHONPATH"), m_programModules->path());
        }
    }
    const tl::expected<QString, QString> line = programLine(arguments, environment);
    // Checked before a terminal is opened, so a refused environment name leaves no shell behind.
    if (!line) {
        co_return line.error().trimmed();
    }
    // Kept in a local because client() can't be called once this object is gone, yet the terminal
    // opened below must still be closed in that case.
    CorvelExternalHelperClient* helper = client();
    const QUrl project = projectURL().value_or(QUrl::fromLocalFile(workingDirectory));
    const std::optional<QUrl> folder =
        workingDirectory.isEmpty() ? std::nullopt : std::optional<QUrl>(QUrl::fromLocalFile(workingDirectory));
    const auto started = co_await helper->startTerminal(project, folder, 120, 30, false);
    if (!started) {
        co_return started.error().message();
    }
    if (!self) {
        helper->closeTerminal(started->id);
        co_return CorvelDebugSessionError::unavailable().description();
    }
    // Recorded before the write suspends, so that a stop arriving during the write finds the
    // terminal and closes it.
    m_programTerminal = started->id;
    // Typed ahead of the shell's first prompt: the terminal keeps it.
    const auto written = co_await helper->writeTerminal(started->id, (*line + u'\r').toUtf8());
    if (!written) {
        co_return written.error().message();
    }
    if (self) {
        // Started without waiting: the loop lasts as long as the program, while the session needs
        // its answer now.
        drainProgramTerminal(self, started->id);
    }
    co_return std::nullopt;
}

QCoro::Task<> CorvelWorkspaceDebugger::drainProgramTerminal(QPointer<CorvelWorkspaceDebugger> self, QString sessionID)
{
    qint64 cursor = 0;
    // The id is compared on each pass, so the loop ends when the terminal is closed or replaced by
    // another run's. The cursor moves past what was read, so the next read asks for later output
    // only.
    while (self && self->m_programTerminal == sessionID) {
        const auto read = co_await self->client()->readTerminal(sessionID, cursor);
        if (!read || !read->running) {
            co_return;
        }
        cursor = read->cursor;
    }
}

void CorvelWorkspaceDebugger::closeProgramTerminal()
{
    // The id is cleared as it is taken, so a repeated call sends no second close. The folder goes
    // after the terminal, and QTemporaryDir deletes it from disk.
    if (const std::optional<QString> sessionID = std::exchange(m_programTerminal, std::nullopt)) {
        client()->closeTerminal(*sessionID);
    }
    m_programModules.reset();
}

bool CorvelWorkspaceDebugger::sendProgramInput(const QString& line)
{
    if (!m_programTerminal) {
        return false;
    }
    // The write isn't awaited: true means the line was handed to the helper, not that the program
    // has read it.
    client()->writeTerminal(*m_programTerminal, (line + u'\r').toUtf8());
    echoProgramInput(line);
    return true;
}

void CorvelWorkspaceDebugger::sendCommand(const QString& command)
{
    // The stopped thread is read at the moment of the command, so "continue" typed while nothing
    // is stopped is dropped.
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
    return CorvelDebugSessionModel::from(model.debugging().session());
}

void CorvelWorkspaceDebugger::install()
{
    // The model passed in is unused: the session is built without a client of its own.
    CorvelWorkspaceSubsystems::installed().debugSession = [](CorvelNativeWorkspaceModel&) {
        return std::make_unique<CorvelWorkspaceDebugger>();
    };
}
