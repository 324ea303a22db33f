// Base64 of the wire: every reply's body and every run's output cross it
// twice, so the bulk of it goes sixteen characters at a time where the
// processor can (SSSE3, chosen when first used), with a table-driven loop
// for the rest and for other processors.
#include "CorvelXPCWireJson.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define CORVEL_WIRE_VECTOR_BASE64 1
#endif

namespace CorvelXPCWire {
namespace {

using uchar = unsigned char;

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two Base64 characters for each 12-bit value: one lookup per half of a
// 3-byte group.
constexpr std::array<char, 8192> makePairs()
{
    std::array<char, 8192> pairs{};
    for (int i = 0; i < 4096; ++i) {
        pairs[2 * i] = kAlphabet[i >> 6];
        pairs[2 * i + 1] = kAlphabet[i & 63];
    }
    return pairs;
}
constexpr std::array<char, 8192> kPairs = makePairs();

// For each position in a group of four digits, the digit's bits already in
// place in the 24-bit group; kInvalid for a character outside the alphabet.
constexpr quint32 kInvalid = 0x80000000u;
constexpr std::array<std::array<quint32, 256>, 4> makeDigits()
{
    std::array<std::array<quint32, 256>, 4> digits{};
    for (int position = 0; position < 4; ++position) {
        for (auto& digit : digits[position]) {
            digit = kInvalid;
        }
        for (quint32 i = 0; i < 64; ++i) {
            digits[position][static_cast<uchar>(kAlphabet[i])] = i << (18 - 6 * position);
        }
    }
    return digits;
}
constexpr std::array<std::array<quint32, 256>, 4> kDigits = makeDigits();

// Whole 3-byte groups into 4 characters each.
void encodeGroups(const uchar* from, qsizetype groups, char* to)
{
    for (const uchar* end = from + groups * 3; from < end; from += 3, to += 4) {
        const quint32 group = (quint32(from[0]) << 16) | (quint32(from[1]) << 8) | from[2];
        std::memcpy(to, &kPairs[(group >> 12) * 2], 2);
        std::memcpy(to + 2, &kPairs[(group & 0xfff) * 2], 2);
    }
}

// Whole groups of four digits (no padding) into 3 bytes each; false when a
// character is outside the alphabet.
bool decodeGroups(const uchar* from, qsizetype groups, uchar* to)
{
    quint32 invalid = 0;
    for (const uchar* end = from + groups * 4; from < end; from += 4, to += 3) {
        const quint32 group = kDigits[0][from[0]] | kDigits[1][from[1]] | kDigits[2][from[2]] | kDigits[3][from[3]];
        invalid |= group;
        to[0] = static_cast<uchar>(group >> 16);
        to[1] = static_cast<uchar>(group >> 8);
        to[2] = static_cast<uchar>(group);
    }
    return (invalid & kInvalid) == 0;
}

#ifdef CORVEL_WIRE_VECTOR_BASE64

// 12 bytes into 16 characters per step, while 16 bytes can be loaded; the
// bytes taken.
__attribute__((target("ssse3"))) qsizetype encodeVector(const uchar* from, qsizetype size, char* to)
{
    // Each 32-bit lane gets the bytes b1 b0 b2 b1 of its 3-byte group...
    const __m128i spread = _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1);
    // ...then its four 6-bit digits, one per byte, in order.
    const __m128i firstAndThird = _mm_set1_epi32(0x0fc0fc00);
    const __m128i firstAndThirdShift = _mm_set1_epi32(0x04000040);
    const __m128i secondAndFourth = _mm_set1_epi32(0x003f03f0);
    const __m128i secondAndFourthShift = _mm_set1_epi32(0x01000010);
    // A digit's character is the digit plus the offset of its range:
    // 0-25 'A', 26-51 'a' - 26, 52-61 '0' - 52, 62 '+' - 62, 63 '/' - 63.
    const __m128i offsets = _mm_setr_epi8(71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 65, 0, 0);
    qsizetype taken = 0;
    for (; size - taken >= 16; taken += 12, to += 16) {
        const __m128i bytes = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + taken)), spread);
        const __m128i high = _mm_mulhi_epu16(_mm_and_si128(bytes, firstAndThird), firstAndThirdShift);
        const __m128i low = _mm_mullo_epi16(_mm_and_si128(bytes, secondAndFourth), secondAndFourthShift);
        const __m128i digits = _mm_or_si128(high, low);
        // 0 for the letters, 1-10 for the figures, 11 and 12 for '+' and
        // '/'; the capitals then become 13.
        __m128i range = _mm_subs_epu8(digits, _mm_set1_epi8(51));
        range = _mm_or_si128(range, _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), digits), _mm_set1_epi8(13)));
        const __m128i characters = _mm_add_epi8(_mm_shuffle_epi8(offsets, range), digits);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), characters);
    }
    return taken;
}

// 16 characters into 12 bytes per step while 16 are left; the characters
// taken, or -1 when one is outside the alphabet.
__attribute__((target("ssse3"))) qsizetype decodeVector(const uchar* from, qsizetype size, uchar* to)
{
    const auto inRange = [](__m128i c, char first, char last) {
        return _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8(static_cast<char>(first - 1))),
                             _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(last + 1)), c));
    };
    // Two digits into 12 bits, two of those into the 24 bits of a lane,
    // then the lane's three bytes in order.
    const __m128i pairDigits = _mm_set1_epi32(0x01400140);
    const __m128i pairPairs = _mm_set1_epi32(0x00011000);
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    qsizetype taken = 0;
    for (; size - taken >= 16; taken += 16, to += 12) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + taken));
        const __m128i capitals = inRange(c, 'A', 'Z');
        const __m128i smalls = inRange(c, 'a', 'z');
        const __m128i figures = inRange(c, '0', '9');
        const __m128i plus = _mm_cmpeq_epi8(c, _mm_set1_epi8('+'));
        const __m128i slash = _mm_cmpeq_epi8(c, _mm_set1_epi8('/'));
        const __m128i valid = _mm_or_si128(_mm_or_si128(_mm_or_si128(capitals, smalls), _mm_or_si128(figures, plus)), slash);
        if (_mm_movemask_epi8(valid) != 0xffff) {
            return -1;
        }
        const __m128i shift = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(capitals, _mm_set1_epi8(-65)), _mm_and_si128(smalls, _mm_set1_epi8(-71))),
            _mm_or_si128(_mm_or_si128(_mm_and_si128(figures, _mm_set1_epi8(4)), _mm_and_si128(plus, _mm_set1_epi8(19))),
                         _mm_and_si128(slash, _mm_set1_epi8(16))));
        const __m128i digits = _mm_add_epi8(c, shift);
        const __m128i lanes = _mm_madd_epi16(_mm_maddubs_epi16(digits, pairDigits), pairPairs);
        const __m128i bytes = _mm_shuffle_epi8(lanes, order);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to), bytes);
        const int last = _mm_cvtsi128_si32(_mm_srli_si128(bytes, 8));
        std::memcpy(to + 8, &last, 4);
    }
    return taken;
}

bool hasVectorBase64()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

#endif

}  // namespace

void appendBase64(QByteArray& out, QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    const qsizetype start = out.size();
    out.resize(start + (size + 2) / 3 * 4);
    char* to = out.data() + start;
    const auto* from = reinterpret_cast<const uchar*>(bytes.data());
    qsizetype taken = 0;
#ifdef CORVEL_WIRE_VECTOR_BASE64
    if (hasVectorBase64()) {
        taken = encodeVector(from, size, to);
        to += taken / 3 * 4;
    }
#endif
    const qsizetype groups = (size - taken) / 3;
    encodeGroups(from + taken, groups, to);
    taken += groups * 3;
    to += groups * 4;
    const qsizetype rest = size - taken;
    if (rest > 0) {
        const quint32 group = (quint32(from[taken]) << 16) | (rest == 2 ? quint32(from[taken + 1]) << 8 : 0);
        to[0] = kAlphabet[group >> 18];
        to[1] = kAlphabet[(group >> 12) & 63];
        to[2] = rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        to[3] = '=';
    }
}

std::optional<QByteArray> decodeCanonicalBase64(QByteArrayView text)
{
    const qsizetype size = text.size();
    if (size % 4 != 0) {
        return std::nullopt;
    }
    if (size == 0) {
        return QByteArray();
    }
    const auto* from = reinterpret_cast<const uchar*>(text.data());
    const qsizetype padding = from[size - 1] != '=' ? 0 : from[size - 2] != '=' ? 1 : 2;
    QByteArray out(size / 4 * 3 - padding, Qt::Uninitialized);
    auto* to = reinterpret_cast<uchar*>(out.data());
    // All groups but the last have four digits.
    const qsizetype whole = size - 4;
    qsizetype taken = 0;
#ifdef CORVEL_WIRE_VECTOR_BASE64
    if (hasVectorBase64()) {
        taken = decodeVector(from, whole, to);
        if (taken < 0) {
            return std::nullopt;
        }
    }
#endif
    if (!decodeGroups(from + taken, (whole - taken) / 4, to + taken / 4 * 3)) {
        return std::nullopt;
    }
    // The last group: two, three or four digits, the rest padding.
    const uchar* last = from + whole;
    to += whole / 4 * 3;
    const quint32 group = kDigits[0][last[0]] | kDigits[1][last[1]] | (padding == 2 ? 0 : kDigits[2][last[2]])
                          | (padding >= 1 ? 0 : kDigits[3][last[3]]);
    if (group & kInvalid) {
        return std::nullopt;
    }
    to[0] = static_cast<uchar>(group >> 16);
    if (padding < 2) {
        to[1] = static_cast<uchar>(group >> 8);
    }
    if (padding < 1) {
        to[2] = static_cast<uchar>(group);
    }
    return out;
}

}  // namespace CorvelXPCWire
