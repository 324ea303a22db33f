#pragma once

#include "TevraTesterClient.h"

#include <memory>

class KoTevraTesterPrivate;

// The tester-ticket client: one per process (`shared()`), configured once at
// launch. Its operations run one at a time on its own worker thread; an
// operation gives the thread up only while it waits for the network, an
// upload or the host's diagnostic log.
class KoTevraTester : public TevraTesterClient {
public:
    static inline const QString sdkVersion = QStringLiteral("1.2.0");

    KoTevraTester();
    // Tests build a client over their own collaborators (see TevraTesterCore.h).
    explicit KoTevraTester(std::unique_ptr<KoTevraTesterPrivate> d);
    ~KoTevraTester() override;
    KoTevraTester(const KoTevraTester&) = delete;
    KoTevraTester& operator=(const KoTevraTester&) = delete;

    static KoTevraTester& shared();

    // Once per process; a failure leaves the client unconfigured.
    Future<void> configure(const TevraTesterConfiguration& configuration);

    Future<QUuid> testerID() override;
    Future<std::optional<QString>> testerName() override;
    Future<QString> ensureTesterName() override;
    Future<void> setTesterName(const std::optional<QString>& name) override;
    Future<bool> canAttachDiagnosticLogs() override;
    Future<std::optional<QByteArray>> diagnosticLogData(bool include) override;

    using TevraTesterClient::prepare;
    Future<TevraTesterDraft> prepare(const TevraTesterReport& report, const QList<QUrl>& attachments,
                                     const std::optional<QByteArray>& diagnosticLog,
                                     const std::optional<TevraTesterContext>& context) override;
    Future<QList<TevraTesterDraft>> pendingDrafts() override;
    Future<void> discard(const TevraTesterDraft& draft) override;
    Future<TevraTesterReceipt> submit(const TevraTesterDraft& draft) override;

    Future<QList<TevraTesterTicket>> history() override;
    Future<TevraTesterTicket> ticket(const QUuid& id) override;
    Future<TevraTesterTicket> rename(const QUuid& ticketID, const QString& title) override;
    Future<TevraTesterTicket> setTesterStatus(const QUuid& ticketID, TevraTesterUserStatus status) override;
    Future<bool> isUnread(const TevraTesterTicket& ticket) override;
    Future<void> markSeen(const TevraTesterTicket& ticket) override;
    Future<std::optional<QString>> keptReply(const QUuid& ticketID) override;
    Future<QUrl> attachmentFile(const QUuid& ticketID, const TevraTesterAttachment& attachment) override;
    Future<void> clearAttachmentCache(const QUuid& ticketID) override;
    Future<void> deleteTicket(const QUuid& ticketID) override;
    Future<void> deleteHistory() override;

    using TevraTesterClient::reply;
    Future<TevraTesterTicket> reply(const QUuid& ticketID, const QString& text, const QList<QUrl>& attachments,
                                    const std::optional<QByteArray>& diagnosticLog) override;

    KoTevraTesterPrivate* implementation() const { return d.get(); }

private:
    std::unique_ptr<KoTevraTesterPrivate> d;
};
