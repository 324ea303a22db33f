#pragma once

#include <QString>

#include <deque>
#include <optional>
#include <string>
#include <vector>

// The screen model behind a terminal view: what a shell writes (text with
// control sequences) becomes plain lines and a cursor. It keeps a screen of
// the pty's size (`rows` × `columns`) with its scroll region, and above it
// the lines that scrolled off its top, at most `maximumLines` lines in all;
// cursor rows count from the screen's first row, as the programs that
// address the cursor count them. Full-screen programs draw on an alternate
// screen of the same size, which keeps no lines above it. No colours or
// other attributes are kept; styling sequences are read and dropped. It
// never answers the shell. Main thread only.
class CorvelTerminalTranscript {
public:
    enum class ParserState { normal, escape, controlSequence, operatingSystemCommand, operatingSystemCommandEscape, characterSet };

    using Line = std::u32string;  // one cell per Unicode scalar; cells past its end are blank
    struct Position {
        int row = 0;
        int column = 0;
        bool operator==(const Position&) const = default;
    };

    static constexpr int kMaximumLines = 2000;
    static constexpr int kDefaultColumns = 120;
    static constexpr int kDefaultRows = 30;
    static constexpr int kMaximumRows = 500;
    static constexpr int kMaximumColumns = 1000;
    // Counts in control sequences saturate here.
    static constexpr int kParameterLimit = 9999;
    // The most characters collected between ESC [ and the final character.
    static constexpr int kControlSequenceLimit = 64;

    // The DEC Special Graphics letters and the box-drawing characters they stand for.
    static std::optional<char32_t> lineDrawingCharacter(char32_t letter);

    CorvelTerminalTranscript();

    // Passes the text's scalars in order to the parser; state carries over
    // between calls, so a sequence may be split across pieces.
    void feed(const QString& text);
    void write(const QString& text) { feed(text); }
    // Back to one blank screen; the size stays.
    void reset();

    // The lines above the screen and the screen's rows, joined by "\n", no
    // line feed at the end. Blank rows below the cursor are left out while
    // nothing has scrolled off the screen (a new shell shows its prompt, not
    // a page of empty lines); once lines lie above it the whole screen is
    // there, so the text's end is the screen's bottom.
    QString renderedText() const;
    QString text() const { return renderedText(); }
    // The cursor's position in renderedText() in UTF-16 code units.
    qsizetype cursorOffset() const;

    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    void setColumns(int columns) { setSize(columns, m_rows); }
    void setRows(int rows) { setSize(m_columns, rows); }
    // The pty's new size. Growing takes lines back from above the screen
    // (what was at its bottom stays there), shrinking drops blank rows below
    // the cursor first and then moves rows off the top; lines are not
    // re-wrapped. The scroll region becomes the whole screen.
    void setSize(int columns, int rows);

    // Every kept line: above the screen, then the screen (the alternate
    // screen alone while it is shown).
    const std::deque<Line>& lines() const { return m_lines; }
    // Row `row` of the screen.
    const Line& screenLine(int row) const { return m_lines[screenTop() + size_t(row)]; }
    // How many kept lines lie above the screen.
    int linesAboveScreen() const { return int(screenTop()); }
    // The cursor's row on the screen and its column; the column equals
    // `columns` after the last column was written, until the next character
    // wraps.
    int cursorRow() const { return m_cursor.row; }
    int cursorColumn() const { return m_cursor.column; }
    // The scroll region's first and last rows.
    int scrollTop() const { return m_scrollTop; }
    int scrollBottom() const { return m_scrollBottom; }
    ParserState parserState() const { return m_parserState; }
    bool usesLineDrawing() const { return m_usesLineDrawing; }
    bool showsAlternateScreen() const { return m_primary.has_value(); }
    int maximumLines() const { return m_maximumLines; }

private:
    // The normal screen while the alternate one is shown.
    struct Primary {
        std::deque<Line> lines;
        Position cursor;
        Position savedCursor;
        int rows = 0;
    };

    size_t screenTop() const { return m_lines.size() - size_t(m_rows); }
    Line& line(int row) { return m_lines[screenTop() + size_t(row)]; }
    Line& cursorLine() { return line(m_cursor.row); }
    void process(char32_t scalar);
    // The cursor's line, ready for a character at the cursor: wrapped to the
    // next line first when the cursor is past the last column.
    Line& writableCursorLine();
    void put(char32_t character);
    // `put` for each of `count` printable ASCII characters, a line at a time.
    void putPlain(const QChar* characters, qsizetype count);
    // Down one row; at the scroll region's bottom the region moves up.
    void index();
    // Up one row; at the scroll region's top the region moves down.
    void reverseIndex();
    void scrollUp();
    void scrollDown();
    void trimToMaximumLines();
    void clearScreen();
    void moveToRow(int row);
    void executeControlSequence(char32_t final);

    std::deque<Line> m_lines;
    Position m_cursor;
    int m_columns = kDefaultColumns;
    int m_rows = kDefaultRows;
    int m_scrollTop = 0;
    int m_scrollBottom = kDefaultRows - 1;
    ParserState m_parserState = ParserState::normal;
    QString m_controlSequence;
    bool m_usesLineDrawing = false;
    Position m_savedCursor;
    std::optional<Primary> m_primary;
    int m_maximumLines = kMaximumLines;
    char16_t m_pendingHighSurrogate = 0;
};
