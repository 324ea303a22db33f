#pragma once

#include <cstddef>
#include <mutex>

// The Python side's end of a piped run's two output pipes: the framed pipe
// behind sys.stdout and sys.stderr, and the raw pipe that their fileno()
// hands to subprocesses and C extensions. It owns its own (duplicated,
// close-on-exec) descriptors. Every write, the redirection to /dev/null on a
// force stop and the final close take one lock, so a frame is written in one
// piece and no write can reach a descriptor number after it was closed and
// possibly reused.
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
    // The raw pipe's descriptor; -1 once closed.
    int fileno() const;
    // Points both descriptors at /dev/null: what the run still writes is
    // discarded, and the application's end of the pipes sees their end.
    void detach();
    // Closes both descriptors; later writes are dropped.
    void close();

private:
    mutable std::mutex m_lock;
    int m_framed = -1;
    int m_raw = -1;
};
