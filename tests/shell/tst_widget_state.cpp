// The widget's "widget-state.json" and its reload.
#include "CorvelTest.h"

#include "ShellTestSupport.h"

#include "CorvelFileWriter.h"
#include "CorvelNotificationCenter.h"
#include "CorvelUnifiedLog.h"
#include "CorvelUserDefaults.h"
#include "CorvelWidgetCloudState.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

QString lastWidgetLog()
{
    // The log is shared by the process, so this finds the latest widget entry of any test; ask
    // right after the action that should have logged.
    const QList<CorvelLogStoreEntry> entries = CorvelUnifiedLog::shared().entries(
        std::nullopt, [](const CorvelLogStoreEntry& entry) { return entry.composedMessage.contains(QStringLiteral("[widget-state]")); });
    return entries.isEmpty() ? QString() : entries.last().composedMessage;
}

}  // namespace

// The container setting outlives a test, so each test that publishes sets it first. The folders
// "container" and "order" inside the shared m_dir keep their files apart.
class TestWidgetState : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // The kinds named by the reload notifications since init() last ran.
    QStringList m_reloads;
    QObject m_observer;

private Q_SLOTS:
    // Observing once for the whole class matters: doing it in init() would add an observer per
    // test, and one reload would be recorded several times.
    void initTestCase()
    {
        CorvelNotificationCenter::defaultCenter().observe(
            CorvelWidgetCloudState::reloadTimelinesNotification, &m_observer,
            [this](const QVariantMap& info) { m_reloads.append(info.value(QStringLiteral("kind")).toString()); });
    }
    void init() { m_reloads.clear(); }

    void withoutAContainerNothingIsWritten()
    {
        // An invalid QVariant takes the container away, whatever was set before.
        CorvelUserDefaults::standard().setValue(CorvelWidgetCloudState::containerDefaultsKey, QVariant());
        QVERIFY(!CorvelWidgetCloudState::fileURL());
        CorvelWidgetCloudState::publish(QStringLiteral("demo"));
        CorvelFileWriter::waitForPendingWrites();
        QCOMPARE(lastWidgetLog(), QStringLiteral("[widget-state] container_unavailable"));
        // Gives a queued notification its chance to arrive before the list is checked for being
        // empty.
        QCoreApplication::processEvents();
        QVERIFY(m_reloads.isEmpty());
    }

    void openingAProjectWritesItsNameAndReloadsOnce()
    {
        const QString container = m_dir.filePath(QStringLiteral("container"));
        CorvelUserDefaults::standard().setValue(CorvelWidgetCloudState::containerDefaultsKey, container);
        QCOMPARE(CorvelWidgetCloudState::fileURL(), std::optional<QString>(container + QStringLiteral("/Documents/widget-state.json")));
        // The time comes back from a fractional number of seconds, where the conversion may lose a
        // little; one millisecond of slack absorbs that.
        const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
        CorvelWidgetCloudState::publish(QStringLiteral("Ünïcode Lab"));
        CorvelFileWriter::waitForPendingWrites();
        const QByteArray bytes = readTestFile(*CorvelWidgetCloudState::fileURL());
        const QJsonObject object = QJsonDocument::fromJson(bytes).object();
        // QJsonObject returns its keys sorted, so this checks that exactly these two exist, not
        // the order in the file.
        QCOMPARE(object.keys(), (QStringList{QStringLiteral("projectName"), QStringLiteral("updatedAt")}));
        QCOMPARE(object.value(QStringLiteral("projectName")).toString(), QStringLiteral("Ünïcode Lab"));
        QVERIFY(bytes.contains("Ünïcode Lab"));  // the name itself, not escaped
        const std::optional<CorvelWidgetCloudState> state = CorvelWidgetCloudState::fromJson(bytes);
        QVERIFY(state);
        QVERIFY(state->updatedAt >= before && state->updatedAt <= QDateTime::currentDateTimeUtc());
        // Seconds since 1 January 2001.
        QCOMPARE(qRound64(object.value(QStringLiteral("updatedAt")).toDouble()),
                 qRound64(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).msecsTo(state->updatedAt) / 1000.0));
        // The reload may come on a later turn of the event loop, hence the polling. Comparing the
        // whole list also demands a single reload.
        QTRY_COMPARE(m_reloads, QStringList{QStringLiteral("CorvelQuickStartWidget")});
    }

    // Many projects opened in quick succession: the file ends with the last.
    void writesLandInTheOrderTheyWerePublished()
    {
        CorvelUserDefaults::standard().setValue(CorvelWidgetCloudState::containerDefaultsKey, m_dir.filePath(QStringLiteral("order")));
        // Nothing waits between the calls, so up to 200 writes to one file can be pending. If they
        // could overtake each other, an older name might land last.
        for (int i = 0; i < 200; ++i)
            CorvelWidgetCloudState::publish(QStringLiteral("project-%1").arg(i));
        CorvelFileWriter::waitForPendingWrites();
        const std::optional<CorvelWidgetCloudState> state =
            CorvelWidgetCloudState::fromJson(readTestFile(*CorvelWidgetCloudState::fileURL()));
        QVERIFY(state);
        QCOMPARE(state->projectName, QStringLiteral("project-199"));
    }

    void fromJsonIgnoresOtherKeysAndRefusesWrongTypes()
    {
        QVERIFY(CorvelWidgetCloudState::fromJson("{\"projectName\":\"a\",\"updatedAt\":1.5,\"extra\":true}"));
        // A number inside a string is not converted; the whole state is refused.
        QVERIFY(!CorvelWidgetCloudState::fromJson("{\"projectName\":\"a\",\"updatedAt\":\"1.5\"}"));
        // A missing project name is refused as well, not replaced by an empty one.
        QVERIFY(!CorvelWidgetCloudState::fromJson("{\"updatedAt\":1.5}"));
    }
};

CORVEL_TEST_CLASS(TestWidgetState)
#include "tst_widget_state.moc"
