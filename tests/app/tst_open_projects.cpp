// The projects open at quit and their reopening at the next launch, over
// real project folders, real project windows and the real user defaults.
#include "CorvelTest.h"

#include "AppTestSupport.h"

#include "CorvelAppScenes.h"
#include "CorvelApplicationLaunch.h"
#include "CorvelFileURL.h"
#include "CorvelOpenProjectList.h"
#include "CorvelRecentProjectStore.h"
#include "CorvelTerminationCoordinator.h"
#include "CorvelUserDefaults.h"
#include "CorvelWorkspaceWindow.h"
#include "QelUrlUtility.h"

#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {


QStringList storedList()
{
    CorvelUserDefaults& defaults = CorvelUserDefaults::standard();
    CorvelUserDefaults::waitForPendingWrites();
    // What a relaunch reads: the file as written.
    defaults.reload();
    return defaults.stringArray(CorvelOpenProjectList::openProjectBookmarkIDsKey).value_or(QStringList{});
}

QString canonical(const QUrl& url)
{
    return QFileInfo(url.toLocalFile()).canonicalFilePath();
}

}  // namespace

class TestOpenProjects : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Windows open through the router, as in the application.
    void initTestCase() { CorvelAppScenes::installSceneActions(); }

    void init()
    {
        CorvelUserDefaults::standard().remove(CorvelOpenProjectList::openProjectBookmarkIDsKey);
        CorvelOpenProjectList::resetRestoreForTesting();
    }

    void cleanup()
    {
        CorvelOpenProjectList::setCoordinatorForTesting(nullptr);
        QelUrlUtility::projectPackageFolderURL.reset();
    }

    // Projects opened in order 0, 1, 2…; some windows closed by the user, the
    // rest left open at quit, some folders deleted before the next launch.
    void theNextLaunchReopensTheProjectsOpenAtQuit_data()
    {
        QTest::addColumn<int>("projects");
        QTest::addColumn<QList<int>>("closedByUser");
        QTest::addColumn<QList<int>>("deleted");
        QTest::addColumn<QList<int>>("reopened");

        QTest::newRow("two open at quit, order kept") << 2 << QList<int>{} << QList<int>{} << QList<int>{0, 1};
        QTest::newRow("three, reopened in opening order") << 3 << QList<int>{} << QList<int>{} << QList<int>{0, 1, 2};
        QTest::newRow("a window closed by the user") << 2 << QList<int>{0} << QList<int>{} << QList<int>{1};
        QTest::newRow("a deleted folder is dropped") << 3 << QList<int>{} << QList<int>{1} << QList<int>{0, 2};
        QTest::newRow("closed and deleted") << 3 << QList<int>{2} << QList<int>{0} << QList<int>{1};
        QTest::newRow("every window closed: the launcher") << 2 << QList<int>{0, 1} << QList<int>{} << QList<int>{};
        QTest::newRow("every folder deleted: the launcher") << 2 << QList<int>{} << QList<int>{0, 1} << QList<int>{};
    }

    void theNextLaunchReopensTheProjectsOpenAtQuit()
    {
        QFETCH(int, projects);
        QFETCH(QList<int>, closedByUser);
        QFETCH(QList<int>, deleted);
        QFETCH(QList<int>, reopened);

        CorvelTerminationCoordinator coordinator;
        int exits = 0;
        coordinator.setExit([&exits] { ++exits; });
        CorvelOpenProjectList::setCoordinatorForTesting(&coordinator);

        std::vector<std::unique_ptr<QTemporaryDir>> folders;
        QList<QUrl> urls;
        QList<QPointer<CorvelWorkspaceWindow>> windows;
        QStringList ids;
        for (int i = 0; i < projects; ++i) {
            folders.push_back(std::make_unique<QTemporaryDir>());
            QVERIFY(folders.back()->isValid());
            const QUrl url = QUrl::fromLocalFile(QDir(folders.back()->path()).canonicalPath());
            urls.append(url);
            windows.append(CorvelApplicationLaunch::openProject(url));
            QVERIFY(windows.back());
            ids.append(CorvelRecentProjectStore::shared().recordProject(url));
        }
        QCOMPARE(storedList(), ids);

        for (int i : closedByUser) {
            windows[i]->close();
            // Forgotten at the close, before the window's deferred delete:
            // closing the last window ends the event loop first.
            QVERIFY(!storedList().contains(ids.at(i)));
            QTRY_VERIFY(windows[i].isNull());
        }
        // The user's quit: no unsaved edits, so nothing asks; every window
        // still open closes while the application terminates.
        coordinator.requestQuit();
        QTRY_COMPARE_WITH_TIMEOUT(exits, 1, 10000);
        QVERIFY(coordinator.isTerminating());
        for (QPointer<CorvelWorkspaceWindow>& window : windows)
            QTRY_VERIFY(window.isNull());
        CorvelOpenProjectList::setCoordinatorForTesting(nullptr);
        for (int i : deleted)
            QVERIFY(folders[i]->remove());

        // The next launch.
        CorvelUserDefaults::standard().reload();
        QStringList opened;
        const bool restored = CorvelOpenProjectList::restoreOpenProjectsIfNeeded(
            [&opened](const QUrl& folder) { opened.append(canonical(folder)); });
        QStringList expected;
        QStringList expectedIDs;
        for (int i : reopened) {
            expected.append(urls[i].toLocalFile());
            expectedIDs.append(ids[i]);
        }
        QCOMPARE(opened, expected);
        QCOMPARE(restored, !reopened.isEmpty());
        QCOMPARE(CorvelOpenProjectList::hasProjectsToRestore(), !reopened.isEmpty());
        // The list is rewritten to what could be reopened.
        QCOMPARE(storedList(), expectedIDs);
        // Once per process: a later call reopens nothing.
        opened.clear();
        QCOMPARE(CorvelOpenProjectList::restoreOpenProjectsIfNeeded(
                     [&opened](const QUrl& folder) { opened.append(canonical(folder)); }),
                 restored);
        QVERIFY(opened.isEmpty());
    }

    // Opening a project already listed moves it to the end.
    void reopeningMovesAProjectToTheEnd()
    {
        CorvelTerminationCoordinator coordinator;
        coordinator.setExit([] {});
        CorvelOpenProjectList::setCoordinatorForTesting(&coordinator);
        QTemporaryDir first;
        QTemporaryDir second;
        const QString a = QDir(first.path()).canonicalPath();
        const QString b = QDir(second.path()).canonicalPath();
        const QString idA = CorvelRecentProjectStore::shared().recordProject(QUrl::fromLocalFile(a));
        const QString idB = CorvelRecentProjectStore::shared().recordProject(QUrl::fromLocalFile(b));
        CorvelOpenProjectList::noteOpened(idA);
        CorvelOpenProjectList::noteOpened(idB);
        CorvelOpenProjectList::noteOpened(idA);
        QCOMPARE(storedList(), (QStringList{idB, idA}));
        // A folder the list does not hold changes nothing.
        QTemporaryDir other;
        CorvelOpenProjectList::forgetOpenProject(QUrl::fromLocalFile(other.path()));
        QCOMPARE(storedList(), (QStringList{idB, idA}));
        CorvelOpenProjectList::forgetOpenProject(QUrl::fromLocalFile(b));
        QCOMPARE(storedList(), (QStringList{idA}));
    }

    // No list written yet: the project package folder an earlier version
    // saved reopens and becomes the most recent project; an empty list
    // reopens nothing.
    void withoutAListThePackageFolderReopens()
    {
        QTemporaryDir folder;
        const QUrl url = QUrl::fromLocalFile(QDir(folder.path()).canonicalPath());
        QelUrlUtility::projectPackageFolderURL = url;
        CorvelUserDefaults::standard().setValue(QelUrlUtility::kProjectPackageFolderBookmarkIDKey, QStringLiteral("earlier"));
        QVERIFY(CorvelOpenProjectList::hasProjectsToRestore());

        QStringList opened;
        QVERIFY(CorvelOpenProjectList::restoreOpenProjectsIfNeeded(
            [&opened](const QUrl& project) { opened.append(canonical(project)); }));
        QCOMPARE(opened, QStringList{url.toLocalFile()});
        const QList<CorvelRecentProject> recents = CorvelRecentProjectStore::shared().recentProjects();
        QVERIFY(!recents.isEmpty());
        QCOMPARE(canonical(recents.first().url), url.toLocalFile());
        QCOMPARE(storedList(), QStringList{recents.first().bookmarkID});

        CorvelUserDefaults::standard().setValue(CorvelOpenProjectList::openProjectBookmarkIDsKey, QStringList{});
        CorvelOpenProjectList::resetRestoreForTesting();
        QVERIFY(!CorvelOpenProjectList::hasProjectsToRestore());
        opened.clear();
        QVERIFY(!CorvelOpenProjectList::restoreOpenProjectsIfNeeded(
            [&opened](const QUrl& project) { opened.append(canonical(project)); }));
        QVERIFY(opened.isEmpty());
        CorvelUserDefaults::standard().remove(QelUrlUtility::kProjectPackageFolderBookmarkIDKey);
    }
};

CORVEL_TEST_CLASS(TestOpenProjects)
#include "tst_open_projects.moc"
