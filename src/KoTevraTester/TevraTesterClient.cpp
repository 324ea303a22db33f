/*
 * Convenience forms of `prepare` and `reply` that settle the diagnostic log and then hand over to
 * the virtual overload taking log bytes, so a subclass implements each operation once. Forms
 * without a log argument pass an empty one straight on. Forms with a flag first wait for
 * `diagnosticLogData`, then forward its bytes or return its error. The client must outlive the
 * futures of the flag forms, whose continuations call back into it.
 */
#include "TevraTesterClient.h"

namespace {

// Runs `core` with the log that `diagnosticLogData(include)` gives; an error
// of the log ends the call before anything else.
template <typename T, typename Core>
TevraTesterClient::Future<T> withDiagnosticLog(TevraTesterClient* client, bool include, Core core)
{
    // Called for false as well, so the implementation decides what a declined log yields, and its
    // error still ends the call. `core` itself returns a future, hence `unwrap()` to flatten the
    // nested one.
    return client->diagnosticLogData(include)
        .then([core](TevraTesterResult<std::optional<QByteArray>> log) -> TevraTesterClient::Future<T> {
            // Errors travel as values in the result, so this continuation runs on failure too and
            // must test before reading `*log`.
            if (!log)
                return QtFuture::makeReadyFuture(TevraTesterResult<T>(tl::unexpected(log.error())));
            return core(*log);
        })
        .unwrap();
}

}  // namespace

TevraTesterClient::Future<TevraTesterDraft> TevraTesterClient::prepare(const TevraTesterReport& report,
                                                                       const QList<QUrl>& attachments,
                                                                       const std::optional<TevraTesterContext>& context)
{
    // The typed empty optional selects the overload taking bytes; a bare `{}` would also fit the
    // `bool` one.
    return prepare(report, attachments, std::optional<QByteArray>(), context);
}

TevraTesterClient::Future<TevraTesterDraft> TevraTesterClient::prepare(const TevraTesterReport& report,
                                                                       const QList<QUrl>& attachments,
                                                                       bool includeDiagnosticLogs,
                                                                       const std::optional<TevraTesterContext>& context)
{
    // Captured by value: the continuation may run after the caller's references are gone.
    return withDiagnosticLog<TevraTesterDraft>(this, includeDiagnosticLogs,
                                               [this, report, attachments, context](std::optional<QByteArray> log) {
                                                   return prepare(report, attachments, log, context);
                                               });
}

TevraTesterClient::Future<TevraTesterTicket> TevraTesterClient::reply(const QUuid& ticketID, const QString& text,
                                                                      const QList<QUrl>& attachments)
{
    return reply(ticketID, text, attachments, std::optional<QByteArray>());
}

TevraTesterClient::Future<TevraTesterTicket> TevraTesterClient::reply(const QUuid& ticketID, const QString& text,
                                                                      const QList<QUrl>& attachments,
                                                                      bool includeDiagnosticLogs)
{
    return withDiagnosticLog<TevraTesterTicket>(this, includeDiagnosticLogs,
                                                [this, ticketID, text, attachments](std::optional<QByteArray> log) {
                                                    // `log` doesn't convert implicitly to `bool`, so
                                                    // this reaches the bytes overload instead of
                                                    // recursing.
                                                    return reply(ticketID, text, attachments, log);
                                                });
}

TevraTesterClient::Future<std::optional<QString>> TevraTesterClient::keptReply(const QUuid&)
{
    // A success holding no text, not an error: the default for clients that keep no replies.
    return QtFuture::makeReadyFuture(TevraTesterResult<std::optional<QString>>(std::nullopt));
}
