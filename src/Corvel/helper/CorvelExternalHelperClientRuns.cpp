// Python runs, project tasks, test and coverage runs through the helper,
// with the client's run bookkeeping (active run, streamed run, stops).
#include "CorvelExternalHelperClient.h"

#include "CorvelExternalHelperClientPrivate.h"
#include "KoLogger.h"

#include <QDir>

#include <chrono>
#include <utility>

using namespace Qt::StringLiterals;
using namespace CorvelHelperClientDetail;

namespace {

// Passed as the timeout of the start, read, input and close requests of a streamed run. It has to
// outlast the wait that a read asks of the helper, or quiet reads would fail as time-outs.
constexpr double kRunStreamTimeout = 30.0;
// Sent with each read as `waitMilliseconds`. Raising it slows the loop's rhythm: throttled text
// and the idle notice both depend on the next read coming back.
constexpr int kRunReadWaitMilliseconds = 400;

// Stands in for stderr when a failed run left none: code 3 gives "Python exited with code 3."
QString exitedText(qint64 code)
{
    return u"Python exited with code "_s + QString::number(code) + u'.';
}

// What a streamed run has read so far: the cursors for the next read and
// the bounded totals of both streams.
struct RunStream {
    // The helper's id for the stream, taken from the start reply. It is not the request id, which
    // is what a stop names.
    QString runID;
    // Both cursors start at 0 and go back to the helper with the next read, so they mark where
    // that read continues.
    qint64 stdoutCursor = 0;
    qint64 stderrCursor = 0;
    CorvelExternalHelperClient::BoundedOutput stdoutTotal;
    CorvelExternalHelperClient::BoundedOutput stderrTotal;

    // Built from the current cursors, so a reply's cursors must be taken before the body of the
    // following read is made.
    QJsonObject readBody() const
    {
        return {{"runID"_L1, runID},
                {"stdoutCursor"_L1, stdoutCursor},
                {"stderrCursor"_L1, stderrCursor},
                {"waitMilliseconds"_L1, kRunReadWaitMilliseconds},
                // Not Base64 in the reply's JSON: its bytes after it.
                {"output"_L1, u"bytes"_s}};
    }

    // Takes the cursors of a read reply, or keeps the ones sent when it has none.
    void takeCursors(const QJsonObject& reply)
    {
        stdoutCursor = CorvelHelperJson::integerValue(reply, "stdoutCursor"_L1).value_or(stdoutCursor);
        stderrCursor = CorvelHelperJson::integerValue(reply, "stderrCursor"_L1).value_or(stderrCursor);
    }

    // Takes a read's output (stdout, stderr) into the totals.
    std::pair<QString, QString> takeOutput(const CorvelExternalHelperClient::RunStreamRead& read)
    {
        stdoutTotal.append(read.stdoutText);
        stderrTotal.append(read.stderrText);
        // The chunks go back as the read delivered them, so the callbacks do not depend on what
        // the bounded totals keep.
        return {read.stdoutText, read.stderrText};
    }
};

// A streaming path's reply by the rules every streaming request follows:
// the object of a 200 whose "ok" is true, else the request's error.
tl::expected<QJsonObject, CorvelExternalHelperError> runStreamReplyObject(const CorvelHelperTransportReply& reply)
{
    // The default for a 404 applies here, `updateRequired`. The streaming starts look for that
    // kind to fall back to a run without a stream.
    if (const auto error = statusError(reply.response.statusCode)) {
        return tl::unexpected(*error);
    }
    QJsonObject object;
    switch (CorvelHelperJson::parseReply(reply.body, object)) {
    case CorvelHelperJson::ReplyShape::notJson:
        return tl::unexpected(CorvelExternalHelperError::underlyingError(KoJson::decodingError()));
    case CorvelHelperJson::ReplyShape::otherJson:
        return tl::unexpected(CorvelExternalHelperError::invalidResponse());
    case CorvelHelperJson::ReplyShape::object:
        break;
    }
    // A missing "ok" is an empty optional, which does not equal true, so such a reply counts as a
    // failure.
    if (CorvelHelperJson::boolValue(object, "ok"_L1) == true) {
        return object;
    }
    // The message is taken from "stderr" first, then from "error", then from the fixed text. Its
    // kind, `installFailed`, differs from `updateRequired`, so a program the helper refused to
    // start is not tried again by the buffered path.
    const QString message = CorvelHelperJson::stringValue(object, "stderr"_L1)
                                .value_or(CorvelHelperJson::stringValue(object, "error"_L1)
                                              .value_or(u"Corvel Helper could not run the program"_s));
    return tl::unexpected(CorvelExternalHelperError::installFailed(message));
}

}  // namespace

// Clears the slot only while it still holds this run. If run A is replaced by run B, the late end
// of A finds B's id and leaves it alone.
void CorvelExternalHelperClient::clearActiveRun(const QString& requestID)
{
    if (m_activeRunID == requestID) {
        setActiveRunID(std::nullopt);
    }
}

// The single place here that writes the active id, so that the signal goes out with each real
// change and not when the same id is set twice.
void CorvelExternalHelperClient::setActiveRunID(std::optional<QString> requestID)
{
    if (m_activeRunID == requestID)
        return;
    m_activeRunID = std::move(requestID);
    Q_EMIT activeRunIDChanged();
}

// Sends the whole run as one request and answers when the program has ended. It does not refuse
// when another run is active: it takes over the active slot. It also serves as the fallback of
// `runPythonStreaming`, which passes its own request id along.
QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::OutputPair>>
CorvelExternalHelperClient::runPythonBuffered(QString code, QUrl projectURL, std::optional<QString> filename,
                                              std::optional<RunRequestConfiguration> configuration,
                                              bool includeEntryPoint, std::optional<QString> customInterpreterPath,
                                              std::optional<QString> chosenRequestID)
{
    // The client can be destroyed while a coroutine is suspended. After a `co_await`, this pointer
    // must be checked before any member is touched.
    QPointer<CorvelExternalHelperClient> self = this;
    // The id is settled before the request goes out, so that `stopRun` can name the run while its
    // reply is still pending.
    const QString requestID = chosenRequestID.value_or(makeRequestID());
    setActiveRunID(requestID);
    QJsonObject body =
        makeRunRequestBody(code, projectURL, filename, configuration, includeEntryPoint, customInterpreterPath);
    body.insert("requestID"_L1, requestID);
    const auto reply = co_await send(makeRequest(CorvelHelperRoute::pythonRun, 1800.0, body));
    if (!self) {
        co_return tl::unexpected(CorvelExternalHelperError::unavailable());
    }
    // Done before the reply is judged, so that the error returns below leave no active run behind
    // either.
    clearActiveRun(requestID);
    // The run is over: a stop asked for it is answered.
    m_stoppedRunIDs.remove(requestID);
    if (!reply) {
        co_return tl::unexpected(reply.error());
    }
    // A 404 is an `invalidResponse` here rather than `updateRequired`: this path is itself the
    // fallback for older helpers.
    if (const auto error = statusError(reply->response.statusCode, CorvelExternalHelperError::invalidResponse())) {
        co_return tl::unexpected(*error);
    }
    const auto response = decodeBodyOrError<RunResponse>(reply->body);
    if (!response) {
        co_return tl::unexpected(response.error());
    }
    // A script that fails is still a result, not an error of the request. With exit code 2 and
    // nothing on stderr, the second text becomes "Python exited with code 2."; otherwise stderr is
    // passed on as it came.
    if (!response->ok && response->stderrText.isEmpty()) {
        co_return OutputPair{response->stdoutText, exitedText(response->exitCode)};
    }
    co_return OutputPair{response->stdoutText, response->stderrText};
}

// Touches no member after the `co_await`, which is why it needs no check that the client still
// exists. `closeRunStream` relies on this, as nobody waits for it.
QCoro::Task<CorvelExternalHelperClient::Result<QJsonObject>> CorvelExternalHelperClient::postRunStreamRequest(
    QString path, QJsonObject body)
{
    const auto reply = co_await send(makeRequest(path, u"POST"_s, kRunStreamTimeout, body));
    if (!reply) {
        co_return tl::unexpected(reply.error());
    }
    co_return runStreamReplyObject(*reply);
}

// Both ways of reading a reply end in the same `RunStreamReply`, so the run loops take cursors,
// flags and output without knowing which one was used.
QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::RunStreamReply>>
CorvelExternalHelperClient::readRunStream(QJsonObject body)
{
    const auto reply = co_await send(makeRequest(CorvelHelperRoute::pythonRunRead, kRunStreamTimeout, body));
    if (!reply) {
        co_return tl::unexpected(reply.error());
    }
    // The usual reply, read without a JSON tree of its output; anything else by the general rules.
    if (reply->response.statusCode == 200) {
        // A 200 that cannot be split this way is not an error yet. It falls through to the general
        // parsing, which also finds the message of a reply whose "ok" is not true.
        if (auto split = splitRunStreamRead(reply->body)) {
            co_return std::move(*split);
        }
    }
    const auto object = runStreamReplyObject(*reply);
    if (!object) {
        co_return tl::unexpected(object.error());
    }
    // The output stays as raw JSON values at this point; the run loops turn it into text later
    // through `decode()`.
    RunStreamReply general;
    general.reply = *object;
    general.stdoutOutput.value = object->value("stdout"_L1);
    general.stderrOutput.value = object->value("stderr"_L1);
    co_return general;
}

void CorvelExternalHelperClient::finishRunStream(const QString& runID)
{
    // Input is cut off only if it still belongs to this run; a stream that has since taken its
    // place keeps receiving it.
    if (m_activeRunStreamID == runID) {
        m_activeRunStreamID.reset();
    }
    // Not awaited: the run ends at once while the helper forgets its run.
    closeRunStream(runID);
}

// The id is taken by value because the coroutine goes on after its caller has returned, when the
// caller's string may be gone.
QCoro::Task<void> CorvelExternalHelperClient::closeRunStream(QString runID)
{
    // gcc 12 cannot keep a braced list alive across co_await: build the body first.
    const QJsonObject body{{"runID"_L1, runID}};
    // The result is dropped on purpose of the flow: the run's outcome is already settled, so a
    // failed close changes nothing for the caller.
    co_await postRunStreamRequest(CorvelHelperProtocol::path(CorvelHelperRoute::pythonRunClose), body);
}

// Starts the run, then reads it in a loop until the helper says it has ended. Output goes to
// `onOutput` in pieces as it arrives, and the bounded totals of both streams are the final result.
// The next read is already under way while the current one is delivered.
QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::OutputPair>>
CorvelExternalHelperClient::runPythonStreaming(QString code, QUrl projectURL, std::optional<QString> filename,
                                               std::optional<RunRequestConfiguration> configuration,
                                               bool includeEntryPoint, std::optional<QString> customInterpreterPath,
                                               OutputCallback onOutput, std::function<void()> onIdle,
                                               std::optional<QString> chosenRequestID)
{
    using Clock = std::chrono::steady_clock;
    QPointer<CorvelExternalHelperClient> self = this;
    // Checked before any state is changed, so a refused call leaves the running script and its id
    // untouched.
    if (m_activeRunID) {
        co_return tl::unexpected(CorvelExternalHelperError::installFailed(
            u"A script is already running. Stop it before starting another Run."_s));
    }
    const QString requestID = chosenRequestID.value_or(makeRequestID());
    // Set before the start request is awaited: a second call made in the meantime is refused, and
    // a stop already has an id to name.
    setActiveRunID(requestID);
    QJsonObject body =
        makeRunRequestBody(code, projectURL, filename, configuration, includeEntryPoint, customInterpreterPath);
    body.insert("requestID"_L1, requestID);
    const auto start = co_await postRunStreamRequest(CorvelHelperProtocol::path(CorvelHelperRoute::pythonRunStart), body);
    if (!self) {
        co_return tl::unexpected(CorvelExternalHelperError::unavailable());
    }
    if (!start && start.error().kind() == CorvelExternalHelperError::Kind::updateRequired) {
        ALog.log_info(u"[Helper] Streaming run is unavailable; using the buffered run."_s);
        // The buffered run sets the same id again, so `activeRunIDChanged` is emitted for the
        // clearing and for the new setting. The callbacks are not handed on: in this case the
        // output comes with the result alone.
        clearActiveRun(requestID);
        co_return co_await runPythonBuffered(code, projectURL, filename, configuration, includeEntryPoint,
                                             customInterpreterPath, requestID);
    }
    if (!start) {
        clearActiveRun(requestID);
        co_return tl::unexpected(start.error());
    }
    const std::optional<QString> runID = CorvelHelperJson::stringValue(*start, "runID"_L1);
    if (!runID) {
        clearActiveRun(requestID);
        co_return tl::unexpected(CorvelExternalHelperError::invalidResponse());
    }
    // From here `sendRunInput` has a target. Input sent while the start request is still pending
    // is turned down.
    m_activeRunStreamID = *runID;

    RunStream stream;
    stream.runID = *runID;
    // What is not yet delivered, grown as each read arrives (while the
    // program writes the next): the read that ends the run delivers it
    // without joining megabytes first.
    QString pending;
    // Empty until the first delivery, so the first output is never held back by the throttle.
    std::optional<Clock::time_point> lastDelivery;
    int quietPolls = 0;
    // A QCoro task starts running when it is created, so this line already sends the read; the
    // `co_await` in the loop only collects its result.
    QCoro::Task<Result<RunStreamReply>> inFlight = readRunStream(stream.readBody());
    while (true) {
        const auto read = co_await inFlight;
        if (!self) {
            co_return tl::unexpected(CorvelExternalHelperError::unavailable());
        }
        if (!read) {
            finishRunStream(*runID);
            clearActiveRun(requestID);
            co_return tl::unexpected(read.error());
        }
        // Must come before the next read is sent. With the old cursors that read would ask for the
        // same output again.
        stream.takeCursors(read->reply);
        // A missing flag counts as ended here, whereas `runPytestStreaming` keeps polling in that
        // case.
        const bool running = CorvelHelperJson::boolValue(read->reply, "running"_L1).value_or(false);
        if (running) {
            // The next read goes out before this one's output is decoded and
            // delivered: the helper gathers and writes it meanwhile.
            inFlight = readRunStream(stream.readBody());
        }
        const auto [stdoutChunk, stderrChunk] = stream.takeOutput(read->decode());
        if (!stdoutChunk.isEmpty() || !stderrChunk.isEmpty()) {
            // Within one read, stdout goes before stderr. How the program interleaved the two
            // streams inside that read is not preserved.
            CorvelHelperClientDetail::appendGrowing(pending, stdoutChunk);
            CorvelHelperClientDetail::appendGrowing(pending, stderrChunk);
            // Any output starts the count afresh, so a program that prompts again later can
            // trigger the idle notice again.
            quietPolls = 0;
        } else if (running) {
            // Two quiet polls in a row: the program is likely waiting for input.
            if (++quietPolls == 2 && onIdle) {
                // Called once per quiet stretch: the count passes 2 on the third quiet poll and
                // the condition no longer holds.
                onIdle();
            }
        }
        // Tests the pending text, not the new chunks, so text held back earlier also goes out on a
        // read that brought nothing.
        if (!pending.isEmpty()) {
            const Clock::time_point now = Clock::now();
            // At most one delivery per 100 ms while the program runs. After a delivery at 0 ms,
            // output read at 60 ms is held and leaves together with that read at 130 ms. The last
            // read is not throttled, so no text is left over when the run ends.
            const bool throttled =
                running && lastDelivery && now - *lastDelivery < std::chrono::milliseconds(100);
            if (!throttled) {
                lastDelivery = now;
                CorvelHelperClientDetail::giveBackRoom(pending);
                // Moves the text out and leaves `pending` empty for the next chunks.
                const QString text = std::exchange(pending, QString());
                if (onOutput) {
                    onOutput(text);
                }
                // The callback runs the caller's code, which may have destroyed the client.
                if (!self) {
                    co_return tl::unexpected(CorvelExternalHelperError::unavailable());
                }
            }
        }
        if (!running) {
            // The substitute text is added after the last delivery, so it appears in the returned
            // stderr but is not passed to `onOutput`.
            const std::optional<qint32> exitCode = CorvelHelperJson::int32Value(read->reply, "exitCode"_L1);
            if (exitCode && *exitCode != 0 && stream.stderrTotal.isEmpty()) {
                stream.stderrTotal.append(exitedText(*exitCode));
            }
            // The bookkeeping is released before the result is returned, so a caller that resumes
            // with it can start the next run at once.
            finishRunStream(*runID);
            clearActiveRun(requestID);
            co_return OutputPair{stream.stdoutTotal.takeText(), stream.stderrTotal.takeText()};
        }
    }
}

// Reaches the stream that `runPythonStreaming` registered; `runPytestStreaming` does not register
// its own. True means that the helper accepted the text, not that the program has read it.
QCoro::Task<bool> CorvelExternalHelperClient::sendRunInput(QString text)
{
    if (!m_activeRunStreamID) {
        co_return false;
    }
    // A program reading a line waits for its newline. An empty text becomes a lone newline, and a
    // text that already ends in one gets no second.
    if (!text.endsWith(u'\n')) {
        text.append(u'\n');
    }
    // The UTF-8 bytes travel as Base64: "hi" becomes "hi" plus newline, which is sent as "aGkK".
    const QJsonObject body{{"runID"_L1, *m_activeRunStreamID},
                           {"input"_L1, QString::fromLatin1(text.toUtf8().toBase64())}};
    const auto reply = co_await postRunStreamRequest(CorvelHelperProtocol::path(CorvelHelperRoute::pythonRunInput), body);
    if (!reply) {
        ALog.log_warn(u"[Helper] Failed to send program input: "_s + reply.error().message());
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> CorvelExternalHelperClient::stopActiveRun()
{
    if (!m_activeRunID) {
        co_return false;
    }
    // The id is copied into the parameter, so it stays valid if the run ends and clears the member
    // during the wait.
    co_return co_await stopRun(*m_activeRunID);
}

QCoro::Task<bool> CorvelExternalHelperClient::stopRun(QString requestID)
{
    QPointer<CorvelExternalHelperClient> self = this;
    // Marked before the request is sent, because the stopped run's own reply may arrive before the
    // answer to the stop. The run reads this mark to report `wasStopped`.
    m_stoppedRunIDs.insert(requestID);
    const QJsonObject body{{"requestID"_L1, requestID}};
    const auto reply = co_await send(makeRequest(CorvelHelperRoute::processStop, 3.0, body));
    if (!self) {
        co_return false;
    }
    bool stopped = false;
    if (!reply) {
        ALog.log_warn(u"[Helper] Failed to stop active helper run: "_s + reply.error().message());
    } else if (reply->response.statusCode == 200) {
        const auto response = decodeBodyOrError<StopResponse>(reply->body);
        if (!response) {
            ALog.log_warn(u"[Helper] Failed to stop active helper run: "_s + response.error().message());
        } else {
            ALog.xdebug(u"[Helper] Stop response: "_s + (response->stopped ? u"true"_s : u"false"_s) + u' '
                        + response->message);
            stopped = response->stopped;
        }
    }
    if (!stopped) {
        // Nothing was stopped: a run that goes on (or an id long finished)
        // must not be reported stopped later, nor be remembered forever.
        m_stoppedRunIDs.remove(requestID);
    }
    co_return stopped;
}

// With `trackActiveRun` false the task leaves the active slot alone, so it can run beside a
// tracked run without replacing its id.
QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::ProjectTaskResult>>
CorvelExternalHelperClient::runProjectTask(QString task, QUrl projectURL, QStringList arguments, bool trackActiveRun,
                                           std::optional<QString> customInterpreterPath,
                                           std::optional<QString> chosenRequestID)
{
    QPointer<CorvelExternalHelperClient> self = this;
    const QString requestID = chosenRequestID.value_or(makeRequestID());
    if (trackActiveRun) {
        setActiveRunID(requestID);
    }
    QJsonObject body{{"projectPath"_L1, projectURL.toLocalFile()},
                     {"task"_L1, task},
                     {"arguments"_L1, QJsonArray::fromStringList(arguments)},
                     {"requestID"_L1, requestID}};
    put(body, "customInterpreterPath"_L1, customInterpreterPath);
    const auto reply = co_await send(makeRequest(CorvelHelperRoute::projectTask, 1800.0, body));
    if (!self) {
        co_return tl::unexpected(CorvelExternalHelperError::unavailable());
    }
    // A run named by its caller can be stopped by that id even untracked.
    const bool wasStopped = (trackActiveRun || chosenRequestID) && m_stoppedRunIDs.remove(requestID);
    if (trackActiveRun) {
        clearActiveRun(requestID);
    }
    // The stop mark has been taken by now, so it does not linger when the request failed; the
    // error is returned without it.
    if (!reply) {
        co_return tl::unexpected(reply.error());
    }
    if (const auto error = statusError(reply->response.statusCode, CorvelExternalHelperError::invalidResponse())) {
        co_return tl::unexpected(*error);
    }
    const auto response = decodeBodyOrError<RunResponse>(reply->body);
    if (!response) {
        co_return tl::unexpected(response.error());
    }
    co_return ProjectTaskResult::make(*response, wasStopped);
}

// Runs pytest as a module through the same stream routes as a script, with empty code. Unlike
// `runPythonStreaming` it awaits each read before sending the next and delivers every chunk
// without a throttle.
QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::ProjectTaskResult>>
CorvelExternalHelperClient::runPytestStreaming(QUrl projectURL, QStringList arguments,
                                               std::optional<QString> customInterpreterPath, OutputCallback onOutput,
                                               std::optional<QString> chosenRequestID, StreamsCallback onStreams)
{
    QPointer<CorvelExternalHelperClient> self = this;
    const QString requestID = chosenRequestID.value_or(makeRequestID());
    setActiveRunID(requestID);
    QJsonObject body{{"code"_L1, QString()},
                     {"projectPath"_L1, projectURL.toLocalFile()},
                     {"moduleName"_L1, u"pytest"_s},
                     {"arguments"_L1, QJsonArray::fromStringList(arguments)},
                     {"requestID"_L1, requestID}};
    put(body, "customInterpreterPath"_L1, customInterpreterPath);
    const auto start = co_await postRunStreamRequest(CorvelHelperProtocol::path(CorvelHelperRoute::pythonRunStart), body);
    if (!self) {
        co_return tl::unexpected(CorvelExternalHelperError::unavailable());
    }
    if (!start && start.error().kind() == CorvelExternalHelperError::Kind::updateRequired) {
        clearActiveRun(requestID);
        // The same request id is passed on, so a stop aimed at this run still finds it. Neither
        // callback is called on this path.
        co_return co_await runProjectTask(u"test"_s, projectURL, arguments, true, customInterpreterPath, requestID);
    }
    if (!start) {
        clearActiveRun(requestID);
        co_return tl::unexpected(start.error());
    }
    const std::optional<QString> runID = CorvelHelperJson::stringValue(*start, "runID"_L1);
    if (!runID) {
        clearActiveRun(requestID);
        co_return tl::unexpected(CorvelExternalHelperError::invalidResponse());
    }

    RunStream stream;
    stream.runID = *runID;
    while (true) {
        const auto read = co_await readRunStream(stream.readBody());
        if (!self) {
            co_return tl::unexpected(CorvelExternalHelperError::unavailable());
        }
        if (!read) {
            // Closed directly rather than through `finishRunStream`, since this run was not
            // registered for input.
            closeRunStream(*runID);
            clearActiveRun(requestID);
            co_return tl::unexpected(read.error());
        }
        stream.takeCursors(read->reply);
        const auto [stdoutChunk, stderrChunk] = stream.takeOutput(read->decode());
        if (!stdoutChunk.isEmpty() || !stderrChunk.isEmpty()) {
            QStringList parts;
            // Empty streams are skipped so that the join adds a newline only between two texts:
            // "a" and "b" give "a", newline, "b", while stderr alone passes unchanged.
            for (const QString& text : {stdoutChunk, stderrChunk}) {
                if (!text.isEmpty()) {
                    parts.append(text);
                }
            }
            if (onStreams) {
                onStreams(stdoutChunk, stderrChunk);
            }
            if (onOutput) {
                onOutput(parts.join(u'\n'));
            }
            if (!self) {
                co_return tl::unexpected(CorvelExternalHelperError::unavailable());
            }
        }
        // Only an explicit false ends the run; a missing flag keeps polling.
        if (CorvelHelperJson::boolValue(read->reply, "running"_L1) != false) {
            continue;
        }
        ProjectTaskResult result;
        // A finished run without an exit code counts as failed, with code 1.
        result.exitCode = CorvelHelperJson::int32Value(read->reply, "exitCode"_L1).value_or(1);
        // `remove` tells whether the mark was there and takes it away in the same step.
        result.wasStopped = m_stoppedRunIDs.remove(requestID);
        // A stopped run is not a success even if it exited with 0.
        result.ok = !result.wasStopped && result.exitCode == 0;
        result.stdoutText = stream.stdoutTotal.takeText();
        result.stderrText = stream.stderrTotal.takeText();
        // The interpreter details come from the start reply, which is why it is kept until the end
        // of the loop.
        result.pythonExecutable = CorvelHelperJson::stringValue(*start, "pythonExecutable"_L1);
        result.virtualEnvironment = CorvelHelperJson::stringValue(*start, "virtualEnvironment"_L1);
        closeRunStream(*runID);
        clearActiveRun(requestID);
        co_return result;
    }
}

// Looks up the project environment first and refuses with a readable message if the needed tools
// are absent, then sends one request that answers when the coverage run is over. The run holds the
// active slot during the lookup as well.
QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::CoverageRunResult>>
CorvelExternalHelperClient::runCoverage(QUrl projectURL, std::optional<QUrl> currentFileURL, bool usePytest,
                                        std::optional<QString> customInterpreterPath,
                                        std::optional<QString> chosenRequestID)
{
    QPointer<CorvelExternalHelperClient> self = this;
    const QString requestID = chosenRequestID.value_or(makeRequestID());
    setActiveRunID(requestID);
    // Every way out forgets this run in the bookkeeping.
    auto finish = [this, self, requestID]() {
        // The lambda also holds the bare `this`, which may be used only after the guarded pointer
        // has shown that the client still exists.
        if (self) {
            clearActiveRun(requestID);
            m_stoppedRunIDs.remove(requestID);
        }
    };

    const auto environment = co_await projectEnvironment(projectURL, false, customInterpreterPath);
    if (!self) {
        co_return tl::unexpected(CorvelExternalHelperError::unavailable());
    }
    if (!environment) {
        finish();
        co_return tl::unexpected(environment.error());
    }
    QSet<QString> installed;
    // A missing package list is treated as an empty one and leads to the refusal for coverage.
    // Names are lowered so that "Coverage" matches too.
    for (const QString& name : environment->installedPackages.value_or(QStringList())) {
        installed.insert(name.toLower());
    }
    // The first reason that applies wins: coverage itself, then pytest if it was asked for, then a
    // file to run when pytest is not used.
    std::optional<QString> refusal;
    if (!installed.contains(u"coverage"_s)) {
        refusal = u"coverage.py is not installed in the project environment. Install the test tools, then run coverage again."_s;
    } else if (usePytest && !installed.contains(u"pytest"_s)) {
        refusal = u"pytest is not installed in the project environment. Install the test tools, then run coverage again."_s;
    } else if (!usePytest && !currentFileURL) {
        refusal = u"Open a Python file or install pytest before running coverage."_s;
    }
    if (refusal) {
        finish();
        co_return tl::unexpected(CorvelExternalHelperError::installFailed(*refusal));
    }

    QJsonObject body{{"projectPath"_L1, projectURL.toLocalFile()},
                     {"usePytest"_L1, usePytest},
                     {"requestID"_L1, requestID}};
    if (currentFileURL) {
        const QString projectPath = QDir::cleanPath(projectURL.toLocalFile());
        const QString filePath = QDir::cleanPath(currentFileURL->toLocalFile());
        // The added slash keeps a sibling folder out: "/w/app2/x.py" does not belong to "/w/app".
        // `cleanPath` removes ".." and a trailing slash first, but works on the text alone and
        // does not resolve symbolic links.
        if (!filePath.startsWith(projectPath + u'/')) {
            finish();
            co_return tl::unexpected(CorvelExternalHelperError::invalidResponse());
        }
        // Sent relative to the project: for "/w/app" (6 characters) and "/w/app/src/a.py",
        // `mid(7)` gives "src/a.py".
        body.insert("currentFilePath"_L1, filePath.mid(projectPath.size() + 1));
    }
    put(body, "customInterpreterPath"_L1, customInterpreterPath);

    const auto reply = co_await send(makeRequest(CorvelHelperRoute::projectCoverage, 1800.0, body));
    if (!self) {
        co_return tl::unexpected(CorvelExternalHelperError::unavailable());
    }
    // Read before `finish()`, which removes the mark.
    const bool wasStopped = m_stoppedRunIDs.contains(requestID);
    finish();
    if (!reply) {
        co_return tl::unexpected(reply.error());
    }
    // A 404 becomes `updateRequired` here and goes to the caller, as coverage has no older route
    // to fall back to.
    if (const auto error = statusError(reply->response.statusCode)) {
        co_return tl::unexpected(*error);
    }
    const auto response = decodeBodyOrError<RunResponse>(reply->body);
    if (!response) {
        co_return tl::unexpected(response.error());
    }
    CoverageRunResult result = CoverageRunResult::make(*response, wasStopped, environment->pythonExecutable);
    // The reply's own virtual environment has priority; the one from the lookup fills in when the
    // reply names none.
    if (!result.virtualEnvironment) {
        result.virtualEnvironment = environment->virtualEnvironment;
    }
    co_return result;
}
