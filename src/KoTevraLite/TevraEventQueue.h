#pragma once

#include "TevraPlatform.h"

// The persisted queue of usage events: kept in "events-v1.json" until the
// service acknowledged them, uploaded in batches of up to 20 (64 KiB), retried
// with backoff, bounded to 100 events, 7 days and 8 MiB. Its state lives on
// the serial queue "tevralite.events".
class TevraEventQueue : public std::enable_shared_from_this<TevraEventQueue> {
public:
    static constexpr int maximumPendingEvents = 100;
    static constexpr int maximumBatchEvents = 20;
    static constexpr qint64 maximumBatchBytes = 65536;
    static constexpr qint64 maximumFileBytes = 8388608;
    static constexpr double maximumEventAge = 604800;
    static constexpr int suspendingAttempts = 5;

    struct QueuedEvent {
        TevraEventPayload payload;
        QDateTime queuedAt;
        int attempts = 0;
        // The payload's compact JSON, written once when the event is queued
        // or restored, and the event's record in the queue file as last
        // written (for `recordAttempts`): a rewrite of the file re-encodes
        // only the records whose attempts changed.
        QByteArray encodedPayload;
        QByteArray record;
        int recordAttempts = -1;
    };

    TevraEventQueue(QUrl endpoint, QString apiKey, std::shared_ptr<TevraQueueStorage> storage,
                    std::shared_ptr<TevraTransport> transport, std::shared_ptr<TevraClock> clock,
                    std::shared_ptr<TevraRetryScheduler> scheduler, int autoFlushThreshold, TevraLog log, bool enabled,
                    std::optional<QString> acceptedUserID);

    // The queue file: {"events":[records],"version":1}. Reading gives none
    // for anything else; writing keeps each event's record and re-encodes
    // only those whose attempts changed since.
    static std::optional<QList<QueuedEvent>> decodeQueueFile(const QByteArray& bytes);
    static QByteArray encodeQueueFile(QList<QueuedEvent>& events);

    void restore();
    TevraResult<void> enqueue(const TevraEventPayload& payload);
    void flush();
    void sendPending();
    // Both run on the serial queue (the caller enters it with `sync`).
    tl::expected<void, QString> setEnabled(bool enabled);
    tl::expected<void, QString> reset(std::optional<QString> acceptedUserID);

    TevraSerialQueue& state() { return *m_state; }
    // Reads for tests and the facade, taken on the serial queue.
    QList<QueuedEvent> pendingEvents();
    int currentBatchLimit();
    bool isSuspended();

private:
    TevraResult<void> enqueueOnQueue(const TevraEventPayload& payload, const QByteArray& encodedPayload);
    void pruneExpired();
    tl::expected<void, QString> persist();
    void sendNextBatch();
    struct Batch {
        QStringList ids;
        QByteArray body;
    };
    std::optional<Batch> makeBatch();
    void upload(const Batch& batch, quint64 generation);
    void handleUploadResult(const tl::expected<TevraHTTPResponse, QString>& result, const QStringList& ids,
                            quint64 generation);
    void scheduleRetry(std::optional<double> retryAfter);
    void retryTimerFired(quint64 generation);
    void completeInFlightBatch();
    void handleBatchTooLarge(int count);
    void flushOnQueue();
    void clearInMemory();

    std::shared_ptr<TevraSerialQueue> m_state;
    QUrl m_endpoint;
    QString m_apiKey;
    std::shared_ptr<TevraQueueStorage> m_storage;
    std::shared_ptr<TevraTransport> m_transport;
    std::shared_ptr<TevraClock> m_clock;
    std::shared_ptr<TevraRetryScheduler> m_scheduler;
    int m_autoFlushThreshold = 10;
    TevraLog m_log;
    QList<QueuedEvent> m_events;
    QStringList m_inFlightIDs;
    bool m_inFlightTask = false;
    bool m_retryScheduled = false;
    bool m_automaticRetriesSuspended = false;
    int m_currentBatchLimit = maximumBatchEvents;
    bool m_enabled = true;
    std::optional<QString> m_acceptedUserID;
    quint64 m_generation = 0;
};

QByteArray tevraBatchBody(const QList<TevraEventPayload>& payloads);
