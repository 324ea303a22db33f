/*
 * Keeps tracked events in memory, oldest first, mirrors them to storage and uploads them in
 * batches, one batch at a time. The mutable state belongs to the serial queue m_state: enqueue()
 * and restore() wait on it, while flushes, upload replies and retry timers are posted to it. The
 * events in flight are always the front of m_events, and m_inFlightIDs names them in the same
 * order; dropping, pruning and completing rely on that. sendNextBatch() is the one gate to the
 * network, and each outcome of an upload leads back to it directly, through a retry timer, or
 * after suspension through flush(). Raising m_generation makes replies and timers started earlier
 * count for nothing.
 */
#include "TevraEventQueue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <cmath>
#include <limits>

namespace {
// A batch body, {"events":[...]}, from the events' encoded payloads: the
// bytes tevraEncode writes for the same object.
constexpr qsizetype kBatchFraming = 13;

QByteArray batchBody(const QList<QByteArray>& encodedPayloads)
{
    QByteArray body;
    // The framing is 11 bytes for {"events":[ and 2 for ]}. One more byte per payload covers the
    // commas: payloads of 10 and 20 bytes reserve 45 and fill 44.
    qsizetype size = kBatchFraming;
    for (const QByteArray& payload : encodedPayloads)
        size += payload.size() + 1;
    body.reserve(size);
    body += "{\"events\":[";
    for (qsizetype i = 0; i < encodedPayloads.size(); ++i) {
        if (i > 0)
            body += ',';
        body += encodedPayloads.at(i);
    }
    body += "]}";
    return body;
}

// An event's record in the queue file, {"attempts":n,"payload":{...},
// "queued_at":s}, its keys in tevraEncode's order with the payload's bytes
// put in as they are.
QByteArray encodeRecord(const TevraEventQueue::QueuedEvent& event)
{
    // Encodes the two small fields alone and cuts between them, so the payload's bytes are copied
    // without encoding them again. With 2 attempts the text {"attempts":2,"queued_at":5.5} splits
    // after the comma, and the payload goes in between. The alphabetical key order is what makes
    // the cut land in the right place.
    const QByteArray around = tevraEncode(QJsonObject{{QStringLiteral("attempts"), event.attempts},
                                                      {QStringLiteral("queued_at"), tevraReferenceSeconds(event.queuedAt)}});
    const qsizetype split = around.indexOf(",\"queued_at\":") + 1;
    QByteArray record;
    record.reserve(around.size() + event.encodedPayload.size() + 11);
    record.append(QByteArrayView(around).first(split));
    record += "\"payload\":";
    record += event.encodedPayload;
    record += ',';
    record.append(QByteArrayView(around).sliced(split));
    return record;
}
}  // namespace

QByteArray tevraBatchBody(const QList<TevraEventPayload>& payloads)
{
    QList<QByteArray> encoded;
    encoded.reserve(payloads.size());
    for (const TevraEventPayload& payload : payloads)
        encoded.append(tevraEncode(payload.json));
    return batchBody(encoded);
}

// Only stores its parts: nothing is loaded or sent until restore(), enqueue() or a flush. The
// object has to be owned by a shared_ptr, since flushes and uploads obtain shared or weak
// references to it.
TevraEventQueue::TevraEventQueue(QUrl endpoint, QString apiKey, std::shared_ptr<TevraQueueStorage> storage,
                                 std::shared_ptr<TevraTransport> transport, std::shared_ptr<TevraClock> clock,
                                 std::shared_ptr<TevraRetryScheduler> scheduler, int autoFlushThreshold, TevraLog log,
                                 bool enabled, std::optional<QString> acceptedUserID)
    : m_state(std::make_shared<TevraSerialQueue>(QStringLiteral("tevralite.events")))
    , m_endpoint(std::move(endpoint))
    , m_apiKey(std::move(apiKey))
    , m_storage(std::move(storage))
    , m_transport(std::move(transport))
    , m_clock(std::move(clock))
    , m_scheduler(std::move(scheduler))
    , m_autoFlushThreshold(autoFlushThreshold)
    , m_log(std::move(log))
    , m_enabled(enabled)
    , m_acceptedUserID(std::move(acceptedUserID))
{
}

// All or nothing: one malformed record makes the whole file unreadable, and restore() then clears
// it. An empty optional means a bad file, while an empty list is a valid queue without events.
std::optional<QList<TevraEventQueue::QueuedEvent>> TevraEventQueue::decodeQueueFile(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    if (!root.value(QLatin1String("version")).isDouble() || root.value(QLatin1String("version")).toDouble() != 1 ||
        !root.value(QLatin1String("events")).isArray())
        return std::nullopt;
    QList<TevraEventQueue::QueuedEvent> events;
    for (const QJsonValue& value : root.value(QLatin1String("events")).toArray()) {
        const QJsonObject object = value.toObject();
        const QJsonValue attempts = object.value(QLatin1String("attempts"));
        const QJsonValue payload = object.value(QLatin1String("payload"));
        const QJsonValue queuedAt = object.value(QLatin1String("queued_at"));
        // A count is a whole number an int holds: converting a larger one is undefined.
        const double count = attempts.toDouble();
        // The range and whole-number tests must come before the cast to int further down. A
        // missing key reads as undefined and fails its type test here.
        if (!value.isObject() || !attempts.isDouble() || count != std::floor(count) ||
            count < double(std::numeric_limits<int>::min()) || count > double(std::numeric_limits<int>::max()) ||
            !payload.isObject() || !queuedAt.isDouble())
            return std::nullopt;
        TevraEventQueue::QueuedEvent event;
        event.payload.json = payload.toObject();
        if (!event.payload.json.value(QLatin1String("event_id")).isString() ||
            !event.payload.json.value(QLatin1String("user_id")).isString() ||
            !event.payload.json.value(QLatin1String("event_name")).isString())
            return std::nullopt;
        event.queuedAt = tevraDateFromReferenceSeconds(queuedAt.toDouble());
        event.attempts = int(count);
        // The bytes are made afresh from the parsed object, so batches and the size limit work on
        // the same compact form that enqueue() produces, whatever spacing the file had.
        event.encodedPayload = tevraEncode(event.payload.json);
        events.append(event);
    }
    return events;
}

void TevraEventQueue::restore()
{
    // Ends in one of three ways: nothing stored leaves the queue as it is, a readable file
    // replaces m_events, and a failure to load, decode or save empties both memory and storage.
    // Nothing is sent from here.
    m_state->sync([this] {
        bool failed = false;
        auto loaded = m_storage->load();
        if (!loaded) {
            failed = true;
        } else if (*loaded) {
            std::optional<QList<QueuedEvent>> events = decodeQueueFile(**loaded);
            if (!events) {
                failed = true;
            } else {
                // The list runs from oldest to newest, so taking the tail keeps the newest events
                // when the file holds too many.
                if (events->size() > maximumPendingEvents)
                    *events = events->mid(events->size() - maximumPendingEvents);
                m_events = *events;
                // Events recorded for another user are dropped, in line with the check
                // enqueueOnQueue() makes on new ones.
                if (m_acceptedUserID)
                    m_events.removeIf([this](const QueuedEvent& e) { return e.payload.userId() != *m_acceptedUserID; });
                m_log.debug([n = m_events.size()] { return QStringLiteral("Queue restored; count=%1").arg(n); });
                for (QueuedEvent& event : m_events)
                    event.attempts = 0;
                pruneExpired();
                // Saving at once brings the file in line with what was trimmed, filtered and reset
                // above. A disabled queue keeps nothing, so the stored events go as well.
                if (m_enabled) {
                    failed = !persist();
                } else {
                    m_events.clear();
                    failed = !m_storage->clear();
                }
            }
        }
        if (failed) {
            m_log.error([] { return QStringLiteral("Queue recovery failed; local queue cleared"); });
            m_events.clear();
            (void)m_storage->clear();
        }
    });
}

TevraResult<void> TevraEventQueue::enqueue(const TevraEventPayload& payload)
{
    // Encoded once: the size check, the queue file and the batches use these bytes.
    const QByteArray encoded = tevraEncode(payload.json);
    // Checked before the hop to the serial queue and before the enabled test, so an oversized
    // event is an error even while the queue is disabled. The framing counts because the event
    // must fit a batch of its own.
    if (encoded.size() + kBatchFraming > maximumBatchBytes)
        return tl::unexpected(TevraError::invalidField(QStringLiteral("A single encoded event exceeds 64 KiB")));
    TevraResult<void> result;
    // Waits for the result, so a success from an enabled queue normally means the event has
    // reached storage; the exception is a full queue whose events are all in flight.
    m_state->sync([&] { result = enqueueOnQueue(payload, encoded); });
    return result;
}

TevraResult<void> TevraEventQueue::enqueueOnQueue(const TevraEventPayload& payload, const QByteArray& encodedPayload)
{
    if (!m_enabled)
        return {};
    if (m_acceptedUserID && payload.userId() != *m_acceptedUserID)
        return tl::unexpected(TevraError::staleIdentity());
    // Taken before pruning and dropping, so a failed save restores those events as well as
    // removing the new one. The list is implicitly shared, so this copies no events until m_events
    // changes.
    const QList<QueuedEvent> rollback = m_events;
    pruneExpired();
    if (m_events.size() >= maximumPendingEvents) {
        // With everything in flight there is nothing that may be dropped, so the new event is not
        // kept and the call still reports success.
        if (m_inFlightIDs.size() >= m_events.size())
            return {};
        // The in-flight events occupy the first positions, so their count is the index of the
        // oldest one that is free to go: with 3 in flight, indexes 0 to 2 stay and index 3 is
        // removed.
        m_events.removeAt(m_inFlightIDs.size());
        m_log.info([] { return QStringLiteral("Queue full: oldest pending event dropped"); });
    }
    // The empty record and its attempt count of -1 make encodeQueueFile() build the record on the
    // next save.
    m_events.append(QueuedEvent{payload, m_clock->now(), 0, encodedPayload, {}, -1});
    if (!persist()) {
        m_events = rollback;
        m_log.error([] { return QStringLiteral("Event persistence failed"); });
        return tl::unexpected(TevraError::persistenceFailed());
    }
    m_log.debug([name = payload.eventName(), n = m_events.size()] {
        // Names chosen by the app are replaced by a general one, so they do not reach the host's
        // log.
        const QString shown = TevraEventName::isStandard(name) ? name : QStringLiteral("custom_event");
        return QStringLiteral("Event queued: ") + shown + QStringLiteral("; pending=") + QString::number(n);
    });
    // Also true for later events while the queue stays above the threshold; sendNextBatch()
    // returns at once if a batch is under way or a retry is pending. Below it, events wait for
    // flush() or sendPending().
    if (m_events.size() >= m_autoFlushThreshold)
        sendNextBatch();
    return {};
}

void TevraEventQueue::flush()
{
    auto self = shared_from_this();
    m_state->async([self] { self->flushOnQueue(); });
}

void TevraEventQueue::sendPending()
{
    auto self = shared_from_this();
    // Unlike flush(), this leaves attempt counts and a suspension alone, so it sends nothing once
    // automatic retries have been exhausted.
    m_state->async([self] { self->sendNextBatch(); });
}

void TevraEventQueue::flushOnQueue()
{
    m_log.debug([n = m_events.size()] { return QStringLiteral("Flush requested; pending=%1").arg(n); });
    // An explicit flush gives the events a fresh set of attempts and lifts the suspension. It does
    // not cancel a scheduled retry: while that is pending, sendNextBatch() still returns and the
    // timer does the sending.
    m_automaticRetriesSuspended = false;
    for (QueuedEvent& event : m_events)
        event.attempts = 0;
    (void)persist();
    sendNextBatch();
}

void TevraEventQueue::clearInMemory()
{
    // Forgets the batch under way without stopping its request. Callers raise m_generation first,
    // so the late reply is ignored. The batch limit learned from the server is kept.
    m_inFlightTask = false;
    m_events.clear();
    m_inFlightIDs.clear();
    m_retryScheduled = false;
    m_automaticRetriesSuspended = false;
}

// Touches the queue's state without hopping to the serial queue, so the caller has to be on it
// already. The flag changes even if clearing storage fails; the error is returned to the caller.
tl::expected<void, QString> TevraEventQueue::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return {};
    ++m_generation;
    m_enabled = enabled;
    if (!enabled) {
        clearInMemory();
        return m_storage->clear();
    }
    return {};
}

// Starts over for another user, and like setEnabled() expects to run on the serial queue. An empty
// optional accepts events from any user. The enabled flag is not changed.
tl::expected<void, QString> TevraEventQueue::reset(std::optional<QString> acceptedUserID)
{
    ++m_generation;
    clearInMemory();
    m_acceptedUserID = std::move(acceptedUserID);
    return m_storage->clear();
}

// Returns a snapshot that includes events in flight, since those leave m_events only once their
// upload is settled.
QList<TevraEventQueue::QueuedEvent> TevraEventQueue::pendingEvents()
{
    QList<QueuedEvent> events;
    m_state->sync([&] { events = m_events; });
    return events;
}

int TevraEventQueue::currentBatchLimit()
{
    int limit = 0;
    m_state->sync([&] { limit = m_currentBatchLimit; });
    return limit;
}

bool TevraEventQueue::isSuspended()
{
    bool suspended = false;
    m_state->sync([&] { suspended = m_automaticRetriesSuspended; });
    return suspended;
}

void TevraEventQueue::pruneExpired()
{
    const QDateTime cutoff = m_clock->now().addMSecs(-qint64(maximumEventAge * 1000));
    m_events.removeIf([&](const QueuedEvent& e) {
        // Events in flight stay even when too old, because removing one would break the match
        // between the front of m_events and m_inFlightIDs. An event exactly at the cutoff is kept.
        return e.queuedAt < cutoff && !m_inFlightIDs.contains(e.payload.eventId());
    });
}

QByteArray TevraEventQueue::encodeQueueFile(QList<QueuedEvent>& events)
{
    // {"events":[records],"version":1}, as tevraEncode writes it, from the
    // records kept since they were last written.
    qsizetype size = 27;
    for (QueuedEvent& event : events) {
        // A record depends on the payload, the queue time and the attempts, and only the attempts
        // change after an event is added. If a retry raises the count of 2 events out of 100, just
        // those 2 are encoded again. Code that alters another stored field must also clear the
        // record.
        if (event.recordAttempts != event.attempts || event.record.isEmpty()) {
            event.record = encodeRecord(event);
            event.recordAttempts = event.attempts;
        }
        size += event.record.size() + 1;
    }
    QByteArray bytes;
    bytes.reserve(size);
    bytes += "{\"events\":[";
    for (qsizetype i = 0; i < events.size(); ++i) {
        if (i > 0)
            bytes += ',';
        bytes += events.at(i).record;
    }
    bytes += "],\"version\":1}";
    return bytes;
}

tl::expected<void, QString> TevraEventQueue::persist()
{
    const QByteArray bytes = encodeQueueFile(m_events);
    // Refusing before the save leaves the previously stored file untouched.
    if (bytes.size() > maximumFileBytes)
        return tl::unexpected(QStringLiteral("The queue exceeds 8 MiB"));
    return m_storage->save(bytes);
}

std::optional<TevraEventQueue::Batch> TevraEventQueue::makeBatch()
{
    const int limit = std::min({int(m_events.size()), m_currentBatchLimit, maximumBatchEvents});
    if (limit < 1)
        return std::nullopt;
    // The longest run of the oldest events whose body stays within the bound.
    QList<QByteArray> payloads;
    QStringList ids;
    // Starts one short because the first payload has no comma before it: payloads of 10 and 20
    // bytes give 12 + 11 + 21 = 44, the exact body size.
    qsizetype size = kBatchFraming - 1;
    for (int n = 1; n <= limit; ++n) {
        const QueuedEvent& event = m_events.at(n - 1);
        size += event.encodedPayload.size() + 1;
        // Stops at the first event that does not fit instead of trying smaller ones behind it, so
        // the batch stays an unbroken run from the front of m_events.
        if (size > maximumBatchBytes)
            break;
        payloads.append(event.encodedPayload);
        ids.append(event.payload.eventId());
    }
    // Happens when the oldest event alone exceeds the limit. enqueue() refuses such events, but a
    // restored file may hold one; sendNextBatch() then drops it.
    if (payloads.isEmpty())
        return std::nullopt;
    return Batch{ids, batchBody(payloads)};
}

void TevraEventQueue::sendNextBatch()
{
    for (;;) {
        // One batch at a time: these tests hold back sending while a reply or a retry is awaited,
        // after suspension, and when disabled or empty. That makes it harmless to call this after
        // any change.
        if (!m_enabled || !m_inFlightIDs.isEmpty() || m_retryScheduled || m_automaticRetriesSuspended ||
            m_events.isEmpty())
            return;
        pruneExpired();
        if (m_events.isEmpty()) {
            (void)persist();
            return;
        }
        std::optional<Batch> batch = makeBatch();
        if (!batch) {
            m_events.removeFirst();
            (void)persist();
            continue;
        }
        // Set before the upload starts, since the reply is compared with this list and pruning
        // spares what it names.
        m_inFlightIDs = batch->ids;
        m_log.debug([n = batch->ids.size()] { return QStringLiteral("Sending event batch; count=%1").arg(n); });
        m_inFlightTask = true;
        upload(*batch, m_generation);
        return;
    }
}

void TevraEventQueue::upload(const Batch& batch, quint64 generation)
{
    TevraHTTPRequest request;
    QUrl url = m_endpoint;
    // Replaces whatever path the configured endpoint has; its scheme and host stay.
    url.setPath(QStringLiteral("/v1/events"));
    request.url = url;
    request.headers = {{"Content-Type", "application/json"}, {"x-api-key", m_apiKey.toUtf8()}};
    request.body = batch.body;
    request.timeoutSeconds = 30;
    // The pending request holds only a weak reference, so it does not keep the queue alive; a
    // reply that arrives after the queue is gone is dropped.
    std::weak_ptr<TevraEventQueue> weak = weak_from_this();
    const QStringList ids = batch.ids;
    m_transport->send(request).then(QtFuture::Launch::Sync,
                                    [weak, ids, generation](tl::expected<TevraHTTPResponse, QString> result) {
                                        if (auto self = weak.lock()) {
                                            // The continuation runs on whichever thread completes
                                            // the request, so the result is posted to the serial
                                            // queue before any state is touched.
                                            self->m_state->async([self, result, ids, generation] {
                                                self->handleUploadResult(result, ids, generation);
                                            });
                                        }
                                    });
}

void TevraEventQueue::handleUploadResult(const tl::expected<TevraHTTPResponse, QString>& result,
                                         const QStringList& ids, quint64 generation)
{
    // A reply from before a reset or a change of the enabled flag must not touch the new state.
    // Comparing the ids as well rejects a reply for a batch no longer in flight.
    if (generation != m_generation || ids != m_inFlightIDs)
        return;
    m_inFlightTask = false;
    const int count = int(ids.size());
    if (!result) {
        m_log.error([] { return QStringLiteral("Event batch transport failed"); });
        scheduleRetry(std::nullopt);
        return;
    }
    const int status = result->statusCode;
    auto notAcknowledged = [&] {
        m_log.error([status] { return QStringLiteral("Event batch not acknowledged; HTTP=%1").arg(status); });
        scheduleRetry(result->retryAfterSeconds);
    };
    if (status == 429) {
        notAcknowledged();
        return;
    }
    if (status == 413) {
        m_log.info([count] { return QStringLiteral("Event batch too large; count=%1").arg(count); });
        handleBatchTooLarge(count);
        return;
    }
    if (status == 200) {
        const QJsonObject body = QJsonDocument::fromJson(result->data).object();
        const QJsonValue accepted = body.value(QLatin1String("accepted"));
        // The server must confirm the whole batch: 3 events sent need "accepted":3. Another
        // number, or a body that is not JSON, falls through to the retry below.
        if (accepted.isDouble() && accepted.toDouble() == count) {
            m_log.info([count] { return QStringLiteral("Event batch accepted; count=%1").arg(count); });
            completeInFlightBatch();
            // A success lifts a limit lowered by an earlier 413, so the next batch may be full
            // size again. Sending then goes on until the queue is empty or something stops it.
            m_currentBatchLimit = maximumBatchEvents;
            (void)persist();
            sendNextBatch();
            return;
        }
    }
    // Also takes a 200 with the wrong count. Those events may have been stored, so they can be
    // sent twice, with the same event_id both times.
    if ((status >= 200 && status <= 299) || (status >= 500 && status <= 599)) {
        notAcknowledged();
        return;
    }
    // The remaining statuses, such as 400 or 401, count as final: the batch is dropped so that it
    // cannot block the events behind it.
    m_log.error([status, count] { return QStringLiteral("Event batch rejected; HTTP=%1, dropped=%2").arg(status).arg(count); });
    completeInFlightBatch();
    (void)persist();
    sendNextBatch();
}

void TevraEventQueue::completeInFlightBatch()
{
    const qsizetype k = m_inFlightIDs.size();
    bool matches = m_events.size() >= k;
    for (qsizetype i = 0; matches && i < k; ++i)
        matches = m_events.at(i).payload.eventId() == m_inFlightIDs.at(i);
    // The front is compared with the ids sent before anything is removed. On a mismatch no event
    // is deleted and automatic sending stops until a flush, a reset or disabling.
    if (matches)
        m_events.remove(0, k);
    else
        m_automaticRetriesSuspended = true;
    m_inFlightIDs.clear();
}

void TevraEventQueue::scheduleRetry(std::optional<double> retryAfter)
{
    const QStringList failed = m_inFlightIDs;
    // Cleared because sendNextBatch() would otherwise see a batch still in flight when the timer
    // fires. The copy above still tells which events failed.
    m_inFlightIDs.clear();
    int m = 0;
    for (QueuedEvent& event : m_events) {
        if (failed.contains(event.payload.eventId())) {
            ++event.attempts;
            // The event with the most failures decides the wait, so newer events joining the batch
            // do not shorten it.
            m = std::max(m, event.attempts);
        }
    }
    (void)persist();
    if (m < suspendingAttempts) {
        m_retryScheduled = true;
        // Doubles with each failure up to 32 seconds, plus up to half a second at random so that
        // clients do not retry in step: 2 s after the first failure, 4 s after the second, 32 s
        // from the fifth on.
        const double backoff = std::min(std::pow(2.0, m), 32.0) + QRandomGenerator::global()->bounded(0.5);
        // The server's wish can only lengthen the wait: after a first failure, a requested 10 s
        // wins over about 2 s, while a requested 1 s does not.
        const double delay = std::max(retryAfter.value_or(0), backoff);
        m_log.debug([m, delay] {
            return QStringLiteral("Event retry scheduled; failures=%1, delay_ms=%2").arg(m).arg(qint64(delay * 1000));
        });
        std::weak_ptr<TevraEventQueue> weak = weak_from_this();
        const quint64 generation = m_generation;
        m_scheduler->schedule(delay, [weak, generation] {
            if (auto self = weak.lock())
                self->m_state->async([self, generation] { self->retryTimerFired(generation); });
        });
    } else {
        m_log.error([] { return QStringLiteral("Event retries exhausted; pending events retained"); });
        // The events stay in memory and storage; flush() resets their attempts and resumes
        // sending.
        m_automaticRetriesSuspended = true;
    }
}

void TevraEventQueue::retryTimerFired(quint64 generation)
{
    // A timer from before a reset must not clear the flag, which may by now belong to a newer
    // retry.
    if (generation != m_generation)
        return;
    m_retryScheduled = false;
    sendNextBatch();
}

void TevraEventQueue::handleBatchTooLarge(int count)
{
    m_inFlightIDs.clear();
    // A single event that is too large can never be sent, so it is dropped; in flight it was the
    // first in the list.
    if (count == 1) {
        if (!m_events.isEmpty())
            m_events.removeFirst();
    } else {
        // Halves the number actually sent, not the old limit: 7 becomes 3, then 1. The smaller
        // batch goes out at once, with no delay and no attempt counted, and the limit holds until
        // a batch is accepted.
        m_currentBatchLimit = std::max(1, count / 2);
    }
    (void)persist();
    sendNextBatch();
}
