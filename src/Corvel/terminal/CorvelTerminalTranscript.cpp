/*
 * Turns a shell's output into rows of characters and a cursor. Text enters through `feed`, which
 * joins surrogate pairs and sends runs of printable ASCII straight to `putPlain`; other characters
 * go through `process`, a state machine that draws, moves the cursor or collects a control
 * sequence for `executeControlSequence`. The screen is the last `m_rows` entries of `m_lines`, so
 * appending an entry moves the screen down by one and leaves its old top row above it. This needs
 * `m_lines` to hold at least `m_rows` entries whenever `screenTop` is asked. `renderedText` and
 * `cursorOffset` read the same rows, and must agree on how many UTF-16 units a cell takes.
 */
#include "CorvelTerminalTranscript.h"

#include <QList>
#include <QStringView>

#include <algorithm>
#include <utility>

namespace {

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
    // An empty piece or a lone sign has no digits and counts as 0.
    if (at == piece.size()) {
        return 0;
    }
    int value = 0;
    for (; at < piece.size(); ++at) {
        const char16_t c = piece.at(at).unicode();
        if (c < u'0' || c > u'9') {
            return 0;
        }
        // Clamped after each digit, so a long run of digits cannot overflow: with a limit of 9999,
        // "12345" reaches 1234, then 12345 is cut to 9999, and further digits leave it there.
        value = std::min(limit, value * 10 + (c - u'0'));
    }
    return negative ? -value : value;
}

// The UTF-16 units taken by the first `count` cells of a line. A count past the line's end gives
// the whole line's length, which is how a cursor standing to the right of the text maps to the end
// of its line.
qsizetype utf16Length(const CorvelTerminalTranscript::Line& line, size_t count)
{
    count = std::min(count, line.size());
    qsizetype length = 0;
    for (size_t i = 0; i < count; ++i) {
        length += line[i] > 0xFFFF ? 2 : 1;
    }
    return length;
}

// True only for a row with no cells at all. A row filled with spaces holds cells, so it is neither
// dropped when the screen shrinks nor left out of the rendered text.
bool isEmpty(const CorvelTerminalTranscript::Line& line)
{
    return line.empty();
}

// Blanks `count` cells from `from` on (cells past the line's end are blank already).
void blank(CorvelTerminalTranscript::Line& line, size_t from, size_t count)
{
    if (from >= line.size()) {
        return;
    }
    // Overwrites with spaces rather than cutting, since cells after the blanked stretch must keep
    // their columns.
    std::fill_n(line.begin() + qsizetype(from), std::min(count, line.size() - from), U' ');
}

using Position = CorvelTerminalTranscript::Position;

// A screen of `fromRows` rows at the end of `lines` made `toRows` rows high,
// its bottom kept in place: growing takes lines back from above it (when it
// keeps any) before blank rows are added below, shrinking drops blank rows
// below the cursor before rows leave at the top (above the screen, or gone).
void fitScreen(std::deque<CorvelTerminalTranscript::Line>& lines, Position& cursor, int fromRows, int toRows,
               bool keepsLinesAbove)
{
    // No line is moved when lines are taken back: the caller's larger row count makes the screen
    // begin earlier in `lines`. Going from 24 to 30 rows with 4 lines above, the cursor moves down
    // 4 and 2 blank rows are added at the end.
    if (toRows > fromRows) {
        int grow = toRows - fromRows;
        const int above = keepsLinesAbove ? int(lines.size()) - fromRows : 0;
        const int taken = std::min(grow, above);
        cursor.row += taken;
        grow -= taken;
        lines.insert(lines.end(), size_t(grow), CorvelTerminalTranscript::Line());
        return;
    }
    int shrink = fromRows - toRows;
    int rows = fromRows;
    // Stops at the cursor's row, which must stay on the screen. From 30 to 24 rows with the cursor
    // on row 27 and two blank rows below it, those 2 go here and the other 4 rows leave at the
    // top, putting the cursor on row 23.
    while (shrink > 0 && cursor.row < rows - 1 && isEmpty(lines.back())) {
        lines.pop_back();
        --rows;
        --shrink;
    }
    // Without lines above, the surplus top rows are erased so that `lines` holds exactly the
    // screen. Otherwise they stay in `lines` and count as above the screen once the row count is
    // lowered.
    if (shrink > 0 && !keepsLinesAbove) {
        const auto top = lines.end() - rows;
        lines.erase(top, top + shrink);
    }
    cursor.row = std::max(0, cursor.row - shrink);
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
    // Other characters have no drawing here, and `put` then writes them as they are.
    default: return std::nullopt;
    }
}

CorvelTerminalTranscript::CorvelTerminalTranscript()
    : m_lines(size_t(kDefaultRows))
{
}

// Dropping `m_primary` also ends the alternate screen, and the normal screen's lines go with it.
// The parser state and the half-read surrogate are cleared too, so a sequence cut off before the
// reset cannot swallow text that comes after it.
void CorvelTerminalTranscript::reset()
{
    m_lines.assign(size_t(m_rows), Line());
    m_cursor = {};
    m_scrollTop = 0;
    m_scrollBottom = m_rows - 1;
    m_parserState = ParserState::normal;
    m_controlSequence.clear();
    m_usesLineDrawing = false;
    m_primary.reset();
    m_savedCursor = {};
    m_pendingHighSurrogate = 0;
}

void CorvelTerminalTranscript::setSize(int columns, int rows)
{
    columns = std::clamp(columns, 1, kMaximumColumns);
    // At least one row, so there is a cursor row to write to, and never more rows than the line
    // limit.
    rows = std::clamp(rows, 1, std::min(kMaximumRows, m_maximumLines));
    if (rows != m_rows) {
        // Needs the old row count, so it runs before `m_rows` changes; until then the new
        // `screenTop` would not match the lines. While the alternate screen shows, only that
        // screen is fitted here, and the normal one waits until it is shown again.
        fitScreen(m_lines, m_cursor, m_rows, rows, !m_primary);
        m_rows = rows;
        trimToMaximumLines();
    }
    m_columns = columns;
    // The cursor may equal `m_columns`, which means the last column is written and the next
    // character wraps. The saved cursor below never holds that state, so its limit is one less.
    m_cursor.column = std::min(m_cursor.column, m_columns);
    m_scrollTop = 0;
    m_scrollBottom = m_rows - 1;
    m_savedCursor.row = std::min(m_savedCursor.row, m_rows - 1);
    m_savedCursor.column = std::min(m_savedCursor.column, m_columns - 1);
}

void CorvelTerminalTranscript::feed(const QString& text)
{
    const qsizetype size = text.size();
    const QChar* data = text.constData();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = data[i].unicode();
        // A pair split between two pieces is joined again.
        if (m_pendingHighSurrogate) {
            // Cleared as it is read, so one high half is used for one following unit. If that unit
            // is not a low half, the high half becomes U+FFFD and the unit is then handled as
            // usual.
            const char16_t high = std::exchange(m_pendingHighSurrogate, 0);
            if (QChar::isLowSurrogate(unit)) {
                process(QChar::surrogateToUcs4(high, unit));
                continue;
            }
            process(0xFFFD);
        }
        // Runs of plain text (most of what programs print) skip the parser.
        if (unit >= 0x20 && unit < 0x7F && m_parserState == ParserState::normal && !m_usesLineDrawing) {
            qsizetype end = i + 1;
            // The run holds no control characters, so the parser state and character set cannot
            // change inside it.
            while (end < size && data[end].unicode() >= 0x20 && data[end].unicode() < 0x7F) {
                ++end;
            }
            putPlain(data + i, end - i);
            // The loop's own increment then lands on the first unit after the run.
            i = end - 1;
            continue;
        }
        if (QChar::isHighSurrogate(unit)) {
            if (i + 1 == size) {
                // A high half at the very end of a piece waits for the next call, since its
                // partner may arrive there.
                m_pendingHighSurrogate = unit;
            } else if (QChar::isLowSurrogate(data[i + 1].unicode())) {
                process(QChar::surrogateToUcs4(unit, data[i + 1].unicode()));
                ++i;
            } else {
                process(0xFFFD);
            }
            continue;
        }
        // A low half with no high half before it is drawn as U+FFFD, so no lone surrogate is
        // stored in a cell.
        process(QChar::isSurrogate(unit) ? 0xFFFD : unit);
    }
}

QString CorvelTerminalTranscript::renderedText() const
{
    // Nothing above the screen: its blank rows below the cursor are left out.
    size_t end = m_lines.size();
    if (screenTop() == 0) {
        // The cursor's own row is kept even when blank, so `cursorOffset` stays within the text.
        const size_t cursorLineEnd = size_t(m_cursor.row) + 1;
        while (end > cursorLineEnd && isEmpty(m_lines[end - 1])) {
            --end;
        }
    }
    // Each line is counted with a line feed, and one is taken off at the end: "ab" and "c" give 3
    // + 2 - 1 = 4 units. The copying loop below writes exactly that many, so a change to how cells
    // are written must be made in `utf16Length` too.
    qsizetype length = 0;
    for (size_t i = 0; i < end; ++i) {
        length += utf16Length(m_lines[i], m_lines[i].size()) + 1;
    }
    // Written in place: appending cell by cell cost more than the parse.
    QString text(std::max<qsizetype>(length - 1, 0), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (size_t i = 0; i < end; ++i) {
        if (i > 0) {
            *out++ = u'\n';
        }
        for (const char32_t cell : m_lines[i]) {
            if (cell > 0xFFFF) {
                *out++ = QChar::highSurrogate(cell);
                *out++ = QChar::lowSurrogate(cell);
            } else {
                *out++ = char16_t(cell);
            }
        }
    }
    return text;
}

// Adds up the lines before the cursor's, with a line feed each, then the cells before the cursor.
// With "ab" above "c" and the cursor at column 5 of the second row, that is 3 + 1 = 4, the end of
// the text.
qsizetype CorvelTerminalTranscript::cursorOffset() const
{
    qsizetype offset = 0;
    const size_t row = screenTop() + size_t(m_cursor.row);
    for (size_t i = 0; i < row; ++i) {
        offset += utf16Length(m_lines[i], m_lines[i].size()) + 1;
    }
    return offset + utf16Length(m_lines[row], size_t(std::max(m_cursor.column, 0)));
}

void CorvelTerminalTranscript::trimToMaximumLines()
{
    // The limit never drops below the row count, because `screenTop` subtracts the rows from the
    // line count and would wrap around.
    const size_t limit = size_t(std::max(m_maximumLines, m_rows));
    while (m_lines.size() > limit) {
        m_lines.pop_front();
    }
}

void CorvelTerminalTranscript::scrollUp()
{
    if (!m_primary && m_scrollTop == 0 && m_scrollBottom == m_rows - 1) {
        // The top row goes above the screen, where the view keeps it. Once
        // the lines are at their limit, the oldest one's storage becomes the
        // new row: a flood of output then allocates nothing per line.
        if (m_lines.size() >= size_t(std::max(m_maximumLines, m_rows))) {
            Line reused = std::move(m_lines.front());
            m_lines.pop_front();
            reused.clear();
            m_lines.push_back(std::move(reused));
        } else {
            m_lines.emplace_back();
        }
        trimToMaximumLines();
        return;
    }
    // Taken before the erase, which shortens `m_lines` and would shift the result by one.
    const size_t top = screenTop();
    m_lines.erase(m_lines.begin() + qsizetype(top + size_t(m_scrollTop)));
    // After the erase the region's rows have moved up by one, so its old bottom index is the place
    // for the blank row. For a region of rows 2 to 5, rows 3 to 5 become 2 to 4 and the blank goes
    // in at 5. Rows outside the region stay in place.
    m_lines.insert(m_lines.begin() + qsizetype(top + size_t(m_scrollBottom)), Line());
}

// The region's bottom row is lost and a blank one enters at its top. The line count is the same
// afterwards, so nothing returns from above the screen.
void CorvelTerminalTranscript::scrollDown()
{
    const size_t top = screenTop();
    m_lines.erase(m_lines.begin() + qsizetype(top + size_t(m_scrollBottom)));
    m_lines.insert(m_lines.begin() + qsizetype(top + size_t(m_scrollTop)), Line());
}

void CorvelTerminalTranscript::index()
{
    // Only the region's bottom row scrolls. Below the region the cursor moves down freely and
    // stays put on the screen's last row.
    if (m_cursor.row == m_scrollBottom) {
        scrollUp();
    } else if (m_cursor.row < m_rows - 1) {
        ++m_cursor.row;
    }
}

void CorvelTerminalTranscript::reverseIndex()
{
    if (m_cursor.row == m_scrollTop) {
        scrollDown();
    } else if (m_cursor.row > 0) {
        --m_cursor.row;
    }
}

void CorvelTerminalTranscript::clearScreen()
{
    // Only the screen's rows are emptied; lines above it stay, and so does the cursor.
    for (int row = 0; row < m_rows; ++row) {
        line(row).clear();
    }
}

void CorvelTerminalTranscript::moveToRow(int row)
{
    m_cursor.row = std::clamp(row, 0, m_rows - 1);
    // A move ends the wait for the next character to wrap.
    m_cursor.column = std::min(m_cursor.column, m_columns - 1);
}

void CorvelTerminalTranscript::put(char32_t character)
{
    if (m_usesLineDrawing) {
        if (const auto drawn = lineDrawingCharacter(character)) {
            character = *drawn;
        }
    }
    // May wrap and scroll, so the column is read after it. The line then reaches at least to the
    // cursor, which leaves two cases: append at its end or overwrite a cell.
    Line& current = writableCursorLine();
    const size_t column = size_t(m_cursor.column);
    if (column == current.size()) {
        current.push_back(character);
    } else {
        current[column] = character;
    }
    ++m_cursor.column;
}

CorvelTerminalTranscript::Line& CorvelTerminalTranscript::writableCursorLine()
{
    // A character past the last column waits there until the next one wraps it.
    if (m_cursor.column >= m_columns) {
        m_cursor.column = 0;
        index();
    }
    // Fetched after the wrap, as `index` may change both the row and the lines. The reference
    // holds only until lines are next added or removed.
    Line& current = cursorLine();
    const size_t column = size_t(m_cursor.column);
    if (current.size() < column) {
        // Fills the gap left by a cursor move: writing at column 10 of a 3-cell line first adds 7
        // spaces.
        current.resize(column, U' ');
    }
    return current;
}

void CorvelTerminalTranscript::putPlain(const QChar* characters, qsizetype count)
{
    while (count > 0) {
        Line& current = writableCursorLine();
        const size_t column = size_t(m_cursor.column);
        // At least 1, because the call above has wrapped a full row, so the loop always advances.
        // At 120 columns, 200 characters starting at column 100 are written as 20, 120 and 60.
        const qsizetype fitting = std::min<qsizetype>(count, m_columns - m_cursor.column);
        // Grown once for the run rather than a cell at a time.
        if (current.size() < column + size_t(fitting)) {
            // The new cells are all overwritten by the loop below, as the line already reached the
            // cursor's column.
            current.resize(column + size_t(fitting));
        }
        for (qsizetype i = 0; i < fitting; ++i) {
            current[column + size_t(i)] = characters[i].unicode();
        }
        m_cursor.column += int(fitting);
        characters += fitting;
        count -= fitting;
    }
}

void CorvelTerminalTranscript::process(char32_t scalar)
{
    switch (m_parserState) {
    case ParserState::normal:
        switch (scalar) {
        case 0x08:
            // Moves only, erasing nothing. A cursor waiting to wrap counts as on the last column
            // first, so at 120 columns it goes from 120 to 118.
            m_cursor.column = std::max(0, std::min(m_cursor.column, m_columns - 1) - 1);
            return;
        case 0x09:
            // To the next tab stop (every 8 columns), never past the last column;
            // the cells passed over keep what they hold.
            m_cursor.column = std::min((std::min(m_cursor.column, m_columns) / 8 + 1) * 8, m_columns - 1);
            return;
        case 0x0A:
            // A line feed also returns to the first column.
            index();
            m_cursor.column = 0;
            return;
        case 0x0D:
            m_cursor.column = 0;
            return;
        case 0x1B:
            m_parserState = ParserState::escape;
            return;
        default:
            // Other controls (bell, shift-in and -out, form feed) and DEL draw nothing.
            if (scalar >= 0x20 && scalar != 0x7F) {
                put(scalar);
            }
            return;
        }
    case ParserState::escape:
        // Set first, so an escape with an unknown letter ends here and draws nothing; the cases
        // that read on choose their own state.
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
            // Saved without the wait to wrap, so restoring it puts the cursor on a real column.
            m_savedCursor = {m_cursor.row, std::min(m_cursor.column, m_columns - 1)};
            break;
        case U'8':
            m_cursor = m_savedCursor;
            break;
        case U'D':
            index();
            break;
        case U'M':
            reverseIndex();
            break;
        default:
            break;
        }
        return;
    case ParserState::characterSet:
        // Both `ESC (` and `ESC )` come here and share one flag: "0" turns line drawing on, and
        // any other character turns it off.
        m_usesLineDrawing = scalar == U'0';
        m_parserState = ParserState::normal;
        return;
    case ParserState::operatingSystemCommand:
        // The command's text is dropped as it is read. It ends at a bell or at ESC followed by a
        // backslash; ESC followed by anything else goes on reading the command.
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
        // A character in this range ends the sequence and names the command; those before it are
        // kept as parameters.
        if (scalar >= 0x40 && scalar <= 0x7E) {
            m_parserState = ParserState::normal;
            executeControlSequence(scalar);
        } else if (m_controlSequence.size() >= kControlSequenceLimit) {
            // An overlong sequence is given up without being run, and what follows is read as
            // ordinary text.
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
    // Marks are stripped so that the number next to them can be read: "?1049" would otherwise
    // parse as 0. Whether a "?" came first is checked on the untrimmed text below.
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
    // A missing, zero or negative number means 1, for repeat counts as well as for positions
    // counted from 1.
    const int count = n >= 1 ? n : 1;
    const bool privateMode = m_controlSequence.startsWith(u'?');
    const bool alternateScreen =
        privateMode && std::find(parameters.begin(), parameters.end(), 1049) != parameters.end();
    const int column = std::min(m_cursor.column, m_columns - 1);

    switch (final) {
    case U'A':
        // Within the scroll region the cursor stops at its top.
        moveToRow(std::max(m_cursor.row - count, m_cursor.row >= m_scrollTop ? m_scrollTop : 0));
        break;
    case U'B':
        // With a region of rows 5 to 20, moving down 10 from row 18 stops at 20. A cursor already
        // below the region can go on to the screen's last row.
        moveToRow(std::min(m_cursor.row + count, m_cursor.row <= m_scrollBottom ? m_scrollBottom : m_rows - 1));
        break;
    case U'C':
        m_cursor.column = std::min(column + count, m_columns - 1);
        break;
    case U'D':
        m_cursor.column = std::max(0, column - count);
        break;
    case U'G':
        m_cursor.column = std::min(count, m_columns) - 1;
        break;
    case U'H':
    case U'f': {
        // Row and column count from 1 and default to 1: "5;10" lands on row 4, column 9 as stored
        // here. Rows count from the top of the screen, not of the scroll region.
        const int to = parameters.size() > 1 ? std::max(parameters[1], 1) : 1;
        m_cursor.row = std::min(count, m_rows) - 1;
        m_cursor.column = std::min(to, m_columns) - 1;
        break;
    }
    case U'd':
        moveToRow(std::min(count, m_rows) - 1);
        break;
    case U'b': {
        const Line& current = cursorLine();
        if (m_cursor.column >= 1 && int(current.size()) >= m_cursor.column) {
            // Copied out, because `put` may wrap and scroll, after which `current` may no longer
            // refer to this line.
            const char32_t previous = current[size_t(m_cursor.column - 1)];
            const int repeats = std::min(count, m_columns);
            for (int i = 0; i < repeats; ++i) {
                put(previous);
            }
        }
        break;
    }
    case U'K': {
        Line& current = cursorLine();
        if (n == 2) {
            current.clear();
        } else if (n == 1) {
            // Up to and with the cursor's cell.
            blank(current, 0, size_t(column) + 1);
        } else if (current.size() > size_t(m_cursor.column)) {
            // Cutting is enough, since cells past a line's end are blank; a line that ends before
            // the cursor is left alone.
            current.resize(size_t(m_cursor.column));
        }
        break;
    }
    case U'J':
        if (n == 2) {
            clearScreen();
        } else if (n == 3) {
            // The lines above the screen go too.
            clearScreen();
            while (screenTop() > 0) {
                m_lines.pop_front();
            }
        } else if (n == 1) {
            // Rows above the cursor are emptied whole, then the cursor's row up to and with its
            // cell.
            for (int row = 0; row < m_cursor.row; ++row) {
                line(row).clear();
            }
            blank(cursorLine(), 0, size_t(column) + 1);
        } else {
            Line& current = cursorLine();
            if (current.size() > size_t(m_cursor.column)) {
                current.resize(size_t(m_cursor.column));
            }
            for (int row = m_cursor.row + 1; row < m_rows; ++row) {
                line(row).clear();
            }
        }
        break;
    case U'P': {
        Line& current = cursorLine();
        if (current.size() > size_t(column)) {
            const size_t removed = std::min<size_t>(current.size() - size_t(column), size_t(count));
            // The rest of the line closes up to the left: removing 2 cells at column 2 of "abcdef"
            // leaves "abef".
            current.erase(size_t(column), removed);
        }
        break;
    }
    case U'X': {
        // Never past the right margin, so a huge count cannot grow the line.
        const int erased = std::min(count, m_columns - column);
        if (erased > 0) {
            Line& current = cursorLine();
            const size_t end = size_t(column) + size_t(erased);
            if (current.size() < end) {
                current.resize(end, U' ');
            }
            std::fill_n(current.begin() + column, erased, U' ');
        }
        break;
    }
    case U'r': {
        if (privateMode) {
            break;
        }
        const int top = (n >= 1 ? n : 1) - 1;
        // "5;20" gives rows 4 to 19. A missing or too large bottom becomes the last row.
        const int bottom = (parameters.size() > 1 && parameters[1] >= 1 ? std::min(parameters[1], m_rows) : m_rows) - 1;
        // A region needs at least two rows; anything else is ignored and the cursor stays. As the
        // bottom is on the screen, this also keeps the top on it.
        if (top < bottom) {
            m_scrollTop = top;
            m_scrollBottom = bottom;
            m_cursor = {};
        }
        break;
    }
    case U'h':
        // A repeated request while the alternate screen shows does nothing, which keeps it from
        // replacing the saved normal screen.
        if (alternateScreen && !m_primary) {
            // The alternate screen: the same size, blank, nothing above it,
            // the cursor at its top left.
            m_primary = Primary{std::move(m_lines), m_cursor, m_savedCursor, m_rows};
            m_lines.assign(size_t(m_rows), Line());
            m_cursor = {};
        }
        break;
    case U'l':
        if (alternateScreen && m_primary) {
            Primary primary = std::move(*m_primary);
            m_primary.reset();
            // The window may have been resized while the alternate screen showed, so the normal
            // screen is fitted from the row count it was saved with. It keeps lines above, so its
            // surplus rows move there and are not lost.
            fitScreen(primary.lines, primary.cursor, primary.rows, m_rows, true);
            m_lines = std::move(primary.lines);
            m_cursor = primary.cursor;
            m_cursor.column = std::min(m_cursor.column, m_columns);
            m_savedCursor = primary.savedCursor;
            // Needed after `m_lines` is the normal screen again, since fitting may have added
            // blank rows beyond the limit.
            trimToMaximumLines();
        }
        break;
    default:
        break;
    }
}
