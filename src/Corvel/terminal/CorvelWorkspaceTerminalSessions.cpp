#include "CorvelWorkspaceTerminalSessions.h"

#include "CorvelExecutionActivity.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelMarksController.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelTerminalController.h"
#include "CorvelWorkspaceFiles.h"
#include "CorvelPdbLaunch.h"
#include "CorvelProjectNeeds.h"
#include "CorvelProjectStore.h"
#include "CorvelShellText.h"
#include "KoNextSignal.h"

#include "KoSleep.h"
#include <QJsonObject>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

using Client = CorvelExternalHelperClient;

namespace {

// The helper's text for a session it no longer knows; the read loop
// restarts the session once on exactly this.
const QString kSessionNotFound = QStringLiteral("Terminal session was not found");

// Four UTF-16 units read as one word, for the scans below: each read of a
// fast program's output scans half a megabyte of text, most of it ASCII.
quint64 fourUnits(const char16_t* units)
{
    quint64 word;
    std::memcpy(&word, units, sizeof word);
    return word;
}

constexpr quint64 kEachUnit = 0x0001000100010001ULL;

// None of the four units is zero.
bool noZeroUnit(quint64 word)
{
    return ((word - kEachUnit) & ~word & (kEachUnit << 15)) == 0;
}

qsizetype utf8Length(QStringView text)
{
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    qsizetype length = 0;
    qsizetype i = 0;
    while (i < size) {
        if (i + 4 <= size && (fourUnits(units + i) & (0xFF80 * kEachUnit)) == 0) {
            length += 4;
            i += 4;
            continue;
        }
        const char16_t unit = units[i++];
        length += unit < 0x80 ? 1 : unit < 0x800 ? 2 : QChar::isSurrogate(unit) ? 2 : 3;
    }
    return length;
}

QCoro::Task<> closeSession(QString sessionID)
{
    QCoro::Task<> closing = Client::shared().closeTerminal(sessionID);
    co_await closing;
}

QCoro::Task<> interruptSession(QString sessionID)
{
    const auto sent = co_await Client::shared().interruptTerminal(sessionID);
    Q_UNUSED(sent)
}

QCoro::Task<> pause(int milliseconds)
{
    QCoro::Task<> waiting = sleepFor(std::chrono::milliseconds(milliseconds));
    co_await waiting;
}

}  // namespace

void CorvelWorkspaceTerminalSessions::Runtime::cancelTasks()
{
    for (Flag* task : {&startTask, &readTask, &writeTask, &resizeTask}) {
        if (*task) {
            **task = true;
            task->reset();
        }
    }
}

CorvelWorkspaceTerminalSessions::CorvelWorkspaceTerminalSessions(CorvelNativeWorkspaceModel& model)
    : m_model(&model)
{
}

CorvelWorkspaceTerminalSessions::~CorvelWorkspaceTerminalSessions()
{
    for (Runtime& runtime : m_runtime) {
        runtime.cancelTasks();
    }
}

void CorvelWorkspaceTerminalSessions::install()
{
    CorvelWorkspaceSubsystems::installed().terminals = [](CorvelNativeWorkspaceModel& model) {
        return std::make_unique<CorvelWorkspaceTerminalSessions>(model);
    };
}

// ---- State ----------------------------------------------------------------

std::optional<QString> CorvelWorkspaceTerminalSessions::currentSessionID(CorvelResultsSurface surface) const
{
    if (!m_model) {
        return std::nullopt;
    }
    const auto session = m_model->terminals().state().state(surface).session;
    return session ? std::optional<QString>(session->id) : std::nullopt;
}

std::optional<qint64> CorvelWorkspaceTerminalSessions::terminalCursor(const QString& sessionID,
                                                                     CorvelResultsSurface surface) const
{
    if (currentSessionID(surface) != sessionID) {
        return std::nullopt;
    }
    const auto found = m_runtime.constFind(surface);
    return found == m_runtime.cend() ? 0 : found->cursor;
}

QPair<int, int> CorvelWorkspaceTerminalSessions::terminalSize(CorvelResultsSurface surface) const
{
    const auto found = m_runtime.constFind(surface);
    return found == m_runtime.cend() ? QPair<int, int>(0, 0) : QPair<int, int>(found->columns, found->rows);
}

bool CorvelWorkspaceTerminalSessions::retriedMissingSession(CorvelResultsSurface surface) const
{
    const auto found = m_runtime.constFind(surface);
    return found != m_runtime.cend() && found->retriedMissingSession;
}

bool CorvelWorkspaceTerminalSessions::isResizing(CorvelResultsSurface surface) const
{
    const auto found = m_runtime.constFind(surface);
    return found != m_runtime.cend() && found->resizeTask != nullptr;
}

void CorvelWorkspaceTerminalSessions::editState(CorvelResultsSurface surface,
                                                const std::function<void(CorvelTerminalModeState&)>& change)
{
    if (!m_model) {
        return;
    }
    m_model->terminals().update([&](CorvelWorkspaceTerminalState& terminals) {
        change(terminals.terminalStates[surface]);
        ++terminals.terminalRevision;
    });
}

void CorvelWorkspaceTerminalSessions::setOutput(CorvelResultsSurface surface, const QString& output)
{
    runtime(surface).outputBytes = utf8Length(output);
    editState(surface, [&](CorvelTerminalModeState& state) { state.output = output; });
}

void CorvelWorkspaceTerminalSessions::setRunning(CorvelResultsSurface surface, bool running)
{
    if (m_model && m_model->terminals().state().state(surface).isRunning != running) {
        editState(surface, [&](CorvelTerminalModeState& state) { state.isRunning = running; });
    }
}

QString CorvelWorkspaceTerminalSessions::boundedOutput(const QString& output, qsizetype utf8Bytes)
{
    if (utf8Bytes <= kOutputLimitBytes) {
        return output;
    }
    // Below U+0300 every character is a cluster of its own, but for CR LF:
    // such a tail (what shells and most programs print) is counted without
    // a boundary search, which a fast program's output ran every 128 KiB.
    {
        const char16_t* units = QStringView(output).utf16();
        qsizetype kept = 0;
        qsizetype position = output.size();
        while (kept < kOutputKeepCharacters && position > 0 && output.at(position - 1).unicode() < 0x300) {
            // Four units below U+0200 and none a line feed are four characters.
            if (position >= 4 && kept + 4 <= kOutputKeepCharacters) {
                const quint64 word = fourUnits(units + position - 4);
                if ((word & (0xFE00 * kEachUnit)) == 0 && noZeroUnit(word ^ (u'\n' * kEachUnit))) {
                    position -= 4;
                    kept += 4;
                    continue;
                }
            }
            position -= output.at(position - 1) == u'\n' && position >= 2 && output.at(position - 2) == u'\r' ? 2 : 1;
            ++kept;
        }
        // The character before the cut must be plain too: one that joins
        // what follows it would be split from it.
        if (position == 0 || (kept == kOutputKeepCharacters && output.at(position - 1).unicode() < 0x300))
            return position == 0 ? output : output.sliced(position);
    }
    // Characters are counted back from the end over a window of the text
    // that grows until it holds them all (segmenting the whole text each
    // time would stall the window on a fast program).
    for (qsizetype window = kOutputKeepCharacters + kOutputKeepCharacters / 8;; window *= 2) {
        const bool whole = window >= output.size();
        const QStringView tail = whole ? QStringView(output) : QStringView(output).last(window);
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, tail.data(), tail.size());
        graphemes.toEnd();
        qsizetype kept = 0;
        qsizetype position = tail.size();
        while (kept < kOutputKeepCharacters && position > 0) {
            const qsizetype previous = graphemes.toPreviousBoundary();
            if (previous < 0) {
                break;
            }
            position = previous;
            ++kept;
        }
        // A cut at the window's own start might split a character: only
        // the whole text's start is sure to be a boundary.
        if (kept == kOutputKeepCharacters && (position > 0 || whole)) {
            return output.sliced(output.size() - tail.size() + position);
        }
        if (whole) {
            return output;
        }
    }
}

void CorvelWorkspaceTerminalSessions::appendTerminalOutput(const QString& text, CorvelResultsSurface surface)
{
    if (text.isEmpty() || !m_model) {
        return;
    }
    Runtime& state = runtime(surface);
    state.outputBytes += utf8Length(text);
    editState(surface, [&](CorvelTerminalModeState& terminal) {
        terminal.output += text;
        if (state.outputBytes > kOutputLimitBytes) {
            terminal.output = boundedOutput(terminal.output, state.outputBytes);
            state.outputBytes = utf8Length(terminal.output);
        }
    });
}

bool CorvelWorkspaceTerminalSessions::terminalIsRunning(CorvelResultsSurface surface) const
{
    return m_model && m_model->terminals().state().state(surface).isRunning;
}

bool CorvelWorkspaceTerminalSessions::isCurrentStart(CorvelResultsSurface surface, const QUuid& generation) const
{
    const auto found = m_runtime.constFind(surface);
    return m_model && found != m_runtime.cend() && found->startGeneration == generation;
}

void CorvelWorkspaceTerminalSessions::failStart(CorvelResultsSurface surface, const QUuid& generation,
                                                const QString& description)
{
    if (!isCurrentStart(surface, generation)) {
        return;
    }
    setRunning(surface, false);
    appendTerminalOutput(description + u'\n', surface);
    runtime(surface).startTask.reset();
}

// ---- Start and stop -------------------------------------------------------

void CorvelWorkspaceTerminalSessions::startTerminalSession(CorvelResultsSurface surface, bool restart)
{
    startTerminalSession(surface, restart, std::nullopt, std::nullopt);
}

void CorvelWorkspaceTerminalSessions::startTerminalSession(CorvelResultsSurface surface, bool restart,
                                                           const std::optional<CorvelConfiguredExecution>& execution,
                                                           const std::optional<QString>& message)
{
    if (!m_model || !CorvelTerminalController::terminalSurfaces().contains(surface)) {
        return;
    }
    CorvelNativeWorkspaceModel& model = *m_model;
    const bool runsPython = surface == CorvelResultsSurface::debug || surface == CorvelResultsSurface::console;
    const auto refuse = [&](const QString& text) {
        setOutput(surface, text);
        setRunning(surface, false);
    };
    if (runsPython) {
        if (const auto need =
                model.needs().projectNeed(CorvelExecutionSubject{CorvelExecutionSubject::Tool::activeRunConfiguration})) {
            refuse(need->message() + u'\n');
            return;
        }
    }
    if (!model.helper().helperAvailable) {
        refuse(QStringLiteral("Corvel Helper is required to start ") + surface.title() + QStringLiteral(".\n"));
        return;
    }
    std::optional<CorvelConfiguredExecution> configured = execution;
    if (!configured && runsPython) {
        configured = model.terminals().activeConfiguredExecution();
    }
    if (surface == CorvelResultsSurface::debug && !configured) {
        refuse(QStringLiteral("Choose a Python script in the active run configuration before starting Debug.\n"));
        return;
    }
    Runtime& state = runtime(surface);
    const std::optional<QString> current = currentSessionID(surface);
    if (!restart && (current || state.startTask)) {
        return;
    }
    const std::optional<QString> oldID = restart ? current : std::nullopt;

    state.cancelTasks();
    state.pendingInput.clear();
    state.cursor = 0;
    state.columns = 0;
    state.rows = 0;
    const QString starting = QStringLiteral("Starting ") + surface.title() + QStringLiteral("…\n");
    state.outputBytes = 0;
    editState(surface, [&](CorvelTerminalModeState& terminal) {
        terminal.session = std::nullopt;
        terminal.output = message ? *message + u'\n' + starting : starting;
        terminal.isRunning = true;
        if (surface == CorvelResultsSurface::console) {
            terminal.resetConsoleState();
            terminal.variablesStatus = QStringLiteral("Run the configured Python file to inspect its globals.");
        }
    });
    state.outputBytes = utf8Length(model.terminals().state().state(surface).output);
    if (surface == CorvelResultsSurface::debug) {
        model.terminals().debugSessionStarting();
    }
    state.startGeneration = QUuid::createUuid();
    if (oldID) {
        closeSession(*oldID);
    }
    state.startTask = std::make_shared<bool>(false);
    runStart(this, surface, configured, message, state.startGeneration, state.startTask);
}

QCoro::Task<> CorvelWorkspaceTerminalSessions::runStart(QPointer<CorvelWorkspaceTerminalSessions> self,
                                                        CorvelResultsSurface surface,
                                                        std::optional<CorvelConfiguredExecution> execution,
                                                        std::optional<QString> message, QUuid generation, Flag cancelled)
{
    if (!self || !self->m_model || *cancelled) {
        co_return;
    }
    const QUrl projectURL = self->m_model->projectURL();
    const QUrl workingDirectory = execution ? execution->workingDirectoryURL : projectURL;
    const auto started = co_await Client::shared().startTerminal(projectURL, workingDirectory, kStartColumns, kStartRows,
                                                                 surface == CorvelResultsSurface::terminal);
    if (!self || *cancelled || !self->isCurrentStart(surface, generation)) {
        if (started) {
            closeSession(started->id);
        }
        co_return;
    }
    if (!started) {
        self->failStart(surface, generation, started.error().message());
        co_return;
    }
    const Client::TerminalSession session = *started;
    const QString line = session.shell + QStringLiteral(" · ") + session.workingDirectory + u'\n';
    self->setOutput(surface, message ? *message + u'\n' + line : line);
    self->editState(surface, [&](CorvelTerminalModeState& terminal) { terminal.session = session; });
    self->startTerminalReader(session.id, surface);

    if (surface == CorvelResultsSurface::terminal) {
        co_await self->activateVirtualEnvironment(session.id, generation);
    } else if (surface == CorvelResultsSurface::console) {
        // The console waits for the shell and types the interpreter's launch line.
        QCoro::Task<> launching = self->m_model->terminals().launchPythonConsole(session.id, execution);
        co_await launching;
    } else {
        co_await self->setUpDebugSession(session.id, execution, generation);
    }
    if (self && self->isCurrentStart(surface, generation)) {
        self->runtime(surface).startTask.reset();
    }
}

QCoro::Task<> CorvelWorkspaceTerminalSessions::activateVirtualEnvironment(QString sessionID, QUuid generation)
{
    const QPointer<CorvelWorkspaceTerminalSessions> self(this);
    if (m_model->projectStore().project.interpreterMode != CorvelInterpreterMode::helperVirtualEnvironment) {
        co_return;
    }
    const auto environment = co_await Client::shared().projectEnvironment(m_model->projectURL(), false, std::nullopt);
    if (!self || !isCurrentStart(CorvelResultsSurface::terminal, generation)) {
        co_return;
    }
    if (!environment) {
        failStart(CorvelResultsSurface::terminal, generation, environment.error().message());
        co_return;
    }
    if (!environment->venvExists || !environment->virtualEnvironment) {
        co_return;
    }
    const QString venv = *environment->virtualEnvironment;
    // Typed into the shell's line editor: quoting does not keep a control
    // character in the folder's name from acting as a key.
    if (CorvelShellText::hasControlCharacter(venv)) {
        appendTerminalOutput(QStringLiteral("The virtual environment was not activated: its path \"%1\" holds a "
                                            "control character, which cannot be typed into the shell.\n")
                                 .arg(CorvelShellText::printable(venv)),
                             CorvelResultsSurface::terminal);
        co_return;
    }
    const QString line = QStringLiteral("export VIRTUAL_ENV=") + CorvelShellText::quoted(venv) +
                         QStringLiteral("; export PATH=") + CorvelShellText::quoted(venv + QStringLiteral("/bin")) +
                         QStringLiteral(":\"$PATH\"\r");
    co_await writeFromStart(sessionID, CorvelResultsSurface::terminal, line, generation);
}

QCoro::Task<> CorvelWorkspaceTerminalSessions::setUpDebugSession(QString sessionID,
                                                                 std::optional<CorvelConfiguredExecution> execution,
                                                                 QUuid generation)
{
    const QPointer<CorvelWorkspaceTerminalSessions> self(this);
    constexpr CorvelResultsSurface debug = CorvelResultsSurface::debug;
    if (!execution || !m_model) {
        co_return;
    }
    const auto selected = m_model->documents().selectedFileURL;
    if (selected && selected->adjusted(QUrl::NormalizePathSegments) ==
                        execution->targetURL.adjusted(QUrl::NormalizePathSegments) &&
        m_model->isDirty()) {
        QCoro::Task<> saving = m_model->saveSelectedFile(false);
        co_await saving;
        if (!self || !m_model || !isCurrentStart(debug, generation)) {
            co_return;
        }
    }
    const CorvelExecutionActivity::ProcessInterpreter interpreter = m_model->activity().processInterpreter();
    const auto environment = co_await Client::shared().projectEnvironment(m_model->projectURL(), false, interpreter.path);
    if (!self || !m_model || !isCurrentStart(debug, generation)) {
        co_return;
    }
    if (!environment) {
        failStart(debug, generation, environment.error().message());
        co_return;
    }
    const QString project = m_model->projectURL().toLocalFile();
    QList<CorvelPdbLaunch::Breakpoint> breakpoints;
    for (const CorvelBookmark& breakpoint : m_model->marks().breakpoints()) {
        breakpoints.append({CorvelWorkspaceFiles::realPath(
                                QUrl::fromLocalFile(project + u'/' + breakpoint.relativePath)),
                            breakpoint.line});
    }
    const CorvelPdbLaunch::Launch launch = CorvelPdbLaunch::launch(
        environment->pythonExecutable, CorvelWorkspaceFiles::realPath(execution->targetURL),
        execution->configuration.arguments, interpreter.variablesWith(execution->configuration.environmentVariables),
        breakpoints);
    if (launch.refusal) {
        failStart(debug, generation, launch.refusal->chopped(1));
        co_return;
    }
    appendTerminalOutput(m_model->activity().interpreterLine(environment->pythonExecutable), debug);
    for (const QString& note : launch.notes) {
        appendTerminalOutput(note, debug);
    }
    co_await writeFromStart(sessionID, debug, launch.line + u'\r', generation);
}

std::optional<QString> CorvelWorkspaceTerminalSessions::terminalSessionID(CorvelResultsSurface surface) const
{
    return currentSessionID(surface);
}

QString CorvelWorkspaceTerminalSessions::terminalOutput(CorvelResultsSurface surface) const
{
    return m_model ? m_model->terminals().state().state(surface).output : QString();
}

QCoro::Task<> CorvelWorkspaceTerminalSessions::awaitTerminalStart(CorvelResultsSurface surface)
{
    // The start clears its flag when it ends (or a newer start or a stop
    // replaces it); the surface's flag is looked up afresh each turn.
    const QPointer<CorvelWorkspaceTerminalSessions> self(this);
    while (self && self->m_model && self->runtime(surface).startTask) {
        co_await pause(kEmptyReadPauseMilliseconds);
    }
}

QCoro::Task<std::optional<QString>> CorvelWorkspaceTerminalSessions::writeTerminalInput(QByteArray bytes,
                                                                                        QString sessionID)
{
    QJsonObject body;
    body.insert(QStringLiteral("sessionID"), sessionID);
    body.insert(QStringLiteral("input"), QString::fromLatin1(bytes.toBase64()));
    const auto written =
        co_await Client::shared().terminalRequest(CorvelHelperProtocol::path(CorvelHelperRoute::terminalWrite), body);
    co_return written ? std::nullopt : std::optional<QString>(written.error().message());
}

QCoro::Task<bool> CorvelWorkspaceTerminalSessions::writeFromStart(QString sessionID, CorvelResultsSurface surface,
                                                                  QString text, QUuid generation)
{
    const QPointer<CorvelWorkspaceTerminalSessions> self(this);
    QCoro::Task<std::optional<QString>> writing = writeTerminalInput(text.toUtf8(), sessionID);
    const std::optional<QString> failure = co_await writing;
    if (failure && self) {
        failStart(surface, generation, *failure);
    }
    co_return !failure;
}

std::optional<QString> CorvelWorkspaceTerminalSessions::stopTerminalSession(CorvelResultsSurface surface)
{
    const std::optional<QString> sessionID = currentSessionID(surface);
    Runtime& state = runtime(surface);
    state.startGeneration = QUuid::createUuid();
    state.cancelTasks();
    state.pendingInput.clear();
    state.cursor = 0;
    state.columns = 0;
    state.rows = 0;
    if (m_model && (sessionID || m_model->terminals().state().state(surface).isRunning)) {
        editState(surface, [surface](CorvelTerminalModeState& terminal) {
            terminal.session = std::nullopt;
            terminal.isRunning = false;
            if (surface == CorvelResultsSurface::console) {
                terminal.resetConsoleState();
                terminal.variablesStatus = QStringLiteral("Run a Python file in this console to inspect its globals.");
            }
        });
    }
    return sessionID;
}

QUuid CorvelWorkspaceTerminalSessions::beginVisualDebugStart()
{
    constexpr CorvelResultsSurface debug = CorvelResultsSurface::debug;
    const std::optional<QString> oldID = currentSessionID(debug);
    Runtime& state = runtime(debug);
    state.cancelTasks();
    state.pendingInput.clear();
    state.cursor = 0;
    state.columns = 0;
    state.rows = 0;
    const QString starting = QStringLiteral("Starting visual debugger…\n");
    editState(debug, [&](CorvelTerminalModeState& terminal) {
        terminal.session = std::nullopt;
        terminal.output = starting;
        terminal.isRunning = true;
    });
    state.outputBytes = utf8Length(starting);
    if (m_model) {
        m_model->terminals().debugSessionStarting();
    }
    if (oldID) {
        closeSession(*oldID);
    }
    state.startGeneration = QUuid::createUuid();
    state.startTask = std::make_shared<bool>(false);
    return state.startGeneration;
}

void CorvelWorkspaceTerminalSessions::endVisualDebugStart(const QUuid& generation, const std::optional<QString>& output,
                                                          bool running)
{
    constexpr CorvelResultsSurface debug = CorvelResultsSurface::debug;
    if (!isCurrentStart(debug, generation)) {
        return;
    }
    runtime(debug).startTask.reset();
    if (output) {
        setOutput(debug, *output);
    }
    setRunning(debug, running);
}

void CorvelWorkspaceTerminalSessions::reportOnDebugSurface(const QString& text)
{
    setOutput(CorvelResultsSurface::debug, text);
    setRunning(CorvelResultsSurface::debug, false);
}

void CorvelWorkspaceTerminalSessions::debugSessionDidEnd(const std::optional<QString>& message)
{
    constexpr CorvelResultsSurface debug = CorvelResultsSurface::debug;
    // A pdb shell owns the surface, or a newer start does (whose first step
    // ends the earlier session): this end is not the surface's.
    if (currentSessionID(debug) || runtime(debug).startTask) {
        return;
    }
    // The visual program is over, so nothing runs on the surface any more
    // and Run and Debug are free again.
    setRunning(debug, false);
    if (message && !message->isEmpty()) {
        appendTerminalOutput(*message + u'\n', CorvelResultsSurface::debug);
    }
}

void CorvelWorkspaceTerminalSessions::clearTerminalOutput(CorvelResultsSurface surface)
{
    if (m_model && !m_model->terminals().state().state(surface).output.isEmpty()) {
        setOutput(surface, QString());
    }
}

// ---- Reading ----------------------------------------------------------------

void CorvelWorkspaceTerminalSessions::startTerminalReader(const QString& sessionID, CorvelResultsSurface surface)
{
    Runtime& state = runtime(surface);
    if (state.readTask) {
        *state.readTask = true;
    }
    state.readTask = std::make_shared<bool>(false);
    readTerminalOutput(this, sessionID, surface, state.readTask);
}

QCoro::Task<> CorvelWorkspaceTerminalSessions::readTerminalOutput(QPointer<CorvelWorkspaceTerminalSessions> self,
                                                                  QString sessionID, CorvelResultsSurface surface,
                                                                  Flag cancelled)
{
    Client& client = Client::shared();
    // The read sent before the last reply's output was shown.
    std::optional<QCoro::Task<Client::Result<Client::TerminalOutput>>> next;
    while (true) {
        if (*cancelled) {
            co_return;
        }
        if (!next) {
            const std::optional<qint64> cursor = self ? self->terminalCursor(sessionID, surface) : std::nullopt;
            if (!cursor) {
                co_await closeSession(sessionID);
                co_return;
            }
            next = client.readTerminal(sessionID, *cursor);
        }
        QCoro::Task<Client::Result<Client::TerminalOutput>> reading = std::move(*next);
        next.reset();
        const auto reply = co_await reading;
        if (!reply) {
            if (*cancelled || !self || self->currentSessionID(surface) != sessionID) {
                co_return;
            }
            const CorvelExternalHelperError& error = reply.error();
            Runtime& state = self->runtime(surface);
            if (error.kind() == CorvelExternalHelperError::Kind::terminalFailed && error.message() == kSessionNotFound &&
                !state.retriedMissingSession) {
                state.retriedMissingSession = true;
                self->startTerminalSession(surface, true, std::nullopt, std::nullopt);
                co_return;
            }
            self->setRunning(surface, false);
            self->appendTerminalOutput(error.message() + u'\n', surface);
            co_return;
        }
        if (!self || self->currentSessionID(surface) != sessionID) {
            co_await closeSession(sessionID);
            co_return;
        }
        if (*cancelled) {
            co_return;  // a newer reader of this session goes on from the cursor
        }
        self->runtime(surface).cursor = reply->cursor;
        // While output streams, the next read goes out before this reply's
        // output is shown: the helper gathers and writes it meanwhile. A
        // quiet session is asked again after a pause.
        if (reply->running && !reply->data.isEmpty()) {
            next = client.readTerminal(sessionID, reply->cursor);
        }
        if (!reply->data.isEmpty()) {
            const QString text = QString::fromUtf8(reply->data);
            if (surface == CorvelResultsSurface::console) {
                self->appendTerminalOutput(self->m_model->terminals().consumeConsoleOutput(text), surface);
            } else {
                self->appendTerminalOutput(text, surface);
            }
            if (surface == CorvelResultsSurface::debug && self) {
                self->m_model->terminals().debugOutputShown(text);
            }
        }
        // Only the shell's end is news to the surface's running flag: a start
        // refused or failed has said it is not running although its shell
        // lives on, and the shell's next output must not undo that (Run and
        // Debug would stay blocked).
        if (!reply->running) {
            self->setRunning(surface, false);
            co_return;
        }
        if (reply->data.isEmpty()) {
            co_await pause(kEmptyReadPauseMilliseconds);
        }
    }
}

// ---- Input, size, interrupt ---------------------------------------------------

void CorvelWorkspaceTerminalSessions::sendTerminalInput(const QByteArray& bytes, CorvelResultsSurface surface)
{
    if (const auto sessionID = currentSessionID(surface)) {
        enqueueTerminalInput(bytes, *sessionID, surface);
    }
}

void CorvelWorkspaceTerminalSessions::enqueueTerminalInput(const QByteArray& bytes, const QString& sessionID,
                                                           CorvelResultsSurface surface)
{
    if (bytes.isEmpty() || currentSessionID(surface) != sessionID) {
        return;
    }
    Runtime& state = runtime(surface);
    state.pendingInput.append(bytes);
    if (!state.writeTask) {
        state.writeTask = std::make_shared<bool>(false);
        drainTerminalInput(this, sessionID, surface, state.writeTask);
    }
}

QCoro::Task<> CorvelWorkspaceTerminalSessions::drainTerminalInput(QPointer<CorvelWorkspaceTerminalSessions> self,
                                                                  QString sessionID, CorvelResultsSurface surface,
                                                                  Flag cancelled)
{
    while (self && !*cancelled) {
        Runtime& state = self->runtime(surface);
        const auto finish = [&] {
            if (state.writeTask == cancelled) {
                state.writeTask.reset();
            }
        };
        if (state.pendingInput.isEmpty()) {
            finish();
            co_return;
        }
        if (self->currentSessionID(surface) != sessionID) {
            state.pendingInput.clear();
            finish();
            co_return;
        }
        // Keys typed after a resize reach the program after it: a
        // full-screen program that gets its change of size just after a key
        // drops the keys waiting (less, for one, loses a "q").
        if (state.resizeTask) {
            // (Bounded: a stop that cancels the resize sends nothing.)
            co_await nextSignal(self.data(), &CorvelWorkspaceTerminalSessions::resizeAnswered,
                                std::chrono::milliseconds(250));
            continue;
        }
        const QByteArray chunk = std::exchange(state.pendingInput, QByteArray());
        QCoro::Task<std::optional<QString>> writing = self->writeTerminalInput(chunk, sessionID);
        const std::optional<QString> failure = co_await writing;
        if (failure && self && !*cancelled) {
            self->appendTerminalOutput(*failure + u'\n', surface);
            Runtime& after = self->runtime(surface);
            if (after.writeTask == cancelled) {
                after.writeTask.reset();
            }
            co_return;
        }
    }
}

void CorvelWorkspaceTerminalSessions::resizeTerminal(int columns, int rows, CorvelResultsSurface surface)
{
    columns = std::clamp(columns, 20, 400);
    rows = std::clamp(rows, 5, 200);
    const std::optional<QString> sessionID = currentSessionID(surface);
    Runtime& state = runtime(surface);
    if (!sessionID || (state.columns == columns && state.rows == rows)) {
        return;
    }
    // A new session's first size goes at once: what is typed into it first
    // must not meet a change of size.
    const bool first = state.columns == 0;
    state.columns = columns;
    state.rows = rows;
    if (state.resizeTask) {
        *state.resizeTask = true;
    }
    state.resizeTask = std::make_shared<bool>(false);
    sendResize(this, *sessionID, surface, columns, rows, first, state.resizeTask);
}

QCoro::Task<> CorvelWorkspaceTerminalSessions::sendResize(QPointer<CorvelWorkspaceTerminalSessions> self,
                                                          QString sessionID, CorvelResultsSurface surface, int columns,
                                                          int rows, bool first, Flag cancelled)
{
    if (!first) {
        co_await pause(kResizeDelayMilliseconds);
    }
    if (self && !*cancelled && self->currentSessionID(surface) == sessionID) {
        const auto resized = co_await Client::shared().resizeTerminal(sessionID, columns, rows);
        Q_UNUSED(resized)
    }
    // The last resize asked for has landed (or its session is gone).
    if (self && !*cancelled && self->runtime(surface).resizeTask == cancelled) {
        self->runtime(surface).resizeTask.reset();
        Q_EMIT self->resizeAnswered();
    }
}

void CorvelWorkspaceTerminalSessions::interruptTerminalSession(CorvelResultsSurface surface)
{
    if (const auto sessionID = currentSessionID(surface)) {
        interruptSession(*sessionID);
    }
}

#include "moc_CorvelWorkspaceTerminalSessions.cpp"
