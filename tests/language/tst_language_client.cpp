/*
 * Checks the JSON text a language server request encodes itself into, without starting a process.
 * One test parses the bytes back and looks at single keys; the other compares them byte for byte
 * with what Qt's JSON classes write for the same values. Both are table driven: the function
 * ending in _data fills the rows, and the test of the same name runs once for each, fetching its
 * columns by name.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "CorvelBundledLanguageServerClient.h"
#include "CorvelTest.h"

class TestLanguageClientRequest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void encodesNewNameOnlyWhenGiven_data()
    {
        QTest::addColumn<QString>("feature");
        QTest::addColumn<bool>("withName");
        QTest::newRow("diagnostics") << QStringLiteral("diagnostics") << false;
        QTest::newRow("completion") << QStringLiteral("completion") << false;
        QTest::newRow("rename") << QStringLiteral("rename") << true;
    }

    void encodesNewNameOnlyWhenGiven()
    {
        QFETCH(QString, feature);
        QFETCH(bool, withName);
        CorvelBundledLanguageServerClient::Request request;
        request.projectPath = QStringLiteral("/p");
        request.filePath = QStringLiteral("/p/a.py");
        request.feature = feature;
        if (withName)
            request.newName = QStringLiteral("renamed");
        const QByteArray bytes = request.encoded();
        // A request travels to the warm server as one line, so a raw line feed inside it would cut
        // it in two.
        QVERIFY(!bytes.contains('\n'));
        const QJsonObject object = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(object.value(QStringLiteral("feature")).toString(), feature);
        QCOMPARE(object.contains(QStringLiteral("newName")), withName);
        QVERIFY(object.value(QStringLiteral("extraPaths")).isArray());
        // The line was never set, so this is its default. toInt(-1) tells a written 0 from a
        // missing key, which would give -1.
        QCOMPARE(object.value(QStringLiteral("line")).toInt(-1), 0);
    }

    void encodesAsTheJsonClassesWould_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QStringList>("extraPaths");
        QTest::addColumn<bool>("withName");
        // A null QString is still a JSON string, so the expected text holds "" for the content and
        // [] for the paths.
        QTest::newRow("empty") << QString() << QStringList() << false;
        QTest::newRow("code") << QStringLiteral("import os\n\ndef f(a, b):\n    return a\n") << QStringList{QStringLiteral("/p/src")}
                              << false;
        QTest::newRow("quotes, backslashes, tabs, CR LF and controls")
            << QStringLiteral("s = \"a\\b\"\t# x\r\ny = '\x01\x1f\x7f'\b\f") << QStringList{QStringLiteral("/a \"b\""), QStringLiteral("c\\d")}
            << true;
        QTest::newRow("beyond ASCII") << QStringLiteral("name = \"caf\u00e9 \u2014 \U0001F600\"\n") << QStringList{QStringLiteral("/d\u00e9j\u00e0")}
                                      << true;
        QTest::newRow("a lone surrogate") << (QStringLiteral("x = '") + QChar(0xD83D) + QStringLiteral("'\n")) << QStringList()
                                          << false;
    }

    void encodesAsTheJsonClassesWould()
    {
        QFETCH(QString, content);
        QFETCH(QStringList, extraPaths);
        QFETCH(bool, withName);
        CorvelBundledLanguageServerClient::Request request;
        request.projectPath = QStringLiteral("/home/u/My \"Project\"");
        request.filePath = request.projectPath + QStringLiteral("/main.py");
        request.content = content;
        request.line = 12;
        request.column = -1;
        request.feature = QStringLiteral("definition");
        request.serverPath = QStringLiteral("/opt/tool/server.js");
        request.extraPaths = extraPaths;
        if (withName) {
            request.newName = QStringLiteral("n\u00e9w");
        }
        // The order of this list doesn't matter: QJsonObject sorts its keys, so encoded() has to
        // write them sorted too, from "column" to "serverPath", with "newName" between "line" and
        // "projectPath".
        QJsonObject object{{QStringLiteral("projectPath"), request.projectPath},
                           {QStringLiteral("filePath"), request.filePath},
                           {QStringLiteral("content"), request.content},
                           {QStringLiteral("line"), request.line},
                           {QStringLiteral("column"), request.column},
                           {QStringLiteral("feature"), request.feature},
                           {QStringLiteral("serverPath"), request.serverPath},
                           {QStringLiteral("extraPaths"), QJsonArray::fromStringList(request.extraPaths)}};
        if (request.newName) {
            object.insert(QStringLiteral("newName"), *request.newName);
        }
        QCOMPARE(request.encoded(), QJsonDocument(object).toJson(QJsonDocument::Compact));
    }
};

CORVEL_TEST_CLASS(TestLanguageClientRequest)
#include "tst_language_client.moc"
