#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The Python side's end of a piped run's output: the frames of sys.stdout
// and sys.stderr, handed to the run's reader inside the process, and the raw
// pipe that their fileno() hands to subprocesses and C extensions (its own
// duplicated, close-on-exec descriptor).
//
// Frames are gathered into batches: a batch is handed over when 32 KiB are
// waiting, on flush(), on fileno() (before a child writes to the raw pipe),
// on close, and otherwise by the sink's own thread 2 ms after its first
// frame. A script printing line by line costs one handover per batch, and
// its output is still on screen within a few milliseconds. Handed-over
// batches wait for the reader (`takeBatches`) in a queue of at most 1 MiB;
// a writer finding it full waits until the reader has taken them, so a
// script printing faster than the application reads waits in its writes.
// The reader learns of new batches through `readyDescriptor()`, which it
// polls beside its pipes.
//
// Three locks. The batch lock guards only the waiting frames and is never
// held while waiting for the reader, so the Python writer may take it while
// it holds the interpreter lock (`queueFrame`). The write lock is held over
// every handover, the detach and the close: batches reach the reader in the
// order they were made, and the frames of one long text stay together. The
// queue lock guards the handed-over batches. Order: the write lock, the
// batch lock, the queue lock.
class CorvelRunOutputSink {
public:
    // Texts this long or longer are not queued: they are handed over straight
    // after what waits (`writeFrames`).
    static constexpr std::size_t batchSize = 32 * 1024;
    // Once a batch holds this many frames, writes to standard output join
    // its last frame when that is standard output too (`appendFrame`).
    static constexpr int joinFramesAfter = 16;
    // The most bytes handed over and not yet taken before writers wait.
    static constexpr std::size_t queueLimit = 1024 * 1024;

    explicit CorvelRunOutputSink(int rawDescriptor);
    ~CorvelRunOutputSink();
    CorvelRunOutputSink(const CorvelRunOutputSink&) = delete;
    CorvelRunOutputSink& operator=(const CorvelRunOutputSink&) = delete;

    // Adds the frame of a text shorter than `batchSize` to the waiting batch,
    // so it never blocks for long. `full` tells that the batch is due now:
    // the caller then calls flush(), without the interpreter lock. False
    // once the sink is closed (the text is dropped).
    bool queueFrame(bool isStderr, const char* data, std::size_t size, bool& full);
    // Hands `size` bytes of UTF-8 over as frames: one frame, or several when
    // the text is longer than a frame may be (split between characters).
    // Blocks while the queue is full. False once the sink is closed.
    bool writeFrames(bool isStderr, const char* data, std::size_t size);
    // Hands the waiting frames over now.
    bool flush();
    // The raw pipe's descriptor, after the waiting frames are handed over;
    // -1 once closed.
    int fileno();
    // Drops the waiting frames and those not yet taken; what the run still
    // writes is dropped (the raw pipe now leads to /dev/null), and no writer
    // waits any more.
    void detach();
    // Hands the waiting frames over and closes the raw pipe; later writes
    // are dropped. The reader then takes the rest and sees the end.
    void close();

    // The reader's side. Readable while batches wait or once the sink is
    // closed.
    int readyDescriptor() const { return m_ready; }
    // Appends the batches handed over so far to `batches`, oldest first,
    // and takes back the buffers of `spent` for later batches. True once the
    // sink is closed and every batch was taken: the end of the output.
    bool takeBatches(std::vector<std::string>& batches, std::vector<std::string>& spent);

private:
    using Clock = std::chrono::steady_clock;

    // With the batch lock held: appends one frame to the batch.
    void appendFrame(bool isStderr, const char* data, std::size_t size);
    // With the write lock held: hands the waiting batch over (only when it
    // is still batch `onlyBatch`, when given).
    bool writeBatch(std::uint64_t onlyBatch = 0);
    // With the write lock held: puts `batch` in the queue, first waiting for
    // room when `wait`. False once detached (the batch is dropped).
    bool handOver(std::string& batch, bool wait);
    void signalReader();
    void flushLater();

    // The write lock: the raw descriptor and `m_outgoing`.
    std::mutex m_writeLock;
    int m_raw = -1;
    std::string m_outgoing;

    // The batch lock: the waiting frames and the flusher's state.
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::string m_pending;
    // The frames of the waiting batch, and where its last one's header is.
    int m_batchFrames = 0;
    std::size_t m_lastFrameHeader = 0;
    std::size_t m_lastFrameSize = 0;
    bool m_lastFrameIsStdout = false;
    // Counts the batches handed over; 0 is never a batch's number.
    std::uint64_t m_batch = 1;
    Clock::time_point m_batchStarted;
    bool m_accepting = true;
    bool m_closed = false;
    bool m_flusherIdle = false;
    std::thread m_flusher;

    // The queue lock: the batches handed over and not yet taken.
    std::mutex m_queueLock;
    std::condition_variable m_roomMade;
    std::deque<std::string> m_queue;
    std::vector<std::string> m_spare;
    std::size_t m_queued = 0;
    bool m_ended = false;
    bool m_discarding = false;
    int m_ready = -1;
};
