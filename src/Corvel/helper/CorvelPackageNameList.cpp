#include "CorvelPackageNameList.h"

#include <QStringDecoder>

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
    list.m_ends.reserve(names.size());
    for (const QString& name : names) {
        list.m_starts.append(static_cast<quint32>(list.m_bytes.size()));
        list.m_bytes.append(name.toUtf8());
        list.m_ends.append(static_cast<quint32>(list.m_bytes.size()));
        list.m_bytes.append('\n');
    }
    return list;
}

std::optional<CorvelPackageNameList> CorvelPackageNameList::fromLines(QByteArray text)
{
    CorvelPackageNameList list;
    if (text.size() > std::numeric_limits<quint32>::max()) {
        return std::nullopt;
    }
    const char* data = text.constData();
    const qsizetype size = text.size();
    if (!needsGeneralSplit(data, size)) {
        // ASCII with line feeds only: the usual file, split with memchr.
        list.m_starts.reserve(size / 8);
        list.m_ends.reserve(size / 8);
        qsizetype start = 0;
        while (start < size) {
            const void* found = std::memchr(data + start, '\n', size - start);
            const qsizetype end = found ? static_cast<const char*>(found) - data : size;
            if (end > start) {
                list.m_starts.append(static_cast<quint32>(start));
                list.m_ends.append(static_cast<quint32>(end));
            }
            start = end + 1;
        }
        list.m_bytes = std::move(text);
        return list;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(text);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    Q_UNUSED(decoded)
    // Every Unicode line break, in UTF-8: NEL is C2 85, LS and PS E2 80 A8/A9.
    qsizetype start = 0;
    qsizetype i = 0;
    const auto cut = [&](qsizetype end, qsizetype next) {
        if (end > start) {
            list.m_starts.append(static_cast<quint32>(start));
            list.m_ends.append(static_cast<quint32>(end));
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
    list.m_bytes = std::move(text);
    return list;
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
