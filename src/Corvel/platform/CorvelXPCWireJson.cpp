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

void appendJsonUtf8(QByteArray& out, QByteArrayView utf8)
{
    static constexpr char hex[] = "0123456789abcdef";
    out.reserve(out.size() + utf8.size() + utf8.size() / 8 + 2);
    out.append('"');
    qsizetype plainFrom = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8.at(i));
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        out.append(utf8.sliced(plainFrom, i - plainFrom));
        plainFrom = i + 1;
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        default:
            out.append("\\u00").append(hex[c >> 4]).append(hex[c & 0xf]);
            break;
        }
    }
    out.append(utf8.sliced(plainFrom));
    out.append('"');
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
    return isPlainString ? QJsonValue(QString::fromLatin1(plainString)) : value;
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

}  // namespace CorvelXPCWire
