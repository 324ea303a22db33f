#include "CorvelRunOutputSink.h"

#include "CorvelEmbeddedOutputStream.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Frames waiting beyond this are written at once.
constexpr std::size_t kBatchSize = 32 * 1024;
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
        m_wake.wait(locker, [this] { return m_closed || !m_pending.empty(); });
        if (m_closed) {
            break;
        }
        // More frames may join the first one meanwhile; a full batch or a
        // flush writes them sooner.
        m_wake.wait_for(locker, kBatchDelay, [this] { return m_closed || m_pending.empty(); });
        writePending();
    }
}

bool CorvelRunOutputSink::writePending()
{
    if (m_pending.empty()) {
        return m_framed >= 0;
    }
    const bool written = m_framed >= 0 && writeAll(m_framed, m_pending.data(), m_pending.size(), nullptr, 0);
    m_pending.clear();
    if (m_pending.capacity() > 4 * kBatchSize) {
        m_pending.shrink_to_fit();
    }
    return written;
}

bool CorvelRunOutputSink::writeFrames(bool isStderr, const char* data, std::size_t size)
{
    std::lock_guard locker(m_lock);
    if (m_framed < 0) {
        return false;
    }
    const bool wasEmpty = m_pending.empty();
    std::size_t done = 0;
    do {
        const std::size_t length =
            characterBoundary(data + done, size - done, std::size_t(CorvelEmbeddedOutputStream::maximumPayloadLength));
        const QByteArray header = CorvelEmbeddedOutputStream::frameHeader(isStderr, length);
        if (length >= kBatchSize) {
            // A long text goes straight to the pipe, after what waits.
            if (!writePending() || !writeAll(m_framed, header.constData(), std::size_t(header.size()), data + done, length)) {
                return false;
            }
        } else {
            m_pending.append(header.constData(), std::size_t(header.size()));
            m_pending.append(data + done, length);
        }
        done += length;
    } while (done < size);
    if (m_pending.size() >= kBatchSize) {
        return writePending();
    }
    if (wasEmpty && !m_pending.empty()) {
        m_wake.notify_one();
    }
    return true;
}

bool CorvelRunOutputSink::flush()
{
    std::lock_guard locker(m_lock);
    return writePending();
}

int CorvelRunOutputSink::fileno()
{
    std::lock_guard locker(m_lock);
    // What was printed before a child writes to the raw pipe goes first.
    writePending();
    return m_raw;
}

void CorvelRunOutputSink::detach()
{
    std::lock_guard locker(m_lock);
    m_pending.clear();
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
        std::lock_guard locker(m_lock);
        writePending();
        closeDescriptor(m_framed);
        closeDescriptor(m_raw);
        m_closed = true;
    }
    m_wake.notify_all();
    if (m_flusher.joinable() && m_flusher.get_id() != std::this_thread::get_id()) {
        m_flusher.join();
    }
}
