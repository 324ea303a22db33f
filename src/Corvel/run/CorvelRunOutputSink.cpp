#include "CorvelRunOutputSink.h"

#include "CorvelEmbeddedOutputStream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// The longest a waiting frame waits for more.
constexpr std::chrono::milliseconds kBatchDelay(2);

// Writes every byte of the two buffers, continuing after partial writes.
bool writeAll(int fd, const char* head, std::size_t headSize, const char* body, std::size_t bodySize)
{
    iovec parts[2] = {{const_cast<char*>(head), headSize}, {const_cast<char*>(body), bodySize}};
    int first = 0;
    while (first < 2) {
        const ssize_t written = ::writev(fd, parts + first, 2 - first);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        std::size_t left = std::size_t(written);
        while (first < 2 && left >= parts[first].iov_len) {
            left -= parts[first].iov_len;
            ++first;
        }
        if (first < 2) {
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
            parts[first].iov_len -= left;
        }
    }
    return true;
}

bool isContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The length of the largest prefix of `data` no longer than `limit` that ends
// between two UTF-8 characters (bytes that are not UTF-8 are cut at `limit`).
std::size_t characterBoundary(const char* data, std::size_t size, std::size_t limit)
{
    if (size <= limit) {
        return size;
    }
    std::size_t cut = limit;
    for (int step = 0; step < 3 && cut > 0 && isContinuationByte(data[cut]); ++step) {
        --cut;
    }
    return cut == 0 || isContinuationByte(data[cut]) ? limit : cut;
}

void closeDescriptor(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

CorvelRunOutputSink::CorvelRunOutputSink(int framedDescriptor, int rawDescriptor)
    : m_framed(framedDescriptor), m_raw(rawDescriptor)
{
    // A batch is written once it passes batchSize: with its last frame it
    // stays below twice that, and the two buffers change places per batch.
    m_pending.reserve(2 * batchSize);
    m_outgoing.reserve(2 * batchSize);
    m_flusher = std::thread([this] { flushLater(); });
}

CorvelRunOutputSink::~CorvelRunOutputSink()
{
    close();
}

void CorvelRunOutputSink::flushLater()
{
    std::unique_lock locker(m_lock);
    while (!m_closed) {
        if (m_pending.empty()) {
            m_flusherIdle = true;
            m_wake.wait(locker, [this] { return m_closed || !m_pending.empty(); });
            m_flusherIdle = false;
            continue;
        }
        // More frames may join the first one meanwhile; a full batch or a
        // flush writes them sooner, and then this batch is no longer due.
        const std::uint64_t batch = m_batch;
        m_wake.wait_until(locker, m_batchStarted + kBatchDelay, [&] { return m_closed || m_batch != batch; });
        if (m_closed || m_batch != batch) {
            continue;
        }
        locker.unlock();
        {
            std::lock_guard writing(m_writeLock);
            writeBatch(batch);
        }
        locker.lock();
    }
}

void CorvelRunOutputSink::appendFrame(bool isStderr, const char* data, std::size_t size)
{
    // A script printing without pause: standard output joins the batch's
    // last frame, when that is standard output too, instead of adding a
    // header of its own (a print is two writes). The reader would hand those
    // writes over as one piece anyway; a few writes at a time keep their
    // frames. Standard error keeps every write's frame, since an input
    // prompt's marker is recognised only within one write.
    if (!isStderr && m_batchFrames >= joinFramesAfter && m_lastFrameIsStdout &&
        m_lastFrameSize + size <= CorvelEmbeddedOutputStream::maximumPayloadLength) {
        m_lastFrameSize += size;
        CorvelEmbeddedOutputStream::writeFrameHeader(m_pending.data() + m_lastFrameHeader, false, m_lastFrameSize);
        m_pending.append(data, size);
        return;
    }
    char header[CorvelEmbeddedOutputStream::headerSize];
    CorvelEmbeddedOutputStream::writeFrameHeader(header, isStderr, size);
    m_lastFrameHeader = m_pending.size();
    m_lastFrameSize = size;
    m_lastFrameIsStdout = !isStderr;
    ++m_batchFrames;
    m_pending.append(header, sizeof header);
    m_pending.append(data, size);
}

bool CorvelRunOutputSink::writeBatch(std::uint64_t onlyBatch)
{
    {
        std::lock_guard locker(m_lock);
        if (onlyBatch != 0 && onlyBatch != m_batch) {
            return true;  // written meanwhile
        }
        if (m_pending.empty()) {
            return m_framed >= 0;
        }
        m_outgoing.swap(m_pending);
        m_batchFrames = 0;
        ++m_batch;
    }
    const bool written = m_framed >= 0 && writeAll(m_framed, m_outgoing.data(), m_outgoing.size(), nullptr, 0);
    m_outgoing.clear();
    return written;
}

bool CorvelRunOutputSink::queueFrame(bool isStderr, const char* data, std::size_t size, bool& full)
{
    std::lock_guard locker(m_lock);
    if (!m_accepting) {
        return false;
    }
    const bool wasEmpty = m_pending.empty();
    appendFrame(isStderr, data, size);
    if (wasEmpty) {
        m_batchStarted = Clock::now();
        if (m_flusherIdle) {
            m_wake.notify_one();
        }
    }
    full = m_pending.size() >= batchSize;
    return true;
}

bool CorvelRunOutputSink::writeFrames(bool isStderr, const char* data, std::size_t size)
{
    if (size < batchSize) {
        bool full = false;
        if (!queueFrame(isStderr, data, size, full)) {
            return false;
        }
        return !full || flush();
    }
    // A long text goes straight to the pipe, after what waits.
    std::lock_guard writing(m_writeLock);
    {
        std::lock_guard locker(m_lock);
        if (!m_accepting) {
            return false;
        }
    }
    if (!writeBatch()) {
        return false;
    }
    std::size_t done = 0;
    while (done < size) {
        const std::size_t length =
            characterBoundary(data + done, size - done, std::size_t(CorvelEmbeddedOutputStream::maximumPayloadLength));
        char header[CorvelEmbeddedOutputStream::headerSize];
        CorvelEmbeddedOutputStream::writeFrameHeader(header, isStderr, length);
        if (m_framed < 0 || !writeAll(m_framed, header, sizeof header, data + done, length)) {
            return false;
        }
        done += length;
    }
    return true;
}

bool CorvelRunOutputSink::flush()
{
    std::lock_guard writing(m_writeLock);
    return writeBatch();
}

int CorvelRunOutputSink::fileno()
{
    std::lock_guard writing(m_writeLock);
    // What was printed before a child writes to the raw pipe goes first.
    writeBatch();
    return m_raw;
}

void CorvelRunOutputSink::detach()
{
    std::lock_guard writing(m_writeLock);
    {
        std::lock_guard locker(m_lock);
        m_pending.clear();
        m_batchFrames = 0;
    }
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) {
        return;
    }
    for (int fd : {m_framed, m_raw}) {
        if (fd >= 0) {
            ::dup3(null, fd, O_CLOEXEC);
        }
    }
    ::close(null);
}

void CorvelRunOutputSink::close()
{
    {
        std::lock_guard writing(m_writeLock);
        {
            std::lock_guard locker(m_lock);
            m_accepting = false;
        }
        writeBatch();
        closeDescriptor(m_framed);
        closeDescriptor(m_raw);
        std::lock_guard locker(m_lock);
        m_closed = true;
    }
    m_wake.notify_all();
    if (m_flusher.joinable() && m_flusher.get_id() != std::this_thread::get_id()) {
        m_flusher.join();
    }
}
