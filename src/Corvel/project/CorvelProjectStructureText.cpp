/*
 * Pulls names and values out of TOML, requirements and Python text with character scanners and
 * regular expressions rather than full parsers. The TOML lookups split the text into lines,
 * remember the current section header and read a key from one line at a time. The Python lookups
 * find a key that is not on a comment line, then take its quoted value or pass the opening
 * bracket's position to balancedBracketText. Collected keys and dependency names end in
 * appendUniqueEntry, which trims them, drops empty ones and keeps the order of first appearance.
 */
#include "CorvelProjectStructure.h"
#include "CorvelScanText.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace CorvelScanText {

QRegularExpression regex(const QString& pattern, bool multiline)
{
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (multiline) {
        options |= QRegularExpression::MultilineOption;
    }
    // PCRE accepts (*ANY) only at the very start of a pattern, so it is put in front here and
    // callers must not add anything before it. It makes ^ and $ in multiline patterns recognise
    // every Unicode line break, not just a line feed.
    return QRegularExpression(u"(*ANY)"_s + pattern, options);
}

CommentLines::CommentLines(const QString& text) : m_text(text)
{
    m_starts.append(0);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\n') {
            m_starts.append(i + 1);
        }
    }
}

bool CommentLines::isComment(qsizetype position)
{
    if (position < 0 || position > m_text.size()) {
        return false;
    }
    // upper_bound gives the first line start beyond the position, so the entry before it is the
    // line holding the position. Stepping back is valid because 0 is in the list and negative
    // positions were turned away above.
    const auto after = std::upper_bound(m_starts.cbegin(), m_starts.cend(), position);
    const qsizetype start = *(after - 1);
    if (start != m_cachedStart) {
        // The first non-blank character of the line, found once per line.
        qsizetype first = start;
        while (first < m_text.size() && m_text.at(first) != u'\n' && m_text.at(first).isSpace()) {
            ++first;
        }
        m_cachedStart = start;
        m_cachedFirst = first;
    }
    // Only a line whose first non-blank character is # counts, so a position in a trailing comment
    // such as "x = 1  # y" gives false, and so does the # itself. The strict comparison also keeps
    // the index inside the text when the position equals its size, and it must stay first.
    return m_cachedFirst < position && m_text.at(m_cachedFirst) == u'#';
}

}  // namespace CorvelScanText

namespace {

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QString beforeHash(const QString& text)
{
    const qsizetype hash = text.indexOf(u'#');
    return hash < 0 ? text : text.left(hash);
}

QString afterFirstEquals(const QString& line)
{
    const qsizetype at = line.indexOf(u'=');
    return at < 0 ? QString() : line.mid(at + 1);
}

}  // namespace

// Each break character ends a line by itself, so "a\r\nb" gives "a", "" and "b". Callers must
// tolerate the extra empty line and should not use list indexes as line numbers.
QStringList CorvelProjectStructure::lines(const QString& text)
{
    QStringList result;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text.at(i))) {
            result.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    // The tail is added even when empty: empty text gives one empty line, and text ending in a
    // break gives a final empty one.
    result.append(text.mid(start));
    return result;
}

// Strips every leading and trailing quote of either kind without pairing them, and leaves inner
// quotes alone: "it's" in double quotes becomes it's. Text made only of quotes becomes empty.
QString CorvelProjectStructure::trimQuotes(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto quote = [](QChar c) { return c == u'"' || c == u'\''; };
    while (begin < end && quote(text.at(begin))) {
        ++begin;
    }
    while (end > begin && quote(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

// Meant for comparing names, not showing them: Foo_Bar.baz becomes foo-bar-baz.
QString CorvelProjectStructure::normalizedDependencyName(const QString& name)
{
    QString normalized = name.toLower();
    normalized.replace(u'_', u'-');
    normalized.replace(u'.', u'-');
    return normalized;
}

bool CorvelProjectStructure::isExcludedDependencyName(const QString& name)
{
    static const QStringList excluded{u"python"_s, u"pip"_s, u"setuptools"_s, u"wheel"_s};
    return excluded.contains(normalizedDependencyName(name));
}

std::optional<QString> CorvelProjectStructure::tomlSectionName(const QString& line)
{
    const QString header = beforeHash(line).trimmed();
    // A header is a single bracket pair once the comment is gone, so "[ a.b ]  # note" gives a.b.
    // Double-bracket headers give none.
    if (header.size() < 2 || !header.startsWith(u'[') || !header.endsWith(u']') || header.startsWith(u"[["_s)) {
        return std::nullopt;
    }
    return header.mid(1, header.size() - 2).trimmed();
}

std::optional<QString> CorvelProjectStructure::tomlKey(const QString& line)
{
    const QString code = beforeHash(line);
    const qsizetype at = code.indexOf(u'=');
    if (at < 0) {
        return std::nullopt;
    }
    // Quotes around a key are dropped, so "my-key" = 1 and my-key = 1 give the same key.
    const QString key = trimQuotes(code.left(at).trimmed());
    if (key.isEmpty()) {
        return std::nullopt;
    }
    return key;
}

std::optional<QString> CorvelProjectStructure::tomlScalarValue(const QString& value)
{
    const QString text = value.trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    QString result;
    const QChar first = text.at(0);
    // A quoted value ends at the first unescaped quote of the kind that opened it, and what
    // follows, such as a comment, is ignored. Backslash escapes only inside double quotes; in
    // single quotes it is kept as text.
    if (first == u'"' || first == u'\'') {
        bool escaped = false;
        for (qsizetype i = 1; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (escaped) {
                result.append(c);
                escaped = false;
            } else if (c == u'\\' && first == u'"') {
                escaped = true;
            } else if (c == first) {
                break;
            } else {
                result.append(c);
            }
        }
        result = result.trimmed();
    } else {
        // Without quotes a # can only begin a comment, so "3  # note" gives 3.
        result = beforeHash(text).trimmed();
    }
    // An empty value counts as absent, so callers need not tell name = "" from a missing name.
    if (result.isEmpty()) {
        return std::nullopt;
    }
    return result;
}

std::optional<QString> CorvelProjectStructure::tomlStringValue(const QString& key, const QString& section,
                                                              const QString& text)
{
    // Unset until the first header. An unset optional equals no string, so keys above the first
    // header do not match, even when the section asked for is empty.
    std::optional<QString> current;
    for (const QString& line : lines(text)) {
        if (const auto header = tomlSectionName(line)) {
            current = header;
            continue;
        }
        if (current == section && tomlKey(line) == key) {
            // The raw line is passed on, not the part before the #, so name = "a#b" keeps its
            // whole value. The first matching key settles the search, even if its value turns out
            // empty.
            return tomlScalarValue(afterFirstEquals(line));
        }
    }
    return std::nullopt;
}

QStringList CorvelProjectStructure::tableKeys(const QString& section, const QString& text)
{
    QStringList keys;
    std::optional<QString> current;
    for (const QString& line : lines(text)) {
        if (const auto header = tomlSectionName(line)) {
            current = header;
            continue;
        }
        if (current == section) {
            if (const auto key = tomlKey(line)) {
                appendUniqueEntry(*key, keys);
            }
        }
    }
    return keys;
}

// Quote state starts fresh on each call, so a string must not run over from an earlier piece of
// text. Brackets inside quotes are skipped: "foo[bar]", does not close the array, while a bare ]
// does.
bool CorvelProjectStructure::lineClosesArray(const QString& text)
{
    bool inDouble = false;
    bool inSingle = false;
    bool escaped = false;
    for (const QChar c : text) {
        if (escaped) {
            escaped = false;
        } else if (c == u'\\' && inDouble) {
            escaped = true;
        } else if (c == u'"' && !inSingle) {
            inDouble = !inDouble;
        } else if (c == u'\'' && !inDouble) {
            inSingle = !inSingle;
        } else if (c == u']' && !inDouble && !inSingle) {
            return true;
        }
    }
    return false;
}

QStringList CorvelProjectStructure::quotedStrings(const QString& text)
{
    static const QRegularExpression pattern = CorvelScanText::regex(uR"re("([^"]+)"|'([^']+)')re"_s);
    QStringList result;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Just one alternative takes part in a match, and the other group's start is -1. That
        // tells which group holds the content, without its quotes.
        const QString content = (match.capturedStart(1) >= 0 ? match.captured(1) : match.captured(2)).trimmed();
        if (!content.isEmpty()) {
            result.append(content);
        }
    }
    return result;
}

void CorvelProjectStructure::appendArrayEntries(const QString& arrayText, QStringList& list)
{
    static const QRegularExpression includeGroup =
        CorvelScanText::regex(uR"re(\{\s*include-group\s*=\s*("[^"]+"|'[^']+')\s*\})re"_s);
    QString text = arrayText;
    // These tables must go before the quoted strings are read. Otherwise {include-group = "test"}
    // would add test to the list as though it were a dependency.
    text.remove(includeGroup);
    for (const QString& entry : quotedStrings(text)) {
        appendUniqueEntry(entry, list);
    }
}

// Walks the value once and keeps text only at depth 1, between an opening bracket or comma and the
// next =. For { a = "x", "b-c" = { d = 1 } } the result is a and b-c: x comes after an =, and d
// sits at depth 2.
QStringList CorvelProjectStructure::inlineTableKeys(const QString& value)
{
    QStringList keys;
    int depth = 0;
    bool collecting = false;
    QString buffer;
    bool inDouble = false;
    bool inSingle = false;
    bool escaped = false;
    // Quoted characters pass through here too, quotes included, so a quoted key may contain = or a
    // comma. appendUniqueKey removes the quotes later.
    const auto add = [&](QChar c) {
        if (collecting) {
            buffer.append(c);
        }
    };
    for (const QChar c : value) {
        if (escaped) {
            add(c);
            escaped = false;
            continue;
        }
        if (c == u'\\' && inDouble) {
            add(c);
            escaped = true;
            continue;
        }
        if (c == u'"' && !inSingle) {
            inDouble = !inDouble;
            add(c);
            continue;
        }
        if (c == u'\'' && !inDouble) {
            inSingle = !inSingle;
            add(c);
            continue;
        }
        if (inDouble || inSingle) {
            add(c);
            continue;
        }
        if (c == u'{' || c == u'[') {
            ++depth;
            if (depth == 1) {
                collecting = true;
                buffer.clear();
            }
            continue;
        }
        if (c == u'}' || c == u']') {
            if (depth == 1) {
                collecting = false;
                buffer.clear();
            }
            // Clamping at zero means a stray closing bracket does not stop a later table from
            // opening at depth 1.
            depth = std::max(0, depth - 1);
            continue;
        }
        if (depth != 1) {
            continue;
        }
        if (c == u'=') {
            if (collecting) {
                appendUniqueKey(buffer, keys);
                buffer.clear();
                collecting = false;
            }
        } else if (c == u',') {
            // Dropping the buffer here discards an item that had no =, so a plain array like [a,
            // b] yields no keys.
            collecting = true;
            buffer.clear();
        } else {
            add(c);
        }
    }
    return keys;
}

// Cuts at the first extras bracket, version operator or space: requests[socks]>=2 gives requests.
// Text that begins with one of these leaves nothing and gives none.
std::optional<QString> CorvelProjectStructure::requirementNameToken(const QString& text)
{
    qsizetype end = text.size();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'[' || c == u'<' || c == u'>' || c == u'=' || c == u'!' || c == u'~' || c == u' ') {
            end = i;
            break;
        }
    }
    const QString name = text.left(end).trimmed();
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return name;
}

std::optional<QString> CorvelProjectStructure::requirementName(const QString& line)
{
    QString entry = beforeHash(line);
    // Environment markers go before the name is read, so foo>=1; python_version < "3.9" is reduced
    // to foo>=1.
    if (const qsizetype marker = entry.indexOf(u';'); marker >= 0) {
        entry.truncate(marker);
    }
    entry = entry.trimmed();
    // Entries starting with a dash are installer options such as -r base.txt, not packages.
    if (entry.isEmpty() || entry.startsWith(u'-')) {
        return std::nullopt;
    }
    // This must come before the URL test: a direct reference of the form "name @ url" still has a
    // usable name, while a bare URL does not.
    if (const qsizetype at = entry.indexOf(u" @ "_s); at >= 0) {
        if (auto name = requirementNameToken(entry.left(at).trimmed())) {
            return name;
        }
    }
    if (entry.contains(u"://"_s)) {
        return std::nullopt;
    }
    return requirementNameToken(entry);
}

std::optional<QString> CorvelProjectStructure::dependencyName(const QString& text)
{
    std::optional<QString> name = requirementName(text);
    // Only the comparison is normalized; an accepted name keeps the spelling of its source.
    if (!name || isExcludedDependencyName(*name)) {
        return std::nullopt;
    }
    return name;
}

void CorvelProjectStructure::appendDependencyName(const QString& key, QStringList& list)
{
    if (const auto name = dependencyName(key)) {
        appendUniqueEntry(*name, list);
    }
}

void CorvelProjectStructure::appendUniqueKey(const QString& text, QStringList& list)
{
    // Trimming comes first because trimQuotes stops at blanks. appendUniqueEntry trims again,
    // which clears blanks that were inside the quotes.
    appendUniqueEntry(trimQuotes(text.trimmed()), list);
}

void CorvelProjectStructure::appendUniqueEntry(const QString& text, QStringList& list)
{
    const QString entry = text.trimmed();
    // The duplicate test is exact, so Foo and foo are separate entries.
    if (!entry.isEmpty() && !list.contains(entry)) {
        list.append(entry);
    }
}

void CorvelProjectStructure::appendUniqueRequirement(const QString& text, QStringList& list)
{
    if (!text.trimmed().startsWith(u'#')) {
        appendUniqueEntry(text, list);
    }
}

int CorvelProjectStructure::indentation(const QString& line)
{
    // A tab counts as one, like a space, so results compare well only between lines indented the
    // same way.
    int count = 0;
    while (count < line.size() && (line.at(count) == u' ' || line.at(count) == u'\t')) {
        ++count;
    }
    return count;
}

// --- Python source and other text utilities ---------------------------------

std::optional<QString> CorvelProjectStructure::firstCapture(const QString& text, const QString& pattern)
{
    const QRegularExpression expression = CorvelScanText::regex(pattern);
    if (!expression.isValid()) {
        return std::nullopt;
    }
    const QRegularExpressionMatch match = expression.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // Groups are tried in order and the first non-blank one wins, which lets a pattern offer
    // alternatives. Only the first match in the text is examined, and a pattern with no groups
    // gives none.
    for (int group = 1; group <= expression.captureCount(); ++group) {
        if (match.capturedStart(group) < 0) {
            continue;
        }
        const QString value = match.captured(group).trimmed();
        if (!value.isEmpty()) {
            return value;
        }
    }
    return std::nullopt;
}

bool CorvelProjectStructure::isCommentLine(qsizetype position, const QString& text)
{
    // Indexes the whole text on each call. Loops over many matches should keep one CommentLines,
    // as the helpers below do.
    return CorvelScanText::CommentLines(text).isComment(position);
}

// Returns the text from the bracket at position to its partner, both included. Only brackets of
// the opening kind are counted, so from the first character of [a, "]", [b]] x the result is [a,
// "]", [b]]. An unclosed bracket gives none.
std::optional<QString> CorvelProjectStructure::balancedBracketText(qsizetype position, const QString& text)
{
    if (position < 0 || position >= text.size()) {
        return std::nullopt;
    }
    const QChar open = text.at(position);
    QChar close;
    if (open == u'[') {
        close = u']';
    } else if (open == u'(') {
        close = u')';
    } else if (open == u'{') {
        close = u'}';
    } else {
        return std::nullopt;
    }
    int depth = 0;
    bool inDouble = false;
    bool inSingle = false;
    bool inComment = false;
    for (qsizetype i = position; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inComment) {
            if (c == u'\n') {
                inComment = false;
            }
            continue;
        }
        if (inDouble || inSingle) {
            if (c == u'\\') {
                // Skips the escaped character, so a backslashed quote does not end the string.
                ++i;
            } else if (c == u'"' && inDouble) {
                inDouble = false;
            } else if (c == u'\'' && inSingle) {
                inSingle = false;
            }
            continue;
        }
        // Comments are recognised only outside strings; brackets and quotes in them must not
        // affect the count.
        if (c == u'#') {
            inComment = true;
        } else if (c == u'"') {
            inDouble = true;
        } else if (c == u'\'') {
            inSingle = true;
        } else if (c == open) {
            ++depth;
        } else if (c == close) {
            if (--depth == 0) {
                return text.mid(position, i - position + 1);
            }
        }
    }
    return std::nullopt;
}

namespace {

// Where a match counts for the comment test: the key itself. A match that
// takes the line break before the key as its leading non-name character
// starts on the line above, which must not decide.
qsizetype keyPosition(const QRegularExpressionMatch& match, bool leadingGroup)
{
    return leadingGroup ? match.capturedEnd(1) : match.capturedStart(0);
}

// The first match of `pattern` that is not on a commented-out line, as the
// start of capture `group`; none when there is none.
std::optional<qsizetype> firstUncommentedCapture(const QRegularExpression& pattern, const QString& text, int group,
                                                 bool leadingGroup)
{
    if (!pattern.isValid()) {
        return std::nullopt;
    }
    CorvelScanText::CommentLines comments(text);
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (!comments.isComment(keyPosition(match, leadingGroup))) {
            return match.capturedStart(group);
        }
    }
    return std::nullopt;
}

std::optional<QString> firstUncommentedQuoted(const QRegularExpression& pattern, const QString& text, int first,
                                              int second, bool leadingGroup)
{
    if (!pattern.isValid()) {
        return std::nullopt;
    }
    CorvelScanText::CommentLines comments(text);
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (comments.isComment(keyPosition(match, leadingGroup))) {
            continue;
        }
        // At most one of the two groups takes part, one for each quote style. A blank value does
        // not end the search; the next match is tried.
        for (int group : {first, second}) {
            if (match.capturedStart(group) >= 0) {
                const QString value = match.captured(group).trimmed();
                if (!value.isEmpty()) {
                    return value;
                }
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> CorvelProjectStructure::bracketedValue(const QString& key, const QString& pythonText)
{
    // The leading group stops the key from matching the tail of a longer name: requires is not
    // found in install_requires. The key is escaped, so a dot in it matches only a dot. Group 2 is
    // the opening bracket.
    const QRegularExpression pattern = CorvelScanText::regex(
        u"(^|[^A-Za-z0-9_])"_s + QRegularExpression::escape(key) + uR"re(\s*=\s*([\[\(\{]))re"_s, true);
    const auto open = firstUncommentedCapture(pattern, pythonText, 2, true);
    return open ? balancedBracketText(*open, pythonText) : std::nullopt;
}

std::optional<QString> CorvelProjectStructure::bracketedMappingValue(const QString& key, const QString& text)
{
    // The quotes around the key are not captured, so the bracket is group 1 and the match itself
    // starts at the key's quote.
    const QRegularExpression pattern = CorvelScanText::regex(
        uR"re(["'])re"_s + QRegularExpression::escape(key) + uR"re(["']\s*:\s*([\[\(]))re"_s, true);
    const auto open = firstUncommentedCapture(pattern, text, 1, false);
    return open ? balancedBracketText(*open, text) : std::nullopt;
}

std::optional<QString> CorvelProjectStructure::quotedAssignmentValue(const QString& key, const QString& pythonText)
{
    const QRegularExpression pattern =
        CorvelScanText::regex(u"(^|[^A-Za-z0-9_])"_s + QRegularExpression::escape(key) +
                                  uR"re(\s*=\s*("([^"]+)"|'([^']+)'))re"_s,
                              true);
    // Group 1 is the leading character and group 2 the value with its quotes; 3 and 4 are the
    // contents for double and single quotes. Changing the pattern's groups means changing these
    // numbers.
    return firstUncommentedQuoted(pattern, pythonText, 3, 4, true);
}

std::optional<QString> CorvelProjectStructure::quotedMappingValue(const QString& key, const QString& text)
{
    const QRegularExpression pattern = CorvelScanText::regex(
        uR"re(["'])re"_s + QRegularExpression::escape(key) + uR"re(["']\s*:\s*("([^"]+)"|'([^']+)'))re"_s, true);
    return firstUncommentedQuoted(pattern, text, 2, 3, false);
}

bool CorvelProjectStructure::textHasSection(const QString& text, const QString& section, bool includeSubtables)
{
    // Only blanks may come before the bracket, so a commented-out header does not count. For
    // tool.ruff, subtables also admit [tool.ruff.lint] and [tool.ruff-x], but not [tool.ruffx].
    const QRegularExpression pattern =
        CorvelScanText::regex(u"(?m)^\\s*\\["_s + QRegularExpression::escape(section) +
                              (includeSubtables ? uR"re((?:\s*\]|[.-]))re"_s : uR"re(\s*\])re"_s));
    return pattern.isValid() && pattern.match(text).hasMatch();
}
