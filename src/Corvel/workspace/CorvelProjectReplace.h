#pragma once

#include <QRegularExpression>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The pieces of the project replace that need no window:
// finding again the matches one target names and putting the replacement
// in their place, and where on disk a target's bytes really are.
namespace CorvelProjectReplace {

// The new text of `text` with `replacement` put verbatim in place of the
// matches of `expression`, and how many it replaced. With both `line` and
// `column` only the match starting there (1-based line, 1-based UTF-16
// column counted from the last line feed, as the project search reports
// it) is replaced; otherwise every match. Matches are found by the project
// search's own matcher, so a match the search listed is found again.
struct Replaced {
    QString text;
    qint64 count = 0;
};
Replaced replaceMatches(const QRegularExpression& expression, const QString& text, const QString& replacement,
                        std::optional<qint64> line, std::optional<qint64> column);

// The path a file's bytes are read from and written to: every link
// resolved. For a path that does not resolve (a missing file, a dangling
// link) its folder is resolved and the name kept, so it can still be told
// inside or outside a folder.
QString resolvedPath(const QString& path);

// Called with each planned file's URL just before its local-history
// snapshot, while the replace is between its check and its write. For
// tests only: lets one change a file or type into the editor where the
// replace waits.
inline std::function<void(const QUrl&)> beforeSnapshot;

}  // namespace CorvelProjectReplace
