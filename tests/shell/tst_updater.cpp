// The update check: its feed, its versions, and when it may run.
#include "CorvelTest.h"

#include "CorvelBundle.h"
#include "CorvelUpdaterController.h"

#include <QSignalSpy>
#include <QTest>

// The feed is read from the main info dictionary, which is shared by the whole process. A test
// sets that first and then makes its own controller.
class TestUpdaterController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs after every test function and every data row, so a feed set by one row cannot reach the
    // next.
    void cleanup() { CorvelBundle::setMainInfoDictionary(CorvelBundle::generatedInfoDictionary()); }

    void withoutAFeedNoCheckIsOffered()
    {
        CorvelUpdaterController controller;
        QVERIFY(!controller.feedURL());
        QCoreApplication::processEvents();
        QVERIFY(!controller.canCheckForUpdates());
        QSignalSpy finished(&controller, &CorvelUpdaterController::checkFinished);
        controller.checkForUpdates();
        // A turn of the event loop lets a queued signal arrive; without it the spy would be empty
        // even if a check had finished.
        QCoreApplication::processEvents();
        QVERIFY(finished.isEmpty());
    }

    void aFeedEnablesTheCheckOnTheNextTurn_data()
    {
        QTest::addColumn<QString>("feed");
        QTest::addColumn<bool>("offered");
        QTest::newRow("https") << "https://updates.example.org/corvel.json" << true;
        QTest::newRow("http refused") << "http://updates.example.org/corvel.json" << false;
        QTest::newRow("file refused") << "file:///tmp/feed.json" << false;
        // A word without a scheme parses as a relative URL, so it must be refused for lacking
        // https.
        QTest::newRow("not a URL") << "updates" << false;
    }
    void aFeedEnablesTheCheckOnTheNextTurn()
    {
        QFETCH(QString, feed);
        QFETCH(bool, offered);
        QVariantMap info = CorvelBundle::generatedInfoDictionary();
        info.insert(CorvelUpdaterController::feedKey, feed);
        CorvelBundle::setMainInfoDictionary(info);
        CorvelUpdaterController controller;
        // The spy is in place before the event loop turns, so it sees the change that comes with
        // the next turn.
        QSignalSpy changes(&controller, &CorvelUpdaterController::canCheckForUpdatesChanged);
        QVERIFY(!controller.canCheckForUpdates());
        QCoreApplication::processEvents();
        QCOMPARE(controller.canCheckForUpdates(), offered);
        // A refused feed leaves the value at false, and a value that does not change must not be
        // signalled.
        QCOMPARE(changes.size(), offered ? 1 : 0);
    }

    void feeds_data()
    {
        QTest::addColumn<QByteArray>("feed");
        QTest::addColumn<QString>("version");
        QTest::newRow("release") << QByteArray("{\"version\":\"1.2.0\",\"releasePage\":\"https://example.org/r/1.2\"}") << "1.2.0";
        // The version alone is not enough: a release page without https makes parseFeed refuse the
        // whole feed.
        QTest::newRow("http page refused") << QByteArray("{\"version\":\"1.2.0\",\"releasePage\":\"http://example.org/r\"}") << "";
        QTest::newRow("no version") << QByteArray("{\"releasePage\":\"https://example.org/r\"}") << "";
        QTest::newRow("not an object") << QByteArray("[1]") << "";
    }
    void feeds()
    {
        QFETCH(QByteArray, feed);
        QFETCH(QString, version);
        const auto release = CorvelUpdaterController::parseFeed(feed);
        // An empty expected version stands for a refused feed, as a missing release is turned into
        // an empty string here.
        QCOMPARE(release ? release->version : QString(), version);
    }

    void versions_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("newer");
        QTest::newRow("minor") << "0.2.0" << "0.1.0" << true;
        QTest::newRow("same") << "0.1.0" << "0.1.0" << false;
        QTest::newRow("older") << "0.0.9" << "0.1.0" << false;
        // Compared as text, "0.10.0" sorts before "0.9.0" because 1 comes before 9; compared part
        // by part as numbers, 10 is greater than 9.
        QTest::newRow("numeric, not text") << "0.10.0" << "0.9.0" << true;
    }
    void versions()
    {
        QFETCH(QString, candidate);
        QFETCH(QString, current);
        QFETCH(bool, newer);
        QCOMPARE(CorvelUpdaterController::isNewer(candidate, current), newer);
    }
};

CORVEL_TEST_CLASS(TestUpdaterController)
#include "tst_updater.moc"
