#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include "CorvelNativeLanguage.h"
#include "CorvelTextRange.h"

// One foldable block: its header line stays visible, the hidden range is
// whole lines, line breaks included.
struct CorvelNativeFoldRegion {
    int startLine = 1;  // 1-based, carries the chevron
    int endLine = 1;    // 1-based
    CorvelTextRange hiddenCharacterRange;

    // Start line, end line, hidden location and length joined by ":", e.g. "12:20:340:188".
    QString key() const;

    bool operator==(const CorvelNativeFoldRegion&) const = default;
};

inline size_t qHash(const CorvelNativeFoldRegion& region, size_t seed = 0)
{
    return qHashMulti(seed, region.startLine, region.endLine, region.hiddenCharacterRange.location,
                      region.hiddenCharacterRange.length);
}

// The fold regions of each language. Pure: safe off the main thread.
namespace CorvelNativeFolding {

struct LineRecord {
    int number = 1;
    CorvelTextRange range;  // terminator included
    QString text;           // without leading and trailing line breaks
    int indentation = 0;    // a tab counts 4, a space 1
    bool operator==(const LineRecord&) const = default;
};

QList<LineRecord> lineRecords(QStringView text);
QList<CorvelNativeFoldRegion> regions(CorvelNativeLanguage language, const QString& text);

// The text with every unit of a Python comment or string literal replaced
// by a space, line breaks kept: same length, same lines.
QString blankPythonStringsAndComments(QStringView text);

}  // namespace CorvelNativeFolding
