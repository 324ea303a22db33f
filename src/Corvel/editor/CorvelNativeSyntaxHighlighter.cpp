/*
 * Finds coloured spans by running each pattern of a language over a piece of text and then
 * settling overlaps. matches does this work; enumerateHighlights, colorize and highlight call it
 * and differ only in where they send the spans. The patterns come from a per-thread cache that is
 * filled the first time a language is used.
 */
#include "CorvelNativeSyntaxHighlighter.h"

#include <QRegularExpression>

#include <algorithm>

#include "CorvelLayoutAttributes.h"
#include "CorvelNativeSyntaxColors.h"
#include "CorvelNativeSyntaxRule.h"
#include "CorvelNativeText.h"
#include "CorvelNativeTheme.h"

namespace CorvelNativeSyntaxHighlighter {

namespace {

struct CompiledRule {
    QRegularExpression expression;
    CorvelNativeSyntaxRole role;
    int captureGroup;
};

// Compiled once per thread and language; a pattern that does not compile is left out.
const QList<CompiledRule>& compiledRules(CorvelNativeLanguage language)
{
    // Being per thread, the cache needs no lock. The returned reference points into it, and
    // inserting another language may move the entries, so the list must be used before the next
    // call on the same thread.
    thread_local QHash<CorvelNativeLanguage, QList<CompiledRule>> cache;
    auto it = cache.find(language);
    if (it == cache.end()) {
        QList<CompiledRule> compiled;
        for (const CorvelNativeSyntaxRule& rule : CorvelNativeSyntaxRule::rules(language)) {
            QRegularExpression expression = CorvelNativeText::regex(rule.pattern, rule.options);
            if (expression.isValid()) {
                expression.optimize();
                compiled.append({expression, rule.role, rule.captureGroup});
            }
        }
        it = cache.insert(language, compiled);
    }
    return *it;
}

}  // namespace

QList<Match> matches(CorvelNativeLanguage language, QStringView text, CorvelTextRange range)
{
    const CorvelTextRange r = range.clamped(int(text.size()));
    // The patterns see only this slice: text outside the range takes no part in a match, and
    // positions count from the slice's start. Adding r.location turns them back into offsets in
    // `text`, so a match at 5 in a range starting at 100 is reported at 105.
    const QStringView subject = text.mid(r.location, r.length);
    QList<Match> protectedMatches;
    QList<Match> others;
    for (const CompiledRule& rule : compiledRules(language)) {
        QRegularExpressionMatchIterator it = rule.expression.globalMatch(subject);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            const qsizetype start = match.capturedStart(rule.captureGroup);
            if (start < 0) {
                continue;  // the group did not take part
            }
            const Match found{rule.role, {r.location + int(start), int(match.capturedLength(rule.captureGroup))}};
            (rule.role.isProtected() ? protectedMatches : others).append(found);
        }
    }

    std::stable_sort(protectedMatches.begin(), protectedMatches.end(), [](const Match& a, const Match& b) {
        return a.range.location != b.range.location ? a.range.location < b.range.location
                                                    : a.range.length > b.range.length;
    });
    // Ends up sorted and free of overlaps, which the sweep below needs. After a string over 4 to
    // 20, a comment starting at 10 is dropped, while one starting at 20 is kept.
    QList<Match> kept;
    for (const Match& match : protectedMatches) {
        if (kept.isEmpty() || match.range.location >= kept.last().range.end()) {
            kept.append(match);
        }
    }

    // The stable sort leaves matches with the same start in rule order, so the later rule is also
    // emitted later.
    std::stable_sort(others.begin(), others.end(),
                     [](const Match& a, const Match& b) { return a.range.location < b.range.location; });
    QList<Match> emitted;
    emitted.reserve(others.size() + kept.size());
    // Moves only forward: both lists are sorted by start, so a kept span that ends at or before
    // this match cannot touch a later one.
    qsizetype cursor = 0;
    for (const Match& match : others) {
        while (cursor < kept.size() && kept[cursor].range.end() <= match.range.location) {
            ++cursor;
        }
        // Any overlap drops the whole match; it is not trimmed. With a kept span from 4 to 10, a
        // match from 2 to 5 goes, while 2 to 4 and 10 to 12 stay.
        if (cursor < kept.size() && kept[cursor].range.location < match.range.end()) {
            continue;  // overlaps a string or comment
        }
        emitted.append(match);
    }
    emitted.append(kept);
    return emitted;
}

void enumerateHighlights(CorvelNativeLanguage language, QStringView text, CorvelTextRange range,
                         const std::function<void(CorvelNativeSyntaxRole, CorvelTextRange)>& body)
{
    for (const Match& match : matches(language, text, range)) {
        body(match.role, match.range);
    }
}

void colorize(QList<QTextLayout::FormatRange>& formats, CorvelNativeLanguage language, QStringView text,
              CorvelTextRange range, const std::optional<CorvelNativeTheme>& theme)
{
    for (const Match& match : matches(language, text, range)) {
        QTextLayout::FormatRange format;
        format.start = match.range.location;
        format.length = match.range.length;
        format.format.setForeground(match.role.color(theme));
        formats.append(format);
    }
}

void highlight(CorvelNativeLanguage language, QStringView text, CorvelTextRange range,
               CorvelLayoutAttributes& layout, const CorvelNativeSyntaxColors* colors, const QColor& textColor)
{
    const QList<Match> spans = matches(language, text, range);
    // The spans are already computed, so only the additions happen between beginUpdate and
    // endUpdate.
    layout.beginUpdate();
    for (const Match& match : spans) {
        layout.add(CorvelLayoutAttributes::Kind::foreground, colors ? colors->color(match.role) : textColor,
                   match.range);
    }
    layout.endUpdate();
}

}  // namespace CorvelNativeSyntaxHighlighter
