#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroTask>
#include <tl/expected.hpp>

#include <functional>
#include <memory>
#include <optional>

#include "CorvelDebugController.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelWorkspaceSubsystems.h"
#include "CorvelWorkspaceValueTypes.h"

// One frame of the paused call stack, innermost first in a list.
struct CorvelDebugFrame {
    qint64 id = 0;                      // the adapter's frame identifier
    QString name;                       // the function, as the adapter names it
    std::optional<QString> sourcePath;  // none when the adapter gives no file
    qint64 line = 0;                    // as reported (1-based)
    qint64 column = 1;
    bool operator==(const CorvelDebugFrame&) const = default;
};

// One variable of the selected frame, read from one adapter scope.
struct CorvelDebugVariable {
    QString scope;  // the scope's "name" as the adapter sends it
    QString name;
    QString value;
    std::optional<QString> type;
    qint64 variablesReference = 0;  // 0: no children

    // scope:name:variablesReference, e.g. "Locals:x:0".
    QString id() const;
    bool operator==(const CorvelDebugVariable&) const = default;
};

// The session state with its payload: the paused reason, the finished exit
// code, the failure's text.
struct CorvelDebugSessionState {
    using Kind = CorvelWorkspaceDebugSession::State;
    Kind kind = Kind::idle;
    QString text;                    // paused: the reason; failed: the description
    std::optional<qint32> exitCode;  // finished: when one is known

    static CorvelDebugSessionState idle() { return {}; }
    static CorvelDebugSessionState starting() { return {Kind::starting, {}, {}}; }
    static CorvelDebugSessionState running() { return {Kind::running, {}, {}}; }
    static CorvelDebugSessionState paused(QString reason) { return {Kind::paused, std::move(reason), {}}; }
    static CorvelDebugSessionState finished(std::optional<qint32> code) { return {Kind::finished, {}, code}; }
    static CorvelDebugSessionState failed(QString description) { return {Kind::failed, std::move(description), {}}; }
    bool operator==(const CorvelDebugSessionState&) const = default;
};

// Why a request or a start of the debug session failed.
class CorvelDebugSessionError {
public:
    enum class Kind {
        rejected,     // the adapter's "message", or a failed session's text
        timedOut,     // what was waited for: a command, or "debugger initialization"
        unavailable,  // no live session
        helper,       // Corvel Helper's error, its description as text
        cancelled,    // a stop or a newer start replaced this start
    };
    Kind kind = Kind::unavailable;
    QString text;

    static CorvelDebugSessionError rejected(QString message) { return {Kind::rejected, std::move(message)}; }
    static CorvelDebugSessionError timedOut(QString what) { return {Kind::timedOut, std::move(what)}; }
    static CorvelDebugSessionError unavailable() { return {Kind::unavailable, {}}; }
    static CorvelDebugSessionError helper(const CorvelExternalHelperError& error);
    static CorvelDebugSessionError cancelled() { return {Kind::cancelled, {}}; }

    // The sentence a user sees.
    QString description() const;
    bool operator==(const CorvelDebugSessionError&) const = default;
};

class CorvelDebugPendingResponse;

// The visual debugger of one project window: a client of the Debug Adapter
// Protocol whose adapter (debugpy) runs inside Corvel Helper, reached
// through the helper's "v1/debug/" requests. The workspace model makes one
// for the window's life; at most one session is live at a time. The views
// read the published fields and listen to their change signals. Main thread.
//
// Work that resumes after an await (starts, requests, the output reader,
// variable loads, evaluations) holds the model weakly and gives up when it
// is gone or its session was replaced (`sessionGeneration`, `sessionID`).
// Destroying the model fails every waiting request and closes a live helper
// session without waiting.
class CorvelDebugSessionModel : public QObject, public CorvelWorkspaceDebugSession {
    Q_OBJECT
public:
    using State = CorvelDebugSessionState;
    using SessionError = CorvelDebugSessionError;
    template <typename T>
    using Result = tl::expected<T, CorvelDebugSessionError>;

    // Every adapter request waits this long for its response.
    static constexpr quint64 kRequestTimeoutNanoseconds = 10'000'000'000ULL;
    // The console keeps its last this many characters once it is longer than
    // kConsoleLimitBytes in UTF-8.
    static constexpr qsizetype kConsoleLimitBytes = 524'288;
    static constexpr qsizetype kConsoleKeptCharacters = 393'216;
    // Variables read per scope.
    static constexpr int kVariablesPage = 500;

    // `client`: the shared helper client unless a test gives another.
    explicit CorvelDebugSessionModel(CorvelExternalHelperClient* client = nullptr, QObject* parent = nullptr);
    ~CorvelDebugSessionModel() override;

    // The factory every workspace model gets its debugger from.
    static void install();
    // The model behind a workspace model's debug-session seam (its
    // `debugging().session()`); none when that is another implementation or absent.
    static CorvelDebugSessionModel* from(CorvelWorkspaceDebugSession* session)
    {
        return dynamic_cast<CorvelDebugSessionModel*>(session);
    }

    // ---- Published --------------------------------------------------------------
    const State& sessionState() const { return m_state; }
    CorvelWorkspaceDebugSession::State state() const override { return m_state.kind; }
    const QList<CorvelDebugFrame>& frames() const { return m_frames; }
    const QList<CorvelDebugVariable>& variables() const { return m_variables; }
    std::optional<qint64> selectedFrameID() const { return m_selectedFrameID; }
    void setSelectedFrameID(std::optional<qint64> frameID);
    const QString& consoleOutput() const { return m_consoleOutput; }
    QString statusMessage() const override { return m_statusMessage; }
    bool hasVisualSession() const override { return m_hasVisualSession; }

    // The console without the adapter's own start-up frames at the head of
    // each traceback; computed on every read.
    QString displayConsoleOutput() const;
    // The same rule on any text, for a given project folder.
    static QString filterTracebacks(const QString& console, const std::optional<QUrl>& projectURL);

    // Runs the debugged program (through the adapter's launcher) where the
    // user can type its standard input: the arguments, folder and variables
    // of the adapter's "runInTerminal" request; gives the failure's text, or
    // none once it runs. Set before a start, a session uses it (the program's
    // output still reaches the console); without it the program's standard
    // input is empty.
    using RunInTerminal = std::function<QCoro::Task<std::optional<QString>>(
        QStringList arguments, QString workingDirectory, QMap<QString, QString> environment)>;
    RunInTerminal onRunInTerminal;
    // Puts what the user typed for the program into the console, as a
    // terminal would echo it.
    void echoProgramInput(const QString& line) { appendConsole(line + u'\n'); }

    // The helper client the model talks through.
    CorvelExternalHelperClient* client() const { return m_client; }

    // ---- Read by the debug surface and the tests ----------------------------------
    std::optional<QString> sessionID() const { return m_sessionID; }
    // The interpreter Corvel Helper runs the last started session with.
    QString pythonExecutable() const { return m_pythonExecutable; }
    // The folder the last start's debugpy (and the bytecode it imports) came from.
    QString debugpyPath() const { return m_debugpyPath; }
    std::optional<qint64> stoppedThreadID() const { return m_stoppedThreadID; }
    std::optional<QUrl> projectURL() const { return m_projectURL; }
    const QList<CorvelBookmark>& launchBreakpoints() const { return m_launchBreakpoints; }
    qint64 nextSequence() const { return m_nextSequence; }
    int pendingResponseCount() const { return static_cast<int>(m_pendingResponses.size()); }

    // ---- Operations ------------------------------------------------------------------

    // Stops any earlier session, opens a helper debug session, starts the
    // output reader and runs the handshake with the breakpoints; completes
    // when the program runs under the debugger, or with the error that ended
    // the start (already shown in `state` and `statusMessage` when the start
    // was still current).
    // (The seam's start() without arguments stays: the workspace's Debug
    // command resolves what to run and calls the one below.)
    using CorvelWorkspaceDebugSession::start;
    QCoro::Task<Result<void>> start(QUrl projectURL, QUrl workingDirectoryURL, QUrl scriptURL, QStringList arguments,
                                    QMap<QString, QString> environment, std::optional<QString> customInterpreterPath,
                                    QString debugpyPath, QList<CorvelBookmark> breakpoints);
    // Ends the session: "disconnect" to a live program, then the helper
    // session is closed. Never fails.
    QCoro::Task<> stop();

    // The whole breakpoint list and the file whose breakpoints changed;
    // passed on to a starting, running or paused session without waiting.
    void updateBreakpoints(const QList<CorvelBookmark>& breakpoints, const QUrl& fileURL) override;
    // Lets the program run again ("continue", "next", "stepIn", "stepOut"):
    // `running` at once; a failed request ends the session.
    void sendExecutionRequest(const QString& command, const QJsonObject& arguments);
    // The frame's place to `onLocationChange` (none without a source path).
    void reportLocation(const CorvelDebugFrame& frame);
    // Scopes and variables of a frame, published only while it is still the
    // selected frame. Never fails; failures go to the console.
    QCoro::Task<> loadVariables(qint64 frameID);
    // The user picked a frame of the paused stack: select it, report its
    // location and load its variables.
    void selectFrame(const CorvelDebugFrame& frame);
    // Evaluates a text in the selected frame while paused; the result (or
    // the error) goes to the console.
    void evaluate(const QString& expression);

    // ---- Inside the debugger (public for the tests) --------------------------------

    QCoro::Task<Result<QJsonObject>> request(QString command, QJsonObject arguments,
                                             quint64 timeoutNanoseconds = kRequestTimeoutNanoseconds);
    QCoro::Task<Result<void>> sendWithoutResponse(QString command, QJsonObject arguments);
    QCoro::Task<> closeSession();
    QCoro::Task<Result<void>> sendBreakpoints(QList<CorvelBookmark> breakpoints);
    QCoro::Task<Result<void>> setBreakpoints(QList<CorvelBookmark> breakpoints, QUrl fileURL);
    void handleAdapterMessage(const QByteArray& message);
    // The adapter's own requests: "runInTerminal" through `onRunInTerminal`,
    // every other one refused.
    QCoro::Task<> answerAdapterRequest(QJsonObject message);
    void finishSession(std::optional<qint32> exitCode);
    void failSession(const QString& text);
    void failPendingResponses(const CorvelDebugSessionError& error);
    QCoro::Task<> inspectPausedProcess();
    // Whether the program is still in the stop numbered `stop`: what was
    // asked about it is dropped once it runs again or the session ends.
    bool stillStopped(quint64 stop) const
    {
        return !m_destroying && m_state.kind == State::Kind::paused && m_stops == stop;
    }
    static std::optional<CorvelDebugFrame> frame(const QJsonObject& object);
    // The one way text enters the console: empty text changes nothing; past
    // kConsoleLimitBytes only the last kConsoleKeptCharacters are kept.
    void appendConsole(const QString& text);
    void clearPausedState();
    // The UTF-8 length of a text as QString::toUtf8() writes it, without
    // encoding it.
    static qsizetype utf8Length(QStringView text);
    // The project-relative path breakpoints are matched by.
    QString relativePath(const QUrl& fileURL) const;

Q_SIGNALS:
    void stateChanged();
    void framesChanged();
    void variablesChanged();
    void selectedFrameIDChanged();
    void consoleOutputChanged();
    void statusMessageChanged();
    void hasVisualSessionChanged();

private:
    using Guard = QPointer<CorvelDebugSessionModel>;

    // Observers hear of a field only when its value changes.
    template <typename T>
    void publish(T& field, const T& value, void (CorvelDebugSessionModel::*changed)())
    {
        if (field == value) {
            return;
        }
        field = value;
        Q_EMIT(this->*changed)();
    }
    void setState(const State& state);
    void setStatusMessage(const QString& message);
    void setHasVisualSession(bool value);
    void setFrames(const QList<CorvelDebugFrame>& frames);
    void setVariables(const QList<CorvelDebugVariable>& variables);
    void setConsoleOutput(const QString& text);
    void setSelectedFrame(std::optional<qint64> frameID);
    void callLocationChange(const std::optional<CorvelDebugLocation>& location);

    QCoro::Task<Result<void>> runStart(QUuid generation, QUrl projectURL, QUrl workingDirectoryURL, QUrl scriptURL,
                                       QStringList arguments, QMap<QString, QString> environment,
                                       std::optional<QString> customInterpreterPath, QString debugpyPath,
                                       QList<CorvelBookmark> breakpoints);
    void prepareForSession(const QUrl& projectURL, const QList<CorvelBookmark>& breakpoints);
    void startOutputReader(const QString& sessionID);
    QCoro::Task<> readOutput(QString sessionID, std::shared_ptr<bool> cancelled);
    QCoro::Task<> writeRequest(QString sessionID, QByteArray bytes, qint64 sequence);
    QCoro::Task<> updateBreakpointsTask(QList<CorvelBookmark> breakpoints, QUrl fileURL);
    QCoro::Task<> executionTask(QString command, QJsonObject arguments);
    QCoro::Task<> evaluationTask(QString expression, std::optional<qint64> frameID);
    void cancelReader();
    void closeInBackground(const QString& sessionID);
    void handleResponse(const QJsonObject& message);
    void handleEvent(const QJsonObject& message);
    // Takes the next sequence number and writes the envelope; none (and the
    // number kept) when it cannot be written.
    QByteArray envelope(qint64 sequence, const QString& command, const QJsonObject& arguments) const;

    CorvelExternalHelperClient* m_client;

    State m_state;
    QList<CorvelDebugFrame> m_frames;
    QList<CorvelDebugVariable> m_variables;
    std::optional<qint64> m_selectedFrameID;
    QString m_consoleOutput;
    qsizetype m_consoleBytes = 0;  // m_consoleOutput's UTF-8 length
    QString m_statusMessage;
    bool m_hasVisualSession = false;

    std::optional<QString> m_sessionID;
    QString m_pythonExecutable;
    QString m_debugpyPath;
    qint64 m_cursor = 0;
    qint64 m_stderrCursor = 0;
    qint64 m_nextSequence = 1;
    std::shared_ptr<bool> m_readerCancelled;  // the output reader's cancellation; none when no reader
    std::optional<QString> m_teardownSessionID;
    QUuid m_sessionGeneration;
    QHash<qint64, std::shared_ptr<CorvelDebugPendingResponse>> m_pendingResponses;
    QList<qint64> m_pendingOrder;  // the table's own order, for failing them all
    bool m_receivedInitializedEvent = false;
    QString m_lastAdapterStderr;
    std::optional<qint64> m_stoppedThreadID;
    quint64 m_stops = 0;  // counts the program's stops: an inspection belongs to one of them
    std::optional<QUrl> m_projectURL;
    QList<CorvelBookmark> m_launchBreakpoints;
    bool m_destroying = false;
};
