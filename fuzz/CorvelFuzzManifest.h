#pragma once

// Properties every manifest reader keeps, whatever the text: its lists hold
// no empty entry and, where they are de-duplicated, no entry twice.

#include <QSet>
#include <QStringList>

#include "CorvelFuzzInput.h"

inline void checkEntries(const QStringList& list, bool unique)
{
    for (const QString& entry : list) {
        CORVEL_FUZZ_CHECK(!entry.isEmpty());
    }
    if (unique) {
        CORVEL_FUZZ_CHECK(QSet<QString>(list.cbegin(), list.cend()).size() == list.size());
    }
}
