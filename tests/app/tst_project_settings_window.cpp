// The project settings sheet over a real project window, opened the way a
// person opens it: the toolbar's project menu and the window's menus, then
// saved or cancelled, and its helper actions against the real helper.
#include "CorvelProjectSetupController.h"
#include "CorvelRunController.h"
#include "CorvelTest.h"

#include "CorvelApplicationCommands.h"
#include "CorvelHelperProgramProcess.h"
#include "CorvelLoopbackPackageIndex.h"
#include "CorvelMenuBar.h"
#include "CorvelMenuOperations.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelNativeWorkspaceView.h"
#include "CorvelProjectLaunch.h"
#include "CorvelProjectSettingsModel.h"
#include "CorvelProjectSettingsRows.h"
#include "CorvelProjectSettingsSections.h"
#include "CorvelProjectSettingsSheet.h"
#include "CorvelProjectSettingsView.h"
#include "CorvelProjectStatusViewController.h"
#include "CorvelProjectStore.h"
#include "CorvelProjectTaskSettingsView.h"
#include "CorvelToolbarMenus.h"
#include "CorvelUserDefaults.h"
#include "CorvelWorkspaceFileAnalysis.h"
#include "CorvelWorkspaceWindow.h"

#include <cerrno>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// An upper bound in milliseconds, three minutes: the waits that take it poll and go on as soon as
// their condition holds. It covers the project analysis and the Pyright installation; waits for a
// snapshot or a helper answer use 10 or 15 seconds.
constexpr int kHelperTimeout = 180000;  // a venv and a pip run on a busy machine

// Gives null for a window without a menu bar, so the tests check the pointer before they read or
// trigger the action.
QAction* windowMenuAction(QWidget& window, const QString& id)
{
    CorvelMenuBar* bar = CorvelMenuBarHost::menuBar(&window);
    return bar ? bar->action(id) : nullptr;
}

// The settings view of the sheet the window shows, once it has read its
// snapshot.
CorvelProjectSettingsView* shownSettings(CorvelWorkspaceWindow& window)
{
    // Declared outside the lambda and captured by reference, so the view found by the last poll is
    // still here once the wait is over.
    CorvelProjectSettingsView* view = nullptr;
    const bool shown = CorvelTest::waitFor(
        [&] {
            // Looked up anew on each poll, since the window may have no sheet yet. A sheet that is
            // still loading counts as no view, which keeps callers from reading state before the
            // snapshot has arrived.
            CorvelProjectSettingsSheet* sheet = window.view()->projectSettingsSheet()->current();
            view = sheet && !sheet->isLoading() ? sheet->findChild<CorvelProjectSettingsView*>() : nullptr;
            return view != nullptr && view->isVisible();
        },
        15000);
    // A view that was found but stayed hidden also gives null here: the result depends on the
    // whole condition, not on the pointer alone.
    return shown ? view : nullptr;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // The marker keeps a missing file apart from an empty one. If Cancel created an empty document
    // where none was, the comparison would be "<absent>" against "" and fail. A folder at the path
    // also reads as "<absent>", because it cannot be opened as a file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
}

// A project folder with one script.
struct SettingsProject {
    // Removes the folder when it is destroyed. The tests declare the project before the window, so
    // the window goes first and its folder is still there while it closes.
    QTemporaryDir dir;
    QString root;
    SettingsProject()
    {
        // Resolves symbolic links in the temporary path, so the URL given to the window and the
        // file paths built from root share one spelling.
        root = QDir(dir.path()).canonicalPath();
        QFile script(root + QStringLiteral("/main.py"));
        if (script.open(QIODevice::WriteOnly)) {
            script.write("print('hello')\n");
        }
    }
    QUrl url() const { return QUrl::fromLocalFile(root); }
};

}  // namespace

class TestProjectSettingsWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Calls the row's action directly instead of popping up the toolbar menu, then follows the
    // sheet through its life: loading, loaded without a helper, dismissed with Escape.
    void projectMenuOpensTheSheet()
    {
        QTemporaryDir dir;
        CorvelWorkspaceWindow window(QUrl::fromLocalFile(QDir(dir.path()).canonicalPath()));
        window.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        // Kept in a local because row is an iterator into this list and is used after the search;
        // a temporary list would leave it dangling.
        const QList<CorvelMenuRow> rows = CorvelToolbarMenus::projectActions(window.model());
        const auto row = std::find_if(rows.cbegin(), rows.cend(), [](const CorvelMenuRow& candidate) {
            return candidate.title == QStringLiteral("Project Settings…");
        });
        QVERIFY(row != rows.cend());
        row->action();

        // A QPointer, because the sheet is deleted after it closes: the pointer turning null is
        // how the end of this test sees that.
        QPointer<CorvelProjectSettingsSheet> sheet = window.view()->projectSettingsSheet()->current();
        QVERIFY(sheet);
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->parentWidget()->window(), &window);
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        // Checked before any wait hands control back to the event loop; after one, the snapshot
        // could have arrived and the loading state would be gone.
        QVERIFY(sheet->isLoading());
        QCOMPARE(window.model().projectSetup().state().projectSettingsInitialSection, CorvelProjectSettingsSection::interpreter);
        // No helper answers here: the snapshot comes without it.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->isLoading(), 10000);
        // The snapshot is dereferenced after loading has ended, when it is known to be filled.
        QVERIFY(!window.model().projectSetup().state().projectSettingsSnapshot->helperAvailable);

        QTest::keyClick(sheet, Qt::Key_Escape);
        // The model's flag drops while the key press is handled, so a plain check will do. The
        // sheet object goes later, through the event loop, so the next check has to poll.
        QVERIFY(!window.model().projectSetup().state().projectSettingsPresented);
        QTRY_VERIFY(!sheet);
        QVERIFY(window.isVisible());
    }
};

// Install Pyright without a helper: the sheet opened from the project
// status names Pyright, the one opened from the window's menus the
// project editor tools; both are the settings domain's code 2.
class TestProjectSettingsInstallRefusals : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first window is made: shownSettings looks for a
    // CorvelProjectSettingsView inside the sheet and would time out without one.
    void initTestCase() { CorvelProjectSettingsView::install(); }

    void refusalNamesWhatTheOpenerInstalls_data()
    {
        // The test function runs once for each row, each time with a fresh project and window.
        // fromStatus picks the opener and text is the exact message expected, so the second row
        // presents the sheet through the model and expects "project editor tools".
        QTest::addColumn<bool>("fromStatus");
        QTest::addColumn<QString>("text");
        QTest::newRow("project status") << true << QStringLiteral("Start Corvel Helper before installing Pyright.");
        QTest::newRow("window menu") << false
                                     << QStringLiteral("Start Corvel Helper before installing project editor tools.");
    }
    void refusalNamesWhatTheOpenerInstalls()
    {
        QFETCH(bool, fromStatus);
        QFETCH(QString, text);
        const SettingsProject project;
        CorvelWorkspaceWindow window(project.url());
        window.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        // Both branches end in the same sheet with the same install call; the opener is the one
        // difference, so a difference in the message must come from it.
        if (fromStatus) {
            auto* status = window.findChild<CorvelProjectStatusViewController*>();
            QVERIFY(status);
            status->openProjectSettings();
        } else {
            window.model().projectSetup().presentProjectSettings();
        }
        CorvelProjectSettingsView* view = shownSettings(window);
        QVERIFY(view);
        // Called on the model instead of through a button, so the check does not depend on the
        // editor section being shown or on its button being visible.
        view->model().installPyright();
        // The installation ends asynchronously, and the error is read once the busy flag has
        // dropped.
        QTRY_VERIFY_WITH_TIMEOUT(!view->model().state.isInstallingPyright, 15000);
        const auto& error = view->model().state.pyrightInstallationError;
        QVERIFY(error);
        QCOMPARE(error->domain(), QStringLiteral("CorvelProjectSettings"));
        QCOMPARE(error->code(), 2);
        QCOMPARE(error->localizedDescription(), text);
        // Closes the sheet and waits for it to go before the window and the project folder leave
        // scope.
        QTest::mouseClick(view->footer()->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!window.view()->projectSettingsSheet()->current());
    }
};

// The window's own menus open the sheet on their sections; Save stores the
// edits in the project's settings document, Cancel writes nothing.
class TestProjectSettingsMenus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Comes before any window is made, since the tests find their menu items by command id in
        // the window's menu bar.
        CorvelApplicationCommands::installCommandSet();
        CorvelProjectSettingsView::install();
        // What the application's test runs install at launch for Run's item.
        CorvelMenuOperations::installed().editRunConfigurations = [](CorvelNativeWorkspaceModel& model) {
            model.projectSetup().presentProjectSettings(CorvelProjectSettingsSection::run);
        };
    }

    // The hook sits in an object shared beyond this class, so it is emptied again for whatever
    // runs later in the same process.
    void cleanupTestCase() { CorvelMenuOperations::installed().editRunConfigurations = {}; }

    void fileMenuOpensInterpreterAndCancelWritesNothing()
    {
        const SettingsProject project;
        CorvelWorkspaceWindow window(project.url());
        window.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        // The project's settings document, where the window's store keeps them.
        const std::optional<QUrl> document = window.model().projectStore().activeWorkspaceURL();
        // With no document the path is empty; fileBytes then gives its marker both before and
        // after, and the comparison still holds.
        const QString documentPath = document ? document->toLocalFile() : QString();
        const QString folderConfiguration = project.root + QStringLiteral("/.corvel/project.json");

        QAction* open = windowMenuAction(window, QStringLiteral("file.projectSettings"));
        QVERIFY(open);
        // Polled, because the item's enabled state may settle only after the window is up.
        QTRY_VERIFY(open->isEnabled());
        open->trigger();
        CorvelProjectSettingsView* view = shownSettings(window);
        QVERIFY(view);
        QCOMPARE(view->selectedSection(), CorvelProjectSettingsSection::interpreter);
        QVERIFY(view->interpreterSection()->isVisible());
        // Taken after the sheet has loaded and before the first edit, so anything written while
        // opening is not blamed on Cancel.
        const QByteArray before = fileBytes(documentPath);

        // Edits in two sections, then Cancel.
        QTest::mouseClick(view->sectionButton(CorvelProjectSettingsSection::tasks), Qt::LeftButton);
        // The second line edit of the tasks section holds the test task's arguments; the Save test
        // below confirms it by finding its text under "test". The index follows the order of the
        // section's line edits, so a new edit placed ahead of it would shift it.
        QLineEdit* test = view->tasksSection()->findChildren<QLineEdit*>().at(1);
        QTest::keyClicks(test, QStringLiteral("-x"));
        QTest::mouseClick(view->sectionButton(CorvelProjectSettingsSection::interpreter), Qt::LeftButton);
        // A real change, as a new project starts in embedded mode. If Cancel let it through, the
        // interpreter mode check below would fail.
        view->interpreterSection()->modeButton(CorvelInterpreterMode::helperVirtualEnvironment)->click();
        QTest::mouseClick(view->footer()->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!window.view()->projectSettingsSheet()->current());
        QVERIFY(!window.model().projectSetup().state().projectSettingsPresented);
        // From here the edits are looked for in each place they could have leaked to: the settings
        // document, a configuration file in the project folder, and the store's project in memory.
        QCOMPARE(fileBytes(documentPath), before);
        QVERIFY(!QFile::exists(folderConfiguration));
        QCOMPARE(window.model().projectStore().project.interpreterMode, CorvelInterpreterMode::embedded);
        QVERIFY(window.model().projectStore().project.projectTaskArguments.isEmpty());

    }

    void runMenuOpensRunAndSaveStores()
    {
        const SettingsProject project;
        CorvelWorkspaceWindow window(project.url());
        window.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        const std::optional<QUrl> document = window.model().projectStore().activeWorkspaceURL();

        QAction* edit = windowMenuAction(window, QStringLiteral("run.editConfigurations"));
        QVERIFY(edit);
        QTRY_VERIFY(edit->isEnabled());
        // Arrives through the editRunConfigurations hook set in initTestCase, which asks for the
        // run section; that is why the sheet does not open on the interpreter here.
        edit->trigger();
        CorvelProjectSettingsView* view = shownSettings(window);
        QVERIFY(view);
        QCOMPARE(view->selectedSection(), CorvelProjectSettingsSection::run);
        QVERIFY(view->runSection()->isVisible());

        QTest::mouseClick(view->sectionButton(CorvelProjectSettingsSection::tasks), Qt::LeftButton);
        QLineEdit* test = view->tasksSection()->findChildren<QLineEdit*>().at(1);
        // The quotes make this two arguments, -k and the phrase without its quotes. Splitting at
        // every space would give five, so the count in the row and the stored list both show that
        // the quoting was understood.
        QTest::keyClicks(test, QStringLiteral("-k 'slow and not flaky'"));
        QCOMPARE(view->tasksSection()->shownRow(CorvelProjectTask::test).value, QStringLiteral("2 arguments"));
        QTest::mouseClick(view->footer()->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!window.view()->projectSettingsSheet()->current());

        // The document on disk holds the arguments, as a new store reads them.
        if (document) {
            const QJsonObject saved = QJsonDocument::fromJson(fileBytes(document->toLocalFile())).object();
            // Accepts two layouts of the document: the project's fields under a "project" key, or
            // the same fields at the top level.
            const QJsonObject record = saved.contains(QStringLiteral("project"))
                                           ? saved.value(QStringLiteral("project")).toObject()
                                           : saved;
            // A missing key gives an empty object or array in Qt's JSON classes, so a document
            // without the arguments fails this comparison instead of crashing.
            QCOMPARE(
                record.value(QStringLiteral("projectTaskArguments")).toObject().value(QStringLiteral("test")).toArray(),
                (QJsonArray{QStringLiteral("-k"), QStringLiteral("slow and not flaky")}));
        }
        // The store in memory is compared as well, and this check also runs when the window has no
        // document.
        QCOMPARE(window.model().projectStore().project.projectTaskArguments.value(QStringLiteral("test")),
                 (QStringList{QStringLiteral("-k"), QStringLiteral("slow and not flaky")}));
    }

    // Run › Project Actions: offered once the window has the project tools'
    // analysis (as the application installs it), and its Analyze runs the
    // analysis, whose record becomes the project's last task.
    void projectActionsMenuRunsTheAnalysis()
    {
        // Installed before the window is made, so that its model gets the analysis; the last line
        // of the test takes it out again.
        CorvelWorkspaceFileAnalysis::install();
        const SettingsProject project;
        CorvelWorkspaceWindow window(project.url());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Builds ids such as "run.projectTask.compile". The task name doubles as the failure
        // message, so a missing or disabled item is named in the test log.
        for (const char* task : {"compile", "test", "ruff", "mypy", "analyze"}) {
            QAction* action = windowMenuAction(window, QStringLiteral("run.projectTask.") + QLatin1String(task));
            QVERIFY2(action, task);
            QTRY_VERIFY2(action->isEnabled(), task);
        }
        windowMenuAction(window, QStringLiteral("run.projectTask.analyze"))->trigger();
        // Waited for by its own end: the analysis of a file the window opens records a result as well.
        QCOMPARE(window.model().diagnostics().runningProjectTask, std::optional(CorvelProjectTask::analyze));
        // The end of the run is the optional becoming empty; the stored result is looked at after
        // that.
        QTRY_VERIFY_WITH_TIMEOUT(!window.model().diagnostics().runningProjectTask, kHelperTimeout);
        const auto& record = window.model().projectStore().project.lastTaskResult;
        QVERIFY(record);
        QVERIFY(record->task == CorvelProjectTask::analyze);
        QVERIFY2(record->duration, "the project analysis's own record (a file's analysis times none)");
        // Empties the shared slot so that windows made by later tests do not get this analysis.
        CorvelWorkspaceSubsystems::installed().analysis = {};
    }

    // A configuration added in Edit Configurations… is active once saved,
    // even while the toolbar ran the current selected file.
    void addedConfigurationIsActiveAfterSave()
    {
        const SettingsProject project;
        CorvelWorkspaceWindow window(project.url());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        CorvelNativeWorkspaceModel& model = window.model();
        model.openFile(QUrl::fromLocalFile(project.root + QStringLiteral("/main.py")));
        QTRY_VERIFY(model.selectedFileIsPython());
        // Builds the rows again on each call, so a title looked up before and after Save shows the
        // symbols of that moment. It returns a copy, because the list the row was found in ends
        // with the call.
        const auto row = [&](const QString& title) {
            const QList<CorvelMenuRow> rows = CorvelToolbarMenus::runConfigurations(model);
            const auto found = std::find_if(rows.cbegin(), rows.cend(),
                                            [&](const CorvelMenuRow& candidate) { return candidate.title == title; });
            return found == rows.cend() ? std::optional<CorvelMenuRow>() : std::optional<CorvelMenuRow>(*found);
        };
        row(QStringLiteral("Current Selected File"))->action();
        // Establishes the starting point: without it, the title check after Save could pass
        // although nothing had switched.
        QCOMPARE(model.runs().toolbarRunConfigurationTitle(), QStringLiteral("Current Selected File"));

        row(QStringLiteral("Edit Configurations…"))->action();
        CorvelProjectSettingsView* view = shownSettings(window);
        QVERIFY(view);
        QCOMPARE(view->selectedSection(), CorvelProjectSettingsSection::run);
        QTest::mouseClick(view->runSection()->addButton(), Qt::LeftButton);
        QTRY_COMPARE(view->runSection()->nameEdit()->text(), QStringLiteral("Python"));
        // Emptied first, since typed keys are inserted into the text already there and the path
        // would be mixed with it.
        view->runSection()->scriptEdit()->clear();
        QTest::keyClicks(view->runSection()->scriptEdit(), project.root + QStringLiteral("/main.py"));
        QTest::mouseClick(view->footer()->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!window.view()->projectSettingsSheet()->current());

        // The same fact is read in three places: the toolbar's title, the store's active
        // configuration, and the menu, where the checkmark must have moved to the new row and left
        // the old one.
        QCOMPARE(model.runs().toolbarRunConfigurationTitle(), QStringLiteral("Python"));
        const std::optional<CorvelRunConfiguration> active = model.projectStore().activeRunConfiguration();
        QVERIFY(active);
        QCOMPARE(active->name, QStringLiteral("Python"));
        QCOMPARE(row(QStringLiteral("Python"))->symbol, QStringLiteral("checkmark"));
        QVERIFY(row(QStringLiteral("Current Selected File"))->symbol.isEmpty());
    }

    // A Save the store cannot write (a folder stands where the settings
    // document goes) keeps the sheet and the user's edits, says why, and
    // leaves the store, the document and the explicit-mode default as they
    // were; once the document can be written a Save stores everything,
    // while Cancel closes the sheet with nothing stored.
    void failedSaveKeepsTheSheet_data()
    {
        QTest::addColumn<bool>("saveAgain");
        QTest::newRow("then save") << true;
        QTest::newRow("then cancel") << false;
    }

    void failedSaveKeepsTheSheet()
    {
        QFETCH(bool, saveAgain);
        // The application's folders, where a window's store keeps its document.
        QVERIFY(CorvelProjectLaunch::prepare());
        // User defaults outlive a window. The "then save" row ends with this key set to true, so
        // without the removal the "then cancel" row would find it true after its failed Save.
        CorvelUserDefaults::standard().remove(CorvelProjectStore::interpreterModeExplicitDefaultsKey);
        const SettingsProject project;
        CorvelWorkspaceWindow window(project.url());
        window.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        const std::optional<QUrl> document = window.model().projectStore().activeWorkspaceURL();
        QVERIFY(document);
        const QString documentPath = document->toLocalFile();
        // Kept for two uses: it is written back once the obstacle is gone, and it is what the
        // cancel row compares the document with at the end.
        const QByteArray before = fileBytes(documentPath);
        QVERIFY(QFile::remove(documentPath));
        // Turns the document's own path into a folder, with a child so that it is not empty.
        // Writing a file there, or renaming one onto it, then fails. This happens after the window
        // has opened, so the store has already chosen its path.
        QVERIFY(QDir().mkpath(documentPath + QStringLiteral("/blocking")));

        QAction* open = windowMenuAction(window, QStringLiteral("file.projectSettings"));
        QTRY_VERIFY(open && open->isEnabled());
        open->trigger();
        CorvelProjectSettingsView* view = shownSettings(window);
        QVERIFY(view);
        view->interpreterSection()->modeButton(CorvelInterpreterMode::helperVirtualEnvironment)->click();
        QTest::mouseClick(view->sectionButton(CorvelProjectSettingsSection::tasks), Qt::LeftButton);
        QLineEdit* test = view->tasksSection()->findChildren<QLineEdit*>().at(1);
        QTest::keyClicks(test, QStringLiteral("-x"));
        QTest::mouseClick(view->footer()->saveButton(), Qt::LeftButton);

        // Fetched after the failed Save, to show that the window still has its sheet; the alert is
        // then searched for among the sheet's children.
        QPointer<CorvelProjectSettingsSheet> sheet = window.view()->projectSettingsSheet()->current();
        QVERIFY(sheet);
        QPointer<QMessageBox> alert;
        // The macro evaluates its expression on every poll, so the assignment repeats the search
        // by object name until the alert exists and leaves it in the pointer.
        QTRY_VERIFY((alert = sheet->findChild<QMessageBox*>(QStringLiteral("projectSettingsSaveAlert"))) != nullptr);
        QTRY_VERIFY(alert->isVisible());
        QCOMPARE(alert->text(), CorvelProjectSettingsSheet::saveFailedText);
        // The system's reason: a folder stands where the file goes.
        QCOMPARE(alert->informativeText(), CorvelError::fileWriteError(EISDIR, documentPath).localizedDescription());
        QVERIFY(window.model().projectSetup().state().projectSettingsPresented);
        QVERIFY(sheet->isVisible());
        // Reads the very line edit typed into before Save, so the sheet was kept with its widgets
        // and not built anew.
        QCOMPARE(test->text(), QStringLiteral("-x"));
        QCOMPARE(view->model().state.interpreterMode, CorvelInterpreterMode::helperVirtualEnvironment);
        // A reference, not a copy: the same name shows the untouched project here and, further
        // down, what the second Save or the Cancel left in it.
        const CorvelProject& stored = window.model().projectStore().project;
        QCOMPARE(stored.interpreterMode, CorvelInterpreterMode::embedded);
        QVERIFY(stored.projectTaskArguments.isEmpty());
        QVERIFY(!CorvelUserDefaults::standard().boolValue(CorvelProjectStore::interpreterModeExplicitDefaultsKey));
        QVERIFY(QFileInfo(documentPath).isDir());
        QVERIFY(!QFile::exists(project.root + QStringLiteral("/.corvel/project.json")));
        // The alert is dismissed and waited out before the footer is clicked again.
        alert->accept();
        QTRY_VERIFY(!alert);

        QVERIFY(QDir(documentPath).removeRecursively());
        QFile restored(documentPath);
        QVERIFY(restored.open(QIODevice::WriteOnly));
        restored.write(before);
        // Closing writes out QFile's buffer. The object lives to the end of the test, so without
        // this the sheet or the final comparison could meet an incomplete document.
        restored.close();
        if (saveAgain) {
            QTest::mouseClick(view->footer()->saveButton(), Qt::LeftButton);
            QTRY_VERIFY(!window.view()->projectSettingsSheet()->current());
            QCOMPARE(stored.interpreterMode, CorvelInterpreterMode::helperVirtualEnvironment);
            QCOMPARE(stored.projectTaskArguments.value(QStringLiteral("test")), QStringList{QStringLiteral("-x")});
            // This default was false after the failed Save and is true now: it follows a Save that
            // was stored, not the click on the mode button.
            QVERIFY(CorvelUserDefaults::standard().boolValue(CorvelProjectStore::interpreterModeExplicitDefaultsKey));
            // A second store on the same folder has none of the window's state in memory, so what
            // it holds was read from disk.
            CorvelProjectStore reread(project.url());
            QCOMPARE(reread.project.projectTaskArguments.value(QStringLiteral("test")), QStringList{QStringLiteral("-x")});
        } else {
            QTest::mouseClick(view->footer()->cancelButton(), Qt::LeftButton);
            QTRY_VERIFY(!window.view()->projectSettingsSheet()->current());
            QCOMPARE(stored.interpreterMode, CorvelInterpreterMode::embedded);
            QVERIFY(stored.projectTaskArguments.isEmpty());
            QCOMPARE(fileBytes(documentPath), before);
        }
    }
};

// Refresh and Install Pyright against the real helper, which makes the
// project's .venv and installs pyright from a wheel on a loopback index.
class TestProjectSettingsHelper : public QObject {
    Q_OBJECT
private:
    // Holds the wheel files handed to the index. Being declared first it is destroyed last, after
    // the index and the helper process.
    QTemporaryDir m_folder;
    CorvelLoopbackPackageIndex m_index{false};
    QProcess m_helper;

private Q_SLOTS:
    void initTestCase()
    {
        CorvelApplicationCommands::installCommandSet();
        CorvelProjectSettingsView::install();
        QVERIFY(m_folder.isValid());
        const QString wheels = m_folder.filePath(QStringLiteral("wheels"));
        QDir().mkpath(wheels);
        // Each package is built as version 1.0, which is where the "pyright-1.0.dist-info"
        // searched for later gets its name. An empty path from buildWheel means failure, with the
        // reason in error.
        for (const QString& name : {QStringLiteral("pyright"), QStringLiteral("pytest"), QStringLiteral("coverage")}) {
            QString error;
            const QString wheel = CorvelLoopbackPackageIndex::buildWheel(wheels, name, QStringLiteral("1.0"), &error);
            QVERIFY2(!wheel.isEmpty(), qPrintable(error));
            m_index.addWheel(name, wheel);
        }
        // The server has to be listening before its address is put into the environment below, and
        // that environment has to be complete before the helper starts.
        QVERIFY(m_index.listen());
        // A copy: the changes reach the helper and the processes that inherit from it, not the
        // test program itself.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PIP_INDEX_URL"), m_index.url(QStringLiteral("/simple/")).toString());
        // pip treats /dev/null here as "read no configuration files", so a machine's own pip
        // settings cannot point it at another index.
        environment.insert(QStringLiteral("PIP_CONFIG_FILE"), QStringLiteral("/dev/null"));
        environment.insert(QStringLiteral("PIP_DISABLE_PIP_VERSION_CHECK"), QStringLiteral("1"));
        environment.insert(QStringLiteral("PIP_NO_INPUT"), QStringLiteral("1"));
        // Without a cache, pip has to get the wheel from the loopback index and cannot reuse one
        // kept from an earlier run.
        environment.insert(QStringLiteral("PIP_NO_CACHE_DIR"), QStringLiteral("1"));
        // An extra index would be searched alongside the loopback one. The two Python variables
        // removed next could change which modules and which standard library the helper's Python
        // processes load.
        environment.remove(QStringLiteral("PIP_EXTRA_INDEX_URL"));
        environment.remove(QStringLiteral("PYTHONPATH"));
        environment.remove(QStringLiteral("PYTHONHOME"));
        // An empty string means the helper started; otherwise the text is the reason, and it
        // becomes the failure message.
        const QString failure = CorvelHelperProgramProcess::start(m_helper, environment);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void cleanupTestCase() { CorvelHelperProgramProcess::stop(m_helper); }

    void refreshAndInstallPyright()
    {
        const SettingsProject project;
        CorvelWorkspaceWindow window(project.url());
        window.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        QAction* open = windowMenuAction(window, QStringLiteral("file.projectSettings"));
        QTRY_VERIFY(open && open->isEnabled());
        open->trigger();
        CorvelProjectSettingsView* view = shownSettings(window);
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(view->model().state.displayedHelperAvailable, 15000);
        // No .venv exists at the start, so finding one after the installation shows that the
        // installation made it.
        QVERIFY(!view->model().state.displayedVirtualEnvironmentExists);

        // Refresh (shown for the helper's interpreter) asks the helper again
        // and keeps the sheet.
        view->interpreterSection()->modeButton(CorvelInterpreterMode::helperVirtualEnvironment)->click();
        QPushButton* refresh = view->interpreterSection()->refreshButton();
        QVERIFY(refresh->isVisible());
        const qsizetype requestsBefore = m_index.requests().size();
        refresh->click();
        // The helper's answer comes asynchronously; availability is read again after the refresh
        // has ended, so it is the new answer that is checked.
        QTRY_VERIFY_WITH_TIMEOUT(!view->model().state.isRefreshingHelperStatus, 15000);
        QVERIFY(view->model().state.displayedHelperAvailable);
        QCOMPARE(m_index.requests().size(), requestsBefore);  // looking installs nothing

        // Install Pyright (the editor section's action; its button shows once
        // the .venv's tools were inspected) makes the .venv and puts pyright in it.
        QTest::mouseClick(view->sectionButton(CorvelProjectSettingsSection::editor), Qt::LeftButton);
        view->model().installPyright();
        // The flag must be up as soon as the call returns. If it were raised later, the wait below
        // could succeed at once and the checks would run before anything was installed.
        QVERIFY(view->model().state.isInstallingPyright);
        QTRY_VERIFY_WITH_TIMEOUT(!view->model().state.isInstallingPyright, kHelperTimeout);
        const auto& installError = view->model().state.pyrightInstallationError;
        // The conditional lets the message be built without reading an error that is not there.
        QVERIFY2(!installError, qPrintable(installError ? installError->localizedDescription() : QString()));
        QVERIFY(QFileInfo(project.root + QStringLiteral("/.venv/bin/python")).exists());
        QVERIFY(view->model().state.displayedVirtualEnvironmentExists);
        QVERIFY(view->model().state.displayedProjectToolStatus);
        // Searched with subfolders because site-packages lies in a folder named after the Python
        // version, which differs between machines. The dist-info folder is what pip leaves for an
        // installed distribution, so it shows more than the mere presence of a .venv.
        QDirIterator found(project.root + QStringLiteral("/.venv/lib"), {QStringLiteral("pyright-1.0.dist-info")},
                           QDir::Dirs, QDirIterator::Subdirectories);
        QVERIFY(found.hasNext());
        // The mode chosen before the refresh is still selected in the sheet after the
        // installation, while the check below finds the store's own project unchanged.
        QCOMPARE(view->model().state.interpreterMode, CorvelInterpreterMode::helperVirtualEnvironment);
        // Nothing is stored until Save.
        QCOMPARE(window.model().projectStore().project.interpreterMode, CorvelInterpreterMode::embedded);
        QTest::mouseClick(view->footer()->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!window.view()->projectSettingsSheet()->current());
    }
};

// Each test class is registered here by name. The .moc include follows the class definitions
// because classes with Q_OBJECT in a .cpp file need their generated code in the same translation
// unit.
CORVEL_TEST_CLASS(TestProjectSettingsWindow)
CORVEL_TEST_CLASS(TestProjectSettingsMenus)
CORVEL_TEST_CLASS(TestProjectSettingsInstallRefusals)
CORVEL_TEST_CLASS(TestProjectSettingsHelper)
#include "tst_project_settings_window.moc"
