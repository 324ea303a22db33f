#include "CorvelTerminalTranscript.h"

#include <QList>
#include <QStringView>

#include <algorithm>
#include <utility>

namespace {

// Cursor movements to the right add up; this keeps the sum far from
// overflowing while every such column still lies past any margin.
constexpr int kColumnLimit = 1 << 20;

// A decimal number with an optional sign, saturated at ±limit; anything
// else (including an empty piece) is 0.
int parameterValue(QStringView piece, int limit)
{
    qsizetype at = 0;
    bool negative = false;
    if (!piece.isEmpty() && (piece.front() == u'+' || piece.front() == u'-')) {
        negative = piece.front() == u'-';
        at = 1;
    }
    if (at == piece.size()) {
        return 0;
    }
    int value = 0;
    for (; at < piece.size(); ++at) {
        const char16_t c = piece.at(at).unicode();
        if (c < u'0' || c > u'9') {
            return 0;
        }
        value = std::min(limit, value * 10 + (c - u'0'));
    }
    return negative ? -value : value;
}

qsizetype utf16Length(const CorvelTerminalTranscript::Line& line, size_t count)
{
    count = std::min(count, line.size());
    qsizetype length = 0;
    for (size_t i = 0; i < count; ++i) {
        length += line[i] > 0xFFFF ? 2 : 1;
    }
    return length;
}

}  // namespace

std::optional<char32_t> CorvelTerminalTranscript::lineDrawingCharacter(char32_t letter)
{
    switch (letter) {
    case U'j': return U'\u2518';
    case U'k': return U'\u2510';
    case U'l': return U'\u250C';
    case U'm': return U'\u2514';
    case U'n': return U'\u253C';
    case U'q': return U'\u2500';
    case U't': return U'\u251C';
    case U'u': return U'\u2524';
    case U'v': return U'\u2534';
    case U'w': return U'\u252C';
    case U'x': return U'\u2502';
    default: return std::nullopt;
    }
}

CorvelTerminalTranscript::CorvelTerminalTranscript()
    : m_lines(1)
{
}

void CorvelTerminalTranscript::reset()
{
    m_lines.assign(1, Line());
    m_cursorRow = 0;
    m_cursorColumn = 0;
    m_parserState = ParserState::normal;
    m_controlSequence.clear();
    m_usesLineDrawing = false;
    m_primaryScreen.reset();
    m_savedCursor = {};
    m_pendingHighSurrogate = 0;
}

void CorvelTerminalTranscript::feed(const QString& text)
{
    const qsizetype size = text.size();
    const QChar* data = text.constData();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = data[i].unicode();
        // A pair split between two pieces is joined again.
        if (m_pendingHighSurrogate) {
            const char16_t high = std::exchange(m_pendingHighSurrogate, 0);
            if (QChar::isLowSurrogate(unit)) {
                process(QChar::surrogateToUcs4(high, unit));
                continue;
            }
            process(0xFFFD);
        }
        if (QChar::isHighSurrogate(unit)) {
            if (i + 1 == size) {
                m_pendingHighSurrogate = unit;
            } else if (QChar::isLowSurrogate(data[i + 1].unicode())) {
                process(QChar::surrogateToUcs4(unit, data[i + 1].unicode()));
                ++i;
            } else {
                process(0xFFFD);
            }
            continue;
        }
        process(QChar::isSurrogate(unit) ? 0xFFFD : unit);
    }
}

QString CorvelTerminalTranscript::renderedText() const
{
    QString text;
    qsizetype length = 0;
    for (const Line& line : m_lines) {
        length += utf16Length(line, line.size()) + 1;
    }
    text.reserve(length);
    bool first = true;
    for (const Line& line : m_lines) {
        if (!first) {
            text.append(u'\n');
        }
        first = false;
        for (const char32_t cell : line) {
            if (cell > 0xFFFF) {
                text.append(QChar(QChar::highSurrogate(cell)));
                text.append(QChar(QChar::lowSurrogate(cell)));
            } else {
                text.append(QChar(char16_t(cell)));
            }
        }
    }
    return text;
}

qsizetype CorvelTerminalTranscript::cursorOffset() const
{
    qsizetype offset = 0;
    const int row = std::min<int>(m_cursorRow, int(m_lines.size()) - 1);
    for (int i = 0; i < row; ++i) {
        offset += utf16Length(m_lines[size_t(i)], m_lines[size_t(i)].size()) + 1;
    }
    return offset + utf16Length(m_lines[size_t(row)], size_t(std::max(m_cursorColumn, 0)));
}

void CorvelTerminalTranscript::ensureCursorRow()
{
    while (m_cursorRow >= int(m_lines.size())) {
        m_lines.emplace_back();
    }
}

void CorvelTerminalTranscript::trimToMaximumLines()
{
    const int excess = int(m_lines.size()) - m_maximumLines;
    if (excess > 0) {
        m_lines.erase(m_lines.begin(), m_lines.begin() + excess);
        m_cursorRow = std::max(0, m_cursorRow - excess);
    }
}

void CorvelTerminalTranscript::lineFeed(int rows)
{
    m_cursorRow += rows < 2 ? 1 : rows;
    ensureCursorRow();
    trimToMaximumLines();
}

void CorvelTerminalTranscript::put(char32_t character)
{
    if (m_usesLineDrawing) {
        if (const auto drawn = lineDrawingCharacter(character)) {
            character = *drawn;
        }
    }
    if (m_cursorColumn >= m_columns) {
        lineFeed(1);
        m_cursorColumn = 0;
    }
    Line& line = cursorLine();
    if (int(line.size()) < m_cursorColumn) {
        line.resize(size_t(m_cursorColumn), U' ');
    }
    if (size_t(m_cursorColumn) == line.size()) {
        line.push_back(character);
    } else {
        line[size_t(m_cursorColumn)] = character;
    }
    ++m_cursorColumn;
}

void CorvelTerminalTranscript::process(char32_t scalar)
{
    switch (m_parserState) {
    case ParserState::normal:
        switch (scalar) {
        case 0x08:
            m_cursorColumn = std::max(0, m_cursorColumn - 1);
            return;
        case 0x09: {
            // Spaces up to the next tab stop, never past the right margin.
            const int stop = std::min((m_cursorColumn / 8 + 1) * 8, m_columns);
            while (m_cursorColumn < stop) {
                put(U' ');
            }
            return;
        }
        case 0x0A:
            lineFeed(1);
            m_cursorColumn = 0;
            return;
        case 0x0D:
            m_cursorColumn = 0;
            return;
        case 0x1B:
            m_parserState = ParserState::escape;
            return;
        default:
            if (scalar >= 0x20) {
                put(scalar);
            }
            return;
        }
    case ParserState::escape:
        m_parserState = ParserState::normal;
        switch (scalar) {
        case U'[':
            m_controlSequence.clear();
            m_parserState = ParserState::controlSequence;
            break;
        case U']':
            m_parserState = ParserState::operatingSystemCommand;
            break;
        case U'(':
        case U')':
            m_parserState = ParserState::characterSet;
            break;
        case U'7':
            m_savedCursor = {m_cursorRow, m_cursorColumn};
            break;
        case U'8':
            m_cursorRow = m_savedCursor.row;
            m_cursorColumn = m_savedCursor.column;
            ensureCursorRow();
            break;
        default:
            break;
        }
        return;
    case ParserState::characterSet:
        m_usesLineDrawing = scalar == U'0';
        m_parserState = ParserState::normal;
        return;
    case ParserState::operatingSystemCommand:
        if (scalar == 0x1B) {
            m_parserState = ParserState::operatingSystemCommandEscape;
        } else if (scalar == 0x07) {
            m_parserState = ParserState::normal;
        }
        return;
    case ParserState::operatingSystemCommandEscape:
        m_parserState = scalar == U'\\' ? ParserState::normal : ParserState::operatingSystemCommand;
        return;
    case ParserState::controlSequence:
        if (scalar >= 0x40 && scalar <= 0x7E) {
            m_parserState = ParserState::normal;
            executeControlSequence(scalar);
        } else if (m_controlSequence.size() >= kControlSequenceLimit) {
            m_parserState = ParserState::normal;
        } else {
            m_controlSequence.append(QString::fromUcs4(&scalar, 1));
        }
        return;
    }
}

void CorvelTerminalTranscript::executeControlSequence(char32_t final)
{
    QStringView trimmed(m_controlSequence);
    const auto isMark = [](QChar c) { return c == u'?' || c == u'=' || c == u'>' || c == u'!'; };
    while (!trimmed.isEmpty() && isMark(trimmed.front())) {
        trimmed = trimmed.sliced(1);
    }
    while (!trimmed.isEmpty() && isMark(trimmed.back())) {
        trimmed.chop(1);
    }
    std::vector<int> parameters;
    for (const QStringView piece : trimmed.split(u';')) {
        parameters.push_back(parameterValue(piece, kParameterLimit));
    }
    const int n = parameters.empty() ? 0 : parameters.front();
    const int count = n >= 1 ? n : 1;
    const bool privateMode = m_controlSequence.startsWith(u'?');
    const bool alternateScreen =
        privateMode && std::find(parameters.begin(), parameters.end(), 1049) != parameters.end();

    switch (final) {
    case U'A':
        m_cursorRow = std::max(0, m_cursorRow - count);
        break;
    case U'B':
        lineFeed(std::min(count, kMaximumLines));
        break;
    case U'C':
        m_cursorColumn = std::min(kColumnLimit, m_cursorColumn + std::min(count, std::max(m_columns, 0)));
        break;
    case U'D':
        m_cursorColumn = std::max(0, m_cursorColumn - count);
        break;
    case U'G':
        m_cursorColumn = std::min(count, std::max(m_columns, 1)) - 1;
        break;
    case U'H':
    case U'f': {
        m_cursorRow = std::min(count - 1, kMaximumLines - 1);
        const int column = parameters.size() > 1 ? std::max(parameters[1], 1) : 1;
        m_cursorColumn = m_columns > 0 ? std::min(column - 1, m_columns - 1) : 0;
        ensureCursorRow();
        break;
    }
    case U'd':
        m_cursorRow = std::min(count - 1, kMaximumLines - 1);
        ensureCursorRow();
        break;
    case U'b': {
        Line& line = cursorLine();
        if (m_columns > 0 && m_cursorColumn >= 1 && int(line.size()) >= m_cursorColumn) {
            const char32_t previous = line[size_t(m_cursorColumn - 1)];
            const int repeats = std::min(count, m_columns);
            for (int i = 0; i < repeats; ++i) {
                put(previous);
            }
        }
        break;
    }
    case U'K': {
        Line& line = cursorLine();
        if (n == 2) {
            line.clear();
        } else if (n == 1) {
            std::fill_n(line.begin(), std::min<size_t>(line.size(), size_t(m_cursorColumn)), U' ');
        } else if (int(line.size()) > m_cursorColumn) {
            line.resize(size_t(m_cursorColumn));
        }
        break;
    }
    case U'J':
        if (n == 2 || n == 3) {
            m_lines.assign(1, Line());
            m_cursorRow = 0;
            m_cursorColumn = 0;
        } else if (n == 1) {
            for (int row = 0; row < m_cursorRow; ++row) {
                m_lines[size_t(row)].clear();
            }
            Line& line = cursorLine();
            std::fill_n(line.begin(), std::min<size_t>(line.size(), size_t(m_cursorColumn)), U' ');
        } else {
            Line& line = cursorLine();
            if (int(line.size()) > m_cursorColumn) {
                line.resize(size_t(m_cursorColumn));
            }
            m_lines.resize(size_t(m_cursorRow) + 1);
        }
        break;
    case U'P': {
        Line& line = cursorLine();
        if (int(line.size()) > m_cursorColumn) {
            const size_t removed = std::min<size_t>(line.size() - size_t(m_cursorColumn), size_t(count));
            line.erase(size_t(m_cursorColumn), removed);
        }
        break;
    }
    case U'X': {
        // Never past the right margin, so a huge count cannot grow the line.
        const int erased = std::min(count, m_columns - m_cursorColumn);
        if (erased > 0) {
            Line& line = cursorLine();
            const size_t end = size_t(m_cursorColumn) + size_t(erased);
            if (line.size() < end) {
                line.resize(end, U' ');
            }
            std::fill_n(line.begin() + m_cursorColumn, erased, U' ');
        }
        break;
    }
    case U'h':
        if (alternateScreen && !m_primaryScreen) {
            m_primaryScreen = SavedScreen{std::move(m_lines), m_cursorRow, m_cursorColumn};
            m_lines.assign(1, Line());
            m_cursorRow = 0;
            m_cursorColumn = 0;
        }
        break;
    case U'l':
        if (alternateScreen && m_primaryScreen) {
            m_lines = std::move(m_primaryScreen->lines);
            m_cursorRow = m_primaryScreen->row;
            m_cursorColumn = m_primaryScreen->column;
            m_primaryScreen.reset();
        }
        break;
    default:
        break;
    }
}
