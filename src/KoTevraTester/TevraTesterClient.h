#pragma once

#include "TevraTesterModel.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QUrl>
#include <QUuid>

#include <optional>

// What the tester views and the application call of the tester client. The
// shipped client (`KoTevraTester`) runs every operation on its own worker
// thread, one at a time, and hands back a `QFuture` that finishes with the
// result or the `TevraTesterError` (never cancelled, never an exception).
// Continue on the UI thread with `future.then(widget, ...)`.
//
// A view test subclasses this with a fake. The convenience forms (no log,
// include-logs flag) have default bodies over the core forms.
class TevraTesterClient {
public:
    virtual ~TevraTesterClient() = default;

    template <typename T>
    using Future = QFuture<TevraTesterResult<T>>;

    // Identity of the tester at the service.
    virtual Future<QUuid> testerID() = 0;
    virtual Future<std::optional<QString>> testerName() = 0;
    virtual Future<QString> ensureTesterName() = 0;
    // Blank or no text removes the stored name.
    virtual Future<void> setTesterName(const std::optional<QString>& name) = 0;
    virtual Future<bool> canAttachDiagnosticLogs() = 0;
    // The sanitized host log in UTF-8, or nothing (always nothing for `false`).
    virtual Future<std::optional<QByteArray>> diagnosticLogData(bool include) = 0;

    // Drafts: stage the picked files (local file URLs, in the tester's order)
    // into a new local draft.
    virtual Future<TevraTesterDraft> prepare(const TevraTesterReport& report, const QList<QUrl>& attachments,
                                             const std::optional<QByteArray>& diagnosticLog,
                                             const std::optional<TevraTesterContext>& context) = 0;
    virtual Future<TevraTesterDraft> prepare(const TevraTesterReport& report, const QList<QUrl>& attachments,
                                             const std::optional<TevraTesterContext>& context);
    virtual Future<TevraTesterDraft> prepare(const TevraTesterReport& report, const QList<QUrl>& attachments,
                                             bool includeDiagnosticLogs,
                                             const std::optional<TevraTesterContext>& context);
    // Newest first.
    virtual Future<QList<TevraTesterDraft>> pendingDrafts() = 0;
    virtual Future<void> discard(const TevraTesterDraft& draft) = 0;
    // Sends (or resumes sending) a draft; after a failure submit it again.
    virtual Future<TevraTesterReceipt> submit(const TevraTesterDraft& draft) = 0;

    // Conversations.
    virtual Future<QList<TevraTesterTicket>> history() = 0;
    virtual Future<TevraTesterTicket> ticket(const QUuid& id) = 0;
    virtual Future<TevraTesterTicket> rename(const QUuid& ticketID, const QString& title) = 0;
    virtual Future<TevraTesterTicket> setTesterStatus(const QUuid& ticketID, TevraTesterUserStatus status) = 0;
    virtual Future<bool> isUnread(const TevraTesterTicket& ticket) = 0;
    virtual Future<void> markSeen(const TevraTesterTicket& ticket) = 0;
    // A local file URL of the attachment (downloaded once, then cached).
    virtual Future<QUrl> attachmentFile(const QUuid& ticketID, const TevraTesterAttachment& attachment) = 0;
    virtual Future<void> clearAttachmentCache(const QUuid& ticketID) = 0;
    virtual Future<void> deleteTicket(const QUuid& ticketID) = 0;
    // Removes every ticket at the service and every local trace; the next
    // request carries a new tester id.
    virtual Future<void> deleteHistory() = 0;

    // The text of a reply to the ticket that is kept because it was not
    // sent (it failed, or Corvel quit first); nothing when there is none.
    virtual Future<std::optional<QString>> keptReply(const QUuid& ticketID);

    // Replies: the updated ticket.
    virtual Future<TevraTesterTicket> reply(const QUuid& ticketID, const QString& text,
                                            const QList<QUrl>& attachments,
                                            const std::optional<QByteArray>& diagnosticLog) = 0;
    virtual Future<TevraTesterTicket> reply(const QUuid& ticketID, const QString& text,
                                            const QList<QUrl>& attachments);
    virtual Future<TevraTesterTicket> reply(const QUuid& ticketID, const QString& text,
                                            const QList<QUrl>& attachments, bool includeDiagnosticLogs);
};
