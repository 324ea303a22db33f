// The free file name next to a taken one, and the application's JSON protocol.
#include "CorvelTest.h"

#include "Jsonable.h"
#include "QelFSUtility.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// Values whose encoding fails, and one that encodes.
struct FailingValue {
    // The failure travels in the returned expected, so the test can check that this same error
    // reaches the caller of to_json_pretty.
    tl::expected<QJsonValue, CorvelError> encodeJson() const
    {
        return tl::unexpected(KoJson::encodingError());
    }
};

// toJson returns a plain QJsonValue and has no way to report an error. JSON has no form for NaN,
// so the failure has to be noticed from the value itself.
struct NotANumber {
    QJsonValue toJson() const { return std::numeric_limits<double>::quiet_NaN(); }
};

struct Record {
    QString name;
    int count = 0;
    QJsonValue toJson() const
    {
        // QJsonObject keeps its keys sorted, so "count" is written before "name" although it is
        // inserted second. prettyJsonOfARecord relies on that order.
        return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("count"), count}};
    }
};

}  // namespace

class TestFileNames : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void uniqueFileURL_data();
    void uniqueFileURL();
    void uniqueFileURLDoesNotCreateTheItem();
    void descriptionFallsBackWhenEncodingFails();
    void prettyJsonOfARecord();
};

// The expected name is the wanted one when it is free, otherwise the one with the lowest free
// number, counted from 1.
void TestFileNames::uniqueFileURL_data()
{
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QStringList>("taken");  // a name ending in "/" is a folder
    QTest::addColumn<QString>("expected");

    QTest::newRow("nothing there") << "report.txt" << QStringList{} << "report.txt";
    QTest::newRow("taken once") << "report.txt" << QStringList{"report.txt"} << "report_1.txt";
    QTest::newRow("taken twice") << "report.txt" << QStringList{"report.txt", "report_1.txt"} << "report_2.txt";
    QTest::newRow("only a numbered one taken") << "report.txt" << QStringList{"report_1.txt"} << "report.txt";
    // report_2.txt is taken but report_1.txt is not, so the answer is the first gap and not one
    // above the highest number.
    QTest::newRow("a gap is filled")
        << "report.txt" << QStringList{"report.txt", "report_2.txt"} << "report_1.txt";
    QTest::newRow("folder counts as taken")
        << "report.txt" << QStringList{"report.txt", "report_1.txt/"} << "report_2.txt";
    // The number goes before the last dot only: "archive.tar" + "_1" + ".gz".
    QTest::newRow("only the last extension moves")
        << "archive.tar.gz" << QStringList{"archive.tar.gz"} << "archive.tar_1.gz";
    QTest::newRow("no extension") << "Makefile" << QStringList{"Makefile"} << "Makefile_1";
    QTest::newRow("folder without extension") << "docs" << QStringList{"docs/", "docs_1/"} << "docs_2";
    // This row needs a file system that tells upper from lower case; elsewhere both names would
    // mean the same item.
    QTest::newRow("names are case-sensitive") << "Report.txt" << QStringList{"report.txt"} << "Report.txt";
    QTest::newRow("past nine") << "a.py"
                               << QStringList{"a.py", "a_1.py", "a_2.py", "a_3.py", "a_4.py", "a_5.py",
                                              "a_6.py", "a_7.py", "a_8.py", "a_9.py"}
                               << "a_10.py";
    QTest::newRow("spaces kept") << "my notes.md" << QStringList{"my notes.md"} << "my notes_1.md";
    QTest::newRow("free name ending in a dot is kept") << "draft." << QStringList{} << "draft.";
    // Nothing follows the dot, so it does not start an extension and the number goes after it:
    // "draft._1", not "draft_1.".
    QTest::newRow("taken name ending in a dot") << "draft." << QStringList{"draft."} << "draft._1";
    // A leading dot belongs to the name, so the result is ".env_1" and not "_1.env". In the next
    // row the second dot does start an extension.
    QTest::newRow("dot file") << ".env" << QStringList{".env"} << ".env_1";
    QTest::newRow("dot file with an extension") << ".config.json" << QStringList{".config.json"} << ".config_1.json";
}

void TestFileNames::uniqueFileURL()
{
    QFETCH(QString, wanted);
    QFETCH(QStringList, taken);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString& name : taken) {
        const QString path = dir.path() + u'/' + name;
        if (name.endsWith(u'/')) {
            QVERIFY(QDir().mkpath(path));
        } else {
            // Opening for writing is enough to create an empty file, and the QFile closes it at
            // the end of the block.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }

    const QUrl result = QelFSUtility::uniqueFileURL(QUrl::fromLocalFile(dir.path() + u'/' + wanted));
    // Both sides are built as URLs from local paths, so names with spaces are encoded alike.
    QCOMPARE(result, QUrl::fromLocalFile(dir.path() + u'/' + expected));
}

// Asks twice for the same taken name. Had the first call created main_1.py, the second would
// answer main_2.py and the comparison would fail.
void TestFileNames::uniqueFileURLDoesNotCreateTheItem()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile taken(dir.filePath(QStringLiteral("main.py")));
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.close();

    const QUrl first = QelFSUtility::uniqueFileURL(QUrl::fromLocalFile(dir.filePath(QStringLiteral("main.py"))));
    const QUrl second = QelFSUtility::uniqueFileURL(QUrl::fromLocalFile(dir.filePath(QStringLiteral("main.py"))));
    QCOMPARE(first, second);
    QVERIFY(!QFileInfo::exists(first.toLocalFile()));
    // The listing also catches an item left under some other name, except hidden ones, which this
    // filter leaves out.
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"main.py"});
}

void TestFileNames::descriptionFallsBackWhenEncodingFails()
{
    QVERIFY(!Jsonable::to_json_pretty(FailingValue{}).has_value());
    QCOMPARE(Jsonable::to_json_pretty(FailingValue{}).error(), KoJson::encodingError());
    // description returns plain text and cannot pass an error on, so a failed encoding becomes
    // this fixed wording.
    QCOMPARE(Jsonable::description(FailingValue{}), QStringLiteral("not convertible"));

    QVERIFY(!Jsonable::to_json_pretty(NotANumber{}).has_value());
    QCOMPARE(Jsonable::description(NotANumber{}), QStringLiteral("not convertible"));
}

void TestFileNames::prettyJsonOfARecord()
{
    const Record record{QString::fromUtf8("Grüße"), 3};
    const QString pretty = Jsonable::description(record);
    // Pins the exact layout: four spaces of indent, sorted keys, non-ASCII letters written as they
    // are and no line break after the closing brace.
    QCOMPARE(pretty, QString::fromUtf8("{\n    \"count\": 3,\n    \"name\": \"Grüße\"\n}"));
    QCOMPARE(*Jsonable::to_json_pretty(record), pretty);
}

CORVEL_TEST_CLASS(TestFileNames)
#include "tst_file_names.moc"
