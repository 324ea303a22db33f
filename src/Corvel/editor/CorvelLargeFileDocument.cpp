#include "CorvelLargeFileDocument.h"

#include "CorvelDocumentDirtyTracker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QtAlgorithms>
#include <QStringDecoder>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using Error = CorvelLargeFileDocumentError;

bool isContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Line feeds in [p, p + n), 16 bytes at a time where the machine allows.
qint64 countLineFeedBytes(const char* p, qint64 n)
{
    qint64 count = 0;
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    while (n >= 16) {
        // Per-lane counters hold at most 255 before they are summed.
        __m128i lanes = zero;
        const qint64 blocks = std::min<qint64>(n / 16, 255);
        for (qint64 i = 0; i < blocks; ++i) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(chunk, lineFeed));
            p += 16;
        }
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        count += _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
        n -= blocks * 16;
    }
#endif
    for (qint64 i = 0; i < n; ++i) {
        count += p[i] == '\n' ? 1 : 0;
    }
    return count;
}

// The offset just past the `k`-th line feed (k >= 1) in [p, p + n), or -1
// when there are fewer; 64 bytes at a time where the machine allows.
qint64 afterNthLineFeed(const char* p, qint64 n, qint64 k)
{
    qint64 i = 0;
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi8('\n');
    for (; i + 64 <= n; i += 64) {
        quint64 mask = 0;
        for (int part = 0; part < 4; ++part) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + part * 16));
            mask |= quint64(quint16(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, lineFeed)))) << (part * 16);
        }
        const qint64 here = qPopulationCount(mask);
        if (here < k) {
            k -= here;
            continue;
        }
        for (; k > 1; --k) {
            mask &= mask - 1;  // drop the lowest line feed
        }
        return i + qCountTrailingZeroBits(mask) + 1;
    }
#endif
    for (; i < n; ++i) {
        if (p[i] == '\n' && --k == 0) {
            return i + 1;
        }
    }
    return -1;
}

CorvelError readError(const QString& path, int err)
{
    return CorvelError::fileError(err == ENOENT ? CorvelError::FileReadNoSuchFile : CorvelError::FileReadUnknown, path);
}

CorvelError writeError(const QString& path, int err)
{
    const auto code = (err == EACCES || err == EPERM || err == EROFS) ? CorvelError::FileWriteNoPermission
                                                                      : CorvelError::FileWriteUnknown;
    return CorvelError::fileError(code, path);
}

// Strict UTF-8; a byte-order mark stays in the text so that saving keeps it.
QString decodeUtf8Replacing(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

qint64 modificationNanoseconds(const struct stat& st)
{
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// [offset, offset + length) of `fd` into `into`; false on an I/O error or
// when the file ends first (it shrank since it was looked at).
bool readFully(int fd, char* into, qint64 length, qint64 offset)
{
    for (qint64 got = 0; got < length;) {
        const ssize_t n = ::pread(fd, into + got, static_cast<size_t>(length - got), offset + got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        got += n;
    }
    return true;
}

CorvelLargeFileDocument::Paging normalized(CorvelLargeFileDocument::Paging paging)
{
    paging.linesPerPage = std::max<qint64>(paging.linesPerPage, 1);
    paging.bytesPerPage = std::max<qint64>(paging.bytesPerPage, 8);
    paging.linesOnePageBack = std::max<qint64>(paging.linesOnePageBack, 1);
    paging.bytesOnePageBack = std::max<qint64>(paging.bytesOnePageBack, 8);
    return paging;
}

std::optional<QString> decodeUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

}  // namespace

CorvelLargeFileDocument::~CorvelLargeFileDocument()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::optional<QByteArray> CorvelLargeFileDocument::read(qint64 from, qint64 to) const
{
    from = std::clamp<qint64>(from, 0, m_size);
    to = std::clamp<qint64>(to, from, m_size);
    QByteArray bytes(to - from, Qt::Uninitialized);
    if (!readFully(m_fd, bytes.data(), bytes.size(), from)) {
        return std::nullopt;
    }
    return bytes;
}

qint64 CorvelLargeFileDocument::afterLineFeeds(qint64 from, qint64 k) const
{
    constexpr qint64 kStep = 256 * 1024;
    for (qint64 pos = from; pos < m_size; pos += kStep) {
        const std::optional<QByteArray> chunk = read(pos, pos + kStep);
        if (!chunk) {
            return -1;
        }
        const qint64 found = countLineFeedBytes(chunk->constData(), chunk->size());
        if (found >= k) {
            return pos + afterNthLineFeed(chunk->constData(), chunk->size(), k);
        }
        k -= found;
    }
    return -1;
}

auto CorvelLargeFileDocument::open(const QUrl& url) -> Result<std::shared_ptr<const CorvelLargeFileDocument>>
{
    return open(url, Paging{});
}

auto CorvelLargeFileDocument::open(const QUrl& url, Paging paging) -> Result<std::shared_ptr<const CorvelLargeFileDocument>>
{
    std::shared_ptr<CorvelLargeFileDocument> document(new CorvelLargeFileDocument);
    document->m_url = CorvelDocumentDirtyTracker::standardized(url);
    document->m_paging = normalized(paging);
    const QString path = document->m_url.toLocalFile();
    Stamp stamp;
    const int fd = openRegular(path, stamp);
    if (fd < 0) {
        return tl::unexpected(Error::fileSystem(readError(path, errno)));
    }
    document->m_size = stamp.size;
    document->m_modificationTime = stamp.modificationTime;
    document->m_device = stamp.device;
    document->m_inode = stamp.inode;
    document->m_fd = fd;  // owned by the document from here on
    if (!document->index(fd)) {
        const int err = errno;
        return tl::unexpected(Error::fileSystem(readError(path, err == 0 ? EIO : err)));
    }
    return document;
}

int CorvelLargeFileDocument::openRegular(const QString& path, Stamp& stamp)
{
    // Non-blocking, so a FIFO without a writer cannot hang the open; the
    // type check below then refuses everything but a regular file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    stamp = Stamp{st.st_size, modificationNanoseconds(st), quint64(st.st_dev), quint64(st.st_ino)};
    return fd;
}

auto CorvelLargeFileDocument::endPageBytes(int fd, qint64 size, const Paging& paging) -> std::optional<EndBytes>
{
    if (size == 0) {
        return EndBytes{};
    }
    // The page may start no earlier than `lowest`; a line feed just before
    // it makes `lowest` a line start, so the window reaches one byte further.
    const qint64 lowest = std::max<qint64>(size - paging.bytesPerPage, 0);
    const qint64 windowStart = std::max<qint64>(lowest - 1, 0);
    // Only the blocks read back are filled in; they always hold the page.
    QByteArray window(size - windowStart, Qt::Uninitialized);
    const char* bytes = window.constData() - windowStart;  // indexed by file offset
    const auto pageFrom = [&](qint64 start) { return EndBytes{start, window.sliced(start - windowStart)}; };
    // A file that does not end in a line feed ends in a line of its own.
    qint64 lineFeedsAllowed = paging.linesPerPage;
    qint64 lineFeedsInPage = 0;
    std::optional<qint64> earliestLineStart;
    constexpr qint64 kBlock = 64 * 1024;
    // Blocks back from the end until the line feed before the page's first line.
    for (qint64 blockEnd = size; blockEnd > windowStart;) {
        const qint64 blockStart = std::max(blockEnd - kBlock, windowStart);
        if (!readFully(fd, window.data() + (blockStart - windowStart), blockEnd - blockStart, blockStart)) {
            return std::nullopt;
        }
        if (blockEnd == size && bytes[size - 1] != '\n') {
            lineFeedsAllowed -= 1;
        }
        for (qint64 scanEnd = blockEnd; scanEnd > blockStart;) {
            const void* found = ::memrchr(bytes + blockStart, '\n', static_cast<size_t>(scanEnd - blockStart));
            if (!found) {
                break;
            }
            const qint64 at = static_cast<const char*>(found) - bytes;
            if (lineFeedsInPage == lineFeedsAllowed) {
                return pageFrom(at + 1);  // this line feed ends the line before the page
            }
            ++lineFeedsInPage;
            if (at + 1 < size) {
                earliestLineStart = at + 1;
            }
            scanEnd = at;
        }
        blockEnd = blockStart;
    }
    if (lowest == 0) {
        return pageFrom(0);  // the whole file fits: the page starts it
    }
    if (earliestLineStart) {
        return pageFrom(*earliestLineStart);  // the lines that fit in the byte limit
    }
    // One line longer than the byte limit: start where a character does (a
    // UTF-8 character is at most 4 bytes).
    qint64 start = lowest;
    while (start < std::min(lowest + 3, size) && isContinuationByte(bytes[start])) {
        ++start;
    }
    return pageFrom(start);
}

auto CorvelLargeFileDocument::lastPage(const QUrl& url, Decoding decoding) -> Result<EndPage>
{
    return lastPage(url, Paging{}, decoding);
}

auto CorvelLargeFileDocument::lastPage(const QUrl& url, Paging paging, Decoding decoding) -> Result<EndPage>
{
    const QString path = CorvelDocumentDirtyTracker::standardized(url).toLocalFile();
    Stamp stamp;
    const int fd = openRegular(path, stamp);
    if (fd < 0) {
        return tl::unexpected(Error::fileSystem(readError(path, errno)));
    }
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    return cutEndPage(fd, stamp, normalized(paging), decoding, path);
}

auto CorvelLargeFileDocument::cutEndPage(int fd, const Stamp& stamp, const Paging& paging, Decoding decoding,
                                         const QString& path) -> Result<EndPage>
{
    const std::optional<EndBytes> found = endPageBytes(fd, stamp.size, paging);
    if (!found) {
        const int err = errno;
        return tl::unexpected(Error::fileSystem(readError(path, err == 0 ? EIO : err)));
    }
    EndPage end;
    end.stamp = stamp;
    std::optional<QString> text = decodeUtf8(found->bytes);
    if (!text) {
        if (decoding == Decoding::strict) {
            return tl::unexpected(Error(Error::Kind::inapplicableStringEncoding, path));
        }
        text = decodeUtf8Replacing(found->bytes);
        end.page.hasReplacements = true;
    }
    end.page.startByte = found->start;
    end.page.endByte = stamp.size;
    end.page.startLine = 0;
    end.page.endLine = 0;
    end.page.text = *text;
    return end;
}

auto CorvelLargeFileDocument::endPage(Decoding decoding) const -> Result<Page>
{
    const auto end = cutEndPage(m_fd, stamp(), m_paging, decoding, m_url.toLocalFile());
    if (end && end->page.endByte == m_size) {
        return *numbered(*end);  // its own file: always numbered
    }
    if (!end && end.error().kind() == Error::Kind::inapplicableStringEncoding) {
        return tl::unexpected(end.error());
    }
    return tl::unexpected(Error(Error::Kind::corruptFile, m_url.toLocalFile()));
}

auto CorvelLargeFileDocument::numbered(const EndPage& end) const -> std::optional<Page>
{
    if (end.stamp != stamp() || end.page.endByte != m_size || end.page.startByte > m_size) {
        return std::nullopt;
    }
    Page page = end.page;
    // The page ends the file: its first line is found from the line count,
    // with no scan from a checkpoint (which one long line makes a long scan).
    const qint64 lineFeeds = lineFeedCount(page.text);
    page.startLine = m_lineCount - lineFeeds;
    page.endLine = std::max(page.startLine, page.startLine + lineFeeds - (page.text.endsWith(u'\n') ? 1 : 0));
    return page;
}

QCoro::Task<CorvelLargeFileDocument::Result<std::shared_ptr<const CorvelLargeFileDocument>>>
CorvelLargeFileDocument::load(QUrl url)
{
    QFuture<Result<std::shared_ptr<const CorvelLargeFileDocument>>> opening = QtConcurrent::run([url] { return open(url); });
    auto document = co_await opening;
    co_return document;
}

bool CorvelLargeFileDocument::index(int fd)
{
    // Line feeds are counted per 4 KiB chunk by a few threads that read the
    // file with pread into small buffers of their own: touching every page of
    // the mapping would cost a page fault per few pages, several times the
    // counting itself. Then only the chunk that holds a checkpoint is
    // read again and searched for it.
    constexpr qint64 kChunk = 4096;
    constexpr qint64 kChunksPerRead = 64;
    const qint64 chunkCount = (m_size + kChunk - 1) / kChunk;
    std::vector<quint16> lineFeedsInChunk(static_cast<size_t>(chunkCount), 0);
    std::atomic<bool> readFailed{false};
    auto countChunks = [&](qint64 first, qint64 last) {
        std::vector<char> buffer(static_cast<size_t>(kChunk * kChunksPerRead));
        for (qint64 c = first; c < last && !readFailed; c += kChunksPerRead) {
            const qint64 from = c * kChunk;
            const qint64 wanted = std::min(std::min(last - c, kChunksPerRead) * kChunk, m_size - from);
            if (!readFully(fd, buffer.data(), wanted, from)) {
                readFailed = true;  // an I/O error, or the file shrank meanwhile
                return;
            }
            for (qint64 i = 0; i * kChunk < wanted; ++i) {
                lineFeedsInChunk[static_cast<size_t>(c + i)] =
                    static_cast<quint16>(countLineFeedBytes(buffer.data() + i * kChunk, std::min(kChunk, wanted - i * kChunk)));
            }
        }
    };
    const qint64 hardware = std::max<qint64>(std::thread::hardware_concurrency(), 1);
    const qint64 workers = std::clamp<qint64>(std::min(hardware, chunkCount / 1024), 1, 8);
    const qint64 share = ((chunkCount + workers - 1) / workers + kChunksPerRead - 1) / kChunksPerRead * kChunksPerRead;
    std::vector<std::thread> threads;
    for (qint64 w = 1; w < workers && w * share < chunkCount; ++w) {
        threads.emplace_back(countChunks, w * share, std::min(chunkCount, (w + 1) * share));
    }
    countChunks(0, std::min(chunkCount, share));
    for (std::thread& thread : threads) {
        thread.join();
    }
    if (readFailed) {
        return false;
    }

    m_checkpoints = {Checkpoint{1, 0}};
    qint64 counter = 1;
    qint64 nextCheckpointLine = checkpointInterval + 1;
    char chunk[kChunk];
    for (qint64 c = 0; c < chunkCount; ++c) {
        const qint64 found = lineFeedsInChunk[static_cast<size_t>(c)];
        if (counter + found >= nextCheckpointLine) {
            // At most one checkpoint per chunk: a chunk holds at most 4096 line feeds.
            const qint64 from = c * kChunk;
            const ssize_t got = ::pread(fd, chunk, static_cast<size_t>(std::min(kChunk, m_size - from)), from);
            const qint64 after = got > 0 ? afterNthLineFeed(chunk, got, nextCheckpointLine - counter) : -1;
            if (after < 0) {
                return false;  // the file changed between the count and the search
            }
            m_checkpoints.push_back(Checkpoint{nextCheckpointLine, from + after});
            nextCheckpointLine += checkpointInterval;
        }
        counter += found;
    }
    m_lineCount = counter;
    return true;
}

qint64 CorvelLargeFileDocument::countLineFeeds(qint64 from, qint64 to) const
{
    constexpr qint64 kStep = 256 * 1024;
    qint64 count = 0;
    for (qint64 pos = from; pos < to; pos += kStep) {
        const std::optional<QByteArray> chunk = read(pos, std::min(pos + kStep, to));
        if (!chunk) {
            break;  // a shrunk file: count what is still there
        }
        count += countLineFeedBytes(chunk->constData(), chunk->size());
    }
    return count;
}

qint64 CorvelLargeFileDocument::lineFeedCount(const QString& text)
{
    return text.count(u'\n');
}

qint64 CorvelLargeFileDocument::byteOffset(qint64 line) const
{
    if (line <= 1) {
        return 0;
    }
    auto next = std::upper_bound(m_checkpoints.begin(), m_checkpoints.end(), line,
                                 [](qint64 wanted, const Checkpoint& c) { return wanted < c.line; });
    const Checkpoint& checkpoint = next == m_checkpoints.begin() ? m_checkpoints.front() : *std::prev(next);
    if (checkpoint.line >= line) {
        return checkpoint.byte;
    }
    const qint64 after = afterLineFeeds(checkpoint.byte, line - checkpoint.line);
    return after < 0 ? m_size : after;
}

qint64 CorvelLargeFileDocument::lineNumber(qint64 byte) const
{
    const qint64 offset = std::clamp<qint64>(byte, 0, m_size);
    auto after = std::upper_bound(m_checkpoints.begin(), m_checkpoints.end(), offset,
                                  [](qint64 wanted, const Checkpoint& c) { return wanted < c.byte; });
    const Checkpoint& checkpoint = after == m_checkpoints.begin() ? m_checkpoints.front() : *std::prev(after);
    return checkpoint.line + countLineFeeds(checkpoint.byte, offset);
}

bool CorvelLargeFileDocument::isUnchangedOnDisk() const
{
    struct stat onDisk {};
    if (!isUnchangedSinceOpened() || ::stat(QFile::encodeName(m_url.toLocalFile()).constData(), &onDisk) != 0) {
        return false;
    }
    // Another file renamed into place is an outside change too.
    return quint64(onDisk.st_dev) == m_device && quint64(onDisk.st_ino) == m_inode;
}

bool CorvelLargeFileDocument::isUnchangedSinceOpened() const
{
    struct stat open {};
    return ::fstat(m_fd, &open) == 0 && open.st_size == m_size && modificationNanoseconds(open) == m_modificationTime;
}

auto CorvelLargeFileDocument::page(qint64 start, std::optional<qint64> end, Decoding decoding) const -> Result<Page>
{
    if (start < 0 || start > m_size || (end && (*end < start || *end > m_size))) {
        return tl::unexpected(Error(Error::Kind::corruptFile, m_url.toLocalFile()));
    }
    const qint64 capLimit = start + m_paging.bytesPerPage;
    const qint64 limit = std::min({capLimit, m_size, end.value_or(m_size)});

    // The page's bytes plus the one after them, to tell where a character starts.
    const std::optional<QByteArray> window = read(start, std::min(limit + 1, m_size));
    if (!window || window->size() < std::min(limit + 1, m_size) - start) {
        return tl::unexpected(Error(Error::Kind::corruptFile, m_url.toLocalFile()));
    }
    const char* bytes = window->constData() - start;  // indexed by file offset

    qint64 pageEnd = limit;
    if (start < limit) {
        std::optional<qint64> afterLastLineFeed;
        qint64 lineFeeds = 0;
        qint64 pos = start;
        bool endedByLines = false;
        while (lineFeeds < m_paging.linesPerPage) {
            const char* lineFeed = static_cast<const char*>(std::memchr(bytes + pos, '\n', static_cast<size_t>(limit - pos)));
            if (!lineFeed) {
                break;
            }
            ++lineFeeds;
            pos = (lineFeed - bytes) + 1;
            afterLastLineFeed = pos;
            if (lineFeeds == m_paging.linesPerPage) {
                pageEnd = pos;
                endedByLines = true;
            }
        }
        // Where the 1 MiB cap (not the file's end, nor the caller's end) cut
        // the page, back off to a line start, or else to a character start,
        // so that no page splits a UTF-8 character.
        const bool cutByCap = !endedByLines && limit == capLimit && limit < m_size && limit < end.value_or(m_size + 1);
        if (cutByCap) {
            if (afterLastLineFeed) {
                pageEnd = *afterLastLineFeed;
            } else {
                // A UTF-8 character is at most 4 bytes: its start is among
                // the 3 before the cut. Bytes that are not UTF-8 may hold a
                // longer run of continuation bytes; backing off through all
                // of it could empty the page and stall paging there.
                const qint64 lowest = std::max(start, pageEnd - 3);
                while (pageEnd > lowest && isContinuationByte(bytes[pageEnd])) {
                    --pageEnd;
                }
            }
        }
    }

    const QByteArrayView pageBytes(bytes + start, pageEnd - start);
    std::optional<QString> text = decodeUtf8(pageBytes);
    Page result;
    if (!text) {
        if (decoding == Decoding::strict) {
            return tl::unexpected(encodingError());
        }
        text = decodeUtf8Replacing(pageBytes);
        result.hasReplacements = true;
    }
    result.startByte = start;
    result.endByte = pageEnd;
    result.startLine = lineNumber(start);
    const qint64 lineFeeds = countLineFeedBytes(bytes + start, pageEnd - start);
    const bool endsWithLineFeed = pageEnd > start && bytes[pageEnd - 1] == '\n';
    result.endLine = std::max(result.startLine, result.startLine + lineFeeds - (endsWithLineFeed ? 1 : 0));
    result.text = *text;
    return result;
}

auto CorvelLargeFileDocument::previousPage(qint64 startByte, qint64 startLine, Decoding decoding) const
    -> Result<std::optional<Page>>
{
    if (startByte < 1) {
        return std::optional<Page>();
    }
    const qint64 shownStart = std::min(startByte, m_size);
    const qint64 previousStart = byteOffset(std::max<qint64>(startLine - m_paging.linesOnePageBack, 1));
    if (previousStart < shownStart) {
        return page(previousStart, shownStart, decoding).map([](Page p) { return std::optional<Page>(std::move(p)); });
    }
    qint64 start = 0;
    if (shownStart > m_paging.bytesOnePageBack) {
        start = shownStart - m_paging.bytesOnePageBack;
        // A UTF-8 character is at most 4 bytes: its start is among the 3 before.
        const qint64 from = std::max<qint64>(start - 3, 0);
        const std::optional<QByteArray> around = read(from, start + 1);
        if (!around) {
            return tl::unexpected(Error(Error::Kind::corruptFile, m_url.toLocalFile()));
        }
        while (start > from && isContinuationByte(around->at(start - from))) {
            --start;
        }
    }
    return page(start, shownStart, decoding).map([](Page p) { return std::optional<Page>(std::move(p)); });
}

bool CorvelLargeFileDocument::writeBytes(qint64 from, qint64 to, int fd) const
{
    qint64 pos = from;
    while (pos < to) {
        const std::optional<QByteArray> chunk = read(pos, std::min(pos + writeChunkBytes, to));
        if (!chunk || chunk->isEmpty()) {
            errno = errno ? errno : EIO;
            return false;
        }
        for (qint64 done = 0; done < chunk->size();) {
            const ssize_t written = ::write(fd, chunk->constData() + done, static_cast<size_t>(chunk->size() - done));
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return false;
            }
            done += written;
        }
        pos += chunk->size();
    }
    return true;
}

auto CorvelLargeFileDocument::save(const QString& pageText, qint64 startByte, qint64 endByte, const QUrl& target) const
    -> Result<void>
{
    if (startByte < 0 || startByte > endByte || endByte > m_size) {
        return tl::unexpected(Error(Error::Kind::corruptFile, m_url.toLocalFile()));
    }
    const QString targetPath = CorvelDocumentDirtyTracker::standardized(target).toLocalFile();
    // The bytes around the page must be the ones opened, and saving over the
    // document's own file must not overwrite a change made to it since.
    const bool unchanged = targetPath == m_url.toLocalFile() ? isUnchangedOnDisk() : isUnchangedSinceOpened();
    if (!unchanged) {
        return tl::unexpected(Error(Error::Kind::changedOnDisk, m_url.toLocalFile()));
    }
    // Through a symbolic link the file it points to is written, as every
    // other save does: renaming over the link would replace it with a file.
    QFileInfo targetInfo(targetPath);
    for (int depth = 0; depth < 128 && targetInfo.isSymLink(); ++depth) {
        targetInfo.setFile(targetInfo.symLinkTarget());
    }
    const QString writtenPath = targetInfo.filePath();
    const QString temporaryPath = targetInfo.dir().filePath(
        u'.' + targetInfo.fileName() + QStringLiteral(".corvel-") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
        QStringLiteral(".tmp"));
    const QByteArray temporary = QFile::encodeName(temporaryPath);

    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return tl::unexpected(Error(Error::Kind::writeNoPermission, targetPath));
    }
    auto fail = [&](int err, bool closeFirst) -> Result<void> {
        if (closeFirst) {
            ::close(fd);
        }
        ::unlink(temporary.constData());
        return tl::unexpected(Error::fileSystem(writeError(targetPath, err)));
    };

    const QByteArray utf8 = pageText.toUtf8();
    if (!writeBytes(0, startByte, fd)) {
        return fail(errno, true);
    }
    for (qint64 pos = 0; pos < utf8.size();) {
        const ssize_t written = ::write(fd, utf8.constData() + pos, static_cast<size_t>(utf8.size() - pos));
        if (written < 0 && errno != EINTR) {
            return fail(errno, true);
        }
        pos += std::max<ssize_t>(written, 0);
    }
    if (!writeBytes(endByte, m_size, fd) || ::fsync(fd) != 0) {
        return fail(errno, true);
    }
    // The document's own file lends its permissions; without its attributes
    // the temporary file keeps the default ones.
    struct stat own {};
    if (::stat(QFile::encodeName(m_url.toLocalFile()).constData(), &own) == 0 &&
        ::fchmod(fd, own.st_mode & 07777) != 0) {
        return fail(errno, true);
    }
    if (::close(fd) != 0) {
        return fail(errno, false);
    }
    if (::rename(temporary.constData(), QFile::encodeName(writtenPath).constData()) != 0) {
        return fail(errno, false);
    }
    return {};
}
