/*
 * Runs the tester client's operations as coroutines on a worker thread and turns each outcome into
 * a finished future. A call enters through `start`, which queues a callable for `m_context`; the
 * callable creates the operation's coroutine there, and `deliver` awaits it and fills the promise.
 * Operations share the collaborators and the `runtime` snapshot, which the request and upload
 * steps take as an argument. The collaborators are plain members without a lock, so they have to
 * be in place before anything is started.
 */
#pragma once

#include "KoTevraTester.h"
#include "TevraTesterStores.h"
#include "TevraTesterTransport.h"

#include <QJsonObject>
#include <QObject>
#include <QPromise>
#include <QThread>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

// The inside of the tester client: its collaborators (tests replace them
// before the first operation), its settled configuration and the worker
// thread its operations run on.

struct TevraTesterRuntime {
    QUrl endpoint;
    QString apiKey;
    QString bundleID;
    // Both stores are shared pointers, so an operation that holds on to this runtime also keeps
    // its stores alive while it is suspended.
    std::shared_ptr<TevraTesterCredentialStore> credentialStore;
    std::shared_ptr<FileTevraTesterDraftStore> draftStore;
    TevraTesterDiagnosticLogProvider diagnosticLogProvider;
};

// An upload slot the service hands out.
struct TevraTesterUploadSlot {
    QString attachmentID;
    std::optional<QUrl> uploadURL;
    std::optional<bool> alreadyUploaded;
    // Exactly one of two answers is accepted: a URL to upload to, or the word that the upload is
    // already done. A URL with `alreadyUploaded` absent or false gives true != false and passes;
    // no URL with true passes as well. A URL together with true, or neither of them, compares
    // equal and fails.
    bool isConsistent() const { return uploadURL.has_value() != alreadyUploaded.value_or(false); }
    static std::optional<TevraTesterUploadSlot> fromJson(const QJsonValue& value);
};

// The operations take their arguments by value because a coroutine can outlive the call that
// created it; a reference to a caller's temporary would dangle after the first suspension. The
// plain, non-coroutine helpers can take references, as they finish before they return.
class KoTevraTesterPrivate {
public:
    // Answers and pages are bounded: a service cannot fill memory or loop.
    static constexpr qint64 maximumAnswerBytes = 16 * 1024 * 1024;
    // Together with the byte limit per answer this also ends a listing whose cursor never runs
    // out.
    static constexpr int maximumPages = 1000;
    // 25 * 1024 * 1024 bytes, so a download may be larger than the 16 MiB allowed for an answer.
    static constexpr qint64 maximumDownloadBytes = 26214400;
    // 24 hours, in seconds.
    static constexpr qint64 draftLifetimeSeconds = 86400;

    KoTevraTesterPrivate();
    ~KoTevraTesterPrivate();

    std::shared_ptr<TevraTesterTransport> transport;
    // Identifiers and the clock come from replaceable functions, so a test can fix both and get
    // the same IDs and expiry decisions on each run.
    std::function<QUuid()> uuid;
    std::function<QDateTime()> now;
    std::function<std::optional<QString>()> bundleIDProvider;
    std::function<std::pair<std::optional<QString>, std::optional<QString>>()> appVersionProvider;
    // Returns a result and not a bare pointer, so a draft store that cannot be opened reports its
    // own error. The credential store factory below has no such error to hand back.
    std::function<TevraTesterResult<std::shared_ptr<FileTevraTesterDraftStore>>(const QString& bundleID)>
        draftStoreFactory;
    std::function<std::shared_ptr<TevraTesterCredentialStore>(const QString& service)> credentialStoreFactory;
    std::function<std::optional<QString>()> cachesDirectory;
    std::function<QString()> osVersion;
    std::function<void(const QString&)> log;

    // The pointee is const: settings change by putting a new object here, not by editing the
    // current one. An operation that copied the pointer keeps working with the settings it began
    // with.
    std::shared_ptr<const TevraTesterRuntime> runtime;

    QObject* context() const { return m_context; }

    // Runs `make` (which starts a coroutine of this class) on the worker
    // thread; the future finishes with its result.
    template <typename T, typename Make>
    TevraTesterClient::Future<T> start(Make make)
    {
        // A `QPromise` can be moved but not copied, so the queued callable and the `deliver`
        // coroutine share one through this pointer.
        auto promise = std::make_shared<QPromise<TevraTesterResult<T>>>();
        // Started before the future is handed out, so the future already reports itself as running
        // while the call still waits in the queue.
        promise->start();
        TevraTesterClient::Future<T> future = promise->future();
        // `make` is called inside the queued callable, so even the part of the coroutine before
        // its first suspension runs on the thread of `m_context`, not on the caller's. The queued
        // connection holds for callers on the worker thread too: `start` returns before `make`
        // runs.
        QMetaObject::invokeMethod(
            m_context, [promise, make = std::move(make)]() mutable { deliver<T>(promise, make()); },
            Qt::QueuedConnection);
        return future;
    }

    // Operations (on the worker thread).
    QCoro::Task<TevraTesterResult<void>> configure(TevraTesterConfiguration configuration);
    QCoro::Task<TevraTesterResult<QUuid>> testerID();
    QCoro::Task<TevraTesterResult<std::optional<QString>>> testerName();
    QCoro::Task<TevraTesterResult<QString>> ensureTesterName();
    QCoro::Task<TevraTesterResult<void>> setTesterName(std::optional<QString> name);
    QCoro::Task<TevraTesterResult<bool>> canAttachDiagnosticLogs();
    QCoro::Task<TevraTesterResult<std::optional<QByteArray>>> diagnosticLogData(bool include);
    QCoro::Task<TevraTesterResult<TevraTesterDraft>> prepare(TevraTesterReport report, QList<QUrl> attachments,
                                                             std::optional<QByteArray> diagnosticLog,
                                                             std::optional<TevraTesterContext> context);
    QCoro::Task<TevraTesterResult<QList<TevraTesterDraft>>> pendingDrafts();
    QCoro::Task<TevraTesterResult<void>> discard(TevraTesterDraft draft);
    QCoro::Task<TevraTesterResult<TevraTesterReceipt>> submit(TevraTesterDraft draft);
    QCoro::Task<TevraTesterResult<QList<TevraTesterTicket>>> history();
    QCoro::Task<TevraTesterResult<TevraTesterTicket>> ticket(QUuid id);
    QCoro::Task<TevraTesterResult<TevraTesterTicket>> rename(QUuid ticketID, QString title);
    QCoro::Task<TevraTesterResult<TevraTesterTicket>> setTesterStatus(QUuid ticketID, TevraTesterUserStatus status);
    QCoro::Task<TevraTesterResult<bool>> isUnread(TevraTesterTicket ticket);
    QCoro::Task<TevraTesterResult<void>> markSeen(TevraTesterTicket ticket);
    QCoro::Task<TevraTesterResult<std::optional<QString>>> keptReply(QUuid ticketID);
    QCoro::Task<TevraTesterResult<QUrl>> attachmentFile(QUuid ticketID, TevraTesterAttachment attachment);
    QCoro::Task<TevraTesterResult<void>> clearAttachmentCache(QUuid ticketID);
    QCoro::Task<TevraTesterResult<void>> deleteTicket(QUuid ticketID);
    QCoro::Task<TevraTesterResult<void>> deleteHistory();
    QCoro::Task<TevraTesterResult<TevraTesterTicket>> reply(QUuid ticketID, QString text, QList<QUrl> attachments,
                                                            std::optional<QByteArray> diagnosticLog);

    // Shared steps.
    TevraTesterResult<QString> loadOrCreateTesterID(TevraTesterCredentialStore& store);
    static TevraTesterResult<QList<QUuid>> loadTrackedTicketIDs(TevraTesterCredentialStore& store);
    // The tracked IDs in a stored value (none when absent or not a list).
    static QList<QUuid> trackedTicketIDs(const std::optional<QString>& stored);
    // Adds the tickets to the tracked list; writes only when it changed.
    static TevraTesterResult<void> recordTrackedTickets(const QList<QUuid>& tickets, TevraTesterCredentialStore& store);
    TevraTesterResult<void> purgeExpiredDrafts();
    TevraTesterClientContextPayload clientContextPayload(const std::optional<TevraTesterContext>& context) const;
    // The runtime is passed in and not read from the member, so one operation that makes several
    // requests uses the same endpoint and key for all of them.
    QCoro::Task<TevraTesterResult<TevraTesterResponse>> sendRequest(QString path, QByteArray method,
                                                                     std::optional<QByteArray> body,
                                                                     std::shared_ptr<const TevraTesterRuntime> runtime);
    QCoro::Task<TevraTesterResult<TevraTesterUploadSlot>> refreshUpload(QUuid ticketID, QString attachmentID,
                                                                        std::shared_ptr<const TevraTesterRuntime> runtime);
    QCoro::Task<TevraTesterResult<void>> uploadAttachmentFile(StoredTevraTesterAttachment attachment, QUuid draftID,
                                                              QUrl uploadURL,
                                                              std::shared_ptr<const TevraTesterRuntime> runtime);
    // Every "%" escape of a listing cursor: each UTF-8 byte outside ASCII
    // letters, digits, "-" and "_".
    static QString percentEncodedCursor(const QString& cursor);
    static TevraTesterError answerError(int status);
    // The ticket a request was answered with: the request's own failure,
    // the error of a status other than 200, or "rejected" for an answer
    // that holds no ticket.
    static TevraTesterResult<TevraTesterTicket> answeredTicket(const TevraTesterResult<TevraTesterResponse>& answer);
    std::optional<QString> cacheFolder(const TevraTesterRuntime& runtime) const;
    void logLine(const QString& line) const;

private:
    // The task and the promise are by-value parameters and so live in this coroutine's frame,
    // which keeps both alive until the operation has finished.
    template <typename T>
    static QCoro::Task<> deliver(std::shared_ptr<QPromise<TevraTesterResult<T>>> promise,
                                 QCoro::Task<TevraTesterResult<T>> task)
    {
        TevraTesterResult<T> result = co_await std::move(task);
        // The result has to be added before `finish`, because a finished promise takes no more
        // results.
        promise->addResult(std::move(result));
        promise->finish();
    }

    QCoro::Task<TevraTesterResult<TevraTesterTicket>> reconcile(QUuid ticketID, TevraTesterError kept,
                                                                std::function<bool(const TevraTesterTicket&)> changed);
    QCoro::Task<TevraTesterResult<TevraTesterTicket>> patchTicket(QUuid ticketID, QString path, QJsonObject payload,
                                                                  std::function<bool(const TevraTesterTicket&)> changed);

    // A `QThread` must not be destroyed while it is running, so the destructor has to end the
    // thread and wait for it before the members go. Being declared after the collaborators, the
    // thread object is destroyed ahead of them.
    QThread m_thread;
    // Queued calls run on the thread this object lives in. It is a raw pointer, so its deletion is
    // not automatic.
    QObject* m_context = nullptr;
};
