#pragma once

#include <QByteArrayView>
#include <QList>

#include <functional>
#include <vector>

// Work split across the global thread pool and waited for.
namespace CorvelRunTogether {

// Runs the jobs at once: the first on this thread, the others on the global
// pool, each taken back and run here when no thread has started it yet (so
// a full pool, or a caller that is itself a pool thread, never waits on
// itself). Returns when every job has ended.
void run(std::vector<std::function<void()>> jobs);

// Where a piece of `text` may end: just after the first place at or past
// `at` that allows it; -1 when none does.
using PieceEnd = std::function<qsizetype(QByteArrayView text, qsizetype at)>;
// `text` cut into at most `most` pieces, each at least `leastBytes` long
// but the last, each ending where `endFrom` allows; one piece for a shorter
// text. The pieces joined are `text` again.
QList<QByteArrayView> pieces(QByteArrayView text, qsizetype leastBytes, qsizetype most, const PieceEnd& endFrom);

// `text` cut into at most `most` pieces of whole lines, each at least
// `leastBytes` long but the last; one piece for a shorter text. The pieces
// joined are `text` again.
QList<QByteArrayView> lineSlices(QByteArrayView text, qsizetype leastBytes, qsizetype most);

}  // namespace CorvelRunTogether
