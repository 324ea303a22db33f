#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

// The Python side's end of a piped run's output: the frames of sys.stdout
// and sys.stderr, handed to the run's reader inside the process, and the raw
// pipe that their fileno() hands to subprocesses and C extensions (its own
// duplicated, close-on-exec descriptor).
//
// The frames go into a ring of `queueLimit` bytes that the run's reader
// takes from (`take`). A write whose frame fits is a copy and a store, with
// no lock and no system call: the reader sees it at once, so flush() has
// nothing left to hand over. A writer finding the ring full waits until the
// reader has taken enough, so a script printing faster than the application
// reads waits in its writes. The reader learns of new frames through
// `readyDescriptor()`, which it polls beside its pipes; writers signal it
// only once the reader has said it is about to wait (`prepareToWait`), so a
// script printing without pause costs no system call per write, and when a
// writer finds the ring full (the reader then takes at once).
//
// One writer at a time: `write` runs under the interpreter lock, which
// keeps every thread's writes apart. A write that must wait for room gives
// that lock up (`writeWaiting`): until it is done, every other write waits
// its turn behind it, so the frames of one text stay together and writes
// keep their order. detach(), close() and the reader's calls may come from
// any thread.
class CorvelRunOutputSink {
public:
    // The most bytes written and not yet taken before writers wait.
    static constexpr std::size_t queueLimit = 1024 * 1024;

    explicit CorvelRunOutputSink(int rawDescriptor);
    ~CorvelRunOutputSink();
    CorvelRunOutputSink(const CorvelRunOutputSink&) = delete;
    CorvelRunOutputSink& operator=(const CorvelRunOutputSink&) = delete;

    enum class Written {
        done,
        // The sink is closed or detached: the text is dropped.
        dropped,
        // There is no room for it now, or another write waits: the caller
        // gives the interpreter lock up and calls writeWaiting() with the
        // same text.
        mustWait,
    };
    // Writes `size` bytes of UTF-8 as frames (several when the text is
    // longer than a frame may be, split between characters) if they fit
    // now; never blocks.
    Written write(bool isStderr, const char* data, std::size_t size);
    // After `write` said `mustWait`: writes the text, waiting for room as
    // often as needed. False once the sink is closed or detached.
    bool writeWaiting(bool isStderr, const char* data, std::size_t size);
    // `write`, then `writeWaiting` when it must: for a caller that holds no
    // interpreter lock.
    bool writeFrames(bool isStderr, const char* data, std::size_t size);
    // True while writes are taken. Whatever was written is the reader's
    // already.
    bool flush();
    // The raw pipe's descriptor; -1 once closed. Frames written before are
    // taken before what the raw pipe brings after them.
    int fileno();
    // Drops the frames not yet taken; what the run still writes is dropped
    // (the raw pipe now leads to /dev/null), and no writer waits any more.
    void detach();
    // Closes the raw pipe; later writes are dropped, and a writer waiting
    // for room gives up. The reader then takes the rest and sees the end.
    void close();

    // The reader's side (one reader). Readable once writers were asked to
    // signal and frames came, and once the sink is closed.
    int readyDescriptor() const { return m_ready; }
    // Hands `use` the frames' bytes written since the last take, oldest
    // first, in pieces of at most 64 KiB (split where the ring wraps too),
    // freeing each piece's room once `use` returns. After a detach they are
    // dropped without a call. True once the sink is closed and everything
    // was taken: the end of the output.
    bool take(const std::function<void(std::string_view)>& use);
    // Before the reader waits on `readyDescriptor()`: asks writers to signal
    // it. False when frames came meanwhile (take them instead of waiting).
    bool prepareToWait();

private:
    // Copies `size` bytes at the ring's end without publishing them.
    void copyIn(std::uint64_t at, const char* data, std::size_t size);
    // Asks for the free ring ahead of `end` to be made this thread's to write.
    void claimAhead(std::uint64_t end);
    // Publishes the bytes up to `tail` and signals a waiting reader.
    void publish(std::uint64_t tail);
    // With the write lock held: writes one frame, waiting for room.
    bool writeFrameWaiting(bool isStderr, const char* data, std::size_t size);
    // Waits until `bytes` fit; false once closed or detached.
    bool waitForRoom(std::size_t bytes);
    bool accepting() const;
    void signalReader();

    std::unique_ptr<char[]> m_ring;
    // Bytes ever written and ever taken; the ring holds those between.
    std::atomic<std::uint64_t> m_tail{0};
    std::atomic<std::uint64_t> m_head{0};
    // The writer's last look at `m_head`: looked at again only when the
    // ring seems full.
    std::uint64_t m_headSeen = 0;
    // How far ahead of the ring's end writes have asked for its room (claimAhead).
    std::uint64_t m_claimed = 0;
    // Writes that wait, or wait to be written behind one that does.
    std::atomic<int> m_waitingWrites{0};
    std::atomic<bool> m_readerWaiting{true};
    // Writes order their tail and their look at `m_readerWaiting` with a
    // compiler barrier only: the reader's membarrier orders them.
    const bool m_lightWrites;
    std::atomic<bool> m_closed{false};
    std::atomic<bool> m_discarding{false};
    int m_ready = -1;

    // Held by a write that waits for room, and over fileno, detach and close.
    std::mutex m_writeLock;
    int m_raw = -1;

    // A writer's wait for room.
    std::mutex m_roomLock;
    std::condition_variable m_roomMade;
    std::atomic<bool> m_writerWaiting{false};
};
