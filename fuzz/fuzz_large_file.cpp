// The large-file document over a file of any bytes: its line index, its
// pages read forwards and backwards, and its last page read back from the
// end before indexing, checked against the bytes themselves.
// The input describes the file compactly (a head, a unit repeated up to
// 65,535 times, a tail) and the pages' bounds (down to 8 bytes and one
// line, the document's own paging code with small numbers), so that many
// pages, their caps and the 4,096-line index step are reached with files of
// at most 16 KiB (four index steps of empty lines), fast enough to explore.
// The file lives in memory (memfd) and the document opens it by its /proc
// path, as it opens any file.
#include "CorvelFuzzInput.h"
#include "CorvelLargeFileDocument.h"

#include <QStringDecoder>

#include <algorithm>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

using Document = CorvelLargeFileDocument;

constexpr qsizetype kMaxFileBytes = 16 * 1024;

QByteArray describedFile(CorvelFuzzInput& input)
{
    const std::uint16_t repeats = input.word();
    const QByteArray head = input.bytes(input.byte());
    const QByteArray unit = input.bytes(input.byte());
    const QByteArray tail = input.rest();
    QByteArray file = head;
    if (!unit.isEmpty()) {
        file += unit.repeated(qMin<qsizetype>(repeats, (kMaxFileBytes - head.size()) / unit.size()));
    }
    return file + tail;
}

int memoryFile(const QByteArray& bytes)
{
    static const int fd = ::memfd_create("corvel-fuzz-large-file", MFD_CLOEXEC);
    CORVEL_FUZZ_CHECK(fd >= 0);
    CORVEL_FUZZ_CHECK(::ftruncate(fd, 0) == 0);
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), done);
        CORVEL_FUZZ_CHECK(n > 0);
        done += n;
    }
    return fd;
}

std::optional<QString> strictUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

// The file with the offsets of its line feeds, to answer line questions at once.
struct File {
    QByteArray bytes;
    std::vector<qint64> lineFeeds;

    explicit File(QByteArray content) : bytes(std::move(content))
    {
        for (qsizetype at = bytes.indexOf('\n'); at >= 0; at = bytes.indexOf('\n', at + 1)) {
            lineFeeds.push_back(at);
        }
    }
    qint64 size() const { return bytes.size(); }
    // 1 plus the line feeds before `offset`.
    qint64 lineAt(qint64 offset) const
    {
        return 1 + (std::lower_bound(lineFeeds.begin(), lineFeeds.end(), offset) - lineFeeds.begin());
    }
    bool startsLine(qint64 offset) const { return offset == 0 || bytes.at(offset - 1) == '\n'; }
};

void checkPage(const File& file, const Document& document, const Document::Page& page, qint64 start)
{
    CORVEL_FUZZ_CHECK(page.startByte == start);
    CORVEL_FUZZ_CHECK(page.endByte <= file.size() && page.endByte - page.startByte <= document.paging().bytesPerPage);
    const QByteArrayView bytes = QByteArrayView(file.bytes).sliced(page.startByte, page.endByte - page.startByte);
    const qint64 lineFeeds = bytes.count('\n');
    CORVEL_FUZZ_CHECK(lineFeeds <= document.paging().linesPerPage);
    CORVEL_FUZZ_CHECK(page.startLine == file.lineAt(page.startByte));
    const bool endsWithLineFeed = !bytes.isEmpty() && bytes.back() == '\n';
    CORVEL_FUZZ_CHECK(page.endLine == qMax(page.startLine, page.startLine + lineFeeds - (endsWithLineFeed ? 1 : 0)));
    const std::optional<QString> strict = strictUtf8(bytes);
    CORVEL_FUZZ_CHECK(page.hasReplacements == !strict.has_value());
    if (strict) {
        CORVEL_FUZZ_CHECK(page.text == *strict);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CorvelFuzzInput input(data, size);
    const std::uint8_t probes = input.byte();
    Document::Paging paging;
    paging.bytesPerPage = 8 + input.word() % 4096;
    paging.linesPerPage = 1 + input.byte();
    paging.bytesOnePageBack = 8 + input.word() % 4096;
    paging.linesOnePageBack = 1 + input.byte();
    const File file(describedFile(input));
    const int fd = memoryFile(file.bytes);

    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/proc/self/fd/%1").arg(fd));
    const auto end = Document::lastPage(url, paging, Document::Decoding::replacing);
    CORVEL_FUZZ_CHECK(end.has_value());
    const auto opened = Document::open(url, paging);
    CORVEL_FUZZ_CHECK(opened.has_value());
    const Document& document = **opened;
    CORVEL_FUZZ_CHECK(document.size() == file.size());
    CORVEL_FUZZ_CHECK(document.lineCount() == 1 + qint64(file.lineFeeds.size()));
    for (const Document::Checkpoint& checkpoint : document.checkpoints()) {
        CORVEL_FUZZ_CHECK(checkpoint.byte <= file.size() && checkpoint.line == file.lineAt(checkpoint.byte));
        CORVEL_FUZZ_CHECK(file.startsLine(checkpoint.byte));
    }

    // Forwards from the start: every page starts where the last one ended,
    // and every page but one at the end of the file moves on.
    QList<Document::Page> pages;
    qint64 start = 0;
    // At most 256 pages: the rest of a long file repeats what they reach.
    for (int guard = 0; guard < 256; ++guard) {
        const auto page = document.page(start, std::nullopt, Document::Decoding::replacing);
        CORVEL_FUZZ_CHECK(page.has_value());
        checkPage(file, document, *page, start);
        pages.append(*page);
        if (page->endByte == file.size()) {
            break;
        }
        CORVEL_FUZZ_CHECK(page->endByte > start);
        start = page->endByte;
    }
    // The pages of a UTF-8 file are its text, cut between characters.
    if (const std::optional<QString> whole = strictUtf8(file.bytes); whole && pages.last().endByte == file.size()) {
        QString joined;
        for (const Document::Page& page : pages) {
            joined += page.text;
        }
        CORVEL_FUZZ_CHECK(joined == *whole);
    }
    // Backwards from each page: the page before starts before it and ends
    // no later than where it starts (exactly there when the lines back fit
    // in one page; else a page's bytes after its own start).
    for (const Document::Page& page : pages) {
        const auto previous = document.previousPage(page.startByte, page.startLine, Document::Decoding::replacing);
        CORVEL_FUZZ_CHECK(previous.has_value());
        if (page.startByte == 0) {
            CORVEL_FUZZ_CHECK(!previous->has_value());
            continue;
        }
        CORVEL_FUZZ_CHECK(previous->has_value());
        CORVEL_FUZZ_CHECK((*previous)->startByte < page.startByte && (*previous)->endByte <= page.startByte);
        CORVEL_FUZZ_CHECK((*previous)->endByte > (*previous)->startByte);
        checkPage(file, document, **previous, (*previous)->startByte);
    }
    // The end read first ends the file, holds something of a file that is
    // not empty, and once numbered is the page the document cuts from there.
    CORVEL_FUZZ_CHECK(end->page.endByte == file.size() && end->page.startByte <= file.size());
    CORVEL_FUZZ_CHECK(file.size() == 0 || end->page.startByte < file.size());
    const std::optional<Document::Page> numbered = document.numbered(*end);
    CORVEL_FUZZ_CHECK(numbered.has_value());
    checkPage(file, document, *numbered, end->page.startByte);
    const auto cut = document.page(end->page.startByte, std::nullopt, Document::Decoding::replacing);
    CORVEL_FUZZ_CHECK(cut.has_value() && *cut == *numbered);
    // The index's answers at a few lines and offsets the input picks.
    for (int i = 0; i < (probes & 7); ++i) {
        const qint64 line = 1 + qint64(probes) * (i + 1) * 997 % document.lineCount();
        const qint64 offset = document.byteOffset(line);
        CORVEL_FUZZ_CHECK(offset <= file.size() && file.lineAt(offset) == line && file.startsLine(offset));
        const qint64 byte = qint64(probes) * (i + 1) * 7919 % (file.size() + 1);
        CORVEL_FUZZ_CHECK(document.lineNumber(byte) == file.lineAt(byte));
    }
    const auto outside = document.page(file.size() + 1);
    CORVEL_FUZZ_CHECK(!outside.has_value());
    return 0;
}
