#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

// The Python side's end of a piped run's two output pipes: the framed pipe
// behind sys.stdout and sys.stderr, and the raw pipe that their fileno()
// hands to subprocesses and C extensions. It owns its own (duplicated,
// close-on-exec) descriptors.
//
// Frames are gathered and written together: when 32 KiB are waiting, on
// flush(), on fileno() (before a child writes to the raw pipe), on close,
// and otherwise by the sink's own thread 2 ms after the first waiting frame.
// A script printing line by line costs one pipe write per batch, not two
// per print, and its output is still on screen within a few milliseconds.
//
// Two locks. The batch lock guards only the waiting frames and is never held
// over a pipe write, so the Python writer may take it while it holds the
// interpreter lock (`queueFrame`). The write lock is held over every pipe
// write, the redirection to /dev/null on a force stop and the final close:
// batches reach the pipe in the order they were made, a frame is written in
// one piece, and no write can reach a descriptor number after it was closed
// and possibly reused. Order: the write lock before the batch lock.
class CorvelRunOutputSink {
public:
    // Texts this long or longer are not queued: they go to the pipe straight
    // after what waits (`writeFrames`).
    static constexpr std::size_t batchSize = 32 * 1024;
    // Once a batch holds this many frames, writes to standard output join
    // its last frame when that is standard output too (`appendFrame`).
    static constexpr int joinFramesAfter = 16;

    CorvelRunOutputSink(int framedDescriptor, int rawDescriptor);
    ~CorvelRunOutputSink();
    CorvelRunOutputSink(const CorvelRunOutputSink&) = delete;
    CorvelRunOutputSink& operator=(const CorvelRunOutputSink&) = delete;

    // Adds the frame of a text shorter than `batchSize` to the waiting batch
    // without touching the pipe, so it never blocks for long. `full` tells
    // that the batch is due now: the caller then calls flush(), without the
    // interpreter lock. False once the sink is closed (the text is dropped).
    bool queueFrame(bool isStderr, const char* data, std::size_t size, bool& full);
    // Writes `size` bytes of UTF-8 as frames on the framed pipe: one frame,
    // or several when the text is longer than a frame may be (split between
    // characters). Blocks while the pipe is full. False once the sink is
    // closed or the pipe is gone.
    bool writeFrames(bool isStderr, const char* data, std::size_t size);
    // Writes the waiting frames now.
    bool flush();
    // The raw pipe's descriptor, after the waiting frames are written; -1
    // once closed.
    int fileno();
    // Drops the waiting frames and points both descriptors at /dev/null:
    // what the run still writes is discarded, and the application's end of
    // the pipes sees their end.
    void detach();
    // Writes the waiting frames and closes both descriptors; later writes
    // are dropped.
    void close();

private:
    using Clock = std::chrono::steady_clock;

    // With the batch lock held: appends one frame to the batch.
    void appendFrame(bool isStderr, const char* data, std::size_t size);
    // With the write lock held: writes the waiting batch (only when it is
    // still batch `onlyBatch`, when given).
    bool writeBatch(std::uint64_t onlyBatch = 0);
    void flushLater();

    // The write lock: the descriptors and `m_outgoing`.
    std::mutex m_writeLock;
    int m_framed = -1;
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
    // Counts the batches taken to the pipe; 0 is never a batch's number.
    std::uint64_t m_batch = 1;
    Clock::time_point m_batchStarted;
    bool m_accepting = true;
    bool m_closed = false;
    bool m_flusherIdle = false;
    std::thread m_flusher;
};
