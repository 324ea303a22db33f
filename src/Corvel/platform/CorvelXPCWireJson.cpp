#include "CorvelXPCWireJson.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace CorvelXPCWire {
namespace {

// What QJsonDocument writes as it is and reads back as the same character:
// ASCII from the space on, except the quote and the backslash.
bool isPlainByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x80 && c != '"' && c != '\\';
}

// Whether every byte of [from, to) is plain, quotes aside (the caller stops
// at the first quote): sixteen or eight bytes at a time.
bool isPlainRun(const char* from, const char* to)
{
#ifdef __SSE2__
    // Bytes from 0x80 on are negative: below the space as well.
    __m128i flags = _mm_setzero_si128();
    for (; to - from >= 16; from += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        flags = _mm_or_si128(flags, _mm_or_si128(_mm_cmplt_epi8(c, _mm_set1_epi8(0x20)),
                                                 _mm_cmpeq_epi8(c, _mm_set1_epi8('\\'))));
    }
    if (_mm_movemask_epi8(flags) != 0) {
        return false;
    }
#else
    constexpr quint64 ones = 0x0101010101010101ull;
    constexpr quint64 highs = 0x8080808080808080ull;
    quint64 flags = 0;
    for (; to - from >= 8; from += 8) {
        quint64 word;
        std::memcpy(&word, from, 8);
        const quint64 backslashes = word ^ (ones * '\\');
        // A byte below 0x20, one from 0x80 on, a backslash (a zero byte of `backslashes`).
        flags |= ((word - ones * 0x20) & ~word) | word | ((backslashes - ones) & ~backslashes);
    }
    if ((flags & highs) != 0) {
        return false;
    }
#endif
    for (; from < to; ++from) {
        if (!isPlainByte(*from)) {
            return false;
        }
    }
    return true;
}

bool isPlain(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() < 0x80 && isPlainByte(static_cast<char>(c.unicode()));
    });
}

// A value as QJsonDocument writes it inside an array, without the brackets.
QByteArray qtValueText(const QJsonValue& value)
{
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

}  // namespace

void appendJsonString(QByteArray& out, const QString& text)
{
    if (isPlain(text)) {
        out.append('"');
        out.append(text.toLatin1());
        out.append('"');
    } else {
        out.append(qtValueText(text));
    }
}

namespace {

// How many bytes each byte's escape adds: one for the short escapes, five
// for the \u00XX of the other control characters, none for the rest.
struct EscapeGrowth {
    uchar extra[256] = {};
    constexpr EscapeGrowth()
    {
        for (int c = 0; c < 0x20; ++c) {
            extra[c] = 5;
        }
        for (const char c : {'"', '\\', '\n', '\r', '\t', '\b', '\f'}) {
            extra[static_cast<uchar>(c)] = 1;
        }
    }
};
constexpr EscapeGrowth kEscapeGrowth;

// Copies the run from `from` on that needs no escape to `to` and moves both
// past it. Sixteen bytes at a time are stored as they are scanned: each
// stands for at least one byte of the output, so the store stays in its room.
void copyPlainRun(const uchar*& from, const uchar* end, char*& to)
{
#ifdef __SSE2__
    while (end - from >= 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), c);
        // Bytes from 0x80 on are negative, below the space as signed bytes: kept apart.
        const __m128i control = _mm_andnot_si128(_mm_cmplt_epi8(c, _mm_setzero_si128()),
                                                 _mm_cmplt_epi8(c, _mm_set1_epi8(0x20)));
        const __m128i special = _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('"')),
                                                                    _mm_cmpeq_epi8(c, _mm_set1_epi8('\\'))));
        if (const int mask = _mm_movemask_epi8(special)) {
            const int run = __builtin_ctz(static_cast<unsigned>(mask));
            from += run;
            to += run;
            return;
        }
        from += 16;
        to += 16;
    }
#endif
    while (from < end && kEscapeGrowth.extra[*from] == 0) {
        *to++ = char(*from++);
    }
}

}  // namespace

void appendJsonUtf8(QByteArray& out, QByteArrayView utf8)
{
    out.append('"');
    appendJsonUtf8Content(out, utf8);
    out.append('"');
}

void appendJsonUtf8Content(QByteArray& out, QByteArrayView utf8)
{
    // A megabyte of rows holds a hundred thousand quotes: the escaped size
    // is counted first (a table, no branches) and the text written straight
    // into its room, run by run.
    static constexpr char hex[] = "0123456789abcdef";
    const auto* from = reinterpret_cast<const uchar*>(utf8.data());
    const qsizetype size = utf8.size();
    qsizetype escaped = 0;
    for (qsizetype i = 0; i < size; ++i) {
        escaped += kEscapeGrowth.extra[from[i]];
    }
    const qsizetype start = out.size();
    out.resize(start + size + escaped);
    char* to = out.data() + start;
    const uchar* end = from + size;
    while (from < end) {
        copyPlainRun(from, end, to);
        if (from == end) {
            break;
        }
        const uchar c = *from++;
        *to++ = '\\';
        switch (c) {
        case '"':
        case '\\':
            *to++ = char(c);
            break;
        case '\n':
            *to++ = 'n';
            break;
        case '\r':
            *to++ = 'r';
            break;
        case '\t':
            *to++ = 't';
            break;
        case '\b':
            *to++ = 'b';
            break;
        case '\f':
            *to++ = 'f';
            break;
        default:
            *to++ = 'u';
            *to++ = '0';
            *to++ = '0';
            *to++ = hex[c >> 4];
            *to++ = hex[c & 0xf];
            break;
        }
    }
}

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads one JSON document with the Qt classes; the value of a one-element
// array around `valueText`, or nothing.
std::optional<QJsonValue> qtReadValue(QByteArrayView valueText)
{
    QByteArray wrapped;
    wrapped.reserve(valueText.size() + 2);
    wrapped.append('[').append(valueText).append(']');
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1) {
        return std::nullopt;
    }
    return document.array().at(0);
}

// ---- Strings with escapes or non-ASCII text ----------------------------------------------

// The bytes a string's plain runs stop at: the quote, the backslash, control
// characters and every byte from 0x80 on.
struct StopBytes {
    bool stops[256] = {};
    constexpr StopBytes()
    {
        for (int c = 0; c < 256; ++c) {
            stops[c] = c < 0x20 || c >= 0x80 || c == '"' || c == '\\';
        }
    }
};
constexpr StopBytes kStopBytes;

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The four hex digits at `p`, or -1.
int hexQuad(const char* p, const char* end)
{
    if (end - p < 4) {
        return -1;
    }
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hexDigit(p[i]);
        if (digit < 0) {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

// Characters the Qt classes might treat otherwise are left to them.
bool isNoncharacter(char32_t c)
{
    return (c >= 0xfdd0 && c <= 0xfdef) || (c & 0xfffe) == 0xfffe;
}

// Text written straight into room that doubles as it fills: a megabyte
// with a hundred thousand escapes is not a hundred thousand appends.
class Utf8Writer {
public:
    explicit Utf8Writer(qsizetype capacity) : m_bytes(std::max<qsizetype>(capacity, 16), Qt::Uninitialized)
    {
        m_at = m_bytes.data();
        m_end = m_at + m_bytes.size();
    }

    char* room(qsizetype size)
    {
        if (m_end - m_at < size) {
            grow(size);
        }
        char* at = m_at;
        m_at += size;
        return at;
    }
    void append(const char* from, qsizetype size)
    {
        if (size > 0) {
            std::memcpy(room(size), from, size_t(size));
        }
    }
    void append(char c) { *room(1) = c; }
    void appendCharacter(char32_t c)
    {
        if (c < 0x80) {
            append(char(c));
        } else if (c < 0x800) {
            char* to = room(2);
            to[0] = char(0xc0 | (c >> 6));
            to[1] = char(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            char* to = room(3);
            to[0] = char(0xe0 | (c >> 12));
            to[1] = char(0x80 | ((c >> 6) & 0x3f));
            to[2] = char(0x80 | (c & 0x3f));
        } else {
            char* to = room(4);
            to[0] = char(0xf0 | (c >> 18));
            to[1] = char(0x80 | ((c >> 12) & 0x3f));
            to[2] = char(0x80 | ((c >> 6) & 0x3f));
            to[3] = char(0x80 | (c & 0x3f));
        }
    }
    QByteArray take()
    {
        m_bytes.truncate(m_at - m_bytes.data());
        return std::move(m_bytes);
    }

private:
    Q_DECL_COLD_FUNCTION void grow(qsizetype size)
    {
        const qsizetype used = m_at - m_bytes.data();
        m_bytes.resize(std::max(used + size, m_bytes.size() * 2));
        m_at = m_bytes.data() + used;
        m_end = m_bytes.data() + m_bytes.size();
    }

    QByteArray m_bytes;
    char* m_at = nullptr;
    char* m_end = nullptr;
};

// The length of the well-formed UTF-8 sequence of a character from U+0080
// on at `p` (not a noncharacter), or 0.
qsizetype utf8SequenceLength(const uchar* p, const uchar* end)
{
    const uchar lead = p[0];
    qsizetype length = 0;
    char32_t c = 0;
    uchar low = 0x80;
    uchar high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        c = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        c = lead & 0x0f;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;  // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        c = lead & 0x07;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    if (end - p < length || p[1] < low || p[1] > high) {
        return 0;
    }
    for (qsizetype i = 1; i < length; ++i) {
        if (i > 1 && (p[i] < 0x80 || p[i] > 0xbf)) {
            return 0;
        }
        c = (c << 6) | (p[i] & 0x3f);
    }
    return isNoncharacter(c) ? 0 : length;
}

// Reads a JSON string from just after its opening quote to its closing
// quote as UTF-8: JSON's escapes (a \u surrogate pair joined) and
// well-formed UTF-8. Nothing for anything unusual (a lone surrogate, a
// control character, a noncharacter, ill-formed UTF-8, an unknown escape,
// no closing quote), which the Qt classes then judge. On success `p` is
// just after the closing quote. With `toEnd`, the string's content runs to
// `end` instead, and a quote in it is unusual too.
std::optional<QByteArray> readString(const char*& p, const char* end, bool toEnd = false)
{
    const char* from = p;
    const char* q = p;
    while (q < end && !kStopBytes.stops[static_cast<uchar>(*q)]) {
        ++q;
    }
    if (q < end && *q == '"' && !toEnd) {
        p = q + 1;
        return QByteArray(from, q - from);
    }
    if (q == end && toEnd) {
        p = q;
        return QByteArray(from, q - from);
    }
    // Escapes or text past ASCII: room for twice the plain start, which
    // grows as it fills.
    Utf8Writer out(std::min<qsizetype>(end - p, 2 * (q - p) + 64));
    while (true) {
        while (q < end && !kStopBytes.stops[static_cast<uchar>(*q)]) {
            ++q;
        }
        if (q == end) {
            if (!toEnd) {
                return std::nullopt;
            }
            out.append(from, q - from);
            p = q;
            return out.take();
        }
        const auto c = static_cast<uchar>(*q);
        if (c == '"') {
            if (toEnd) {
                return std::nullopt;
            }
            out.append(from, q - from);
            p = q + 1;
            return out.take();
        }
        if (c >= 0x80) {
            const qsizetype length =
                utf8SequenceLength(reinterpret_cast<const uchar*>(q), reinterpret_cast<const uchar*>(end));
            if (length == 0) {
                return std::nullopt;
            }
            q += length;
            continue;
        }
        if (c != '\\' || end - q < 2) {
            return std::nullopt;
        }
        out.append(from, q - from);
        const char escape = q[1];
        q += 2;
        switch (escape) {
        case '"':
        case '\\':
        case '/':
            out.append(escape);
            break;
        case 'b':
            out.append('\b');
            break;
        case 'f':
            out.append('\f');
            break;
        case 'n':
            out.append('\n');
            break;
        case 'r':
            out.append('\r');
            break;
        case 't':
            out.append('\t');
            break;
        case 'u': {
            const int unit = hexQuad(q, end);
            if (unit < 0) {
                return std::nullopt;
            }
            q += 4;
            char32_t character = char32_t(unit);
            if (unit >= 0xd800 && unit <= 0xdbff) {
                const int second = end - q >= 6 && q[0] == '\\' && q[1] == 'u' ? hexQuad(q + 2, end) : -1;
                if (second < 0xdc00 || second > 0xdfff) {
                    return std::nullopt;
                }
                q += 6;
                character = 0x10000 + ((char32_t(unit) - 0xd800) << 10) + (char32_t(second) - 0xdc00);
            } else if (unit >= 0xdc00 && unit <= 0xdfff) {
                return std::nullopt;
            }
            if (isNoncharacter(character)) {
                return std::nullopt;
            }
            out.appendCharacter(character);
            break;
        }
        default:
            return std::nullopt;
        }
        from = q;
    }
}

class Scanner {
public:
    explicit Scanner(QByteArrayView json) : m_p(json.data()), m_end(json.data() + json.size()) {}

    std::optional<JsonMembers> members()
    {
        JsonMembers out;
        skipSpace();
        if (!take('{')) {
            return std::nullopt;
        }
        skipSpace();
        if (!take('}')) {
            while (true) {
                JsonMember member;
                const auto key = plainKey();
                if (!key) {
                    return std::nullopt;
                }
                member.key = *key;
                skipSpace();
                if (!take(':')) {
                    return std::nullopt;
                }
                skipSpace();
                if (!value(member) || findMember(out, member.key)) {
                    return std::nullopt;
                }
                out.append(std::move(member));
                skipSpace();
                if (take('}')) {
                    break;
                }
                if (!take(',')) {
                    return std::nullopt;
                }
                skipSpace();
            }
        }
        skipSpace();
        if (m_p != m_end) {
            return std::nullopt;
        }
        return out;
    }

private:
    void skipSpace()
    {
        while (m_p < m_end && isSpace(*m_p)) {
            ++m_p;
        }
    }

    bool take(char c)
    {
        if (m_p < m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }

    bool takeWord(QByteArrayView word)
    {
        if (m_end - m_p < word.size() || QByteArrayView(m_p, word.size()) != word) {
            return false;
        }
        m_p += word.size();
        return true;
    }

    std::optional<QByteArrayView> plainKey()
    {
        if (!take('"')) {
            return std::nullopt;
        }
        const char* start = m_p;
        while (m_p < m_end && isPlainByte(*m_p)) {
            ++m_p;
        }
        if (m_p == m_end || *m_p != '"') {
            return std::nullopt;
        }
        return QByteArrayView(start, m_p++ - start);
    }

    bool value(JsonMember& member)
    {
        if (m_p == m_end) {
            return false;
        }
        switch (*m_p) {
        case '"':
            return string(member);
        case 't':
            member.value = true;
            return takeWord("true");
        case 'f':
            member.value = false;
            return takeWord("false");
        case 'n':
            member.value = QJsonValue::Null;
            return takeWord("null");
        default:
            return integer(member);
        }
    }

    bool string(JsonMember& member)
    {
        const char* quote = m_p++;
        const char* start = m_p;
        const auto* close = static_cast<const char*>(std::memchr(start, '"', m_end - start));
        if (!close) {
            return false;
        }
        if (isPlainRun(start, close)) {
            m_p = close + 1;
            member.plainString = QByteArrayView(start, close - start);
            member.isPlainString = true;
            return true;
        }
        if (auto text = readString(m_p, m_end)) {
            member.text = std::move(text);
            return true;
        }
        m_p = start;
        while (m_p < m_end && *m_p != '"') {
            m_p += *m_p == '\\' ? 2 : 1;
        }
        if (m_p >= m_end) {
            return false;
        }
        ++m_p;
        // Escapes and other characters: Qt reads this string alone.
        const auto read = qtReadValue(QByteArrayView(quote, m_p - quote));
        if (!read || !read->isString()) {
            return false;
        }
        member.value = *read;
        return true;
    }

    // -?(0|[1-9][0-9]{0,14}), not followed by a fraction or an exponent;
    // "-0" is left to Qt.
    bool integer(JsonMember& member)
    {
        const bool negative = take('-');
        const char* start = m_p;
        while (m_p < m_end && isDigit(*m_p)) {
            ++m_p;
        }
        const qsizetype digits = m_p - start;
        if (digits == 0 || digits > 15 || (*start == '0' && (digits > 1 || negative))) {
            return false;
        }
        if (m_p < m_end && (*m_p == '.' || *m_p == 'e' || *m_p == 'E')) {
            return false;
        }
        qint64 number = 0;
        for (const char* d = start; d < m_p; ++d) {
            number = number * 10 + (*d - '0');
        }
        member.value = negative ? -number : number;
        return true;
    }

    const char* m_p;
    const char* m_end;
};

}  // namespace

void JsonObjectWriter::add(const QString& key, const QJsonValue& value)
{
    if (!value.isUndefined()) {  // as QJsonObject::insert, which removes the key
        m_members.push_back({key, Kind::value, value, {}});
    }
}

void JsonObjectWriter::addInteger(const QString& key, qint64 value)
{
    m_members.push_back({key, Kind::integer, {}, QByteArray::number(value)});
}

void JsonObjectWriter::addBase64(const QString& key, const QByteArray& bytes)
{
    m_members.push_back({key, Kind::base64, {}, bytes});
}

QByteArray JsonObjectWriter::write(qsizetype prefixBytes) const
{
    std::vector<const Member*> ordered;
    ordered.reserve(m_members.size());
    qsizetype estimate = prefixBytes + 2;
    for (const Member& member : m_members) {
        ordered.push_back(&member);
        estimate += member.key.size() + 4 + (member.kind == Kind::base64 ? (member.bytes.size() + 2) / 3 * 4 + 2 : 32);
    }
    // QJsonObject keeps its keys in this order.
    std::sort(ordered.begin(), ordered.end(), [](const Member* a, const Member* b) { return a->key < b->key; });

    QByteArray out(prefixBytes, '\0');
    out.reserve(estimate);
    out.append('{');
    bool first = true;
    for (const Member* member : ordered) {
        if (!first) {
            out.append(',');
        }
        first = false;
        appendJsonString(out, member->key);
        out.append(':');
        if (member->kind == Kind::base64) {
            out.append('"');
            appendBase64(out, member->bytes);
            out.append('"');
        } else if (member->kind == Kind::integer) {
            out.append(member->bytes);
        } else if (member->value.isString()) {
            appendJsonString(out, member->value.toString());
        } else if (member->value.isBool()) {
            out.append(member->value.toBool() ? "true" : "false");
        } else if (member->value.isNull()) {
            out.append("null");
        } else {
            out.append(qtValueText(member->value));
        }
    }
    out.append('}');
    return out;
}

QJsonValue JsonMember::toValue() const
{
    if (isPlainString) {
        return QString::fromLatin1(plainString);
    }
    return text ? QJsonValue(QString::fromUtf8(*text)) : value;
}

std::optional<QByteArray> JsonMember::stringUtf8() const
{
    if (isPlainString) {
        return plainString.toByteArray();
    }
    if (text) {
        return *text;
    }
    return value.isString() ? std::optional(value.toString().toUtf8()) : std::nullopt;
}

std::optional<QByteArray> readStringContent(QByteArrayView content)
{
    const char* p = content.data();
    return readString(p, content.data() + content.size(), true);
}

std::optional<JsonMembers> scanFlatObject(QByteArrayView json)
{
    return Scanner(json).members();
}

const JsonMember* findMember(const JsonMembers& members, QByteArrayView key)
{
    for (const JsonMember& member : members) {
        if (member.key == key) {
            return &member;
        }
    }
    return nullptr;
}

const JsonMember* findMemberFrom(const JsonMembers& members, QByteArrayView key, qsizetype& next)
{
    const qsizetype size = members.size();
    for (qsizetype i = 0; i < size; ++i) {
        const qsizetype at = next + i < size ? next + i : next + i - size;
        if (members[at].key == key) {
            next = at + 1;
            return &members[at];
        }
    }
    return nullptr;
}

}  // namespace CorvelXPCWire
