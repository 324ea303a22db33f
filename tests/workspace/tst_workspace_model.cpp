// Building a workspace model for a real project folder: restored layout and
// state, the registry, activation, tear-down, the helper status, the run
// target and Stop.
#include "CorvelControllerTestAccess.h"
#include "CorvelNativeWorkspaceModelTestAccess.h"
#include "CorvelTest.h"

#include "CorvelFileWriter.h"
#include "CorvelNotificationCenter.h"
#include "CorvelProjectStore.h"
#include "CorvelProjectStructureScanner.h"
#include "CorvelTerminalController.h"
#include "WorkspaceTestSupport.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <QTest>

using Key = CorvelWorkspaceWindowStateStore::Key;

namespace {

// Stores window-state values as an earlier session of the window did.
void storeWindowState(const QUrl& project, const std::function<void(CorvelWorkspaceWindowStateStore&)>& write)
{
    // Writes through the real store into the standard defaults, where a model for the same project
    // URL finds the values. Call it before makeModel(), since the layout is restored while the
    // model is built.
    CorvelWorkspaceWindowStateStore store(project, CorvelUserDefaults::standard());
    write(store);
}

// Fills in only the id, name and script path. A configuration that runs a module has to be built
// by hand, as one of the run target tests does.
CorvelRunConfiguration scriptConfiguration(const QString& id, const QString& name, const QString& scriptPath)
{
    CorvelRunConfiguration configuration;
    configuration.id = id;
    configuration.name = name;
    configuration.scriptPath = scriptPath;
    return configuration;
}

}  // namespace

// The folder's structure as the application reads it, noting the threads
// that asked.
class ThreadRecordingScanner final : public CorvelProjectStructureScanner {
public:
    CorvelProjectStructure inspect(const QUrl& projectURL) const override
    {
        ++calls;
        // The thread of the application object is the main thread; calls made there are counted
        // apart so that a test can demand there were none.
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            ++onMainThread;
        }
        // The result is the real structure of the folder, so whatever depends on it behaves as it
        // would without the recording.
        return CorvelProjectStructure::inspect(projectURL);
    }
    // Mutable because inspect() is const, and atomic because the tree's worker may count while the
    // test's thread reads.
    mutable std::atomic<int> calls = 0;
    mutable std::atomic<int> onMainThread = 0;
};

// Most slots put files, a project record or window state on disk first, then build a model and
// look at what it restored. Anything to be restored must therefore be written before makeModel().
// The later slots build two models for one folder, or play the part of the helper or debugger, to
// see how a living model reacts.
class TestWorkspaceModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newProjectDefaults()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        // A reference into the model, so it is valid only as long as the model lives.
        const CorvelWorkspaceLayoutState& layout = model->layout();
        QCOMPARE(layout.leftTopTool, CorvelToolWindowID(CorvelToolWindowID::project));
        QCOMPARE(layout.leftBottomTool, std::optional<CorvelToolWindowID>(CorvelToolWindowID::structure));
        QVERIFY(layout.sidebarVisible);
        QVERIFY(layout.aiVisible);
        QCOMPARE(layout.rightColumnSurface, CorvelRightColumnSurface(CorvelRightColumnSurface::assistant));
        QCOMPARE(layout.resultsSurface, std::optional<CorvelResultsSurface>(CorvelResultsSurface::run));
        QCOMPARE(layout.lastResultsSurface, CorvelResultsSurface(CorvelResultsSurface::run));
        QCOMPARE(layout.leftColumnWidth, 216.0);
        QCOMPARE(layout.leftSlotSplit, 240.0);
        QCOMPARE(layout.dockHeight, 190.0);
        QCOMPARE(layout.aiColumnWidth, 206.0);

        // The real store bound the folder: the tree shows it, a new project
        // targets the selected file.
        QCOMPARE(model->tree().roots.size(), 1);
        QCOMPARE(model->tree().roots.first().path, fixture.projectPath());
        // One means the tree was loaded once while the model was built; other tests compare later
        // values of this token to detect a reload.
        QCOMPARE(model->tree().treeReloadToken, 1);
        QVERIFY(model->runs().state().usesCurrentSelectedFileRunConfiguration);
        QCOMPARE(model->projectStore().project.rootPath, std::optional<QString>(fixture.projectPath()));
        // A dash stands in the branch's place in this folder without a repository.
        QCOMPARE(model->git().state().gitBranch, QStringLiteral("—"));
        QVERIFY(!model->selectedFileURL());
    }

    void restoredLayout_data()
    {
        // The column selects both what is stored beforehand and what is checked afterwards, so a
        // new row needs a branch in each of the two if chains below. The last else takes every
        // name not listed.
        QTest::addColumn<QString>("case_");
        QTest::newRow("clamped sizes") << QStringLiteral("sizes");
        QTest::newRow("ollama in the dock") << QStringLiteral("ollama");
        QTest::newRow("tools") << QStringLiteral("tools");
        QTest::newRow("collapsed dock") << QStringLiteral("collapsed");
    }

    void restoredLayout()
    {
        QFETCH(QString, case_);
        WorkspaceFixture fixture;
        storeWindowState(fixture.projectURL(), [&](CorvelWorkspaceWindowStateStore& state) {
            if (case_ == QLatin1String("sizes")) {
                // Two sizes lie outside their range and are pulled to the nearest limit: 100
                // becomes 180 and 900 becomes 520. The width of 300 is allowed and stays.
                state.setDouble(100, Key::leftContentWidth);
                state.setDouble(900, Key::bottomHeight);
                state.setDouble(300, Key::aiWidth);
            } else if (case_ == QLatin1String("ollama")) {
                // Ollama is shown in the right column, so a state that names it for the dock opens
                // that column, even though the column was stored as collapsed, and leaves the dock
                // empty.
                state.setString(QStringLiteral("ollama"), Key::resultsSurface);
                state.setBool(true, Key::aiCollapsed);
            } else if (case_ == QLatin1String("tools")) {
                // Neither tool may sit in the left column, so each slot falls back to its default:
                // project above, structure below.
                state.setString(QStringLiteral("assistant"), Key::leftTopTool);
                state.setString(QStringLiteral("git"), Key::leftBottomTool);
            } else {
                // The collapsed flags win over the stored names: the dock stays closed but
                // remembers tests as its last surface, and bookmarks is not brought back into the
                // hidden bottom slot.
                state.setString(QStringLiteral("tests"), Key::resultsSurface);
                state.setBool(true, Key::resultsCollapsed);
                state.setBool(false, Key::leftBottomVisible);
                state.setString(QStringLiteral("bookmarks"), Key::leftBottomTool);
            }
        });
        const auto model = fixture.makeModel();
        const CorvelWorkspaceLayoutState& layout = model->layout();
        if (case_ == QLatin1String("sizes")) {
            QCOMPARE(layout.leftColumnWidth, 180.0);
            QCOMPARE(layout.dockHeight, 520.0);
            QCOMPARE(layout.aiColumnWidth, 300.0);
        } else if (case_ == QLatin1String("ollama")) {
            QCOMPARE(layout.rightColumnSurface, CorvelRightColumnSurface(CorvelRightColumnSurface::ollama));
            QVERIFY(layout.aiVisible);
            QVERIFY(!layout.resultsSurface);
            QCOMPARE(layout.lastResultsSurface, CorvelResultsSurface(CorvelResultsSurface::run));
        } else if (case_ == QLatin1String("tools")) {
            QCOMPARE(layout.leftTopTool, CorvelToolWindowID(CorvelToolWindowID::project));
            QCOMPARE(layout.leftBottomTool, std::optional<CorvelToolWindowID>(CorvelToolWindowID::structure));
        } else {
            QVERIFY(!layout.resultsSurface);
            QCOMPARE(layout.lastResultsSurface, CorvelResultsSurface(CorvelResultsSurface::tests));
            QVERIFY(!layout.leftBottomTool);
        }
    }

    void restoredNavigationAndRecentFiles()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "a\n");
        fixture.write(QStringLiteral("b.py"), "b\n");
        {
            // The inner block ends the first session before the file is removed, leaving its
            // recent files and navigation stored for the next model.
            auto model = fixture.makeModel();
            model->openFile(fixture.url(QStringLiteral("a.py")));
            model->openFile(fixture.url(QStringLiteral("b.py")));
        }
        QVERIFY(QFile::remove(fixture.path(QStringLiteral("a.py"))));
        const auto model = fixture.makeModel();
        // The file that is gone is dropped silently.
        QCOMPARE(model->documents().recentFiles, QList<QUrl>{fixture.url(QStringLiteral("b.py"))});
        // Going back from b.py would lead to a.py, so with that file gone there is nowhere left to
        // go.
        QVERIFY(model->navigationBackStack().isEmpty());

        storeWindowState(fixture.projectURL(), [](CorvelWorkspaceWindowStateStore& state) {
            // A damaged stored value must give an empty stack and must not keep the model from
            // being built.
            state.setString(QStringLiteral("not json"), Key::navigationBack);
        });
        QVERIFY(fixture.makeModel()->navigationBackStack().isEmpty());
    }

    // A project with no last configuration, or with the reserved id "current-editor", runs the
    // selected file; any other id here selects that stored configuration.
    void runTargetModeFromTheProject_data()
    {
        QTest::addColumn<std::optional<QString>>("lastID");
        QTest::addColumn<bool>("currentFileMode");
        QTest::newRow("none") << std::optional<QString>() << true;
        QTest::newRow("current editor") << std::optional<QString>(QStringLiteral("current-editor")) << true;
        QTest::newRow("a configuration") << std::optional<QString>(QStringLiteral("serve")) << false;
    }

    void runTargetModeFromTheProject()
    {
        QFETCH(std::optional<QString>, lastID);
        QFETCH(bool, currentFileMode);
        WorkspaceFixture fixture;
        {
            // The store is saved and released before the model opens the same project, so the
            // model reads these values from disk.
            CorvelProjectStore store(fixture.projectURL(), false);
            store.project.runConfigurations = {
                scriptConfiguration(QStringLiteral("serve"), QStringLiteral("Serve"), fixture.path(QStringLiteral("s.py")))};
            store.project.lastRunConfigurationID = lastID;
            store.save();
        }
        QCOMPARE(fixture.makeModel()->runs().state().usesCurrentSelectedFileRunConfiguration, currentFileMode);
    }

    void defaultFile_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("opened");
        // A new window opens main.py if there is one, otherwise README.md. Other files, even a
        // Python file such as app.py, are not opened on their own.
        QTest::newRow("main and readme") << QStringList{QStringLiteral("main.py"), QStringLiteral("README.md")}
                                         << QStringLiteral("main.py");
        QTest::newRow("readme") << QStringList{QStringLiteral("README.md")} << QStringLiteral("README.md");
        QTest::newRow("neither") << QStringList{QStringLiteral("app.py")} << QString();
    }

    void defaultFile()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, opened);
        WorkspaceFixture fixture;
        for (const QString& file : files) {
            fixture.write(file, "x\n");
        }
        const auto model = fixture.makeModel();
        QCOMPARE(model->selectedFileURL(),
                 opened.isEmpty() ? std::optional<QUrl>() : std::optional<QUrl>(fixture.url(opened)));
    }

    // A failed analysis means one of two things: it found problems, or it could not run.
    // Diagnostics in the record decide which, and only a failure without them is reported as an
    // error.
    void analysisRestore_data()
    {
        QTest::addColumn<bool>("withDiagnostics");
        QTest::newRow("failed without diagnostics") << false;
        QTest::newRow("failed with diagnostics") << true;
    }

    void analysisRestore()
    {
        QFETCH(bool, withDiagnostics);
        WorkspaceFixture fixture;
        {
            CorvelProjectStore store(fixture.projectURL(), false);
            CorvelProjectTaskRecord record;
            record.task = CorvelProjectTask::analyze;
            record.ok = false;
            record.finishedAt = QDateTime::currentDateTimeUtc();
            // The text starts with a line break and has a line after the message, so neither the
            // raw first line nor the whole preview gives the expected "pyright: not found".
            record.stderrPreview = QStringLiteral("\npyright: not found\nmore");
            if (withDiagnostics) {
                CorvelProjectDiagnostic diagnostic;
                diagnostic.message = QStringLiteral("bad");
                diagnostic.severity = QStringLiteral("error");
                record.diagnostics = QList<CorvelProjectDiagnostic>{diagnostic};
            }
            store.project.lastTaskResult = record;
            store.save();
        }
        const auto model = fixture.makeModel();
        QCOMPARE(model->diagnostics().diagnostics.size(), withDiagnostics ? 1 : 0);
        QCOMPARE(model->diagnostics().analysisError,
                 withDiagnostics ? std::optional<QString>() : std::optional<QString>(QStringLiteral("pyright: not found")));
    }

    void registryActivationAndTearDown()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("main.py"), "print(1)\n");
        CorvelWorkspaceRegistry& registry = CorvelWorkspaceRegistry::shared();
        // Two windows on one folder: the registry has to tell them apart by model, not by project
        // path.
        auto first = fixture.makeModel();
        auto second = fixture.makeModel();

        // Activated twice to show that a window is registered only once; the list of live
        // workspaces below holds it a single time.
        first->activate();
        first->activate();
        QVERIFY(CorvelNativeWorkspaceModelTestAccess::hasApplicationActivationObserver(*first));
        second->activate();
        QCOMPARE(registry.activeWorkspace(), second.get());
        QCOMPARE(registry.liveWorkspaces(), (QList<CorvelNativeWorkspaceModel*>{first.get(), second.get()}));

        // The MCP state names the project and the selected file.
        CorvelFileWriter::waitForPendingWrites();
        QFile state(QelUrlUtility::mcpStateURL->toLocalFile());
        QVERIFY(state.open(QIODevice::ReadOnly));
        const QJsonObject written = QJsonDocument::fromJson(state.readAll()).object();
        QCOMPARE(written.value(QStringLiteral("projectPath")).toString(), fixture.projectPath());
        // Nobody opened main.py here; it is selected because a new window opens it by default.
        QCOMPARE(written.value(QStringLiteral("selectedFilePath")).toString(), fixture.path(QStringLiteral("main.py")));
        QVERIFY(written.contains(QStringLiteral("updatedAt")));

        // Building the models may have stopped terminals already; clearing the list leaves only
        // what tearDown() stops, which is every terminal surface.
        fixture.terminals->stopped.clear();
        second->tearDown();
        QVERIFY(!registry.activeWorkspace());  // no other window is chosen
        QVERIFY(!CorvelNativeWorkspaceModelTestAccess::hasApplicationActivationObserver(*second));
        QCOMPARE(fixture.terminals->stopped, CorvelTerminalController::terminalSurfaces());
        QCOMPARE(registry.liveWorkspaces(), QList<CorvelNativeWorkspaceModel*>{first.get()});
        first.reset();  // released: the registry never kept it alive
        QVERIFY(registry.liveWorkspaces().isEmpty());
    }

    void onlyTheActiveWorkspaceReactsToApplicationActivation()
    {
        WorkspaceFixture fixture;
        auto inactive = fixture.makeModel();
        auto active = fixture.makeModel();
        inactive->activate();
        active->activate();
        // Both trees must have finished their first loads before the tokens are noted, or a late
        // load would look like a reaction to the notice.
        WorkspaceFixture::waitForTree(*inactive);
        WorkspaceFixture::waitForTree(*active);
        const int inactiveToken = inactive->tree().treeReloadToken;
        const int activeToken = active->tree().treeReloadToken;

        CorvelNotificationCenter::defaultCenter().post(CorvelNativeWorkspaceModel::applicationDidBecomeActiveNotification);
        // Checked before the event loop runs again, to catch a reload that the notice would start
        // directly.
        QVERIFY(!inactive->isTreeReloading());
        // QTRY_COMPARE keeps the event loop running while it waits, which gives queued work of
        // either window its turn.
        QTRY_COMPARE(active->tree().treeReloadToken, activeToken + 1);
        // By now whatever the notice queued has run: a reload of the other
        // window would have started, and is waited for.
        QTRY_VERIFY(!inactive->isTreeReloading());
        QCOMPARE(inactive->tree().treeReloadToken, inactiveToken);
        active->tearDown();
        inactive->tearDown();
    }

    void helperThatDoesNotAnswer()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        // No helper listens in the test's runtime folder.
        QTRY_VERIFY_WITH_TIMEOUT(model->helper().helperStatusChecked, 10000);
        QVERIFY(!model->helper().helperAvailable);
        QCOMPARE(model->packageManager().state().environmentStatus, QStringLiteral("Corvel Helper is not running"));
        QVERIFY(model->project().projectNeedSnapshot);
        // An absent helper has the terminal surfaces stopped, each of them exactly once and in
        // their usual order.
        QCOMPARE(fixture.terminals->stopped, CorvelTerminalController::terminalSurfaces());
    }

    void debuggerCallbacks()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "x\ny\n");
        const auto model = fixture.makeModel();
        // The model set these callbacks when it was built, and the test calls them in the
        // debugger's place. A new location is stored and its file is also opened, so the user sees
        // where execution halted.
        fixture.debugger->onLocationChange(CorvelDebugLocation{fixture.url(QStringLiteral("a.py")), 2});
        QCOMPARE(model->debugging().state().location, std::optional<CorvelDebugLocation>({fixture.url(QStringLiteral("a.py")), 2}));
        QCOMPARE(model->selectedFileURL(), std::optional<QUrl>(fixture.url(QStringLiteral("a.py"))));
        // The end of a session must reach the terminals exactly once.
        fixture.debugger->onSessionEnd(QStringLiteral("Debug session ended"));
        QCOMPARE(fixture.terminals->endedDebugSessions.size(), 1);
    }
};

// Covers the choice of what Run would start, the toolbar's list of configurations and the ways
// Stop can go. Projects are stored before the model is built, while a run in progress is faked by
// changing the run state with updateRun(), so no script is started. The fixture's runActions
// counts forced stops and decides when the faked run ends.
class TestRunTarget : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void titlesTargetsAndRun_data()
    {
        QTest::addColumn<bool>("currentFileMode");
        QTest::addColumn<QString>("configuration");  // "", "script" or "module"
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("canRun");
        // Without a configuration only a Python file can be the target, so a Markdown file leaves
        // Run disabled.
        QTest::newRow("markdown in file mode") << true << QString() << QStringLiteral("notes.md")
                                               << QStringLiteral("Current Selected File")
                                               << QStringLiteral("No Python target") << false;
        // The suffix is compared without regard to letter case, and .pyw counts as Python.
        QTest::newRow("PYW in capitals") << true << QString() << QStringLiteral("tool.PYW")
                                         << QStringLiteral("Current Selected File") << QStringLiteral("tool.PYW") << true;
        // A configuration decides alone: the selected notes.md does not matter, and the target is
        // just the file name of "/srv/app/serve.py".
        QTest::newRow("script configuration") << false << QStringLiteral("script") << QStringLiteral("notes.md")
                                              << QStringLiteral("Serve") << QStringLiteral("serve.py") << true;
        // A configuration with a module name but no script path has no target, and Run stays
        // disabled.
        QTest::newRow("module configuration") << false << QStringLiteral("module") << QStringLiteral("notes.md")
                                              << QStringLiteral("Module") << QStringLiteral("No Python target") << false;
        // The stored id matches no configuration, so the selected file is used although file mode
        // is off. The title "Current File" sets this apart from the chosen mode, "Current Selected
        // File".
        QTest::newRow("no configuration") << false << QString() << QStringLiteral("a.py") << QStringLiteral("Current File")
                                          << QStringLiteral("a.py") << true;
    }

    void titlesTargetsAndRun()
    {
        QFETCH(bool, currentFileMode);
        QFETCH(QString, configuration);
        QFETCH(QString, selected);
        QFETCH(QString, title);
        QFETCH(QString, target);
        QFETCH(bool, canRun);
        WorkspaceFixture fixture;
        fixture.write(selected, "x\n");
        {
            CorvelProjectStore store(fixture.projectURL(), false);
            if (configuration == QLatin1String("script")) {
                store.project.runConfigurations = {scriptConfiguration(QStringLiteral("serve"), QStringLiteral("Serve"),
                                                                       QStringLiteral("/srv/app/serve.py"))};
            } else if (configuration == QLatin1String("module")) {
                CorvelRunConfiguration module;
                module.id = QStringLiteral("module");
                module.name = QStringLiteral("Module");
                module.moduleName = QStringLiteral("pkg.main");
                store.project.runConfigurations = {module};
            }
            // The id "gone" belongs to no stored configuration, which gives the rows without one a
            // last choice that cannot be found.
            store.project.lastRunConfigurationID =
                configuration.isEmpty() ? std::optional<QString>(QStringLiteral("gone")) : std::optional<QString>(configuration == QLatin1String("script") ? QStringLiteral("serve") : QStringLiteral("module"));
            store.save();
        }
        const auto model = fixture.makeModel();
        // The mode is set by hand after building, because the model would otherwise derive it from
        // the stored id and the rows could not choose it freely.
        updateRun(*model, [&](CorvelWorkspaceRunState& run) { run.usesCurrentSelectedFileRunConfiguration = currentFileMode; });
        model->openFile(fixture.url(selected));
        QCOMPARE(model->runs().toolbarRunConfigurationTitle(), title);
        QCOMPARE(model->runs().runTargetName(), target);
        QCOMPARE(model->runs().canRun(), canRun);
    }

    // The structure (a walk of up to 2,000 entries of the folder) is read
    // on the tree's worker however often the tree reloads, never on the
    // main thread; the toolbar still offers the entry point it finds.
    void structureIsReadOffTheMainThread()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("main.py"), "print(1)\n");
        const auto scanner = std::make_shared<ThreadRecordingScanner>();
        // Installed before the model exists, so that the very first read of the structure is
        // counted as well.
        CorvelProjectStructureScanner::setShared(scanner);
        // The scanner is shared by the whole process. The guard removes it even when a failed
        // check leaves the function early, so later tests do not use it.
        const auto restore = qScopeGuard([] { CorvelProjectStructureScanner::setShared(nullptr); });
        const auto model = fixture.makeModel();
        model->activate();
        model->reloadProjectTree();
        WorkspaceFixture::waitForTree(*model);
        // A lower limit, not an exact count: it proves that reloads do read the structure again,
        // without which the zero below would say little.
        QVERIFY(scanner->calls >= 2);
        QCOMPARE(scanner->onMainThread.load(), 0);
        QStringList offered;
        // The project stores no configuration, so the single entry offered comes from the main.py
        // the scanner found.
        for (const CorvelRunConfiguration& configuration : model->runs().state().toolbarRunConfigurations) {
            offered.append(configuration.id);
        }
        QCOMPARE(offered, QStringList{CorvelProjectStore::detectedEntryPointConfigurationID});
    }

    void selectingFromTheMenu()
    {
        WorkspaceFixture fixture;
        {
            CorvelProjectStore store(fixture.projectURL(), false);
            store.project.runConfigurations = {
                scriptConfiguration(QStringLiteral("serve"), QStringLiteral("Serve"), fixture.path(QStringLiteral("s.py"))),
                scriptConfiguration(QStringLiteral("current-editor"), QStringLiteral("Editor"),
                                    fixture.path(QStringLiteral("e.py")))};
            store.save();
        }
        const auto model = fixture.makeModel();
        // The toolbar never lists the current-editor configuration.
        QCOMPARE(model->runs().state().toolbarRunConfigurations.size(), 1);
        QCOMPARE(model->runs().state().toolbarRunConfigurations.first().id, QStringLiteral("serve"));

        QSignalSpy changed(&model->runs(), &CorvelRunController::changed);
        // Choosing an entry does three things that belong together: it leaves file mode, records
        // the id in the project and announces the change.
        model->runs().selectToolbarRunConfiguration(QStringLiteral("serve"));
        QVERIFY(!model->runs().state().usesCurrentSelectedFileRunConfiguration);
        QCOMPARE(model->projectStore().project.lastRunConfigurationID, std::optional<QString>(QStringLiteral("serve")));
        QVERIFY(changed.count() >= 1);

        // A copy of the whole project, so the comparison shows that an unknown id changes nothing
        // in it, not only that the last id stays "serve".
        const CorvelProject before = model->projectStore().project;
        model->runs().selectToolbarRunConfiguration(QStringLiteral("nowhere"));
        QCOMPARE(model->projectStore().project, before);

        // An entry only the toolbar offers (not stored) is adopted.
        updateRun(*model, [&](CorvelWorkspaceRunState& run) {
            run.toolbarRunConfigurations.append(
                scriptConfiguration(QStringLiteral("detected"), QStringLiteral("Detected"), fixture.path(QStringLiteral("d.py"))));
        });
        model->runs().selectToolbarRunConfiguration(QStringLiteral("detected"));
        QCOMPARE(model->projectStore().project.lastRunConfigurationID, std::optional<QString>(QStringLiteral("detected")));
        // The title can only be found if the chosen entry's name was kept along with its id.
        QCOMPARE(model->runs().toolbarRunConfigurationTitle(), QStringLiteral("Detected"));
    }

    void stopInEmbeddedModeWaitsForTheRunToEnd_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("expected");
        // The closing message must start on a line of its own: "tick" gets a line break first,
        // "tick\n" does not get a second one. Empty output does not end in a break either, so it
        // gains one.
        QTest::newRow("no line break") << QStringLiteral("tick") << QStringLiteral("tick\nProcess stopped.\n");
        QTest::newRow("line break") << QStringLiteral("tick\n") << QStringLiteral("tick\nProcess stopped.\n");
        QTest::newRow("empty") << QString() << QStringLiteral("\nProcess stopped.\n");
    }

    void stopInEmbeddedModeWaitsForTheRunToEnd()
    {
        QFETCH(QString, output);
        QFETCH(QString, expected);
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        // Only the state says that a script runs; no process is behind it.
        updateRun(*model, [&](CorvelWorkspaceRunState& run) {
            run.isRunning = true;
            run.output = output;
            run.runningFileName = QStringLiteral("loop.py");
        });
        const QUuid generation = model->runs().runGeneration();
        // Makes the fixture behave as if the script were still ending after the forced stop, which
        // keeps stopRun() waiting until runEnded is emitted.
        fixture.runActions->runStillEnding = true;

        // The task is kept and not awaited, so the state can be examined halfway. The forced stop
        // has already been sent when the call returns.
        auto stopping = model->runs().stopRun();
        QCOMPARE(fixture.runActions->forceStops, 1);
        QVERIFY(model->runs().runGeneration() != generation);  // late output of the run is dropped already
        // The script has not ended yet: nothing claims it stopped.
        QVERIFY(model->runs().state().isRunning);
        QCOMPARE(model->runs().state().output, output);
        QVERIFY(model->runs().runStopInProgress());
        // If the second Stop waited too, this line would hang, since runEnded is emitted only
        // further down.
        QCoro::waitFor(model->runs().stopRun());  // a second Stop returns at once
        QCOMPARE(fixture.runActions->forceStops, 1);

        // The signal releases the first Stop, which only then clears the running state and appends
        // its message.
        Q_EMIT fixture.runActions->runEnded();
        QCoro::waitFor(std::move(stopping));
        QVERIFY(!model->runs().state().isRunning);
        QVERIFY(!model->runs().state().runningFileName);
        QCOMPARE(model->runs().state().output, expected);
        QVERIFY(!model->runs().runStopInProgress());

        QCoro::waitFor(model->runs().stopRun());  // no run: nothing appended
        QCOMPARE(model->runs().state().output, expected);
    }

    void stopThroughTheHelperFailsWithoutAnActiveRun()
    {
        WorkspaceFixture fixture;
        {
            CorvelProjectStore store(fixture.projectURL(), false);
            store.project.interpreterMode = CorvelInterpreterMode::custom;
            store.save();
        }
        const auto model = fixture.makeModel();
        // Set on the live project as well, so that the mode holds here whatever building the model
        // made of the stored value.
        model->projectStore().project.interpreterMode = CorvelInterpreterMode::custom;
        updateRun(*model, [](CorvelWorkspaceRunState& run) {
            run.isRunning = true;
            run.output = QStringLiteral("busy\n");
        });
        QCoro::waitFor(model->runs().stopRun());
        QCOMPARE(model->errorMessage(),
                 std::optional<QString>(QStringLiteral("Could not stop the running script. Try Stop again before starting another Run.")));
        // A failed Stop must not pretend otherwise: the run stays marked as running and its output
        // gets no closing message.
        QVERIFY(model->runs().state().isRunning);
        QCOMPARE(model->runs().state().output, QStringLiteral("busy\n"));
        // With a custom interpreter the request goes through the helper, so the forced stop of the
        // embedded mode is not used as a substitute.
        QCOMPARE(fixture.runActions->forceStops, 0);
        // The in-progress mark is cleared after the failure too; if it stayed set, the next Stop
        // would return at once and the advice to try again would be useless.
        QVERIFY(!model->runs().runStopInProgress());
    }
};

CORVEL_TEST_CLASS(TestWorkspaceModel)
CORVEL_TEST_CLASS(TestRunTarget)
#include "tst_workspace_model.moc"
