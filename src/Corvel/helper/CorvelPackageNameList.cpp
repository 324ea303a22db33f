#include "CorvelPackageNameList.h"

#include <QFile>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr qsizetype kBlock = 64;

// One 64-byte block: a bit for each line feed, and whether it holds a CR,
// VT, FF or any byte above 0x7F (then the general split, with its UTF-8
// check, is needed).
struct BlockScan {
    quint64 lineFeeds = 0;
    bool special = false;
};

BlockScan scanBlock(const char* data)
{
    BlockScan scan;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i vt = _mm_set1_epi8('\v');
    const __m128i ff = _mm_set1_epi8('\f');
    __m128i special = _mm_setzero_si128();
    for (int part = 0; part < 4; ++part) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * part));
        scan.lineFeeds |= quint64(quint32(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf)))) << (16 * part);
        // The sign bit is set for every byte above 0x7F.
        special = _mm_or_si128(special, _mm_or_si128(block, _mm_or_si128(_mm_cmpeq_epi8(block, cr),
                                                                          _mm_or_si128(_mm_cmpeq_epi8(block, vt),
                                                                                       _mm_cmpeq_epi8(block, ff)))));
    }
    scan.special = _mm_movemask_epi8(special) != 0;
#else
    for (int i = 0; i < kBlock; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        scan.lineFeeds |= quint64(c == '\n') << i;
        scan.special = scan.special || c == '\r' || c == '\v' || c == '\f' || c > 0x7F;
    }
#endif
    return scan;
}

// Calls `visit(offset, startsMask)` for each block: a bit for each byte that
// begins a name (not a line feed, first or after one). The last, short block
// is scanned padded with line feeds, which begin nothing. Stops, returning
// false, at the first block that needs the general split.
template<typename Visit>
bool forEachBlock(const char* data, qsizetype size, Visit&& visit)
{
    quint64 afterLineFeed = 1;  // the first byte begins a name
    const auto step = [&](const char* block, qsizetype offset) {
        const BlockScan scan = scanBlock(block);
        if (scan.special) {
            return false;
        }
        visit(offset, ~scan.lineFeeds & ((scan.lineFeeds << 1) | afterLineFeed));
        afterLineFeed = scan.lineFeeds >> 63;
        return true;
    };
    qsizetype offset = 0;
    for (; offset + kBlock <= size; offset += kBlock) {
        if (!step(data + offset, offset)) {
            return false;
        }
    }
    if (offset < size) {
        char tail[kBlock];
        std::memset(tail, '\n', sizeof tail);
        std::memcpy(tail, data + offset, size_t(size - offset));
        return step(tail, offset);
    }
    return true;
}

// Where each name of ASCII text split at line feeds begins; nothing when the
// text needs the general split.
std::optional<QList<quint32>> plainLineStarts(const char* data, qsizetype size)
{
    // Counted first: the offsets are allocated once, at their size.
    qsizetype count = 0;
    if (!forEachBlock(data, size, [&](qsizetype, quint64 starts) { count += std::popcount(starts); })) {
        return std::nullopt;
    }
    QList<quint32> offsets(count);
    quint32* out = offsets.data();
    forEachBlock(data, size, [&](qsizetype offset, quint64 starts) {
        for (; starts != 0; starts &= starts - 1) {
            *out++ = static_cast<quint32>(offset + std::countr_zero(starts));
        }
    });
    return offsets;
}

}  // namespace

CorvelPackageNameList CorvelPackageNameList::fromNames(const QStringList& names)
{
    CorvelPackageNameList list;
    list.m_starts.reserve(names.size());
    for (const QString& name : names) {
        list.m_starts.append(static_cast<quint32>(list.m_bytes.size()));
        list.m_bytes.append(name.toUtf8());
        list.m_bytes.append('\n');
    }
    return list;
}

CorvelPackageNameList CorvelPackageNameList::fromPlainLines(QByteArray bytes, QList<quint32> starts,
                                                           std::shared_ptr<const void> owner)
{
    CorvelPackageNameList list;
    list.m_bytes = std::move(bytes);
    list.m_starts = std::move(starts);
    list.m_owner = std::move(owner);
    return list;
}

std::optional<CorvelPackageNameList> CorvelPackageNameList::fromLines(QByteArray text)
{
    if (text.size() > std::numeric_limits<quint32>::max()) {
        return std::nullopt;
    }
    const char* data = text.constData();
    const qsizetype size = text.size();
    if (auto starts = plainLineStarts(data, size)) {
        // ASCII with line feeds only: the usual file.
        return fromPlainLines(std::move(text), std::move(*starts), nullptr);
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(text);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    Q_UNUSED(decoded)
    // Every Unicode line break, in UTF-8: NEL is C2 85, LS and PS E2 80 A8/A9.
    // The names are copied, each ended by a line feed.
    CorvelPackageNameList list;
    qsizetype start = 0;
    qsizetype i = 0;
    const auto cut = [&](qsizetype end, qsizetype next) {
        if (end > start) {
            list.m_starts.append(static_cast<quint32>(list.m_bytes.size()));
            list.m_bytes.append(data + start, end - start);
            list.m_bytes.append('\n');
        }
        start = next;
        i = next;
    };
    while (i < size) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c == '\n' || c == '\v' || c == '\f') {
            cut(i, i + 1);
        } else if (c == '\r') {
            cut(i, i + 1 < size && data[i + 1] == '\n' ? i + 2 : i + 1);
        } else if (c == 0xC2 && i + 1 < size && static_cast<unsigned char>(data[i + 1]) == 0x85) {
            cut(i, i + 2);
        } else if (c == 0xE2 && i + 2 < size && static_cast<unsigned char>(data[i + 1]) == 0x80
                   && (static_cast<unsigned char>(data[i + 2]) == 0xA8
                       || static_cast<unsigned char>(data[i + 2]) == 0xA9)) {
            cut(i, i + 3);
        } else {
            ++i;
        }
    }
    cut(size, size);
    return list;
}

std::optional<CorvelPackageNameList> CorvelPackageNameList::fromFile(const QString& path, qint64 limitBytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat status {};
    // Only a regular file: a FIFO would never end.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > limitBytes
        || status.st_size > std::numeric_limits<quint32>::max()) {
        ::close(fd);
        return std::nullopt;
    }
    const size_t size = size_t(status.st_size);
    if (size == 0) {
        ::close(fd);
        return CorvelPackageNameList();
    }
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED) {
        return std::nullopt;
    }
    std::shared_ptr<const void> owner(mapped, [size](const void* pointer) { ::munmap(const_cast<void*>(pointer), size); });
    const char* data = static_cast<const char*>(mapped);
    auto starts = plainLineStarts(data, qsizetype(size));
    if (!starts) {
        return fromLines(QByteArray(data, qsizetype(size)));
    }
    return fromPlainLines(QByteArray::fromRawData(data, qsizetype(size)), std::move(*starts), std::move(owner));
}

QStringList CorvelPackageNameList::toStringList() const
{
    QStringList names;
    names.reserve(size());
    for (qsizetype i = 0; i < size(); ++i) {
        names.append(name(i));
    }
    return names;
}

QByteArray CorvelPackageNameList::toFileText() const
{
    QByteArray text;
    qsizetype total = 0;
    for (qsizetype i = 0; i < size(); ++i) {
        total += at(i).size() + 1;
    }
    text.reserve(total);
    for (qsizetype i = 0; i < size(); ++i) {
        text.append(at(i));
        text.append('\n');
    }
    return text;
}
