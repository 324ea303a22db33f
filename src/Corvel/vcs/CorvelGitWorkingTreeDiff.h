#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// One aligned row of a side-by-side diff. An unchanged row has both sides,
// equal texts and both flags false; in a change row a side is present
// exactly when its flag is set.
struct CorvelGitDiffRow {
    qint64 id = 0;                   // the row's position in the diff
    std::optional<int> originalLine;  // 1-based
    std::optional<QString> originalText;
    std::optional<int> workingLine;  // 1-based
    std::optional<QString> workingText;
    bool originalChanged = false;
    bool workingChanged = false;

    bool operator==(const CorvelGitDiffRow&) const = default;
};

// The line diff of an earlier text (the original side: the text at HEAD or
// a saved version) against a later one (the working side), as aligned rows
// for a side-by-side display. Lines end at line feeds only; two lines are
// equal under canonical equivalence. The shortest edit script is Myers'
// greedy search, whose ties prefer the removal.
//
// The search keeps its furthest points for every edit step, so its memory
// grows with the square of the number of edits. Past `searchBudget` stored
// points (two unrelated files of tens of thousands of lines) the builder
// takes a cheaper script instead: common start and end, lines unique to
// both sides as anchors, the budgeted search between them, and where that
// too is past its share a block of removals followed by insertions. Its
// rows keep every invariant; they are only not always the shortest.
struct CorvelGitWorkingTreeDiff {
    static constexpr qint64 defaultSearchBudget = 12'000'000;  // about 48 MB of points

    QUrl fileURL;
    QString path;
    QString originalPath;
    QList<CorvelGitDiffRow> rows;
    int removedLines = 0;
    int addedLines = 0;
    int longestLineLength = 0;  // in user-perceived characters

    CorvelGitWorkingTreeDiff() = default;
    CorvelGitWorkingTreeDiff(QUrl fileURL, QString path, QString originalPath, const QString& originalText,
                             const QString& workingText, qint64 searchBudget = defaultSearchBudget);

    // The lines of a text: none for an empty text, else k + 1 for k line feeds.
    static QStringList splitLines(const QString& text);
    // Extended grapheme clusters of one line.
    static int userPerceivedLength(const QString& line);

    bool operator==(const CorvelGitWorkingTreeDiff&) const = default;
};
