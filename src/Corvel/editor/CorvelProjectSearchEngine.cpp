#include "CorvelProjectSearchEngine.h"
#include "CorvelProjectSearchEngineWalk.h"

#include "CorvelRegularFile.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString CorvelFindReport::summary() const
{
    const QString matchPart =
        matchCount == 1 ? QStringLiteral("1 match") : QString::number(matchCount) + QStringLiteral(" matches");
    const QString filePart =
        files.size() == 1 ? QStringLiteral("1 file") : QString::number(files.size()) + QStringLiteral(" files");
    return matchPart + QStringLiteral(" in ") + filePart;
}

const CorvelFindReport& CorvelFindReport::empty()
{
    static const CorvelFindReport report;
    return report;
}

namespace CorvelProjectSearchEngine {

namespace {

const QStringList kExcludedDirectoryNames = {
    QStringLiteral(".git"),         QStringLiteral(".venv"),  QStringLiteral("venv"),
    QStringLiteral("__pycache__"),  QStringLiteral("node_modules"), QStringLiteral(".build"),
    QStringLiteral(".mypy_cache"),  QStringLiteral(".pytest_cache")};

}  // namespace

bool isExcludedDirectoryName(const QString& name)
{
    return kExcludedDirectoryNames.contains(name) || name.startsWith(QLatin1String(".corvel")) ||
           name.endsWith(QLatin1String(".egg-info"));
}

QCollator fileBrowserCollator(Qt::CaseSensitivity sensitivity)
{
    // The user's order; under the C locale (code points, capitals first) the
    // root order of the Unicode collation stands in, as a file browser's does.
    const QLocale system;
    QCollator collator(system.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : system);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(sensitivity);
    return collator;
}

std::vector<int> fileBrowserRanks(const QStringList& texts)
{
    const QCollator collator = fileBrowserCollator();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(texts.size()));
    for (const QString& text : texts) {
        keys.push_back(collator.sortKey(text));
    }
    std::vector<size_t> order(keys.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&keys](size_t a, size_t b) { return keys[a].compare(keys[b]) < 0; });
    std::vector<int> ranks(keys.size(), 0);
    int rank = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && keys[order[i - 1]].compare(keys[order[i]]) != 0) {
            ++rank;
        }
        ranks[order[i]] = rank;
    }
    return ranks;
}

namespace {

// Indexes of `texts` in file-browser order, stable.
std::vector<qsizetype> fileBrowserOrder(const QStringList& texts)
{
    const std::vector<int> ranks = fileBrowserRanks(texts);
    std::vector<qsizetype> order(size_t(texts.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&ranks](qsizetype a, qsizetype b) { return ranks[size_t(a)] < ranks[size_t(b)]; });
    return order;
}

}  // namespace

QList<QUrl> enumerateProjectFiles(const QUrl& root, int limit, const std::function<bool()>& cancelled)
{
    QStringList paths;
    if (limit <= 0) {
        return {};
    }
    std::vector<QString> stack{QDir::cleanPath(root.toLocalFile())};
    while (!stack.empty() && paths.size() < limit) {
        const QString folder = stack.back();
        stack.pop_back();
        if (cancelled && cancelled()) {
            return {};
        }
        for (ListedEntry& entry : listFolder(folder)) {
            if (entry.kind == EntryKind::folder) {
                if (!isExcludedDirectoryName(entry.name)) {
                    stack.push_back(std::move(entry.path));
                }
            } else if (entry.kind == EntryKind::file) {
                paths.append(std::move(entry.path));
                if (paths.size() >= limit) {
                    break;
                }
            }
        }
    }
    if (cancelled && cancelled()) {
        return {};
    }

    const std::vector<qsizetype> order = fileBrowserOrder(paths);
    QList<QUrl> urls;
    urls.reserve(paths.size());
    for (const qsizetype index : order) {
        urls.append(QUrl::fromLocalFile(paths[index]));
    }
    return urls;
}

namespace {

const QSet<QString>& binaryExtensions()
{
    static const QSet<QString> names = {
        // images
        QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("gif"), QStringLiteral("bmp"), QStringLiteral("tiff"), QStringLiteral("ico"), QStringLiteral("icns"), QStringLiteral("webp"),
        QStringLiteral("heic"), QStringLiteral("pdf"),
        // archives
        QStringLiteral("zip"), QStringLiteral("gz"), QStringLiteral("tar"), QStringLiteral("bz2"), QStringLiteral("xz"), QStringLiteral("whl"), QStringLiteral("egg"), QStringLiteral("jar"),
        // compiled code
        QStringLiteral("so"), QStringLiteral("dylib"), QStringLiteral("a"), QStringLiteral("o"), QStringLiteral("pyc"), QStringLiteral("pyo"), QStringLiteral("pyd"), QStringLiteral("bin"), QStringLiteral("exe"), QStringLiteral("dll"),
        // media
        QStringLiteral("mp3"), QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("wav"), QStringLiteral("aiff"), QStringLiteral("avi"), QStringLiteral("mkv"),
        // fonts
        QStringLiteral("ttf"), QStringLiteral("otf"), QStringLiteral("woff"), QStringLiteral("woff2"),
        // data
        QStringLiteral("db"), QStringLiteral("sqlite"), QStringLiteral("sqlite3"), QStringLiteral("npy"), QStringLiteral("npz"), QStringLiteral("pkl")};
    return names;
}

// The file's bytes when it is a regular file of at most 1 MiB. Opened
// without blocking (a FIFO would wait for a writer) and judged by the open
// descriptor, not the name: a link to /dev/zero has a link's size and no
// end.
std::optional<QByteArray> readSearchableFile(int folderFD, const QByteArray& name)
{
    const int fd = ::openat(folderFD, name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    std::optional<QByteArray> result;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kLargestSearchedFile) {
        // Read to the end, at most one byte past the limit: a file that grew
        // since fstat is skipped as too large. The buffer starts at the size
        // fstat gave, so a small file costs a small buffer.
        QByteArray bytes(qsizetype(info.st_size) + 1, Qt::Uninitialized);
        qsizetype filled = 0;
        bool failed = false;
        while (true) {
            if (filled == bytes.size()) {
                if (bytes.size() > kLargestSearchedFile) {
                    break;
                }
                bytes.resize(qsizetype(kLargestSearchedFile) + 1);
            }
            const ssize_t got = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                failed = true;
                break;
            }
            if (got == 0) {
                break;
            }
            filled += got;
        }
        if (!failed && filled <= kLargestSearchedFile) {
            bytes.truncate(filled);
            result = std::move(bytes);
        }
    }
    ::close(fd);
    return result;
}

// Graphemes of `text` from UTF-16 position 0 up to `position`.
int graphemesBefore(QStringView text, qsizetype position)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), int(text.size()));
    int count = 0;
    while (finder.toNextBoundary() >= 0 && finder.position() <= position) {
        ++count;
    }
    return count;
}

// `count` graphemes of `text` from grapheme `first`.
QString graphemeSlice(QStringView text, int first, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), int(text.size()));
    qsizetype start = 0;
    for (int i = 0; i < first && finder.toNextBoundary() >= 0; ++i) {
        start = finder.position();
    }
    qsizetype end = start;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) {
            break;
        }
        end = next;
    }
    return text.mid(start, end - start).toString();
}

CorvelFindMatch makeMatch(const QString& filePath, int line, int offset, QStringView lineText)
{
    return {filePath + u'#' + QString::number(line) + u'#' + QString::number(offset), line, offset + 1,
            snippet(lineText, offset)};
}

// ASCII upper-case letters to lower case, every other byte as it is.
inline unsigned char foldedByte(unsigned char byte)
{
    return static_cast<unsigned char>(byte + ((unsigned char)(byte - 'A') < 26 ? 32 : 0));
}

// A file without the query's bytes has no match, so it is neither checked
// nor decoded. Without match case the test folds ASCII letters, which is
// exact for an ASCII query except where folding crosses the ASCII edge: the
// Kelvin sign folds to k and the long s to s, so a file holding either of
// those beside such a query is searched in full. Other queries are never
// skipped.
struct LiteralPrescan {
    QByteArray utf8;  // lower-cased when folding
    bool caseSensitive = true;
    bool folding = false;
    QList<QByteArray> crossingLetters;  // UTF-8 of letters that fold into the query

    LiteralPrescan(const QString& query, bool matchCase) : utf8(query.toUtf8()), caseSensitive(matchCase)
    {
        if (caseSensitive || utf8.size() != query.size()) {
            return;  // match case, or not ASCII
        }
        folding = true;
        utf8 = utf8.toLower();
        if (utf8.contains('k')) {
            crossingLetters.append(QByteArrayLiteral("\xE2\x84\xAA"));
        }
        if (utf8.contains('s')) {
            crossingLetters.append(QByteArrayLiteral("\xC5\xBF"));
        }
    }

    bool mayMatch(const QByteArray& bytes) const
    {
        const QByteArrayView haystack(bytes);
        if (caseSensitive) {
            return containsLiteral(haystack, utf8, false);
        }
        if (!folding) {
            return true;
        }
        for (const QByteArray& letter : crossingLetters) {
            if (containsLiteral(haystack, letter, false)) {
                return true;
            }
        }
        return containsLiteral(haystack, utf8, true);
    }
};

// The matches of the file at `path`, opened as its name from `nameStart`
// on in the folder `folderFD` unless that is -1; `idPath` is the path match
// ids name, made from `path` as its URL's path when a first match needs it.
QList<CorvelFindMatch> searchFileBytes(const QString& path, int folderFD, qsizetype nameStart, QString idPath,
                                       const QRegularExpression& expression, int limit,
                                       const LiteralPrescan* prescan)
{
    QList<CorvelFindMatch> matches;
    const std::optional<QByteArray> bytes =
        folderFD >= 0 ? readSearchableFile(folderFD, QFile::encodeName(QStringView(path).mid(nameStart).toString()))
                      : readSearchableFile(AT_FDCWD, QFile::encodeName(path));
    if (!bytes || limit < 1 || (prescan && !prescan->mayMatch(*bytes))) {
        return matches;
    }
    if (std::memchr(bytes->constData(), 0, size_t(std::min<qsizetype>(bytes->size(), kBinaryProbeBytes)))) {
        return matches;  // binary
    }
    // The byte-order mark counts in columns, as it does for the replace.
    const std::optional<QString> text = CorvelRegularFile::utf8Text(*bytes, CorvelRegularFile::ByteOrderMark::kept);
    if (!text) {
        return matches;
    }
    forEachLineMatch(expression, *text, [&](int line, int offset, int, QStringView lineText) {
        if (idPath.isEmpty()) {
            idPath = QUrl::fromLocalFile(path).path();
        }
        matches.append(makeMatch(idPath, line, offset, lineText));
        return matches.size() < limit;
    });
    return matches;
}



}  // namespace

bool containsLiteral(QByteArrayView haystack, QByteArrayView needle, bool foldASCII)
{
    const size_t length = size_t(needle.size());
    const size_t size = size_t(haystack.size());
    if (length == 0) {
        return true;
    }
    if (length > size) {
        return false;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(haystack.data());
    const auto* wanted = reinterpret_cast<const unsigned char*>(needle.data());
    // A letter of a folded needle is compared with 0x20 set, which makes its
    // capital the same byte and no other.
    auto isLetter = [](unsigned char byte) { return (unsigned char)((byte | 0x20) - 'a') < 26; };
    const unsigned char first = foldASCII ? foldedByte(wanted[0]) : wanted[0];
    const unsigned char last = foldASCII ? foldedByte(wanted[length - 1]) : wanted[length - 1];
    const unsigned char firstMask = foldASCII && isLetter(first) ? 0x20 : 0;
    const unsigned char lastMask = foldASCII && isLetter(last) ? 0x20 : 0;
    auto sameAt = [&](size_t at) {
        if (!foldASCII) {
            return std::memcmp(data + at, wanted, length) == 0;
        }
        for (size_t j = 0; j < length; ++j) {
            if (foldedByte(data[at + j]) != foldedByte(wanted[j])) {
                return false;
            }
        }
        return true;
    };
    const size_t starts = size - length + 1;  // candidate start positions
    size_t at = 0;
#if defined(__SSE2__)
    // The first and the last byte of the needle compared 16 starts at a
    // time; only starts where both agree are compared in full.
    const __m128i firstBytes = _mm_set1_epi8(char(first));
    const __m128i lastBytes = _mm_set1_epi8(char(last));
    const __m128i firstMasks = _mm_set1_epi8(char(firstMask));
    const __m128i lastMasks = _mm_set1_epi8(char(lastMask));
    for (; at + 16 <= starts; at += 16) {
        const __m128i heads = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)), firstMasks);
        const __m128i tails =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + length - 1)), lastMasks);
        unsigned candidates = unsigned(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(heads, firstBytes), _mm_cmpeq_epi8(tails, lastBytes))));
        while (candidates != 0) {
            const unsigned bit = unsigned(__builtin_ctz(candidates));
            if (sameAt(at + bit)) {
                return true;
            }
            candidates &= candidates - 1;
        }
    }
#endif
    for (; at < starts; ++at) {
        if ((data[at] | firstMask) == first && (data[at + length - 1] | lastMask) == last && sameAt(at)) {
            return true;
        }
    }
    return false;
}

bool isBinaryExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot >= 0 && binaryExtensions().contains(fileName.mid(dot + 1).toLower());
}

QRegularExpression literalExpression(const QString& query, bool caseSensitive, bool wholeWord)
{
    QString pattern = QRegularExpression::escape(query);
    if (wholeWord) {
        pattern = QStringLiteral("(?<![\\p{L}\\p{N}_])") + pattern + QStringLiteral("(?![\\p{L}\\p{N}_])");
    }
    QRegularExpression expression(pattern, caseSensitive ? QRegularExpression::NoPatternOption
                                                         : QRegularExpression::CaseInsensitiveOption);
    expression.optimize();
    return expression;
}

void forEachLineMatch(const QRegularExpression& expression, QStringView text,
                      const std::function<bool(int line, int offset, int length, QStringView lineText)>& onMatch)
{
    if (!expression.isValid()) {
        return;
    }
    if (expression.pattern().contains(u'\n')) {
        // Such a pattern would only match across a line feed: never.
        return;
    }
    // One pass over the whole text. A pattern without a line feed never
    // matches one, and a line feed is neither letter, number nor underscore,
    // so this finds exactly what matching each line on its own would.
    int line = 1;
    qsizetype lineStart = 0;
    qsizetype counted = 0;  // line feeds before here are in `line`
    QRegularExpressionMatchIterator it = expression.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype start = match.capturedStart();
        for (qsizetype feed = text.indexOf(u'\n', counted); feed >= 0 && feed < start;
             feed = text.indexOf(u'\n', feed + 1)) {
            ++line;
            lineStart = feed + 1;
        }
        counted = start;
        qsizetype lineEnd = text.indexOf(u'\n', start);
        if (lineEnd < 0) {
            lineEnd = text.size();
        }
        if (!onMatch(line, int(start - lineStart), int(match.capturedLength()),
                     text.mid(lineStart, lineEnd - lineStart))) {
            return;
        }
    }
}

QString snippet(QStringView line, int matchStart)
{
    qsizetype indent = 0;
    while (indent < line.size() && (line[indent] == u' ' || line[indent] == u'\t')) {
        ++indent;
    }
    QStringView trimmed = line.mid(indent);
    if (trimmed.endsWith(u'\r')) {
        trimmed.chop(1);
    }
    if (trimmed.isEmpty()) {
        return {};
    }
    const qsizetype anchorOffset = std::clamp<qsizetype>(matchStart - indent, 0, trimmed.size());
    const int anchor = graphemesBefore(trimmed, anchorOffset);
    if (anchor < 15) {
        return graphemeSlice(trimmed, 0, kSnippetLength);
    }
    return QStringLiteral("\u2026") + graphemeSlice(trimmed, anchor - 12, kSnippetLength);
}

QList<CorvelFindMatch> searchFile(const QUrl& url, const QRegularExpression& expression, int limit)
{
    return searchFileBytes(url.toLocalFile(), -1, 0, url.path(), expression, limit, nullptr);
}

CorvelFindReport searchProject(const QString& query, const QUrl& root, bool caseSensitive, bool wholeWord,
                               const std::function<bool()>& cancelled)
{
    if (query.isEmpty()) {
        return CorvelFindReport::empty();
    }
    const QRegularExpression expression = literalExpression(query, caseSensitive, wholeWord);
    if (!expression.isValid()) {
        return CorvelFindReport::empty();
    }
    const LiteralPrescan prescan(query, caseSensitive);
    const QString projectPath = QDir::cleanPath(root.toLocalFile());
    auto isCancelled = [&cancelled] { return cancelled && cancelled(); };

    // The engine's own pool: a long search does not hold the application's
    // global pool, and its files are searched side by side.
    static QThreadPool pool;
    [[maybe_unused]] static const bool sized = [] {
        pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        return true;
    }();

    CorvelFindReport report;
    report.query = query;
    // The walk lists folders and searches their files on the pool, each
    // file with the file limit, and hands them here in walk order, where
    // each is cut to the allowance left: what a file-by-file walk finds.
    OrderedWalkSteps steps;
    steps.search = [&expression, &prescan](const QString& path, int folderFD, qsizetype nameStart) {
        return searchFileBytes(path, folderFD, nameStart, QString(), expression, kFileMatchLimit, &prescan);
    };
    steps.cancelled = isCancelled;
    steps.take = [&report, &projectPath](const QString& path, QList<CorvelFindMatch>& matches) {
        const int allowance = kReportMatchLimit - report.matchCount;
        if (allowance < 1) {
            report.truncated = true;
            return false;
        }
        if (matches.isEmpty()) {
            return true;
        }
        if (matches.size() > allowance) {
            matches.resize(allowance);
        }
        report.matchCount += int(matches.size());
        if (matches.size() >= kFileMatchLimit || report.matchCount >= kReportMatchLimit) {
            report.truncated = true;  // the rest of this folder is still taken
        }
        const QUrl url = QUrl::fromLocalFile(path);
        QString relative = path;
        if (relative.startsWith(projectPath)) {
            relative.remove(0, projectPath.size());
            while (relative.startsWith(u'/')) {
                relative.remove(0, 1);
            }
        }
        report.files.append({url, url.fileName(), relative, std::move(matches)});
        return true;
    };
    steps.folderDone = [&report] { return !report.truncated; };
    if (!walkInOrder(pool, projectPath, steps)) {
        return CorvelFindReport::empty();
    }
    if (isCancelled()) {
        return CorvelFindReport::empty();
    }
    QStringList relativePaths;
    relativePaths.reserve(report.files.size());
    for (const CorvelFindFile& file : report.files) {
        relativePaths.append(file.relativePath);
    }
    QList<CorvelFindFile> sorted;
    sorted.reserve(report.files.size());
    for (const qsizetype index : fileBrowserOrder(relativePaths)) {
        sorted.append(std::move(report.files[index]));
    }
    report.files = std::move(sorted);
    return report;
}

}  // namespace CorvelProjectSearchEngine
