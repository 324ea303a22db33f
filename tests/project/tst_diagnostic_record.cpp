// A diagnostic's JSON form and its display texts.
#include "CorvelTest.h"

#include "CorvelProjectDiagnostic.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

CorvelProjectDiagnostic sample(bool optionals)
{
    CorvelProjectDiagnostic d;
    d.id = u"1"_s;
    d.filePath = u"/Users/a/p/app.py"_s;
    d.line = 12;
    d.column = 5;
    d.severity = u"error"_s;
    d.message = u"Import failed"_s;
    if (optionals) {
        d.relativePath = u"pkg/app.py"_s;
        d.rule = u"reportMissingImports"_s;
    }
    return d;
}

}  // namespace

class TestDiagnosticRecord : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTripAndKeyOrder();
    void decoding_data();
    void decoding();
    void displayTexts();
    void severities_data();
    void severities();
};

void TestDiagnosticRecord::roundTripAndKeyOrder()
{
    for (bool optionals : {true, false}) {
        const CorvelProjectDiagnostic d = sample(optionals);
        const QByteArray text = d.toOrderedJson();
        const QJsonDocument document = QJsonDocument::fromJson(text);
        QVERIFY(document.isObject());
        QCOMPARE(document.object().size(), optionals ? 8 : 6);
        const auto back = CorvelProjectDiagnostic::decodeJson(document.object());
        QVERIFY(back);
        QCOMPARE(*back, d);
    }
    QCOMPARE(sample(true).toOrderedJson(),
             QByteArray(R"({"id":"1","filePath":"/Users/a/p/app.py","relativePath":"pkg/app.py","line":12,)"
                        R"("column":5,"severity":"error","message":"Import failed","rule":"reportMissingImports"})"));
    QCOMPARE(CorvelProjectDiagnostic::toOrderedJson({}), QByteArray("[]"));
    CorvelProjectDiagnostic other = sample(true);
    other.id = u"2"_s;
    QVERIFY(!(other == sample(true)));
}

void TestDiagnosticRecord::decoding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("decodes");
    const QByteArray head = R"("id":"1","filePath":"/a","severity":"warning","message":"m")";
    QTest::newRow("complete") << "{" + head + R"(,"line":1,"column":2})" << true;
    QTest::newRow("no column") << "{" + head + R"(,"line":1})" << false;
    QTest::newRow("line as string") << "{" + head + R"(,"line":"1","column":2})" << false;
    QTest::newRow("fractional line") << "{" + head + R"(,"line":1.5,"column":2})" << false;
    QTest::newRow("null rule") << "{" + head + R"(,"line":1,"column":2,"rule":null})" << true;
    QTest::newRow("number rule") << "{" + head + R"(,"line":1,"column":2,"rule":3})" << false;
    QTest::newRow("null id") << QByteArray(R"({"id":null,"filePath":"/a","severity":"w","message":"m","line":1,"column":2})") << false;
    QTest::newRow("extra key") << "{" + head + R"(,"line":1,"column":2,"extra":[1]})" << true;
}

void TestDiagnosticRecord::decoding()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, decodes);
    const auto decoded = CorvelProjectDiagnostic::decodeJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(decoded.has_value(), decodes);
}

void TestDiagnosticRecord::displayTexts()
{
    CorvelProjectDiagnostic d = sample(true);
    QCOMPARE(d.locationText(), u"pkg/app.py:12:5"_s);
    QCOMPARE(d.displayMessage(), u"Import failed (reportMissingImports)"_s);
    d.relativePath = QString();
    QCOMPARE(d.locationText(), u":12:5"_s);
    d.relativePath.reset();
    QCOMPARE(d.locationText(), u"app.py:12:5"_s);
    d.rule = QString();
    QCOMPARE(d.displayMessage(), u"Import failed"_s);
}

void TestDiagnosticRecord::severities_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<CorvelProjectDiagnosticSeverity>("shown");
    QTest::addColumn<bool>("buildsCase");
    QTest::newRow("error") << u"error"_s << CorvelProjectDiagnosticSeverity::error << true;
    QTest::newRow("Warning") << u"Warning"_s << CorvelProjectDiagnosticSeverity::warning << false;
    QTest::newRow("information") << u"information"_s << CorvelProjectDiagnosticSeverity::information << true;
    QTest::newRow("other word") << u"hint"_s << CorvelProjectDiagnosticSeverity::information << false;
    QTest::newRow("empty") << QString() << CorvelProjectDiagnosticSeverity::information << false;
}

void TestDiagnosticRecord::severities()
{
    QFETCH(QString, text);
    QFETCH(CorvelProjectDiagnosticSeverity, shown);
    QFETCH(bool, buildsCase);
    CorvelProjectDiagnostic d = sample(false);
    d.severity = text;
    QCOMPARE(d.displaySeverity(), shown);
    QCOMPARE(corvelProjectDiagnosticSeverityFromRaw(text).has_value(), buildsCase);
}

CORVEL_TEST_CLASS(TestDiagnosticRecord)

#include "tst_diagnostic_record.moc"
