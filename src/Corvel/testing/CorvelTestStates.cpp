#include "CorvelTestStates.h"

#include "CorvelTestingState.h"

#include <algorithm>

namespace CorvelTestStates {

const QList<CorvelTestState>& all()
{
    // An unexpected pass is a pass: green, and counted with the passes.
    static const QList<CorvelTestState> states{
        {QStringLiteral("PASSED"), CorvelTestOutcome::passed},  {QStringLiteral("FAILED"), CorvelTestOutcome::failed},
        {QStringLiteral("SKIPPED"), CorvelTestOutcome::neither}, {QStringLiteral("ERROR"), CorvelTestOutcome::failed},
        {QStringLiteral("XFAIL"), CorvelTestOutcome::neither},   {QStringLiteral("XPASS"), CorvelTestOutcome::passed},
    };
    return states;
}

CorvelTestOutcome outcome(const QString& word)
{
    for (const CorvelTestState& state : all()) {
        if (state.word == word) {
            return state.outcome;
        }
    }
    return CorvelTestOutcome::neither;
}

QStringList nodeIDComponents(const QString& nodeID)
{
    QStringList components;
    qsizetype start = 0;
    int depth = 0;
    for (qsizetype i = 0; i < nodeID.size(); ++i) {
        const QChar c = nodeID.at(i);
        if (c == u'[') {
            ++depth;
        } else if (c == u']' && depth > 0) {
            --depth;
        } else if (depth == 0 && c == u':' && i + 1 < nodeID.size() && nodeID.at(i + 1) == u':') {
            components.append(nodeID.mid(start, i - start));
            start = i + 2;
            ++i;
        }
    }
    components.append(nodeID.mid(start));
    return components;
}

namespace {

// "test_x[1-a]" without its parameters.
QStringView withoutParameters(QStringView component)
{
    const qsizetype bracket = component.indexOf(u'[');
    return bracket < 0 ? component : component.left(bracket);
}

}  // namespace

bool selectionCovers(const QString& selection, const QString& nodeID)
{
    const QStringList selected = nodeIDComponents(selection);
    const QStringList result = nodeIDComponents(nodeID);
    if (selected.size() > result.size()) {
        return false;
    }
    if (selected.size() == 1) {
        QString path = selected.first();
        while (path.endsWith(u'/')) {
            path.chop(1);
        }
        return result.first() == path || (!path.isEmpty() && result.first().startsWith(path + u'/'));
    }
    const qsizetype last = selected.size() - 1;
    for (qsizetype i = 0; i < last; ++i) {
        if (selected.at(i) != result.at(i)) {
            return false;
        }
    }
    const QString& tail = selected.at(last);
    const QString& candidate = result.at(last);
    return tail == candidate || (!tail.contains(u'[') && withoutParameters(candidate) == tail);
}

QList<CorvelTestCaseResult> merge(QList<CorvelTestCaseResult> current, const QList<CorvelTestCaseResult>& rows,
                                  const QSet<QString>& selection)
{
    // The selected items in a fixed order (the set has none): longest first,
    // so a row belongs to the narrowest item that covers it.
    QStringList items(selection.cbegin(), selection.cend());
    std::sort(items.begin(), items.end(), [](const QString& a, const QString& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    const auto itemOf = [&](const QString& id) -> qsizetype {
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (selectionCovers(items.at(i), id)) {
                return i;
            }
        }
        return -1;
    };

    // Each entry with the place of the run's row it holds (none: an earlier row).
    struct Entry {
        CorvelTestCaseResult result;
        qsizetype placed = -1;
    };
    QList<Entry> merged;
    for (CorvelTestCaseResult& entry : current) {
        merged.append({std::move(entry), -1});
    }
    const auto indexOfPlaced = [&](qsizetype placed) {
        for (qsizetype i = 0; i < merged.size(); ++i) {
            if (merged.at(i).placed == placed) {
                return i;
            }
        }
        return qsizetype(-1);
    };
    QList<bool> reported(items.size(), false);
    QList<qsizetype> lastPlaced(items.size(), -1);
    for (qsizetype at = 0; at < rows.size(); ++at) {
        const CorvelTestCaseResult& row = rows.at(at);
        const qsizetype item = itemOf(row.id);
        if (item < 0) {
            continue;  // not asked for
        }
        reported[item] = true;
        // An earlier row of the same test takes the new one in its place;
        // else it follows the item's previous row, else it stands where the
        // item's earlier rows began, else at the end.
        qsizetype index = -1;
        for (qsizetype i = 0; i < merged.size(); ++i) {
            if (merged.at(i).placed < 0 && merged.at(i).result.id == row.id) {
                index = i;
                break;
            }
        }
        if (index >= 0) {
            merged[index] = {row, at};
        } else {
            qsizetype place = lastPlaced.at(item) >= 0 ? indexOfPlaced(lastPlaced.at(item)) + 1 : -1;
            for (qsizetype i = 0; place < 0 && i < merged.size(); ++i) {
                if (merged.at(i).placed < 0 && selectionCovers(items.at(item), merged.at(i).result.id)) {
                    place = i;
                }
            }
            merged.insert(place < 0 ? merged.size() : place, {row, at});
        }
        lastPlaced[item] = at;
    }
    // What the run's items cover and the run did not report again is gone.
    merged.removeIf([&](const Entry& entry) {
        if (entry.placed >= 0) {
            return false;
        }
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (reported.at(i) && selectionCovers(items.at(i), entry.result.id)) {
                return true;
            }
        }
        return false;
    });
    current.clear();
    for (Entry& entry : merged) {
        current.append(std::move(entry.result));
    }
    return current;
}

}  // namespace CorvelTestStates
