/*
 * Decides which language a file has and answers the editor's small language questions: names,
 * completion words, when Return indents, how a Markdown list goes on. detect() and fromRawValue()
 * produce a value; most other methods branch on that value. shouldIndent() relies on
 * hasUnclosedBracket() for the bracket languages, and both list methods rely on
 * parseMarkdownListItem(), so a change to either helper changes its callers too. The tables and
 * patterns are function-local statics, built on first use and only read afterwards.
 */
#include "CorvelNativeLanguage.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <array>

#include "CorvelNativeText.h"

namespace {

// The position in this array is the enumerator's numeric value: "python" is 0, "plainText" is 6.
// The order must therefore match Value in the header, and an enumerator added there without a name
// here would make rawValue() index past the end.
constexpr std::array<const char*, 7> kNames = {"python", "html", "css", "javascript", "json", "markdown", "plainText"};

QStringList words(std::initializer_list<const char*> list)
{
    QStringList result;
    result.reserve(qsizetype(list.size()));
    for (const char* word : list) {
        result.append(QString::fromLatin1(word));
    }
    return result;
}

}  // namespace

// Compares exactly, case included: "json" is found at index 4 and becomes the enumerator with
// value 4, while "JSON" gives nullopt.
std::optional<CorvelNativeLanguage> CorvelNativeLanguage::fromRawValue(const QString& raw)
{
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (raw == QLatin1String(kNames[i])) {
            return CorvelNativeLanguage(static_cast<Value>(i));
        }
    }
    return std::nullopt;
}

QList<CorvelNativeLanguage> CorvelNativeLanguage::allCases()
{
    QList<CorvelNativeLanguage> cases;
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        cases.append(static_cast<Value>(i));
    }
    return cases;
}

QString CorvelNativeLanguage::rawValue() const
{
    return QLatin1String(kNames[static_cast<std::size_t>(m_value)]);
}

CorvelNativeLanguage CorvelNativeLanguage::detect(const QUrl& url)
{
    if (url.isEmpty()) {
        return plainText;
    }
    // The path of the URL excludes query and fragment, and suffix() takes only what follows the
    // last dot, so "app.min.JS" is looked up as "js". A name without a dot gives an empty
    // extension, which is not in the table and falls back to plain text.
    const QString extension = QFileInfo(url.path()).suffix().toLower();
    // Related dialects share one language: TypeScript files are treated as javascript, and scss,
    // sass and less as css. Keys must be lower case, because the extension is lower-cased before
    // the lookup.
    static const QHash<QString, Value> table = [] {
        QHash<QString, Value> t;
        for (const char* e : {"py", "pyw", "pyi"}) t.insert(QLatin1String(e), python);
        for (const char* e : {"html", "htm", "xhtml"}) t.insert(QLatin1String(e), html);
        for (const char* e : {"css", "scss", "sass", "less"}) t.insert(QLatin1String(e), css);
        for (const char* e : {"js", "mjs", "cjs", "jsx", "ts", "tsx"}) t.insert(QLatin1String(e), javascript);
        for (const char* e : {"json", "jsonc"}) t.insert(QLatin1String(e), json);
        for (const char* e : {"md", "markdown", "mdown"}) t.insert(QLatin1String(e), markdown);
        return t;
    }();
    return table.value(extension, plainText);
}

// Returns a reference, so every list it can return, the empty one included, has to be static; a
// local list would leave the caller with a dangling reference.
const QStringList& CorvelNativeLanguage::completionWords() const
{
    static const QStringList pythonWords = words(
        {"False", "None", "True", "and", "as", "assert", "async", "await", "break", "case", "class", "continue", "def",
         "del", "elif", "else", "except", "finally", "for", "from", "global", "if", "import", "in", "is", "lambda",
         "match", "nonlocal", "not", "or", "pass", "raise", "return", "try", "while", "with", "yield", "abs", "all",
         "any", "bool", "dict", "enumerate", "filter", "float", "format", "frozenset", "getattr", "hasattr", "help",
         "input", "int", "isinstance", "len", "list", "map", "max", "min", "next", "object", "open", "print",
         "property", "range", "repr", "reversed", "round", "set", "sorted", "str", "sum", "super", "tuple", "type",
         "vars", "zip", "self", "__init__", "__name__", "__main__"});
    static const QStringList htmlWords = words(
        {"a",      "article", "aside",  "body",    "button", "canvas", "code",     "div",   "em",     "fieldset",
         "footer", "form",    "h1",     "h2",      "h3",     "head",   "header",   "html",  "img",    "input",
         "label",  "li",      "link",   "main",    "meta",   "nav",    "ol",       "option", "p",     "pre",
         "script", "section", "select", "small",   "span",   "strong", "style",    "table", "tbody",  "td",
         "textarea", "th",    "thead",  "title",   "tr",     "ul",     "video",    "class", "id",     "href",
         "src",    "alt",     "title",  "name",    "content", "charset", "lang",   "style", "data-",  "aria-label",
         "role",   "target",  "rel",    "type",    "value"});
    static const QStringList cssWords = words(
        {"align-items", "background", "border", "border-radius", "box-shadow", "color", "display", "flex",
         "font-family", "font-size", "font-weight", "gap", "grid", "height", "justify-content", "line-height",
         "margin", "max-width", "min-height", "opacity", "overflow", "padding", "position", "text-align",
         "transform", "transition", "width", "z-index", "absolute", "block", "flex", "grid", "none", "relative"});
    static const QStringList javaScriptWords = words(
        {"async", "await", "break", "case", "catch", "class", "const", "continue", "default", "delete", "do", "else",
         "export", "extends", "finally", "for", "from", "function", "if", "import", "in", "instanceof", "let", "new",
         "of", "return", "static", "super", "switch", "this", "throw", "try", "typeof", "var", "void", "while",
         "yield", "Array", "Boolean", "Date", "Error", "JSON", "Map", "Math", "Number", "Object", "Promise",
         "RegExp", "Set", "String", "console", "document", "fetch", "window"});
    static const QStringList jsonWords = words({"true", "false", "null"});
    static const QStringList markdownWords =
        words({"TODO", "NOTE", "WARNING", "python", "javascript", "html", "css", "json", "bash"});
    static const QStringList none;
    switch (m_value) {
    case python: return pythonWords;
    case html: return htmlWords;
    case css: return cssWords;
    case javascript: return javaScriptWords;
    case json: return jsonWords;
    case markdown: return markdownWords;
    case plainText: return none;
    }
    return none;
}

// Elements that never take a closing tag. The names are lower case and the set compares exactly,
// so a caller must lower-case a tag name before asking, as shouldIndent() does.
const QSet<QString>& CorvelNativeLanguage::htmlVoidElements()
{
    static const QSet<QString> elements = [] {
        QSet<QString> set;
        for (const char* e : {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param",
                              "source", "track", "wbr"}) {
            set.insert(QLatin1String(e));
        }
        return set;
    }();
    return elements;
}

// Works on the trimmed line, so blanks after a colon or a tag do not hide it: "if x:  " still
// indents in Python.
bool CorvelNativeLanguage::shouldIndent(const QString& line) const
{
    const QString trimmed = CorvelNativeText::trimWhitespaceAndNewlines(line).toString();
    switch (m_value) {
    case python:
        return trimmed.endsWith(QLatin1Char(':')) || hasUnclosedBracket(trimmed);
    case html: {
        // The opening tag has to end the line: "<div class="a">" matches and captures "div", while
        // "</div>" and "<p>text" do not match.
        static const QRegularExpression openingTag = CorvelNativeText::regex(QStringLiteral("<([A-Za-z][A-Za-z0-9:-]*)(?:\\s[^<>]*)?>\\s*$"));
        const QRegularExpressionMatch match = openingTag.match(trimmed);
        if (!match.hasMatch()) {
            return false;
        }
        const QString name = match.captured(1).toLower();
        if (htmlVoidElements().contains(name)) {
            return false;
        }
        // The matched tag ends the line, so a closing tag of the same name can only stand before
        // it. "</li><li>" therefore gets no extra indent, while "<ul><li>" does.
        return !trimmed.contains(QStringLiteral("</") + name + QLatin1Char('>'), Qt::CaseInsensitive);
    }
    case css:
    case javascript:
    case json:
        return hasUnclosedBracket(trimmed);
    case markdown:
    case plainText:
        return false;
    }
    return false;
}

// Keeps one net count for each kind of bracket, so that different kinds cannot cancel each other:
// "f(a, [1" leaves one parenthesis and one square bracket open, and "(]" still counts as open.
// Brackets inside quotes are ignored. The quote state starts afresh on each call, so nothing is
// known of a string opened on an earlier line.
bool CorvelNativeLanguage::hasUnclosedBracket(const QString& line)
{
    int parens = 0;
    int brackets = 0;
    int braces = 0;
    // The quote character that opened the current string; a null QChar means that no string is
    // open.
    QChar quote;
    bool escaped = false;
    for (const QChar c : line) {
        // The character after a backslash is skipped whatever it is. In "a\"(" with its outer
        // quotes, the escaped quote does not end the string, so the parenthesis stays uncounted.
        if (escaped) {
            escaped = false;
            continue;
        }
        if (c == QLatin1Char('\\')) {
            escaped = true;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`')) {
            if (quote.isNull()) {
                quote = c;
            } else if (quote == c) {
                // Only the same character closes a string. The apostrophe in "it's (" is just
                // content, and the parenthesis after it is still inside the string.
                quote = QChar();
            }
            continue;
        }
        if (!quote.isNull()) {
            continue;
        }
        switch (c.unicode()) {
        case '(': ++parens; break;
        case ')': --parens; break;
        case '[': ++brackets; break;
        case ']': --brackets; break;
        case '{': ++braces; break;
        case '}': --braces; break;
        default: break;
        }
    }
    return parens > 0 || brackets > 0 || braces > 0;
}

// Splits a line into indent, marker with its blank, digits and remaining text: "  12. abc" gives "
// ", "12. ", 12 and "abc". The blank is part of the pattern, so "-abc" is not a list item.
std::optional<CorvelNativeMarkdownListItem> CorvelNativeLanguage::parseMarkdownListItem(const QString& line)
{
    static const QRegularExpression pattern = CorvelNativeText::regex(QStringLiteral("^(\\s*)([-*+] |(\\d+)\\. )(.*)$"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    CorvelNativeMarkdownListItem item;
    item.indent = match.captured(1);
    item.marker = match.captured(2);
    item.content = match.captured(4);
    const QString digits = match.captured(3);
    if (!digits.isEmpty()) {
        bool ok = false;
        const qint64 number = digits.toLongLong(&ok);
        // Digits too large for qint64 leave the number unset, but the item is still returned with
        // its marker as written.
        if (ok) {
            item.number = number;
        }
    }
    return item;
}

// Has three outcomes a caller must tell apart: nullopt for a line that is no list item, an empty
// string for an item without text, which gets no new marker, and otherwise the prefix of the next
// line.
std::optional<QString> CorvelNativeLanguage::listContinuation(const QString& line) const
{
    if (m_value != markdown) {
        return std::nullopt;
    }
    const auto item = parseMarkdownListItem(line);
    if (!item) {
        return std::nullopt;
    }
    if (CorvelNativeText::trimWhitespaceAndNewlines(item->content).isEmpty()) {
        return QString();
    }
    // The largest number has no successor: the marker repeats as written.
    if (item->number && *item->number < std::numeric_limits<qint64>::max()) {
        // The marker is rebuilt from the number, not copied, so "  9. a" continues with "  10. "
        // and leading zeros are lost: "007. a" continues with "8. ".
        return item->indent + QString::number(*item->number + 1) + QStringLiteral(". ");
    }
    return item->indent + item->marker;
}

// Has a value exactly where listContinuation() returns the empty string. The indent may itself be
// empty, as for "- ", so callers must test whether the optional holds a value, not whether the
// string is empty.
std::optional<QString> CorvelNativeLanguage::emptyListItemIndent(const QString& line) const
{
    if (m_value != markdown) {
        return std::nullopt;
    }
    const auto item = parseMarkdownListItem(line);
    if (!item || !CorvelNativeText::trimWhitespaceAndNewlines(item->content).isEmpty()) {
        return std::nullopt;
    }
    return item->indent;
}
