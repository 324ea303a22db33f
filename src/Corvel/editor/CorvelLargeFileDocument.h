#pragma once

#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>
#include <tl/expected.hpp>

#include <memory>
#include <optional>
#include <vector>

#include "CorvelLargeFileDocumentError.h"

// A text file too large to hand to the text view whole, shown one page at a
// time: the file (read through a descriptor kept open, never mapped, so a
// file truncated by another program is a read error rather than SIGBUS),
// a sparse index of line starts, pages of at
// most 1000 lines and 1 MiB that split neither a line nor a UTF-8 character
// when they can avoid it, and saving an edited page by rewriting the file
// through a temporary file beside it.
//
// Immutable once built, so it may be built on a worker thread (load()) and
// read from any thread. Only the line feed ends a line; a carriage return is
// an ordinary byte of its line.
class CorvelLargeFileDocument {
public:
    using Error = CorvelLargeFileDocumentError;
    template <typename T>
    using Result = tl::expected<T, Error>;

    static constexpr qint64 checkpointInterval = 4096;
    static constexpr qint64 linesPerPage = 1000;
    static constexpr qint64 bytesPerPage = 1048576;
    static constexpr qint64 linesOnePageBack = 1000;
    static constexpr qint64 bytesOnePageBack = 1048576;
    static constexpr qint64 writeChunkBytes = 1048576;

    // One line start of the sparse index.
    struct Checkpoint {
        qint64 line = 1;  // 1-based
        qint64 byte = 0;  // offset of the line's first byte
        bool operator==(const Checkpoint&) const = default;
    };

    struct Page {
        qint64 startByte = 0;
        qint64 endByte = 0;  // exclusive
        qint64 startLine = 1;
        qint64 endLine = 1;  // never below startLine
        QString text;
        // Decoded with U+FFFD for bytes that are not UTF-8: saving it would
        // write the replacements over the original bytes.
        bool hasReplacements = false;
        bool operator==(const Page&) const = default;
    };

    // The bounds of pages; small ones reach many pages with little data
    // (fuzzing, tests). A page holds at least 8 bytes.
    struct Paging {
        qint64 linesPerPage = CorvelLargeFileDocument::linesPerPage;
        qint64 bytesPerPage = CorvelLargeFileDocument::bytesPerPage;
        qint64 linesOnePageBack = CorvelLargeFileDocument::linesOnePageBack;
        qint64 bytesOnePageBack = CorvelLargeFileDocument::bytesOnePageBack;
    };

    // How a page's bytes become text: strictly (bytes that are not UTF-8
    // fail) or with U+FFFD in their place, for showing such a page read-only.
    enum class Decoding { strict, replacing };

    // Which file, as it was when opened: a page cut before the line index was
    // built belongs to a document only when both saw the same file.
    struct Stamp {
        qint64 size = 0;
        qint64 modificationTime = 0;  // nanoseconds since the epoch
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const Stamp&) const = default;
    };

    // The page that ends a file, cut before any of its lines are counted.
    struct EndPage {
        Page page;  // startLine and endLine are 0: unknown until numbered()
        Stamp stamp;
    };

    // Reads and indexes the file on the calling thread. Only a regular file
    // is read: a FIFO, socket or device node fails at once without blocking.
    static Result<std::shared_ptr<const CorvelLargeFileDocument>> open(const QUrl& url);
    static Result<std::shared_ptr<const CorvelLargeFileDocument>> open(const QUrl& url, Paging paging);
    // The same on a worker thread; the result comes back on the awaiting thread.
    static QCoro::Task<Result<std::shared_ptr<const CorvelLargeFileDocument>>> load(QUrl url);
    // The last page of the file, read back from its end only, the way `tail`
    // reads: ready long before the whole file's line feeds are counted. It
    // ends the file, holds at most linesPerPage lines and bytesPerPage bytes,
    // and starts at a line start (else, one line longer than bytesPerPage, at
    // a character start): the page that page() cuts from the same start.
    // Regular files only, as open().
    static Result<EndPage> lastPage(const QUrl& url, Decoding decoding = Decoding::strict);
    static Result<EndPage> lastPage(const QUrl& url, Paging paging, Decoding decoding = Decoding::strict);

    ~CorvelLargeFileDocument();
    CorvelLargeFileDocument(const CorvelLargeFileDocument&) = delete;
    CorvelLargeFileDocument& operator=(const CorvelLargeFileDocument&) = delete;

    const QUrl& url() const { return m_url; }
    const Paging& paging() const { return m_paging; }
    qint64 size() const { return m_size; }
    // The file's modification time when it was opened, in nanoseconds since the epoch.
    qint64 modificationTime() const { return m_modificationTime; }
    // Whether the file at the document's path is still the one opened, unchanged.
    bool isUnchangedOnDisk() const;
    // Whether the opened file (wherever it is now) still has its size and modification time.
    bool isUnchangedSinceOpened() const;
    const std::vector<Checkpoint>& checkpoints() const { return m_checkpoints; }
    // Line feeds plus 1: a file ending in a line feed has an empty last line.
    qint64 lineCount() const { return m_lineCount; }

    // The first byte of a 1-based line; 0 for lines up to 1; the data's
    // length past the last line.
    qint64 byteOffset(qint64 line) const;
    // 1 plus the line feeds before `byte`.
    qint64 lineNumber(qint64 byte) const;

    // The page from `start`, ending at `end` when given. Fails with
    // corruptFile for a start or end outside the data, and with
    // inapplicableStringEncoding when the bytes are not UTF-8.
    Result<Page> page(qint64 start, std::optional<qint64> end = std::nullopt,
                      Decoding decoding = Decoding::strict) const;
    // The last page (as the static lastPage() cuts it) of this document.
    Result<Page> endPage(Decoding decoding = Decoding::strict) const;
    // `end` with its line numbers, when it was cut from the file this
    // document indexed; nothing when the file changed in between.
    std::optional<Page> numbered(const EndPage& end) const;
    // The page before the one that starts at `startByte` on `startLine`;
    // nothing when that page starts the file.
    Result<std::optional<Page>> previousPage(qint64 startByte, qint64 startLine,
                                             Decoding decoding = Decoding::strict) const;

    // Writes to `target` the bytes before [startByte, endByte), the text's
    // UTF-8 and the bytes after it, through a hidden temporary file beside
    // the target that then replaces it. The document itself is unchanged.
    // Fails with changedOnDisk when the opened file got another size or
    // modification time, or, saving over its own path, when another file
    // took its place: the outside change would be overwritten or mixed in.
    Result<void> save(const QString& pageText, qint64 startByte, qint64 endByte, const QUrl& target) const;

    // Writes [from, to) of the data to `fd` in chunks of writeChunkBytes.
    bool writeBytes(qint64 from, qint64 to, int fd) const;
    static qint64 lineFeedCount(const QString& text);

private:
    CorvelLargeFileDocument() = default;
    // Opens a regular file without blocking and reads its stamp; -1 with errno set.
    static int openRegular(const QString& path, Stamp& stamp);
    // Where the last page starts and its bytes, found by reading back from
    // the file's end; nothing on a read failure.
    struct EndBytes {
        qint64 start = 0;
        QByteArray bytes;
    };
    static std::optional<EndBytes> endPageBytes(int fd, qint64 size, const Paging& paging);
    static Result<EndPage> cutEndPage(int fd, const Stamp& stamp, const Paging& paging, Decoding decoding,
                                      const QString& path);
    Stamp stamp() const { return {m_size, m_modificationTime, m_device, m_inode}; }
    // The bytes [from, to) of the file; nothing when they can no longer be
    // read (an I/O error, or the file shrank since it was opened).
    std::optional<QByteArray> read(qint64 from, qint64 to) const;
    // The offset just past the `k`-th line feed (k >= 1) from `from`, or -1.
    qint64 afterLineFeeds(qint64 from, qint64 k) const;
    // Builds the line index, reading the file through `fd`; false on a read failure.
    bool index(int fd);
    qint64 countLineFeeds(qint64 from, qint64 to) const;
    Error encodingError() const { return Error(Error::Kind::inapplicableStringEncoding, m_url.toLocalFile()); }

    QUrl m_url;
    int m_fd = -1;  // closed with the document
    qint64 m_size = 0;
    qint64 m_modificationTime = 0;
    quint64 m_device = 0;
    quint64 m_inode = 0;
    std::vector<Checkpoint> m_checkpoints;
    qint64 m_lineCount = 1;
    Paging m_paging;
};
