/*
 * Reads guide chapters from a folder and narrows them to those that match a search. A chapter's
 * index comes from its file name, its title and word list from its text. The loader keeps the full
 * sorted list beside the visible one, and filtering starts from the full list again. Chapter words
 * and query tokens are both lower-cased in the root locale and then composed to NFC, so that plain
 * code-unit comparison can find prefixes.
 */
#include "QXLoader.h"

#include "CorvelBundle.h"
#include "CorvelRegularFile.h"

#include <QDir>
#include <QFileInfo>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>

namespace {

icu::UnicodeString toIcu(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// Composes the text, so "e" followed by U+0301 becomes the single "é" and equals a word typed that
// way. If ICU fails, the text comes back as it was.
QString nfc(const QString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        return text;
    }
    const icu::UnicodeString normalized = normalizer->normalize(toIcu(text), status);
    return U_SUCCESS(status) ? fromIcu(normalized) : text;
}

// Default (root locale) lower-casing, so "I" stays "i" in every locale.
QString lowercased(const QString& text)
{
    icu::UnicodeString value = toIcu(text);
    value.toLower(icu::Locale::getRoot());
    return fromIcu(value);
}

bool isAlphanumeric(char32_t c)
{
    const int8_t type = u_charType(UChar32(c));
    switch (type) {
    case U_UPPERCASE_LETTER: case U_LOWERCASE_LETTER: case U_TITLECASE_LETTER: case U_MODIFIER_LETTER:
    case U_OTHER_LETTER: case U_NON_SPACING_MARK: case U_ENCLOSING_MARK: case U_COMBINING_SPACING_MARK:
    case U_DECIMAL_DIGIT_NUMBER: case U_LETTER_NUMBER: case U_OTHER_NUMBER:
        return true;
    default:
        return false;
    }
}

bool isQueryCharacter(char32_t c)
{
    return u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC)
        || u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isLineBreak(char32_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029 || c == 0x0B || c == 0x0C;
}

// One iterator per thread, reused because making one is costly. It holds whatever text was set
// last, so both users call setText() first. Null when ICU can't create it.
icu::BreakIterator* graphemeIterator()
{
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return iterator.get();
}

// Whether `offset` (code units) is a grapheme boundary of `word`.
bool isGraphemeBoundary(const QString& word, qsizetype offset)
{
    if (offset <= 0 || offset >= word.size()) {
        return true;
    }
    // Between an ASCII character and one below the combining marks there is
    // always a boundary (words hold no CR LF).
    if (word[offset - 1].unicode() < 0x80 && word[offset].unicode() < 0x300) {
        return true;
    }
    icu::BreakIterator* graphemes = graphemeIterator();
    if (!graphemes) {
        return true;
    }
    // The iterator refers to this string rather than copying it, so it needs a named variable that
    // lives until isBoundary() returns.
    const icu::UnicodeString text = toIcu(word);
    graphemes->setText(text);
    return graphemes->isBoundary(int32_t(offset));
}

// The characters (grapheme clusters) of `text`.
QStringList graphemes(const QString& text)
{
    QStringList result;
    icu::BreakIterator* iterator = graphemeIterator();
    if (!iterator) {
        for (const QChar c : text) {
            result.append(QString(c));
        }
        return result;
    }
    const icu::UnicodeString value = toIcu(text);
    iterator->setText(value);
    int32_t start = iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next()) {
        result.append(text.mid(start, end - start));
    }
    return result;
}

std::optional<QString> readUtf8(const QString& path)
{
    // A chapter is a resource of the application, not a user's file; the
    // bound only keeps a stray huge file from filling memory.
    constexpr qint64 kLargestChapter = 64 * 1024 * 1024;
    auto bytes = CorvelRegularFile::contents(path, kLargestChapter);
    if (!bytes) {
        return std::nullopt;
    }
    return CorvelRegularFile::utf8Text(*bytes);
}

}  // namespace

// A file name without an index leaves the content empty, and the loader drops chapters with empty
// content. Title and words are derived from the content, so it is read first.
QXChapter::QXChapter(const QUrl& url) : url(url)
{
    const auto parsed = indexFromFileName(QFileInfo(url.toLocalFile()).fileName());
    if (!parsed) {
        return;
    }
    index = *parsed;
    content = readUtf8(url.toLocalFile()).value_or(QString());
    title = titleFromContent(content);
    lowercased_words = words(content);
}

// Takes the number left once the extension and "Chapter" are removed: "Chapter12.txt" gives "12"
// and then 12. The match is case-sensitive. "Chapter.txt", "Chapter1.2.txt" and a number too large
// for 64 bits give no index.
std::optional<qint64> QXChapter::indexFromFileName(const QString& fileName)
{
    QString stem = fileName;
    if (const qsizetype dot = stem.lastIndexOf(u'.'); dot >= 0) {
        stem.truncate(dot);
    }
    if (!stem.contains(QLatin1String("Chapter"))) {
        return std::nullopt;
    }
    stem.remove(QStringLiteral("Chapter"));
    qsizetype digits = 0;
    if (stem.startsWith(u'+') || stem.startsWith(u'-')) {
        digits = 1;
    }
    if (digits >= stem.size()) {
        return std::nullopt;
    }
    // toLongLong() alone would accept surrounding spaces; this check rules out "Chapter 3.txt".
    for (qsizetype i = digits; i < stem.size(); ++i) {
        if (stem[i] < u'0' || stem[i] > u'9') {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qint64 value = stem.toLongLong(&ok, 10);
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

// Takes the first line and strips whatever isn't a letter, mark or number from both ends, so "#
// First Steps!" becomes "First Steps". Punctuation inside stays. A first line with none of these
// gives an empty title.
QString QXChapter::titleFromContent(const QString& content)
{
    QList<char32_t> line;
    for (const char32_t c : content.toUcs4()) {
        if (isLineBreak(c)) {
            break;
        }
        line.append(c);
    }
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && !isAlphanumeric(line[begin])) {
        ++begin;
    }
    while (end > begin && !isAlphanumeric(line[end - 1])) {
        --end;
    }
    return QString::fromUcs4(line.constData() + begin, end - begin).trimmed();
}

QStringList QXChapter::words(const QString& content)
{
    QStringList result;
    if (content.isEmpty()) {
        return result;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        return result;
    }
    const icu::UnicodeString text = toIcu(content);
    iterator->setText(text);
    int32_t start = iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next()) {
        // The rule status describes the segment that ends at the current position; values below
        // this limit mark spaces and punctuation.
        if (iterator->getRuleStatus() < UBRK_WORD_NONE_LIMIT) {
            continue;
        }
        result.append(nfc(lowercased(content.mid(start, end - start))));
    }
    // matches() does a binary search, so the list must stay sorted; std::unique also needs equal
    // words side by side. "The cat, the hat" ends as cat, hat, the.
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

QStringList QXChapter::queryTokens(const QString& text)
{
    // A character is kept with its combining marks ("i̇" of "İ" stays one
    // letter); it separates tokens unless it begins with a letter or number.
    QStringList tokens;
    QString current;
    for (const QString& character : graphemes(lowercased(text))) {
        const char32_t first = character.toUcs4().value(0);
        if (isQueryCharacter(first)) {
            current += character;
        } else if (!current.isEmpty()) {
            tokens.append(nfc(current));
            current.clear();
        }
    }
    // The last token may have no separator after it: "Plot-data 3" yields plot and data in the
    // loop and 3 here.
    if (!current.isEmpty()) {
        tokens.append(nfc(current));
    }
    return tokens;
}

// Every token must begin some word of the chapter. In sorted order the words with a given prefix
// sit together from lower_bound on, so the scan can stop at the first word without it: among cat,
// plot and table, "pl" lands on plot.
bool QXChapter::matches(const QStringList& tokens) const
{
    for (const QString& token : tokens) {
        bool found = false;
        for (auto it = std::lower_bound(lowercased_words.begin(), lowercased_words.end(), token);
             it != lowercased_words.end() && it->startsWith(token); ++it) {
            // A prefix may end inside a character: "x" begins "x" plus U+0302, which has no
            // composed form, yet that is no match. The scan goes on, as a later word may fit.
            if (isGraphemeBoundary(*it, token.size())) {
                found = true;
                break;
            }
        }
        if (!found) {
            return false;
        }
    }
    return !lowercased_words.isEmpty();
}

QXLoader& QXLoader::shared()
{
    // Built at first use and never deleted, so references stay valid until the process ends. The
    // folder is looked up just then; without it the loader has no chapters.
    static QXLoader* loader = [] {
        const QString folder = CorvelBundle::resourceDirectory() + QStringLiteral("/Guide");
        return new QXLoader(QFileInfo(folder).isDir() ? std::optional<QString>(folder) : std::nullopt);
    }();
    return *loader;
}

QXLoader::QXLoader(const std::optional<QString>& folder, QObject* parent) : QObject(parent)
{
    if (!folder) {
        return;
    }
    const QDir dir(*folder);
    if (!dir.exists()) {
        return;
    }
    QList<QXChapterRef> kept;
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName().startsWith(u'.')) {
            continue;
        }
        auto chapter = std::make_shared<const QXChapter>(QUrl::fromLocalFile(entry.absoluteFilePath()));
        if (!chapter->content.isEmpty()) {
            kept.append(std::move(chapter));
        }
    }
    // Stable, so chapters with the same index keep the name order of the listing: Chapter1.md
    // before Chapter1.txt.
    std::stable_sort(kept.begin(), kept.end(), [](const QXChapterRef& a, const QXChapterRef& b) {
        return a->index < b->index;
    });
    m_loaded = kept;
    m_chapters = kept;
}

void QXLoader::setSearch(const QString& text)
{
    m_search = text;
    // Goes out before filtering, so a directly connected slot still sees the previous chapters
    // here; chaptersChanged follows with the new ones.
    Q_EMIT searchChanged(m_search);
    filter_chapters(text);
}

void QXLoader::filter_chapters(const std::optional<QString>& text)
{
    // No text, or text of punctuation alone, gives no tokens and brings all chapters back. The
    // stored search text isn't touched here, and the signal goes out even if the list stays the
    // same.
    const QStringList tokens = QXChapter::queryTokens(text.value_or(QString()));
    if (tokens.isEmpty()) {
        m_chapters = m_loaded;
    } else {
        QList<QXChapterRef> kept;
        for (const QXChapterRef& chapter : m_loaded) {
            if (chapter->matches(tokens)) {
                kept.append(chapter);
            }
        }
        m_chapters = kept;
    }
    Q_EMIT chaptersChanged();
}

#include "moc_QXLoader.cpp"
