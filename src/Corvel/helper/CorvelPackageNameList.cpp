#include "CorvelPackageNameList.h"

#include <QFile>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// True when the bytes hold a CR, VT, FF or any byte above 0x7F: then the
// slow split (every Unicode line break, a UTF-8 check) is needed.
bool needsGeneralSplit(const char* data, qsizetype size)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i vt = _mm_set1_epi8('\v');
    const __m128i ff = _mm_set1_epi8('\f');
    for (; i + 16 <= size; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, vt)),
                                             _mm_cmpeq_epi8(block, ff));
        // The sign bit is set for every byte above 0x7F.
        if (_mm_movemask_epi8(_mm_or_si128(special, block)) != 0) {
            return true;
        }
    }
#endif
    for (; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c == '\r' || c == '\v' || c == '\f' || c > 0x7F) {
            return true;
        }
    }
    return false;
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

CorvelPackageNameList CorvelPackageNameList::fromPlainLines(QByteArray bytes, std::shared_ptr<const void> owner)
{
    CorvelPackageNameList list;
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    // Counted first: the offsets are allocated once, at their size.
    qsizetype lines = 0;
    for (const char* at = data; (at = static_cast<const char*>(std::memchr(at, '\n', size - (at - data))));
         ++at) {
        ++lines;
    }
    list.m_starts.reserve(lines + 1);
    qsizetype start = 0;
    while (start < size) {
        const void* found = std::memchr(data + start, '\n', size - start);
        const qsizetype end = found ? static_cast<const char*>(found) - data : size;
        if (end > start) {
            list.m_starts.append(static_cast<quint32>(start));
        }
        start = end + 1;
    }
    list.m_bytes = std::move(bytes);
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
    if (!needsGeneralSplit(data, size)) {
        // ASCII with line feeds only: the usual file.
        return fromPlainLines(std::move(text), nullptr);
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
    if (needsGeneralSplit(data, qsizetype(size))) {
        return fromLines(QByteArray(data, qsizetype(size)));
    }
    return fromPlainLines(QByteArray::fromRawData(data, qsizetype(size)), std::move(owner));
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
