/*
 * Measures, compares and cuts text for the assistant. Limits are counted in grapheme clusters:
 * exceeds relies on prefix, which walks cluster boundaries and stops once it has enough. The
 * comparison helpers try the cheap code unit test first and fall back to normalization or
 * collation. soleFenceBody is a strict extractor that gives nothing when the block is ambiguous or
 * malformed.
 */
#include "CorvelAssistantText.h"

#include <QCollator>
#include <QLocale>
#include <QTextBoundaryFinder>

namespace CorvelAssistantText {

qsizetype characterCount(const QString& text)
{
    if (text.isEmpty()) {
        return 0;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The finder starts at position 0 and moves to the end of the next cluster, giving -1 past the
    // last one. An "e" followed by a combining accent is two code units but one step.
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

QString prefix(const QString& text, qsizetype count)
{
    if (text.size() <= count) {
        return text;  // never more characters than code units
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    qsizetype position = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1) {
            return text;
        }
        position = next;
        ++seen;
    }
    return text.left(position);
}

bool exceeds(const QString& text, qsizetype count)
{
    // A cluster has at least one code unit, so a text this short cannot exceed the limit and needs
    // no boundary search.
    if (text.size() <= count) {
        return false;
    }
    // With count 1, "e" plus a combining accent gives a prefix of 2 units, the whole text, so it
    // does not exceed; adding "x" leaves the prefix at 2 of 3 units, so it does.
    return prefix(text, count).size() < text.size();
}

bool sameText(const QString& a, const QString& b)
{
    if (a == b) {
        return true;
    }
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

QStringList lines(const QString& text)
{
    QStringList result = text.split(u'\n');
    // The last piece is skipped because no line feed follows it: "a\r\nb\r" gives "a" and "b\r".
    for (qsizetype i = 0; i + 1 < result.size(); ++i) {
        if (result[i].endsWith(u'\r')) {
            result[i].chop(1);
        }
    }
    return result;
}

bool containsIgnoringCase(const QString& text, const QString& part)
{
    if (part.isEmpty()) {
        return true;
    }
    if (text.contains(part, Qt::CaseInsensitive)) {
        return true;
    }
    // The locale's own comparison catches what simple case folding misses
    // (ligatures, locale-specific letters); tried only where a window of the
    // part's length could start.
    thread_local QCollator collator = [] {
        // Built once per thread with the default locale of that moment; a later change of the
        // default does not reach it.
        QCollator made{QLocale()};
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    const QChar first = part.front().toCaseFolded();
    const qsizetype width = part.size();
    for (qsizetype i = 0; i + width <= text.size(); ++i) {
        // A cheap filter that spares the costly collator call at positions where the first letter
        // differs.
        if (text[i].toCaseFolded() != first) {
            continue;
        }
        if (collator.compare(QStringView(text).mid(i, width), part) == 0) {
            return true;
        }
    }
    return false;
}

std::optional<QString> soleFenceBody(const QString& text, const QString& fence)
{
    const qsizetype start = text.indexOf(fence);
    if (start < 0 || text.indexOf(fence, start + fence.size()) >= 0) {
        return std::nullopt;
    }
    const qsizetype afterFence = start + fence.size();
    const qsizetype lineEnd = text.indexOf(u'\n', afterFence);
    // Also rejects a longer fence word: with "```corvel-action" as the fence, "```corvel-actions"
    // leaves "s" here.
    if (lineEnd < 0 || !text.mid(afterFence, lineEnd - afterFence).trimmed().isEmpty()) {
        return std::nullopt;
    }
    const qsizetype bodyStart = lineEnd + 1;
    // The search begins after the opening line's own line feed, so a closing fence directly on the
    // next line is not found and the block counts as unclosed.
    const qsizetype close = text.indexOf(QStringLiteral("\n```"), bodyStart);
    if (close < 0) {
        return std::nullopt;
    }
    // 4 is the length of the line feed plus three backquotes. For "```x\nab\n```" the body starts
    // at 5 and `close` is 7, so the body is the 2 characters "ab".
    const qsizetype afterClose = close + 4;
    const qsizetype closeLineEnd = text.indexOf(u'\n', afterClose);
    const QString rest = closeLineEnd < 0 ? text.mid(afterClose) : text.mid(afterClose, closeLineEnd - afterClose);
    if (!rest.trimmed().isEmpty()) {
        return std::nullopt;
    }
    return text.mid(bodyStart, close - bodyStart);
}

}  // namespace CorvelAssistantText
