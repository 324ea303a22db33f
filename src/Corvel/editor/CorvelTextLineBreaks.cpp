/*
 * Splits a file's text into lines and remembers the break after each, so that an editor can work
 * on a view with plain line feeds and the file can be written back with its own breaks. The
 * constructor records line starts and breaks and picks the dominant ending; `viewText` joins the
 * lines with LF. `fileText` goes the other way: it compares the edited view's lines with the
 * recorded ones, and each line takes the break of the old line it is traced to, or the dominant
 * ending. Where all breaks are the dominant one, both directions skip the comparison.
 */
#include "CorvelTextLineBreaks.h"

#include <QHash>
#include <QtAlgorithms>

#include <algorithm>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The first place at or after `from` whose character may end a line: one
// at or below CR, or at or above U+2029 (the paragraph separator and the
// frame marks lie there); most characters of a text lie between, and eight
// are passed over at a time where the machine allows.
qsizetype nextBreakCandidate(const char16_t* text, qsizetype from, qsizetype size)
{
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i carriageReturn = _mm_set1_epi16(short(u'\r'));
    const __m128i paragraph = _mm_set1_epi16(short(0x2029));
    const __m128i zero = _mm_setzero_si128();
    // Only full groups of eight are loaded, so nothing past the end is read; the plain loop below
    // takes the rest.
    for (; i + 8 <= size; i += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        // Unsigned and saturating: c - CR is 0 for c <= CR, U+2029 - c for c >= U+2029.
        const __m128i low = _mm_cmpeq_epi16(_mm_subs_epu16(chunk, carriageReturn), zero);
        const __m128i high = _mm_cmpeq_epi16(_mm_subs_epu16(paragraph, chunk), zero);
        const int lanes = _mm_movemask_epi8(_mm_or_si128(low, high));
        if (lanes != 0) {
            // The mask has two bits per character: a first hit in lane 3 sets bits 6 and 7, and 6
            // / 2 gives 3.
            return i + qCountTrailingZeroBits(quint32(lanes)) / 2;
        }
    }
#endif
    for (; i < size; ++i) {
        if (text[i] <= u'\r' || text[i] >= char16_t(0x2029)) {
            return i;
        }
    }
    // The size itself means no candidate is left, which ends the constructor's loop.
    return size;
}

// A line diff past this many differences, or this much work, gives up: the
// lines between the common start and end then take breaks by position.
constexpr qsizetype kMaximumDifferences = 1000;
// A step is one diagonal tried or one pair of equal lines passed.
constexpr qint64 kMaximumSteps = 50'000'000;

// For each line of `b`, the line of `a` it is matched to (-1 for none), by
// the shortest edit script (a greedy forward search kept per step for the
// way back); none when the script is longer or costlier than the limits.
std::optional<std::vector<qsizetype>> matchedLines(const std::vector<int>& a, const std::vector<int>& b)
{
    // On diagonal k = x - y, `v[offset + k]` is the furthest x reached, with x lines of `a` and y
    // lines of `b` used up. One spare diagonal at each end keeps the reads of k - 1 and k + 1 in
    // bounds.
    const qsizetype n = qsizetype(a.size());
    const qsizetype m = qsizetype(b.size());
    const qsizetype maxD = std::min<qsizetype>(n + m, kMaximumDifferences);
    const qsizetype offset = maxD + 1;
    std::vector<qsizetype> v(size_t(2 * maxD + 3), 0);
    // trace[d]: v over the diagonals -d-1 .. d+1 before step d.
    std::vector<std::vector<qsizetype>> trace;
    qint64 steps = 0;
    for (qsizetype d = 0; d <= maxD; ++d) {
        // Step d copies 2d + 3 entries, so the cap on differences also bounds the memory: about a
        // million entries at 1000.
        trace.emplace_back(v.begin() + (offset - d - 1), v.begin() + (offset + d + 2));
        // After d differences only diagonals of d's parity can be reached. The neighbours read
        // here belong to the step before, so `v` can be updated in place.
        for (qsizetype k = -d; k <= d; k += 2) {
            // Coming from k + 1 skips a line of `b`, coming from k - 1 skips one of `a`; the
            // further x wins. With a = {1, 2, 3} and b = {1, 3}, step 0 matches the 1, and step 1
            // skips the 2 on diagonal 1 and matches the 3, giving {0, 2}.
            qsizetype x = (k == -d || (k != d && v[size_t(offset + k - 1)] < v[size_t(offset + k + 1)]))
                              ? v[size_t(offset + k + 1)]
                              : v[size_t(offset + k - 1)] + 1;
            qsizetype y = x - k;
            while (x < n && y < m && a[size_t(x)] == b[size_t(y)]) {
                ++x;
                ++y;
                ++steps;
            }
            v[size_t(offset + k)] = x;
            if (++steps > kMaximumSteps) {
                return std::nullopt;
            }
            if (x < n || y < m) {
                continue;
            }
            // The way back: each step's snake gives the matched lines.
            std::vector<qsizetype> matched(size_t(m), -1);
            qsizetype bx = n;
            qsizetype by = m;
            for (qsizetype step = d; step >= 0; --step) {
                const std::vector<qsizetype>& before = trace[size_t(step)];
                const auto at = [&](qsizetype diagonal) { return before[size_t(diagonal + step + 1)]; };
                const qsizetype diagonal = bx - by;
                // The same choice as in the forward search, made on the same saved values, so the
                // path found there is retraced exactly.
                const qsizetype previous =
                    (diagonal == -step || (diagonal != step && at(diagonal - 1) < at(diagonal + 1))) ? diagonal + 1
                                                                                                     : diagonal - 1;
                // In step 0 the previous diagonal is 1 with x = 0, so py is -1 and the loop below
                // runs back to the start of both lists.
                const qsizetype px = at(previous);
                const qsizetype py = px - previous;
                while (bx > px && by > py) {
                    --bx;
                    --by;
                    matched[size_t(by)] = bx;
                }
                bx = px;
                by = py;
            }
            return matched;
        }
    }
    return std::nullopt;
}

}  // namespace

// U+2028 is not a break and stays inside its line. `nextBreakCandidate` relies on each character
// here being at or below CR or at or above U+2029; one in between would be passed over.
bool CorvelTextLineBreaks::isBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

// The views point at string literals and stay valid. Their lengths matter too: `lineText`
// subtracts them to find where a line ends.
QStringView CorvelTextLineBreaks::terminator(Break kind)
{
    switch (kind) {
    case Break::none: return {};
    case Break::lf: return u"\n";
    case Break::crlf: return u"\r\n";
    case Break::cr: return u"\r";
    case Break::paragraph: return u"\u2029";
    case Break::frameStart: return u"\uFDD0";
    case Break::frameEnd: return u"\uFDD1";
    }
    return {};
}

// An empty text still has one line, with no break after it.
CorvelTextLineBreaks::CorvelTextLineBreaks() : m_lineStarts{0}, m_breaks{Break::none} {}

CorvelTextLineBreaks::CorvelTextLineBreaks(const QString& fileText) : m_text(fileText)
{
    // Starts and breaks run in parallel, one entry per line, the last break being `none`: "a\r\nb"
    // gives starts 0 and 3 and breaks `crlf` and `none`. A text that ends in a break has an empty
    // last line.
    m_lineStarts.append(0);
    int counts[3] = {0, 0, 0};  // LF, CR LF, CR
    int firstSeen[3] = {-1, -1, -1};
    const qsizetype size = fileText.size();
    const auto* chars = reinterpret_cast<const char16_t*>(fileText.constData());
    for (qsizetype i = nextBreakCandidate(chars, 0, size); i < size; i = nextBreakCandidate(chars, i + 1, size)) {
        const QChar c = fileText.at(i);
        if (!isBreak(c)) {
            continue;
        }
        Break kind = Break::lf;
        // The LF is consumed with its CR; otherwise the pair would count as two breaks with an
        // empty line between.
        if (c == u'\r' && i + 1 < size && fileText.at(i + 1) == u'\n') {
            kind = Break::crlf;
            ++i;
        } else if (c == u'\r') {
            kind = Break::cr;
        } else if (c == QChar::ParagraphSeparator) {
            kind = Break::paragraph;
        } else if (c == QChar(0xFDD0)) {
            kind = Break::frameStart;
        } else if (c == QChar(0xFDD1)) {
            kind = Break::frameEnd;
        }
        // The paragraph separator and the frame marks have no vote in the dominant ending.
        const int counted = kind == Break::lf ? 0 : kind == Break::crlf ? 1 : kind == Break::cr ? 2 : -1;
        if (counted >= 0) {
            ++counts[counted];
            if (firstSeen[counted] < 0) {
                firstSeen[counted] = int(m_breaks.size());
            }
        }
        m_breaks.append(kind);
        m_lineStarts.append(i + 1);
    }
    m_breaks.append(Break::none);

    int best = -1;
    for (int e = 0; e < 3; ++e) {
        // The most frequent ending wins, and a tie goes to the one seen first: two LF and two CR
        // LF, with a CR LF leading, give CR LF.
        if (counts[e] > 0 &&
            (best < 0 || counts[e] > counts[best] || (counts[e] == counts[best] && firstSeen[e] < firstSeen[best]))) {
            best = e;
        }
    }
    const Break dominant = best == 1 ? Break::crlf : best == 2 ? Break::cr : Break::lf;
    m_dominant = best == 1 ? CorvelTextLineEnding::crlf : best == 2 ? CorvelTextLineEnding::cr : CorvelTextLineEnding::lf;
    // A single CR LF decides the status, whatever dominates: nine LF and one CR LF give `lf` as
    // dominant but `crlf` here.
    m_status = counts[1] > 0 ? CorvelTextLineEnding::crlf : CorvelTextLineEnding::lf;
    // The closing `none` is left out of the test. A text without breaks is uniform with LF, while
    // one paragraph separator or frame mark makes it mixed.
    m_uniform = std::all_of(m_breaks.cbegin(), std::prev(m_breaks.cend()), [&](Break b) { return b == dominant; });
}

QStringView CorvelTextLineBreaks::lineText(qsizetype line) const
{
    const qsizetype start = m_lineStarts[line];
    const qsizetype end =
        line + 1 < m_lineStarts.size() ? m_lineStarts[line + 1] - terminator(m_breaks[line]).size() : m_text.size();
    // The view points into `m_text`, so it must not outlive this object.
    return QStringView(m_text).mid(start, end - start);
}

QString CorvelTextLineBreaks::viewText() const
{
    if (m_uniform && m_dominant == CorvelTextLineEnding::lf) {
        return m_text;
    }
    QString view;
    view.reserve(m_text.size());
    for (qsizetype line = 0; line < m_breaks.size(); ++line) {
        view.append(lineText(line));
        // No line's text contains an LF, so the view splits at LF into exactly as many lines as
        // there are breaks recorded; `fileText` counts on that.
        if (m_breaks[line] != Break::none) {
            view.append(u'\n');
        }
    }
    return view;
}

// Gives, for each line of `now`, the index of the line of `before` whose break it takes, or -1.
QList<qsizetype> CorvelTextLineBreaks::breakSources(const QList<QStringView>& before, const QList<QStringView>& now)
{
    const qsizetype oldCount = before.size();
    const qsizetype newCount = now.size();
    QList<qsizetype> sources(newCount, -1);
    qsizetype prefix = 0;
    while (prefix < oldCount && prefix < newCount && before[prefix] == now[prefix]) {
        sources[prefix] = prefix;
        ++prefix;
    }
    qsizetype suffix = 0;
    // Leaving out the prefix keeps an old line from being claimed twice: with one "a" before and
    // two now, the second finds no source.
    while (suffix < oldCount - prefix && suffix < newCount - prefix &&
           before[oldCount - 1 - suffix] == now[newCount - 1 - suffix]) {
        sources[newCount - 1 - suffix] = oldCount - 1 - suffix;
        ++suffix;
    }
    const qsizetype oldMiddle = oldCount - prefix - suffix;
    const qsizetype newMiddle = newCount - prefix - suffix;
    if (newMiddle == 0) {
        return sources;
    }

    // Lines as numbers, so the diff compares integers.
    QHash<QStringView, int> ids;
    // Both lists share one table, so equal lines get equal numbers across them. Its keys are
    // views, and the texts behind them must outlive it.
    const auto idsOf = [&](const QList<QStringView>& lines, qsizetype count) {
        std::vector<int> out;
        out.reserve(size_t(count));
        for (qsizetype i = 0; i < count; ++i) {
            const QStringView line = lines[prefix + i];
            auto found = ids.constFind(line);
            if (found == ids.cend()) {
                found = ids.insert(line, int(ids.size()));
            }
            out.push_back(*found);
        }
        return out;
    };
    const std::vector<int> a = idsOf(before, oldMiddle);
    const std::vector<int> b = idsOf(now, newMiddle);
    const auto matched = matchedLines(a, b);

    // Between two matches, the lines left over pair up by position.
    qsizetype nextOld = 0;
    qsizetype nextNew = 0;
    // A changed line has no match but takes the break of the old line in its place. With three old
    // lines and one new, the new one takes the first; surplus new lines keep -1.
    const auto pairStretch = [&](qsizetype oldEnd, qsizetype newEnd) {
        for (qsizetype i = 0; nextOld + i < oldEnd && nextNew + i < newEnd; ++i) {
            sources[prefix + nextNew + i] = prefix + nextOld + i;
        }
    };
    if (matched) {
        for (qsizetype y = 0; y < newMiddle; ++y) {
            const qsizetype x = (*matched)[size_t(y)];
            if (x < 0) {
                continue;
            }
            // Matches rise in both lists, so the gap before each one is paired first and the two
            // positions only move forward.
            pairStretch(x, y);
            sources[prefix + y] = prefix + x;
            nextOld = x + 1;
            nextNew = y + 1;
        }
    }
    // Pairs what follows the last match, or the whole middle when the diff gave up.
    pairStretch(oldMiddle, newMiddle);
    return sources;
}

QString CorvelTextLineBreaks::fileText(const QString& viewText) const
{
    const QString ending = m_dominant.terminator();
    // With a single kind of break there is nothing to trace, and replacing each LF is enough.
    if (m_uniform) {
        if (m_dominant == CorvelTextLineEnding::lf) {
            return viewText;
        }
        QString out = viewText;
        out.replace(QLatin1Char('\n'), ending);
        return out;
    }

    QList<QStringView> before;
    before.reserve(m_breaks.size());
    for (qsizetype line = 0; line < m_breaks.size(); ++line) {
        before.append(lineText(line));
    }
    const QList<QStringView> now = QStringView(viewText).split(u'\n');
    const QList<qsizetype> sources = breakSources(before, now);

    QString out;
    out.reserve(viewText.size() + viewText.size() / 16);
    const qsizetype lastOld = m_breaks.size() - 1;
    for (qsizetype line = 0; line < now.size(); ++line) {
        out.append(now[line]);
        // The last line gets no break, even if its source had one.
        if (line + 1 == now.size()) {
            break;
        }
        const qsizetype source = sources[line];
        // The old last line has no break to give, and using it would join two lines. Appending "d"
        // as a new line to "a\r\nb\rc" traces "c" to that line, so it takes the dominant CR LF:
        // "a\r\nb\rc\r\nd".
        out.append(source >= 0 && source != lastOld ? terminator(m_breaks[source]) : ending);
    }
    return out;
}
