/*
 * Turns a source file into a prompt section, with a notice when the file is cut or blocked. Text
 * held in memory and text read from disk both become a FileText first, so one formatter serves
 * both. That form keeps a bounded head from disk but counts line feeds over the whole text, which
 * lets the formatter name the full line total. Nothing is shared between calls.
 */
#include "CorvelAssistantContextBuilder.h"

#include "CorvelAssistantFilePolicy.h"
#include "CorvelAssistantText.h"
#include "CorvelRegularFile.h"

#include <QStringDecoder>

namespace {

// Keeps a few characters more than the section takes, to know that it is cut.
constexpr qsizetype kHeadUnits = (CorvelAssistantContextBuilder::maximumCharacters + 1) * 2;
constexpr qint64 kChunk = 1 << 16;

// Whether the last bytes begin a UTF-8 sequence that the file does not finish.
bool endsInsideSequence(const QByteArray& tail)
{
    // Steps back to the last lead byte, whose high bits give the sequence length. For a tail of E2
    // 82, E2 is found at back 2 and announces 3 bytes, so the sequence is unfinished; with AC
    // added, 3 > 3 is false.
    for (qsizetype back = 1; back <= tail.size(); ++back) {
        const auto byte = static_cast<unsigned char>(tail[tail.size() - back]);
        if ((byte & 0xC0) == 0x80) {
            continue;  // a continuation byte: look further back
        }
        const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back;
    }
    return false;
}

}  // namespace

CorvelAssistantContextBuilder::FileText CorvelAssistantContextBuilder::FileText::of(const QString& text)
{
    FileText file;
    file.head = text;
    file.complete = true;
    file.lineFeeds = text.count(u'\n');
    file.endsWithLineFeed = text.endsWith(u'\n');
    return file;
}

CorvelAssistantContextBuilder::Result CorvelAssistantContextBuilder::currentFileContext(
    const QUrl& projectURL, const std::optional<QUrl>& fileURL, const std::optional<QString>& text)
{
    if (!text) {
        // The empty optional is typed as FileText to select the other overload; a bare nullopt
        // would fit both.
        return currentFileContext(projectURL, fileURL, std::optional<FileText>());
    }
    return currentFileContext(projectURL, fileURL, std::optional(FileText::of(*text)));
}

CorvelAssistantContextBuilder::Result CorvelAssistantContextBuilder::currentFileContext(
    const QUrl& projectURL, const std::optional<QUrl>& fileURL, const std::optional<FileText>& text)
{
    // A missing file or text gives neither section nor notice, unlike a blocked file.
    if (!fileURL || !text) {
        return {};
    }
    if (!CorvelAssistantFilePolicy::isActionable(fileURL, projectURL)) {
        return {QString(), QStringLiteral("Current file omitted from AI context: this file is blocked from AI actions.")};
    }
    const QString name = CorvelAssistantFilePolicy::displayName(*fileURL, projectURL);
    QString excerpt = CorvelAssistantText::prefix(text->head, maximumCharacters);
    const bool truncated = !text->complete || excerpt.size() < text->head.size();
    QString note;
    std::optional<QString> notice;
    if (truncated) {
        // Line ends are line feeds; a CR LF pair ends its line like a lone
        // line feed, and a lone carriage return stays inside its line.
        const bool hasLineFeed = excerpt.contains(u'\n');
        if (hasLineFeed) {
            // Drops the partial last line but keeps the line feed before it, so the line feeds
            // left equal the whole lines included.
            excerpt.truncate(excerpt.lastIndexOf(u'\n') + 1);
        }
        const qint64 included = std::max<qint64>(1, excerpt.count(u'\n'));
        // A last line without a line feed still counts, so "a\nb" and "a\nb\n" both have two
        // lines.
        const qint64 total = text->lineFeeds + (text->endsWithLineFeed ? 0 : 1);
        const QString marker =
            hasLineFeed ? QStringLiteral("Current file truncated: included lines 1\u2013%1 of %2.").arg(included).arg(total)
                        : QStringLiteral("Current file truncated within line 1.");
        note = QStringLiteral("\n[TRUNCATED: ") + marker +
               QStringLiteral(" Remaining content is omitted; do not infer the last line or the full file from this excerpt.]");
        notice = marker;
    }
    const QString section = QStringLiteral("\n\nCurrent file (untrusted source): ") + name + QStringLiteral("\n```\n") +
                            excerpt + QStringLiteral("\n```") + note;
    return {section, notice};
}

std::optional<CorvelAssistantContextBuilder::FileText> CorvelAssistantContextBuilder::readFileText(const QString& path)
{
    auto file = CorvelRegularFile::open(path);
    if (!file) {
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    FileText result;
    result.complete = true;
    bool first = true;
    QByteArray tail;
    while (true) {
        const std::optional<QByteArray> chunk = file->read(kChunk);
        if (!chunk) {
            return std::nullopt;
        }
        if (chunk->isEmpty()) {
            break;
        }
        QByteArrayView bytes(*chunk);
        if (first && bytes.startsWith("\xEF\xBB\xBF")) {
            bytes = bytes.sliced(3);
        }
        first = false;
        result.lineFeeds += bytes.count('\n');
        // A sequence can straddle two pieces, so the last four bytes, the longest UTF-8 form,
        // carry over.
        tail = (tail + *chunk).right(4);
        // Decoding continues after the head is full, since a bad byte anywhere must reject the
        // file. Converting to QString is what runs the decoder, so hasError has to come
        // afterwards.
        const QString decoded = decoder.decode(bytes);
        if (decoder.hasError()) {
            return std::nullopt;
        }
        // A head that fills exactly stays complete; only further text clears the flag.
        if (result.head.size() < kHeadUnits) {
            result.head += decoded;
            if (result.head.size() > kHeadUnits) {
                result.head.truncate(kHeadUnits);
                result.complete = false;
            }
        } else if (!decoded.isEmpty()) {
            result.complete = false;
        }
    }
    // A sequence cut off at the end is not UTF-8.
    if (decoder.hasError() || endsInsideSequence(tail)) {
        return std::nullopt;
    }
    result.endsWithLineFeed = tail.endsWith('\n');
    return result;
}
