// Opening a project through the application's open path, and what the next
// launch finds of it.
#include "CorvelTest.h"

#include "AppTestSupport.h"

#include "CorvelFileWriter.h"
#include "CorvelAppScenes.h"
#include "CorvelApplicationLaunch.h"
#include "CorvelFileURL.h"
#include "CorvelLauncherWindow.h"
#include "CorvelLogCapture.h"
#include "CorvelOpenProjectPanel.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectSettingsSheet.h"
#include "CorvelProjectSetupController.h"
#include "CorvelProjectSettingsViewFields.h"
#include "CorvelProjectLaunch.h"
#include "CorvelProjectStore.h"
#include "CorvelRecentProjectStore.h"
#include "CorvelUserDefaults.h"
#include "CorvelToolbarMenus.h"
#include "CorvelWorkspaceToolbarHooks.h"
#include "CorvelWorkspaceWindow.h"
#include "QelBookmark.h"
#include "QelUrlUtility.h"

#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

namespace {

QJsonObject readObject(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// The "Open Project" panel on screen, if one is.
QFileDialog* shownPanel()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* panel = qobject_cast<QFileDialog*>(widget); panel && panel->isVisible())
            return panel;
    return nullptr;
}

// What the user does in the panel: goes into `folder` and presses "Open"
// with nothing selected there (the folder itself is the answer).
void choose(QFileDialog& panel, const QString& folder)
{
    panel.setDirectory(folder);
    clickButton(&panel, QStringLiteral("Open"));
}

// Closes a window that deletes itself and waits until it is gone.
void closeAndWait(QPointer<CorvelWorkspaceWindow>& window)
{
    QVERIFY(window);
    window->close();
    QTRY_VERIFY(window.isNull());
}

}  // namespace

class TestApplicationLaunch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Windows open through the router, as in the application.
    void initTestCase() { CorvelAppScenes::installSceneActions(); }

    void openingAProjectMakesItCurrentAndTheNextLaunchRestoresIt()
    {
        QVERIFY(CorvelProjectLaunch::prepare());
        QTemporaryDir dir;
        const QString root = QDir(dir.path()).canonicalPath();
        writeFile(root + QStringLiteral("/main.py"), "print('hi')\n");
        const QString packages = root + QStringLiteral("/.corvel-packages/site-packages");
        QVERIFY(!QFileInfo::exists(packages));

        QPointer<CorvelWorkspaceWindow> window = CorvelApplicationLaunch::openProject(QUrl::fromLocalFile(root));
        QVERIFY(window && window->isVisible());

        // The package folder exists before the window is used.
        QVERIFY(QFileInfo(packages).isDir());
        QCOMPARE(QelUrlUtility::projectPackageFolderURL.value_or(QUrl()).toLocalFile(), packages + u'/');
        // The project is remembered for the next launch by its bookmark.
        const std::optional<QString> id =
            CorvelUserDefaults::standard().string(QelUrlUtility::kProjectPackageFolderBookmarkIDKey);
        QVERIFY(id);
        const auto record = QelBookmark::shared().bookmark(*id);
        QVERIFY(record && record->resolvedUrl);
        QCOMPARE(record->resolvedUrl->toLocalFile(), root + u'/');
        // The process-wide store is bound to it and keeps its workspace document.
        CorvelProjectStore& store = CorvelProjectStore::shared();
        QCOMPARE(store.project.rootBookmarkID, id);
        QCOMPARE(store.project.rootPath.value_or(QString()), root);
        QVERIFY(store.activeWorkspaceURL());
        QVERIFY(QFileInfo(store.activeWorkspaceURL()->toLocalFile()).isFile());
        QVERIFY(store.activeWorkspaceURL()->toLocalFile().startsWith(QelUrlUtility::projectsURL->toLocalFile()));
        CorvelFileWriter::waitForPendingWrites();
        QCOMPARE(readObject(QelUrlUtility::mcpStateURL->toLocalFile()).value(QStringLiteral("projectPath")).toString(), root);
        QCOMPARE(CorvelRecentProjectStore::shared().recentProjects().value(0).url.toLocalFile(), root + u'/');
        closeAndWait(window);

        // The next launch starts with empty process-wide values and an unbound
        // store, reads the bookmark archive again and restores the project.
        QelUrlUtility::resetValues();
        store.setProjectRoot(std::nullopt);
        QVERIFY(!QelUrlUtility::currentProjectURL);
        QVERIFY(CorvelProjectLaunch::prepare());
        QCOMPARE(QelUrlUtility::currentProjectURL.value_or(QUrl()).toLocalFile(), root + u'/');
        QCOMPARE(QelUrlUtility::projectPackageFolderURL.value_or(QUrl()).toLocalFile(), packages + u'/');
        QCOMPARE(store.project.rootBookmarkID, id);
        QCOMPARE(store.project.rootPath.value_or(QString()), root);
    }

    // A project whose package folder cannot be made still opens, but does
    // not become the current project.
    void aProjectThatCannotBeActivatedStillOpens()
    {
        QVERIFY(CorvelProjectLaunch::prepare());
        QTemporaryDir current;
        const QString currentRoot = QDir(current.path()).canonicalPath();
        QPointer<CorvelWorkspaceWindow> first = CorvelApplicationLaunch::openProject(QUrl::fromLocalFile(currentRoot));
        closeAndWait(first);
        const std::optional<QString> currentID =
            CorvelUserDefaults::standard().string(QelUrlUtility::kProjectPackageFolderBookmarkIDKey);

        QTemporaryDir dir;
        const QString root = QDir(dir.path()).canonicalPath();
        writeFile(root + QStringLiteral("/.corvel-packages"), "a file where the folder belongs");
        CorvelLogCapture log;
        QPointer<CorvelWorkspaceWindow> window = CorvelApplicationLaunch::openProject(QUrl::fromLocalFile(root));
        QVERIFY(window && window->isVisible());
        const QStringList errors = log.messages(kolog_level::error);
        QVERIFY2(std::any_of(errors.begin(), errors.end(),
                             [](const QString& m) { return m.startsWith(QStringLiteral("[Project] Failed to activate project: ")); }),
                 qPrintable(errors.join(u'\n')));
        QCOMPARE(QelUrlUtility::currentProjectURL.value_or(QUrl()).toLocalFile(), currentRoot + u'/');
        QCOMPARE(CorvelProjectStore::shared().project.rootPath.value_or(QString()), currentRoot);
        // The bookmark ID is written before the package folder fails.
        QVERIFY(CorvelUserDefaults::standard().string(QelUrlUtility::kProjectPackageFolderBookmarkIDKey) != currentID);
        closeAndWait(window);
    }

    // "Open Project" never blocks: a sheet on the launcher while the
    // launcher is visible, a window of its own otherwise. "Open" hands the
    // folder on; Cancel does nothing.
    void theOpenProjectPanel_data()
    {
        QTest::addColumn<bool>("launcherVisible");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("launcher hidden, Open") << false << true;
        QTest::newRow("launcher hidden, Cancel") << false << false;
        QTest::newRow("launcher visible, Open") << true << true;
        QTest::newRow("launcher visible, Cancel") << true << false;
    }

    void theOpenProjectPanel()
    {
        QFETCH(bool, launcherVisible);
        QFETCH(bool, confirmed);
        CorvelLauncherWindow::show();
        if (!launcherVisible)
            CorvelLauncherWindow::hide();
        QTemporaryDir dir;
        const QString folder = QDir(dir.path()).canonicalPath();
        QStringList opened;

        QPointer<QFileDialog> panel = CorvelOpenProjectPanel::show(
            [&opened](const QUrl& chosen) { opened.append(QFileInfo(chosen.toLocalFile()).canonicalFilePath()); });
        QVERIFY(panel && panel->isVisible());
        QCOMPARE(shownPanel(), panel.data());
        QCOMPARE(panel->parentWidget(), launcherVisible ? CorvelLauncherWindow::window() : nullptr);
        QCOMPARE(panel->windowModality(), launcherVisible ? Qt::WindowModal : Qt::NonModal);
        QCOMPARE(panel->windowTitle(), QStringLiteral("Open Project"));
        QCOMPARE(panel->labelText(QFileDialog::Accept), QStringLiteral("Open"));
        QCOMPARE(panel->fileMode(), QFileDialog::Directory);
        QVERIFY(panel->testOption(QFileDialog::ShowDirsOnly));
        QVERIFY(!panel->testOption(QFileDialog::ReadOnly));  // new folders may be made
        if (confirmed)
            choose(*panel, folder);
        else
            clickButton(panel, QStringLiteral("Cancel"));
        QTRY_VERIFY(panel.isNull());
        QCOMPARE(opened, confirmed ? QStringList{folder} : QStringList());
        CorvelLauncherWindow::hide();
    }

    // The project menu's "Open Project…" opens the folder the user picks in
    // the "Open Project" panel in a window of its own; a cancelled panel
    // opens nothing.
    void theProjectMenuOpensTheChosenFolder()
    {
        QVERIFY(CorvelProjectLaunch::prepare());
        QTemporaryDir first;
        QTemporaryDir second;
        const QString secondRoot = QDir(second.path()).canonicalPath();
        CorvelApplicationLaunch::installWindowHooks();
        QPointer<CorvelWorkspaceWindow> window =
            CorvelApplicationLaunch::openProject(QUrl::fromLocalFile(QDir(first.path()).canonicalPath()));
        QVERIFY(window);

        const auto openProjectRow = [&window] {
            const QList<CorvelMenuRow> rows = CorvelToolbarMenus::projectActions(window->model());
            const auto row = std::find_if(rows.begin(), rows.end(), [](const CorvelMenuRow& r) {
                return r.title == QStringLiteral("Open Project…");
            });
            return row == rows.end() ? CorvelMenuRow() : *row;
        };
        const auto workspaceWindows = [] {
            QList<CorvelWorkspaceWindow*> windows;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* w = qobject_cast<CorvelWorkspaceWindow*>(widget); w && w->isVisible())
                    windows.append(w);
            return windows;
        };
        QVERIFY(openProjectRow().action);
        openProjectRow().action();
        QPointer<QFileDialog> panel = shownPanel();
        QVERIFY(panel);
        panel->reject();
        QTRY_VERIFY(panel.isNull());
        QCOMPARE(workspaceWindows().size(), 1);

        // "New Python Project…" brings the launcher forward.
        const QList<CorvelMenuRow> rows = CorvelToolbarMenus::projectActions(window->model());
        const auto newProject = std::find_if(rows.begin(), rows.end(), [](const CorvelMenuRow& r) {
            return r.title == QStringLiteral("New Python Project…");
        });
        QVERIFY(newProject != rows.end() && newProject->action);
        QVERIFY(!CorvelLauncherWindow::window() || !CorvelLauncherWindow::window()->isVisible());
        newProject->action();
        QVERIFY(CorvelLauncherWindow::window() && CorvelLauncherWindow::window()->isVisible());
        CorvelLauncherWindow::hide();
        // So does the project settings' "open project", which closes the sheet.
        window->model().projectSetup().presentProjectSettings();
        CorvelProjectSettingsSheet::makeFields(window->model()).onOpenProject();
        QVERIFY(!window->model().projectSetup().state().projectSettingsPresented);
        QVERIFY(CorvelLauncherWindow::window()->isVisible());
        CorvelLauncherWindow::hide();

        openProjectRow().action();
        panel = shownPanel();
        QVERIFY(panel);
        choose(*panel, secondRoot);
        QTRY_VERIFY(panel.isNull());
        const QList<CorvelWorkspaceWindow*> windows = workspaceWindows();
        QCOMPARE(windows.size(), 2);
        QPointer<CorvelWorkspaceWindow> opened = windows.at(0) == window ? windows.at(1) : windows.at(0);
        QCOMPARE(opened->model().projectURL().toLocalFile(), secondRoot);
        QCOMPARE(CorvelRecentProjectStore::shared().recentProjects().value(0).url.toLocalFile(), secondRoot + u'/');
        closeAndWait(opened);
        closeAndWait(window);
        CorvelWorkspaceToolbarHooks::installed() = {};
    }
};

CORVEL_TEST_CLASS(TestApplicationLaunch)
#include "tst_application_launch.moc"
