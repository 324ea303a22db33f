#include "CorvelProjectReplace.h"

#include "CorvelProjectSearchEngine.h"
#include "CorvelProjectTreeBuilder.h"

#include <QFileInfo>

#include <vector>

namespace CorvelProjectReplace {

Replaced replaceMatches(const QRegularExpression& expression, const QString& text, const QString& replacement,
                        std::optional<qint64> line, std::optional<qint64> column)
{
    const bool oneMatch = line && column;
    // UTF-16 start and length of each match to replace, left to right.
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    CorvelProjectSearchEngine::forEachLineMatch(
        expression, text, [&](int matchLine, int offset, int length, QStringView lineText) {
            // The line is a view into `text`: its start there is its distance from the text's start.
            const qsizetype start = (lineText.constData() - text.constData()) + offset;
            if (!oneMatch) {
                ranges.emplace_back(start, length);
                return true;
            }
            if (matchLine == *line && offset + 1 == *column) {
                ranges.emplace_back(start, length);
                return false;
            }
            return matchLine <= *line;  // matches come in order: none further on can start there
        });
    Replaced result{text, qint64(ranges.size())};
    // From the last to the first, so the earlier ranges stay where they were.
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
        result.text.replace(it->first, it->second, replacement);
    }
    return result;
}

QString resolvedPath(const QString& path)
{
    const QString real = CorvelProjectTreeBuilder::realPath(path);
    // realPath answers the path itself when it cannot resolve it.
    if (real != path || QFileInfo::exists(path)) {
        return real;
    }
    const QFileInfo info(path);
    const QString folder = info.path();
    if (folder == path || info.fileName().isEmpty()) {
        return path;
    }
    return resolvedPath(folder) + u'/' + info.fileName();
}

}  // namespace CorvelProjectReplace
