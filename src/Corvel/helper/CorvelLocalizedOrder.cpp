/*
 * Orders two names in one pass from the left, comparing digit runs as numbers and other characters
 * one by one with case folded.
 */
#include "CorvelLocalizedOrder.h"

#include <QString>

namespace {

// The digit run starting at `at`, without its leading zeros.
QStringView digitRun(QStringView text, qsizetype at, qsizetype& end)
{
    end = at;
    while (end < text.size() && text.at(end).isDigit()) {
        ++end;
    }
    qsizetype start = at;
    // The last digit stays even when it is a zero, so "000" becomes "0" and not an empty run.
    while (start + 1 < end && text.at(start) == u'0') {
        ++start;
    }
    return text.sliced(start, end - start);
}

}  // namespace

int corvelLocalizedStandardCompare(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype endA = 0;
            qsizetype endB = 0;
            const QStringView runA = digitRun(a, i, endA);
            const QStringView runB = digitRun(b, j, endB);
            // Without leading zeros the longer run is the larger number: 9 sorts before 10 with no
            // conversion that could overflow.
            if (runA.size() != runB.size()) {
                return runA.size() < runB.size() ? -1 : 1;
            }
            if (const int order = runA.compare(runB); order != 0) {
                return order;
            }
            i = endA;
            j = endB;
            continue;
        }
        const QChar ca = a.at(i).toCaseFolded();
        const QChar cb = b.at(j).toCaseFolded();
        if (ca != cb) {
            return QString::localeAwareCompare(QStringView(&ca, 1), QStringView(&cb, 1)) < 0 ? -1 : 1;
        }
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size()) {
        return i < a.size() ? 1 : -1;
    }
    // Names that differ only in case or leading zeros, such as "A01" and "a1", end here as equal.
    return 0;
}
