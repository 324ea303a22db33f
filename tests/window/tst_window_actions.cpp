// Every window and toolbar action of a project window, fired on the real
// model of a temporary project, and the call it makes.
#include "CorvelControllerTestAccess.h"
#include "CorvelProjectSetupController.h"
#include "CorvelTest.h"

#include "CorvelHelperSetupController.h"
#include "WindowTestSupport.h"

#include "CorvelCentralLayout.h"
#include "CorvelCentralLayoutRules.h"
#include "CorvelNotificationCenter.h"
#include "CorvelProjectStore.h"
#include "CorvelTerminalController.h"
#include "CorvelTesterTicketsTip.h"
#include "CorvelWorkspaceToolbarHooks.h"
#include "CorvelWorkspaceWindowActions.h"

#include <QAction>
#include <QTest>

namespace {

// A shown window view over the fixture's model with the actions installed.
struct ActionWindow {
    // The file is opened before the view exists, so the view starts with main.py selected. The
    // actions are installed before the window is shown, and the tests find them by name
    // afterwards.
    ActionWindow()
    {
        fixture.write(QStringLiteral("main.py"), "x = 1\n");
        model = fixture.makeModel();
        editor = attachWebEditor(*model, QStringLiteral("x = 1\n"));
        WorkspaceFixture::openLoaded(*model, fixture.url(QStringLiteral("main.py")), QStringLiteral("x = 1\n"));
        view = std::make_unique<CorvelNativeWorkspaceView>(*model);
        // The actions must end up below the view in the object tree, because action() searches the
        // view's children for them.
        CorvelWorkspaceWindowActions::install(view.get(), *model, view.get());
        view->resize(1100, 800);
        view->show();
        QVERIFY(CorvelTest::waitForWindowExposed(view.get()));
    }
    // The hooks are shared by the whole process and some tests put lambdas there that capture
    // their own locals. Clearing them here keeps a later test from calling into a finished one.
    ~ActionWindow() { CorvelWorkspaceToolbarHooks::installed() = {}; }

    // Finds the action by its object name and gives null if there is none, so a renamed action
    // shows up as a failed check.
    QAction* action(const QString& name) const { return view->findChild<QAction*>(name); }
    // Sets the data on every call, also when no argument is given: the invalid QVariant then wipes
    // what an earlier call left on the action.
    void fire(const QString& name, const QVariant& argument = {}) const
    {
        QAction* found = action(name);
        QVERIFY2(found, qPrintable(name));
        found->setData(argument);
        found->trigger();
    }
    // Names main.py outright rather than asking for the selection, so it reports the edit for that
    // file whatever is selected.
    void makeDirty() { model->editorContentDidChange(QStringLiteral("x = 2\n"), fixture.url(QStringLiteral("main.py"))); }

    // Destruction runs from the last member to the first, so the view goes before the model it
    // shows, and the model before the fixture's temporary project.
    WorkspaceFixture fixture;
    std::unique_ptr<CorvelNativeWorkspaceModel> model;
    FakeWebCoordinator* editor = nullptr;
    std::unique_ptr<CorvelNativeWorkspaceView> view;
};

using Case = std::function<void(ActionWindow&)>;

}  // namespace

// The table in everyRow_data holds functions as cells, and QTest can keep a cell only if its type
// is known to the meta-type system.
Q_DECLARE_METATYPE(Case)

class TestWindowActions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row is a small test of its own: the object name of the action, the data to give it, a
    // step that prepares the window and a step that checks the result. To cover a new action, add
    // a row; everyRow needs no change.
    void everyRow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("argument");
        // Lambdas are wrapped in Case(...) in the rows because a streamed value must have exactly
        // the column's type, and a bare lambda has a type of its own.
        QTest::addColumn<Case>("before");
        QTest::addColumn<Case>("check");
        // For rows that need no preparation. It is a real function and not an empty Case, since
        // calling an empty std::function throws.
        const Case nothing = [](ActionWindow&) {};
        using Model = CorvelNativeWorkspaceModel;
        // The fixture's path is known only once a window exists, so the URL is worked out when a
        // step runs and not while the table is built.
        const auto main = [](ActionWindow& w) { return w.fixture.url(QStringLiteral("main.py")); };

        QTest::newRow("close: run stopped, terminals ended")
            << QStringLiteral("tearDown") << QVariant()
            << Case([](ActionWindow& w) {
                   // Both a run and a terminal are made to look active first, otherwise tearing
                   // down would have nothing to stop. The fixture's terminals object is told
                   // separately that its terminal is running.
                   updateRun(*w.model, [](CorvelWorkspaceRunState& run) { run.isRunning = true; });
                   w.model->terminals().startTerminalSession(CorvelResultsSurface::terminal, false);
                   w.fixture.terminals->running.insert(CorvelResultsSurface::terminal);
               })
            << Case([](ActionWindow& w) {
                   QTRY_VERIFY(w.fixture.runActions->forceStops >= 1);
                   QVERIFY(w.fixture.terminals->stopped.contains(CorvelResultsSurface::terminal));
               });
        QTest::newRow("Ollama") << QStringLiteral("openOllamaPanel") << QVariant()
                                << Case([](ActionWindow& w) {
                                       // The panel is hidden beforehand, so the check can only
                                       // pass if the action both shows it and switches the column
                                       // to Ollama.
                                       w.model->updateLayout([](CorvelWorkspaceLayoutState& l) { l.aiVisible = false; });
                                   })
                                << Case([](ActionWindow& w) {
                                       QVERIFY(w.model->layout().aiVisible);
                                       QCOMPARE(w.model->layout().rightColumnSurface,
                                                CorvelRightColumnSurface(CorvelRightColumnSurface::ollama));
                                   });
        QTest::newRow("Cancel: file stays dirty and open")
            << QStringLiteral("cancelUnsavedChanges") << QVariant()
            << Case([main](ActionWindow& w) {
                   w.makeDirty();
                   w.model->requestCloseFile(main(w));
                   // Makes sure that the question is really up; without it the row would cancel
                   // nothing and still find the file dirty and open.
                   QVERIFY(w.model->prompts().unsavedChangesConfirmationURL);
               })
            << Case([main](ActionWindow& w) {
                   QVERIFY(!w.model->prompts().unsavedChangesConfirmationURL);
                   QVERIFY(w.model->isDirty());
                   QVERIFY(w.model->documents().openFiles.contains(main(w)));
                   // A later close asks again.
                   w.model->requestCloseFile(main(w));
                   QVERIFY(w.model->prompts().unsavedChangesConfirmationURL);
               });
        QTest::newRow("save") << QStringLiteral("saveFile") << QVariant() << Case([main](ActionWindow& w) {
            w.makeDirty();
            // The fake editor's content is set apart from the edit reported by makeDirty, as the
            // text to be saved is expected to come from the editor.
            w.editor->content = QStringLiteral("x = 2\n");
            // The URL goes on the action here because the argument column was filled before any
            // fixture existed. everyRow leaves this data in place, as the row's own argument is
            // invalid.
            w.action(QStringLiteral("saveFile"))->setData(main(w));
        }) << Case([](ActionWindow& w) {
            // Writing the file may finish after trigger() has returned, so both the file on disk
            // and the dirty flag are polled.
            QTRY_COMPARE(w.fixture.read(QStringLiteral("main.py")), QByteArray("x = 2\n"));
            QTRY_VERIFY(!w.model->isDirty());
        });
        QTest::newRow("reload after outside change")
            << QStringLiteral("reloadExternallyChangedFile") << QVariant()
            << Case([main](ActionWindow& w) {
                   w.fixture.write(QStringLiteral("main.py"), "y = 3\n");
                   // The prompt is set by hand, so the row does not depend on the outside write
                   // being noticed in time.
                   w.model->updatePrompts([&](CorvelWorkspacePromptState& p) { p.externalChangeConfirmationURL = main(w); });
               })
            << Case([](ActionWindow& w) {
                   // The prompt goes away at once, while the request to the editor may come later
                   // and is polled.
                   QVERIFY(!w.model->prompts().externalChangeConfirmationURL);
                   QTRY_VERIFY(w.editor->loadRequests + w.editor->requests.size() > 0);
               });
        QTest::newRow("reload discarding edits")
            << QStringLiteral("reloadDiscardingEditorChanges") << QVariant()
            << Case([main](ActionWindow& w) {
                   // The edit has to be there first: a clean file would pass the final check even
                   // if nothing had been reloaded.
                   w.makeDirty();
                   w.model->updatePrompts([&](CorvelWorkspacePromptState& p) { p.reloadDiscardConfirmationURL = main(w); });
               })
            << Case([](ActionWindow& w) {
                   QVERIFY(!w.model->prompts().reloadDiscardConfirmationURL);
                   QTRY_VERIFY(!w.model->isDirty());
               });
        QTest::newRow("reload the Git version")
            << QStringLiteral("reloadGitChangedFile") << QVariant()
            << Case([main](ActionWindow& w) {
                   w.makeDirty();
                   // The same pattern as the row above, but with the prompt for a Git conflict:
                   // the answer clears that prompt and gives up the edits.
                   w.model->updatePrompts([&](CorvelWorkspacePromptState& p) { p.gitFileReloadConflictURL = main(w); });
               })
            << Case([](ActionWindow& w) {
                   QVERIFY(!w.model->prompts().gitFileReloadConflictURL);
                   QTRY_VERIFY(!w.model->isDirty());
               });
        QTest::newRow("create branch") << QStringLiteral("createGitBranch") << QVariant() << Case([](ActionWindow& w) {
            updateGit(*w.model, [](CorvelWorkspaceVersionControlState& s) { s.newGitBranchName = QStringLiteral(" feature "); });
        }) << Case([](ActionWindow&) {});
        QTest::newRow("apply project settings") << QStringLiteral("applyProjectSettings") << QVariant()
                                                << Case([](ActionWindow& w) {
                                                       // The settings are presented first, so the check
                                                       // that they are no longer presented shows that
                                                       // applying closes them.
                                                       w.model->projectSetup().presentProjectSettings();
                                                       CorvelProjectSettingsResult edited;
                                                       edited.interpreterMode = CorvelInterpreterMode::custom;
                                                       // The edited result travels to the handler as the
                                                       // action's data, wrapped in a QVariant.
                                                       w.action(QStringLiteral("applyProjectSettings"))
                                                           ->setData(QVariant::fromValue(edited));
                                                   })
                                                << Case([](ActionWindow& w) {
                                                       QCOMPARE(w.model->projectStore().project.interpreterMode,
                                                                CorvelInterpreterMode::custom);
                                                       QVERIFY(!w.model->projectSetup().state().projectSettingsPresented);
                                                   });
        QTest::newRow("tester tip") << QStringLiteral("dismissTesterTicketsTip") << QVariant() << nothing
                                    << Case([](ActionWindow&) {
                                           QVERIFY(CorvelUserDefaults::standard()
                                                       .value(CorvelTesterTicketsTip::dismissedKey)
                                                       .toBool());
                                       });
        // 5000 is far more than the 800-point window can give, so the dock must stop at the upper
        // end of its range. The limit is taken from the same rule at the layout's real height, not
        // written down as a number.
        QTest::newRow("dock splitter, clamped") << QStringLiteral("dragResultsDockSplitter") << QVariant(5000.0) << nothing
                                                << Case([](ActionWindow& w) {
                                                       const auto* layout = w.view->centralLayout();
                                                       QCOMPARE(layout->liveDockHeight(),
                                                                CorvelCentralLayoutRules::dockRange(layout->height()).upper);
                                                   });
        // 300 is within the limits here and must come back unchanged, in contrast to the clamped
        // row above.
        QTest::newRow("left slot splitter") << QStringLiteral("dragLeftSlotSplitter") << QVariant(300.0) << nothing
                                            << Case([](ActionWindow& w) {
                                                   QCOMPARE(w.view->centralLayout()->liveLeftSlotSplit(), 300.0);
                                               });
        // Shared by the two version rows. It puts two versions into the state with h1 selected but
        // stores neither on disk: enough for choosing h2, while restoring h1 has to fail.
        const auto withHistory = [](ActionWindow& w) {
            updateGit(*w.model, [&](CorvelWorkspaceVersionControlState& s) {
                s.localHistoryState.phase = CorvelLocalHistoryState::Phase::loaded;
                s.localHistoryState.fileURL = w.fixture.url(QStringLiteral("main.py"));
                s.localHistoryState.snapshots = {{QStringLiteral("h1"), {}, QStringLiteral("old 1\n")},
                                                 {QStringLiteral("h2"), {}, QStringLiteral("old 2\n")}};
                s.localHistoryState.selectedID = QStringLiteral("h1");
            });
        };
        QTest::newRow("select version") << QStringLiteral("selectLocalHistorySnapshot") << QVariant(QStringLiteral("h2"))
                                        << Case(withHistory) << Case([](ActionWindow& w) {
                                               QCOMPARE(w.model->git().state().localHistoryState.selectedID,
                                                        std::optional(QStringLiteral("h2")));
                                           });
        QTest::newRow("restore version") << QStringLiteral("restoreSelectedLocalHistorySnapshot") << QVariant()
                                         << Case(withHistory) << Case([](ActionWindow& w) {
                                                // The model restores it itself; the store has no such version.
                                                QTRY_COMPARE(w.model->errorMessage(),
                                                             std::optional(QStringLiteral(
                                                                 "Could not restore Local History: The file “h1.snapshot” "
                                                                 "couldn’t be opened because there is no such file.")));
                                                // A failed restore must leave the file as it was,
                                                // still with the text the window was opened with.
                                                QCOMPARE(w.fixture.read(QStringLiteral("main.py")), QByteArray("x = 1\n"));
                                            });

        // The toolbar's.
        QTest::newRow("debug: Debug forward, then the debugger")
            << QStringLiteral("debugActiveConfiguration") << QVariant()
            << Case([](ActionWindow& w) {
                   w.model->updateHelper([](CorvelWorkspaceHelperState& h) { h.helperAvailable = true; });
                   // The hook stands in for the debugger and is called with the model in the
                   // middle of the action, so it can check the order of the steps: the surface
                   // first, then the start.
                   CorvelWorkspaceToolbarHooks::installed().startDebugging = [](Model& model) {
                       // The Debug surface is already forward when the debugger starts.
                       QCOMPARE(model.layout().resultsSurface, std::optional(CorvelResultsSurface(CorvelResultsSurface::debug)));
                       // The message serves as a witness. The check step reads it back, so the row
                       // fails if the hook was never called.
                       model.setErrorMessage(QStringLiteral("debugger started"));
                   };
               })
            << Case([](ActionWindow& w) { QCOMPARE(w.model->errorMessage(), std::optional(QStringLiteral("debugger started"))); });
        QTest::newRow("current selected file") << QStringLiteral("useCurrentSelectedFile") << QVariant() << nothing
                                               << Case([](ActionWindow& w) {
                                                      QVERIFY(w.model->runs().state().usesCurrentSelectedFileRunConfiguration);
                                                  });
        // The settings open at the run section, not merely at their first page.
        QTest::newRow("edit configurations") << QStringLiteral("editConfigurations") << QVariant() << nothing
                                             << Case([](ActionWindow& w) {
                                                    QVERIFY(w.model->projectSetup().state().projectSettingsPresented);
                                                    QCOMPARE(w.model->projectSetup().state().projectSettingsInitialSection,
                                                             CorvelProjectSettingsSection::run);
                                                });
        QTest::newRow("working tree") << QStringLiteral("showWorkingTree") << QVariant() << nothing
                                      << Case([](ActionWindow& w) {
                                             QCOMPARE(w.model->layout().leftTopTool, CorvelToolWindowID(CorvelToolWindowID::commit));
                                         });
        QTest::newRow("Git Log: status first, then docked")
            << QStringLiteral("showGitLog") << QVariant()
            << Case([](ActionWindow& w) { w.fixture.versionControl->statusRefreshes = 0; })
            << Case([](ActionWindow& w) {
                   QCOMPARE(w.fixture.versionControl->statusRefreshes, 1);
                   QCOMPARE(w.model->layout().resultsSurface, std::optional(CorvelResultsSurface(CorvelResultsSurface::gitLog)));
               });
        QTest::newRow("refresh Git status") << QStringLiteral("refreshGitStatus") << QVariant()
                                            << Case([](ActionWindow& w) { w.fixture.versionControl->statusRefreshes = 0; })
                                            << Case([](ActionWindow& w) { QCOMPARE(w.fixture.versionControl->statusRefreshes, 1); });
        // Another tool is brought to the slot first, so the project tool has to replace it and is
        // not found there by default.
        QTest::newRow("show project tool window") << QStringLiteral("showProjectToolWindow") << QVariant()
                                                  << Case([](ActionWindow& w) { w.model->showToolWindow(CorvelToolWindowID::commit); })
                                                  << Case([](ActionWindow& w) {
                                                         QCOMPARE(w.model->layout().leftTopTool,
                                                                  CorvelToolWindowID(CorvelToolWindowID::project));
                                                     });
        // The window starts without a helper. Cloning then leads to the helper setup, and the
        // clone sheet must stay closed; the next row turns both around.
        QTest::newRow("clone without the helper") << QStringLiteral("cloneRepository") << QVariant() << nothing
                                                  << Case([](ActionWindow& w) {
                                                         QVERIFY(w.model->helperSetup().state().presented);
                                                         QVERIFY(!w.model->project().cloneRepositoryPresented);
                                                     });
        QTest::newRow("clone with the helper") << QStringLiteral("cloneRepository") << QVariant()
                                               << Case([](ActionWindow& w) {
                                                      w.model->updateHelper([](CorvelWorkspaceHelperState& h) { h.helperAvailable = true; });
                                                  })
                                               << Case([](ActionWindow& w) {
                                                      QVERIFY(!w.model->helperSetup().state().presented);
                                                      QVERIFY(w.model->project().cloneRepositoryPresented);
                                                  });
    }
    void everyRow()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, argument);
        QFETCH(Case, before);
        QFETCH(Case, check);
        // The user defaults outlast a single row, so the flag is removed before each window is
        // made. Otherwise the tester tip row could pass on a value left behind by an earlier run.
        CorvelUserDefaults::standard().remove(CorvelTesterTicketsTip::dismissedKey);
        // Each row gets a window and a project of its own, so rows cannot affect each other
        // through the model and may run in any order.
        ActionWindow window;
        before(window);
        QAction* action = window.action(name);
        QVERIFY(action);
        // An invalid argument means that the row gives none. The data is then left alone, because
        // the preparing step may have set it, as the save row does.
        if (argument.isValid()) {
            action->setData(argument);
        }
        action->trigger();
        // Runs while the window still exists; checks that poll need its model and view alive.
        check(window);
    }

    // The Git rows go through the Git operation hook; the branch rows are
    // disabled while an operation runs.
    void gitOperations_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("argument");
        // The kind is stored as int, so the enum needs no meta-type declaration of its own.
        QTest::addColumn<int>("kind");
        using Kind = CorvelGitOperationRequest::Kind;
        QTest::newRow("pull") << QStringLiteral("pull") << QVariant() << int(Kind::pull);
        QTest::newRow("pull with rebase") << QStringLiteral("pullWithRebase") << QVariant() << int(Kind::pullWithRebase);
        QTest::newRow("fetch") << QStringLiteral("fetch") << QVariant() << int(Kind::fetch);
        // The branch is given by its full ref, refs/heads/topic, and not by the short name topic.
        QTest::newRow("merge") << QStringLiteral("mergeBranch") << QVariant(QStringLiteral("refs/heads/topic"))
                               << int(Kind::mergeBranch);
        QTest::newRow("switch") << QStringLiteral("switchBranch") << QVariant(QStringLiteral("refs/heads/topic"))
                                << int(Kind::switchBranch);
        QTest::newRow("init") << QStringLiteral("createLocalGitRepository") << QVariant()
                              << int(Kind::initializeRepository);
    }
    void gitOperations()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, argument);
        QFETCH(int, kind);
        ActionWindow window;
        QList<CorvelGitOperationRequest> requests;
        // Stands in for running Git: it only records the requests, so no repository is needed. It
        // writes to a local list by reference, and the window's destructor takes the hook out
        // again.
        CorvelWorkspaceToolbarHooks::installed().runGitOperation =
            [&](CorvelNativeWorkspaceModel&, const CorvelGitOperationRequest& request) { requests.append(request); };
        // The helper is reported as present with a version, so that the actions get as far as the
        // hook although no helper runs.
        window.model->updateHelper([](CorvelWorkspaceHelperState& helper) {
            helper.helperAvailable = true;
            helper.helperVersion = QStringLiteral("0.5.0");
        });
        updateGit(*window.model, [](CorvelWorkspaceVersionControlState& state) {
            // Gives the window the branch that the merge and switch rows name in their argument.
            state.gitBranches = {{QStringLiteral("refs/heads/main"), QStringLiteral("main"), false, true, std::nullopt},
                                 {QStringLiteral("refs/heads/topic"), QStringLiteral("topic"), false, false, std::nullopt}};
        });
        window.fire(name, argument);
        // Exactly one request, so an action connected twice would fail here as well.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(int(requests.first().kind), kind);

        // While an operation runs nothing more starts; the branch rows are disabled.
        updateGit(*window.model, [](CorvelWorkspaceVersionControlState& state) { state.gitOperationInProgress = true; });
        QVERIFY(!window.action(QStringLiteral("mergeBranch"))->isEnabled());
        QVERIFY(!window.action(QStringLiteral("switchBranch"))->isEnabled());
        // QAction ignores trigger() while it is disabled, which covers merge and switch. For the
        // other rows the enabled state is not checked; what counts is that the number of requests
        // stays at 1.
        window.fire(name, argument);
        QCOMPARE(requests.size(), 1);
    }

    void runConfiguration()
    {
        ActionWindow window;
        CorvelRunConfiguration configuration;
        configuration.id = QStringLiteral("tool");
        configuration.name = QStringLiteral("Tool");
        configuration.scriptPath = window.fixture.path(QStringLiteral("main.py"));
        window.model->projectStore().setRunConfigurations({configuration}, QStringLiteral("tool"));
        // The configuration was put into the project store directly, so the toolbar's list is
        // refreshed before one of its entries is chosen.
        window.model->runs().refreshToolbarRunConfigurations();
        // The window is put on the current file first. Choosing a configuration by name has to end
        // that mode, which the last check looks for.
        updateRun(*window.model, [](CorvelWorkspaceRunState& run) { run.usesCurrentSelectedFileRunConfiguration = true; });
        window.fire(QStringLiteral("selectRunConfiguration"), QStringLiteral("tool"));
        QCOMPARE(window.model->projectStore().project.lastRunConfigurationID, std::optional(QStringLiteral("tool")));
        QVERIFY(!window.model->runs().state().usesCurrentSelectedFileRunConfiguration);
    }

    void notificationAndMinimize()
    {
        ActionWindow window;
        // Services is shown first, so the switch to Ollama can only come from the notification. It
        // is compared right after post(), so the handler has to run within that call.
        window.model->showRightColumnSurface(CorvelRightColumnSurface::services);
        CorvelNotificationCenter::defaultCenter().post(QStringLiteral("CorvelOpenOllamaPanelRequested"));
        QCOMPARE(window.model->layout().rightColumnSurface, CorvelRightColumnSurface(CorvelRightColumnSurface::ollama));

        window.view->activateWindow();
        // miniaturizeKeyWindow() is given no window and goes by the active one. Activation is up
        // to the window system and may take a moment, so the test waits for it before the call.
        QTRY_COMPARE(QApplication::activeWindow(), window.view.get());
        CorvelWorkspaceWindowActions::miniaturizeKeyWindow();
        // Minimizing also goes through the window system, so the state is polled.
        QTRY_VERIFY(window.view->isMinimized());
    }
};

CORVEL_TEST_CLASS(TestWindowActions)
#include "tst_window_actions.moc"
