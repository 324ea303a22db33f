#pragma once

#include <QByteArrayView>
#include <QCollator>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

// One occurrence of the query in a file.
struct CorvelFindMatch {
    // The file URL's path, "#", the 1-based line, "#", the 0-based offset in
    // UTF-16 code units from the line's start: "/p/a.py#12#0".
    QString id;
    int line = 0;    // 1-based; only a line feed ends a line
    int column = 0;  // 1-based, UTF-16 code units from the last line feed
    QString snippet;

    bool operator==(const CorvelFindMatch&) const = default;
};

// One file with 1 to 40 matches in file order.
struct CorvelFindFile {
    QUrl url;              // as the folder listing gave it
    QString name;          // the URL's last path component
    QString relativePath;  // path below the project folder
    QList<CorvelFindMatch> matches;

    bool operator==(const CorvelFindFile&) const = default;
};

// The result of one project search.
struct CorvelFindReport {
    QString query;  // exactly as searched, not trimmed
    QList<CorvelFindFile> files;  // in file-browser order of relativePath
    int matchCount = 0;           // never above 300
    bool truncated = false;       // a limit cut the search short

    // "1 match in 1 file", "41 matches in 2 files", "0 matches in 0 files".
    QString summary() const;
    // No query, no files: the result of an empty query, a pattern that
    // cannot be built and a cancelled search.
    static const CorvelFindReport& empty();

    bool operator==(const CorvelFindReport&) const = default;
};

// The project folder walk behind find in files and the navigation palette's
// file mode. Plain functions without state: call them off the UI thread.
namespace CorvelProjectSearchEngine {

// The folders the walk never enters: ".git", ".venv", "venv", "__pycache__",
// "node_modules", ".build", ".mypy_cache", ".pytest_cache", and any name
// beginning with ".corvel" or ending with ".egg-info". Exact, case-sensitive.
bool isExcludedDirectoryName(const QString& name);

// Up to `limit` files of the project folder `root`, as standardized file
// URLs in file-browser order of their paths. Hidden entries are skipped and
// excluded folders not entered. Only regular files are listed (a link is
// followed to see what it names; a FIFO, socket, device or dangling link is
// left out), and a linked folder is not entered, so links cannot loop. A
// folder that cannot be listed counts as empty. When `cancelled` answers
// true before a folder is listed, the result is empty.
QList<QUrl> enumerateProjectFiles(const QUrl& root, int limit, const std::function<bool()>& cancelled = {});

// The one order file names and paths are listed in, as a file browser
// lists them: digits compared as numbers, case ignored. Under the C locale
// (a session without LANG) English rules stand in, since Qt's collator
// ignores numeric mode there. One collator per sort; with many items make a
// sort key per item once (`QCollator::sortKey`).
QCollator fileBrowserCollator(Qt::CaseSensitivity sensitivity = Qt::CaseInsensitive);
// Each text's place in that order, equal texts sharing one: one collator,
// one sort key per text.
std::vector<int> fileBrowserRanks(const QStringList& texts);

// Limits of one search: a keystroke in the find panel never starts
// unbounded work.
inline constexpr int kReportMatchLimit = 300;
inline constexpr int kFileMatchLimit = 40;
inline constexpr qint64 kLargestSearchedFile = 1048576;
inline constexpr int kBinaryProbeBytes = 8192;
inline constexpr int kSnippetLength = 180;

// Lower-case extensions of files never opened by the search (images,
// archives, compiled code, media, fonts, data). A name without an extension
// is never skipped by them.
bool isBinaryExtension(const QString& fileName);

// Whether `needle` occurs in `haystack` as bytes; with `foldASCII` the
// letters A to Z match their lower case too (and nothing else is folded).
// The test that lets the search skip a file without decoding it.
bool containsLiteral(QByteArrayView haystack, QByteArrayView needle, bool foldASCII);

// The one expression the project search and the project replace build from
// what the user typed, so a match the search shows is found again by the
// replace: the query as literal text, with whole word a letter, number or
// underscore of any script on neither side, case folded unless
// `caseSensitive`. Invalid only when it cannot be built.
QRegularExpression literalExpression(const QString& query, bool caseSensitive, bool wholeWord);

// The one matcher over a decoded text: calls `onMatch(line, offset, length,
// lineText)` for each match left to right, never overlapping, `line`
// 1-based and `offset` in UTF-16 code units from the last line feed (a
// lone CR, U+2028 and the like do not start a line; a CR before a line feed
// stays in `lineText`). A match never crosses a line feed. Stops when
// `onMatch` returns false.
void forEachLineMatch(const QRegularExpression& expression, QStringView text,
                      const std::function<bool(int line, int offset, int length, QStringView lineText)>& onMatch);

// The trimmed line around a match starting at UTF-16 `matchStart`: the
// indentation (spaces and tabs) and one final CR dropped, at most 180
// characters, led by "…" and 12 characters when the match starts 15 or
// more characters in. Characters are user-perceived (graphemes).
QString snippet(QStringView line, int matchStart);

// The matches of one file, at most `limit` (at least 1). Only a regular
// file of at most 1 MiB is read (a FIFO or a link to a device is left
// alone without blocking), whole with read(), never mapped; a NUL among
// the first 8,192 bytes or invalid UTF-8 gives none.
QList<CorvelFindMatch> searchFile(const QUrl& url, const QRegularExpression& expression, int limit);

// Every occurrence of `query` as literal text in the text files of the
// project folder `root`, bounded by the limits above; hidden entries,
// excluded folders, binary extensions and large files are skipped, and a
// linked folder is not entered. Never fails: a failure shrinks the report.
// `cancelled` is read before each folder and before the end; once it
// answers true the result is `CorvelFindReport::empty()`, never partial.
// Blocks: call it off the UI thread. Folders are listed and files searched
// side by side on a pool of the engine's own, and merged in walk order, so
// the report is the one a file-by-file walk gives.
CorvelFindReport searchProject(const QString& query, const QUrl& root, bool caseSensitive, bool wholeWord,
                               const std::function<bool()>& cancelled = {});

}  // namespace CorvelProjectSearchEngine
