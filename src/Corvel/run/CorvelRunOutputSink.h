#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

// The Python side's end of a piped run's two output pipes: the framed pipe
// behind sys.stdout and sys.stderr, and the raw pipe that their fileno()
// hands to subprocesses and C extensions. It owns its own (duplicated,
// close-on-exec) descriptors. Every write, the redirection to /dev/null on a
// force stop and the final close take one lock, so a frame is written in one
// piece and no write can reach a descriptor number after it was closed and
// possibly reused.
//
// Frames are gathered and written together: when 32 KiB are waiting, on
// flush(), on fileno() (before a child writes to the raw pipe), on close,
// and otherwise by the sink's own thread 2 ms after the first waiting frame.
// A script printing line by line costs one pipe write per batch, not two
// per print, and its output is still on screen within a few milliseconds.
class CorvelRunOutputSink {
public:
    CorvelRunOutputSink(int framedDescriptor, int rawDescriptor);
    ~CorvelRunOutputSink();
    CorvelRunOutputSink(const CorvelRunOutputSink&) = delete;
    CorvelRunOutputSink& operator=(const CorvelRunOutputSink&) = delete;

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
    bool writePending();
    void flushLater();

    std::mutex m_lock;
    std::condition_variable m_wake;
    int m_framed = -1;
    int m_raw = -1;
    std::string m_pending;
    bool m_closed = false;
    std::thread m_flusher;
};
