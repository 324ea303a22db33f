#include "CorvelNativeFolding.h"

#include <QRegularExpression>

#include "CorvelNativeText.h"

using CorvelNativeText::regex;

QString CorvelNativeFoldRegion::key() const
{
    return QStringLiteral("%1:%2:%3:%4")
        .arg(startLine)
        .arg(endLine)
        .arg(hiddenCharacterRange.location)
        .arg(hiddenCharacterRange.length);
}

namespace CorvelNativeFolding {

namespace {

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

CorvelNativeFoldRegion makeRegion(const LineRecord& first, const LineRecord& last, int hiddenStart, int hiddenEnd)
{
    return {first.number, last.number, CorvelTextRange::fromBounds(hiddenStart, hiddenEnd)};
}

QList<CorvelNativeFoldRegion> pythonRegions(const QString& text)
{
    const QString blanked = blankPythonStringsAndComments(text);
    const QList<LineRecord> records = lineRecords(blanked);
    QList<CorvelNativeFoldRegion> regions;

    struct Header {
        qsizetype first;
        qsizetype last;
    };
    QList<Header> headers;
    int pending = 0;
    qsizetype logicalFirst = -1;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QStringView trimmed = CorvelNativeText::trimWhitespaceAndNewlines(records[i].text);
        if (trimmed.isEmpty()) {
            continue;
        }
        if (logicalFirst < 0) {
            logicalFirst = i;
        }
        int balance = pending;
        for (const QChar c : trimmed) {
            if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) {
                ++balance;
            } else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
                --balance;
            }
        }
        if (balance > 0 || trimmed.endsWith(QLatin1Char('\\'))) {
            pending = std::max(balance, 0);
            continue;
        }
        if (trimmed.endsWith(QLatin1Char(':'))) {
            headers.append({logicalFirst, i});
        }
        pending = 0;
        logicalFirst = -1;
    }

    for (const Header& header : headers) {
        const int base = records[header.first].indentation;
        qsizetype lastBody = -1;
        for (qsizetype j = header.last + 1; j < records.size(); ++j) {
            if (CorvelNativeText::trimWhitespace(records[j].text).isEmpty()) {
                continue;
            }
            if (records[j].indentation <= base) {
                break;
            }
            lastBody = j;
        }
        if (lastBody < 0) {
            continue;
        }
        const int hiddenStart = records[header.last].range.end();
        const int hiddenEnd = records[lastBody].range.end();
        if (hiddenStart < hiddenEnd) {
            regions.append(makeRegion(records[header.first], records[lastBody], hiddenStart, hiddenEnd));
        }
    }
    return regions;
}

QList<CorvelNativeFoldRegion> htmlRegions(const QString& text)
{
    static const QRegularExpression tag = regex(QStringLiteral("<\\s*(/?)\\s*([A-Za-z][A-Za-z0-9:-]*)\\b[^>]*(/?)>"),
                                                QRegularExpression::CaseInsensitiveOption);
    QList<CorvelNativeFoldRegion> regions;
    const QList<LineRecord> records = lineRecords(text);
    struct Open {
        QString name;
        qsizetype record;
    };
    QList<Open> stack;
    for (qsizetype i = 0; i < records.size(); ++i) {
        QRegularExpressionMatchIterator it = tag.globalMatch(records[i].text);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            const QString name = match.captured(2).toLower();
            if (match.captured(1) == QLatin1String("/")) {
                for (qsizetype k = stack.size() - 1; k >= 0; --k) {
                    if (stack[k].name != name) {
                        continue;
                    }
                    const LineRecord& opening = records[stack[k].record];
                    stack.removeAt(k);
                    const LineRecord& closing = records[i];
                    if (opening.number < closing.number && opening.range.end() < closing.range.location) {
                        regions.append(makeRegion(opening, closing, opening.range.end(), closing.range.location));
                    }
                    break;
                }
                continue;
            }
            const bool selfClosing = match.captured(0).endsWith(QLatin1String("/>"));
            if (selfClosing || CorvelNativeLanguage::htmlVoidElements().contains(name)) {
                continue;
            }
            stack.append({name, i});
        }
    }
    return regions;
}

QList<CorvelNativeFoldRegion> braceRegions(const QString& text)
{
    enum class State { code, blockComment, lineComment, string };
    QList<CorvelNativeFoldRegion> regions;
    const QList<LineRecord> records = lineRecords(text);
    QList<qsizetype> stack;
    State state = State::code;
    QChar quote;
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (state == State::lineComment) {
            state = State::code;
        }
        const CorvelTextRange range = records[i].range;
        for (int p = range.location; p < range.end(); ++p) {
            const QChar c = text[p];
            const QChar next = p + 1 < range.end() ? text[p + 1] : QChar();
            switch (state) {
            case State::blockComment:
                if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                    state = State::code;
                    ++p;
                }
                break;
            case State::lineComment: break;
            case State::string:
                if (c == QLatin1Char('\\')) {
                    ++p;
                } else if (c == quote) {
                    state = State::code;
                }
                break;
            case State::code:
                if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                    state = State::blockComment;
                    ++p;
                } else if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
                    state = State::lineComment;
                    ++p;
                } else if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`')) {
                    state = State::string;
                    quote = c;
                } else if (c == QLatin1Char('{')) {
                    stack.append(i);
                } else if (c == QLatin1Char('}') && !stack.isEmpty()) {
                    const LineRecord& opening = records[stack.takeLast()];
                    const LineRecord& closing = records[i];
                    if (opening.number < closing.number && opening.range.end() < closing.range.location) {
                        regions.append(makeRegion(opening, closing, opening.range.end(), closing.range.location));
                    }
                }
                break;
            }
        }
    }
    return regions;
}

QList<CorvelNativeFoldRegion> markdownRegions(const QString& text)
{
    static const QRegularExpression heading = regex(QStringLiteral("^(#{1,6})\\s+.+$"));
    static const QRegularExpression fence = regex(QStringLiteral("^\\s*(```|~~~)"));
    const QList<LineRecord> records = lineRecords(text);
    struct Heading {
        qsizetype record;
        int level;
    };
    QList<Heading> headings;
    QList<std::pair<qsizetype, qsizetype>> fences;
    qsizetype fenceOpen = -1;
    QString fenceMarker;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QRegularExpressionMatch fenceMatch = fence.match(records[i].text);
        if (fenceOpen < 0) {
            if (fenceMatch.hasMatch()) {
                fenceOpen = i;
                fenceMarker = fenceMatch.captured(1);
            } else if (const QRegularExpressionMatch h = heading.match(records[i].text); h.hasMatch()) {
                headings.append({i, int(h.capturedLength(1))});
            }
        } else if (fenceMatch.hasMatch() && fenceMatch.captured(1) == fenceMarker) {
            fences.append({fenceOpen, i});
            fenceOpen = -1;
        }
    }
    QList<CorvelNativeFoldRegion> regions;
    for (qsizetype h = 0; h < headings.size(); ++h) {
        qsizetype last = records.size() - 1;
        for (qsizetype k = h + 1; k < headings.size(); ++k) {
            if (headings[k].level <= headings[h].level) {
                last = headings[k].record - 1;
                break;
            }
        }
        const LineRecord& head = records[headings[h].record];
        if (last > headings[h].record && head.range.end() < records[last].range.end()) {
            regions.append(makeRegion(head, records[last], head.range.end(), records[last].range.end()));
        }
    }
    for (const auto& [open, close] : fences) {
        if (close >= open + 2 && records[open].range.end() < records[close].range.location) {
            regions.append(makeRegion(records[open], records[close], records[open].range.end(),
                                      records[close].range.location));
        }
    }
    return regions;
}

}  // namespace

QList<LineRecord> lineRecords(QStringView text)
{
    QList<LineRecord> records;
    const int length = int(text.size());
    int offset = 0;
    int number = 1;
    while (offset < length) {
        const CorvelTextRange range = CorvelNativeText::lineRange(text, offset);
        QStringView line = text.mid(range.location, range.length);
        while (!line.isEmpty() && CorvelNativeText::isNewline(line.front())) {
            line = line.mid(1);
        }
        while (!line.isEmpty() && CorvelNativeText::isNewline(line.back())) {
            line.chop(1);
        }
        records.append({number++, range, line.toString(), CorvelNativeText::indentWidth(line)});
        if (range.end() <= offset) {
            break;
        }
        offset = range.end();
    }
    if (records.isEmpty() || text.back() == QLatin1Char('\n')) {
        records.append({number, {length, 0}, QString(), 0});
    }
    return records;
}

QString blankPythonStringsAndComments(QStringView text)
{
    enum class State { code, comment, single, triple };
    QString out = text.toString();
    State state = State::code;
    QChar quote;
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        switch (state) {
        case State::code:
            if (c == QLatin1Char('#')) {
                state = State::comment;
                out[i] = QLatin1Char(' ');
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
                if (i + 2 < n && text[i + 1] == c && text[i + 2] == c) {
                    state = State::triple;
                    out[i] = out[i + 1] = out[i + 2] = QLatin1Char(' ');
                    i += 2;
                } else {
                    state = State::single;
                    out[i] = QLatin1Char(' ');
                }
            }
            break;
        case State::comment:
            if (isLineBreak(c)) {
                state = State::code;
            } else {
                out[i] = QLatin1Char(' ');
            }
            break;
        case State::single:
            if (c == QLatin1Char('\\')) {
                out[i] = QLatin1Char(' ');
                if (i + 1 < n && !isLineBreak(text[i + 1])) {
                    out[++i] = QLatin1Char(' ');
                } else if (i + 1 < n) {
                    ++i;  // an escaped line break continues the string and stays
                }
            } else if (c == quote) {
                out[i] = QLatin1Char(' ');
                state = State::code;
            } else if (isLineBreak(c)) {
                state = State::code;  // an unterminated string ends with its line
            } else {
                out[i] = QLatin1Char(' ');
            }
            break;
        case State::triple:
            if (c == QLatin1Char('\\')) {
                out[i] = QLatin1Char(' ');
                if (i + 1 < n) {
                    ++i;
                    if (!isLineBreak(text[i])) {
                        out[i] = QLatin1Char(' ');
                    }
                }
            } else if (c == quote && i + 2 < n && text[i + 1] == c && text[i + 2] == c) {
                out[i] = out[i + 1] = out[i + 2] = QLatin1Char(' ');
                i += 2;
                state = State::code;
            } else if (!isLineBreak(c)) {
                out[i] = QLatin1Char(' ');
            }
            break;
        }
    }
    return out;
}

QList<CorvelNativeFoldRegion> regions(CorvelNativeLanguage language, const QString& text)
{
    switch (language.value()) {
    case CorvelNativeLanguage::python: return pythonRegions(text);
    case CorvelNativeLanguage::html: return htmlRegions(text);
    case CorvelNativeLanguage::css:
    case CorvelNativeLanguage::javascript:
    case CorvelNativeLanguage::json: return braceRegions(text);
    case CorvelNativeLanguage::markdown: return markdownRegions(text);
    case CorvelNativeLanguage::plainText: return {};
    }
    return {};
}

}  // namespace CorvelNativeFolding
