#include "CorvelRunOutputSink.h"

#include "CorvelEmbeddedOutputStream.h"

#include <algorithm>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif
#include <fcntl.h>
#include <linux/membarrier.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr std::size_t kHeaderSize = std::size_t(CorvelEmbeddedOutputStream::headerSize);
constexpr std::size_t kLongestPayload = std::size_t(CorvelEmbeddedOutputStream::maximumPayloadLength);
// A write waiting for room puts its text in as room is made, in pieces of
// at most this much: the reader's decoder joins a frame's pieces.
constexpr std::size_t kWaitingPiece = 64 * 1024;
static_assert((CorvelRunOutputSink::queueLimit & (CorvelRunOutputSink::queueLimit - 1)) == 0,
              "the ring's offsets are masks");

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

// Whether the reader can make every thread of the process pass a full
// memory barrier (membarrier): the writers then need none of their own on
// each write, only the reader on its way to wait.
bool heavyBarrierAvailable()
{
    static const bool available = ::syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
    return available;
}

// The most a reader's take hands over at once, and frees after.
constexpr std::uint64_t kTakePiece = 64 * 1024;
// The ring's room a write asks for ahead of itself (claimAhead).
constexpr std::uint64_t kClaimAhead = 2 * 1024;
constexpr std::uint64_t kCacheLine = 64;

#if defined(__x86_64__) || defined(__i386__)
// Whether the processor has the prefetch for writing (most x86-64 ones do;
// on one without it the instruction faults).
bool writePrefetchAvailable()
{
    static const bool available = [] {
        unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
        return __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) && (ecx & bit_PRFCHW) != 0;
    }();
    return available;
}

// Written out: the compiler's builtin gives a read prefetch, or none, for a
// target built without it.
inline void prefetchForWriting(const char* line)
{
    asm volatile("prefetchw %0" : : "m"(*line));
}
#else
bool writePrefetchAvailable()
{
    return false;
}

void prefetchForWriting(const char*) {}
#endif

void closeDescriptor(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

CorvelRunOutputSink::CorvelRunOutputSink(int rawDescriptor)
    : m_ring(new char[queueLimit])
    , m_lightWrites(heavyBarrierAvailable())
    , m_ready(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , m_raw(rawDescriptor)
{
}

CorvelRunOutputSink::~CorvelRunOutputSink()
{
    close();
    closeDescriptor(m_ready);
}

bool CorvelRunOutputSink::accepting() const
{
    return !m_closed.load(std::memory_order_acquire) && !m_discarding.load(std::memory_order_acquire);
}

void CorvelRunOutputSink::signalReader()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(m_ready, &one, sizeof one);
}

void CorvelRunOutputSink::copyIn(std::uint64_t at, const char* data, std::size_t size)
{
    const std::size_t offset = std::size_t(at & (queueLimit - 1));
    const std::size_t first = std::min(size, queueLimit - offset);
    std::memcpy(m_ring.get() + offset, data, first);
    std::memcpy(m_ring.get(), data + first, size - first);
}

void CorvelRunOutputSink::claimAhead(std::uint64_t end)
{
    // The reader reads every line of the ring on another core, so the ring
    // comes back to a write held in the reader's cache: each line the write
    // reaches waits for the reader's copy to be given up (about half the time
    // of a script that prints without pause). Asked for ahead, the lines are
    // this core's before the write gets there. Only room the reader is done
    // with (as far as this writer last saw).
    if (!writePrefetchAvailable())
        return;
    const std::uint64_t until = end + kClaimAhead;
    if (until - m_headSeen > queueLimit)
        return;
    for (std::uint64_t line = std::max(m_claimed, end & ~(kCacheLine - 1)); line < until; line += kCacheLine)
        prefetchForWriting(m_ring.get() + std::size_t(line & (queueLimit - 1)));
    m_claimed = std::max(m_claimed, until);
}

void CorvelRunOutputSink::publish(std::uint64_t tail)
{
    // The reader stores that it waits, then looks at the tail; this write
    // stores the tail, then looks whether it waits. With a full barrier
    // between the two steps of each side, one side sees the other: no signal
    // is lost, so an idle reader need not wake to look. The reader's
    // membarrier stands for this side's barrier when there is one.
    m_tail.store(tail, std::memory_order_release);
    if (m_lightWrites) {
        std::atomic_signal_fence(std::memory_order_seq_cst);
    } else {
        std::atomic_thread_fence(std::memory_order_seq_cst);
    }
    // The reader said it waits: one signal, then no more until it says so again.
    if (m_readerWaiting.load(std::memory_order_relaxed) && m_readerWaiting.exchange(false)) {
        signalReader();
    }
}

CorvelRunOutputSink::Written CorvelRunOutputSink::write(bool isStderr, const char* data, std::size_t size)
{
    if (!accepting()) {
        return Written::dropped;
    }
    const std::uint64_t tail = m_tail.load(std::memory_order_relaxed);
    const std::size_t frame = kHeaderSize + size;
    const auto fits = [&] { return tail + frame - m_headSeen <= queueLimit; };
    // Behind a write that waits, or a text that does not fit now: the
    // caller gives the interpreter lock up and waits its turn.
    bool mustWait = m_waitingWrites.load(std::memory_order_acquire) != 0 || size > kLongestPayload;
    if (!mustWait && !fits()) {
        m_headSeen = m_head.load(std::memory_order_acquire);
        mustWait = !fits();
    }
    if (mustWait) {
        m_waitingWrites.fetch_add(1, std::memory_order_relaxed);
        return Written::mustWait;
    }
    char header[kHeaderSize];
    CorvelEmbeddedOutputStream::writeFrameHeader(header, isStderr, size);
    claimAhead(tail + frame);
    copyIn(tail, header, kHeaderSize);
    copyIn(tail + kHeaderSize, data, size);
    publish(tail + frame);
    return Written::done;
}

bool CorvelRunOutputSink::waitForRoom(std::size_t bytes)
{
    const std::uint64_t tail = m_tail.load(std::memory_order_relaxed);
    const auto fits = [&] { return tail + bytes - m_headSeen <= queueLimit; };
    if (fits()) {
        return accepting();
    }
    m_headSeen = m_head.load(std::memory_order_acquire);
    if (fits()) {
        return accepting();
    }
    std::unique_lock locker(m_roomLock);
    m_writerWaiting.store(true);
    // The reader may be between two looks: it takes now rather than at its next.
    signalReader();
    m_roomMade.wait(locker, [&] {
        m_headSeen = m_head.load();
        return fits() || !accepting();
    });
    m_writerWaiting.store(false, std::memory_order_relaxed);
    return accepting();
}

bool CorvelRunOutputSink::writeFrameWaiting(bool isStderr, const char* data, std::size_t size)
{
    char header[kHeaderSize];
    CorvelEmbeddedOutputStream::writeFrameHeader(header, isStderr, size);
    const auto put = [this](const char* bytes, std::size_t count) {
        while (count > 0) {
            const std::size_t piece = std::min(count, kWaitingPiece);
            if (!waitForRoom(piece)) {
                return false;
            }
            const std::uint64_t tail = m_tail.load(std::memory_order_relaxed);
            copyIn(tail, bytes, piece);
            publish(tail + piece);
            bytes += piece;
            count -= piece;
        }
        return true;
    };
    return put(header, kHeaderSize) && put(data, size);
}

bool CorvelRunOutputSink::writeWaiting(bool isStderr, const char* data, std::size_t size)
{
    bool written = true;
    {
        std::lock_guard writing(m_writeLock);
        written = accepting();
        // An empty text is a frame too, as a write the reader hands on.
        std::size_t done = 0;
        do {
            const std::size_t length = characterBoundary(data + done, size - done, kLongestPayload);
            written = written && writeFrameWaiting(isStderr, data + done, length);
            done += length;
        } while (written && done < size);
    }
    // What this write put in, and what it saw of the reader, is the next
    // writer's to see.
    m_waitingWrites.fetch_sub(1, std::memory_order_release);
    return written;
}

bool CorvelRunOutputSink::writeFrames(bool isStderr, const char* data, std::size_t size)
{
    switch (write(isStderr, data, size)) {
    case Written::done:
        return true;
    case Written::dropped:
        return false;
    case Written::mustWait:
        break;
    }
    return writeWaiting(isStderr, data, size);
}

bool CorvelRunOutputSink::flush()
{
    return accepting();
}

int CorvelRunOutputSink::fileno()
{
    // After a write that waits for room: its text goes first.
    std::lock_guard writing(m_writeLock);
    return m_raw;
}

bool CorvelRunOutputSink::take(const std::function<void(std::string_view)>& use)
{
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t ignored = ::read(m_ready, &count, sizeof count);
    m_readerWaiting.store(false, std::memory_order_relaxed);
    // Closed before the frames are looked at: every frame written before
    // the close is among them.
    const bool closed = m_closed.load(std::memory_order_acquire);
    const std::uint64_t head = m_head.load(std::memory_order_relaxed);
    const std::uint64_t tail = m_tail.load(std::memory_order_acquire);
    const bool discarding = m_discarding.load(std::memory_order_acquire);
    for (std::uint64_t at = head; at != tail;) {
        const std::size_t offset = std::size_t(at & (queueLimit - 1));
        const std::size_t size = std::size_t(std::min({tail - at, std::uint64_t(queueLimit - offset), kTakePiece}));
        if (!discarding) {
            use(std::string_view(m_ring.get() + offset, size));
        }
        at += size;
        // Each piece's room is the writers' again once it is used: a script
        // printing without pause would otherwise fill the rest of the ring
        // while the reader decodes a long take, and wait.
        m_head.store(at);
        if (m_writerWaiting.load()) {
            std::lock_guard locker(m_roomLock);
            m_roomMade.notify_all();
        }
    }
    return closed;
}

bool CorvelRunOutputSink::prepareToWait()
{
    m_readerWaiting.store(true);
    if (m_lightWrites) {
        // Every writer's store of the tail before now is seen after it.
        ::syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
    }
    return m_tail.load() == m_head.load(std::memory_order_relaxed);
}

void CorvelRunOutputSink::detach()
{
    // Writes are dropped at once from now on, and a writer waiting for room
    // gives up: one that went on writing, even to nowhere, would give the
    // interpreter lock up and take it back for each wait, and a thread
    // waiting for it (the stop's interrupt) could wait for seconds.
    m_discarding.store(true, std::memory_order_release);
    {
        std::lock_guard locker(m_roomLock);
        m_roomMade.notify_all();
    }
    std::lock_guard writing(m_writeLock);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) {
        return;
    }
    if (m_raw >= 0) {
        ::dup3(null, m_raw, O_CLOEXEC);
    }
    ::close(null);
}

void CorvelRunOutputSink::close()
{
    m_closed.store(true, std::memory_order_release);
    {
        // The reader may be gone: a writer waiting for room gives up.
        std::lock_guard locker(m_roomLock);
        m_roomMade.notify_all();
    }
    {
        std::lock_guard writing(m_writeLock);
        closeDescriptor(m_raw);
    }
    signalReader();
}
