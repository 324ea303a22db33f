// The debug session model: its records, published fields, construction and
// destruction, the console rule, the start, requests and stop, and the
// adapter's messages. Breakpoints, variables, evaluation, the inspection of
// a paused process and the traceback filter are in
// CorvelDebugSessionInspection.cpp.
#include "CorvelDebugSessionModel.h"

#include "CorvelDebugPendingResponse.h"
#include "CorvelDebugProtocolValues.h"
#include "KoNextSignal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTextBoundaryFinder>

#include "KoSleep.h"

#include <chrono>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

using Client = CorvelExternalHelperClient;
using CorvelDebugProtocolValues::integer;
using CorvelDebugProtocolValues::string;

// Polls of the "initialized" wait and their spacing; a program started in a
// terminal first waits for the terminal and its launcher.
constexpr int kInitializedPolls = 100;
constexpr int kInitializedPollsInTerminal = 400;
constexpr int kInitializedPollMilliseconds = 50;

QCoro::Task<> closeHelperSession(Client* client, QString sessionID)
{
    QCoro::Task<> closing = client->closeDebugSession(sessionID);
    co_await closing;
}

QCoro::Task<> pause(int milliseconds)
{
    QCoro::Task<> waiting = sleepFor(std::chrono::milliseconds(milliseconds));
    co_await waiting;
}

// An exit code counts only as a whole number that fits 32 bits; anything
// else (a fraction, a huge value) is no exit code rather than a made-up one.
std::optional<qint32> exitCodeOf(const QJsonValue& value)
{
    const std::optional<qint64> number = integer(value);
    if (!number || *number < std::numeric_limits<qint32>::min() || *number > std::numeric_limits<qint32>::max()) {
        return std::nullopt;
    }
    return static_cast<qint32>(*number);
}

}  // namespace

// ---- Records ----------------------------------------------------------------------

QString CorvelDebugVariable::id() const
{
    return scope + u':' + name + u':' + QString::number(variablesReference);
}

CorvelDebugSessionError CorvelDebugSessionError::helper(const CorvelExternalHelperError& error)
{
    return {Kind::helper, error.message()};
}

QString CorvelDebugSessionError::description() const
{
    switch (kind) {
    case Kind::rejected:
    case Kind::helper:
        return text;
    case Kind::timedOut:
        return u"The debugger timed out while waiting for "_s + text + u'.';
    case Kind::unavailable:
        return u"The visual debugger session is no longer available."_s;
    case Kind::cancelled:
        return u"The debugger start was cancelled."_s;
    }
    return text;
}

// ---- Construction ---------------------------------------------------------------

CorvelDebugSessionModel::CorvelDebugSessionModel(CorvelExternalHelperClient* client, QObject* parent)
    : QObject(parent)
    , m_client(client ? client : &CorvelExternalHelperClient::shared())
    , m_statusMessage(u"Debugger ready"_s)
    , m_sessionGeneration(QUuid::createUuid())
{
}

CorvelDebugSessionModel::~CorvelDebugSessionModel()
{
    // The model dies with its window while operations may still await it:
    // they are resumed with `unavailable` (and find the model gone), and the
    // helper session is not left running.
    m_destroying = true;
    cancelReader();
    failPendingResponses(CorvelDebugSessionError::unavailable());
    if (m_teardownSessionID) {
        closeHelperSession(m_client, *m_teardownSessionID);
    }
}

void CorvelDebugSessionModel::install()
{
    CorvelWorkspaceSubsystems::installed().debugSession = [](CorvelNativeWorkspaceModel&) {
        return std::make_unique<CorvelDebugSessionModel>();
    };
}

// ---- Published fields -------------------------------------------------------------

void CorvelDebugSessionModel::setState(const State& state)
{
    publish(m_state, state, &CorvelDebugSessionModel::stateChanged);
}

void CorvelDebugSessionModel::setStatusMessage(const QString& message)
{
    publish(m_statusMessage, message, &CorvelDebugSessionModel::statusMessageChanged);
}

void CorvelDebugSessionModel::setHasVisualSession(bool value)
{
    publish(m_hasVisualSession, value, &CorvelDebugSessionModel::hasVisualSessionChanged);
}

void CorvelDebugSessionModel::setFrames(const QList<CorvelDebugFrame>& frames)
{
    publish(m_frames, frames, &CorvelDebugSessionModel::framesChanged);
}

void CorvelDebugSessionModel::setVariables(const QList<CorvelDebugVariable>& variables)
{
    publish(m_variables, variables, &CorvelDebugSessionModel::variablesChanged);
}

void CorvelDebugSessionModel::setConsoleOutput(const QString& text)
{
    m_consoleBytes = utf8Length(text);
    publish(m_consoleOutput, text, &CorvelDebugSessionModel::consoleOutputChanged);
}

void CorvelDebugSessionModel::setSelectedFrame(std::optional<qint64> frameID)
{
    publish(m_selectedFrameID, frameID, &CorvelDebugSessionModel::selectedFrameIDChanged);
}

void CorvelDebugSessionModel::setSelectedFrameID(std::optional<qint64> frameID)
{
    setSelectedFrame(frameID);
}

void CorvelDebugSessionModel::callLocationChange(const std::optional<CorvelDebugLocation>& location)
{
    if (onLocationChange && !m_destroying) {
        onLocationChange(location);
    }
}

void CorvelDebugSessionModel::appendConsole(const QString& text)
{
    if (text.isEmpty()) {
        return;
    }
    // Appended in place and counted as it comes: a program printing line by
    // line must not cost a copy or a re-encoding of the whole console each time.
    m_consoleOutput.append(text);
    m_consoleBytes += utf8Length(text);
    if (m_consoleBytes > kConsoleLimitBytes) {
        // Cut once at a user-perceived character boundary, keeping the tail.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_consoleOutput);
        finder.toEnd();
        qsizetype kept = 0;
        while (kept < kConsoleKeptCharacters && finder.toPreviousBoundary() > 0) {
            ++kept;
        }
        if (kept == kConsoleKeptCharacters) {
            m_consoleOutput.remove(0, finder.position());
        }
        m_consoleBytes = utf8Length(m_consoleOutput);
    }
    Q_EMIT consoleOutputChanged();
}

qsizetype CorvelDebugSessionModel::utf8Length(QStringView text)
{
    qsizetype bytes = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t code = text[i].unicode();
        if (code < 0x80) {
            bytes += 1;
        } else if (code < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(code) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else if (QChar::isSurrogate(code)) {
            bytes += 1;  // a lone surrogate, which QString::toUtf8() writes as "?"
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

void CorvelDebugSessionModel::clearPausedState()
{
    setFrames({});
    setVariables({});
    setSelectedFrame(std::nullopt);
    m_stoppedThreadID = std::nullopt;
    callLocationChange(std::nullopt);
}

// ---- Start -------------------------------------------------------------------------

QCoro::Task<CorvelDebugSessionModel::Result<void>> CorvelDebugSessionModel::start(
    QUrl projectURL, QUrl workingDirectoryURL, QUrl scriptURL, QStringList arguments,
    QMap<QString, QString> environment, std::optional<QString> customInterpreterPath, QString debugpyPath,
    QList<CorvelBookmark> breakpoints)
{
    const Guard self(this);
    QCoro::Task<> stopping = stop();
    co_await stopping;
    if (!self || m_destroying) {
        co_return tl::unexpected(CorvelDebugSessionError::cancelled());
    }
    const QUuid generation = QUuid::createUuid();
    m_sessionGeneration = generation;
    m_debugpyPath = debugpyPath;
    prepareForSession(projectURL, breakpoints);

    QCoro::Task<Result<void>> running =
        runStart(generation, projectURL, workingDirectoryURL, scriptURL, arguments, environment,
                 customInterpreterPath, debugpyPath, breakpoints);
    const Result<void> outcome = co_await running;
    if (outcome || !self || m_destroying) {
        co_return outcome;
    }
    if (m_sessionGeneration == generation) {
        QCoro::Task<> closing = closeSession();
        co_await closing;
        if (self && !m_destroying && m_sessionGeneration == generation) {
            const QString description = outcome.error().description();
            setHasVisualSession(false);
            setState(State::failed(description));
            setStatusMessage(description);
        }
    }
    co_return outcome;
}

void CorvelDebugSessionModel::prepareForSession(const QUrl& projectURL, const QList<CorvelBookmark>& breakpoints)
{
    m_projectURL = projectURL;
    setHasVisualSession(false);
    m_launchBreakpoints = breakpoints;
    m_cursor = 0;
    m_stderrCursor = 0;
    m_receivedInitializedEvent = false;
    m_lastAdapterStderr.clear();
    setConsoleOutput(QString());
    setFrames({});
    setVariables({});
    setSelectedFrame(std::nullopt);
    m_stoppedThreadID = std::nullopt;
    setState(State::starting());
    setStatusMessage(u"Starting visual debugger\u2026"_s);
    callLocationChange(std::nullopt);
}

QCoro::Task<CorvelDebugSessionModel::Result<void>> CorvelDebugSessionModel::runStart(
    QUuid generation, QUrl projectURL, QUrl workingDirectoryURL, QUrl scriptURL, QStringList arguments,
    QMap<QString, QString> environment, std::optional<QString> customInterpreterPath, QString debugpyPath,
    QList<CorvelBookmark> breakpoints)
{
    const Guard self(this);
    // Checked after every await: the model may be gone or going.
    const auto gone = [&self, this] { return !self || m_destroying; };
    CorvelExternalHelperClient* client = m_client;
    auto started = co_await client->startDebugSession(projectURL, workingDirectoryURL, customInterpreterPath,
                                                       debugpyPath);
    if (!started) {
        co_return tl::unexpected(CorvelDebugSessionError::helper(started.error()));
    }
    const QString sessionID = started->sessionID;
    if (gone() || m_sessionGeneration != generation) {
        QCoro::Task<> closing = closeHelperSession(client, sessionID);
        co_await closing;
        co_return tl::unexpected(CorvelDebugSessionError::cancelled());
    }
    m_sessionID = sessionID;
    m_teardownSessionID = sessionID;
    m_pythonExecutable = started->pythonExecutable;
    setHasVisualSession(true);
    startOutputReader(sessionID);

    // The program's standard input is a terminal the user types into; its
    // output still comes to the console as well.
    const bool inTerminal = bool(onRunInTerminal);
    const QJsonObject initialize{{"adapterID"_L1, u"corvel"_s},
                                 {"clientID"_L1, u"corvel-linux"_s},
                                 {"clientName"_L1, u"Corvel"_s},
                                 {"pathFormat"_L1, u"path"_s},
                                 {"linesStartAt1"_L1, true},
                                 {"columnsStartAt1"_L1, true},
                                 {"supportsVariableType"_L1, true},
                                 {"supportsVariablePaging"_L1, true},
                                 {"supportsRunInTerminalRequest"_L1, inTerminal}};
    const Result<QJsonObject> initialized = co_await request(u"initialize"_s, initialize);
    if (!initialized) {
        co_return tl::unexpected(initialized.error());
    }
    if (gone()) {
        co_return tl::unexpected(CorvelDebugSessionError::unavailable());
    }

    QJsonObject env;
    for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
        env.insert(it.key(), it.value());
    }
    const QJsonObject launch{{"name"_L1, scriptURL.fileName()},
                             {"type"_L1, u"python"_s},
                             {"request"_L1, u"launch"_s},
                             {"program"_L1, scriptURL.toLocalFile()},
                             {"cwd"_L1, workingDirectoryURL.toLocalFile()},
                             {"args"_L1, QJsonArray::fromStringList(arguments)},
                             {"env"_L1, env},
                             {"console"_L1, inTerminal ? u"integratedTerminal"_s : u"internalConsole"_s},
                             {"redirectOutput"_L1, true},
                             {"justMyCode"_L1, true},
                             {"stopOnEntry"_L1, false}};
    const Result<void> launched = co_await sendWithoutResponse(u"launch"_s, launch);
    if (!launched) {
        co_return tl::unexpected(launched.error());
    }
    if (gone()) {
        co_return tl::unexpected(CorvelDebugSessionError::unavailable());
    }

    for (int polls = 0;; ++polls) {
        if (m_receivedInitializedEvent) {
            break;
        }
        if (!m_sessionID) {
            co_return tl::unexpected(CorvelDebugSessionError::unavailable());
        }
        if (polls == (inTerminal ? kInitializedPollsInTerminal : kInitializedPolls)) {
            co_return tl::unexpected(CorvelDebugSessionError::timedOut(u"debugger initialization"_s));
        }
        QCoro::Task<> waiting = pause(kInitializedPollMilliseconds);
        co_await waiting;
        if (gone()) {
            co_return tl::unexpected(CorvelDebugSessionError::unavailable());
        }
    }

    const Result<void> sent = co_await sendBreakpoints(breakpoints);
    if (!sent) {
        co_return tl::unexpected(sent.error());
    }
    if (gone()) {
        co_return tl::unexpected(CorvelDebugSessionError::unavailable());
    }
    const QJsonObject exceptions{{"filters"_L1, QJsonArray{u"uncaught"_s}}};
    const Result<QJsonObject> filtered = co_await request(u"setExceptionBreakpoints"_s, exceptions);
    if (!filtered) {
        co_return tl::unexpected(filtered.error());
    }
    if (gone()) {
        co_return tl::unexpected(CorvelDebugSessionError::unavailable());
    }
    const Result<QJsonObject> configured = co_await request(u"configurationDone"_s, QJsonObject());
    if (!configured) {
        co_return tl::unexpected(configured.error());
    }
    if (gone() || m_sessionGeneration != generation) {
        co_return tl::unexpected(CorvelDebugSessionError::cancelled());
    }
    // An event handled while the handshake ended (a breakpoint on one of the
    // first lines stops the program before "configurationDone" is answered
    // here) already says where the program is: "running" would hide the stop.
    if (m_state.kind == State::Kind::starting) {
        setState(State::running());
        setStatusMessage(u"Running \u00B7 "_s + scriptURL.fileName());
    }
    co_return Result<void>{};
}

// ---- Stop and close -------------------------------------------------------------

QCoro::Task<> CorvelDebugSessionModel::stop()
{
    const Guard self(this);
    m_sessionGeneration = QUuid::createUuid();
    const bool hadSession = m_sessionID.has_value();
    using Kind = State::Kind;
    if (hadSession
        && (m_state.kind == Kind::paused || m_state.kind == Kind::starting || m_state.kind == Kind::running)) {
        // Initializer lists inside a co_await expression miscompile with g++ 12.
        const QJsonObject arguments{{"terminateDebuggee"_L1, true}};
        const Result<void> sent = co_await sendWithoutResponse(u"disconnect"_s, arguments);
        Q_UNUSED(sent)
        if (!self || m_destroying) {
            co_return;
        }
    }
    QCoro::Task<> closing = closeSession();
    co_await closing;
    if (!self || m_destroying) {
        co_return;
    }
    if (hadSession) {
        setState(State::finished(std::nullopt));
        setStatusMessage(u"Debugger stopped"_s);
    } else if (m_state.kind != Kind::failed) {
        setState(State::idle());
        setStatusMessage(u"Debugger ready"_s);
    }
    clearPausedState();
}

void CorvelDebugSessionModel::cancelReader()
{
    if (m_readerCancelled) {
        *m_readerCancelled = true;
        m_readerCancelled.reset();
    }
}

QCoro::Task<> CorvelDebugSessionModel::closeSession()
{
    setHasVisualSession(false);
    cancelReader();
    failPendingResponses(CorvelDebugSessionError::unavailable());
    const std::optional<QString> sessionID = m_sessionID;
    m_sessionID = std::nullopt;
    m_teardownSessionID = std::nullopt;
    if (sessionID) {
        QCoro::Task<> closing = closeHelperSession(m_client, *sessionID);
        co_await closing;
    }
}

void CorvelDebugSessionModel::closeInBackground(const QString& sessionID)
{
    closeHelperSession(m_client, sessionID);
}

// ---- Requests ----------------------------------------------------------------------

QByteArray CorvelDebugSessionModel::envelope(qint64 sequence, const QString& command,
                                             const QJsonObject& arguments) const
{
    const QJsonObject message{{"seq"_L1, sequence},
                              {"type"_L1, u"request"_s},
                              {"command"_L1, command},
                              {"arguments"_L1, arguments}};
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

QCoro::Task<CorvelDebugSessionModel::Result<QJsonObject>> CorvelDebugSessionModel::request(
    QString command, QJsonObject arguments, quint64 timeoutNanoseconds)
{
    if (!m_sessionID || m_destroying) {
        co_return tl::unexpected(CorvelDebugSessionError::unavailable());
    }
    const qint64 sequence = m_nextSequence++;
    const QByteArray bytes = envelope(sequence, command, arguments);

    auto pending = std::make_shared<CorvelDebugPendingResponse>();
    const Guard self(this);
    QObject::connect(&pending->timeout(), &QTimer::timeout, pending.get(), [self, sequence, command] {
        if (!self) {
            return;
        }
        const auto entry = self->m_pendingResponses.take(sequence);
        self->m_pendingOrder.removeOne(sequence);
        if (entry) {
            entry->complete(tl::unexpected(CorvelDebugSessionError::timedOut(command)));
        }
    });
    const auto milliseconds = std::max<quint64>(1, timeoutNanoseconds / 1'000'000ULL);
    pending->timeout().start(static_cast<int>(std::min<quint64>(milliseconds, std::numeric_limits<int>::max())));
    m_pendingResponses.insert(sequence, pending);
    m_pendingOrder.append(sequence);
    writeRequest(*m_sessionID, bytes, sequence);

    if (!pending->outcome()) {
        co_await nextSignal(pending.get(), &CorvelDebugPendingResponse::completed);
    }
    const Result<QJsonObject> outcome = pending->outcome().value_or(
        tl::unexpected(CorvelDebugSessionError::unavailable()));
    co_return outcome;
}

QCoro::Task<> CorvelDebugSessionModel::writeRequest(QString sessionID, QByteArray bytes, qint64 sequence)
{
    const Guard self(this);
    CorvelExternalHelperClient* client = m_client;
    const auto written = co_await client->writeDebugMessage(sessionID, bytes);
    if (written || !self) {
        co_return;
    }
    const auto entry = m_pendingResponses.take(sequence);
    m_pendingOrder.removeOne(sequence);
    if (entry) {
        entry->complete(tl::unexpected(CorvelDebugSessionError::helper(written.error())));
    }
}

QCoro::Task<CorvelDebugSessionModel::Result<void>> CorvelDebugSessionModel::sendWithoutResponse(
    QString command, QJsonObject arguments)
{
    if (!m_sessionID || m_destroying) {
        co_return tl::unexpected(CorvelDebugSessionError::unavailable());
    }
    const qint64 sequence = m_nextSequence++;
    const QByteArray bytes = envelope(sequence, command, arguments);
    const auto written = co_await m_client->writeDebugMessage(*m_sessionID, bytes);
    if (!written) {
        co_return tl::unexpected(CorvelDebugSessionError::helper(written.error()));
    }
    co_return Result<void>{};
}

void CorvelDebugSessionModel::failPendingResponses(const CorvelDebugSessionError& error)
{
    const auto table = std::exchange(m_pendingResponses, {});
    const auto order = std::exchange(m_pendingOrder, {});
    for (const qint64 sequence : order) {
        if (const auto entry = table.value(sequence)) {
            entry->complete(tl::unexpected(error));
        }
    }
}

// ---- Output reader ------------------------------------------------------------------

void CorvelDebugSessionModel::startOutputReader(const QString& sessionID)
{
    cancelReader();
    m_readerCancelled = std::make_shared<bool>(false);
    readOutput(sessionID, m_readerCancelled);
}

QCoro::Task<> CorvelDebugSessionModel::readOutput(QString sessionID, std::shared_ptr<bool> cancelled)
{
    const Guard self(this);
    CorvelExternalHelperClient* client = m_client;
    if (*cancelled) {
        co_return;
    }
    while (true) {
        if (!self || m_destroying || m_sessionID != sessionID) {
            closeHelperSession(client, sessionID);
            co_return;
        }
        const auto chunk = co_await client->readDebugOutput(sessionID, m_cursor, m_stderrCursor);
        if (*cancelled) {
            // A cancelled reader's read counts as cancelled, whatever came back.
            co_return;
        }
        if (!chunk) {
            if (self && !m_destroying && m_sessionID == sessionID) {
                failSession(chunk.error().message());
            }
            co_return;
        }
        if (!self || m_destroying || m_sessionID != sessionID) {
            closeHelperSession(client, sessionID);
            co_return;
        }
        m_cursor = chunk->cursor;
        if (chunk->truncated) {
            appendConsole(u"Debugger output was truncated by the Helper.\n"_s);
        }
        if (chunk->stderrCursor) {
            if (chunk->stderrTruncated) {
                appendConsole(u"Debugger error output was truncated by the Helper.\n"_s);
            }
            appendConsole(chunk->stderrText);
            m_stderrCursor = *chunk->stderrCursor;
        } else if (!chunk->stderrText.isEmpty()) {
            if (chunk->stderrText.startsWith(m_lastAdapterStderr)) {
                appendConsole(chunk->stderrText.mid(m_lastAdapterStderr.size()));
            } else {
                appendConsole(chunk->stderrText);
            }
            m_lastAdapterStderr = chunk->stderrText;
        }
        for (const QByteArray& message : chunk->messages) {
            if (!self || m_destroying) {
                co_return;
            }
            handleAdapterMessage(message);
        }
        if (!self || m_destroying) {
            co_return;
        }
        if (chunk->running) {
            if (*cancelled) {
                closeHelperSession(client, sessionID);
                co_return;
            }
            continue;
        }
        finishSession(chunk->exitCode);
        co_return;
    }
}

// ---- Adapter messages ----------------------------------------------------------------

void CorvelDebugSessionModel::handleAdapterMessage(const QByteArray& message)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(message, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()
        || !document.object().value("type"_L1).isString()) {
        appendConsole(u"The debug adapter returned an invalid message.\n"_s);
        return;
    }
    const QJsonObject object = document.object();
    const QString type = object.value("type"_L1).toString();
    if (type == "response"_L1) {
        handleResponse(object);
    } else if (type == "event"_L1) {
        handleEvent(object);
    } else if (type == "request"_L1) {
        answerAdapterRequest(object);
    }
}

QCoro::Task<> CorvelDebugSessionModel::answerAdapterRequest(QJsonObject message)
{
    const Guard self(this);
    const std::optional<QString> sessionID = m_sessionID;
    const std::optional<qint64> sequence = integer(message.value("seq"_L1));
    const QString command = string(message.value("command"_L1)).value_or(QString());
    if (!sessionID || !sequence) {
        co_return;
    }
    std::optional<QString> failure = u"Corvel does not answer the request \u201C"_s + command + u"\u201D."_s;
    if (command == "runInTerminal"_L1 && onRunInTerminal) {
        const QJsonObject arguments = message.value("arguments"_L1).toObject();
        QStringList programArguments;
        for (const QJsonValue& argument : arguments.value("args"_L1).toArray()) {
            programArguments.append(argument.toString());
        }
        QMap<QString, QString> environment;
        const QJsonObject variables = arguments.value("env"_L1).toObject();
        for (auto it = variables.begin(); it != variables.end(); ++it) {
            // A null value asks for the variable's removal, which a new
            // process started from the user's shell does not have anyway.
            if (it.value().isString()) {
                environment.insert(it.key(), it.value().toString());
            }
        }
        auto running = onRunInTerminal(programArguments, string(arguments.value("cwd"_L1)).value_or(QString()),
                                       environment);
        failure = co_await running;
        if (!self || m_destroying || m_sessionID != sessionID) {
            co_return;
        }
    }
    QJsonObject response{{"seq"_L1, m_nextSequence++},
                         {"type"_L1, u"response"_s},
                         {"request_seq"_L1, *sequence},
                         {"command"_L1, command},
                         {"success"_L1, !failure.has_value()},
                         {"body"_L1, QJsonObject()}};
    if (failure) {
        response.insert("message"_L1, *failure);
    }
    const QByteArray bytes = QJsonDocument(response).toJson(QJsonDocument::Compact);
    const auto written = co_await m_client->writeDebugMessage(*sessionID, bytes);
    Q_UNUSED(written)
}

void CorvelDebugSessionModel::handleResponse(const QJsonObject& message)
{
    const std::optional<qint64> sequence = integer(message.value("request_seq"_L1));
    if (!sequence) {
        return;
    }
    const auto entry = m_pendingResponses.take(*sequence);
    m_pendingOrder.removeOne(*sequence);
    if (!entry) {
        return;
    }
    if (message.value("success"_L1) == QJsonValue(true)) {
        const QJsonValue body = message.value("body"_L1);
        entry->complete(body.isObject() ? body.toObject() : QJsonObject());
        return;
    }
    entry->complete(tl::unexpected(CorvelDebugSessionError::rejected(
        string(message.value("message"_L1)).value_or(u"The debugger rejected the request."_s))));
}

void CorvelDebugSessionModel::handleEvent(const QJsonObject& message)
{
    const QJsonValue name = message.value("event"_L1);
    if (!name.isString()) {
        return;
    }
    const QString event = name.toString();
    const QJsonValue bodyValue = message.value("body"_L1);
    const QJsonObject body = bodyValue.isObject() ? bodyValue.toObject() : QJsonObject();
    if (event == "initialized"_L1) {
        m_receivedInitializedEvent = true;
    } else if (event == "stopped"_L1) {
        const QString reason = string(body.value("description"_L1))
                                   .value_or(string(body.value("reason"_L1)).value_or(u"paused"_s));
        m_stoppedThreadID = integer(body.value("threadId"_L1));
        ++m_stops;
        setState(State::paused(reason));
        setStatusMessage(u"Paused \u00B7 "_s + reason);
        const Guard self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self && !self->m_destroying) {
                    self->inspectPausedProcess();
                }
            },
            Qt::QueuedConnection);
    } else if (event == "continued"_L1) {
        setState(State::running());
        setStatusMessage(u"Running"_s);
        m_stoppedThreadID = std::nullopt;
        callLocationChange(std::nullopt);
    } else if (event == "output"_L1) {
        if (const auto output = string(body.value("output"_L1))) {
            appendConsole(*output);
        }
    } else if (event == "exited"_L1) {
        finishSession(exitCodeOf(body.value("exitCode"_L1)));
    } else if (event == "terminated"_L1) {
        finishSession(std::nullopt);
    }
}

// ---- Session ends ---------------------------------------------------------------------

void CorvelDebugSessionModel::finishSession(std::optional<qint32> exitCode)
{
    if (!m_sessionID) {
        return;
    }
    setState(State::finished(exitCode));
    setStatusMessage(exitCode ? u"Process finished with exit code "_s + QString::number(*exitCode)
                              : u"Debug session finished"_s);
    m_stoppedThreadID = std::nullopt;
    callLocationChange(std::nullopt);
    failPendingResponses(CorvelDebugSessionError::unavailable());
    const std::optional<QString> sessionID = std::exchange(m_sessionID, std::nullopt);
    m_teardownSessionID = std::nullopt;
    cancelReader();
    if (sessionID) {
        closeInBackground(*sessionID);
    }
    if (onSessionEnd) {
        onSessionEnd(std::nullopt);
    }
}

void CorvelDebugSessionModel::failSession(const QString& text)
{
    setHasVisualSession(false);
    setState(State::failed(text));
    setStatusMessage(text);
    clearPausedState();
    failPendingResponses(CorvelDebugSessionError::rejected(text));
    const std::optional<QString> sessionID = std::exchange(m_sessionID, std::nullopt);
    m_teardownSessionID = std::nullopt;
    cancelReader();
    if (sessionID) {
        closeInBackground(*sessionID);
    }
    if (onSessionEnd) {
        onSessionEnd(text);
    }
}

#include "moc_CorvelDebugSessionModel.cpp"
