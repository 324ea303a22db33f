// The preference record: its strict decoding, the first launch, the write
// back of a partial document, the one-time font migration, and the copy an
// unreadable document leaves behind.
#include "CorvelTest.h"

#include "PreferenceTestSupport.h"

#include "CorvelEditorFonts.h"
#include "CorvelLogCapture.h"
#include "CorvelNotificationCenter.h"
#include "CorvelUserDefaults.h"
#include "ZVKPreferenceWrapper.h"

#include <QFontDatabase>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

QJsonObject storedObject(const CorvelUserDefaults& defaults)
{
    return QJsonDocument::fromJson(defaults.value(ZVKPreferenceWrapper::kSettingsKey).toByteArray()).object();
}

}  // namespace

class TestPreferenceRecord : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // What one stored document decodes to: a field's value, or nothing when
    // the whole document is unreadable.
    void decoding_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<QString>("lightTheme");
        QTest::newRow("empty object") << QByteArray("{}") << true << 14 << "ace/theme/chrome";
        QTest::newRow("null keeps the default") << QByteArray(R"({"fontSize":null,"theme_pref":null})") << true << 14
                                                << "ace/theme/chrome";
        QTest::newRow("unknown key ignored") << QByteArray(R"({"fontSize":18,"someday":[1,2]})") << true << 18
                                             << "ace/theme/chrome";
        QTest::newRow("fontSize as text") << QByteArray(R"({"fontSize":"16"})") << false << 0 << "";
        QTest::newRow("fontSize not whole") << QByteArray(R"({"fontSize":14.5})") << false << 0 << "";
        QTest::newRow("fontSize beyond int") << QByteArray(R"({"fontSize":1e12})") << false << 0 << "";
        QTest::newRow("boolean as number") << QByteArray(R"({"autoSave":1})") << false << 0 << "";
        QTest::newRow("theme_pref without current")
            << QByteArray(R"({"theme_pref":{"theme_css_light":"ace/theme/dawn","theme_css_dark":"ace/theme/nord_dark"}})")
            << false << 0 << "";
        QTest::newRow("theme_pref complete")
            << QByteArray(
                   R"({"theme_pref":{"theme_css_light":"ace/theme/dawn","theme_css_dark":"ace/theme/gob","theme_css_current":""}})")
            << true << 14 << "ace/theme/dawn";
        QTest::newRow("appearancex 2") << QByteArray(R"({"appearancex":2})") << true << 14 << "ace/theme/chrome";
        QTest::newRow("appearancex 3") << QByteArray(R"({"appearancex":3})") << false << 0 << "";
        QTest::newRow("appearancex -1") << QByteArray(R"({"appearancex":-1})") << false << 0 << "";
        QTest::newRow("not JSON") << QByteArray("fontSize=16") << false << 0 << "";
        QTest::newRow("a JSON array") << QByteArray("[1]") << false << 0 << "";
    }
    void decoding()
    {
        QFETCH(QByteArray, document);
        QFETCH(bool, readable);
        QFETCH(int, fontSize);
        QFETCH(QString, lightTheme);
        const auto decoded = ZVKPrefDataModel::fromJsonData(document);
        QCOMPARE(decoded.has_value(), readable);
        if (!readable) {
            QVERIFY(!decoded.error().isEmpty());
            return;
        }
        QCOMPARE(decoded->fontSize, fontSize);
        QCOMPARE(decoded->theme_pref.theme_css_light, lightTheme);
    }

    // The written document holds all fifteen keys with JSON types and reads back the same.
    void encodingRoundTrips()
    {
        ZVKPrefDataModel record;
        record.fontSize = 21;
        record.keybinding_path = QStringLiteral("ace/keyboard/vim");
        record.appearancex = EnumManager::app_appearance::LightMode;
        record.theme_pref.theme_css_current = QStringLiteral("ace/theme/dawn");
        const QJsonObject object = QJsonDocument::fromJson(record.toJsonData()).object();
        QCOMPARE(object.size(), 15);
        QVERIFY(object.value(QStringLiteral("fontSize")).isDouble());
        QCOMPARE(object.value(QStringLiteral("appearancex")).toInt(), 2);
        QCOMPARE(object.value(QStringLiteral("theme_pref")).toObject().size(), 3);
        QVERIFY(!record.toJsonData().contains('\n'));
        const auto decoded = ZVKPrefDataModel::fromJsonData(record.toJsonData());
        QVERIFY(decoded && decoded->sameAs(record));
    }

    // Equality and identity look at the light and dark paths only.
    void themePreferenceIdentity()
    {
        TXTEditorThemePreference a;
        TXTEditorThemePreference b;
        b.theme_css_current = QStringLiteral("ace/theme/dawn");
        QCOMPARE(a, b);
        QCOMPARE(a.id(), QStringLiteral("ace/theme/chrome - ace/theme/monokai"));
        QCOMPARE(qHash(a), qHash(b));
        b.theme_css_dark = QStringLiteral("ace/theme/gob");
        QVERIFY(!(a == b));
    }

    void fontLists()
    {
        XFontManager fonts;
        QStringList names;
        for (const XFontNameObj& font : fonts.avaiable_mono_fonts())
            names.append(font.name);
        // "System" first, then only installed fixed-pitch families, the
        // desktop's own monospace font among them.
        QVERIFY(names.size() > 1);
        QCOMPARE(names.first(), QStringLiteral("System"));
        const QStringList installed = QFontDatabase::families();
        for (const QString& name : names.mid(1)) {
            QVERIFY2(installed.contains(name), qPrintable(name));
            QVERIFY2(QFontDatabase::isFixedPitch(name), qPrintable(name));
        }
        QVERIFY2(names.contains(CorvelEditorFonts::systemMonospacedFamily()), qPrintable(names.join(u',')));
        QCOMPARE(names.removeDuplicates(), 0);
        QList<int> sizes;
        for (const XFontSizeObj& size : XFontManager::font_sizes())
            sizes.append(size.size);
        QCOMPARE(sizes, (QList<int>{9, 10, 11, 12, 13, 14, 15, 21, 25}));
    }

    // A first launch stores and posts nothing but the migration flag; the
    // first change then writes every key.
    void firstLaunch()
    {
        CorvelUserDefaults defaults(QString{});
        ZVKPreferenceWrapper holder(defaults);
        SettingsChangedPosts posts;
        holder.load_pref();
        QVERIFY(!defaults.contains(ZVKPreferenceWrapper::kSettingsKey));
        QCOMPARE(defaults.boolValue(ZVKPreferenceWrapper::kTypographyMigrationKey), true);
        QCOMPARE(posts.count, 0);
        QVERIFY(holder.settings().sameAs(ZVKPrefDataModel()));

        ZVKPrefDataModel record = holder.settings();
        record.autoSave = false;
        holder.setSettings(record);
        QCOMPARE(storedObject(defaults).size(), 15);
        QCOMPARE(storedObject(defaults).value(QStringLiteral("autoSave")).toBool(true), false);
        QCOMPARE(posts.count, 1);
    }

    // A document of one key loads with the defaults elsewhere and is written
    // back at once, complete, with one announcement; the holder's observers
    // hear of it before the store changes.
    void partialDocumentIsRewritten()
    {
        CorvelUserDefaults defaults(QString{});
        defaults.setValue(ZVKPreferenceWrapper::kSettingsKey, QByteArray(R"({"fontSize":16})"));
        ZVKPreferenceWrapper holder(defaults);
        SettingsChangedPosts posts;
        QByteArray storedWhenTold;
        connect(&holder, &ZVKPreferenceWrapper::settingsChanged, this,
                [&] { storedWhenTold = defaults.value(ZVKPreferenceWrapper::kSettingsKey).toByteArray(); });
        holder.load_pref();
        QCOMPARE(holder.settings().fontSize, 16);
        QCOMPARE(holder.settings().fontFamily, QStringLiteral("System"));
        const QJsonObject stored = storedObject(defaults);
        QCOMPARE(stored.size(), 15);
        QCOMPARE(stored.value(QStringLiteral("fontSize")).toInt(), 16);
        QCOMPARE(stored.value(QStringLiteral("soft_wrapx")).toBool(false), true);
        QCOMPARE(posts.count, 1);
        QCOMPARE(storedWhenTold, QByteArray(R"({"fontSize":16})"));
    }

    // A macOS font an earlier default stored, and that is not installed,
    // reads as "System" (the desktop's monospace font), spelled exactly,
    // flag or not; an installed family or another name stays.
    void fontMigration_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("flagSet");
        QTest::addColumn<QString>("loaded");
        QTest::newRow("Menlo") << "Menlo" << false << "System";
        QTest::newRow("AndaleMono") << "AndaleMono" << false << "System";
        QTest::newRow("Monaco, flag set") << "Monaco" << true << "System";
        QTest::newRow("SF Mono") << "SF Mono" << false << "System";
        QTest::newRow("menlo") << "menlo" << false << "menlo";
        QTest::newRow("trailing blank") << "Menlo " << false << "Menlo ";
        QTest::newRow("a font not installed") << "Fira Code" << false << "Fira Code";
        const QString installed = CorvelEditorFonts::systemMonospacedFamily();
        QTest::newRow("an installed font") << installed << false << installed;
    }
    void fontMigration()
    {
        QFETCH(QString, stored);
        QFETCH(bool, flagSet);
        QFETCH(QString, loaded);
        CorvelUserDefaults defaults(QString{});
        if (flagSet)
            defaults.setValue(ZVKPreferenceWrapper::kTypographyMigrationKey, true);
        ZVKPrefDataModel record;
        record.fontFamily = stored;
        defaults.setValue(ZVKPreferenceWrapper::kSettingsKey, record.toJsonData());
        ZVKPreferenceWrapper holder(defaults);
        holder.load_pref();
        QCOMPARE(holder.settings().fontFamily, loaded);
        QCOMPARE(storedObject(defaults).value(QStringLiteral("fontFamily")).toString(), loaded);
        QCOMPARE(defaults.boolValue(ZVKPreferenceWrapper::kTypographyMigrationKey), true);
    }

    // An unreadable document: one error logged, its bytes kept under
    // "settings1.unreadable" and in a file of their own beside the defaults,
    // and every preference that still reads is kept (a value of another type
    // takes its default) and stored again, complete.
    void unreadableDocumentIsKept()
    {
        QTemporaryDir dir;
        CorvelUserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        const QByteArray unreadable(R"({"fontSize":"16","autoSave":false,"fontFamily":"Menlo2")");
        defaults.setValue(ZVKPreferenceWrapper::kSettingsKey, unreadable);
        ZVKPreferenceWrapper holder(defaults);
        SettingsChangedPosts posts;
        CorvelLogCapture log;
        holder.load_pref();
        ZVKPrefDataModel expected;
        expected.autoSave = false;
        expected.fontFamily = QStringLiteral("Menlo2");
        QVERIFY(holder.settings().sameAs(expected));
        QCOMPARE(posts.count, 1);
        QCOMPARE(storedObject(defaults).size(), 15);
        QCOMPARE(storedObject(defaults).value(QStringLiteral("autoSave")).toBool(), false);
        QCOMPARE(defaults.value(ZVKPreferenceWrapper::kUnreadableKey).toByteArray(), unreadable);
        const QStringList errors = log.messages(kolog_level::error);
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().startsWith(QStringLiteral("load_pref ")));
        const QStringList copies = QDir(dir.path()).entryList({QStringLiteral("settings1.corrupt-*.json")}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QFile copy(dir.filePath(copies.first()));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), unreadable);
    }
};

CORVEL_TEST_CLASS(TestPreferenceRecord)

#include "tst_preference_record.moc"
