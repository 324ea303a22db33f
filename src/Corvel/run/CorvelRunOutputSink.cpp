#include "CorvelRunOutputSink.h"

#include "CorvelEmbeddedOutputStream.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// The longest a waiting frame waits for more.
constexpr std::chrono::milliseconds kBatchDelay(2);
// The buffers of taken batches kept for later ones: as many as the queue
// holds batches, none of those a long text made large.
constexpr std::size_t kSpareBuffers = CorvelRunOutputSink::queueLimit / CorvelRunOutputSink::batchSize;
constexpr std::size_t kLargestSpare = 4 * CorvelRunOutputSink::batchSize;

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

CorvelRunOutputSink::CorvelRunOutputSink(int rawDescriptor)
    : m_raw(rawDescriptor), m_ready(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    // A batch is handed over once it passes batchSize: with its last frame
    // it stays below twice that.
    m_pending.reserve(2 * batchSize);
    m_outgoing.reserve(2 * batchSize);
    m_flusher = std::thread([this] { flushLater(); });
}

CorvelRunOutputSink::~CorvelRunOutputSink()
{
    close();
    closeDescriptor(m_ready);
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
        // flush hands them over sooner, and then this batch is no longer due.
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

void CorvelRunOutputSink::signalReader()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(m_ready, &one, sizeof one);
}

bool CorvelRunOutputSink::handOver(std::string& batch, bool wait)
{
    std::unique_lock locker(m_queueLock);
    if (wait) {
        m_roomMade.wait(locker, [this] { return m_queued < queueLimit || m_discarding; });
    }
    if (m_discarding) {
        batch.clear();
        return false;
    }
    if (m_queue.empty()) {
        signalReader();
    }
    m_queued += batch.size();
    m_queue.push_back(std::move(batch));
    if (!m_spare.empty()) {
        batch = std::move(m_spare.back());
        m_spare.pop_back();
    } else {
        batch = std::string();
        batch.reserve(2 * batchSize);
    }
    return true;
}

bool CorvelRunOutputSink::takeBatches(std::vector<std::string>& batches, std::vector<std::string>& spent)
{
    std::lock_guard locker(m_queueLock);
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t ignored = ::read(m_ready, &count, sizeof count);
    for (std::string& buffer : spent) {
        if (m_spare.size() < kSpareBuffers && buffer.capacity() <= kLargestSpare) {
            buffer.clear();
            m_spare.push_back(std::move(buffer));
        }
    }
    spent.clear();
    const bool wasFull = m_queued >= queueLimit;
    for (std::string& batch : m_queue) {
        batches.push_back(std::move(batch));
    }
    m_queue.clear();
    m_queued = 0;
    if (wasFull) {
        m_roomMade.notify_all();
    }
    return m_ended;
}

bool CorvelRunOutputSink::writeBatch(std::uint64_t onlyBatch)
{
    {
        std::lock_guard locker(m_lock);
        if (onlyBatch != 0 && onlyBatch != m_batch) {
            return true;  // handed over meanwhile
        }
        if (m_pending.empty()) {
            return m_accepting;
        }
        m_outgoing.swap(m_pending);
        m_batchFrames = 0;
        ++m_batch;
    }
    return handOver(m_outgoing, true);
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
    // A long text is handed over straight after what waits, a frame a batch.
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
    std::string batch;
    std::size_t done = 0;
    while (done < size) {
        const std::size_t length =
            characterBoundary(data + done, size - done, std::size_t(CorvelEmbeddedOutputStream::maximumPayloadLength));
        batch.resize(CorvelEmbeddedOutputStream::headerSize);
        CorvelEmbeddedOutputStream::writeFrameHeader(batch.data(), isStderr, length);
        batch.append(data + done, length);
        if (!handOver(batch, true)) {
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
    // Before the write lock: a writer waiting for room holds it, and one
    // printing without pause would take it again at once.
    {
        std::lock_guard locker(m_queueLock);
        m_discarding = true;
        m_queue.clear();
        m_queued = 0;
        m_roomMade.notify_all();
    }
    std::lock_guard writing(m_writeLock);
    {
        // Writes are dropped at once from now on: a writer that went on
        // handing batches over, even to nowhere, would give the interpreter
        // lock up and take it back for each, and a thread waiting for it
        // (the stop's interrupt) could wait for seconds.
        std::lock_guard locker(m_lock);
        m_accepting = false;
        m_pending.clear();
        m_batchFrames = 0;
    }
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
    {
        std::lock_guard writing(m_writeLock);
        {
            std::lock_guard locker(m_lock);
            m_accepting = false;
            if (!m_pending.empty()) {
                m_outgoing.swap(m_pending);
                ++m_batch;
            }
        }
        // The last batch does not wait for room: the reader may be gone, and
        // the queue holds at most one batch more.
        if (!m_outgoing.empty()) {
            handOver(m_outgoing, false);
        }
        closeDescriptor(m_raw);
        {
            std::lock_guard locker(m_queueLock);
            if (!m_ended) {
                m_ended = true;
                signalReader();
            }
        }
        std::lock_guard locker(m_lock);
        m_closed = true;
    }
    m_wake.notify_all();
    if (m_flusher.joinable() && m_flusher.get_id() != std::this_thread::get_id()) {
        m_flusher.join();
    }
}
