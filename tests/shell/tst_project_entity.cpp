// Project entities, their queries and the "CorvelProjects" index.
#include "CorvelTest.h"

#include "ShellTestSupport.h"

#include "CorvelNotificationCenter.h"
#include "CorvelProjectEntity.h"
#include "CorvelProjectLaunch.h"
#include "CorvelRecentProjectStore.h"
#include "CorvelUnifiedLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// Checks that project entities, the queries over them and the JSON index written by the
// coordinator all follow the recent-project store. Before each test the shared store is emptied
// and three folders are recorded in a fixed order, so expected lists can be spelled out newest
// first. The helpers reduce entities to names, read the index from disk and pick out the latest
// matching log message. The last test drives a coordinator through its passes with store
// notifications and the event loop, counting one finished signal per pass.
QStringList names(const QList<CorvelProjectEntity>& entities)
{
    QStringList out;
    for (const CorvelProjectEntity& entity : entities)
        out.append(entity.name);
    return out;
}

// Iterates over its own list of IDs, because each removal changes the store being emptied.
void forgetAllProjects()
{
    CorvelRecentProjectStore& store = CorvelRecentProjectStore::shared();
    for (const QString& id : QStringList(store.bookmarkIDs()))
        store.removeProject(id);
}

// Content that does not parse, or is not a JSON array, also comes back as an empty array.
QJsonArray readIndex()
{
    return QJsonDocument::fromJson(readTestFile(CorvelSpotlightCoordinator::indexPath())).array();
}

// Matches the tag anywhere in the message and takes the last entry; an empty string means nothing
// was logged with it.
QString lastSpotlightLog()
{
    const QList<CorvelLogStoreEntry> entries = CorvelUnifiedLog::shared().entries(
        std::nullopt, [](const CorvelLogStoreEntry& entry) { return entry.composedMessage.contains(QStringLiteral("[spotlight]")); });
    return entries.isEmpty() ? QString() : entries.last().composedMessage;
}

}  // namespace

class TestProjectEntity : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Refilled before each test, since the entities are recorded anew each time.
    QHash<QString, QString> m_ids;  // name → entity id

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(CorvelProjectLaunch::prepare());
    }
    void init()
    {
        forgetAllProjects();
        m_ids.clear();
        // Recording order decides the expected results: the last one recorded, "beta", comes first
        // in the entity list and "Alpha" last.
        for (const QString& name : {QStringLiteral("Alpha"), QStringLiteral("Ünïcode Lab"), QStringLiteral("beta")})
            CorvelRecentProjectStore::shared().recordProject(QUrl::fromLocalFile(makeFolder(m_dir.filePath(name))));
        for (const CorvelProjectEntity& entity : CorvelProjectEntity::allEntities())
            m_ids.insert(entity.name, entity.id);
    }

    void entitiesFollowTheRecentProjects()
    {
        const QList<CorvelProjectEntity> all = CorvelProjectEntity::allEntities();
        QCOMPARE(names(all), (QStringList{QStringLiteral("beta"), QStringLiteral("Ünïcode Lab"), QStringLiteral("Alpha")}));
        for (const CorvelProjectEntity& entity : all) {
            QVERIFY(!entity.id.isEmpty());
            QVERIFY(qAbs(entity.lastOpenedAt.secsTo(QDateTime::currentDateTimeUtc())) < 60);
        }
        // The stored URL ends in a slash, which canonicalFilePath() leaves out, so one character
        // is cut before comparing.
        QCOMPARE(recentProject(m_ids.value(QStringLiteral("Alpha")))->url.toLocalFile().chopped(1),
                 QFileInfo(m_dir.filePath(QStringLiteral("Alpha"))).canonicalFilePath());

        // A project that leaves the list leaves every answer.
        const QString alpha = m_ids.value(QStringLiteral("Alpha"));
        // Removal goes by bookmark ID, so it is looked up from the entity id while the project is
        // still listed.
        CorvelRecentProjectStore::shared().removeProject(recentProject(alpha)->bookmarkID);
        QVERIFY(!recentProject(alpha));
        QVERIFY(CorvelProjectEntityQuery::entities(QStringList{alpha}).isEmpty());
        QCOMPARE(names(CorvelProjectEntityQuery::suggestedEntities()),
                 (QStringList{QStringLiteral("beta"), QStringLiteral("Ünïcode Lab")}));
    }

    void entitiesByIdentifierKeepTheRecentOrder()
    {
        // Asks for Alpha, an unknown id, beta and Alpha again: the unknown id is dropped, the
        // duplicate yields one entity, and beta still precedes Alpha.
        const QStringList asked{m_ids.value(QStringLiteral("Alpha")), QStringLiteral("unknown"),
                                m_ids.value(QStringLiteral("beta")), m_ids.value(QStringLiteral("Alpha"))};
        QCOMPARE(names(CorvelProjectEntityQuery::entities(asked)), (QStringList{QStringLiteral("beta"), QStringLiteral("Alpha")}));
    }

    void entitiesMatching_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty: all") << "" << QStringList{"beta", "Ünïcode Lab", "Alpha"};
        QTest::newRow("other case") << "ALP" << QStringList{"Alpha"};
        QTest::newRow("without accents") << "unicode" << QStringList{"Ünïcode Lab"};
        QTest::newRow("with accents") << "ÜNÏ" << QStringList{"Ünïcode Lab"};
        // Matches anywhere in the name and in either case: the end of "beta", the "a" in "Lab",
        // and "Alpha".
        QTest::newRow("several") << "a" << QStringList{"beta", "Ünïcode Lab", "Alpha"};
        QTest::newRow("not trimmed") << " lab" << QStringList{"Ünïcode Lab"};
        QTest::newRow("none") << "zeta" << QStringList{};
    }
    void entitiesMatching()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(names(CorvelProjectEntityQuery::entities(text)), expected);
    }

    void theIndexIsRewrittenAndRequestsDuringAPassMakeOneMore()
    {
        CorvelSpotlightCoordinator coordinator;
        // Attached before start() so that the first pass cannot finish unobserved.
        QSignalSpy passes(&coordinator, &CorvelSpotlightCoordinator::passFinished);
        coordinator.start();
        // A second start is harmless: shortcut parameters are updated once and a single pass
        // follows.
        coordinator.start();
        QCOMPARE(coordinator.shortcutParameterUpdates(), 1);
        QTRY_COMPARE(passes.size(), 1);
        QVERIFY(passes.first().first().toBool());
        QCOMPARE(lastSpotlightLog(), QStringLiteral("[spotlight] refresh_succeeded"));
        const QJsonArray index = readIndex();
        QCOMPARE(index.size(), 3);
        QCOMPARE(index.first()[QStringLiteral("title")].toString(), QStringLiteral("beta"));
        QCOMPARE(index.first()[QStringLiteral("id")].toString(), m_ids.value(QStringLiteral("beta")));
        QCOMPARE(index.first()[QStringLiteral("contentDescription")].toString(), QStringLiteral("Python project"));

        // Three changes of the list while a pass runs: exactly one more pass.
        bool posted = false;
        // Runs inside a pass. The flag lets only the first call post; otherwise each follow-up
        // pass would request another and the coordinator would never settle.
        coordinator.setPassHook([&] {
            if (posted)
                return;
            posted = true;
            QCOMPARE(readIndex().size(), 0);  // emptied before it is written
            for (int i = 0; i < 3; ++i)
                CorvelNotificationCenter::defaultCenter().post(CorvelRecentProjectStore::didChangeNotification);
        });
        coordinator.requestRefresh();
        // Waits for idle as well as the count, so a surplus pass would show up as 4. Expected are
        // the starting pass, the requested one, and one follow-up for all three posts.
        QTRY_VERIFY(passes.size() >= 3 && !coordinator.isRefreshing());
        QCOMPARE(passes.size(), 3);
        QCOMPARE(coordinator.passCount(), 3);
        QVERIFY(!coordinator.isRefreshing());

        // No recent projects: an empty index, and still a success.
        coordinator.setPassHook({});
        // No refresh is requested here: the store's own change starts the pass, and the three
        // removals share one, taking the count from 3 to 4.
        forgetAllProjects();
        QTRY_COMPARE(passes.size(), 4);
        QCOMPARE(readIndex(), QJsonArray());
        QCOMPARE(lastSpotlightLog(), QStringLiteral("[spotlight] refresh_succeeded"));

        coordinator.stop();
        CorvelNotificationCenter::defaultCenter().post(CorvelRecentProjectStore::didChangeNotification);
        // Gives any queued refresh a chance to run, so the unchanged count shows that a stopped
        // coordinator ignores the notification.
        QCoreApplication::processEvents();
        QVERIFY(!coordinator.isRefreshing());
        QCOMPARE(passes.size(), 4);
    }
};

CORVEL_TEST_CLASS(TestProjectEntity)
#include "tst_project_entity.moc"
