#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

struct CorvelTestCaseResult;

// What a test result's state decides: its mark and colour in the Tests
// surface, and which count of the summary it joins.
enum class CorvelTestOutcome { passed, failed, neither };

// One state of a test result, by the word pytest prints for it (the word is
// also what a result stores).
struct CorvelTestState {
    QString word;
    CorvelTestOutcome outcome;
};

namespace CorvelTestStates {

// Every state pytest prints, in the order a result line is searched for them.
const QList<CorvelTestState>& all();
// The outcome of a stored state word, compared exactly; a word of no state is neither.
CorvelTestOutcome outcome(const QString& word);
inline bool isPassed(const QString& word)
{
    return outcome(word) == CorvelTestOutcome::passed;
}
inline bool isFailed(const QString& word)
{
    return outcome(word) == CorvelTestOutcome::failed;
}

// A node id's components: the path, then class and function names; "::"
// inside a parameter's brackets divides nothing.
QStringList nodeIDComponents(const QString& nodeID);
// Whether a run of `selection` (a folder, file, class, function or one
// parameter set) covers the result `nodeID`: its components begin with the
// selection's, where a function without parameters covers all of its
// parameter sets and a folder covers the files below it.
bool selectionCovers(const QString& selection, const QString& nodeID);

// The results after a run of `selection`: every row of a selected item the
// run reported on is replaced by the run's rows for it (an earlier row of
// the same test in place, a new one after its item's previous row); rows of
// items the run did not report on stay, and run rows no item covers are
// dropped.
QList<CorvelTestCaseResult> merge(QList<CorvelTestCaseResult> current, const QList<CorvelTestCaseResult>& rows,
                                  const QSet<QString>& selection);

}  // namespace CorvelTestStates
