/*
 * Finds the foldable regions of a text in two stages. Each line is first reduced to a small record
 * of facts, such as length, indentation, delimiters or heading level, while a scan state carries
 * open strings and comments to the next line. The second stage walks those records alone and
 * builds regions by indentation, by matching delimiters or by headings and fences, depending on
 * the language. Character positions come from adding up line lengths, so the lines must be
 * complete, in order and counted with their line breaks.
 */
#include "CorvelNativeFolding.h"

#include <QRegularExpression>

#include "CorvelNativeText.h"

using CorvelNativeText::regex;

// The four numbers identify a region completely, so fromKey can rebuild an equal one from the
// text.
QString CorvelNativeFoldRegion::key() const
{
    return QStringLiteral("%1:%2:%3:%4")
        .arg(startLine)
        .arg(endLine)
        .arg(hiddenCharacterRange.location)
        .arg(hiddenCharacterRange.length);
}

std::optional<CorvelNativeFoldRegion> CorvelNativeFoldRegion::fromKey(const QString& key)
{
    // Empty parts are kept by split, so a missing number fails in toInt below instead of shifting
    // the others.
    const QList<QStringView> parts = QStringView(key).split(u':');
    if (parts.size() != 4) {
        return std::nullopt;
    }
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        if (!ok) {
            return std::nullopt;
        }
    }
    CorvelNativeFoldRegion region{numbers[0], numbers[1], {numbers[2], numbers[3]}};
    // Only the key a region gives names it ("+1" or "01" name nothing).
    if (region.key() != key) {
        return std::nullopt;
    }
    return region;
}

namespace CorvelNativeFolding {

namespace {

// Both enums are stored as plain numbers in the same ScanState field. A state must therefore be
// continued with the language that produced it.
enum class PythonMode : quint8 { code, comment, single, triple };
enum class BraceMode : quint8 { code, blockComment, lineComment, string };

// Narrower than the line breaks recordText strips: other separators inside a Python string or
// comment are blanked like ordinary characters.
bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// A line's text: its range without leading and trailing line breaks.
QStringView recordText(QStringView range)
{
    while (!range.isEmpty() && CorvelNativeText::isNewline(range.front())) {
        range = range.mid(1);
    }
    while (!range.isEmpty() && CorvelNativeText::isNewline(range.back())) {
        range.chop(1);
    }
    return range;
}

// Blanks the strings and comments of `text` (a whole text, or a line of it)
// into `out` (the same units), from and into `state`.
void blankPython(QStringView text, QChar* out, ScanState& scan)
{
    // Characters of code are never written, so out must already hold a copy of the text. Line
    // breaks are kept and each blank replaces one character, which leaves all positions valid.
    auto state = PythonMode(scan.mode);
    QChar quote(scan.quote);
    const qsizetype n = text.size();
    const QChar space = QLatin1Char(' ');
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        switch (state) {
        case PythonMode::code:
            if (c == QLatin1Char('#')) {
                state = PythonMode::comment;
                out[i] = space;
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
                // Three equal quotes open a triple string. Two make an empty one: the first opens
                // a single string and the second closes it.
                if (i + 2 < n && text[i + 1] == c && text[i + 2] == c) {
                    state = PythonMode::triple;
                    out[i] = out[i + 1] = out[i + 2] = space;
                    // Together with the loop's own step this moves past all three quotes, so none
                    // of them is read again as a closing one.
                    i += 2;
                } else {
                    state = PythonMode::single;
                    out[i] = space;
                }
            }
            break;
        case PythonMode::comment:
            if (isLineBreak(c)) {
                state = PythonMode::code;
            } else {
                out[i] = space;
            }
            break;
        case PythonMode::single:
            if (c == QLatin1Char('\\')) {
                out[i] = space;
                // The character after a backslash is consumed with it, so an escaped quote does
                // not end the string.
                if (i + 1 < n && !isLineBreak(text[i + 1])) {
                    out[++i] = space;
                } else if (i + 1 < n) {
                    ++i;  // an escaped line break continues the string and stays
                }
            } else if (c == quote) {
                out[i] = space;
                state = PythonMode::code;
            } else if (isLineBreak(c)) {
                state = PythonMode::code;  // an unterminated string ends with its line
            } else {
                out[i] = space;
            }
            break;
        case PythonMode::triple:
            if (c == QLatin1Char('\\')) {
                out[i] = space;
                if (i + 1 < n) {
                    ++i;
                    if (!isLineBreak(text[i])) {
                        out[i] = space;
                    }
                }
            } else if (c == quote && i + 2 < n && text[i + 1] == c && text[i + 2] == c) {
                out[i] = out[i + 1] = out[i + 2] = space;
                i += 2;
                state = PythonMode::code;
            } else if (!isLineBreak(c)) {
                out[i] = space;
            }
            break;
        }
    }
    // The quote is saved along with the mode, because a string continued on the next line must be
    // closed by the same character.
    scan = {quint8(state), quote.unicode()};
}

// The facts of a line of blanked Python.
LineFacts pythonFacts(QStringView blankedRange)
{
    LineFacts facts;
    facts.length = int(blankedRange.size());
    const QStringView text = recordText(blankedRange);
    facts.indentation = CorvelNativeText::indentWidth(text);
    const QStringView trimmed = CorvelNativeText::trimWhitespaceAndNewlines(text);
    if (trimmed.isEmpty()) {
        facts.flags |= LineFacts::blank;
    }
    if (CorvelNativeText::trimWhitespace(text).isEmpty()) {
        facts.flags |= LineFacts::blankOfSpaces;
    }
    // The balance is the net of this line and may be negative: a line opening two brackets gives
    // 2, and the line closing them gives -2. pythonRegions adds them up.
    for (const QChar c : trimmed) {
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) {
            ++facts.bracketBalance;
        } else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
            --facts.bracketBalance;
        }
    }
    if (trimmed.endsWith(QLatin1Char(':'))) {
        facts.flags |= LineFacts::endsWithColon;
    }
    if (trimmed.endsWith(QLatin1Char('\\'))) {
        facts.flags |= LineFacts::endsWithBackslash;
    }
    return facts;
}

// Collects the curly braces that stand outside strings and comments. Unlike a single-quoted Python
// string, a string here stays open past the end of its line until its quote appears.
LineFacts braceFacts(QStringView range, ScanState& scan)
{
    LineFacts facts;
    facts.length = int(range.size());
    auto state = BraceMode(scan.mode);
    QChar quote(scan.quote);
    // Each range is one line, so a line comment left in the state by the previous line has ended.
    if (state == BraceMode::lineComment) {
        state = BraceMode::code;
    }
    const qsizetype n = range.size();
    for (qsizetype p = 0; p < n; ++p) {
        const QChar c = range[p];
        // Null behind the last character, so the two-character tests below fail there without
        // reading past the range.
        const QChar next = p + 1 < n ? range[p + 1] : QChar();
        switch (state) {
        case BraceMode::blockComment:
            if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                state = BraceMode::code;
                // Skips the slash; read again, it could open a new comment together with a star or
                // slash after it.
                ++p;
            }
            break;
        case BraceMode::lineComment: break;
        case BraceMode::string:
            if (c == QLatin1Char('\\')) {
                ++p;
            } else if (c == quote) {
                state = BraceMode::code;
            }
            break;
        case BraceMode::code:
            if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                state = BraceMode::blockComment;
                // Skips the star; otherwise slash, star, slash would open and close a comment at
                // once.
                ++p;
            } else if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
                state = BraceMode::lineComment;
                ++p;
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`')) {
                // Backquotes count as quotes, so braces inside a template literal give no
                // delimiters.
                state = BraceMode::string;
                quote = c;
            } else if (c == QLatin1Char('{') || c == QLatin1Char('}')) {
                facts.delimiters.append(Delimiter{c == QLatin1Char('}'), QString()});
            }
            break;
        }
    }
    scan = {quint8(state), quote.unicode()};
    return facts;
}

// Reads each line on its own, with no scan state. Names are lowered here so that delimiterRegions
// can compare them directly.
LineFacts htmlFacts(QStringView range)
{
    static const QRegularExpression tag = regex(QStringLiteral("<\\s*(/?)\\s*([A-Za-z][A-Za-z0-9:-]*)\\b[^>]*(/?)>"),
                                                QRegularExpression::CaseInsensitiveOption);
    LineFacts facts;
    facts.length = int(range.size());
    QRegularExpressionMatchIterator it = tag.globalMatch(recordText(range));
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(2).toLower();
        if (match.captured(1) == QLatin1String("/")) {
            facts.delimiters.append(Delimiter{true, name});
            continue;
        }
        // Tests the whole match because the greedy middle of the pattern already takes the slash,
        // leaving the last group empty.
        const bool selfClosing = match.captured(0).endsWith(QLatin1String("/>"));
        // These elements get no closing tag, so an entry for them would stay open. A paragraph
        // around a br gives two delimiters, both for the paragraph.
        if (selfClosing || CorvelNativeLanguage::htmlVoidElements().contains(name)) {
            continue;
        }
        facts.delimiters.append(Delimiter{false, name});
    }
    return facts;
}

LineFacts markdownFacts(QStringView range)
{
    static const QRegularExpression heading = regex(QStringLiteral("^(#{1,6})\\s+.+$"));
    static const QRegularExpression fence = regex(QStringLiteral("^\\s*(```|~~~)"));
    LineFacts facts;
    facts.length = int(range.size());
    const QStringView text = recordText(range);
    // Matches just the start of the line, so a language name may follow the marker. Whether the
    // fence opens or closes is decided later in markdownRegions.
    if (const QRegularExpressionMatch match = fence.match(text); match.hasMatch()) {
        facts.flags |= match.capturedView(1) == u"```" ? LineFacts::backquoteFence : LineFacts::tildeFence;
    }
    if (const QRegularExpressionMatch match = heading.match(text); match.hasMatch()) {
        // The level is the number of hash signs, 1 to 6. Without a space and some text after them
        // the line is no heading and the level stays unset.
        facts.headingLevel = quint8(match.capturedLength(1));
    }
    return facts;
}

// Where each line starts, and where the text ends.
std::vector<int> lineStarts(const std::vector<LineFacts>& facts)
{
    // One entry more than there are lines: lengths 5, 3 and 4 give 0, 5, 8 and 12.
    std::vector<int> starts;
    starts.reserve(facts.size() + 1);
    int offset = 0;
    for (const LineFacts& line : facts) {
        starts.push_back(offset);
        offset += line.length;
    }
    starts.push_back(offset);
    return starts;
}

// Region from line `first` to line `last` (0-based) hiding [hiddenStart, hiddenEnd).
CorvelNativeFoldRegion makeRegion(std::size_t first, std::size_t last, int hiddenStart, int hiddenEnd)
{
    return {int(first) + 1, int(last) + 1, CorvelTextRange::fromBounds(hiddenStart, hiddenEnd)};
}

// First joins physical lines into statements and keeps those ending in a colon as headers, then
// looks for the indented body of each. Nested headers are searched separately, so their regions
// lie inside the outer one.
QList<CorvelNativeFoldRegion> pythonRegions(const std::vector<LineFacts>& facts)
{
    const std::vector<int> starts = lineStarts(facts);
    const auto end = [&](std::size_t line) { return starts[line] + facts[line].length; };
    struct Header {
        std::size_t first;
        std::size_t last;
    };
    std::vector<Header> headers;
    int pending = 0;
    std::optional<std::size_t> logicalFirst;
    for (std::size_t i = 0; i < facts.size(); ++i) {
        const LineFacts& line = facts[i];
        if (line.has(LineFacts::blank)) {
            continue;
        }
        if (!logicalFirst) {
            logicalFirst = i;
        }
        // A definition whose first line opens one bracket leaves 1 pending. If the next line
        // closes it and ends in a colon, the balance is 0 and both lines form one header.
        const int balance = pending + line.bracketBalance;
        // A colon at the end of a line with brackets still open, as in a dictionary, is passed
        // over here and makes no header.
        if (balance > 0 || line.has(LineFacts::endsWithBackslash)) {
            // Clamped because a line ending in a backslash may close more brackets than are open,
            // and a negative rest would hide a later opening.
            pending = std::max(balance, 0);
            continue;
        }
        if (line.has(LineFacts::endsWithColon)) {
            headers.push_back({*logicalFirst, i});
        }
        pending = 0;
        logicalFirst.reset();
    }

    QList<CorvelNativeFoldRegion> regions;
    for (const Header& header : headers) {
        const int base = facts[header.first].indentation;
        std::optional<std::size_t> lastBody;
        for (std::size_t j = header.last + 1; j < facts.size(); ++j) {
            if (facts[j].has(LineFacts::blankOfSpaces)) {
                continue;
            }
            // The first line indented no deeper than the header ends the body. Blank lines neither
            // end nor extend it, so those after the last body line stay visible.
            if (facts[j].indentation <= base) {
                break;
            }
            lastBody = j;
        }
        if (!lastBody) {
            continue;
        }
        // Hiding starts after the last line of the header, so a definition spread over several
        // lines stays readable while folded.
        const int hiddenStart = end(header.last);
        const int hiddenEnd = end(*lastBody);
        if (hiddenStart < hiddenEnd) {
            regions.append(makeRegion(header.first, *lastBody, hiddenStart, hiddenEnd));
        }
    }
    return regions;
}

// HTML tags and braces: a closing delimiter closes the nearest open one of
// its name (braces: the last open one); the region runs between their lines.
QList<CorvelNativeFoldRegion> delimiterRegions(const std::vector<LineFacts>& facts, bool byName)
{
    const std::vector<int> starts = lineStarts(facts);
    struct Open {
        QString name;
        std::size_t line;
    };
    // Openings not yet closed, the newest last. Inner pairs close first, so their regions come
    // before the outer ones in the result.
    std::vector<Open> stack;
    QList<CorvelNativeFoldRegion> regions;
    for (std::size_t i = 0; i < facts.size(); ++i) {
        for (const Delimiter& delimiter : facts[i].delimiters) {
            if (!delimiter.closing) {
                stack.push_back({delimiter.name, i});
                continue;
            }
            auto found = stack.end();
            for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
                if (!byName || it->name == delimiter.name) {
                    // A reverse iterator's base points one element further on; stepping back gives
                    // the element itself, as erase needs.
                    found = std::prev(it.base());
                    break;
                }
            }
            if (found == stack.end()) {
                continue;  // nothing open to close
            }
            // Copied out before erase makes the iterator invalid.
            const std::size_t opening = found->line;
            stack.erase(found);
            const int openingEnd = starts[opening] + facts[opening].length;
            if (opening < i && openingEnd < starts[i]) {
                regions.append(makeRegion(opening, i, openingEnd, starts[i]));
            }
        }
    }
    return regions;
}

// Gathers headings and fences in one pass, then builds the regions of all headings followed by
// those of all fences. The result is therefore not sorted by position.
QList<CorvelNativeFoldRegion> markdownRegions(const std::vector<LineFacts>& facts)
{
    const std::vector<int> starts = lineStarts(facts);
    const auto end = [&](std::size_t line) { return starts[line] + facts[line].length; };
    struct Heading {
        std::size_t line;
        int level;
    };
    std::vector<Heading> headings;
    std::vector<std::pair<std::size_t, std::size_t>> fences;
    constexpr std::size_t none = std::size_t(-1);
    std::size_t fenceOpen = none;
    quint8 fenceMarker = 0;
    constexpr quint8 fenceFlags = LineFacts::backquoteFence | LineFacts::tildeFence;
    for (std::size_t i = 0; i < facts.size(); ++i) {
        const quint8 fence = facts[i].flags & fenceFlags;
        // Headings are taken outside fences, so a line starting with a hash inside a code block
        // does not start a section.
        if (fenceOpen == none) {
            if (fence) {
                fenceOpen = i;
                fenceMarker = fence;
            } else if (facts[i].headingLevel > 0) {
                headings.push_back({i, facts[i].headingLevel});
            }
        } else if (fence == fenceMarker) {
            fences.emplace_back(fenceOpen, i);
            fenceOpen = none;
        }
    }
    QList<CorvelNativeFoldRegion> regions;
    if (facts.empty()) {
        return regions;
    }
    for (std::size_t h = 0; h < headings.size(); ++h) {
        std::size_t last = facts.size() - 1;
        for (std::size_t k = h + 1; k < headings.size(); ++k) {
            if (headings[k].level <= headings[h].level) {
                last = headings[k].line - 1;
                break;
            }
        }
        const std::size_t head = headings[h].line;
        if (last > head && end(head) < end(last)) {
            regions.append(makeRegion(head, last, end(head), end(last)));
        }
    }
    for (const auto& [open, close] : fences) {
        // At least one line must lie between the markers; both marker lines stay visible.
        if (close >= open + 2 && end(open) < starts[close]) {
            regions.append(makeRegion(open, close, end(open), starts[close]));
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
        const QStringView line = recordText(text.mid(range.location, range.length));
        // The range keeps the line break while the stored text and indentation leave it out.
        records.append({number++, range, line.toString(), CorvelNativeText::indentWidth(line)});
        // Stops the loop if a range does not advance, which would otherwise repeat the same line
        // forever.
        if (range.end() <= offset) {
            break;
        }
        offset = range.end();
    }
    // A text ending in a line feed has one more, empty line: 4 characters forming two such lines
    // give three records, the last at position 4 with length 0. An empty text gives one record.
    if (records.isEmpty() || text.back() == QLatin1Char('\n')) {
        records.append({number, {length, 0}, QString(), 0});
    }
    return records;
}

QString blankPythonStringsAndComments(QStringView text)
{
    QString out = text.toString();
    ScanState state;
    blankPython(text, out.data(), state);
    return out;
}

// Facts of one line, scanned from the given state, which is moved on to where the next line
// starts. HTML, Markdown and plain text leave the state as it was.
LineFacts lineFacts(CorvelNativeLanguage language, QStringView line, ScanState& state)
{
    switch (language.value()) {
    case CorvelNativeLanguage::python: {
        QString blanked = line.toString();
        blankPython(line, blanked.data(), state);
        return pythonFacts(blanked);
    }
    case CorvelNativeLanguage::html: return htmlFacts(line);
    case CorvelNativeLanguage::css:
    case CorvelNativeLanguage::javascript:
    case CorvelNativeLanguage::json: return braceFacts(line, state);
    case CorvelNativeLanguage::markdown: return markdownFacts(line);
    case CorvelNativeLanguage::plainText: break;
    }
    LineFacts facts;
    facts.length = int(line.size());
    return facts;
}

QList<CorvelNativeFoldRegion> regions(CorvelNativeLanguage language, const std::vector<LineFacts>& facts)
{
    switch (language.value()) {
    case CorvelNativeLanguage::python: return pythonRegions(facts);
    // Tags are matched by name, while the brace languages below take the last open brace whatever
    // its name.
    case CorvelNativeLanguage::html: return delimiterRegions(facts, true);
    case CorvelNativeLanguage::css:
    case CorvelNativeLanguage::javascript:
    case CorvelNativeLanguage::json: return delimiterRegions(facts, false);
    case CorvelNativeLanguage::markdown: return markdownRegions(facts);
    case CorvelNativeLanguage::plainText: return {};
    }
    return {};
}

QList<CorvelNativeFoldRegion> regions(CorvelNativeLanguage language, const QString& text)
{
    if (language == CorvelNativeLanguage::plainText) {
        return {};
    }
    // Python's lines are those of the blanked text: a line separator inside
    // a string or comment is blanked with it.
    const bool python = language == CorvelNativeLanguage::python;
    const QString scanned = python ? blankPythonStringsAndComments(text) : text;
    std::vector<LineFacts> facts;
    ScanState state;
    for (const LineRecord& record : lineRecords(scanned)) {
        const QStringView range = QStringView(scanned).mid(record.range.location, record.range.length);
        // The Python text was blanked as a whole above, so its lines go straight to pythonFacts;
        // the other languages carry the state from line to line here.
        facts.push_back(python ? pythonFacts(range) : lineFacts(language, range, state));
    }
    return regions(language, facts);
}

}  // namespace CorvelNativeFolding
