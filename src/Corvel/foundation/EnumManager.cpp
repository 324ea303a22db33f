/*
 * Turns shared enum values into raw values, texts and JSON and back. The tables are read by
 * position, so a table and its enum in the header have to change together, in the same order.
 * Decoding goes from JSON to a raw value, then through the matching from_raw check, and a failure
 * in either step becomes KoJson::decodingError(). No number from JSON is cast to an enum before
 * its range is checked.
 */
#include "EnumManager.h"

#include "KoJsonable.h"

#include <QCoreApplication>

#include <array>
#include <cmath>
#include <limits>

namespace {

using Theme = EnumManager::ace_editor_theme;

struct ThemeRow {
    const char* path;
    const char* name;
};

// Row i holds the theme whose raw value is i + 1: chrome (1) is row 0, vibrant_ink (39) is row 38.
// A row inserted in the middle would shift the meaning of the later numbers already written as
// JSON.
constexpr std::array<ThemeRow, 39> kThemes{{
    {"ace/theme/chrome", "Chrome"},
    {"ace/theme/clouds", "Clouds (Light)"},
    {"ace/theme/crimson_editor", "Crimson"},
    {"ace/theme/dawn", "Dawn"},
    {"ace/theme/dreamweaver", "Dreamweaver"},
    {"ace/theme/eclipse", "Eclipse"},
    {"ace/theme/github", "GitHub"},
    {"ace/theme/iplastic", "IPlastic"},
    {"ace/theme/solarized_light", "Solarized (Light)"},
    {"ace/theme/textmate", "TextMate"},
    {"ace/theme/tomorrow", "Tomorrow"},
    {"ace/theme/xcode", "Xcode"},
    {"ace/theme/kuroir", "Kuroir"},
    {"ace/theme/katzenmilch", "KatzenMilch"},
    {"ace/theme/sqlserver", "SQL Server"},
    {"ace/theme/ambiance", "Ambiance"},
    {"ace/theme/chaos", "Chaos"},
    {"ace/theme/clouds_midnight", "Clouds (Dark)"},
    {"ace/theme/dracula", "Dracula"},
    {"ace/theme/cobalt", "Cobalt"},
    {"ace/theme/gruvbox", "GruvBox"},
    {"ace/theme/gob", "Matrix"},
    {"ace/theme/idle_fingers", "Idle Fingers"},
    {"ace/theme/kr_theme", "Kr"},
    {"ace/theme/merbivore", "Merbivore"},
    {"ace/theme/merbivore_soft", "Merbivore (Soft)"},
    {"ace/theme/mono_industrial", "Mono Industrial"},
    {"ace/theme/monokai", "Monokai"},
    {"ace/theme/nord_dark", "Nord"},
    {"ace/theme/one_dark", "One"},
    {"ace/theme/pastel_on_dark", "Pastel"},
    {"ace/theme/solarized_dark", "Solarized (Dark)"},
    {"ace/theme/terminal", "Terminal"},
    {"ace/theme/tomorrow_night", "Tomorrow (Night)"},
    {"ace/theme/tomorrow_night_blue", "Tomorrow (Blue)"},
    {"ace/theme/tomorrow_night_bright", "Tomorrow (Bright)"},
    {"ace/theme/tomorrow_night_eighties", "Tomorrow (80s)"},
    {"ace/theme/twilight", "Twilight"},
    {"ace/theme/vibrant_ink", "Vibrant InK"},
}};

// The position is the enum's value, and the text is the raw value used in JSON.
constexpr std::array<const char*, 9> kFileTypes{"html", "htm", "php", "css", "scss", "sass", "less", "js", "txt"};

// The English sentences are the lookup keys of the default string table.
const char* const kMessages[] = {
    QT_TRANSLATE_NOOP("Localizable", "Your username can't contain the character '%@'"),
    QT_TRANSLATE_NOOP("Localizable", "Sorry. Something went wrong. Please try again"),
    QT_TRANSLATE_NOOP("Localizable", "The folder name cannot be blank"),
    QT_TRANSLATE_NOOP("Localizable", "The service provider could not be connected successfully"),
    QT_TRANSLATE_NOOP("Localizable", "No data was returned with that action"),
    QT_TRANSLATE_NOOP("Localizable", "No URL was provided"),
    QT_TRANSLATE_NOOP("Localizable", "We cannot load that url at the moment"),
    QT_TRANSLATE_NOOP("Localizable", "We cannot close the current session"),
    QT_TRANSLATE_NOOP("Localizable", "We cannot save the current file session."),
    QT_TRANSLATE_NOOP("Localizable", "We cannot save the no_multiple_session."),
    QT_TRANSLATE_NOOP("Localizable", "We cannot find the connected editor window (WK View)"),
    QT_TRANSLATE_NOOP("Localizable", "We cannot find the connected server viewer window"),
    QT_TRANSLATE_NOOP("Localizable", "We cannot find the connected editor window (EditorView)"),
    QT_TRANSLATE_NOOP("Localizable", "We cannot find the connected document manager"),
    QT_TRANSLATE_NOOP("Localizable", "We service provider failed to update. Please try again..."),
    QT_TRANSLATE_NOOP("Localizable", "No data was returned. Please check your login credentials..."),
    QT_TRANSLATE_NOOP("Localizable", "No compact editor was found."),
};

// A JSON number that is a whole int. Range-checked before the cast: converting
// a double outside int's range is undefined behaviour.
std::optional<int> wholeInt(const QJsonValue& json)
{
    // A numeric string such as "3" is refused here, as is null.
    if (!json.isDouble()) {
        return std::nullopt;
    }
    const double number = json.toDouble();
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused as well. 3.0 passes and becomes 3; 3.5 is in range but differs from its truncation.
    if (!(number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
        || number != std::trunc(number)) {
        return std::nullopt;
    }
    return static_cast<int>(number);
}

}  // namespace

// qel_error_throws

EnumManager::qel_error_throws EnumManager::qel_error_throws::invalidCharacterFound(QString character)
{
    // The way to attach a character; an error made straight from the case has an empty one.
    qel_error_throws error(Case::invalidCharacterFound);
    error.m_character = std::move(character);
    return error;
}

// The case's number picks the sentence, so kMessages needs one entry per case in the order of
// Case: noName is 2 and gives the sentence about a blank folder name.
QString EnumManager::qel_error_throws::errorDescription() const
{
    const QString key = QString::fromUtf8(kMessages[static_cast<int>(m_case)]);
    const QString looked = QCoreApplication::translate("Localizable", kMessages[static_cast<int>(m_case)]);
    // An entry translated to nothing falls back to the English key, so the user still gets a
    // sentence.
    const QString message = looked.isEmpty() ? key : looked;
    if (m_case == Case::invalidCharacterFound) {
        // The placeholder is filled after the lookup, because the key in the string table contains
        // the literal %@.
        return QString(message).replace(QStringLiteral("%@"), m_character);
    }
    return message;
}

CorvelError toCorvelError(const EnumManager::qel_error_throws& error)
{
    // The code is the position of the case, so reordering the cases changes the codes: no_url is
    // 5.
    return CorvelError(QStringLiteral("Corvel.EnumManager.qel_error_throws"), static_cast<qint64>(error.kind()),
                       error.errorDescription());
}

// app_appearance

std::optional<EnumManager::app_appearance> app_appearance_from_raw(int raw)
{
    // The bounds are written out, so a further appearance needs the 2 raised with it.
    if (raw < 0 || raw > 2) {
        return std::nullopt;
    }
    return static_cast<EnumManager::app_appearance>(raw);
}

int rawValue(EnumManager::app_appearance value)
{
    return static_cast<int>(value);
}

QJsonValue toJson(EnumManager::app_appearance value)
{
    return rawValue(value);
}

tl::expected<EnumManager::app_appearance, CorvelError> app_appearance_from_json(const QJsonValue& json)
{
    // 1 gives DarkMode; 1.5 fails in wholeInt and 7 in the range check, both with the same error.
    const std::optional<int> raw = wholeInt(json);
    const auto value = raw ? app_appearance_from_raw(*raw) : std::nullopt;
    if (!value) {
        return tl::unexpected(KoJson::decodingError());
    }
    return *value;
}

// editor_file_types

std::optional<EnumManager::editor_file_types> editor_file_types_from_raw(const QString& raw)
{
    // An exact, case-sensitive match: "css" is found at index 3 and gives editor_file_types::css,
    // "CSS" gives nothing.
    for (std::size_t i = 0; i < kFileTypes.size(); ++i) {
        if (raw == QLatin1String(kFileTypes[i])) {
            return static_cast<EnumManager::editor_file_types>(i);
        }
    }
    return std::nullopt;
}

QString rawValue(EnumManager::editor_file_types value)
{
    // at() throws std::out_of_range for a value cast from a number beyond the table.
    return QString::fromLatin1(kFileTypes.at(static_cast<std::size_t>(value)));
}

QJsonValue toJson(EnumManager::editor_file_types value)
{
    return rawValue(value);
}

tl::expected<EnumManager::editor_file_types, CorvelError> editor_file_types_from_json(const QJsonValue& json)
{
    const auto value = json.isString() ? editor_file_types_from_raw(json.toString()) : std::nullopt;
    if (!value) {
        return tl::unexpected(KoJson::decodingError());
    }
    return *value;
}

// ace_editor_theme

std::optional<EnumManager::ace_editor_theme> ace_editor_theme_from_raw(int raw)
{
    // Themes count from 1, so 0 is refused along with 40 and above.
    if (raw < 1 || raw > static_cast<int>(kThemes.size())) {
        return std::nullopt;
    }
    return static_cast<Theme>(raw);
}

int rawValue(EnumManager::ace_editor_theme value)
{
    return static_cast<int>(value);
}

QString themePath(EnumManager::ace_editor_theme value)
{
    // From raw value to row: dracula is 19 and reads row 18. A value of 0 would wrap to a huge
    // index, which at() answers with an exception.
    return QString::fromLatin1(kThemes.at(static_cast<std::size_t>(rawValue(value) - 1)).path);
}

QString displayName(EnumManager::ace_editor_theme value)
{
    return QString::fromLatin1(kThemes.at(static_cast<std::size_t>(rawValue(value) - 1)).name);
}

QList<EnumManager::ace_editor_theme> ace_editor_theme_allCases()
{
    QList<Theme> all;
    // Follows the table's size, so a theme added to both the enum and the table appears here
    // without a change.
    for (int raw = 1; raw <= static_cast<int>(kThemes.size()); ++raw) {
        all.append(static_cast<Theme>(raw));
    }
    return all;
}

QJsonValue toJson(EnumManager::ace_editor_theme value)
{
    return rawValue(value);
}

tl::expected<EnumManager::ace_editor_theme, CorvelError> ace_editor_theme_from_json(const QJsonValue& json)
{
    const std::optional<int> raw = wholeInt(json);
    const auto value = raw ? ace_editor_theme_from_raw(*raw) : std::nullopt;
    if (!value) {
        return tl::unexpected(KoJson::decodingError());
    }
    return *value;
}
