#pragma once

// Takes a fuzz input apart: small choices from its first bytes, the rest as
// the data to parse. Every take is defined on any input, an exhausted one
// included (it then gives zeros and empty bytes).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

class CorvelFuzzInput {
public:
    CorvelFuzzInput(const std::uint8_t* data, std::size_t size)
        : m_bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size))
    {
    }

    bool isEmpty() const { return m_bytes.isEmpty(); }
    qsizetype remaining() const { return m_bytes.size(); }

    std::uint8_t byte()
    {
        if (m_bytes.isEmpty()) {
            return 0;
        }
        const auto value = static_cast<std::uint8_t>(m_bytes.front());
        m_bytes = m_bytes.sliced(1);
        return value;
    }

    std::uint16_t word()
    {
        const std::uint16_t high = byte();
        return static_cast<std::uint16_t>(high << 8 | byte());
    }

    // At most `count` bytes.
    QByteArray bytes(qsizetype count)
    {
        const qsizetype taken = qMin(count, m_bytes.size());
        QByteArray out = m_bytes.first(taken).toByteArray();
        m_bytes = m_bytes.sliced(taken);
        return out;
    }

    // Bytes up to the next `separator` (dropped) or the end.
    QByteArray until(char separator)
    {
        const qsizetype at = m_bytes.indexOf(separator);
        QByteArray out = bytes(at < 0 ? m_bytes.size() : at);
        if (at >= 0) {
            byte();
        }
        return out;
    }

    QByteArray rest() { return bytes(m_bytes.size()); }
    // The rest read as UTF-8, as text from a process or a text field arrives.
    QString restAsText() { return QString::fromUtf8(rest()); }

private:
    QByteArrayView m_bytes;
};

// Whether JSON text may hold a lone surrogate (an escape "\uD800" to
// "\uDFFF"): such a string cannot be written out as UTF-8 unchanged, so a
// round trip through the text is not expected to keep it.
inline bool corvelFuzzHasSurrogateEscape(QByteArrayView json)
{
    for (qsizetype at = json.indexOf("\\u"); at >= 0 && at + 3 < json.size(); at = json.indexOf("\\u", at + 1)) {
        const char d = json.at(at + 2);
        const char next = json.at(at + 3);
        if ((d == 'd' || d == 'D') && QByteArrayView("89abcdefABCDEF").contains(next)) {
            return true;
        }
    }
    return false;
}

// A property every input must keep; a broken one ends the run as a crash
// does, so the fuzzer keeps the input.
#define CORVEL_FUZZ_CHECK(condition) corvelFuzzCheck((condition), #condition, __FILE__, __LINE__)

inline void corvelFuzzCheck(bool holds, const char* condition, const char* file, int line)
{
    if (!holds) {
        std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, condition);
        std::abort();
    }
}
