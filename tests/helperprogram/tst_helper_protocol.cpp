// The protocol words as the real helper reads them: every route of the
// shared table is the helper's, with its method, and every Git and container
// operation the client can send is one the helper acts on.
#include "CorvelHelperGitRecords.h"
#include "CorvelHelperProtocol.h"
#include "CorvelTest.h"
#include "HelperProgramFixture.h"

#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(CorvelHelperRoute)

namespace {

const QString kUnknownGitOperation = QStringLiteral("Corvel Helper does not know the Git operation");

}  // namespace

class TestHelperProtocolWords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        m_helper = std::make_unique<HelperProgram>(QStringLiteral("protocol"));
        QVERIFY2(m_helper->start(), qPrintable(m_helper->log()));
        m_client = std::make_unique<HelperClient>(m_helper->socketPath());
        QVERIFY(m_client->isConnected());
    }
    void cleanupTestCase()
    {
        m_client.reset();
        m_helper.reset();
    }

    // A method no route takes reaches no service: the helper names the
    // route's own method, so a path or method the helper spells otherwise
    // answers 404 or names another method.
    void everyRouteIsTheHelpers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("method");
        for (const CorvelHelperRoute route : CorvelHelperProtocol::allRoutes()) {
            const QString path = CorvelHelperProtocol::path(route);
            QTest::newRow(qPrintable(path)) << path << CorvelHelperProtocol::method(route);
        }
        QTest::newRow("a path of no route") << QStringLiteral("v1/git/commands") << QString();
    }
    void everyRouteIsTheHelpers()
    {
        QFETCH(QString, path);
        QFETCH(QString, method);
        const HelperReply reply = m_client->call(QStringLiteral("PATCH"), u'/' + path);
        const QString failure = reply.body.value(QStringLiteral("stderr")).toString();
        if (method.isEmpty()) {
            QCOMPARE(reply.status, 404);
            QCOMPARE(failure, QStringLiteral("No such request: ") + path);
            return;
        }
        QCOMPARE(reply.status, 405);
        QCOMPARE(failure, QStringLiteral("%1 takes %2, not PATCH.").arg(path, method));
    }

    // Each operation as the client writes it, in an empty repository of its
    // own: the helper acts on it (and Git or the helper's own checks answer),
    // never answering that it does not know it.
    void everyGitOperationIsKnown_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("failure");
        for (const CorvelHelperProtocol::GitOperation operation : CorvelHelperProtocol::allGitOperations()) {
            const QString word = CorvelHelperProtocol::word(operation);
            QTest::newRow(qPrintable(word)) << word << 200 << QString();
        }
        QTest::newRow("a word of no operation")
            << QStringLiteral("rebase") << 200 << (kUnknownGitOperation + QStringLiteral(" \"rebase\"."));
        QTest::newRow("a word in other case") << QStringLiteral("Status") << 200
                                              << (kUnknownGitOperation + QStringLiteral(" \"Status\"."));
        QTest::newRow("no operation") << QString() << 400
                                      << QStringLiteral("The Git request is not of the expected form.");
    }
    void everyGitOperationIsKnown()
    {
        QFETCH(QString, word);
        QFETCH(int, status);
        QFETCH(QString, failure);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QProcess git;
        git.start(QStringLiteral("git"), {QStringLiteral("init"), QStringLiteral("-q"), folder.path()});
        QVERIFY(git.waitForFinished(30000));
        QCOMPARE(git.exitCode(), 0);
        CorvelHelperRecords::GitCommandRequest request;
        request.projectPath = folder.path();
        request.operation = CorvelHelperProtocol::gitOperation(word);
        request.requestID = QStringLiteral("protocol-") + word;
        QJsonObject body = request.toJson();
        if (!word.isEmpty() && !request.operation) {
            body.insert(QStringLiteral("operation"), word);
        }
        QCOMPARE(body.value(QStringLiteral("operation")).toString(), word);
        const HelperReply reply = m_client->post(QStringLiteral("/v1/git/command"), body, 30000);
        QCOMPARE(reply.status, qint64(status));
        const QString text = QString::fromUtf8(QJsonDocument(reply.body).toJson(QJsonDocument::Compact));
        if (failure.isEmpty()) {
            QVERIFY2(!text.contains(kUnknownGitOperation), qPrintable(text));
        } else {
            QCOMPARE(reply.body.value(QStringLiteral("stderr")).toString(), failure);
        }
    }

private:
    std::unique_ptr<HelperProgram> m_helper;
    std::unique_ptr<HelperClient> m_client;
};

CORVEL_TEST_CLASS(TestHelperProtocolWords)
#include "tst_helper_protocol.moc"
