/*
 * Answers the client interface from memory, so a test can drive a TesterChatModel without a
 * service. A test fills the stored answers or sets an override; most calls go through count(),
 * then ask the override if one is set, and otherwise wrap the stored answer in a finished future.
 * Errors travel inside the result, so a failed operation is still a future that finishes normally.
 * The stored answers change only when the test assigns them: preparing, submitting or discarding a
 * draft leaves `drafts` as it was.
 */
#pragma once

// A tester client for the view tests: every operation answers at once from
// what the test set, or waits on a gate the test opens later. Calls are
// counted by name.
#include "CorvelTestTime.h"
#include "TesterChatModel.h"
#include "TevraTesterClient.h"

#include <QHash>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>
#include <QFuture>

#include <functional>
#include <memory>

template <typename T>
using TesterFuture = TevraTesterClient::Future<T>;

template <typename T>
TesterFuture<T> testerReady(TevraTesterResult<T> value)
{
    return QtFuture::makeReadyFuture(std::move(value));
}

// Success for operations that return no value: a default-constructed result holds no error.
inline TesterFuture<void> testerReadyVoid()
{
    return QtFuture::makeReadyFuture(TevraTesterResult<void>());
}

// A held answer: the operation's future finishes when the test opens it.
template <typename T>
class TesterGate {
public:
    TesterGate()
        : m_promise(std::make_shared<QPromise<TevraTesterResult<T>>>())
    {
        // Reports the operation as started, so whoever takes the future sees it running until
        // open().
        m_promise->start();
    }
    // Hands out the same shared state each time: two calls wait on one answer, and a call made
    // after open() gets a finished future.
    TesterFuture<T> future() const { return m_promise->future(); }
    void open(TevraTesterResult<T> value)
    {
        // The result goes in before finish(), because a finished promise takes no more results.
        // For the same reason a gate opens once: a second open() leaves the first answer in place.
        m_promise->addResult(std::move(value));
        m_promise->finish();
    }

private:
    // QPromise can only be moved; the shared pointer lets copies of a gate open the same answer.
    // If the last copy goes away unopened, the promise cancels its future.
    std::shared_ptr<QPromise<TevraTesterResult<T>>> m_promise;
};

class TesterFakeClient : public TevraTesterClient {
public:
    // The stored answers.
    TevraTesterResult<bool> canAttach = false;
    // An empty optional here means a successful answer with no name stored, which is different
    // from an error.
    TevraTesterResult<std::optional<QString>> name = std::optional<QString>(QStringLiteral("Ann"));
    TevraTesterResult<QString> ensured = QStringLiteral("Tester-ABC123");
    // The model's generated name for a blank entry comes from these leading digits, so changing
    // them changes what saveTesterName() expects.
    TevraTesterResult<QUuid> id = QUuid(QStringLiteral("{1a2b3c4d-0000-4000-8000-000000000000}"));
    TevraTesterResult<QList<TevraTesterTicket>> tickets = QList<TevraTesterTicket>{};
    TevraTesterResult<QList<TevraTesterDraft>> drafts = QList<TevraTesterDraft>{};
    QSet<QUuid> unread;
    // Tickets whose isUnread() answers with an error. It is checked before `unread`, so an id in
    // both sets fails.
    QSet<QUuid> unreadFails;
    TevraTesterResult<std::optional<QByteArray>> log = std::optional<QByteArray>();

    // Optional overrides, e.g. to hold an answer behind a gate.
    std::function<TesterFuture<QList<TevraTesterTicket>>()> onHistory;
    // While this is empty, rename() fails with transportFailed; so do setTesterStatus(), reply()
    // and attachmentFile() without theirs. A test that wants one of them to succeed must supply
    // the changed value itself.
    std::function<TesterFuture<TevraTesterTicket>(const QUuid&, const QString&)> onRename;
    std::function<TesterFuture<void>(const std::optional<QString>&)> onSetTesterName;
    std::function<TesterFuture<TevraTesterTicket>(const QUuid&, TevraTesterUserStatus)> onSetTesterStatus;
    std::function<TesterFuture<TevraTesterTicket>(const QUuid&)> onTicket;
    std::function<TesterFuture<TevraTesterDraft>(const TevraTesterReport&, const QList<QUrl>&,
                                                 const std::optional<QByteArray>&)>
        onPrepare;
    std::function<TesterFuture<TevraTesterReceipt>(const TevraTesterDraft&)> onSubmit;
    std::function<TesterFuture<void>(const TevraTesterDraft&)> onDiscard;
    std::function<TesterFuture<void>(const TevraTesterTicket&)> onMarkSeen;
    std::function<TesterFuture<TevraTesterTicket>(const QUuid&, const QString&, const QList<QUrl>&,
                                                  const std::optional<QByteArray>&)>
        onReply;
    std::function<TesterFuture<QUrl>(const QUuid&, const TevraTesterAttachment&)> onAttachmentFile;

    // Keyed by method name. Read it with value(), which gives 0 for a method that was not called.
    QHash<QString, int> calls;
    // Empty both before the first call and after a call that passed no name; `calls` tells the two
    // apart.
    std::optional<QString> lastSetName;

    Future<QUuid> testerID() override { return count("testerID"), testerReady(id); }
    Future<std::optional<QString>> testerName() override { return count("testerName"), testerReady(name); }
    Future<QString> ensureTesterName() override { return count("ensureTesterName"), testerReady(ensured); }
    Future<void> setTesterName(const std::optional<QString>& value) override
    {
        count("setTesterName");
        // Recorded before the override runs, so the value is here even when the override answers
        // with an error.
        lastSetName = value;
        return onSetTesterName ? onSetTesterName(value) : testerReadyVoid();
    }
    Future<bool> canAttachDiagnosticLogs() override { return count("canAttachDiagnosticLogs"), testerReady(canAttach); }
    Future<std::optional<QByteArray>> diagnosticLogData(bool include) override
    {
        count("diagnosticLogData");
        // Without `include` the answer is a success with no data, whatever `log` holds, even an
        // error.
        return testerReady(include ? log : TevraTesterResult<std::optional<QByteArray>>(std::nullopt));
    }
    Future<TevraTesterDraft> prepare(const TevraTesterReport& report, const QList<QUrl>& attachments,
                                     const std::optional<QByteArray>& diagnosticLog,
                                     const std::optional<TevraTesterContext>&) override
    {
        count("prepare");
        if (onPrepare)
            return onPrepare(report, attachments, diagnosticLog);
        // The default draft has a new id on each call and counts only the attachments: two URLs
        // give 2, with or without a diagnostic log. The context is ignored, and overrides do not
        // receive it.
        return testerReady(TevraTesterResult<TevraTesterDraft>(
            TevraTesterDraft{QUuid::createUuid(), report.title, QDateTime::currentDateTimeUtc(), int(attachments.size())}));
    }
    Future<QList<TevraTesterDraft>> pendingDrafts() override { return count("pendingDrafts"), testerReady(drafts); }
    Future<void> discard(const TevraTesterDraft& draft) override
    {
        count("discard");
        return onDiscard ? onDiscard(draft) : testerReadyVoid();
    }
    Future<TevraTesterReceipt> submit(const TevraTesterDraft& draft) override
    {
        count("submit");
        if (onSubmit)
            return onSubmit(draft);
        return testerReady(TevraTesterResult<TevraTesterReceipt>(TevraTesterReceipt{draft.id, QDateTime()}));
    }
    Future<QList<TevraTesterTicket>> history() override
    {
        count("history");
        // The stored list is copied into the future at the time of the call, so a later change to
        // `tickets` shows up only in later calls.
        return onHistory ? onHistory() : testerReady(tickets);
    }
    Future<TevraTesterTicket> ticket(const QUuid& ticketID) override
    {
        count("ticket");
        if (onTicket)
            return onTicket(ticketID);
        // A failed `tickets` holds no list to walk, so it must be tested before it is
        // dereferenced. The stored error is not passed on: a failed list and an unknown id both
        // end in authorizationRejected.
        if (tickets)
            for (const auto& t : *tickets)
                if (t.id == ticketID)
                    return testerReady(TevraTesterResult<TevraTesterTicket>(t));
        return testerReady(TevraTesterResult<TevraTesterTicket>(tl::unexpected(TevraTesterError::authorizationRejected())));
    }
    Future<TevraTesterTicket> rename(const QUuid& ticketID, const QString& title) override
    {
        count("rename");
        return onRename ? onRename(ticketID, title)
                        : testerReady(TevraTesterResult<TevraTesterTicket>(tl::unexpected(TevraTesterError::transportFailed())));
    }
    Future<TevraTesterTicket> setTesterStatus(const QUuid& ticketID, TevraTesterUserStatus status) override
    {
        count("setTesterStatus");
        return onSetTesterStatus
                   ? onSetTesterStatus(ticketID, status)
                   : testerReady(TevraTesterResult<TevraTesterTicket>(tl::unexpected(TevraTesterError::transportFailed())));
    }
    Future<bool> isUnread(const TevraTesterTicket& ticket) override
    {
        count("isUnread");
        if (unreadFails.contains(ticket.id))
            return testerReady(TevraTesterResult<bool>(tl::unexpected(TevraTesterError::persistenceFailed())));
        return testerReady(TevraTesterResult<bool>(unread.contains(ticket.id)));
    }
    Future<void> markSeen(const TevraTesterTicket& ticket) override
    {
        count("markSeen");
        return onMarkSeen ? onMarkSeen(ticket) : testerReadyVoid();
    }
    Future<QUrl> attachmentFile(const QUuid& ticketID, const TevraTesterAttachment& attachment) override
    {
        count("attachmentFile");
        return onAttachmentFile ? onAttachmentFile(ticketID, attachment)
                                : testerReady(TevraTesterResult<QUrl>(tl::unexpected(TevraTesterError::transportFailed())));
    }
    // These three succeed without being counted and without touching `tickets`, so `calls` stays
    // at 0 for them.
    Future<void> clearAttachmentCache(const QUuid&) override { return testerReadyVoid(); }
    Future<void> deleteTicket(const QUuid&) override { return testerReadyVoid(); }
    Future<void> deleteHistory() override { return testerReadyVoid(); }
    Future<TevraTesterTicket> reply(const QUuid& ticketID, const QString& text, const QList<QUrl>& attachments,
                                    const std::optional<QByteArray>& diagnosticLog) override
    {
        count("reply");
        return onReply ? onReply(ticketID, text, attachments, diagnosticLog)
                       : testerReady(TevraTesterResult<TevraTesterTicket>(tl::unexpected(TevraTesterError::transportFailed())));
    }

private:
    // operator[] inserts a zero for a new name, so the first call leaves 1.
    void count(const char* name) { ++calls[QString::fromLatin1(name)]; }
};

// A ticket for the tests: `section` decides its tester status and flags.
inline TevraTesterTicket testerTicket(const QString& title,
                                      TevraTesterConversationSection section = TevraTesterConversationSection::active,
                                      TevraTesterTicketStatus status = TevraTesterTicketStatus::open)
{
    TevraTesterTicket ticket;
    ticket.id = QUuid::createUuid();
    ticket.status = status;
    ticket.title = title;
    // The text repeats the title, so a search for the title matches here too: "A" gives "A in
    // detail".
    ticket.text = title + QStringLiteral(" in detail");
    // Each ticket gets the same times, so tests that depend on order rely on the position in the
    // list, not on dates.
    ticket.createdAt = QDateTime(QDate(2026, 3, 9), QTime(10, 0));
    ticket.updatedAt = ticket.createdAt.addSecs(3600);
    // The active section sets nothing and keeps the defaults. A ticket that is both archived and
    // awaiting verification has to be built by hand.
    if (section == TevraTesterConversationSection::archived)
        ticket.testerStatus = TevraTesterUserStatus::archived;
    if (section == TevraTesterConversationSection::awaitingVerification)
        ticket.awaitingVerification = true;
    return ticket;
}

// Runs one load of the window's state to its end.
inline void testerLoadOnce(TesterChatModel& model)
{
    // The spy must exist before load() starts, or a signal sent during the call would be missed.
    QSignalSpy finished(&model, &TesterChatModel::loadFinished);
    model.load();
    // wait() notices only signals that arrive while it runs, so a load that has already finished
    // is accepted by its count first.
    QVERIFY(finished.count() == 1 || finished.wait(CorvelTest::scaled(10000)));
}
