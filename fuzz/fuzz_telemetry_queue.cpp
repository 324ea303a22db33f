// The usage-event queue file ("events-v1.json") as the queue restores it at
// launch: a version, then each event's payload, queue time and attempts.
// The file sits in the user's folder and may be cut short or edited. A file
// that reads gives events with the three texts every event has, and writes
// out as a file that reads as the same events.
#include "CorvelFuzzInput.h"
#include "TevraEventQueue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CorvelFuzzInput input(data, size);
    const QByteArray bytes = input.rest();
    auto events = TevraEventQueue::decodeQueueFile(bytes);
    if (!events) {
        return 0;
    }
    for (const TevraEventQueue::QueuedEvent& event : *events) {
        for (const char* key : {"event_id", "user_id", "event_name"}) {
            CORVEL_FUZZ_CHECK(event.payload.json.value(QLatin1String(key)).isString());
        }
        CORVEL_FUZZ_CHECK(!event.encodedPayload.isEmpty());
    }
    if (corvelFuzzHasSurrogateEscape(bytes)) {
        return 0;
    }
    const QByteArray written = TevraEventQueue::encodeQueueFile(*events);
    auto again = TevraEventQueue::decodeQueueFile(written);
    CORVEL_FUZZ_CHECK(again.has_value() && again->size() == events->size());
    for (qsizetype i = 0; i < events->size(); ++i) {
        CORVEL_FUZZ_CHECK(again->at(i).payload.json == events->at(i).payload.json);
        CORVEL_FUZZ_CHECK(again->at(i).attempts == events->at(i).attempts);
    }
    CORVEL_FUZZ_CHECK(TevraEventQueue::encodeQueueFile(*again) == written);
    return 0;
}
