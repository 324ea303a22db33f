// The terminal transcript fed what a shell (or a program run in it) writes:
// any bytes, decoded per piece as the read loop does, in pieces of any size
// and at any column count. Whatever comes, there is always a line, the
// cursor's row exists, the line limit holds, the cursor's offset lies
// inside the text, and no line grows past what the margin allows.
#include "CorvelTerminalTranscript.h"

#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    CorvelTerminalTranscript transcript;
    transcript.setColumns(20 + data[0] % 381);
    const size_t piece = 1 + data[1] % 64;
    const char* bytes = reinterpret_cast<const char*>(data) + 2;
    size_t remaining = size - 2;
    size_t longestAllowed = 400;
    while (remaining > 0) {
        const size_t length = std::min(piece, remaining);
        transcript.feed(QString::fromUtf8(QByteArrayView(bytes, qsizetype(length))));
        bytes += length;
        remaining -= length;
        const auto& lines = transcript.lines();
        if (lines.empty() || transcript.cursorRow() < 0 || size_t(transcript.cursorRow()) >= lines.size() ||
            lines.size() > size_t(transcript.maximumLines()) || transcript.cursorColumn() < 0 ||
            transcript.cursorOffset() > transcript.renderedText().size()) {
            std::abort();
        }
        for (const auto& line : lines) {
            if (line.size() > longestAllowed) {
                std::abort();
            }
        }
    }
    return 0;
}
