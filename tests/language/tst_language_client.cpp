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
        QVERIFY(!bytes.contains('\n'));
        const QJsonObject object = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(object.value(QStringLiteral("feature")).toString(), feature);
        QCOMPARE(object.contains(QStringLiteral("newName")), withName);
        QVERIFY(object.value(QStringLiteral("extraPaths")).isArray());
        QCOMPARE(object.value(QStringLiteral("line")).toInt(-1), 0);
    }
};

CORVEL_TEST_CLASS(TestLanguageClientRequest)
#include "tst_language_client.moc"
