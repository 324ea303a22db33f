// The line diff behind the working-tree and Local History panes.
#include "CorvelGitWorkingTreeDiff.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace {

// Lines as integers: equal numbers for canonically equivalent texts, so the
// search compares integers, not strings.
std::vector<int> internLines(const QStringList& lines, QHash<QString, int>& table)
{
    std::vector<int> ids;
    ids.reserve(lines.size());
    for (const QString& line : lines) {
        const bool ascii = std::all_of(line.cbegin(), line.cend(), [](QChar c) { return c.unicode() < 0x80; });
        const QString key = ascii ? line : line.normalized(QString::NormalizationForm_C);
        const auto it = table.constFind(key);
        if (it != table.constEnd()) {
            ids.push_back(*it);
        } else {
            const int id = int(table.size());
            table.insert(key, id);
            ids.push_back(id);
        }
    }
    return ids;
}

// A range of a side: [begin, end).
struct Span {
    int begin = 0;
    int end = 0;
    int size() const { return end - begin; }
};

struct Script {
    std::vector<char> removed;   // per line of the original side
    std::vector<char> inserted;  // per line of the working side
    qint64 budget = 0;           // stored points one search may keep
    qint64 work = 0;             // stored points spent by searches that gave up
};

// Myers' greedy search over a[sa] and b[sb], read back into the script.
// False, with the script untouched, when its stored points would pass the
// budget.
bool greedySearch(const std::vector<int>& a, Span sa, const std::vector<int>& b, Span sb, Script& script)
{
    const int n = sa.size();
    const int m = sb.size();
    const int offset = n + m + 1;
    std::vector<int> v(size_t(2 * offset + 1), 0);
    v[size_t(offset + 1)] = 0;
    // The furthest x per diagonal of every step d: k = -d, -d + 2, …, d.
    std::vector<std::vector<int>> trace;
    qint64 storedPoints = 0;
    int finalStep = -1;
    for (int d = 0; d <= n + m; ++d) {
        if (storedPoints + d + 1 > script.budget) {
            script.work += storedPoints;
            return false;
        }
        bool done = false;
        for (int k = -d; k <= d; k += 2) {
            int x;
            if (k == -d || (k != d && v[size_t(offset + k - 1)] < v[size_t(offset + k + 1)])) {
                x = v[size_t(offset + k + 1)];
            } else {
                x = v[size_t(offset + k - 1)] + 1;
            }
            int y = x - k;
            while (x < n && y < m && a[size_t(sa.begin + x)] == b[size_t(sb.begin + y)]) {
                ++x;
                ++y;
            }
            v[size_t(offset + k)] = x;
            if (x >= n && y >= m) {
                done = true;
            }
        }
        std::vector<int>& step = trace.emplace_back();
        step.reserve(size_t(d + 1));
        for (int k = -d; k <= d; k += 2) {
            step.push_back(v[size_t(offset + k)]);
        }
        storedPoints += d + 1;
        if (done) {
            finalStep = d;
            break;
        }
    }
    const auto recorded = [&trace](int step, int k) {
        return trace[size_t(step)][size_t((k + step) / 2)];
    };
    int x = n;
    int y = m;
    for (int d = finalStep; d >= 1; --d) {
        const int k = x - y;
        const bool down = k == -d || (k != d && recorded(d - 1, k - 1) < recorded(d - 1, k + 1));
        const int pk = down ? k + 1 : k - 1;
        const int px = recorded(d - 1, pk);
        const int py = px - pk;
        if (down) {
            script.inserted[size_t(sb.begin + py)] = 1;
        } else {
            script.removed[size_t(sa.begin + px)] = 1;
        }
        x = px;
        y = py;
    }
    return true;
}

void replaceBlock(Span sa, Span sb, Script& script)
{
    std::fill(script.removed.begin() + sa.begin, script.removed.begin() + sa.end, 1);
    std::fill(script.inserted.begin() + sb.begin, script.inserted.begin() + sb.end, 1);
}

// The cheaper script once the whole search is past its budget.
// `searched`: the search has already given up on exactly these spans.
void boundedScript(const std::vector<int>& a, Span sa, const std::vector<int>& b, Span sb, Script& script,
                   bool searched = false)
{
    const Span givenA = sa;
    const Span givenB = sb;
    while (sa.size() > 0 && sb.size() > 0 && a[size_t(sa.begin)] == b[size_t(sb.begin)]) {
        ++sa.begin;
        ++sb.begin;
    }
    while (sa.size() > 0 && sb.size() > 0 && a[size_t(sa.end - 1)] == b[size_t(sb.end - 1)]) {
        --sa.end;
        --sb.end;
    }
    if (sa.size() == 0 || sb.size() == 0) {
        replaceBlock(sa, sb, script);
        return;
    }
    // Searches that gave up may spend a few budgets in all, then only
    // blocks are left: the time stays bounded however the texts differ.
    const bool same = sa.begin == givenA.begin && sa.end == givenA.end && sb.begin == givenB.begin && sb.end == givenB.end;
    if (!(searched && same) && script.work < 4 * script.budget && greedySearch(a, sa, b, sb, script)) {
        return;
    }
    // Anchors: lines that occur once on each side, kept where their order
    // agrees (the longest increasing run of their working positions).
    QHash<int, std::pair<int, int>> counts;  // id → (count in a, position in a)
    for (int i = sa.begin; i < sa.end; ++i) {
        auto& entry = counts[a[size_t(i)]];
        ++entry.first;
        entry.second = i;
    }
    QHash<int, std::pair<int, int>> countsB;
    for (int j = sb.begin; j < sb.end; ++j) {
        auto& entry = countsB[b[size_t(j)]];
        ++entry.first;
        entry.second = j;
    }
    std::vector<std::pair<int, int>> pairs;  // (position in a, position in b)
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it->first != 1) {
            continue;
        }
        const auto other = countsB.constFind(it.key());
        if (other != countsB.constEnd() && other->first == 1) {
            pairs.emplace_back(it->second, other->second);
        }
    }
    if (pairs.empty()) {
        replaceBlock(sa, sb, script);
        return;
    }
    std::sort(pairs.begin(), pairs.end());
    std::vector<int> tails;          // index into pairs of the smallest tail per run length
    std::vector<int> previous(pairs.size(), -1);
    for (int i = 0; i < int(pairs.size()); ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), pairs[size_t(i)].second,
                                         [&](int index, int value) { return pairs[size_t(index)].second < value; });
        if (at != tails.begin()) {
            previous[size_t(i)] = *(at - 1);
        }
        if (at == tails.end()) {
            tails.push_back(i);
        } else {
            *at = i;
        }
    }
    std::vector<std::pair<int, int>> anchors;
    for (int i = tails.back(); i >= 0; i = previous[size_t(i)]) {
        anchors.push_back(pairs[size_t(i)]);
    }
    std::reverse(anchors.begin(), anchors.end());
    int ai = sa.begin;
    int bj = sb.begin;
    for (const auto& [x, y] : anchors) {
        boundedScript(a, {ai, x}, b, {bj, y}, script);
        ai = x + 1;
        bj = y + 1;
    }
    boundedScript(a, {ai, sa.end}, b, {bj, sb.end}, script);
}

}  // namespace

QStringList CorvelGitWorkingTreeDiff::splitLines(const QString& text)
{
    if (text.isEmpty()) {
        return {};
    }
    return text.split(u'\n');
}

int CorvelGitWorkingTreeDiff::userPerceivedLength(const QString& line)
{
    if (std::all_of(line.cbegin(), line.cend(), [](QChar c) { return c.unicode() < 0x80 && c != u'\r'; })) {
        return int(line.size());
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
    int count = 0;
    while (finder.toNextBoundary() > 0) {
        ++count;
    }
    return count;
}

CorvelGitWorkingTreeDiff::CorvelGitWorkingTreeDiff(QUrl fileURL, QString path, QString originalPath,
                                                   const QString& originalText, const QString& workingText,
                                                   qint64 searchBudget)
    : fileURL(std::move(fileURL)), path(std::move(path)), originalPath(std::move(originalPath))
{
    const QStringList originalLines = splitLines(originalText);
    const QStringList workingLines = splitLines(workingText);
    QHash<QString, int> table;
    const std::vector<int> a = internLines(originalLines, table);
    const std::vector<int> b = internLines(workingLines, table);
    const int n = int(a.size());
    const int m = int(b.size());

    Script script;
    script.removed.assign(size_t(n), 0);
    script.inserted.assign(size_t(m), 0);
    script.budget = std::max<qint64>(searchBudget, 1);
    if (!greedySearch(a, {0, n}, b, {0, m}, script)) {
        boundedScript(a, {0, n}, b, {0, m}, script, true);
    }

    int i = 0;
    int j = 0;
    const auto append = [this](CorvelGitDiffRow row) {
        row.id = rows.size();
        rows.append(std::move(row));
    };
    while (i < n || j < m) {
        if (i < n && j < m && !script.removed[size_t(i)] && !script.inserted[size_t(j)]) {
            append({0, i + 1, originalLines[i], j + 1, workingLines[j], false, false});
            ++i;
            ++j;
            continue;
        }
        int removedEnd = i;
        while (removedEnd < n && script.removed[size_t(removedEnd)]) {
            ++removedEnd;
        }
        int insertedEnd = j;
        while (insertedEnd < m && script.inserted[size_t(insertedEnd)]) {
            ++insertedEnd;
        }
        const int removedRun = removedEnd - i;
        const int insertedRun = insertedEnd - j;
        for (int r = 0; r < std::max(removedRun, insertedRun); ++r) {
            CorvelGitDiffRow row;
            if (r < removedRun) {
                row.originalLine = i + r + 1;
                row.originalText = originalLines[i + r];
                row.originalChanged = true;
            }
            if (r < insertedRun) {
                row.workingLine = j + r + 1;
                row.workingText = workingLines[j + r];
                row.workingChanged = true;
            }
            append(std::move(row));
        }
        removedLines += removedRun;
        addedLines += insertedRun;
        i = removedEnd;
        j = insertedEnd;
    }

    for (const QStringList* lines : {&originalLines, &workingLines}) {
        for (const QString& line : *lines) {
            // A line never has more characters than UTF-16 units.
            if (line.size() > longestLineLength) {
                longestLineLength = std::max(longestLineLength, userPerceivedLength(line));
            }
        }
    }
}
