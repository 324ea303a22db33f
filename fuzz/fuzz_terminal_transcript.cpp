// The terminal transcript fed what a shell (or a program run in it) writes:
// any bytes, decoded per piece as the read loop does, in pieces of any size,
// on a screen of any size the view can send, resized on the way. Whatever
// comes, the screen keeps the pty's rows with the cursor on it and its
// scroll region inside it, the line limit holds, the cursor's offset lies
// inside the text, no line of the screen grows past the margin, and the
// same text gives the same screen however it is split.
#include "CorvelTerminalTranscript.h"

#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

void checkScreen(const CorvelTerminalTranscript& transcript, int longestAllowed)
{
    const auto& lines = transcript.lines();
    check(transcript.rows() >= 1 && lines.size() >= size_t(transcript.rows()));
    check(lines.size() <= size_t(std::max(transcript.maximumLines(), transcript.rows())));
    check(size_t(transcript.linesAboveScreen()) + size_t(transcript.rows()) == lines.size());
    check(!transcript.showsAlternateScreen() || transcript.linesAboveScreen() == 0);
    check(transcript.cursorRow() >= 0 && transcript.cursorRow() < transcript.rows());
    check(transcript.cursorColumn() >= 0 && transcript.cursorColumn() <= transcript.columns());
    check(transcript.scrollTop() >= 0 && transcript.scrollTop() < transcript.scrollBottom() &&
          transcript.scrollBottom() < transcript.rows());
    check(transcript.cursorOffset() <= transcript.renderedText().size());
    for (int row = 0; row < transcript.rows(); ++row) {
        check(transcript.screenLine(row).size() <= size_t(longestAllowed));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) {
        return 0;
    }
    const int columns = 20 + data[0] % 381;
    const int rows = 5 + data[1] % 196;
    const size_t piece = 1 + data[2] % 64;
    // A resize once this far in, to the size the fourth byte gives.
    const size_t resizeAt = size_t(data[3]) * 4;
    const int resizedColumns = 20 + (data[3] * 7) % 381;
    const int resizedRows = 5 + (data[3] * 13) % 196;
    const char* bytes = reinterpret_cast<const char*>(data) + 4;
    const size_t length = size - 4;

    CorvelTerminalTranscript transcript;
    transcript.setSize(columns, rows);
    int longestAllowed = columns;
    bool resized = false;
    for (size_t at = 0; at < length; at += piece) {
        if (!resized && at >= resizeAt) {
            resized = true;
            transcript.setSize(resizedColumns, resizedRows);
            // Lines are not re-wrapped: a narrower screen keeps longer lines.
            longestAllowed = std::max(longestAllowed, resizedColumns);
        }
        transcript.feed(QString::fromUtf8(QByteArrayView(bytes + at, qsizetype(std::min(piece, length - at)))));
        checkScreen(transcript, longestAllowed);
    }

    // The same text in one piece and split anywhere (through a surrogate
    // pair too) gives the same screen.
    const QString text = QString::fromUtf8(QByteArrayView(bytes, qsizetype(length)));
    CorvelTerminalTranscript whole;
    whole.setSize(columns, rows);
    whole.feed(text);
    CorvelTerminalTranscript split;
    split.setSize(columns, rows);
    for (qsizetype at = 0; at < text.size(); at += qsizetype(piece)) {
        split.feed(text.mid(at, qsizetype(piece)));
    }
    check(whole.renderedText() == split.renderedText());
    check(whole.cursorRow() == split.cursorRow() && whole.cursorColumn() == split.cursorColumn());
    check(whole.linesAboveScreen() == split.linesAboveScreen());
    checkScreen(whole, columns);
    return 0;
}
