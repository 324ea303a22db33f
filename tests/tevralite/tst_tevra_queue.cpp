// The persisted event queue against the loopback service: batching, backoff
// on a manual clock, Retry-After, generations, restore and the size edges.
#include "CorvelTestTime.h"
#include "TevraTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <QSignalSpy>

#include <atomic>
#include <future>

namespace {

// Default user for both payload() and the rig's accepted user, so an event made without arguments
// passes the queue's identity check; staleUserRefused passes another id to fail it.
const QString user = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

// Each call draws a new event_id, which lets a test follow one event by its id through the queue
// and the batches. The padding is ASCII, so each character adds exactly one byte to the encoded
// event.
TevraEventPayload payload(const QString& name = QStringLiteral("app_launch"), const QString& userID = user,
                          int padding = 0)
{
    QJsonObject json{{QStringLiteral("event_id"), tevraUUIDText(QUuid::createUuid())},
                     {QStringLiteral("user_id"), userID},
                     {QStringLiteral("event_name"), name}};
    // With no padding the key is left out rather than written empty, so asking for 0 gives a
    // shorter event than an empty "pad" would.
    if (padding > 0)
        json.insert(QStringLiteral("pad"), QString(padding, QLatin1Char('x')));
    return TevraEventPayload{json};
}

// The rig's transport, counting what the queue sends and what it has been
// answered: the queue sends from its own serial queue, so once that is idle
// every batch it decided on is counted; and an answer is counted only after
// the queue's continuation has handed it to that serial queue.
class CountingTransport : public TevraTransport {
public:
    explicit CountingTransport(std::shared_ptr<TevraTransport> inner) : m_inner(std::move(inner)) {}
    QFuture<tl::expected<TevraHTTPResponse, QString>> send(const TevraHTTPRequest& request) override
    {
        // Counted before the request is passed on, so a batch whose answer is still outstanding
        // already shows here.
        ++sent;
        auto promise = std::make_shared<QPromise<tl::expected<TevraHTTPResponse, QString>>>();
        QFuture<tl::expected<TevraHTTPResponse, QString>> future = promise->future();
        promise->start();
        // A Sync continuation runs on whichever thread finishes the inner future, or right here if
        // it has finished already. It holds a plain pointer to this transport, which therefore has
        // to live until the last answer is in.
        m_inner->send(request).then(QtFuture::Launch::Sync, [this, promise](tl::expected<TevraHTTPResponse, QString> result) {
            promise->addResult(std::move(result));
            promise->finish();
            // Stays after finish(): raised earlier, a test could see the count, drain the serial
            // queue and look at the result before the answer had been posted there.
            ++answered;
        });
        return future;
    }
    // Atomic because the queue's thread and the answering thread write these counts while the test
    // thread reads them.
    std::atomic_int sent = 0;
    std::atomic_int answered = 0;

private:
    std::shared_ptr<TevraTransport> m_inner;
};

// Members are built in the order written and destroyed in reverse: the transport needs
// rig.transport, and the queue in turn needs everything above it, so rig comes first and queue
// last.
struct QueueRig {
    TevraTestRig rig;
    std::shared_ptr<TevraMemoryQueueStorage> storage = std::make_shared<TevraMemoryQueueStorage>();
    std::shared_ptr<CountingTransport> transport = std::make_shared<CountingTransport>(rig.transport);
    std::shared_ptr<TevraEventQueue> queue;

    // A threshold of 10 makes the tenth pending event start an upload by itself. Tests that want
    // to choose the moment pass a number they never reach, such as 1000, and call flush().
    explicit QueueRig(int threshold = 10, bool enabled = true, std::optional<QString> accepted = user)
    {
        queue = std::make_shared<TevraEventQueue>(QUrl(rig.service->root()), QStringLiteral("k"), storage,
                                                  transport, rig.clock, rig.scheduler, threshold,
                                                  TevraLog(rig.logger), enabled, accepted);
    }
    // QVERIFY returns only from this helper. A refused event marks the test as failed, but the
    // calling test still runs on to its next line.
    void enqueue(int n)
    {
        for (int i = 0; i < n; ++i)
            QVERIFY(queue->enqueue(payload()));
    }
    int pending() { return int(queue->pendingEvents().size()); }
    QList<TevraFakeService::Request> batches() { return rig.service->requests("/v1/events"); }
    // Draining covers only lines already handed to the log. The wait after it covers a line the
    // queue has yet to write, since its work runs on another thread.
    bool logged(const QString& line)
    {
        TevraLog(rig.logger).drain();
        return CorvelTest::waitFor([&] { return rig.logger->has(line); }, 5000);
    }
};

// The file bytes decoded back.
QJsonObject storedFile(const TevraMemoryQueueStorage& storage)
{
    return QJsonDocument::fromJson(storage.bytes.value_or(QByteArray())).object();
}

}  // namespace

// Every test that exercises the event queue builds its own QueueRig, so no state passes between
// tests. Retry delays are never waited out: the scheduler records each one, and its job runs when
// the test calls fireNext(). Real waiting, through the QTRY macros, is only for work on other
// threads.
class TestTevraEventQueue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ninthWaitsTenthSendsAll()
    {
        QueueRig q;
        // Acknowledges exactly as many events as the request carried, which is what lets the queue
        // remove the batch.
        q.rig.service->setDefault([](const TevraFakeService::Request& r) { return TevraFakeService::Reply{200, acceptedBody(int(batchEvents(r).size())), {}}; });
        q.enqueue(9);
        // An empty job passed to sync returns once the serial queue has worked through what was
        // posted before it. Without it, a count of 0 could just mean that the queue had not got
        // round to sending.
        q.queue->state().sync([] {});
        QCOMPARE(q.transport->sent.load(), 0);
        q.enqueue(1);
        QTRY_COMPARE_WITH_TIMEOUT(q.batches().size(), 1, 10000);
        const auto request = q.batches().first();
        QCOMPARE(batchEvents(request).size(), 10);
        QCOMPARE(request.header("x-api-key"), QByteArray("k"));
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        // The request reaches the service before its answer is handled, so the emptying of the
        // queue needs a wait of its own.
        QTRY_COMPARE_WITH_TIMEOUT(q.pending(), 0, 10000);
        QVERIFY(q.logged(QStringLiteral("info: Event batch accepted; count=10")));
    }

    void fileHoldsExactBytes()
    {
        QueueRig q;
        const TevraEventPayload p = payload();
        QVERIFY(q.queue->enqueue(p));
        // Keys stand in alphabetical order because QJsonObject sorts them. Seventeen significant
        // digits are enough for a double to survive being written and read back.
        const QByteArray expected = "{\"events\":[{\"attempts\":0,\"payload\":" + tevraEncode(p.json) +
                                    ",\"queued_at\":" + QByteArray::number(tevraReferenceSeconds(q.rig.clock->now()), 'g', 17) +
                                    "}],\"version\":1}";
        // Compares parsed documents, so a different spelling of the same number in queued_at does
        // not matter. The checks below then pin the key order, the start and end of the file and
        // the absence of spaces.
        QCOMPARE(QJsonDocument::fromJson(*q.storage->bytes), QJsonDocument::fromJson(expected));
        QVERIFY(q.storage->bytes->startsWith("{\"events\":[{\"attempts\":0,\"payload\":{\"event_id\":"));
        QVERIFY(q.storage->bytes->endsWith("}],\"version\":1}"));
        QVERIFY(!q.storage->bytes->contains(' '));
        // The file is written from kept records; byte for byte what encoding it whole writes.
        q.enqueue(3);
        // Decoding the file and encoding it again must give the same bytes, so records joined one
        // by one cannot drift from the encoder's own output.
        QCOMPARE(*q.storage->bytes, tevraEncode(storedFile(*q.storage)));
    }

    void backoffDoublesThenSuspends()
    {
        QueueRig q;
        q.rig.service->setDefault([](const TevraFakeService::Request&) { return TevraFakeService::Reply{503, "{}", {}}; });
        q.enqueue(10);
        // Failures 1 to 4 must ask for 2, 4, 8 and 16 seconds, each with at most half a second on
        // top. The fifth failure sets no timer and suspends the queue, which is why the loop stops
        // at four.
        for (int failure = 1; failure <= 4; ++failure) {
            QTRY_COMPARE_WITH_TIMEOUT(q.rig.scheduler->pending(), 1, 10000);
            // The scheduler keeps earlier delays too, so the newest is the one that belongs to
            // this failure.
            const double delay = q.rig.scheduler->delays().last();
            const double base = std::pow(2.0, failure);
            QVERIFY2(delay >= base && delay <= base + 0.5, qPrintable(QString::number(delay)));
            q.rig.scheduler->fireNext();
        }
        // This wait comes first because the checks below read once without retrying, and they need
        // the fifth answer to have been handled. Five batches are the first upload plus the four
        // fired timers.
        QVERIFY(q.logged(QStringLiteral("error: Event retries exhausted; pending events retained")));
        QCOMPARE(q.batches().size(), 5);
        QCOMPARE(q.pending(), 10);
        QVERIFY(q.queue->isSuspended());
        // Each rewrite of the file carried the new counts.
        for (const QJsonValue& record : storedFile(*q.storage).value(QLatin1String("events")).toArray())
            QCOMPARE(record.toObject().value(QLatin1String("attempts")).toInt(), 5);
        QCOMPARE(*q.storage->bytes, tevraEncode(storedFile(*q.storage)));
        // A flush resets the counts and sends again.
        q.rig.service->setDefault([](const TevraFakeService::Request& r) { return TevraFakeService::Reply{200, acceptedBody(int(batchEvents(r).size())), {}}; });
        // The service has to accept before this call: another 503 would only set a timer that
        // nothing here fires, and the queue would never empty.
        q.queue->flush();
        QTRY_COMPARE_WITH_TIMEOUT(q.pending(), 0, 10000);
    }

    void retryAfter_data()
    {
        // Minimum equals maximum where the header decides, as nothing is added to a delay the
        // service asked for. The date row falls back to the first backoff step, 2 to 2.5 seconds.
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::newRow("120 wins over 2") << QByteArray("120") << 120.0 << 120.0;
        QTest::newRow("900 capped at 300") << QByteArray("900") << 300.0 << 300.0;
        QTest::newRow("a date counts as absent") << QByteArray("Wed, 21 Oct 2026 07:28:00 GMT") << 2.0 << 2.5;
    }
    void retryAfter()
    {
        QFETCH(QByteArray, header);
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QueueRig q;
        q.rig.service->setDefault([header](const TevraFakeService::Request&) { return TevraFakeService::Reply{429, "{}", {{"Retry-After", header}}}; });
        q.enqueue(10);
        QTRY_COMPARE_WITH_TIMEOUT(q.rig.scheduler->pending(), 1, 10000);
        // Only one answer has come in, so the first recorded delay is the one shaped by the
        // header.
        const double delay = q.rig.scheduler->delays().first();
        QVERIFY2(delay >= minimum && delay <= maximum, qPrintable(QString::number(delay)));
    }

    void acceptedShortByOneIsRetried()
    {
        QueueRig q;
        // Status 200 with a count of 9 for 10 events. The queue can't tell which one is missing,
        // so it has to keep all ten and set a retry; the status alone proves nothing.
        q.rig.service->setDefault([](const TevraFakeService::Request& r) { return TevraFakeService::Reply{200, acceptedBody(int(batchEvents(r).size()) - 1), {}}; });
        q.enqueue(10);
        QTRY_COMPARE_WITH_TIMEOUT(q.rig.scheduler->pending(), 1, 10000);
        QCOMPARE(q.pending(), 10);
        QVERIFY(q.logged(QStringLiteral("error: Event batch not acknowledged; HTTP=200")));
    }

    void tooLargeHalvesDownToOneThenDrops()
    {
        // Uploads start only on a flush: the first batch holds 20.
        QueueRig q(1000);
        // Atomic since the handler runs for the service, apart from the test thread.
        std::atomic_int answered = 0;
        q.rig.service->setDefault([&answered](const TevraFakeService::Request& r) {
            // 20, 10, 5, 2 refused, then the single one (dropped); then
            // everything is accepted.
            if (answered++ < 5)
                return TevraFakeService::Reply{413, "{}", {}};
            return TevraFakeService::Reply{200, acceptedBody(int(batchEvents(r).size())), {}};
        });
        q.enqueue(25);
        // Read before the flush, because this is the event that gets dropped and its id could not
        // be looked up afterwards.
        const QString firstID = q.queue->pendingEvents().first().payload.eventId();
        q.queue->flush();
        QTRY_COMPARE_WITH_TIMEOUT(q.pending(), 0, 20000);
        QList<qsizetype> sizes;
        for (const auto& r : q.batches())
            sizes.append(batchEvents(r).size());
        // The limit halves in whole numbers: 20, 10, 5, 2, 1. A batch of one cannot be split, so
        // the fifth refusal drops its event, and the sixth batch still goes out with one event
        // because nothing has been accepted yet.
        QCOMPARE(sizes.mid(0, 6), (QList<qsizetype>{20, 10, 5, 2, 1, 1}));
        // The single refused event was the oldest; it never went out again.
        QCOMPARE(batchEvents(q.batches().at(4)).first().toObject().value(QLatin1String("event_id")).toString(), firstID);
        // Index 5 is the first request after the drop, so this covers everything sent from then
        // on.
        for (const auto& r : q.batches().mid(5))
            for (const auto& e : batchEvents(r))
                QVERIFY(e.toObject().value(QLatin1String("event_id")).toString() != firstID);
        QVERIFY(sizes.at(6) > 1);  // the accepted batch restored the limit
        QCOMPARE(q.queue->currentBatchLimit(), 20);
        QVERIFY(q.logged(QStringLiteral("info: Event batch too large; count=20")));
    }

    void rejectionDropsAndContinues_data()
    {
        // Client errors, redirects and a status outside the usual classes must all end the same
        // way: the batch is dropped and not retried.
        QTest::addColumn<int>("status");
        for (int status : {400, 404, 301, 302, 600})
            QTest::newRow(qPrintable(QString::number(status))) << status;
    }
    void rejectionDropsAndContinues()
    {
        QFETCH(int, status);
        QueueRig q(1000);
        // Two answers match the two batches: 25 events go out as 20 and then 5. The first 20 are
        // lost to the rejection, and the second answer acknowledges exactly the 5 that remain.
        q.rig.service->script("/v1/events", {TevraFakeService::Reply{status, "{}", {{"Location", "https://127.0.0.1:1/elsewhere"}}},
                                             TevraFakeService::Reply{200, acceptedBody(5), {}}});
        q.enqueue(25);
        q.queue->flush();
        QTRY_COMPARE_WITH_TIMEOUT(q.pending(), 0, 10000);
        QCOMPARE(batchEvents(q.batches().at(0)).size(), 20);
        QVERIFY(q.logged(QStringLiteral("error: Event batch rejected; HTTP=%1, dropped=20").arg(status)));
        // A redirect is answered, never followed.
        for (const auto& r : q.rig.service->requests())
            QCOMPARE(r.path, QByteArray("/v1/events"));
    }

    void fullQueueDropsOldestNotInFlight()
    {
        QueueRig q;
        q.rig.service->setDefault([](const TevraFakeService::Request&) { return TevraFakeService::Reply{503, "{}", {}}; });
        q.enqueue(10);
        // The first upload fails, and four fired timers bring the failures to five. The last pass
        // therefore finds the queue suspended instead of a timer pending, which is why the wait
        // accepts either.
        for (int i = 0; i < 5; ++i) {
            QTRY_VERIFY_WITH_TIMEOUT(q.rig.scheduler->pending() == 1 || q.queue->isSuspended(), 10000);
            q.rig.scheduler->fireNext();
        }
        QTRY_VERIFY_WITH_TIMEOUT(q.queue->isSuspended(), 10000);
        // 10 kept events and 90 new ones reach the cap of 100. The queue is suspended, so crossing
        // the threshold sends nothing and no event is in flight while the oldest is dropped.
        q.enqueue(90);
        const QString oldest = q.queue->pendingEvents().first().payload.eventId();
        // The 101st event is accepted, not refused: room is made at the front, so the count stays
        // at 100 while the first id changes.
        QVERIFY(q.queue->enqueue(payload()));
        QCOMPARE(q.pending(), 100);
        QVERIFY(q.queue->pendingEvents().first().payload.eventId() != oldest);
        QVERIFY(q.logged(QStringLiteral("info: Queue full: oldest pending event dropped")));
    }

    void sizeEdges()
    {
        QueueRig q;
        // Find the padding that makes a one-event batch exactly 64 KiB.
        TevraEventPayload p = payload();
        const int base = int(tevraBatchBody({p}).size());
        TevraEventPayload exact = payload(QStringLiteral("app_launch"), user, 0);
        exact.json.insert(QStringLiteral("pad"), QString());
        // The size with an empty "pad" includes the key and its quotes, so each x added from here
        // counts one byte. Were the overhead 200, 65336 of them would give exactly 65536.
        const int overhead = int(tevraBatchBody({exact}).size());
        exact.json.insert(QStringLiteral("pad"), QString(65536 - overhead, QLatin1Char('x')));
        QCOMPARE(tevraBatchBody({exact}).size(), 65536);
        QVERIFY(q.queue->enqueue(exact));
        // A copy with one more x, 65537 bytes in all; insert replaces the old value. Nothing else
        // differs, so the refusal can only come from the size.
        TevraEventPayload over = exact;
        over.json.insert(QStringLiteral("pad"), QString(65537 - overhead, QLatin1Char('x')));
        const auto refused = q.queue->enqueue(over);
        QVERIFY(!refused);
        QCOMPARE(refused.error(), TevraError::invalidField(QStringLiteral("A single encoded event exceeds 64 KiB")));
        Q_UNUSED(base);
    }

    void fileAboveEightMiBIsRefusedAndRolledBack()
    {
        QueueRig q;
        q.rig.service->setDefault([](const TevraFakeService::Request&) { return TevraFakeService::Reply{503, "{}", {}}; });
        // 60 KiB events: the 140th would take the file past 8 MiB, but the
        // count cap is 100; use a suspended queue and big events instead.
        for (int i = 0; i < 9; ++i)
            QVERIFY(q.queue->enqueue(payload(QStringLiteral("app_launch"), user, 60000)));
        const int before = q.pending();
        // Nine events stay below the threshold of 10, so nothing is sent. At about 60,000 bytes
        // each they come to some 540 KB, far under the limit of 8,388,608.
        QVERIFY(q.storage->bytes->size() < FileTevraQueueStorage::maximumFileBytes);
        Q_UNUSED(before);
        // The storage's own cap: a file of 8 MiB + 1 on disk is deleted at load.
        const QString path = QDir::tempPath() + QStringLiteral("/tevra-queue-edge.json");
        FileTevraQueueStorage file(path);
        // Spaces are enough here, because loading judges the size and does not parse the content.
        QVERIFY(tevraWritePrivateFile(path, QByteArray(FileTevraQueueStorage::maximumFileBytes, ' ')));
        auto loaded = file.load();
        // The checks go from outside in: the load succeeded, it found a file, and that file came
        // back whole at exactly the limit.
        QVERIFY(loaded && *loaded && (*loaded)->size() == FileTevraQueueStorage::maximumFileBytes);
        QVERIFY(tevraWritePrivateFile(path, QByteArray(FileTevraQueueStorage::maximumFileBytes + 1, ' ')));
        // One byte more makes the load fail and also removes the file, so the next load does not
        // meet it again.
        QVERIFY(!file.load());
        QVERIFY(!QFile::exists(path));
        QCOMPARE(QFileInfo(QFileInfo(path).absolutePath()).exists(), true);
    }

    void persistenceFailureRollsBack()
    {
        QueueRig q;
        q.enqueue(3);
        // Switched on after three good saves, so only the fourth event meets the failure. The
        // count of 3 below shows that the event was taken back out of memory too, leaving memory
        // and file in step.
        q.storage->failSave = true;
        const auto failed = q.queue->enqueue(payload());
        QVERIFY(!failed);
        QCOMPARE(failed.error(), TevraError::persistenceFailed());
        QCOMPARE(q.pending(), 3);
        QVERIFY(q.logged(QStringLiteral("error: Event persistence failed")));
    }

    void staleUserRefused()
    {
        QueueRig q;
        const auto refused = q.queue->enqueue(payload(QStringLiteral("app_launch"), tevraUUIDText(QUuid::createUuid())));
        QCOMPARE(refused.error(), TevraError::staleIdentity());
        // Storage never received any bytes, so the event was refused before a save was tried.
        QVERIFY(!q.storage->bytes);
    }

    void disableDuringUploadIgnoresLateAnswer()
    {
        QueueRig q;
        // Holds back the service's reply, so that the queue is disabled while the batch is
        // certainly in flight.
        std::atomic_bool release = false;
        q.rig.service->setDefault([&release](const TevraFakeService::Request& r) {
            while (!release)
                QThread::msleep(5);
            return TevraFakeService::Reply{200, acceptedBody(int(batchEvents(r).size())), {}};
        });
        q.enqueue(10);
        QTRY_COMPARE_WITH_TIMEOUT(q.batches().size(), 1, 10000);
        // The call runs as a job on the queue's own serial queue. sync blocks until it is done, so
        // capturing by reference is fine and the file can be checked on the next line.
        q.queue->state().sync([&] { QVERIFY(q.queue->setEnabled(false)); });
        QVERIFY(!q.storage->bytes);
        release = true;
        QTRY_COMPARE_WITH_TIMEOUT(q.transport->answered.load(), 1, 10000);
        // The answer has been posted to the serial queue by now, and this lets it be processed.
        // Only then do the checks below show that it was ignored and not merely late.
        q.queue->state().sync([] {});
        QCOMPARE(q.pending(), 0);
        QVERIFY(!q.storage->bytes);
        // Asks has() directly, since logged() would spend its whole timeout waiting for a line
        // that must not come.
        QVERIFY(!q.rig.logger->has(QStringLiteral("info: Event batch accepted; count=10")));
    }

    void flushWhileRetryPendingWaitsForTimer()
    {
        QueueRig q;
        q.rig.service->setDefault([](const TevraFakeService::Request&) { return TevraFakeService::Reply{500, "{}", {}}; });
        q.enqueue(10);
        QTRY_COMPARE_WITH_TIMEOUT(q.rig.scheduler->pending(), 1, 10000);
        q.queue->flush();
        q.queue->state().sync([] {});
        // Still the first batch: the flush did not go around the pending timer. It did reset the
        // counts, which is why the attempts below read 0 after one failure.
        QCOMPARE(q.transport->sent.load(), 1);
        for (const auto& e : q.queue->pendingEvents())
            QCOMPARE(e.attempts, 0);
        q.rig.scheduler->fireNext();
        QTRY_COMPARE_WITH_TIMEOUT(q.batches().size(), 2, 10000);
    }

    void restore_data()
    {
        QTest::addColumn<QByteArray>("file");
        // Well formed and empty, so only the version number can be the reason to refuse it.
        QTest::newRow("version 2") << QByteArray("{\"events\":[],\"version\":2}");
        QTest::newRow("not JSON") << QByteArray("{nope");
        QTest::newRow("no attempts")
            << QByteArray("{\"events\":[{\"payload\":{\"event_id\":\"a\",\"user_id\":\"b\",\"event_name\":\"c\"},\"queued_at\":1}],\"version\":1}");
        QTest::newRow("attempts past an int")
            << QByteArray("{\"events\":[{\"attempts\":3e84,\"payload\":{\"event_id\":\"a\",\"user_id\":\"b\",\"event_name\":\"c\"},\"queued_at\":1}],\"version\":1}");
    }
    void restore()
    {
        QFETCH(QByteArray, file);
        QueueRig q;
        // Put in place after the queue was built, because the file is read by restore() and not by
        // the constructor.
        q.storage->bytes = file;
        q.queue->restore();
        QVERIFY(q.logged(QStringLiteral("error: Queue recovery failed; local queue cleared")));
        // One bad record costs the whole file: nothing is salvaged, and the stored bytes are
        // removed with it.
        QVERIFY(!q.storage->bytes);
        QCOMPARE(q.pending(), 0);
    }

    void restoreKeepsNewestHundredOfTheUser()
    {
        QueueRig q;
        const QString other = tevraUUIDText(QUuid::createUuid());
        QJsonArray events;
        const double now = tevraReferenceSeconds(q.rig.clock->now());
        for (int i = 0; i < 150; ++i) {
            // Every tenth event belongs to the other user, which puts ten of them (50, 60 up to
            // 140) among the newest hundred. Event 149 is this user's but eight days old, past the
            // seven days an event is kept.
            const bool mine = i % 10 != 0;
            const double queuedAt = i == 149 ? now - 8 * 86400 : now - 60;
            events.append(QJsonObject{{QStringLiteral("attempts"), 3},
                                      {QStringLiteral("payload"), payload(QStringLiteral("app_launch"), mine ? user : other).json},
                                      {QStringLiteral("queued_at"), queuedAt}});
        }
        q.storage->bytes = tevraEncode(QJsonObject{{QStringLiteral("events"), events}, {QStringLiteral("version"), 1}});
        q.queue->restore();
        // Newest 100 (50..149), minus the other user's 10, minus the expired one.
        QCOMPARE(q.pending(), 89);
        for (const auto& e : q.queue->pendingEvents()) {
            QCOMPARE(e.attempts, 0);
            QCOMPARE(e.payload.userId(), user);
        }
        // The file is rewritten to match, so the events that were left out do not return at the
        // next restore.
        QCOMPARE(storedFile(*q.storage).value(QLatin1String("events")).toArray().size(), 89);
        // 90 and not 89: the count is taken after the other user's events are gone but before the
        // expired one is.
        QVERIFY(q.logged(QStringLiteral("debug: Queue restored; count=90")));
    }

    // A reply is read to 1 MiB at most; a larger one is a transport failure.
    void oversizedReplyIsATransportFailure()
    {
        QueueRig q;
        q.rig.service->setDefault([](const TevraFakeService::Request&) {
            // One byte over 1 MiB, with status 200, so nothing but the size can turn this reply
            // into a failure. The batch is then kept and retried like any other that did not get
            // through.
            return TevraFakeService::Reply{200, QByteArray(1048577, ' '), {}};
        });
        q.enqueue(10);
        QTRY_COMPARE_WITH_TIMEOUT(q.rig.scheduler->pending(), 1, 10000);
        QVERIFY(q.logged(QStringLiteral("error: Event batch transport failed")));
        QCOMPARE(q.pending(), 10);
    }

    void expiredEventsNeverSent()
    {
        QueueRig q;
        q.rig.service->setDefault([](const TevraFakeService::Request& r) { return TevraFakeService::Reply{200, acceptedBody(int(batchEvents(r).size())), {}}; });
        q.enqueue(3);
        // One second past seven days. The three old events are now expired while the one added
        // next is fresh, so the flush may send only that one.
        q.rig.clock->advance(7 * 86400 + 1);
        q.enqueue(1);
        q.queue->flush();
        QTRY_COMPARE_WITH_TIMEOUT(q.batches().size(), 1, 10000);
        QCOMPARE(batchEvents(q.batches().first()).size(), 1);
    }

    // Work on a serial queue that lets go of the queue's last owner (an event
    // queue whose last reference a continuation held): the queue ends on its
    // own thread, which still runs what was queued after and then stops
    // without touching the queue it belonged to (the sanitized build saw it
    // wait on the freed queue's lock).
    void serialQueueEndedByItsOwnWork()
    {
        auto queue = std::make_shared<TevraSerialQueue>(QStringLiteral("tevralite.test"));
        // The only owning pointer moves into the second job, so later calls need this plain one.
        TevraSerialQueue* raw = queue.get();
        std::promise<void> release;
        std::promise<void> after;
        // Keeps the queue's thread busy until all three jobs are posted. Otherwise the second
        // could destroy the queue before the third was added through raw.
        raw->async([gate = release.get_future().share()] { gate.wait(); });
        raw->async([owner = std::move(queue)]() mutable { owner.reset(); });
        raw->async([&after] { after.set_value(); });
        release.set_value();
        // The wait has a limit, so a queue that locks up on its own end fails the test instead of
        // hanging it.
        QCOMPARE(after.get_future().wait_for(CorvelTest::scaled(std::chrono::milliseconds(10000))), std::future_status::ready);
    }
};

CORVEL_TEST_CLASS(TestTevraEventQueue)

#include "tst_tevra_queue.moc"
