#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

// The screen model behind a terminal view: what a shell writes (text with
// control sequences) becomes plain lines and a cursor. It keeps no colours
// or other attributes; styling sequences are read and dropped. There is no
// fixed screen height: rows count from the first kept line, and at most
// `maximumLines` lines are kept. It never answers the shell. Main thread only.
class CorvelTerminalTranscript {
public:
    enum class ParserState { normal, escape, controlSequence, operatingSystemCommand, operatingSystemCommandEscape, characterSet };

    using Line = std::u32string;  // one cell per Unicode scalar
    struct Position {
        int row = 0;
        int column = 0;
        bool operator==(const Position&) const = default;
    };
    struct SavedScreen {
        std::vector<Line> lines;
        int row = 0;
        int column = 0;
    };

    static constexpr int kMaximumLines = 2000;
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
    void reset();

    // Every line's characters, lines joined by "\n", no line feed at the end.
    QString renderedText() const;
    QString text() const { return renderedText(); }
    // The cursor's position in renderedText() in UTF-16 code units.
    qsizetype cursorOffset() const;

    int columns() const { return m_columns; }
    void setColumns(int columns) { m_columns = columns; }

    const std::vector<Line>& lines() const { return m_lines; }
    int cursorRow() const { return m_cursorRow; }
    int cursorColumn() const { return m_cursorColumn; }
    ParserState parserState() const { return m_parserState; }
    bool usesLineDrawing() const { return m_usesLineDrawing; }
    bool showsAlternateScreen() const { return m_primaryScreen.has_value(); }
    int maximumLines() const { return m_maximumLines; }

private:
    void process(char32_t scalar);
    void put(char32_t character);
    void lineFeed(int rows);
    void trimToMaximumLines();
    void ensureCursorRow();
    void executeControlSequence(char32_t final);
    Line& cursorLine() { return m_lines[static_cast<size_t>(m_cursorRow)]; }

    std::vector<Line> m_lines;
    int m_cursorRow = 0;
    int m_cursorColumn = 0;
    int m_columns = 120;
    ParserState m_parserState = ParserState::normal;
    QString m_controlSequence;
    bool m_usesLineDrawing = false;
    Position m_savedCursor;
    std::optional<SavedScreen> m_primaryScreen;
    int m_maximumLines = kMaximumLines;
    char16_t m_pendingHighSurrogate = 0;
};
