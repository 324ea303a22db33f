/*
 * Searches and shortens the plain text that tools print. Two line splits are in use: the failure
 * summary splits at several kinds of line break, while the preview splits at line feeds only and
 * joins with them again, so other break characters stay in its text. Long lines are cut by
 * graphemes, not by UTF-16 units, so that a cut does not divide a visible character.
 */
#include "CorvelToolOutput.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace {

const QString kTruncatedMarker = QStringLiteral("… [long line truncated in preview]");

// Lines split at every line feed, carriage return, vertical tab, form feed,
// NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR.
QStringList splitIntoLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if ((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    // The rest after the last break is added even when empty, so the list has at least one entry.
    // A CR LF pair leaves an empty entry between its two characters.
    lines.append(text.mid(start));
    return lines;
}

}  // namespace

namespace CorvelToolOutput {

std::optional<QString> missingModuleName(const QString& output)
{
    static const QString kNoModuleNamed = QStringLiteral("no module named");
    const QString lower = output.toLower();
    const qsizetype found = lower.indexOf(kNoModuleNamed);
    if (found < 0) {
        return std::nullopt;  // "modulenotfounderror" alone names nothing
    }
    // For "No module named 'yaml.loader'" the quoted name is left here, the quotes are stripped,
    // and its first dotted part, yaml, is returned.
    QString rest = lower.mid(found + kNoModuleNamed.size()).trimmed();
    const auto isQuote = [](QChar c) { return c == u'\'' || c == u'"' || c == u'`'; };
    while (!rest.isEmpty() && isQuote(rest.front())) {
        rest.remove(0, 1);
    }
    while (!rest.isEmpty() && isQuote(rest.back())) {
        rest.chop(1);
    }
    qsizetype length = 0;
    // Needed when more output follows the name: the closing quote is then not at the end of the
    // text, and the scan stops at it.
    while (length < rest.size()) {
        const QChar c = rest.at(length);
        if (!(c.isLetter() || c.isDigit() || c == u'_' || c == u'-' || c == u'.')) {
            break;
        }
        ++length;
    }
    const QStringList parts = rest.left(length).split(u'.', Qt::SkipEmptyParts);
    return parts.isEmpty() ? std::nullopt : std::optional<QString>(parts.first());
}

QString analysisFailureSummary(const QString& standardOutput, const QString& standardError)
{
    // What node itself says of its flags and warnings comes before the
    // tool's own words ("--jitless" makes V8 say it disables WebAssembly):
    // it never tells why the analysis failed, so it is not part of a source.
    const auto withoutNode = [](const QString& text) {
        QStringList kept;
        for (const QString& line : splitIntoLines(text)) {
            const QString bare = line.trimmed();
            if (!bare.startsWith(u"Warning: disabling flag --") && !bare.startsWith(u"(Use `node --trace-warnings") &&
                !(bare.startsWith(u"(node:") && bare.contains(u") "))) {
                kept.append(line);
            }
        }
        return kept.join(u'\n').trimmed();
    };
    const QString errors = withoutNode(standardError);
    // The standard output is used only when the standard error is empty after filtering, so an
    // error stream holding nothing but node's notices does not hide a message printed on the other
    // one.
    const QString source = errors.isEmpty() ? withoutNode(standardOutput) : errors;
    for (const QString& line : splitIntoLines(source)) {
        if (!line.isEmpty()) {
            return line;
        }
    }
    return QStringLiteral("Analysis failed. Open Run to see the complete output.");
}

QString trimmedOrFallback(const QString& text, const QString& fallback)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

QString previewTruncatingLongLines(const QString& text)
{
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        if (line.size() <= previewLineLimit) {
            continue;  // no more units, no more characters
        }
        const qsizetype cut = offsetAfterCharacters(line, previewLineLimit);
        // The offset is -1 for a line with fewer characters than the limit and equals the size for
        // one with exactly that many; neither is cut.
        if (cut >= 0 && cut < line.size()) {
            line = line.left(cut) + kTruncatedMarker;
        }
    }
    return lines.join(u'\n');
}

// An e followed by a combining accent is one character of two units, so for a text starting with
// it a count of 1 gives the offset 2. A count of 0 gives 0.
qsizetype offsetAfterCharacters(const QString& text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    qsizetype position = 0;
    while (seen < count) {
        position = finder.toNextBoundary();
        if (position < 0) {
            return -1;
        }
        ++seen;
    }
    return position;
}

}  // namespace CorvelToolOutput
