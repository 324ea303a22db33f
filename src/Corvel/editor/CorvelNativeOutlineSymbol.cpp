/*
 * Builds a flat outline of a document by scanning it line by line, and turns that outline into
 * text ranges for its sections. parse picks the scanner for a language; each scanner keeps a
 * running nesting depth (a stack of indents or tags, a bracket count, or the number of # signs)
 * and hands what it finds to make, which numbers lines and columns from 1. Symbols come out in
 * document order, and nesting is expressed only through depth. sectionRanges relies on both: it
 * ends a section at the first later symbol that is no deeper. Nothing is kept between calls except
 * the compiled patterns and constant word lists.
 */
#include "CorvelNativeOutlineSymbol.h"

#include <QRegularExpression>

#include <array>

#include "CorvelNativeText.h"

using CorvelNativeText::regex;
using CorvelNativeText::trimWhitespace;

namespace {

// Applied before the CSS and JavaScript scanners count brackets, so that a bracket in a trailing
// comment leaves the depth alone: "} // {" becomes "} " and counts as -1, not 0.
QString cutBeforeLineComment(const QString& line)
{
    const qsizetype at = line.indexOf(QStringLiteral("//"));
    return at >= 0 ? line.left(at) : line;
}

}  // namespace

QString CorvelNativeOutlineSymbol::kindName(Kind kind)
{
    // Indexed by the numeric value of Kind, so the order must follow the enum and a new kind needs
    // its entry here. The text becomes part of every symbol id, so renaming an entry changes the
    // ids.
    static constexpr std::array<const char*, 6> names = {"type", "function", "tag", "selector", "key", "heading"};
    return QLatin1String(names[static_cast<std::size_t>(kind)]);
}

QString CorvelNativeOutlineSymbol::symbolImageName(Kind kind)
{
    switch (kind) {
    case Kind::type:
        return QStringLiteral("cube");
    case Kind::function:
        return QStringLiteral("function");
    case Kind::tag:
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case Kind::selector:
        return QStringLiteral("paintbrush");
    case Kind::key:
        return QStringLiteral("key");
    case Kind::heading:
        return QStringLiteral("textformat.size");
    }
    // Reached only for a value outside the enumerators, since each of them returns above.
    return QStringLiteral("function");
}

CorvelNativeOutlineSymbol CorvelNativeOutlineSymbol::make(Kind kind, const QString& name, const QString& detail,
                                                          int depth, int line, int column)
{
    CorvelNativeOutlineSymbol symbol;
    symbol.id = QStringLiteral("%1:%2:%3:%4").arg(line).arg(column).arg(kindName(kind), name);
    symbol.kind = kind;
    symbol.name = name;
    symbol.detail = detail;
    symbol.depth = std::max(depth, 0);
    symbol.line = line;
    symbol.column = column;
    return symbol;
}

// Net change in nesting over one line, with braces and square brackets counted alike and round
// ones ignored. "a: [{" gives 2 and "}, {" gives 0. Callers add the result to their depth after
// handling the line and clamp it at 0, so surplus closers cannot push it negative.
int CorvelNativeOutlineSymbol::braceDelta(QStringView line)
{
    int delta = 0;
    // A null quote means the scan is outside a string; otherwise it holds the character that must
    // close it. It starts null on every call, so a string left open on one line does not carry
    // over to the next.
    QChar quote;
    bool escaped = false;
    for (const QChar c : line) {
        if (!quote.isNull()) {
            // An escaped character is consumed without being looked at, so \" does not end the
            // string and the second of two backslashes does not escape what follows.
            if (escaped) {
                escaped = false;
            } else if (c == QLatin1Char('\\')) {
                escaped = true;
            } else if (c == quote) {
                quote = QChar();
            }
            continue;
        }
        switch (c.unicode()) {
        case '"':
        case '\'':
        case '`': quote = c; break;
        case '{':
        case '[': ++delta; break;
        case '}':
        case ']': --delta; break;
        default: break;
        }
    }
    return delta;
}

int CorvelNativeOutlineSymbol::indentWidth(QStringView line)
{
    return CorvelNativeText::indentWidth(line);
}

namespace {

// The index of the quote that closes the Python string literal opening at
// `open`, backslash escapes skipped; the text's last index when it is not closed.
qsizetype pythonStringEnd(QStringView text, qsizetype open)
{
    // `open` must be a valid index, as it is read without a check. Returning the last index for an
    // unclosed literal makes the callers treat the rest of the text as string and finish their
    // loops.
    const QChar quote = text[open];
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\\')) {
            // Steps over the escaped character. If the backslash is the last character, the index
            // passes the end, the loop stops and the last index is returned.
            ++i;
        } else if (text[i] == quote) {
            return i;
        }
    }
    return text.size() - 1;
}

bool isQuote(QChar c)
{
    return c == QLatin1Char('\'') || c == QLatin1Char('"');
}

}  // namespace

// Cuts at commas outside brackets and strings. "a, b=(1, 2), c" gives "a", " b=(1, 2)" and " c":
// the pieces keep their blanks, and the comma inside the tuple is met at nesting 1.
// pythonSignature trims them and drops the empty ones.
QStringList CorvelNativeOutlineSymbol::splitTopLevelParameters(QStringView text)
{
    QStringList pieces;
    QString current;
    int nesting = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (isQuote(c)) {
            // Inside a string literal nothing nests or separates.
            const qsizetype end = pythonStringEnd(text, i);
            // Copies the literal with both its quotes and moves to its last character, so the
            // loop's own increment continues just after it.
            current.append(text.mid(i, end - i + 1));
            i = end;
            continue;
        }
        switch (c.unicode()) {
        case '(':
        case '[':
        case '{': ++nesting; break;
        case ')':
        case ']':
        case '}': --nesting; break;
        default: break;
        }
        if (c == QLatin1Char(',') && nesting == 0) {
            pieces.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    // What follows the last comma has no comma to close it, so it is added here. Blank remains are
    // dropped, which makes "a, b," two pieces and an empty list none.
    if (!trimWhitespace(current).isEmpty()) {
        pieces.append(current);
    }
    return pieces;
}

// All three bracket kinds share one counter, which starts at `open` itself, so the first return to
// zero marks the partner. For "(a, (b))" and open 0 the count runs 1, 2, 1, 0 and the result is 7.
qsizetype CorvelNativeOutlineSymbol::matchingParenthesis(QStringView text, qsizetype open)
{
    int nesting = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text[i];
        if (isQuote(c)) {
            i = pythonStringEnd(text, i);
            continue;
        }
        switch (c.unicode()) {
        case '(':
        case '[':
        case '{': ++nesting; break;
        case ')':
        case ']':
        case '}':
            if (--nesting == 0) {
                return c == QLatin1Char(')') ? i : -1;
            }
            break;
        default: break;
        }
    }
    return -1;
}

// Reduces a definition to its parameter names. For the name "area" and the rest "area(self, w: int
// = 2, *args):" it returns "area(w, *args)". When the parenthesis is missing or does not close in
// `rest`, which holds one line only, the result is the name with "()".
QString CorvelNativeOutlineSymbol::pythonSignature(const QString& name, const QString& rest)
{
    // The parameters end where their own parenthesis closes: what follows on
    // the line (an annotation, a body after the colon) has parentheses too.
    const qsizetype open = rest.indexOf(QLatin1Char('('));
    const qsizetype close = open < 0 ? -1 : matchingParenthesis(rest, open);
    if (open < 0 || close < 0 || close <= open) {
        return name + QStringLiteral("()");
    }
    QStringList parameters;
    for (const QString& piece : splitTopLevelParameters(QStringView(rest).mid(open + 1, close - open - 1))) {
        QStringView parameter = trimWhitespace(piece);
        // The default is cut before the annotation, so a colon inside a default value is already
        // gone when the annotation is looked for. "w: int = 2" becomes "w: int " and then "w".
        if (const qsizetype eq = parameter.indexOf(QLatin1Char('=')); eq >= 0) {
            parameter = parameter.left(eq);
        }
        if (const qsizetype colon = parameter.indexOf(QLatin1Char(':')); colon >= 0) {
            parameter = parameter.left(colon);
        }
        parameter = trimWhitespace(parameter);
        if (!parameter.isEmpty()) {
            parameters.append(parameter.toString());
        }
    }
    // The receiver is left out only when other parameters follow; a lone one stays, so "run(self)"
    // is shown as it is.
    if (parameters.size() > 1 && (parameters.first() == QLatin1String("self") || parameters.first() == QLatin1String("cls"))) {
        parameters.removeFirst();
    }
    return name + QLatin1Char('(') + parameters.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QList<CorvelNativeOutlineSymbol> CorvelNativeOutlineSymbol::parsePythonOutline(const QString& text)
{
    QList<CorvelNativeOutlineSymbol> symbols;
    // Indent widths of the definitions that enclose the current line, strictly increasing from
    // bottom to top.
    QList<int> stack;
    const QStringList lines = CorvelNativeText::splitLinesPython(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const int width = indentWidth(line);
        const QStringView trimmed = trimWhitespace(line);
        Kind kind;
        qsizetype prefix;
        // The prefix is the length of the matched keyword with its blank. The blank is part of the
        // test, so a line such as "classes = 1" is not taken for a class.
        if (trimmed.startsWith(u"class ")) {
            kind = Kind::type;
            prefix = 6;
        } else if (trimmed.startsWith(u"def ")) {
            kind = Kind::function;
            prefix = 4;
        } else if (trimmed.startsWith(u"async def ")) {
            kind = Kind::function;
            prefix = 10;
        } else {
            continue;
        }
        // Definitions indented as far as this one or further have ended, so what remains on the
        // stack encloses it and its size is the depth. With widths 0, 4, 8 and 4 the depths are 0,
        // 1, 2 and 1: the last line removes 8 and 4 before adding its own 4.
        while (!stack.isEmpty() && stack.last() >= width) {
            stack.removeLast();
        }
        const int depth = int(stack.size());
        stack.append(width);
        const QString rest = trimmed.mid(prefix).toString();
        // The name ends at the first "(" or ":", whichever comes first, or at the end of the line,
        // so "Shape(Base):" and "Shape:" both give "Shape".
        qsizetype stop = rest.size();
        for (qsizetype k = 0; k < rest.size(); ++k) {
            if (rest[k] == QLatin1Char('(') || rest[k] == QLatin1Char(':')) {
                stop = k;
                break;
            }
        }
        const QString name = trimWhitespace(QStringView(rest).left(stop)).toString();
        if (name.isEmpty()) {
            continue;
        }
        const QString detail = kind == Kind::type ? name : pythonSignature(name, rest);
        symbols.append(make(kind, name, detail, depth, int(i) + 1, 1));
    }
    return symbols;
}

// Writes a tag in selector form: the name "div" with the attributes id="main" class="a  b" gives
// "<div#main.a.b>". The id comes before the classes whatever their order in the source, and an
// attribute that is absent or empty adds nothing.
QString CorvelNativeOutlineSymbol::htmlTagDetail(const QString& name, const QString& attributes)
{
    static const QRegularExpression idPattern =
        regex(QStringLiteral("\\bid\\s*=\\s*[\"']([^\"']+)[\"']"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression classPattern =
        regex(QStringLiteral("\\bclass\\s*=\\s*[\"']([^\"']+)[\"']"), QRegularExpression::CaseInsensitiveOption);
    QString detail = QLatin1Char('<') + name;
    if (const QRegularExpressionMatch id = idPattern.match(attributes); id.hasMatch()) {
        detail += QLatin1Char('#') + id.captured(1);
    }
    if (const QRegularExpressionMatch classes = classPattern.match(attributes); classes.hasMatch()) {
        static const QRegularExpression blanks = regex(QStringLiteral("\\s+"));
        for (const QString& cls : classes.captured(1).split(blanks, Qt::SkipEmptyParts)) {
            detail += QLatin1Char('.') + cls;
        }
    }
    return detail + QLatin1Char('>');
}

QList<CorvelNativeOutlineSymbol> CorvelNativeOutlineSymbol::parseHTMLOutline(const QString& text)
{
    // Group 1 is the slash of a closing tag, 2 the name, 3 the attributes and 4 the slash of a
    // self-closed tag. The attributes are matched lazily so that this last slash goes to group 4
    // and not into group 3.
    static const QRegularExpression tag = regex(QStringLiteral("<\\s*(/?)\\s*([A-Za-z][A-Za-z0-9:-]*)\\b([^>]*?)(/?)>"),
                                                QRegularExpression::CaseInsensitiveOption);
    QList<CorvelNativeOutlineSymbol> symbols;
    if (!tag.isValid()) {
        return symbols;
    }
    // Names of the elements open at this point, kept across lines. They are in lower case, so
    // "</div>" closes "<DIV>".
    QStringList stack;
    const QStringList lines = CorvelNativeText::splitLinesAtNewlineCharacters(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QRegularExpressionMatchIterator it = tag.globalMatch(lines[i]);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            const QString name = match.captured(2).toLower();
            if (match.captured(1) == QLatin1String("/")) {
                const qsizetype at = stack.lastIndexOf(name);
                if (at >= 0) {
                    // Closes the innermost element of that name together with everything opened
                    // inside it. With ul, li and b open, "</ul>" empties the stack, so elements
                    // without their own closing tag do not deepen what follows. A closing tag with
                    // no open partner is ignored.
                    stack.erase(stack.begin() + at, stack.end());
                }
                continue;
            }
            symbols.append(make(Kind::tag, name, htmlTagDetail(name, match.captured(3)), int(stack.size()),
                                int(i) + 1, int(match.capturedStart(0)) + 1));
            // Void and self-closed elements get no closing tag that would take them off again; on
            // the stack they would deepen every later sibling.
            if (match.captured(4) != QLatin1String("/") && !CorvelNativeLanguage::htmlVoidElements().contains(name)) {
                stack.append(name);
            }
        }
    }
    return symbols;
}

QList<CorvelNativeOutlineSymbol> CorvelNativeOutlineSymbol::parseCSSOutline(const QString& text)
{
    QList<CorvelNativeOutlineSymbol> symbols;
    // Selector text from lines read before their opening brace. "h1," followed by "h2 {" yields
    // one symbol named "h1, h2", placed on the line with the brace.
    QString pending;
    int depth = 0;
    const QStringList lines = CorvelNativeText::splitLinesAtNewlineCharacters(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString cut = cutBeforeLineComment(lines[i]);
        const QString trimmed = trimWhitespace(cut).toString();
        if (trimmed.isEmpty()) {
            continue;
        }
        const qsizetype brace = trimmed.indexOf(QLatin1Char('{'));
        if (brace < 0) {
            // A line with a colon or a closing brace is taken as a declaration or the end of a
            // block, and must not become part of the next selector.
            if (!trimmed.contains(QLatin1Char('}')) && !trimmed.contains(QLatin1Char(':'))) {
                if (!pending.isEmpty()) {
                    pending += QLatin1Char(' ');
                }
                pending += trimmed;
            }
        } else {
            const QString head = trimWhitespace(QStringView(trimmed).left(brace)).toString();
            QString selector = pending;
            if (!head.isEmpty()) {
                selector = selector.isEmpty() ? head : selector + QLatin1Char(' ') + head;
            }
            if (!selector.isEmpty()) {
                symbols.append(make(Kind::selector, selector, selector, depth, int(i) + 1, 1));
            }
            pending.clear();
        }
        // Updated after the symbol is made, so a rule gets the depth outside its own brace:
        // "@media print {" is at 0 and "a {" on the next line at 1.
        depth = std::max(0, depth + braceDelta(trimmed));
    }
    return symbols;
}

QList<CorvelNativeOutlineSymbol> CorvelNativeOutlineSymbol::parseJavaScriptOutline(const QString& text)
{
    struct Pattern {
        Kind kind;
        QRegularExpression expression;
    };
    static const QList<Pattern> patterns = [] {
        QList<Pattern> list;
        // Tried in this order on the trimmed line, which the ^ anchors depend on. Group 1 is the
        // name; only the second and fourth patterns have a group 2, the parameter list.
        const std::array<std::pair<Kind, const char*>, 4> sources = {{
            {Kind::type, "^(?:export\\s+)?(?:default\\s+)?class\\s+([A-Za-z_$][A-Za-z0-9_$]*)"},
            {Kind::function,
             "^(?:export\\s+)?(?:default\\s+)?(?:async\\s+)?function\\*?\\s+([A-Za-z_$][A-Za-z0-9_$]*)\\s*(\\([^)]*\\))"},
            {Kind::function, "^(?:export\\s+)?(?:const|let|var)\\s+([A-Za-z_$][A-Za-z0-9_$]*)\\s*=.*(?:=>|function\\b)"},
            {Kind::function, "^(?:async\\s+)?([A-Za-z_$][A-Za-z0-9_$]*)\\s*(\\([^)]*\\))\\s*\\{"},
        }};
        for (const auto& [kind, source] : sources) {
            QRegularExpression expression = regex(QString::fromLatin1(source));
            if (expression.isValid()) {
                list.append({kind, expression});
            }
        }
        return list;
    }();
    // The last pattern also fits control statements: "if (x) {" looks like a method called "if".
    // These names are matched but yield no symbol.
    static const QStringList excluded = {QStringLiteral("if"),    QStringLiteral("for"),   QStringLiteral("while"),
                                         QStringLiteral("switch"), QStringLiteral("catch"), QStringLiteral("with")};
    QList<CorvelNativeOutlineSymbol> symbols;
    int depth = 0;
    const QStringList lines = CorvelNativeText::splitLinesAtNewlineCharacters(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString trimmed = trimWhitespace(cutBeforeLineComment(lines[i])).toString();
        for (const Pattern& pattern : patterns) {
            const QRegularExpressionMatch match = pattern.expression.match(trimmed);
            if (!match.hasMatch()) {
                continue;
            }
            const QString name = match.captured(1);
            if (!excluded.contains(name)) {
                QString detail;
                // With a parameter list the detail shows it as written, so "async function
                // load(url) {" gives "load(url)". Without one a function gets empty parentheses:
                // "const add = (a, b) => a + b" gives "add()".
                if (pattern.expression.captureCount() >= 2 && match.capturedStart(2) >= 0) {
                    detail = name + match.captured(2);
                } else {
                    detail = pattern.kind == Kind::function ? name + QStringLiteral("()") : name;
                }
                symbols.append(make(pattern.kind, name, detail, depth, int(i) + 1, 1));
            }
            // The first pattern that fits settles the line, even when its name is excluded, so a
            // line gives at most one symbol.
            break;
        }
        depth = std::max(0, depth + braceDelta(trimmed));
    }
    return symbols;
}

QList<CorvelNativeOutlineSymbol> CorvelNativeOutlineSymbol::parseJSONOutline(const QString& text)
{
    // A string followed by a colon. A backslash is consumed with the character after it, so an
    // escaped quote does not end the key, and the captured name keeps its escapes as written.
    static const QRegularExpression key = regex(QStringLiteral("\"((?:\\\\.|[^\"\\\\])*)\"\\s*:"));
    QList<CorvelNativeOutlineSymbol> symbols;
    if (!key.isValid()) {
        return symbols;
    }
    int depth = 0;
    const QStringList lines = CorvelNativeText::splitLinesAtNewlineCharacters(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QRegularExpressionMatchIterator it = key.globalMatch(lines[i]);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            // Keys directly inside the outermost object are met at depth 1 and belong to outline
            // level 0, hence the subtraction; the inner maximum keeps depth 0 from giving -1.
            // Arrays count as levels too: a key in an object in the array of a top-level key gets
            // level 2 when each bracket opens on an earlier line.
            symbols.append(make(Kind::key, match.captured(1), match.captured(1), std::max(depth, 1) - 1, int(i) + 1,
                                int(match.capturedStart(0)) + 1));
        }
        depth = std::max(0, depth + braceDelta(lines[i]));
    }
    return symbols;
}

QList<CorvelNativeOutlineSymbol> CorvelNativeOutlineSymbol::parseMarkdownOutline(const QString& text)
{
    // The text is matched lazily, so closing # signs and blanks stay out of it: "## Setup ##"
    // gives "Setup" at depth 1, one less than the number of opening signs.
    static const QRegularExpression heading = regex(QStringLiteral("^(#{1,6})\\s+(.+?)\\s*#*\\s*$"));
    QList<CorvelNativeOutlineSymbol> symbols;
    if (!heading.isValid()) {
        return symbols;
    }
    const QStringList lines = CorvelNativeText::splitLinesAtNewlineCharacters(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = heading.match(lines[i]);
        if (match.hasMatch()) {
            symbols.append(make(Kind::heading, match.captured(2), match.captured(2), int(match.capturedLength(1)) - 1,
                                int(i) + 1, 1));
        }
    }
    return symbols;
}

QList<CorvelNativeOutlineSymbol> CorvelNativeOutlineSymbol::parse(CorvelNativeLanguage language, const QString& text)
{
    switch (language.value()) {
    case CorvelNativeLanguage::python: return parsePythonOutline(text);
    case CorvelNativeLanguage::html: return parseHTMLOutline(text);
    case CorvelNativeLanguage::css: return parseCSSOutline(text);
    case CorvelNativeLanguage::javascript: return parseJavaScriptOutline(text);
    case CorvelNativeLanguage::json: return parseJSONOutline(text);
    case CorvelNativeLanguage::markdown: return parseMarkdownOutline(text);
    case CorvelNativeLanguage::plainText: return {};
    }
    return {};
}

QList<CorvelTextRange> CorvelNativeOutlineSymbol::sectionRanges(CorvelNativeLanguage language, const QString& text)
{
    const QList<CorvelNativeOutlineSymbol> symbols = parse(language, text);
    QList<CorvelTextRange> ranges;
    if (symbols.isEmpty()) {
        return ranges;
    }
    const int length = int(text.size());
    // Offset at which each line starts, with line n at index n - 1. The loop below stops when
    // lineRange makes no progress or reaches the end of the text, so no start is recorded at or
    // past the end.
    QList<int> starts{0};
    int offset = 0;
    while (offset < length) {
        const int next = CorvelNativeText::lineRange(text, offset).end();
        if (next <= offset || next >= length) {
            break;
        }
        starts.append(next);
        offset = next;
    }
    const auto lineCount = starts.size();
    for (qsizetype i = 0; i < symbols.size(); ++i) {
        const CorvelNativeOutlineSymbol& symbol = symbols[i];
        // Symbol lines come from the scanner's own splitting and the starts from lineRange. A
        // number without a matching start is skipped instead of being used as an index.
        if (symbol.line < 1 || symbol.line > lineCount) {
            continue;
        }
        const int start = starts[symbol.line - 1];
        int end = length;
        // For "# A\nx\n## B\ny\n# C\n" the starts are 0, 4, 6, 11 and 13. A runs from 0 to 13,
        // past the deeper B; B runs from 6 to 13 and C from 13 to the end at 17.
        for (qsizetype j = i + 1; j < symbols.size(); ++j) {
            if (symbols[j].depth <= symbol.depth) {
                if (symbols[j].line >= 1 && symbols[j].line <= lineCount) {
                    end = starts[symbols[j].line - 1];
                }
                break;
            }
        }
        // Two symbols of the same depth on one line share a start, which leaves the first with an
        // empty section. It gets no range, so the result can be shorter than the outline and must
        // not be paired with it by index.
        if (start < end) {
            ranges.append(CorvelTextRange::fromBounds(start, end));
        }
    }
    return ranges;
}
