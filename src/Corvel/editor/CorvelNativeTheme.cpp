/*
 * Turns an Ace theme script into the editor's colours. resolve() picks a theme path, load() reads
 * the script it names, and parse() undoes the string escapes, cuts the CSS into blocks, collects
 * colours from the matching selectors and derives the missing ones from those already settled. A
 * script that cannot be read or lacks a base colour gives nullopt, and resolve() passes that on
 * except for dark "midnight", which lays the app palette over whatever was loaded. The only shared
 * state is the palette and the compiled expressions, which are static constants.
 */
#include "CorvelNativeTheme.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include "CorvelBundle.h"
#include "CorvelNativeText.h"
#include "CorvelSystemColors.h"

using CorvelNativeText::regex;

namespace {

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// The selection is the cursor colour at 18 percent opacity. The gutter foreground also serves as
// the comment colour in applyingAppPalette().
struct AppPalette {
    QColor background = QColor(0x17, 0x1D, 0x1F);
    QColor foreground = QColor(0xE6, 0xED, 0xF3);
    QColor gutterBackground = QColor(0x13, 0x18, 0x19);
    QColor gutterForeground = withAlpha(QColor(Qt::white), 0.3);
    QColor cursor = QColor(0xFA, 0xBA, 0x33);
    QColor selection = withAlpha(QColor(0xFA, 0xBA, 0x33), 0.18);
    QColor keyword = QColor(0x6F, 0xB6, 0xFF);
    QColor number = QColor(0xD9, 0xA4, 0x41);
};

const AppPalette& appPalette()
{
    static const AppPalette palette;  // thread-safe one-time initialisation
    return palette;
}

// Limited to ASCII because the accepted digits go on to a base-16 conversion; digits of other
// scripts must fail here.
bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

}  // namespace

// In light appearance the app theme has no influence. In dark appearance three app themes name a
// fixed script and ignore darkThemePath.
std::optional<CorvelNativeTheme> CorvelNativeTheme::resolve(const QString& appTheme, bool isDark,
                                                            const QString& lightThemePath,
                                                            const QString& darkThemePath,
                                                            const QString& resourceDirectory)
{
    QString path;
    if (!isDark) {
        path = lightThemePath;
    } else if (appTheme == QLatin1String("obsidian")) {
        path = QStringLiteral("ace/theme/dracula");
    } else if (appTheme == QLatin1String("pythonBlue")) {
        path = QStringLiteral("ace/theme/cobalt");
    } else if (appTheme == QLatin1String("warmGraphite")) {
        path = QStringLiteral("ace/theme/gruvbox");
    } else {
        // "midnight" comes through here too, so its string, type and attribute colours depend on
        // the preferred dark theme.
        path = darkThemePath;
    }
    const std::optional<CorvelNativeTheme> loaded = load(path, resourceDirectory);
    // Runs even when loading failed, so this case always returns a theme.
    if (isDark && appTheme == QLatin1String("midnight")) {
        return applyingAppPalette(loaded);
    }
    return loaded;
}

std::optional<CorvelNativeTheme> CorvelNativeTheme::resolve(const QString& appTheme, bool isDark,
                                                            const QString& lightThemePath,
                                                            const QString& darkThemePath)
{
    return resolve(appTheme, isDark, lightThemePath, darkThemePath, CorvelBundle::resourceDirectory());
}

std::optional<CorvelNativeTheme> CorvelNativeTheme::load(const QString& aceTheme, const QString& resourceDirectory)
{
    const QStringList components = aceTheme.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // A bare name works like a full path, and a trailing slash changes nothing because empty parts
    // are skipped. An empty path leaves an empty name and is refused below.
    const QString name = components.isEmpty() ? aceTheme : components.last();
    if (name.isEmpty()) {
        return std::nullopt;
    }
    QFile file(resourceDirectory + QStringLiteral("/ace/lib/theme-") + name + QStringLiteral(".js"));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(file.readAll());
    // The error state is known only after the conversion above has run. One malformed UTF-8
    // sequence rejects the whole script.
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return parse(text);
}

// Works on the whole script, not just its CSS literal. A backslash and the character after it are
// consumed together, so an escaped backslash followed by `n` yields a backslash and an `n`, not a
// line break.
QString CorvelNativeTheme::decodeScriptEscapes(const QString& script)
{
    // The CSS is a string literal of the script: "\n" and the other escapes
    // stand for characters, and a backslash before a line break continues the
    // literal on the next line (the line break is kept).
    QString out;
    out.reserve(script.size());
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script[i];
        // A backslash that ends the script has nothing to escape and is kept.
        if (c != QLatin1Char('\\') || i + 1 >= script.size()) {
            out.append(c);
            continue;
        }
        const QChar next = script[++i];
        switch (next.unicode()) {
        case 'n': out.append(QLatin1Char('\n')); break;
        case 'r': out.append(QLatin1Char('\r')); break;
        case 't': out.append(QLatin1Char('\t')); break;
        case 'u':
            if (i + 4 < script.size() && std::all_of(script.begin() + i + 1, script.begin() + i + 5, isHexDigit)) {
                out.append(QChar(char16_t(script.mid(i + 1, 4).toUShort(nullptr, 16))));
                i += 4;
            } else {
                out.append(next);
            }
            break;
        case 'x':
            if (i + 2 < script.size() && isHexDigit(script[i + 1]) && isHexDigit(script[i + 2])) {
                out.append(QChar(char16_t(script.mid(i + 1, 2).toUShort(nullptr, 16))));
                i += 2;
            } else {
                out.append(next);
            }
            break;
        default: out.append(next); break;  // "\\", "\"", "\'", "\/" and a line break stand for themselves
        }
    }
    return out;
}

// Neither part may contain a brace, so nested rules yield their innermost blocks. The selector
// part reaches back to the previous brace; for the first block it therefore includes the script
// code before the CSS, which isRootSelector() allows for.
QList<CorvelNativeTheme::CSSBlock> CorvelNativeTheme::parseCSSBlocks(const QString& text)
{
    static const QRegularExpression block = regex(QStringLiteral("(?s)([^{}]+)\\{([^{}]*)\\}"));
    QList<CSSBlock> blocks;
    QRegularExpressionMatchIterator it = block.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        blocks.append({match.captured(1), match.captured(2)});
    }
    return blocks;
}

// The property is inserted as a pattern, not escaped, which is how parse() covers `background` and
// `background-color` in one call. It must follow the start, a semicolon or a line break, so in
// `background-color: #111; color: #eee` a search for `color` finds `#eee`. The first matching
// declaration decides: if its value cannot be read, the result is nullopt.
std::optional<QColor> CorvelNativeTheme::color(const QString& property, const QString& declarations)
{
    const QRegularExpression pattern = regex(QStringLiteral("(?:^|[;\\n])\\s*") + property +
                                                 QStringLiteral("\\s*:\\s*([^;\\n]+)"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(declarations);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return parseColor(CorvelNativeText::trimWhitespaceAndNewlines(match.captured(1)).toString());
}

bool CorvelNativeTheme::isRootSelector(const QString& selectors, const QString& themeSelector)
{
    for (const QString& piece : selectors.split(QLatin1Char(','))) {
        const QStringView trimmed = CorvelNativeText::trimWhitespaceAndNewlines(piece);
        // The first rule's piece can begin with script code, as in `exports.cssText =
        // ".ace-dracula`, so a match right after the opening quote counts too. A longer selector
        // such as `.ace-dracula .ace_gutter` does not pass either test.
        if (trimmed == themeSelector || trimmed.endsWith(QString(QLatin1Char('"') + themeSelector))) {
            return true;
        }
    }
    return false;
}

// Reads three colour names, hex with 3, 4, 6 or 8 digits, and comma-separated rgb or rgba. Other
// names and forms give nullopt, which parse() treats as not defined.
std::optional<QColor> CorvelNativeTheme::parseColor(const QString& rawValue)
{
    const QString value = CorvelNativeText::trimWhitespaceAndNewlines(rawValue).toString().toLower();
    if (value == QLatin1String("white")) {
        return QColor::fromRgbF(1, 1, 1, 1);
    }
    if (value == QLatin1String("black")) {
        return QColor::fromRgbF(0, 0, 0, 1);
    }
    if (value == QLatin1String("transparent")) {
        return QColor::fromRgbF(0, 0, 0, 0);
    }
    if (value.startsWith(QLatin1Char('#'))) {
        QString digits = value.mid(1);
        // A lone `#` passes this test, having no digits to fail it, and is refused by the length
        // check below.
        if (!std::all_of(digits.begin(), digits.end(), isHexDigit)) {
            return std::nullopt;
        }
        // Short forms double each digit: `fa3` becomes `ffaa33`, and `fa38` becomes `ffaa3388`.
        if (digits.size() == 3 || digits.size() == 4) {
            QString doubled;
            for (const QChar c : digits) {
                doubled += c;
                doubled += c;
            }
            digits = doubled;
        }
        if (digits.size() != 6 && digits.size() != 8) {
            return std::nullopt;
        }
        const auto component = [&digits](int index) { return digits.mid(index * 2, 2).toInt(nullptr, 16); };
        // Alpha is the last pair, as CSS writes it. QColor's own parser reads eight digits with
        // alpha first, so it cannot be used here.
        const int alpha = digits.size() == 8 ? component(3) : 255;
        return QColor::fromRgbF(component(0) / 255.0f, component(1) / 255.0f, component(2) / 255.0f, alpha / 255.0f);
    }
    // The prefix covers `rgba` as well; the count of numbers, not the name, decides whether there
    // is an alpha.
    if (value.startsWith(QLatin1String("rgb"))) {
        const qsizetype open = value.indexOf(QLatin1Char('('));
        const qsizetype close = value.lastIndexOf(QLatin1Char(')'));
        if (open < 0 || close < 0 || close < open) {
            return std::nullopt;
        }
        QList<double> numbers;
        for (const QString& piece : value.mid(open + 1, close - open - 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const double number = CorvelNativeText::trimWhitespaceAndNewlines(piece).toDouble(&ok);
            // Pieces that are not plain numbers are left out, so `rgb(1, 2, x)` ends with two
            // numbers and is refused by the count.
            if (ok) {
                numbers.append(number);
            }
        }
        if (numbers.size() != 3 && numbers.size() != 4) {
            return std::nullopt;
        }
        // Channels are divided by 255 before the clamp, so 300 becomes 1.18 and then 1. Alpha is
        // already on the 0 to 1 scale and is just clamped.
        const auto unit = [](double v) { return float(std::clamp(v, 0.0, 1.0)); };
        return QColor::fromRgbF(unit(numbers[0] / 255.0), unit(numbers[1] / 255.0), unit(numbers[2] / 255.0),
                                unit(numbers.size() == 4 ? numbers[3] : 1.0));
    }
    return std::nullopt;
}

// Needs a double-quoted `exports.cssClass`, at least one CSS block, and a root background and
// foreground; without one of these the result is nullopt.
std::optional<CorvelNativeTheme> CorvelNativeTheme::parse(const QString& aceThemeScript)
{
    // Decoding comes first because color() relies on real line breaks to separate declarations.
    const QString text = decodeScriptEscapes(aceThemeScript);
    static const QRegularExpression cssClass =
        regex(QStringLiteral("exports\\.cssClass\\s*=\\s*\"([^\"]+)\""), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch classMatch = cssClass.match(text);
    if (!classMatch.hasMatch() || classMatch.capturedStart(1) < 0) {
        return std::nullopt;
    }
    const QString themeSelector = QLatin1Char('.') + classMatch.captured(1);
    const QList<CSSBlock> blocks = parseCSSBlocks(text);
    if (blocks.isEmpty()) {
        return std::nullopt;
    }

    std::optional<QColor> background, foreground, gutterBackground, gutterForeground, cursor, selection, keyword,
        number, entityFunction, supportFunction, string, comment, type, attribute;
    // The first block in script order that gives a slot a readable colour keeps it; later blocks
    // cannot replace it.
    const auto fill = [](std::optional<QColor>& slot, const std::optional<QColor>& value) {
        if (!slot && value) {
            slot = value;
        }
    };
    // The class name must be followed by white space, a comma or the end, so
    // `.ace_string.ace_regexp` does not set the string colour. The comment selector works the same
    // way.
    static const QRegularExpression stringSelector =
        regex(QRegularExpression::escape(QStringLiteral(".ace_string")) + QStringLiteral("(?:\\s|,|$)"));
    static const QRegularExpression commentSelector =
        regex(QRegularExpression::escape(QStringLiteral(".ace_comment")) + QStringLiteral("(?:\\s|,|$)"));

    for (const CSSBlock& block : blocks) {
        const QString& s = block.selectors;
        // The contains test skips blocks that never mention this theme's class.
        if (!s.contains(themeSelector)) {
            continue;
        }
        const std::optional<QColor> fg = color(QStringLiteral("color"), block.declarations);
        const std::optional<QColor> bg = color(QStringLiteral("background(?:-color)?"), block.declarations);
        // This chain assigns a block to at most one surface, with the bare root selector last. The
        // syntax tests after it are separate, so a block listing both keywords and strings fills
        // both slots.
        if (s.contains(QLatin1String(".ace_gutter"))) {
            fill(gutterBackground, bg);
            fill(gutterForeground, fg);
        } else if (s.contains(QLatin1String(".ace_cursor"))) {
            fill(cursor, fg);
        } else if (s.contains(QLatin1String(".ace_marker-layer .ace_selection"))) {
            fill(selection, bg);
        } else if (isRootSelector(s, themeSelector)) {
            fill(background, bg);
            fill(foreground, fg);
        }
        // A block that also names operators is passed over, even when keywords are in the same
        // selector list.
        if (s.contains(QLatin1String(".ace_keyword")) && !s.contains(QLatin1String(".ace_operator"))) {
            fill(keyword, fg);
        }
        if (s.contains(QLatin1String(".ace_constant.ace_numeric"))) {
            fill(number, fg);
        }
        // The two function colours have their own slots, so the choice between them does not
        // depend on which the script defines first.
        if (s.contains(QLatin1String(".ace_entity.ace_name.ace_function"))) {
            fill(entityFunction, fg);
        } else if (s.contains(QLatin1String(".ace_support.ace_function"))) {
            fill(supportFunction, fg);
        }
        if (stringSelector.match(s).hasMatch()) {
            fill(string, fg);
        }
        if (commentSelector.match(s).hasMatch()) {
            fill(comment, fg);
        }
        if (s.contains(QLatin1String(".ace_support.ace_type")) || s.contains(QLatin1String(".ace_support.ace_class"))) {
            fill(type, fg);
        }
        if (s.contains(QLatin1String(".ace_entity.ace_other.ace_attribute-name"))) {
            fill(attribute, fg);
        }
    }

    // Both are required because the fallbacks below are built from them.
    if (!background || !foreground) {
        return std::nullopt;
    }
    CorvelNativeTheme theme;
    theme.background = *background;
    theme.foreground = *foreground;
    theme.gutterBackground = gutterBackground.value_or(*background);
    theme.gutterForeground = gutterForeground.value_or(withAlpha(*foreground, 0.58));
    theme.cursor = cursor.value_or(*foreground);
    // Order matters from here: selection, number and function may fall back to the keyword, type
    // to the function, and attribute to the number. A script with neither numeric nor attribute
    // colours therefore gives both the keyword colour.
    theme.keyword = keyword.value_or(CorvelSystemColors::color(CorvelSystemColors::Name::blue));
    theme.selection = selection.value_or(withAlpha(theme.keyword, 0.28));
    theme.number = number.value_or(theme.keyword);
    // The entity colour is preferred, then the support colour, then the keyword.
    theme.function = entityFunction.value_or(supportFunction.value_or(theme.keyword));
    theme.string = string.value_or(*foreground);
    theme.comment = comment.value_or(withAlpha(*foreground, 0.58));
    theme.type = type.value_or(theme.function);
    theme.attribute = attribute.value_or(theme.number);
    return theme;
}

// Always yields a full theme. The base contributes three colours at most; without it, strings and
// types take the palette foreground and attributes the number colour.
CorvelNativeTheme CorvelNativeTheme::applyingAppPalette(const std::optional<CorvelNativeTheme>& base)
{
    const AppPalette& palette = appPalette();
    CorvelNativeTheme theme;
    theme.background = palette.background;
    theme.foreground = palette.foreground;
    theme.gutterBackground = palette.gutterBackground;
    theme.gutterForeground = palette.gutterForeground;
    theme.cursor = palette.cursor;
    theme.selection = palette.selection;
    theme.keyword = palette.keyword;
    theme.number = palette.number;
    // Functions get the plain text colour even if the base defines another.
    theme.function = palette.foreground;
    theme.comment = palette.gutterForeground;
    theme.string = base ? base->string : palette.foreground;
    theme.type = base ? base->type : palette.foreground;
    theme.attribute = base ? base->attribute : palette.number;
    return theme;
}
