#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include "CorvelTextLineEnding.h"

// The line breaks of a loaded file, one per line. The text view turns every
// break ("\r\n", "\n", "\r", U+2029 and the two frame marks U+FDD0 and
// U+FDD1) into a block end and keeps no trace of which it was, so the file
// is remembered here as loaded: saving gives each line the user left alone
// the break it had, byte for byte, and a new or edited line the file's most
// common ending. A mixed file therefore stays mixed, a lone CR stays a CR
// and a U+2029 is not turned into a line feed.
class CorvelTextLineBreaks {
public:
    // An empty file.
    CorvelTextLineBreaks();
    explicit CorvelTextLineBreaks(const QString& fileText);

    // The text as the view holds it: "\n" between lines, nothing else changed.
    QString viewText() const;
    // The ending new lines get: the most common of LF, CR LF and CR (the one
    // met first on a tie), LF when the file has none of them.
    CorvelTextLineEnding dominantEnding() const { return m_dominant; }
    // What the status shows: CR LF when the file held a CR LF pair.
    CorvelTextLineEnding statusEnding() const { return m_status; }

    // A view text with line breaks to save. Lines matched to a loaded line
    // (the common start and end, then a line diff of the rest) keep that
    // line's break; of the lines left between two matches, each takes the
    // break of the loaded line at the same place in that stretch (an edit
    // inside a line keeps its break), and the rest get the dominant ending.
    // The last line has no break, as in the view.
    QString fileText(const QString& viewText) const;

    // The loaded line each line of `now` takes its break from (-1 for none),
    // `before` being the loaded lines: the alignment fileText() uses.
    static QList<qsizetype> breakSources(const QList<QStringView>& before, const QList<QStringView>& now);

    // Whether `c` ends a line in the view (a break of any kind but CR LF).
    static bool isBreak(QChar c);

private:
    enum class Break : quint8 { none, lf, crlf, cr, paragraph, frameStart, frameEnd };
    static QStringView terminator(Break kind);
    // A loaded line without its break.
    QStringView lineText(qsizetype line) const;

    QString m_text;                // the file's text as loaded
    QList<qsizetype> m_lineStarts; // offset of each line in m_text
    QList<Break> m_breaks;         // each line's break; none for the last line
    bool m_uniform = true;         // every break is the dominant ending
    CorvelTextLineEnding m_dominant;
    CorvelTextLineEnding m_status;
};
