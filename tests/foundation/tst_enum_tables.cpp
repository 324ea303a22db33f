// The shared value tables: raw values, construction, JSON form and texts.
#include "CorvelTest.h"

#include "EnumManager.h"
#include "Jsonable.h"
#include "TXTKeyBinding.h"

#include <QJsonDocument>
#include <QSet>
#include <QTest>

using Theme = EnumManager::ace_editor_theme;
using Appearance = EnumManager::app_appearance;
using FileType = EnumManager::editor_file_types;
using ErrorCase = EnumManager::qel_error_throws::Case;

// The enums are checked in both directions, from value to raw form and back, and through JSON. The
// tables spell out the expected values instead of computing them from the code under test, so a
// changed raw value or text shows up as a failure.
class TestEnumTables : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void themeTable_data();
    void themeTable();
    void themeFromRaw_data();
    void themeFromRaw();
    void themeAllCases();
    void appearanceRawValues_data();
    void appearanceRawValues();
    void fileTypes_data();
    void fileTypes();
    void keyBindings_data();
    void keyBindings();
    void jsonIsTheBareRawValue();
    void jsonDecodingRejects_data();
    void jsonDecodingRejects();
    void descriptionIsPrettyJson();
    void errorMessages_data();
    void errorMessages();
    void invalidCharacterCarriesItsText_data();
    void invalidCharacterCarriesItsText();
};

void TestEnumTables::themeTable_data()
{
    QTest::addColumn<int>("raw");
    QTest::addColumn<Theme>("theme");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");

    // A row has no raw value of its own, since its position supplies it. A new theme therefore
    // goes where its raw value puts it, and the count of 39 used in themeFromRaw_data() and
    // themeAllCases(), as well as the first rejected value 40, must move along.
    struct Row {
        Theme theme;
        // Names the row in the test output and is not compared with anything.
        const char* tag;
        // The path cannot be derived from the enum name: matrix loads ace/theme/gob and crimson
        // loads ace/theme/crimson_editor.
        const char* path;
        const char* name;
    };
    // The full table: every path and display name as the editor loads and shows them.
    const Row rows[] = {
        {Theme::chrome, "chrome", "ace/theme/chrome", "Chrome"},
        {Theme::clouds_light, "clouds_light", "ace/theme/clouds", "Clouds (Light)"},
        {Theme::crimson, "crimson", "ace/theme/crimson_editor", "Crimson"},
        {Theme::dawn, "dawn", "ace/theme/dawn", "Dawn"},
        {Theme::dreamweaver, "dreamweaver", "ace/theme/dreamweaver", "Dreamweaver"},
        {Theme::eclipse, "eclipse", "ace/theme/eclipse", "Eclipse"},
        {Theme::github, "github", "ace/theme/github", "GitHub"},
        {Theme::iplastic, "iplastic", "ace/theme/iplastic", "IPlastic"},
        {Theme::solarized_light, "solarized_light", "ace/theme/solarized_light", "Solarized (Light)"},
        {Theme::textmate, "textmate", "ace/theme/textmate", "TextMate"},
        {Theme::tomorrow, "tomorrow", "ace/theme/tomorrow", "Tomorrow"},
        {Theme::xcode, "xcode", "ace/theme/xcode", "Xcode"},
        {Theme::kuroir, "kuroir", "ace/theme/kuroir", "Kuroir"},
        {Theme::katzenmilch, "katzenmilch", "ace/theme/katzenmilch", "KatzenMilch"},
        {Theme::sql_server, "sql_server", "ace/theme/sqlserver", "SQL Server"},
        {Theme::ambiance, "ambiance", "ace/theme/ambiance", "Ambiance"},
        {Theme::chaos, "chaos", "ace/theme/chaos", "Chaos"},
        {Theme::clouds_dark, "clouds_dark", "ace/theme/clouds_midnight", "Clouds (Dark)"},
        {Theme::dracula, "dracula", "ace/theme/dracula", "Dracula"},
        {Theme::cobalt, "cobalt", "ace/theme/cobalt", "Cobalt"},
        {Theme::gruvbox, "gruvbox", "ace/theme/gruvbox", "GruvBox"},
        {Theme::matrix, "matrix", "ace/theme/gob", "Matrix"},
        {Theme::idle_fingers, "idle_fingers", "ace/theme/idle_fingers", "Idle Fingers"},
        {Theme::kr, "kr", "ace/theme/kr_theme", "Kr"},
        {Theme::merbivore, "merbivore", "ace/theme/merbivore", "Merbivore"},
        {Theme::merbivore_soft, "merbivore_soft", "ace/theme/merbivore_soft", "Merbivore (Soft)"},
        {Theme::mono_industrial, "mono_industrial", "ace/theme/mono_industrial", "Mono Industrial"},
        {Theme::monokai, "monokai", "ace/theme/monokai", "Monokai"},
        {Theme::nord, "nord", "ace/theme/nord_dark", "Nord"},
        {Theme::one, "one", "ace/theme/one_dark", "One"},
        {Theme::pastel, "pastel", "ace/theme/pastel_on_dark", "Pastel"},
        {Theme::solarized_dark, "solarized_dark", "ace/theme/solarized_dark", "Solarized (Dark)"},
        {Theme::terminal, "terminal", "ace/theme/terminal", "Terminal"},
        {Theme::tomorrow_night, "tomorrow_night", "ace/theme/tomorrow_night", "Tomorrow (Night)"},
        {Theme::tomorrow_night_blue, "tomorrow_night_blue", "ace/theme/tomorrow_night_blue", "Tomorrow (Blue)"},
        {Theme::tomorrow_night_bright, "tomorrow_night_bright", "ace/theme/tomorrow_night_bright", "Tomorrow (Bright)"},
        {Theme::tomorrow_night_80s, "tomorrow_night_80s", "ace/theme/tomorrow_night_eighties", "Tomorrow (80s)"},
        {Theme::twilight, "twilight", "ace/theme/twilight", "Twilight"},
        {Theme::vibrant_ink, "vibrant_ink", "ace/theme/vibrant_ink", "Vibrant InK"},
    };
    // Raw values start at 1 and rise by one per row, which makes monokai, the 28th row, 28.
    // Swapping two rows would give both the wrong expected number.
    int raw = 1;
    for (const Row& row : rows) {
        QTest::newRow(row.tag) << raw++ << row.theme << QString::fromLatin1(row.path) << QString::fromLatin1(row.name);
    }
}

void TestEnumTables::themeTable()
{
    QFETCH(int, raw);
    QFETCH(Theme, theme);
    QFETCH(QString, path);
    QFETCH(QString, name);

    // The next two checks are inverses of each other: theme to number, then the same number back
    // to the theme. Together they catch a value that is mapped correctly in one direction only.
    QCOMPARE(rawValue(theme), raw);
    QCOMPARE(ace_editor_theme_from_raw(raw), std::optional<Theme>(theme));
    QCOMPARE(themePath(theme), path);
    QCOMPARE(displayName(theme), name);
    QCOMPARE(toJson(theme), QJsonValue(raw));
    // A bare number has no layout to add, so the description is just its digits, "28" for monokai.
    QCOMPARE(Jsonable::description(theme), QString::number(raw));
    const auto decoded = ace_editor_theme_from_json(QJsonValue(raw));
    // QVERIFY returns from the function when it fails, so the dereference below is reached only
    // with a value.
    QVERIFY(decoded.has_value());
    QCOMPARE(*decoded, theme);
}

void TestEnumTables::themeFromRaw_data()
{
    QTest::addColumn<int>("raw");
    QTest::addColumn<bool>("exists");

    // Themes count from 1, so 0 is not a theme, although the same number is a valid appearance.
    QTest::newRow("zero") << 0 << false;
    QTest::newRow("negative") << -1 << false;
    QTest::newRow("first") << 1 << true;
    QTest::newRow("last") << 39 << true;
    QTest::newRow("past the end") << 40 << false;
    // The limits of int check that the lookup stays within 1 to 39 even for extreme input, where
    // arithmetic such as raw - 1 on the smallest int would overflow.
    QTest::newRow("int max") << std::numeric_limits<int>::max() << false;
    QTest::newRow("int min") << std::numeric_limits<int>::min() << false;
}

void TestEnumTables::themeFromRaw()
{
    QFETCH(int, raw);
    QFETCH(bool, exists);

    const auto theme = ace_editor_theme_from_raw(raw);
    QCOMPARE(theme.has_value(), exists);
    // A rejected number leaves the optional empty, so it may be dereferenced only for the rows
    // that exist.
    if (exists) {
        QCOMPARE(rawValue(*theme), raw);
    }
}

void TestEnumTables::themeAllCases()
{
    const QList<Theme> all = ace_editor_theme_allCases();
    QCOMPARE(all.size(), 39);
    QCOMPARE(all.first(), Theme::chrome);
    QCOMPARE(all.last(), Theme::vibrant_ink);
    QSet<QString> paths;
    for (qsizetype i = 0; i < all.size(); ++i) {
        // The list must follow raw order without gaps: index 0 holds raw value 1 and index 38
        // holds 39.
        QCOMPARE(rawValue(all.at(i)), int(i + 1));
        // The set drops duplicates, so its size falls below 39 as soon as two themes share a path.
        paths.insert(themePath(all.at(i)));
    }
    QCOMPARE(paths.size(), 39);  // no two themes load the same module
}

void TestEnumTables::appearanceRawValues_data()
{
    QTest::addColumn<int>("raw");
    // An optional column lets valid and invalid numbers share one table; an empty optional means
    // that the number must be rejected.
    QTest::addColumn<std::optional<Appearance>>("expected");

    // Unlike the themes, appearances count from 0, so here 0 is a real value and the valid range
    // ends at 2.
    QTest::newRow("UseSystem") << 0 << std::optional(Appearance::UseSystem);
    QTest::newRow("DarkMode") << 1 << std::optional(Appearance::DarkMode);
    QTest::newRow("LightMode") << 2 << std::optional(Appearance::LightMode);
    QTest::newRow("3") << 3 << std::optional<Appearance>();
    QTest::newRow("-1") << -1 << std::optional<Appearance>();
}

void TestEnumTables::appearanceRawValues()
{
    QFETCH(int, raw);
    QFETCH(std::optional<Appearance>, expected);

    QCOMPARE(app_appearance_from_raw(raw), expected);
    const auto decoded = app_appearance_from_json(QJsonValue(raw));
    // The JSON decoder must accept and reject exactly the numbers that the raw lookup does. For 3
    // and -1 the test ends with this check, as there is no value to convert back.
    QCOMPARE(decoded.has_value(), expected.has_value());
    if (expected) {
        QCOMPARE(*decoded, *expected);
        QCOMPARE(rawValue(*expected), raw);
        QCOMPARE(toJson(*expected), QJsonValue(raw));
        QCOMPARE(Jsonable::description(*expected), QString::number(raw));
    }
}

void TestEnumTables::fileTypes_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<std::optional<FileType>>("expected");

    QTest::newRow("html") << "html" << std::optional(FileType::html);
    QTest::newRow("htm") << "htm" << std::optional(FileType::htm);
    QTest::newRow("php") << "php" << std::optional(FileType::php);
    QTest::newRow("css") << "css" << std::optional(FileType::css);
    QTest::newRow("scss") << "scss" << std::optional(FileType::scss);
    QTest::newRow("sass") << "sass" << std::optional(FileType::sass);
    QTest::newRow("less") << "less" << std::optional(FileType::less);
    QTest::newRow("js") << "js" << std::optional(FileType::js);
    QTest::newRow("txt") << "txt" << std::optional(FileType::txt);
    // Matching is exact. Case is not folded, a leading dot is not removed and spaces are not
    // trimmed, so a caller has to pass the bare extension in lower case.
    QTest::newRow("upper case") << "HTML" << std::optional<FileType>();
    QTest::newRow("leading dot") << ".js" << std::optional<FileType>();
    QTest::newRow("trailing space") << "js " << std::optional<FileType>();
    QTest::newRow("empty") << "" << std::optional<FileType>();
    // An ordinary extension outside the table is rejected like a malformed one, with no fallback
    // to txt.
    QTest::newRow("python") << "py" << std::optional<FileType>();
}

void TestEnumTables::fileTypes()
{
    QFETCH(QString, raw);
    QFETCH(std::optional<FileType>, expected);

    QCOMPARE(editor_file_types_from_raw(raw), expected);
    // The JSON form is the same text as the raw value, so the expected column serves both
    // decoders.
    const auto decoded = editor_file_types_from_json(QJsonValue(raw));
    QCOMPARE(decoded.has_value(), expected.has_value());
    if (expected) {
        QCOMPARE(*decoded, *expected);
        QCOMPARE(rawValue(*expected), raw);
        QCOMPARE(toJson(*expected), QJsonValue(raw));
    }
}

void TestEnumTables::keyBindings_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<TXTKeyBinding>("binding");
    QTest::addColumn<QString>("handler");

    // Ace is the one binding with an empty handler; the other four name a keyboard module.
    QTest::newRow("Ace") << "Ace" << TXTKeyBinding::Ace << "";
    QTest::newRow("Vim") << "Vim" << TXTKeyBinding::Vim << "ace/keyboard/vim";
    QTest::newRow("Emacs") << "Emacs" << TXTKeyBinding::Emacs << "ace/keyboard/emacs";
    QTest::newRow("Sublime") << "Sublime" << TXTKeyBinding::Sublime << "ace/keyboard/sublime";
    QTest::newRow("VSCode") << "VSCode" << TXTKeyBinding::VSCode << "ace/keyboard/vscode";
}

void TestEnumTables::keyBindings()
{
    QFETCH(QString, raw);
    QFETCH(TXTKeyBinding, binding);
    QFETCH(QString, handler);

    QCOMPARE(rawValue(binding), raw);
    QCOMPARE(id(binding), handler);
    // Checked as an equivalence: Ace must have an empty id, and no other binding may have one.
    QCOMPARE(id(binding).isEmpty(), binding == TXTKeyBinding::Ace);
    QCOMPARE(TXTKeyBinding_from_raw(raw), std::optional(binding));
    // Every raw text here has at least one capital, so its lower-case form always differs from it.
    // "vim" must be rejected even though "Vim" is valid.
    QCOMPARE(TXTKeyBinding_from_raw(raw.toLower()), std::optional<TXTKeyBinding>());
    QCOMPARE(toJson(binding), QJsonValue(raw));
    const auto decoded = TXTKeyBinding_from_json(QJsonValue(raw));
    QVERIFY(decoded.has_value());
    QCOMPARE(*decoded, binding);
    QVERIFY(TXTKeyBinding_allCases().contains(binding));
}

void TestEnumTables::jsonIsTheBareRawValue()
{
    // Inside a document the enums are plain numbers and texts, and read back.
    const QJsonObject object{{QStringLiteral("theme"), toJson(Theme::monokai)},
                             {QStringLiteral("appearance"), toJson(Appearance::DarkMode)},
                             {QStringLiteral("type"), toJson(FileType::scss)},
                             {QStringLiteral("keys"), toJson(TXTKeyBinding::Emacs)}};
    // The compact format leaves out spaces and line breaks, which allows an exact comparison of
    // bytes.
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // QJsonObject keeps its keys sorted, so the order here is alphabetical and not the order of
    // insertion above. Numbers stand without quotes, while the file type and the key binding are
    // strings.
    QCOMPARE(text, QByteArray(R"({"appearance":1,"keys":"Emacs","theme":28,"type":"scss"})"));

    // Reading back starts from the serialised text and not from the object above, so the values
    // have to survive writing and parsing. JSON numbers are doubles in Qt, and 28 must still be
    // recognised as an integer.
    const QJsonObject back = QJsonDocument::fromJson(text).object();
    QCOMPARE(*ace_editor_theme_from_json(back.value(QStringLiteral("theme"))), Theme::monokai);
    QCOMPARE(*app_appearance_from_json(back.value(QStringLiteral("appearance"))), Appearance::DarkMode);
    QCOMPARE(*editor_file_types_from_json(back.value(QStringLiteral("type"))), FileType::scss);
    QCOMPARE(*TXTKeyBinding_from_json(back.value(QStringLiteral("keys"))), TXTKeyBinding::Emacs);
}

void TestEnumTables::jsonDecodingRejects_data()
{
    QTest::addColumn<QJsonValue>("json");

    // Zero is no theme but a valid appearance, the one row in this table that any of the four
    // decoders accepts.
    QTest::newRow("zero") << QJsonValue(0);
    QTest::newRow("forty") << QJsonValue(40);
    // Cutting off the fraction would turn 1.5 into 1, a valid theme and a valid appearance, so a
    // decoder has to notice that the number is not whole.
    QTest::newRow("fraction") << QJsonValue(1.5);
    // This is 2 to the power of 32 plus 1. Kept to its low 32 bits it would become 1 and pass as a
    // valid value.
    QTest::newRow("beyond int") << QJsonValue(4294967297.0);
    // Converting a double this large to an integer type is undefined in C++, so the range has to
    // be checked before the conversion.
    QTest::newRow("huge") << QJsonValue(1e300);
    QTest::newRow("negative huge") << QJsonValue(-1e300);
    // Text that looks like a number is not converted to one; the numeric enums accept JSON numbers
    // only.
    QTest::newRow("number as text") << QJsonValue(QStringLiteral("1"));
    QTest::newRow("null") << QJsonValue(QJsonValue::Null);
    // True must not be taken for the number 1.
    QTest::newRow("bool") << QJsonValue(true);
    // QJsonObject::value() returns Undefined for a missing key, so this row stands for a field
    // that is absent from the document.
    QTest::newRow("undefined") << QJsonValue(QJsonValue::Undefined);
}

void TestEnumTables::jsonDecodingRejects()
{
    QFETCH(QJsonValue, json);

    // An unknown raw value fails with the decoder's data-corruption error.
    const auto theme = ace_editor_theme_from_json(json);
    QVERIFY(!theme.has_value());
    // The error itself is compared as well, so failing with some other error is not enough.
    QCOMPARE(theme.error(), KoJson::decodingError());

    // 0 is a valid appearance; everything else here is not one.
    const auto appearance = app_appearance_from_json(json);
    // The comparison is true for the "zero" row only, which makes this one line expect success
    // there and rejection in all the others.
    QCOMPARE(appearance.has_value(), json == QJsonValue(0));

    // The two text enums reject the numbers by type. The string "1" has the right type but matches
    // no raw value.
    QVERIFY(!editor_file_types_from_json(json).has_value());
    QVERIFY(!TXTKeyBinding_from_json(json).has_value());
}

void TestEnumTables::descriptionIsPrettyJson()
{
    // For a single value the pretty form has no braces, indentation or final line break, so the
    // texts are compared in full.
    QCOMPARE(Jsonable::description(Appearance::DarkMode), QStringLiteral("1"));
    QCOMPARE(Jsonable::description(Appearance::LightMode), QStringLiteral("2"));
    QCOMPARE(Jsonable::description(Theme::monokai), QStringLiteral("28"));

    const auto pretty = Jsonable::to_json_pretty(Theme::vibrant_ink);
    // The conversion can fail, so the result is checked before it is dereferenced below.
    QVERIFY(pretty.has_value());
    QCOMPARE(*pretty, QStringLiteral("39"));
}

void TestEnumTables::errorMessages_data()
{
    QTest::addColumn<ErrorCase>("kind");
    QTest::addColumn<QString>("message");

    // The texts are compared character by character, including details such as a final full stop,
    // which some messages have and others lack. invalidCharacterFound is left out because its
    // message depends on a text; it has a test of its own below.
    QTest::newRow("undeterminedError") << ErrorCase::undeterminedError << "Sorry. Something went wrong. Please try again";
    QTest::newRow("noName") << ErrorCase::noName << "The folder name cannot be blank";
    QTest::newRow("guardReturnNoFileProvider")
        << ErrorCase::guardReturnNoFileProvider << "The service provider could not be connected successfully";
    QTest::newRow("no_data") << ErrorCase::no_data << "No data was returned with that action";
    QTest::newRow("no_url") << ErrorCase::no_url << "No URL was provided";
    QTest::newRow("load_url_fail") << ErrorCase::load_url_fail << "We cannot load that url at the moment";
    QTest::newRow("cannot_close_session") << ErrorCase::cannot_close_session << "We cannot close the current session";
    QTest::newRow("cannot_save_ace_file_session")
        << ErrorCase::cannot_save_ace_file_session << "We cannot save the current file session.";
    QTest::newRow("no_multiple_session") << ErrorCase::no_multiple_session << "We cannot save the no_multiple_session.";
    QTest::newRow("no_webview") << ErrorCase::no_webview << "We cannot find the connected editor window (WK View)";
    QTest::newRow("no_file_window") << ErrorCase::no_file_window << "We cannot find the connected server viewer window";
    QTest::newRow("no_editor_window")
        << ErrorCase::no_editor_window << "We cannot find the connected editor window (EditorView)";
    QTest::newRow("no_doc_int_manager") << ErrorCase::no_doc_int_manager << "We cannot find the connected document manager";
    QTest::newRow("update_service_failed")
        << ErrorCase::update_service_failed << "We service provider failed to update. Please try again...";
    QTest::newRow("no_permission_no_data")
        << ErrorCase::no_permission_no_data << "No data was returned. Please check your login credentials...";
    QTest::newRow("no_compact_editor") << ErrorCase::no_compact_editor << "No compact editor was found.";
}

void TestEnumTables::errorMessages()
{
    QFETCH(ErrorCase, kind);
    QFETCH(QString, message);

    const EnumManager::qel_error_throws error(kind);
    QCOMPARE(error.errorDescription(), message);
    // The converted error must carry the same message, so code that sees only the general error
    // type shows the same text.
    QCOMPARE(toCorvelError(error).localizedDescription(), message);
}

void TestEnumTables::invalidCharacterCarriesItsText_data()
{
    // The column is a QString and not a QChar because the emoji row takes two UTF-16 units.
    QTest::addColumn<QString>("character");
    QTest::addColumn<QString>("message");

    QTest::newRow("x") << "x" << "Your username can't contain the character 'x'";
    QTest::newRow("slash") << "/" << "Your username can't contain the character '/'";
    // "%@" and "%1" look like format placeholders. They have to appear unchanged in the message,
    // so the inserted text must not be treated as a format itself.
    QTest::newRow("percent-at") << "%@" << "Your username can't contain the character '%@'";
    // A further arg() call on the finished message would replace this "%1", since QString::arg()
    // looks for markers in the whole string.
    QTest::newRow("arg marker") << "%1" << "Your username can't contain the character '%1'";
    QTest::newRow("emoji") << QString::fromUtf8("\xF0\x9F\x98\x80")
                           << QString::fromUtf8("Your username can't contain the character '\xF0\x9F\x98\x80'");
}

void TestEnumTables::invalidCharacterCarriesItsText()
{
    QFETCH(QString, character);
    QFETCH(QString, message);

    // This case is made by a factory function that takes the text, while errorMessages() builds
    // the others from their kind alone.
    const auto error = EnumManager::qel_error_throws::invalidCharacterFound(character);
    QCOMPARE(error.kind(), ErrorCase::invalidCharacterFound);
    QCOMPARE(error.errorDescription(), message);
    // Both errors are of the same kind and differ only in their text, "x" against "x!" in the
    // first row. Equality therefore has to compare the text too.
    QVERIFY(error != EnumManager::qel_error_throws::invalidCharacterFound(character + u'!'));
}

CORVEL_TEST_CLASS(TestEnumTables)
#include "tst_enum_tables.moc"
