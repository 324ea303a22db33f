#include "CorvelRunOutputSink.h"

#include "CorvelEmbeddedOutputStream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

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
}

CorvelRunOutputSink::~CorvelRunOutputSink()
{
    close();
}

bool CorvelRunOutputSink::writeFrames(bool isStderr, const char* data, std::size_t size)
{
    std::lock_guard locker(m_lock);
    if (m_framed < 0) {
        return false;
    }
    std::size_t done = 0;
    do {
        const std::size_t length =
            characterBoundary(data + done, size - done, std::size_t(CorvelEmbeddedOutputStream::maximumPayloadLength));
        const QByteArray header = CorvelEmbeddedOutputStream::frameHeader(isStderr, length);
        if (!writeAll(m_framed, header.constData(), std::size_t(header.size()), data + done, length)) {
            return false;
        }
        done += length;
    } while (done < size);
    return true;
}

int CorvelRunOutputSink::fileno() const
{
    std::lock_guard locker(m_lock);
    return m_raw;
}

void CorvelRunOutputSink::detach()
{
    std::lock_guard locker(m_lock);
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
    std::lock_guard locker(m_lock);
    closeDescriptor(m_framed);
    closeDescriptor(m_raw);
}
