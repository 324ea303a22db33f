// Terminal and debug sessions kept in the helper: start, read, write,
// resize, interrupt and close, each a 3-second object request.
#include "CorvelExternalHelperClient.h"

#include "CorvelExternalHelperClientPrivate.h"
#include "KoNextSignal.h"

#include "KoSleep.h"
#include <QDeadlineTimer>

using namespace Qt::StringLiterals;
using namespace CorvelHelperClientDetail;

namespace {

// A session request's reply by the rules every session request follows: the
// object of a 200 whose "ok" is true, else the request's error.
CorvelExternalHelperClient::Result<QJsonObject> sessionReplyObject(const CorvelHelperXPCTransport::Result& reply,
                                                                   CorvelExternalHelperError::Kind failure,
                                                                   const QString& defaultText)
{
    // The order of the checks matters: status and body exist only in a reply that arrived, and a
    // status that statusError turns into an error wins over whatever the body says.
    if (!reply) {
        // A time-out or a failure of the connection reads as a helper that is not there.
        return tl::unexpected(asHelperError(reply.error()));
    }
    if (const auto error = statusError(reply->response.statusCode)) {
        return tl::unexpected(*error);
    }
    QJsonObject object;
    // A body that is not JSON at all reads as an absent helper, while valid JSON of another shape,
    // such as `[1]`, is an invalid response. Only the object case goes on to the "ok" test.
    switch (CorvelHelperJson::parseReply(reply->body, object)) {
    case CorvelHelperJson::ReplyShape::notJson:
        return tl::unexpected(CorvelExternalHelperError::unavailable());
    case CorvelHelperJson::ReplyShape::otherJson:
        return tl::unexpected(CorvelExternalHelperError::invalidResponse());
    case CorvelHelperJson::ReplyShape::object:
        break;
    }
    // Nothing but a true "ok" succeeds. A reply of {"ok": false, "stderr": "no such session"}
    // becomes an error of kind `failure` with that text; without a "stderr" string the error
    // carries defaultText.
    if (CorvelHelperJson::boolValue(object, "ok"_L1) == true) {
        return object;
    }
    const QString message = CorvelHelperJson::stringValue(object, "stderr"_L1).value_or(defaultText);
    return tl::unexpected(CorvelExternalHelperError(failure, message));
}

// Shared by terminalRequest and readTerminal, which applies the reply rules itself, so both report
// the same sentence when the helper gives none.
const QString kTerminalFailureText = u"Corvel Helper could not complete the terminal request"_s;

}  // namespace

// Posts one session request and hands its reply to sessionReplyObject. The parameters are taken by
// value because a coroutine keeps copies of them in its frame: defaultText is used after the
// suspension, when a caller's object behind a reference could be gone.
QCoro::Task<CorvelExternalHelperClient::Result<QJsonObject>> CorvelExternalHelperClient::objectRequest(
    QString path, QJsonObject body, CorvelExternalHelperError::Kind failure, QString defaultText)
{
    // Reads wait for output by design; everything else a session does is
    // counted while it is under way.
    const bool counted = !path.endsWith(u"/read"_s);
    // The client can be destroyed while the request is suspended. The guarded pointer then reads
    // null, and neither the counter nor the signal of the dead object is touched.
    const QPointer<CorvelExternalHelperClient> self(this);
    if (counted) {
        // Raised before the request suspends, so settleSessionRequests sees it from the moment the
        // call is made.
        ++m_sessionRequestsInFlight;
    }
    const auto reply = co_await send(makeRequest(path, u"POST"_s, 3.0, body));
    // `self` has to be tested before the member is decremented. The signal comes only with the
    // drop to zero: with two writes under way the count goes 2, 1, 0 and the second reply emits it
    // once.
    if (counted && self && --m_sessionRequestsInFlight == 0) {
        Q_EMIT sessionRequestsEnded();
    }
    co_return sessionReplyObject(reply, failure, defaultText);
}

// ---- Terminal -------------------------------------------------------------------------

QCoro::Task<CorvelExternalHelperClient::Result<QJsonObject>> CorvelExternalHelperClient::terminalRequest(
    QString path, QJsonObject body)
{
    // Passes the task of objectRequest on instead of awaiting it, so this is an ordinary function
    // and not a coroutine of its own.
    return objectRequest(std::move(path), std::move(body), CorvelExternalHelperError::Kind::terminalFailed,
                         kTerminalFailureText);
}

// A reply that passes the "ok" rule can still fail here, when TerminalSession::fromReply finds no
// session in it. That is reported as invalidResponse, not as terminalFailed.
QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::TerminalSession>>
CorvelExternalHelperClient::startTerminal(QUrl projectURL, std::optional<QUrl> workingDirectoryURL, int columns,
                                          int rows, bool loginShell)
{
    QJsonObject body{{"projectPath"_L1, projectURL.toLocalFile()},
                     {"columns"_L1, columns},
                     {"rows"_L1, rows},
                     {"loginShell"_L1, loginShell}};
    // With no working directory the member is left out of the body rather than sent as an empty
    // path.
    if (workingDirectoryURL) {
        body.insert("workingDirectoryPath"_L1, workingDirectoryURL->toLocalFile());
    }
    const auto reply = co_await terminalRequest(CorvelHelperProtocol::path(CorvelHelperRoute::terminalStart), body);
    if (!reply) {
        co_return tl::unexpected(reply.error());
    }
    const std::optional<TerminalSession> session = TerminalSession::fromReply(*reply);
    if (!session) {
        co_return tl::unexpected(CorvelExternalHelperError::invalidResponse());
    }
    co_return *session;
}

// Calls send directly instead of terminalRequest because the quick parse needs the raw body.
// Terminal reads therefore never touch m_sessionRequestsInFlight.
QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::TerminalOutput>>
CorvelExternalHelperClient::readTerminal(QString sessionID, qint64 cursor)
{
    // The 500 ms wait has to stay well under the 3-second limit of the request, or a read with no
    // output to report would end as a time-out instead of a reply.
    const QJsonObject body{{"sessionID"_L1, sessionID}, {"cursor"_L1, cursor}, {"waitMilliseconds"_L1, 500}};
    const auto reply = co_await send(makeRequest(CorvelHelperRoute::terminalRead, 3.0, body));
    // The usual reply, read without a JSON tree of its megabyte of output;
    // anything else by the general rules.
    if (reply && reply->response.statusCode == 200) {
        // No value here is not yet an error: the same body is then parsed in full below, and that
        // result decides.
        if (auto output = TerminalOutput::fromUsualReply(reply->body)) {
            co_return std::move(*output);
        }
    }
    // Failed sends and other statuses arrive here too, so a read reports the same errors as a
    // request made through terminalRequest.
    const auto object = sessionReplyObject(reply, CorvelExternalHelperError::Kind::terminalFailed, kTerminalFailureText);
    if (!object) {
        co_return tl::unexpected(object.error());
    }
    const std::optional<TerminalOutput> output = TerminalOutput::fromReply(*object);
    if (!output) {
        co_return tl::unexpected(CorvelExternalHelperError::invalidResponse());
    }
    co_return *output;
}

QCoro::Task<CorvelExternalHelperClient::Result<void>> CorvelExternalHelperClient::writeTerminal(QString sessionID,
                                                                                               QByteArray input)
{
    // Terminal input is arbitrary bytes, which a JSON string cannot carry, so it travels as
    // Base64. That alphabet is ASCII, so fromLatin1 loses nothing: the bytes 1B 5B 41 become
    // "G1tB".
    const QJsonObject body{{"sessionID"_L1, sessionID}, {"input"_L1, QString::fromLatin1(input.toBase64())}};
    const auto reply = co_await terminalRequest(CorvelHelperProtocol::path(CorvelHelperRoute::terminalWrite), body);
    if (!reply) {
        co_return tl::unexpected(reply.error());
    }
    co_return Result<void>{};
}

QCoro::Task<CorvelExternalHelperClient::Result<void>> CorvelExternalHelperClient::resizeTerminal(QString sessionID,
                                                                                                int columns, int rows)
{
    const QJsonObject body{{"sessionID"_L1, sessionID}, {"columns"_L1, columns}, {"rows"_L1, rows}};
    const auto reply = co_await terminalRequest(CorvelHelperProtocol::path(CorvelHelperRoute::terminalResize), body);
    if (!reply) {
        co_return tl::unexpected(reply.error());
    }
    co_return Result<void>{};
}

// The interrupt is a request of its own with a signal value, not a control byte sent through
// writeTerminal.
QCoro::Task<CorvelExternalHelperClient::Result<void>> CorvelExternalHelperClient::interruptTerminal(QString sessionID)
{
    const QJsonObject body{{"sessionID"_L1, sessionID}, {"signal"_L1, CorvelHelperProtocol::terminalInterruptSignal}};
    const auto reply = co_await terminalRequest(CorvelHelperProtocol::path(CorvelHelperRoute::terminalSignal), body);
    if (!reply) {
        co_return tl::unexpected(reply.error());
    }
    co_return Result<void>{};
}

// The result is dropped, so a caller learns that the close has ended but not whether it failed or
// timed out.
QCoro::Task<void> CorvelExternalHelperClient::closeTerminal(QString sessionID)
{
    const QJsonObject body{{"sessionID"_L1, sessionID}};
    co_await terminalRequest(CorvelHelperProtocol::path(CorvelHelperRoute::terminalClose), body);
}

// ---- Debug ------------------------------------------------------------------------------

QCoro::Task<CorvelExternalHelperClient::Result<QJsonObject>> CorvelExternalHelperClient::debugRequest(
    QString path, QJsonObject body)
{
    // Debug reads come this way as well, so keeping them out of the count rests on their path
    // ending in "/read".
    return objectRequest(std::move(path), std::move(body), CorvelExternalHelperError::Kind::debugFailed,
                         u"Corvel Helper could not complete the debug request"_s);
}

QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::DebugSessionStart>>
CorvelExternalHelperClient::startDebugSession(QUrl projectURL, QUrl workingDirectoryURL,
                                              std::optional<QString> customInterpreterPath, QString bundledDebugpyPath)
{
    // Taken before the first suspension, while `this` still exists.
    QPointer<CorvelExternalHelperClient> self = this;
    // The version check comes first, so a helper that does not pass it is never sent the start
    // request, and the caller gets the error of the check unchanged.
    const auto gate = co_await requireHelperVersion(u"0.5.0"_s);
    if (!gate) {
        co_return tl::unexpected(gate.error());
    }
    // The client may have gone during the version check, and debugRequest is a member that must
    // not be called on a dead object.
    if (!self) {
        co_return tl::unexpected(CorvelExternalHelperError::unavailable());
    }
    QJsonObject body{{"projectPath"_L1, projectURL.toLocalFile()},
                     {"workingDirectoryPath"_L1, workingDirectoryURL.toLocalFile()},
                     {"bundledDebugpyPath"_L1, bundledDebugpyPath}};
    put(body, "customInterpreterPath"_L1, customInterpreterPath);
    const auto reply = co_await debugRequest(CorvelHelperProtocol::path(CorvelHelperRoute::debugStart), body);
    if (!reply) {
        co_return tl::unexpected(reply.error());
    }
    const auto sessionID = CorvelHelperJson::stringValue(*reply, "sessionID"_L1);
    const auto pythonExecutable = CorvelHelperJson::stringValue(*reply, "pythonExecutable"_L1);
    const auto workingDirectory = CorvelHelperJson::stringValue(*reply, "workingDirectory"_L1);
    // All three strings are required. A reply with only "ok" and "sessionID" is refused, so no
    // DebugSessionStart is built with a gap in it.
    if (!sessionID || !pythonExecutable || !workingDirectory) {
        co_return tl::unexpected(CorvelExternalHelperError::invalidResponse());
    }
    co_return DebugSessionStart{*sessionID, *pythonExecutable, *workingDirectory};
}

// Standard error has a cursor of its own, apart from the main one. There is no quick path as in
// readTerminal: the reply is parsed to a full object before DebugOutput reads it.
QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::DebugOutput>>
CorvelExternalHelperClient::readDebugOutput(QString sessionID, qint64 cursor, qint64 stderrCursor)
{
    const QJsonObject body{{"sessionID"_L1, sessionID},
                           {"cursor"_L1, cursor},
                           {"stderrCursor"_L1, stderrCursor},
                           {"waitMilliseconds"_L1, 500}};
    const auto reply = co_await debugRequest(CorvelHelperProtocol::path(CorvelHelperRoute::debugRead), body);
    if (!reply) {
        co_return tl::unexpected(reply.error());
    }
    const std::optional<DebugOutput> output = DebugOutput::fromReply(*reply);
    if (!output) {
        co_return tl::unexpected(CorvelExternalHelperError::invalidResponse());
    }
    co_return *output;
}

QCoro::Task<CorvelExternalHelperClient::Result<void>> CorvelExternalHelperClient::writeDebugMessage(QString sessionID,
                                                                                                   QByteArray message)
{
    // The bytes are encoded exactly as handed over; no header or line end is added to the message
    // here.
    const QJsonObject body{{"sessionID"_L1, sessionID}, {"message"_L1, QString::fromLatin1(message.toBase64())}};
    const auto reply = co_await debugRequest(CorvelHelperProtocol::path(CorvelHelperRoute::debugWrite), body);
    if (!reply) {
        co_return tl::unexpected(reply.error());
    }
    co_return Result<void>{};
}

// The outcome is discarded as in closeTerminal.
QCoro::Task<void> CorvelExternalHelperClient::closeDebugSession(QString sessionID)
{
    const QJsonObject body{{"sessionID"_L1, sessionID}};
    co_await debugRequest(CorvelHelperProtocol::path(CorvelHelperRoute::debugClose), body);
}

// ---- The end of the application ---------------------------------------------------------

QCoro::Task<bool> CorvelExternalHelperClient::settleSessionRequests(std::chrono::milliseconds bound)
{
    // Waits until no counted request is under way, for at most `bound`; pending reads do not hold
    // it up. True means nothing was left to wait for or the client has gone, false that time ran
    // out. The count is tested before the time, so an idle client gives true even with a zero
    // bound.
    const QPointer<CorvelExternalHelperClient> self(this);
    // One deadline serves the whole loop, so requests that keep starting cannot stretch the wait:
    // with a bound of 2000 ms and a signal after 1500 ms, the next round gets 500 ms.
    const QDeadlineTimer deadline(bound);
    while (self) {
        if (m_sessionRequestsInFlight == 0) {
            // A turn later: a close that an answer leads to (a debug stop's
            // close after its disconnect) has been sent by then.
            QCoro::Task<> turn = sleepFor(std::chrono::milliseconds(0));
            co_await turn;
            // Both facts can change during the turn. A client that has gone must not be read, and
            // a new request sends the loop on to wait for the next signal.
            if (!self || m_sessionRequestsInFlight == 0) {
                co_return true;
            }
        }
        // The cast cuts off fractions, so a rest of 0.4 ms counts as zero and ends the wait.
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
        if (remaining.count() <= 0) {
            co_return false;
        }
        const bool ended = co_await nextSignal(this, &CorvelExternalHelperClient::sessionRequestsEnded, remaining);
        // A wait that ends without the signal gives up only once the deadline has really passed;
        // one that ends slightly early goes round again. The count gets a last look before the
        // answer.
        if (!ended && self && deadline.hasExpired()) {
            co_return m_sessionRequestsInFlight == 0;
        }
    }
    // Reached only when the client has gone, which leaves no request to wait for.
    co_return true;
}
