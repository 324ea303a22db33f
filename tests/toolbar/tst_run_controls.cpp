// The run configuration picker, the run/stop button and the debug button:
// what is enabled and checked in each state, and what each calls.
#include "CorvelControllerTestAccess.h"
#include "CorvelIconButton.h"
#include "CorvelControllerTestAccess.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectSetupController.h"
#include "CorvelProjectStore.h"
#include "CorvelTest.h"
#include "CorvelToolbarControls.h"
#include "CorvelToolbarMenus.h"
#include "CorvelWorkspaceToolbar.h"
#include "ChromeTestSupport.h"
#include "ToolbarTestSupport.h"
#include "WorkspaceTestSupport.h"

namespace {

// Sets the three fields these tests depend on and leaves the others at their defaults.
CorvelRunConfiguration configuration(const QString& id, const QString& name, const QString& script)
{
    CorvelRunConfiguration result;
    result.id = id;
    result.name = name;
    result.scriptRelativePath = script;
    return result;
}

// Replaces the project's configurations rather than adding to them. The store is written directly,
// so the refresh must come after it; without that, the run controller would not be told of the new
// list.
void addConfigurations(CorvelNativeWorkspaceModel& model, const QList<CorvelRunConfiguration>& configurations)
{
    model.projectStore().project.runConfigurations = configurations;
    model.runs().refreshToolbarRunConfigurations();
}

}  // namespace

class TestRunControls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row sets the state of the model first, then gives the menu texts and whether Run and
    // Debug are enabled. The values must be streamed in the order of the columns, and with the
    // same types, as QTest checks each type at run time.
    void picker_data()
    {
        QTest::addColumn<QString>("selectedFile");
        QTest::addColumn<bool>("withConfigurations");
        QTest::addColumn<bool>("fileMode");
        QTest::addColumn<QString>("lastID");
        QTest::addColumn<bool>("helper");
        QTest::addColumn<bool>("testsRunning");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("runEnabled");
        QTest::addColumn<bool>("debugEnabled");

        const QString console = QStringLiteral("Run in Python Console");
        // The "(off)" ending marks a disabled row in the texts, so an entry that is shown but
        // cannot be chosen differs from one that is missing.
        const QString consoleOff = console + QStringLiteral(" (off)");
        const QString edit = QStringLiteral("Edit Configurations…");
        const QString current = QStringLiteral("Current Selected File");
        // With a text file and no configurations there is no target, so both buttons are off.
        // Editing configurations stays possible, since that is the way out of this state.
        QTest::newRow("nothing to run") << "notes.txt" << false << false << "" << false << false
                                        << QStringList{current + QStringLiteral(" (off)"), QStringLiteral("—"), consoleOff, edit}
                                        << false << false;
        // The extension must be matched without regard to case. No row of its own is expected for
        // Tool.PY, whereas the lower-case tool.py gets one in the rows below.
        QTest::newRow("upper-case .PY enables the file") << "Tool.PY" << false << false << "" << true << false
                                                         << QStringList{current, QStringLiteral("—"), console, edit} << true << true;
        // The last identifier is "b", which would put the mark on Beta, but the file mode takes
        // precedence and leaves one mark in the menu.
        QTest::newRow("the file mode checks only the file")
            << "tool.py" << true << true << "b" << true << false
            << QStringList{current + QStringLiteral(" [checkmark]"), QStringLiteral("—"), QStringLiteral("Alpha"),
                           QStringLiteral("Beta"), QStringLiteral("tool.py"), QStringLiteral("—"), console, edit}
            << true << true;
        // Run is enabled although notes.txt is no Python file, because Beta gives it a target. The
        // console entry and Debug stay off in the same state.
        QTest::newRow("the last configuration checked")
            << "notes.txt" << true << false << "b" << false << false
            << QStringList{current + QStringLiteral(" (off)"), QStringLiteral("—"), QStringLiteral("Alpha"),
                           QStringLiteral("Beta [checkmark]"), QStringLiteral("—"), consoleOff, edit}
            << true << false;
        // An identifier that matches no configuration must not move the mark to another row. Run
        // stays enabled all the same.
        QTest::newRow("an unknown last identifier checks nothing")
            << "notes.txt" << true << false << "gone" << false << false
            << QStringList{current + QStringLiteral(" (off)"), QStringLiteral("—"), QStringLiteral("Alpha"),
                           QStringLiteral("Beta"), QStringLiteral("—"), consoleOff, edit}
            << true << false;
        // Run stays enabled because it now serves to stop the tests, while Debug is off even
        // though the helper is available and the file is a Python file. Stop has its own divider
        // and exists just in this state.
        QTest::newRow("a test run ends the menu with Stop")
            << "tool.py" << false << false << "" << true << true
            << QStringList{current, QStringLiteral("—"), QStringLiteral("tool.py"), QStringLiteral("—"), console, edit,
                           QStringLiteral("—"), QStringLiteral("Stop")}
            << true << false;
    }
    // Checks the menu and the toolbar against the same state, so the two cannot disagree about
    // what can be run.
    void picker()
    {
        QFETCH(QString, selectedFile);
        QFETCH(bool, withConfigurations);
        QFETCH(bool, fileMode);
        QFETCH(QString, lastID);
        QFETCH(bool, helper);
        QFETCH(bool, testsRunning);
        QFETCH(QStringList, expected);
        QFETCH(bool, runEnabled);
        QFETCH(bool, debugEnabled);

        WorkspaceFixture fixture;
        fixture.write(selectedFile, "x = 1\n");
        auto model = fixture.makeModel();
        WorkspaceFixture::openLoaded(*model, fixture.url(selectedFile), QStringLiteral("x = 1\n"));
        if (withConfigurations) {
            addConfigurations(*model, {configuration(QStringLiteral("a"), QStringLiteral("Alpha"), QStringLiteral("a.py")),
                                       configuration(QStringLiteral("b"), QStringLiteral("Beta"), QStringLiteral("b.py"))});
        }
        // An empty column means that there is no last configuration: the optional is cleared, not
        // set to an empty identifier. A value such as "b" is stored as it is.
        model->projectStore().project.lastRunConfigurationID = lastID.isEmpty() ? std::nullopt : std::optional(lastID);
        updateRun(*model, [&](CorvelWorkspaceRunState& run) { run.usesCurrentSelectedFileRunConfiguration = fileMode; });
        model->updateHelper([&](CorvelWorkspaceHelperState& state) { state.helperAvailable = helper; });
        updateTesting(*model, [&](CorvelWorkspaceTestingState& testing) { testing.testsRunning = testsRunning; });

        QCOMPARE(ToolbarTest::texts(CorvelToolbarMenus::runConfigurations(*model)), expected);

        // The toolbar is made after the state is complete, so this covers what it shows from the
        // start. The tests below change the state under a toolbar that already exists.
        CorvelWorkspaceToolbar toolbar(*model, ChromeTest::ink());
        QCOMPARE(toolbar.runButton()->isEnabled(), runEnabled);
        QCOMPARE(toolbar.debugButton()->isEnabled(), debugEnabled);
        QCOMPARE(toolbar.runButton()->symbol(),
                 testsRunning ? QStringLiteral("stop.fill") : QStringLiteral("play.fill"));
        QCOMPARE(toolbar.runButton()->toolTip(), testsRunning ? QStringLiteral("Stop active execution")
                                                               : QStringLiteral("Run active configuration"));
        QCOMPARE(toolbar.runButton()->symbolColour(),
                 testsRunning ? CorvelRunColours::stopRed() : CorvelRunColours::runGreen());
        // Compared with the controller's own title rather than a literal, so this checks agreement
        // alone; the next test checks the wording.
        QCOMPARE(toolbar.runConfigurationPicker()->title(), model->runs().toolbarRunConfigurationTitle());
    }

    void choosingAConfigurationLeavesTheFileMode()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("main.py"), "x = 1\n");
        auto model = fixture.makeModel();
        WorkspaceFixture::openLoaded(*model, fixture.url(QStringLiteral("main.py")), QStringLiteral("x = 1\n"));
        addConfigurations(*model, {configuration(QStringLiteral("a"), QStringLiteral("Alpha"), QStringLiteral("a.py"))});
        // Made before the first choice, so the titles checked below can be right only if the
        // picker is updated after it was built.
        CorvelWorkspaceToolbar toolbar(*model, ChromeTest::ink());

        QVERIFY(ToolbarTest::choose(CorvelToolbarMenus::runConfigurations(*model), QStringLiteral("Current Selected File")));
        QVERIFY(model->runs().state().usesCurrentSelectedFileRunConfiguration);
        QCOMPARE(toolbar.runConfigurationPicker()->title(), QStringLiteral("Current Selected File"));

        // The rows are built again for each choice, as marks and enabled states belong to the
        // moment a list was made.
        QVERIFY(ToolbarTest::choose(CorvelToolbarMenus::runConfigurations(*model), QStringLiteral("Alpha")));
        QVERIFY(!model->runs().state().usesCurrentSelectedFileRunConfiguration);
        // Three rows are enough to show that the mark has moved from the file to Alpha. What
        // follows them is left out of the comparison.
        QCOMPARE(ToolbarTest::texts(CorvelToolbarMenus::runConfigurations(*model)).mid(0, 3),
                 (QStringList{QStringLiteral("Current Selected File"), QStringLiteral("—"),
                              QStringLiteral("Alpha [checkmark]")}));
        // The picker follows in place.
        QCOMPARE(toolbar.runConfigurationPicker()->title(), QStringLiteral("Alpha"));
    }

    // Follows the entries below the configurations through one model whose state is changed step
    // by step, so the order of the steps matters.
    void consoleEditAndStop()
    {
        WorkspaceFixture fixture;
        ToolbarTest::RecordingHooks hooks;
        fixture.write(QStringLiteral("notes.txt"), "x\n");
        fixture.write(QStringLiteral("main.py"), "x = 1\n");
        auto model = fixture.makeModel();
        model->updateHelper([](CorvelWorkspaceHelperState& state) { state.helperAvailable = true; });
        WorkspaceFixture::openLoaded(*model, fixture.url(QStringLiteral("notes.txt")), QStringLiteral("x\n"));

        // Nothing to run: the console says so, as Run would.
        QVERIFY(ToolbarTest::choose(CorvelToolbarMenus::runConfigurations(*model), QStringLiteral("Run in Python Console")));
        QCOMPARE(model->errorMessage(), std::optional(CorvelRunController::noRunTargetMessage));
        // The refusal must come before anything is sent to the console, not along with it.
        QVERIFY(hooks.consoleRuns.isEmpty());

        // Opening a Python file is the sole change, so the same entry now succeeding is down to
        // the file.
        WorkspaceFixture::openLoaded(*model, fixture.url(QStringLiteral("main.py")), QStringLiteral("x = 1\n"));
        QVERIFY(ToolbarTest::choose(CorvelToolbarMenus::runConfigurations(*model), QStringLiteral("Run in Python Console")));
        QCOMPARE(hooks.consoleRuns, QList<QUrl>{fixture.url(QStringLiteral("main.py"))});

        QVERIFY(ToolbarTest::choose(CorvelToolbarMenus::runConfigurations(*model), QStringLiteral("Edit Configurations…")));
        QVERIFY(model->projectSetup().state().projectSettingsPresented);
        // The Project Settings entry of the project menu opens the same settings at the
        // interpreter section; this one must open them at the run section.
        QCOMPARE(model->projectSetup().state().projectSettingsInitialSection, CorvelProjectSettingsSection::run);

        // Has to be set before the rows are built, because the Stop row is there only while
        // something runs.
        updateTesting(*model, [](CorvelWorkspaceTestingState& testing) { testing.testsRunning = true; });
        QVERIFY(ToolbarTest::choose(CorvelToolbarMenus::runConfigurations(*model), QStringLiteral("Stop")));
        // The stop may reach the test service after choose has returned, so the check waits for up
        // to five seconds instead of reading the count at once.
        QTRY_COMPARE_WITH_TIMEOUT(fixture.tests->stops, 1, 5000);
    }

    // Clicks the real buttons and follows each click to its receiver: the hooks for debugging, the
    // fixture's run actions for running.
    void runAndDebugButtons()
    {
        WorkspaceFixture fixture;
        ToolbarTest::RecordingHooks hooks;
        fixture.write(QStringLiteral("main.py"), "x = 1\n");
        auto model = fixture.makeModel();
        model->updateHelper([](CorvelWorkspaceHelperState& state) { state.helperAvailable = true; });
        WorkspaceFixture::openLoaded(*model, fixture.url(QStringLiteral("main.py")), QStringLiteral("x = 1\n"));
        CorvelWorkspaceToolbar toolbar(*model, ChromeTest::ink());

        // Debug brings the Debug surface forward, then starts the debugger.
        QVERIFY(toolbar.debugButton()->isEnabled());
        toolbar.debugButton()->click();
        QCOMPARE(hooks.debugStarts, 1);
        // The surface is an optional, so this also fails if no results surface is chosen at all.
        QCOMPARE(model->layout().resultsSurface, std::optional<CorvelResultsSurface>(CorvelResultsSurface::debug));

        // Run hands the file to the run actions.
        toolbar.runButton()->click();
        // The run may be handed over after the click returns, hence the wait. The expected value
        // is a qsizetype because QCOMPARE wants both sides to have the same type.
        QTRY_COMPARE_WITH_TIMEOUT(fixture.runActions->runs.size(), qsizetype(1), 5000);
        QCOMPARE(fixture.runActions->runs.first().first, fixture.url(QStringLiteral("main.py")));

        // While a script runs the button stops it and debugging waits.
        updateRun(*model, [](CorvelWorkspaceRunState& run) { run.isRunning = true; });
        QVERIFY(!toolbar.debugButton()->isEnabled());
        QCOMPARE(toolbar.runButton()->symbol(), QStringLiteral("stop.fill"));
        // A click on the disabled button must have no effect: the count stays at the 1 left by the
        // first click.
        toolbar.debugButton()->click();
        QCOMPARE(hooks.debugStarts, 1);
    }
};

CORVEL_TEST_CLASS(TestRunControls)
#include "tst_run_controls.moc"
