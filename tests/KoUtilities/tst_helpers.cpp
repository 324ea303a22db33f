/*
 * Exercises the app-info, string, file-system, JSON and managed-configuration helpers through Qt
 * Test classes that are registered at the bottom. A test function with a _data twin runs once per
 * row of that table, while the others build their input inline. File tests work inside a
 * QTemporaryDir, which removes its contents when the test function returns. Two tables are shared
 * by the whole process, the main bundle's info dictionary and the standard user defaults. The
 * classes that change them restore them in cleanup(), which Qt Test calls after each test function
 * and each row.
 */
#include "CorvelBundle.h"
#include "CorvelTest.h"
#include "CorvelUserDefaults.h"
#include "KoFSUtility.h"
#include "KoJotForm.h"
#include "KoJsonable.h"
#include "KoMacAppInfo.h"
#include "KoMDMUtility.h"
#include "KoStringUtil.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <cmath>

namespace {

// Creates the file or empties an existing one, then writes content. A failing QVERIFY leaves only
// this helper, so the test is marked as failed but its caller still runs on.
void touch(const QString& path, const QByteArray& content = {})
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The QFile destructor flushes and closes, so the bytes are on disk when the caller goes on to
    // read the file.
    f.write(content);
}

// A small record encoded the way app records are.
struct Sample {
    QString name;
    // JSON has no NaN, so a NaN weight is how the tests below force an encoding failure.
    double weight = 0;
    QJsonObject toJson() const { return {{QStringLiteral("name"), name}, {QStringLiteral("weight"), weight}}; }
    static std::optional<Sample> fromJson(const QJsonValue& json)
    {
        if (!json.isObject() || !json[QStringLiteral("name")].isString()) {
            return std::nullopt;
        }
        return Sample{json[QStringLiteral("name")].toString(), json[QStringLiteral("weight")].toDouble()};
    }
    // Compares the doubles exactly, which suits round trips of values such as 2 and 4. A Sample
    // with a NaN weight would not even equal itself.
    bool operator==(const Sample&) const = default;
};

// Encodes to valid JSON with an array at the top, so a conversion to a dictionary has to fail
// because of the shape and not the content.
struct ArrayValue {
    QJsonArray toJson() const { return {1, 2}; }
};

}  // namespace

class TestAppInfo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Tests here replace the main dictionary, and one even leaves it empty.
    // generatedDictionaryNamesTheApplication() relies on the generated one being back.
    void cleanup() { CorvelBundle::setMainInfoDictionary(CorvelBundle::generatedInfoDictionary()); }

    void propertiesAndFallbacks_data()
    {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<QString>("appName");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("identifier");
        // With both names present the display name wins over CFBundleName.
        QTest::newRow("complete") << QVariantMap{{"CFBundleDisplayName", "Corvel Display"},
                                                  {"CFBundleName", "Corvel"},
                                                  {"CFBundleShortVersionString", "2.1"},
                                                  {"CFBundleVersion", "57"},
                                                  {"CFBundleIdentifier", "com.corvel.macOS"}}
                                  << "Corvel Display" << "2.1" << "57" << "com.corvel.macOS";
        QTest::newRow("name without display name") << QVariantMap{{"CFBundleName", "Corvel"}} << "Corvel"
                                                   << "(unknown app version)" << "(unknown build number)"
                                                   << "(unknown bundle identifier)";
        // A value of the wrong type counts as missing: display name 3 is passed over for
        // CFBundleName, and the number 57 gives the unknown build text, where the string "57" in
        // the first row is returned as it is.
        QTest::newRow("display name not text") << QVariantMap{{"CFBundleDisplayName", 3}, {"CFBundleName", "Corvel"},
                                                              {"CFBundleVersion", 57}}
                                               << "Corvel" << "(unknown app version)" << "(unknown build number)"
                                               << "(unknown bundle identifier)";
        QTest::newRow("empty") << QVariantMap{} << "(unknown app name)" << "(unknown app version)"
                               << "(unknown build number)" << "(unknown bundle identifier)";
    }
    void propertiesAndFallbacks()
    {
        QFETCH(QVariantMap, info);
        QFETCH(QString, appName);
        QFETCH(QString, version);
        QFETCH(QString, build);
        QFETCH(QString, identifier);
        // An empty map still counts as a given dictionary: the "empty" row expects the unknown
        // texts, while a default-constructed KoMacAppInfo reports the main bundle's values.
        const KoMacAppInfo appInfo{std::optional<QVariantMap>(info)};
        QCOMPARE(appInfo.appName(), appName);
        QCOMPARE(appInfo.version(), version);
        QCOMPARE(appInfo.build(), build);
        QCOMPARE(appInfo.bundleIdentifier(), identifier);
        // The developer name is the same for every row, whatever the dictionary holds.
        QCOMPARE(appInfo.developer(), QStringLiteral("Developer Name"));
        QVERIFY(appInfo.osVersion().startsWith(QStringLiteral("macOS: ")));
        // These two properties have no data column, so their fallback text is checked on the empty
        // row alone.
        if (info.isEmpty()) {
            QCOMPARE(appInfo.minimumOSVersion(), QStringLiteral("(unknown minimum OSVersion)"));
            QCOMPARE(appInfo.copyrightNotice(), QStringLiteral("(unknown copyright notice)"));
        }
    }

    void bundlePropertiesAnswerFromTheirBundle()
    {
        // The two dictionaries hold different keys, so an answer from the wrong bundle shows. Main
        // has a build but no short version, and Other has the reverse.
        CorvelBundle::setMainInfoDictionary({{"CFBundleName", "Main"}, {"CFBundleVersion", "9"}});
        const CorvelBundle other({{"CFBundleName", "Other"}, {"CFBundleShortVersionString", "3.0"}});
        QCOMPARE(KoBundleInfo::app_name(other), QStringLiteral("Main"));  // always the main bundle's name
        QCOMPARE(KoBundleInfo::releaseVersionNumber(other), QStringLiteral("3.0"));
        // Nothing is borrowed from the main bundle, although that one has build 9.
        QVERIFY(!KoBundleInfo::buildVersionNumber(other));
        QCOMPARE(KoBundleInfo::buildVersionNumber(), QStringLiteral("9"));
        CorvelBundle::setMainInfoDictionary({});
        // Without a name the result equals an empty string, unlike KoMacAppInfo, which puts
        // "(unknown app name)" in its place.
        QCOMPARE(KoBundleInfo::app_name(), QString());
    }

    void generatedDictionaryNamesTheApplication()
    {
        // Default construction reads the main bundle. The version is only checked for not being a
        // fallback text, which would start with "(", so a new version number needs no change here.
        const KoMacAppInfo appInfo;
        QCOMPARE(appInfo.appName(), QStringLiteral("Corvel"));
        QCOMPARE(appInfo.bundleIdentifier(), QStringLiteral("com.corvel.macOS"));
        QVERIFY(!appInfo.version().startsWith(u'('));
    }

    void feedbackLinkCarriesNameVersionAndBuild()
    {
        CorvelBundle::setMainInfoDictionary({{"CFBundleName", "Corvel"}, {"CFBundleShortVersionString", "2.1"}});
        const auto url = KoJotForm::feedback_url();
        QVERIFY(url);
        QCOMPARE(url->scheme(), QStringLiteral("https"));
        // The value contains spaces and may be percent-encoded in the URL, so it is fully decoded
        // before the comparison. The Mac model at its end may be absent, in which case the
        // expected text stops after the last dash and space.
        const QString value = QUrlQuery(*url).queryItemValue(QStringLiteral("appName"), QUrl::FullyDecoded);
        // No build number: the part between " (B:" and ") - " is empty.
        QCOMPARE(value, QStringLiteral("Corvel - V:2.1 (B:) - ") + KoJotForm::getMacModel().value_or(QString()));
        QVERIFY(!KoJotForm::getiOSDeviceModel().isEmpty());
    }
};

// Decoding and indexed lookup report failure through an empty result, so their negative checks
// only test with !.
class TestStringHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void base64_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("empty") << "" << "";
        // Two bytes leave the last group of four one character short, hence one "=". The three
        // bytes of the next row fill the group and need no padding.
        QTest::newRow("two chars") << "ab" << "YWI=";
        QTest::newRow("three chars") << "abc" << "YWJj";
        // Text is encoded as UTF-8 first. The slash and π are the bytes 2F CF 80, which become
        // "L8+A", so this row covers the "+" of the standard alphabet.
        QTest::newRow("url beyond ascii") << QStringLiteral("file:///Users/zoë/π") << "ZmlsZTovLy9Vc2Vycy96b8OrL8+A";
        // The characters "//?" are the bytes 2F 2F 3F and become "Ly8/", which covers the "/" of
        // the alphabet.
        QTest::newRow("gives slash and plus") << QStringLiteral("file:///?>~") << "ZmlsZTovLy8/Pn4=";
    }
    void base64()
    {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(to_base64(text), encoded);
        QCOMPARE(from_base64(encoded), text);
    }

    // Inputs that a lenient decoder would accept or skip over. Each must give no result at all,
    // not a partly decoded text.
    void strictBase64Decoding_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("white space") << "YW Jj";
        QTest::newRow("line break") << "YWJj\n";
        QTest::newRow("url-safe alphabet") << "a-_b";
        QTest::newRow("missing padding") << "YWI";
        // Well-formed Base64 for the single byte FF, which cannot occur in UTF-8, so the failure
        // comes from the text conversion after decoding.
        QTest::newRow("not utf-8") << "/w==";
    }
    void strictBase64Decoding()
    {
        QFETCH(QString, input);
        QVERIFY(!from_base64(input));
    }

    void md5AndTrim()
    {
        QCOMPARE(md5_hash(QString()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
        // The digest is 16 bytes written as 32 hex digits, whatever the input's length or
        // characters.
        QCOMPARE(md5_hash(QStringLiteral("é")).size(), 32);
        // Only the ends are stripped; the space between a and b stays.
        QCOMPARE(trim(QStringLiteral(" \t\n a b \n")), QStringLiteral("a b"));
    }

    void safeIndex()
    {
        const QStringList list{QStringLiteral("a"), QStringLiteral("b")};
        QCOMPARE(xsafe(list, 1), QStringLiteral("b"));
        // A list of two has the indexes 0 and 1, so 2 is the first one past the end. It and the
        // negative index give an empty result instead of an out-of-range access.
        QVERIFY(!xsafe(list, 2));
        QVERIFY(!xsafe(list, -1));
    }

    void localizedFallsBackToValueThenKey()
    {
        // With no translation and no default value, the key itself comes back. In the next call
        // the given value takes precedence over the key.
        QCOMPARE(ko_localized(QStringLiteral("Run")), QStringLiteral("Run"));
        QCOMPARE(ko_localized(QStringLiteral("run.title"), {}, QStringLiteral("Run")), QStringLiteral("Run"));
    }

    void directoryTest()
    {
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("f")));
        // The link points at the temporary directory itself, yet is_directory() must say no below:
        // the link is judged, not its target.
        QVERIFY(QFile::link(dir.path(), dir.filePath(QStringLiteral("link"))));
        QVERIFY(is_directory(QUrl::fromLocalFile(dir.path())));
        QVERIFY(!is_directory(QUrl::fromLocalFile(dir.filePath(QStringLiteral("f")))));
        QVERIFY(!is_directory(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing")))));
        QVERIFY(!is_directory(QUrl::fromLocalFile(dir.filePath(QStringLiteral("link")))));
        QVERIFY(!is_directory(QUrl(QStringLiteral("https://example.org/"))));
    }

    void randomColourIsOpaque()
    {
        const QColor c = ko_random_color();
        // The channels are random, so only properties true of any acceptable colour are checked.
        // The f suffix keeps both sides of QCOMPARE the same type.
        QCOMPARE(c.alphaF(), 1.0f);
        QVERIFY(c.redF() >= 0 && c.redF() <= 1);
    }
};

class TestFSUtility : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The number goes in front of the last extension and counts up from 1 until a name is free. A
    // trailing slash in the taken list asks for a folder instead of a file.
    void firstFreeName_data()
    {
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << QStringList{} << "report.txt" << "report.txt";
        QTest::newRow("taken once") << QStringList{"report.txt"} << "report.txt" << "report_1.txt";
        QTest::newRow("taken twice") << QStringList{"report.txt", "report_1.txt"} << "report.txt" << "report_2.txt";
        // The wanted name is free, so it is used unchanged although a numbered sibling exists.
        QTest::newRow("gap") << QStringList{"report_1.txt"} << "report.txt" << "report.txt";
        // Only the last extension is split off, so the number lands after ".tar".
        QTest::newRow("double extension") << QStringList{"archive.tar.gz"} << "archive.tar.gz" << "archive.tar_1.gz";
        QTest::newRow("no extension") << QStringList{"Makefile"} << "Makefile" << "Makefile_1";
        // The leading dot doesn't start an extension, so the number goes at the end.
        QTest::newRow("hidden file") << QStringList{".env"} << ".env" << ".env_1";
        QTest::newRow("folder counts") << QStringList{"report.txt", "report_1.txt/"} << "report.txt" << "report_2.txt";
    }
    void firstFreeName()
    {
        QFETCH(QStringList, taken);
        QFETCH(QString, wanted);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        for (const QString& name : taken) {
            if (name.endsWith(u'/')) {
                QVERIFY(QDir().mkpath(dir.filePath(name)));
            } else {
                touch(dir.filePath(name));
            }
        }
        const auto url = KoFSUtility::ko_unique_file_url(QUrl::fromLocalFile(dir.filePath(wanted)));
        QVERIFY(url);
        // Comparing whole paths also checks that the result stays in the same folder.
        QCOMPARE(url->toLocalFile(), dir.filePath(expected));
    }

    void duplicateCopiesNextToTheOriginal()
    {
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("main.py")), "print(1)\n");
        // The original occupies main.py, so the copy gets the first free number, as in the naming
        // table above.
        const auto copy = KoFSUtility::ko_duplicate(QUrl::fromLocalFile(dir.filePath(QStringLiteral("main.py"))));
        QVERIFY(copy);
        QCOMPARE(copy->fileName(), QStringLiteral("main_1.py"));
        QFile f(copy->toLocalFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("print(1)\n"));

        // A missing URL comes back as an error with a description, and so can be told from a copy
        // that failed.
        const auto none = KoFSUtility::ko_duplicate(std::nullopt);
        QVERIFY(!none);
        QVERIFY(none.error().description().contains(QStringLiteral("missing url")));
        QVERIFY(!KoFSUtility::ko_duplicate(QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.py")))));
    }

    // The steps build on each other: a.txt has to survive both refused renames, because the third
    // one moves it to c.txt, which is then deleted.
    void deleteAndRename()
    {
        QTemporaryDir dir;
        // Deleting a file that doesn't exist counts as success.
        QVERIFY(KoFSUtility::ko_delete_file_url(QUrl::fromLocalFile(dir.filePath(QStringLiteral("nothing")))));
        touch(dir.filePath(QStringLiteral("a.txt")));
        touch(dir.filePath(QStringLiteral("b.txt")));
        // The target name is taken, so the rename is refused.
        QVERIFY(!KoFSUtility::ko_rename_file_url(QUrl::fromLocalFile(dir.filePath(QStringLiteral("a.txt"))), QStringLiteral("b.txt")));
        // A name may not lead out of the folder.
        QVERIFY(!KoFSUtility::ko_rename_file_url(QUrl::fromLocalFile(dir.filePath(QStringLiteral("a.txt"))), QStringLiteral("../a.txt")));
        QVERIFY(KoFSUtility::ko_rename_file_url(QUrl::fromLocalFile(dir.filePath(QStringLiteral("a.txt"))), QStringLiteral("c.txt")));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("c.txt"))));
        QVERIFY(KoFSUtility::ko_delete_file_url(QUrl::fromLocalFile(dir.filePath(QStringLiteral("c.txt")))));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("c.txt"))));
    }
};

class TestJsonable : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textForms()
    {
        const Sample sample{QStringLiteral("a/b"), 1.5};
        // QJsonObject keeps its keys sorted, so name comes before weight and the text can be
        // compared literally. The slash must stay unescaped.
        QCOMPARE(KoJsonable::to_json(sample).value(), QStringLiteral("{\"name\":\"a/b\",\"weight\":1.5}"));
        QVERIFY(KoJsonable::to_json_pretty(sample).value().contains(u'\n'));
        QCOMPARE(KoJsonable::description(sample), KoJsonable::to_json_pretty(sample).value());
        QCOMPARE(KoJsonable::to_json_dict(sample).value().value(QStringLiteral("weight")).toDouble(), 1.5);
    }

    void encodingFailuresAndNonObjects()
    {
        const Sample broken{QStringLiteral("x"), std::nan("")};
        QVERIFY(!KoJsonable::to_json_data(broken));
        // description() has no error to return, so a value that can't be encoded gives this fixed
        // text.
        QCOMPARE(KoJsonable::description(broken), QStringLiteral("not convertible"));
        const auto dict = KoJsonable::to_json_dict(ArrayValue{});
        QVERIFY(!dict);
        QCOMPARE(dict.error(), toCorvelError(kojsonable_error::json_serialize));
    }

    void fileRoundTripAndMissingUrls()
    {
        QTemporaryDir dir;
        const QUrl url = QUrl::fromLocalFile(dir.filePath(QStringLiteral("s.json")));
        const Sample sample{QStringLiteral("n"), 2};
        QCOMPARE(KoJsonable::to_json_url(sample, std::nullopt).error(), toCorvelError(kojsonable_error::url_missing));
        QCOMPARE(KoJsonable::to_json_url_pretty(sample, std::nullopt).error(), toCorvelError(kojsonable_error::url_missing));
        QVERIFY(KoJsonable::to_json_url_pretty(sample, url));
        QCOMPARE(KoJsonableUtility::from_json_url<Sample>(url).value(), sample);
        // The compact text is shorter than the pretty one already in the file, so any leftover
        // tail would make the next read fail.
        QVERIFY(KoJsonable::to_json_url(Sample{QStringLiteral("m"), 3}, url));  // replaces
        QCOMPARE(KoJsonableUtility::from_json_url<Sample>(url).value().name, QStringLiteral("m"));

        const auto missing = KoJsonableUtility::from_json_url<Sample>(QUrl::fromLocalFile(dir.filePath(QStringLiteral("none.json"))));
        // A URL whose file doesn't exist gives the same error as no URL at all.
        QCOMPARE(missing.error(), toCorvelError(kojsonable_error::url_missing));
        QCOMPARE(KoJsonableUtility::from_json_url<Sample>(std::nullopt).error(), toCorvelError(kojsonable_error::url_missing));
        // Valid JSON with a number as name, which Sample::fromJson() refuses. The error must
        // differ from url_missing, so that bad content isn't taken for an absent file.
        touch(dir.filePath(QStringLiteral("bad.json")), "{\"name\": 3}");
        const auto bad = KoJsonableUtility::from_json_url<Sample>(QUrl::fromLocalFile(dir.filePath(QStringLiteral("bad.json"))));
        QVERIFY(!bad);
        QVERIFY(bad.error() != toCorvelError(kojsonable_error::url_missing));
    }

    void cloneGoesThroughJson()
    {
        // The extra parentheses are needed because the preprocessor would split QCOMPARE's
        // arguments at the comma inside the braces.
        QCOMPARE(KoClonableUtility::clone(Sample{QStringLiteral("c"), 4}), (Sample{QStringLiteral("c"), 4}));
        // NaN has no JSON form, so the clone fails instead of returning an altered copy.
        QVERIFY(!KoClonableUtility::clone(Sample{QStringLiteral("c"), std::nan("")}));
    }
};

class TestManagedConfiguration : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs even when a check fails midway, so a leftover configuration can't break the "not
    // managed" checks that open the test.
    void cleanup() { CorvelUserDefaults::standard().remove(KoMDMUtility::kManagedConfigurationKey); }

    void managedWhenServerUrlIsPresent()
    {
        QVERIFY(!KoMDMUtility::isMDMManaged());
        QVERIFY(!KoMDMUtility::getValue(QStringLiteral("serverURL")));
        // The presence of serverURL decides, not its content, so an empty text is enough. The
        // number under team shows that getValue() returns text values only and doesn't convert.
        CorvelUserDefaults::standard().setValue(KoMDMUtility::kManagedConfigurationKey,
                                                QVariantMap{{"serverURL", ""}, {"team", 5}, {"org", "Vantu"}});
        QVERIFY(KoMDMUtility::isMDMManaged());
        QCOMPARE(KoMDMUtility::getValue(QStringLiteral("org")), QStringLiteral("Vantu"));
        QVERIFY(!KoMDMUtility::getValue(QStringLiteral("team")));
        // Replaces the whole map, so serverURL is gone and org alone doesn't make the device
        // managed.
        CorvelUserDefaults::standard().setValue(KoMDMUtility::kManagedConfigurationKey, QVariantMap{{"org", "Vantu"}});
        QVERIFY(!KoMDMUtility::isMDMManaged());
    }
};

CORVEL_TEST_CLASS(TestAppInfo)
CORVEL_TEST_CLASS(TestStringHelpers)
CORVEL_TEST_CLASS(TestFSUtility)
CORVEL_TEST_CLASS(TestJsonable)
CORVEL_TEST_CLASS(TestManagedConfiguration)

#include "tst_helpers.moc"
