// The editor page's records, the numbers it sends, the key routing table
// and the appearance texts.
#include "CorvelTest.h"

#include "CorvelACEAppearance.h"
#include "CorvelACEKeyRoutingWebView.h"
#include "QelACERecords.h"
#include "CorvelThemeManager.h"
#include "ZVKPreferenceWrapper.h"

#include <QJsonArray>
#include <QUuid>

#include <QJsonDocument>
#include <QTest>

#include <cmath>
#include <limits>

// Table-driven checks of the values that pass between the application and the editor page, made
// without opening a page. Outgoing records are turned to JSON and read back, and script calls are
// compared as exact text; incoming values are fed in good and damaged forms to see which are
// refused. Key routing and appearance texts are checked as plain function results. A function
// ending in _data supplies the rows, and the function of the same name runs once for each of them.
class TestWebEditorRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void contentModelFileType_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("type");
        QTest::newRow("lower-case html") << "/p/index.html" << "html";
        // The extension is matched with case: capital HTML falls back to txt, as does an extension
        // without a type of its own, such as py.
        QTest::newRow("capital HTML") << "/p/INDEX.HTML" << "txt";
        QTest::newRow("python") << "/p/main.py" << "txt";
        QTest::newRow("scss") << "/p/a.scss" << "scss";
        QTest::newRow("no extension") << "/p/Makefile" << "txt";
    }
    void contentModelFileType()
    {
        QFETCH(QString, path);
        QFETCH(QString, type);
        const QUrl url = QUrl::fromLocalFile(path);
        const QelACEContentModel model = QelACEContentModel::forFile(url, QStringLiteral("x"));
        // The written bytes are parsed again, so the checks below see what a reader of the JSON
        // would see.
        const QJsonObject json = QJsonDocument::fromJson(model.toJsonData()).object();
        QCOMPARE(json.value(QStringLiteral("file_type")).toString(), type);
        QCOMPARE(json.value(QStringLiteral("path")).toString(), path);
        // The id is the base64 of the fully encoded URL, so it follows from the file's location
        // alone and not from its contents.
        QCOMPARE(json.value(QStringLiteral("id")).toString(),
                 QString::fromLatin1(url.toString(QUrl::FullyEncoded).toUtf8().toBase64()));
        QCOMPARE(QelACEContentModel::fromJson(json), model);
    }

    void freshContentModel()
    {
        const QelACEContentModel model;
        // A model made without a file has no URL to build an id from and carries a UUID instead.
        // QUuid::fromString gives a null UUID for text it cannot parse, so this also checks the
        // format.
        QVERIFY(QUuid::fromString(model.id).isNull() == false);
        QCOMPARE(model.id, model.id.toUpper());
        const QJsonObject json = model.toJson();
        // The four keys are id, path, contents and file_type. Empty values are written out, not
        // left out.
        QCOMPARE(json.keys().size(), 4);
        QCOMPARE(json.value(QStringLiteral("path")).toString(), QString());
        QCOMPARE(json.value(QStringLiteral("contents")).toString(), QString());
        QCOMPARE(json.value(QStringLiteral("file_type")).toString(), QStringLiteral("txt"));
    }

    void pageCallIsBase64BetweenQuotes()
    {
        // The first argument holds a single quote and backslashes, which would end or alter a
        // quoted script string if they went in as they are. Base64 uses neither character, so the
        // arguments need no further escaping.
        QCOMPARE(QelACE::pageCall(QStringLiteral("f"), {QByteArray("{\"a\":\"'\\\\\"}"), QByteArray("[]")}),
                 QStringLiteral("main.f('eyJhIjoiJ1xcIn0=','W10=')"));
    }

    // Base64 turns three bytes into four characters, so the rows cover each remainder: 7 bytes
    // leave one over and end in "==", 8 leave two and end in "=", 3 leave none. An empty argument
    // must still give a pair of quotes.
    void pageCallArgumentLengths_data()
    {
        QTest::addColumn<QByteArray>("argument");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one byte over a group") << QByteArray("{\"a\":1}");
        QTest::newRow("two bytes over a group") << QByteArray("{\"ab\":1}");
        QTest::newRow("whole groups") << QByteArray("[1]");
        QByteArray every(256, Qt::Uninitialized);
        // The counter is an int because a char could not reach 256 to end the loop.
        for (int i = 0; i < 256; ++i) {
            every[i] = char(i);
        }
        QTest::newRow("every byte value") << every;
    }
    void pageCallArgumentLengths()
    {
        QFETCH(QByteArray, argument);
        const QString base64 = QString::fromLatin1(argument.toBase64());
        QCOMPARE(QelACE::pageCall(QStringLiteral("g"), argument), QStringLiteral("main.g('") + base64 + QStringLiteral("')"));
        // Several arguments are separated by a comma without a space, each in its own quotes.
        QCOMPARE(QelACE::pageCall(QStringLiteral("g"), argument, argument),
                 QStringLiteral("main.g('") + base64 + QStringLiteral("','") + base64 + QStringLiteral("')"));
    }

    // The document's JSON is written by hand; it must read back as the
    // record and match the bytes QJsonDocument writes for it.
    void contentModelJson_data()
    {
        QTest::addColumn<QString>("contents");
        QTest::newRow("empty") << QString();
        QTest::newRow("plain") << QStringLiteral("print('hi')\n");
        QTest::newRow("quotes and backslashes") << QStringLiteral("s = \"a\\\\b\" + '\\\\n'\r\n");
        QString controls;
        // JSON requires these 32 characters to be escaped, the zero character among them. 0x7f,
        // added below, is just outside that range.
        for (char16_t c = 0; c < 0x20; ++c) {
            controls.append(QChar(c));
        }
        QTest::newRow("every control character") << controls + QChar(0x7f);
        // These characters take two, three and four bytes in UTF-8. The last one is a surrogate
        // pair in a QString, so a writer that handled one QChar at a time would split it.
        QTest::newRow("non-ASCII") << QString::fromUtf8("caf\xc3\xa9 = '\xe2\x80\xa8\xf0\x9f\x90\x8d'\n");
        // The text ends on an escaped character, with no plain text after it.
        QTest::newRow("escape at the end") << QStringLiteral("tab\t");
    }
    void contentModelJson()
    {
        QFETCH(QString, contents);
        // The path has quotes, a backslash and a non-ASCII letter as well, so the other fields are
        // tested along with the contents.
        const QelACEContentModel model = QelACEContentModel::forFile(QUrl::fromLocalFile(QStringLiteral("/p/\"q\" \\ é.py")), contents);
        const QByteArray json = model.toJsonData();
        // The match is byte for byte, so key order counts too: QJsonObject keeps its keys sorted,
        // which puts contents first, then file_type, id and path.
        QCOMPARE(json, QJsonDocument(model.toJson()).toJson(QJsonDocument::Compact));
        QJsonParseError error;
        const QJsonDocument parsed = QJsonDocument::fromJson(json, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(QelACEContentModel::fromJson(parsed.object()), model);
    }

    void editorStatus_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("decodes");
        // The one map that decodes. The rows below copy it and spoil a single field, so a failing
        // row points to the check concerned; the last row is not a map at all.
        const QVariantMap full{{"line", 3}, {"column", 7}, {"lineEnding", "CRLF"}, {"usesSpaces", true}, {"tabSize", 4}};
        QTest::newRow("complete") << QVariant(full) << true;
        QVariantMap missing = full;
        missing.remove(QStringLiteral("tabSize"));
        QTest::newRow("no tabSize") << QVariant(missing) << false;
        QVariantMap text = full;
        // Numbers sent as text are refused, although QVariant itself could convert "3".
        text.insert(QStringLiteral("line"), QStringLiteral("3"));
        QTest::newRow("line as text") << QVariant(text) << false;
        QVariantMap huge = full;
        // Far beyond the range of an int, so it has to be refused before any conversion.
        huge.insert(QStringLiteral("column"), 1e300);
        QTest::newRow("column 1e300") << QVariant(huge) << false;
        QVariantMap fraction = full;
        // Positions must be whole here, unlike in pageInteger, which cuts 12.9 to 12.
        fraction.insert(QStringLiteral("line"), 2.5);
        QTest::newRow("fractional line") << QVariant(fraction) << false;
        QVariantMap before = full;
        before.insert(QStringLiteral("column"), -4);
        QTest::newRow("negative column") << QVariant(before) << false;
        QVariantMap above = full;
        above.insert(QStringLiteral("line"), -1);
        QTest::newRow("negative line") << QVariant(above) << false;
        QVariantMap flag = full;
        // The flag must be a real boolean; 1 does not pass for true.
        flag.insert(QStringLiteral("usesSpaces"), 1);
        QTest::newRow("usesSpaces as number") << QVariant(flag) << false;
        QTest::newRow("not a dictionary") << QVariant(QStringLiteral("x")) << false;
    }
    void editorStatus()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, decodes);
        const auto status = decodeEditorStatus(value);
        QCOMPARE(status.has_value(), decodes);
        // The fields exist only when decoding succeeded, so they are read under this condition.
        // The numbers are those of the complete map, the only row that decodes.
        if (decodes) {
            QCOMPARE(status->line, 3);
            QCOMPARE(status->column, 7);
            QCOMPARE(status->lineEnding, QStringLiteral("CRLF"));
            QCOMPARE(status->usesSpaces, true);
            QCOMPARE(status->tabSize, 4);
        }
    }

    void pageInteger_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<qint64>("expected");  // -1: none
        QTest::newRow("whole") << QVariant(12) << qint64(12);
        QTest::newRow("double cut toward zero") << QVariant(12.9) << qint64(12);
        // NaN and infinity have no integer value, and casting them to an integer is undefined in
        // C++, so they must yield nothing.
        QTest::newRow("NaN") << QVariant(std::numeric_limits<double>::quiet_NaN()) << qint64(-1);
        QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity()) << qint64(-1);
        QTest::newRow("1e300") << QVariant(1e300) << qint64(-1);
        // Up to 2^53 a double holds every whole number exactly; this row checks that the limit
        // itself is still accepted.
        QTest::newRow("2^53") << QVariant(9007199254740992.0) << qint64(9007199254740992LL);
        QTest::newRow("text") << QVariant(QStringLiteral("5")) << qint64(-1);
        QTest::newRow("null") << QVariant() << qint64(-1);
    }
    void pageInteger()
    {
        QFETCH(QVariant, value);
        QFETCH(qint64, expected);
        const auto integer = QelACE::pageInteger(value);
        // With -1 standing for no value, a real -1 would look the same, so no row uses it as an
        // input.
        QCOMPARE(integer.value_or(-1), expected);
    }

    void previewContentBucket()
    {
        QelPreviewContentBucket bucket;
        bucket.content = QStringLiteral("<p>");
        QCOMPARE(bucket.toJson(), QJsonObject({{"content", "<p>"}}));
        // A missing content and a null content both read as the default bucket. Content of the
        // wrong type, the number 4 below, makes the whole record fail instead.
        QCOMPARE(QelPreviewContentBucket::fromJson(QJsonObject()), QelPreviewContentBucket());
        QCOMPARE(QelPreviewContentBucket::fromJson(QJsonObject({{"content", QJsonValue()}})), QelPreviewContentBucket());
        QVERIFY(!QelPreviewContentBucket::fromJson(QJsonObject({{"content", 4}})));
    }

    void languagePayloads()
    {
        QelACEProjectLanguageCompletionsPayload completions;
        completions.requestID = QStringLiteral("r1");
        // The two fields left as nullopt must not appear in the JSON at all, not even as null;
        // only label and kind are expected.
        completions.completions.append({QStringLiteral("print"), std::nullopt, 3, std::nullopt});
        QCOMPARE(completions.toJson(),
                 QJsonObject({{"requestID", "r1"}, {"completions", QJsonArray{QJsonObject{{"label", "print"}, {"kind", 3}}}}}));
        QelACEProjectLanguageIntelligencePayload intelligence;
        intelligence.completionWords = {QStringLiteral("numpy")};
        // Just one field is set, yet all four keys are expected. QJsonObject returns its keys
        // sorted, hence the alphabetical list.
        QCOMPARE(intelligence.toJson().keys(),
                 QStringList({"completionWords", "enabled", "interpreterPath", "pyrightReady"}));
    }

    void keyRouting_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("route");
        using R = CorvelACEKeyRoutingWebView::Route;
        // Keys, modifiers and routes travel as ints, so the table's columns need no enum types of
        // their own.
        const int ctrl = Qt::ControlModifier, meta = Qt::MetaModifier, alt = Qt::AltModifier, shift = Qt::ShiftModifier;
        QTest::newRow("Ctrl+D") << int(Qt::Key_D) << ctrl << int(R::menu);
        QTest::newRow("Ctrl+Shift+F9") << int(Qt::Key_F9) << (ctrl | shift) << int(R::menu);
        QTest::newRow("Meta+D") << int(Qt::Key_D) << meta << int(R::page);
        // The modifiers must match exactly: Ctrl+D goes to the menu, but with Shift or Alt added
        // it belongs to the page. L is different and goes to the menu with either.
        QTest::newRow("Ctrl+Shift+D") << int(Qt::Key_D) << (ctrl | shift) << int(R::page);
        QTest::newRow("Ctrl+Alt+D") << int(Qt::Key_D) << (ctrl | alt) << int(R::page);
        // The keypad flag tells where a key sits and is not a held modifier, so it must not change
        // the route.
        QTest::newRow("Ctrl+D with keypad flag") << int(Qt::Key_D) << (ctrl | int(Qt::KeypadModifier)) << int(R::menu);
        QTest::newRow("Ctrl+Alt+L") << int(Qt::Key_L) << (ctrl | alt) << int(R::menu);
        QTest::newRow("Ctrl+Shift+L") << int(Qt::Key_L) << (ctrl | shift) << int(R::menu);
        QTest::newRow("Ctrl+Alt+F") << int(Qt::Key_F) << (ctrl | alt) << int(R::menu);
        QTest::newRow("F2") << int(Qt::Key_F2) << 0 << int(R::menu);
        QTest::newRow("Shift+F2") << int(Qt::Key_F2) << shift << int(R::menu);
        QTest::newRow("Meta+F2") << int(Qt::Key_F2) << meta << int(R::page);
        // Blocked is a third outcome, apart from menu and page. It depends on both the digit and
        // the modifiers: Ctrl+Alt+4 and Ctrl+Meta+1 go to the page.
        QTest::newRow("Ctrl+Alt+1") << int(Qt::Key_1) << (ctrl | alt) << int(R::blocked);
        QTest::newRow("Ctrl+Alt+3") << int(Qt::Key_3) << (ctrl | alt) << int(R::blocked);
        QTest::newRow("Ctrl+Alt+4") << int(Qt::Key_4) << (ctrl | alt) << int(R::page);
        QTest::newRow("Ctrl+Meta+1") << int(Qt::Key_1) << (ctrl | meta) << int(R::page);
    }
    void keyRouting()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, route);
        // route() is static and depends on its arguments alone, so no web view has to be built.
        QCOMPARE(int(CorvelACEKeyRoutingWebView::route(key, Qt::KeyboardModifiers(modifiers))), route);
    }

    void themeKeys_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<QString>("key");
        QTest::newRow("obsidian") << int(CorvelAppTheme::obsidian) << "ace/theme/dracula|own";
        QTest::newRow("python blue") << int(CorvelAppTheme::pythonBlue) << "ace/theme/cobalt|own";
        QTest::newRow("warm graphite") << int(CorvelAppTheme::warmGraphite) << "ace/theme/gruvbox|own";
        // The part after the bar tells whether the theme uses the Ace theme as its own or lays
        // extra colours over it. Midnight is the overlay case, and styleText() checks the text
        // that goes with it.
        QTest::newRow("midnight") << int(CorvelAppTheme::midnight) << "ace/theme/monokai|overlay";
    }
    void themeKeys()
    {
        QFETCH(int, theme);
        QFETCH(QString, key);
        CorvelThemeManager& manager = CorvelThemeManager::shared();
        const CorvelAppTheme before = manager.selectedTheme();
        // aceThemeName takes no theme, only the flag, so the row's theme has to be selected in the
        // shared manager before the call.
        manager.selectTheme(CorvelAppTheme(theme));
        QCOMPARE(CorvelACEAppearance::aceThemeKey(CorvelACEAppearance::aceThemeName(true)), key);
        manager.selectTheme(before);
    }

    void styleText_data()
    {
        QTest::addColumn<int>("preferred");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("lineHeight");
        // A preferred size of 5 is raised to 8, and the line height goes with the raised size,
        // giving 13.
        QTest::newRow("5 becomes 8") << 5 << 8 << 13;
        QTest::newRow("13") << 13 << 13 << 21;
        QTest::newRow("14") << 14 << 14 << 23;
    }
    void styleText()
    {
        QFETCH(int, preferred);
        QFETCH(int, size);
        QFETCH(int, lineHeight);
        ZVKPrefDataModel preferences;
        preferences.fontSize = preferred;
        const QString text = CorvelACEAppearance::editorStyleText(preferences, CorvelAppTheme::obsidian);
        QVERIFY2(text.startsWith(QStringLiteral("\n.ace_editor { font-family: ")), qPrintable(text.left(80)));
        QVERIFY(text.contains(QStringLiteral("font-size: %1px !important; line-height: %2px !important; }").arg(size).arg(lineHeight)));
        const QString script = CorvelACEAppearance::editorStyleScript(preferences, CorvelAppTheme::obsidian);
        QVERIFY(script.startsWith(QStringLiteral("(() => {\nconst id = 'corvel-iteration-nine-theme';")));
        // The script passes the size to the page as well as putting it in the style text, and both
        // must use the raised size, 8 and not 5 in the first row.
        QVERIFY(script.contains(QStringLiteral("main.set_font_size('%1');").arg(size)));
        // The style text holds line breaks and may hold quotes, so it travels as base64 and is
        // decoded by atob in the page.
        QVERIFY(script.contains(QStringLiteral("style.textContent = atob('") + QelACE::toBase64(text) + u'\''));
        QVERIFY(script.endsWith(QStringLiteral("})()")));
        // The midnight overlay comes first, and only for midnight.
        const QString midnight = CorvelACEAppearance::editorStyleText(preferences, CorvelAppTheme::midnight);
        QVERIFY(midnight.startsWith(QStringLiteral("\nhtml, body, .ace_editor, .ace_scroller, .ace_content { background: #171D1F !important; }")));
        // Apart from the overlay in front, the midnight text must equal the obsidian one for the
        // same preferences, so the font rules are shared by the two themes.
        QVERIFY(midnight.endsWith(text));
    }
};

CORVEL_TEST_CLASS(TestWebEditorRecords)
#include "tst_webeditor_records.moc"
