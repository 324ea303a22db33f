// Request bodies whose fields are of the right type but mean nothing sound:
// the real helper answers each with its reason and does nothing (no .venv at
// the root of the file system or in the home folder, no terminal of a
// negative size, no run labelled with a path).
#include "CorvelTest.h"
#include "HelperProgramFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The user-facing answer of a failed request.
QString failureOf(const HelperReply& reply)
{
    return reply.body.value(QStringLiteral("stderr")).toString();
}

}  // namespace

class TestHelperRequests : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        m_helper = std::make_unique<HelperProgram>(QStringLiteral("requests"));
        QVERIFY2(m_helper->start(), qPrintable(m_helper->log()));
        QVERIFY(m_project.isValid());
    }
    void cleanupTestCase() { m_helper.reset(); }

    void oddFieldsAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("failure");
        // A file the request would have made; empty: none.
        QTest::addColumn<QString>("untouched");
        const QString home = QDir::homePath();
        QTest::newRow("a .venv at the root of the file system")
            << "v1/project/ensure-venv" << QJsonObject{{QStringLiteral("projectPath"), QStringLiteral("/")}}
            << "The project folder / is the root of the file system, which is no project folder."
            << (QFileInfo::exists(QStringLiteral("/.venv")) ? QString() : QStringLiteral("/.venv"));
        QTest::newRow("a .venv in the home folder itself")
            << "v1/project/ensure-venv" << QJsonObject{{QStringLiteral("projectPath"), home + u'/'}}
            << QStringLiteral("The project folder %1/ is the home folder itself, which is no project folder.").arg(home)
            << home + QStringLiteral("/.venv");
        QTest::newRow("dependencies installed into the root")
            << "v1/project/install-dependencies" << QJsonObject{{QStringLiteral("projectPath"), QStringLiteral("/.")}}
            << "The project folder /. is the root of the file system, which is no project folder." << QString();
        QTest::newRow("a terminal of a negative size")
            << "v1/terminal/start"
            << QJsonObject{{QStringLiteral("projectPath"), m_project.path()}, {QStringLiteral("columns"), -5},
                           {QStringLiteral("rows"), 100000}}
            << "The terminal size of -5 columns and 100000 rows is out of range (1 to 1000 each)." << QString();
        QTest::newRow("a terminal without rows")
            << "v1/terminal/start"
            << QJsonObject{{QStringLiteral("projectPath"), m_project.path()}, {QStringLiteral("rows"), 0}}
            << "The terminal size of 80 columns and 0 rows is out of range (1 to 1000 each)." << QString();
        QTest::newRow("a run labelled with a path")
            << "v1/python/run"
            << QJsonObject{{QStringLiteral("code"), QStringLiteral("open('ran', 'w')")},
                           {QStringLiteral("projectPath"), m_project.path()},
                           {QStringLiteral("filename"), QStringLiteral("../../../../etc/passwd")},
                           {QStringLiteral("customInterpreterPath"), QStringLiteral("/usr/bin/python3")}}
            << "The file name \"../../../../etc/passwd\" is not the name of a file." << m_project.filePath(QStringLiteral("ran"));
        QTest::newRow("a run labelled \"..\"")
            << "v1/python/run"
            << QJsonObject{{QStringLiteral("code"), QStringLiteral("open('ran', 'w')")},
                           {QStringLiteral("projectPath"), m_project.path()}, {QStringLiteral("filename"), QStringLiteral("..")},
                           {QStringLiteral("customInterpreterPath"), QStringLiteral("/usr/bin/python3")}}
            << "The file name \"..\" is not the name of a file." << m_project.filePath(QStringLiteral("ran"));
    }
    void oddFieldsAreRefused()
    {
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(QString, failure);
        QFETCH(QString, untouched);
        HelperClient client(m_helper->socketPath());
        const HelperReply reply = client.post(path, body, 20000);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body.value(QStringLiteral("ok")).toBool(true), false);
        QCOMPARE(failureOf(reply), failure);
        if (!untouched.isEmpty()) {
            QVERIFY2(!QFileInfo::exists(untouched), qPrintable(untouched));
        }
    }

    // What the application sends is still accepted: a project folder below
    // home, a size in range, a file's name.
    void soundFieldsAreAccepted()
    {
        HelperClient client(m_helper->socketPath());
        const HelperReply run = client.post(
            QStringLiteral("v1/python/run"),
            {{QStringLiteral("code"), QStringLiteral("print('ok')")}, {QStringLiteral("projectPath"), m_project.path()},
             {QStringLiteral("filename"), QStringLiteral("main script.py")},
             {QStringLiteral("customInterpreterPath"), QStringLiteral("/usr/bin/python3")}},
            20000);
        QCOMPARE(run.body.value(QStringLiteral("stdout")).toString(), QStringLiteral("ok\n"));
        const HelperReply session = client.post(QStringLiteral("v1/terminal/start"),
                                                {{QStringLiteral("projectPath"), m_project.path()},
                                                 {QStringLiteral("columns"), 1000},
                                                 {QStringLiteral("rows"), 1}});
        QVERIFY2(session.body.value(QStringLiteral("ok")).toBool(), qPrintable(failureOf(session)));
        const QString id = session.body.value(QStringLiteral("sessionID")).toString();
        const HelperReply oversized = client.post(
            QStringLiteral("v1/terminal/resize"),
            {{QStringLiteral("sessionID"), id}, {QStringLiteral("columns"), 1001}, {QStringLiteral("rows"), 30}});
        QCOMPARE(failureOf(oversized), QStringLiteral("The terminal size of 1001 columns and 30 rows is out of range (1 to 1000 each)."));
        QCOMPARE(client.post(QStringLiteral("v1/terminal/close"), {{QStringLiteral("sessionID"), id}}).status, 200);
    }

private:
    std::unique_ptr<HelperProgram> m_helper;
    QTemporaryDir m_project;
};

CORVEL_TEST_CLASS(TestHelperRequests)
#include "tst_helper_requests.moc"
