#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>

// Regular expressions of the structure scan: Unicode properties on, so that
// "\s" matches every space and line break, and every line break counts as
// one for "^" in multi-line patterns.
namespace CorvelScanText {

QRegularExpression regex(const QString& pattern, bool multiline = false);

// Whether a match at a position lies on a line whose text before it starts
// with "#". The line starts are found once per pass, so asking about many
// positions of one long line stays linear.
class CommentLines {
public:
    explicit CommentLines(const QString& text);
    bool isComment(qsizetype position);

private:
    const QString& m_text;
    QList<qsizetype> m_starts;
    qsizetype m_cachedStart = -1;
    qsizetype m_cachedFirst = -1;
};

}  // namespace CorvelScanText
