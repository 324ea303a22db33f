// Editor colours read from the web editor's theme scripts.
#include "CorvelTest.h"

#include "CorvelBundle.h"
#include "CorvelNativeTheme.h"
#include "CorvelSystemColors.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Works on a copy, so an expected colour can be derived from another without changing it.
QColor alpha(QColor color, qreal a)
{
    color.setAlphaF(float(a));
    return color;
}

// A script in the current form: the CSS is one string literal with "\n" escapes.
QString script(const QString& css, const QString& cssClass = QStringLiteral("ace-x"))
{
    QString literal = css;
    // Backslashes must be doubled before the quotes are escaped. The other way round, the
    // backslash added before each quote would itself be doubled and the literal would end early.
    literal.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    // This has to come after the backslash step too, or the parser would read a backslash and an n
    // instead of a line break.
    literal.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    // The CSS and the class name sit in two separate modules, so the parser has to find both in
    // one text. Passing both to a single arg() call keeps a percent sign with a digit in the CSS
    // from being taken as a placeholder.
    return QStringLiteral("ace.define(\"ace/theme/x-css\",[\"require\",\"exports\",\"module\"], function(require, "
                          "exports, module){module.exports = \"%1\";\n});\n"
                          "ace.define(\"ace/theme/x\",[\"require\"], function(require, exports, module){\n"
                          "exports.isDark = true;\nexports.cssClass = \"%2\";\n});\n")
        .arg(literal, cssClass);
}

// The accent fallback is asked from the system colours rather than written out as numbers, so the
// tests follow that table.
QColor blue()
{
    return CorvelSystemColors::color(CorvelSystemColors::Name::blue);
}

// Creates the directory on demand and returns false if the file cannot be opened or nothing was
// written. The file closes on return, so the text is on disk before a test loads it.
bool writeTheme(const QString& root, const QString& name, const QString& text)
{
    QDir().mkpath(root + QStringLiteral("/ace/lib"));
    QFile file(root + QStringLiteral("/ace/lib/theme-") + name + QStringLiteral(".js"));
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) > 0;
}

}  // namespace

// Checks the theme reader from the inside out: single colour values, then whole scripts, then
// files chosen by name and app theme. Most of the input is built by script(), which wraps CSS the
// way a theme script does, so the parser must undo the escapes before it can see a rule. The
// loading test writes such scripts to a temporary directory, and the last one reads the real
// themes where they are installed. Each slot builds its own input, so their order does not matter.
class TestNativeTheme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parseColor_data();
    void parseColor();
    void rootRuleOnlyGivesTheFallbacks();
    void slotRules();
    void olderScriptsWithContinuedLines();
    void propertyStartsADeclaration();
    void loadAndResolve();
    void installedThemesParse();
};

void TestNativeTheme::parseColor_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QColor>("expected");  // invalid: no colour
    QTest::newRow("#fff") << "#fff" << QColor::fromRgbF(1, 1, 1, 1);
    // Each short digit is doubled and the fourth is the alpha: 8 becomes 0x88, which is 136 of 255
    // or about 0.53.
    QTest::newRow("#0008") << "#0008" << QColor::fromRgbF(0, 0, 0, 0x88 / 255.0f);
    QTest::newRow("#12345") << "#12345" << QColor();
    QTest::newRow("#gggggg") << "#gggggg" << QColor();
    QTest::newRow("rgba") << "rgba(255, 0, 0, 0.5)" << QColor::fromRgbF(1, 0, 0, 0.5f);
    QTest::newRow("rgb percentages") << "rgb(100%, 0%, 0%)" << QColor();
    // Not every CSS colour name is known: red gives no colour. White is accepted, with blanks
    // around it and case ignored.
    QTest::newRow("RED") << "RED" << QColor();
    QTest::newRow("white") << " White " << QColor::fromRgbF(1, 1, 1, 1);
    // Transparent is a real colour with alpha 0, not the absence of one, so the result must hold a
    // value.
    QTest::newRow("transparent") << "transparent" << QColor::fromRgbF(0, 0, 0, 0);
    QTest::newRow("eight digits") << "#282A36FF" << QColor::fromRgbF(0x28 / 255.0f, 0x2a / 255.0f, 0x36 / 255.0f, 1);
}

void TestNativeTheme::parseColor()
{
    QFETCH(QString, value);
    QFETCH(QColor, expected);
    const std::optional<QColor> color = CorvelNativeTheme::parseColor(value);
    // An invalid QColor in the table stands for an empty result, so both sides must agree on that
    // before the colours are compared.
    QCOMPARE(color.has_value(), expected.isValid());
    if (color) {
        QCOMPARE(*color, expected);
    }
}

// With no rule but the root one, each slot must come from its fallback. The gutter takes the
// background, cursor and string the foreground, and comment and gutter text the foreground at
// 0.58. The remaining slots take the system blue, at 0.28 for the selection.
void TestNativeTheme::rootRuleOnlyGivesTheFallbacks()
{
    const auto theme =
        CorvelNativeTheme::parse(script(QStringLiteral(".ace-x {\n  background-color: #282a36;\n  color: #f8f8f2\n}\n")));
    QVERIFY(theme);
    const QColor background = QColor::fromRgbF(0x28 / 255.0f, 0x2a / 255.0f, 0x36 / 255.0f);
    const QColor foreground = QColor::fromRgbF(0xf8 / 255.0f, 0xf8 / 255.0f, 0xf2 / 255.0f);
    QCOMPARE(theme->background, background);
    QCOMPARE(theme->foreground, foreground);
    QCOMPARE(theme->gutterBackground, background);
    QCOMPARE(theme->gutterForeground, alpha(foreground, 0.58));
    QCOMPARE(theme->comment, alpha(foreground, 0.58));
    QCOMPARE(theme->cursor, foreground);
    QCOMPARE(theme->string, foreground);
    QCOMPARE(theme->keyword, blue());
    QCOMPARE(theme->selection, alpha(blue(), 0.28));
    QCOMPARE(theme->number, blue());
    QCOMPARE(theme->function, blue());
    QCOMPARE(theme->type, blue());
    QCOMPARE(theme->attribute, blue());
}

void TestNativeTheme::slotRules()
{
    // The order of the rules matters. The operator rule comes before the plain keyword rule and
    // the second gutter rule after the first, so a loose match or a last-one-wins reading would
    // give a different colour.
    const QString css = QStringLiteral(
        ".ace-x { background: #000000; color: #ffffff }\n"
        ".ace-x .ace_gutter { background: #111111; color: #222222 }\n"
        ".ace-x .ace_gutter { background: #999999 }\n"
        ".ace-x .ace_keyword.ace_operator { color: #333333 }\n"
        ".ace-x .ace_keyword { color: #444444 }\n"
        ".ace-x .ace_string.ace_regexp { color: #555555 }\n"
        ".ace-x .ace_comment.ace_doc { color: #565656 }\n"
        ".ace-y .ace_string { color: #666666 }\n"
        ".ace-x .ace_string, .ace-x .ace_string.ace_regexp { color: #777777 }\n"
        ".ace-x .ace_support.ace_function { color: #888888 }\n"
        ".ace-x .ace_marker-layer .ace_selection { background: #aaaaaa }\n"
        ".ace-x .ace_cursor { color: #bbbbbb }\n");
    const auto theme = CorvelNativeTheme::parse(script(css));
    QVERIFY(theme);
    QCOMPARE(theme->gutterBackground, QColor(0x11, 0x11, 0x11));  // the first gutter rule stays
    QCOMPARE(theme->gutterForeground, QColor(0x22, 0x22, 0x22));
    QCOMPARE(theme->keyword, QColor(0x44, 0x44, 0x44));  // the operator rule never sets it
    // The rule with #777777 lists two selectors. One of them is exactly the string selector, and
    // that is enough for it to apply.
    QCOMPARE(theme->string, QColor(0x77, 0x77, 0x77));   // regexp alone and another theme's rule do not count
    // The rule for doc comments is not a rule for comments, so the fallback applies: the white
    // foreground at 0.58.
    QCOMPARE(theme->comment, alpha(QColor(Qt::white), 0.58));
    QCOMPARE(theme->function, QColor(0x88, 0x88, 0x88));
    // No rule names a type, so it follows the function colour instead of going straight to blue.
    QCOMPARE(theme->type, theme->function);
    QCOMPARE(theme->selection, QColor(0xaa, 0xaa, 0xaa));
    QCOMPARE(theme->cursor, QColor(0xbb, 0xbb, 0xbb));

    // Without a root rule there is no background or foreground to derive the others from, so the
    // whole theme is refused.
    QVERIFY(!CorvelNativeTheme::parse(script(QStringLiteral(".ace-x .ace_gutter { color: #fff }"))));
    QVERIFY(!CorvelNativeTheme::parse(QStringLiteral(".ace-x { background: #000; color: #fff }")));  // no class
}

void TestNativeTheme::olderScriptsWithContinuedLines()
{
    // The CSS continued over lines with a backslash at each line's end.
    const QString text = QStringLiteral(
        "define(function(require, exports, module) {\nexports.isDark = false;\nexports.cssClass = \"ace-old\";\n"
        "exports.cssText = \".ace-old .ace_gutter {\\\nbackground: #ebebeb;\\\ncolor: #333\\\n}\\\n"
        ".ace-old {\\\nbackground-color: #FFFFFF;\\\ncolor: #000000\\\n}\";\n});");
    const auto theme = CorvelNativeTheme::parse(text);
    QVERIFY(theme);
    QCOMPARE(theme->background, QColor(Qt::white));
    QCOMPARE(theme->gutterBackground, QColor(0xeb, 0xeb, 0xeb));
}

void TestNativeTheme::propertyStartsADeclaration()
{
    // "color" also ends "background-color". A property counts only at the start of a declaration,
    // either first in the body or after a semicolon as in the next check.
    QCOMPARE(CorvelNativeTheme::color(QStringLiteral("color"), QStringLiteral("background-color: #123456")),
             std::nullopt);
    QCOMPARE(CorvelNativeTheme::color(QStringLiteral("color"), QStringLiteral("x: 1;color: #123456")),
             std::optional<QColor>(QColor(0x12, 0x34, 0x56)));
    // The text in front of the first brace of a script can include the code that opens the
    // literal, so a root selector may have such text before it. A descendant selector after the
    // class is refused.
    QVERIFY(CorvelNativeTheme::isRootSelector(QStringLiteral("module.exports = \".ace-x"), QStringLiteral(".ace-x")));
    QVERIFY(!CorvelNativeTheme::isRootSelector(QStringLiteral(".ace-x .ace_gutter"), QStringLiteral(".ace-x")));
}

void TestNativeTheme::loadAndResolve()
{
    // The directory and the themes in it are removed when the test returns. Every call gets this
    // path, so installed themes cannot affect the result.
    QTemporaryDir root;
    const QString light = script(QStringLiteral(".ace-x { background: #ffffff; color: #000000 }"));
    const QString dark =
        script(QStringLiteral(".ace-x { background: #000000; color: #ffffff } .ace-x .ace_string { color: #00ff00 }"));
    QVERIFY(writeTheme(root.path(), QStringLiteral("dawn"), light));
    QVERIFY(writeTheme(root.path(), QStringLiteral("dracula"), dark));
    // Written for the check below in which the name is only the prefix and its last non-empty
    // part, "theme", names the file.
    QVERIFY(writeTheme(root.path(), QStringLiteral("theme"), light));

    QVERIFY(CorvelNativeTheme::load(QStringLiteral("dracula"), root.path()));
    QVERIFY(CorvelNativeTheme::load(QStringLiteral("ace/theme/"), root.path()));  // theme-theme.js
    QVERIFY(!CorvelNativeTheme::load(QString(), root.path()));
    QVERIFY(!CorvelNativeTheme::load(QStringLiteral("ace/theme/missing"), root.path()));

    // Light: the light preference, whatever the app theme.
    const auto lightTheme = CorvelNativeTheme::resolve(QStringLiteral("obsidian"), false, QStringLiteral("ace/theme/dawn"),
                                                       QStringLiteral("ace/theme/dracula"), root.path());
    QCOMPARE(lightTheme->background, QColor(Qt::white));
    // Dark obsidian is dracula; dark pythonBlue's cobalt is missing here.
    QCOMPARE(CorvelNativeTheme::resolve(QStringLiteral("obsidian"), true, {}, {}, root.path())->background,
             QColor(Qt::black));
    // A missing file gives no theme at all; no other theme is put in its place.
    QVERIFY(!CorvelNativeTheme::resolve(QStringLiteral("pythonBlue"), true, {}, {}, root.path()));
    // Dark midnight: the palette over the dark preference's theme, or over nothing.
    const auto midnight = CorvelNativeTheme::resolve(QStringLiteral("midnight"), true, {},
                                                     QStringLiteral("ace/theme/dracula"), root.path());
    // The background comes from the palette and replaces the black of the file. The palette leaves
    // the string colour alone, so the green of the file shows through in the next check.
    QCOMPARE(midnight->background, QColor(0x17, 0x1D, 0x1F));
    QCOMPARE(midnight->string, QColor(0, 0xff, 0));
    // The preferred file does not exist, but midnight can stand on its palette alone. String then
    // gets the same colour as type, since no file supplies one.
    const auto bare =
        CorvelNativeTheme::resolve(QStringLiteral("midnight"), true, {}, QStringLiteral("ace/theme/none"), root.path());
    QVERIFY(bare);
    QCOMPARE(bare->string, QColor(0xE6, 0xED, 0xF3));
    QCOMPARE(bare->type, QColor(0xE6, 0xED, 0xF3));
    QCOMPARE(bare->attribute, QColor(0xD9, 0xA4, 0x41));
}

void TestNativeTheme::installedThemesParse()
{
    // The build installs the web editor's themes into the bundle; their CSS
    // is a string literal whose escapes must be decoded first.
    const QString directory = CorvelBundle::resourceDirectory();
    // A checkout without the built resources is a valid state, so the test is skipped rather than
    // failed. One theme file serves as the sign that they are installed.
    if (!QFile::exists(directory + QStringLiteral("/ace/lib/theme-dracula.js"))) {
        QSKIP("the bundle's themes are not installed (run scripts/setup and build corvel_resources)");
    }
    const auto dracula = CorvelNativeTheme::load(QStringLiteral("ace/theme/dracula"), directory);
    QVERIFY(dracula);
    QCOMPARE(dracula->background, QColor(0x28, 0x2a, 0x36));
    QCOMPARE(dracula->foreground, QColor(0xf8, 0xf8, 0xf2));
    QVERIFY(dracula->keyword != blue());  // read from the script, not the fallback
    // These names have no "ace/theme/" prefix, so the loop also shows that load() accepts the bare
    // form.
    for (const char* name : {"cobalt", "gruvbox", "chrome", "github", "monokai", "solarized_light"}) {
        // All names run in one slot, so the name is passed as the message; otherwise a failure
        // would not say which theme it was.
        QVERIFY2(CorvelNativeTheme::load(QString::fromLatin1(name), directory), name);
    }
}

CORVEL_TEST_CLASS(TestNativeTheme)
#include "tst_native_theme.moc"
