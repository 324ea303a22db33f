#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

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
    // The region a key names; none for a text that is not a key.
    static std::optional<CorvelNativeFoldRegion> fromKey(const QString& key);

    bool operator==(const CorvelNativeFoldRegion&) const = default;
};

inline size_t qHash(const CorvelNativeFoldRegion& region, size_t seed = 0)
{
    return qHashMulti(seed, region.startLine, region.endLine, region.hiddenCharacterRange.location,
                      region.hiddenCharacterRange.length);
}

// The fold regions of each language. Pure: safe off the main thread.
//
// Regions are found in two steps: the facts of each line (found from the
// line and the state the lines before it left), then a walk over the facts.
// An edit changes the facts of the lines it touched only, so a view keeps
// them from edit to edit (CorvelNativeFoldIndex) and repeats only the walk.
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

// What one line leaves open for the next: a Python string or comment, or a
// comment or string of the brace languages.
struct ScanState {
    quint8 mode = 0;
    char16_t quote = 0;
    bool operator==(const ScanState&) const = default;
};

// An opening or closing brace or tag of a line, in order (tags with their
// lower-cased name; braces without).
struct Delimiter {
    bool closing = false;
    QString name;
    bool operator==(const Delimiter&) const = default;
};

// What region detection needs to know of one line.
struct LineFacts {
    enum Flag : quint8 {
        blank = 1,              // nothing but white space and line breaks (Python: once blanked)
        blankOfSpaces = 2,      // nothing but spaces and tabs
        endsWithColon = 4,      // trimmed, it ends with ":"
        endsWithBackslash = 8,  // trimmed, it ends with "\"
        backquoteFence = 16,    // Markdown: a fence of backquotes
        tildeFence = 32,        // Markdown: a fence of tildes
    };
    int length = 0;          // the line's range, terminator included
    int indentation = 0;     // Python: of the blanked line
    int bracketBalance = 0;  // Python: opening minus closing brackets
    quint8 flags = 0;
    quint8 headingLevel = 0;        // Markdown: 1 to 6 for a heading
    QList<Delimiter> delimiters;    // HTML tags, or braces outside comments and strings

    bool has(Flag flag) const { return flags & flag; }
    bool operator==(const LineFacts&) const = default;
};

// The facts of one line of `language`: `line` is its range of the text
// (terminator included); `state` is what the lines before it left open and
// becomes what this one leaves.
LineFacts lineFacts(CorvelNativeLanguage language, QStringView line, ScanState& state);
// The regions of a text whose lines, in order, have these facts.
QList<CorvelNativeFoldRegion> regions(CorvelNativeLanguage language, const std::vector<LineFacts>& facts);

}  // namespace CorvelNativeFolding
