// The six project tasks through the workspace model on the toolchain (the
// Run surface's output, the record, the Problems list), and the small
// neighbouring actions of the same group.
#include "CorvelControllerTestAccess.h"
#include "CorvelProjectSetupController.h"
#include "CorvelTest.h"

#include "CorvelExternalHelperClient.h"
#include "CorvelHelperSetupController.h"
#include "CorvelWorkspaceTestRuns.h"
#include "TestingFixture.h"
#include "ToolsTestSupport.h"
#include "WorkspaceTestSupport.h"

#include <QTemporaryDir>
#include <QTest>

using namespace TestingFixture;

// Runs project tasks through a workspace model and checks what each leaves behind: the Run output,
// the result record, the Problems list and the surface shown. initTestCase readies the interpreter
// and a helper client, sixTasks installs a test-run subsystem on that client before it makes its
// model, and runTask starts a task and waits until the model reports none running. The tasks in
// sixTasks share one model, so each starts from the state the one before it left. smallActions has
// its own model and starts no task.
class TestProjectTaskRuns : public QObject {
    Q_OBJECT

    QTemporaryDir m_nowhere;
    // The subsystem factory in sixTasks captures this client as a raw pointer, so it must outlive
    // the models made there; as a member it lasts as long as the test object.
    std::unique_ptr<CorvelExternalHelperClient> m_noHelper;

    // Runs `task` and waits for its end.
    static void runTask(CorvelNativeWorkspaceModel& model, CorvelProjectTask task)
    {
        model.runProjectTask(task);
        // Checked without waiting: runProjectTask has to set the running task and the "Running "
        // text before it returns.
        QCOMPARE(model.diagnostics().runningProjectTask, std::optional(task));
        QVERIFY2(model.runs().state().output.startsWith(QStringLiteral("Running ")), qPrintable(model.runs().state().output));
        // The macro keeps processing events while it waits, which lets the task's end reach the
        // model. The limit is four minutes.
        QTRY_VERIFY_WITH_TIMEOUT(!model.diagnostics().runningProjectTask, 240000);
        QVERIFY(model.runs().state().lastRunDuration);
        // The record is dereferenced with no further wait, so it has to be stored by the time
        // runningProjectTask is cleared.
        QCOMPARE(model.projectStore().project.lastTaskResult->task, task);
    }

private Q_SLOTS:
    void initTestCase()
    {
        ToolsTest::ensureInterpreter();
        // The socket path lies in a fresh temporary folder where nothing here creates a socket, so
        // the client finds no helper to talk to.
        m_noHelper = std::make_unique<CorvelExternalHelperClient>(m_nowhere.filePath(QStringLiteral("no-helper.sock")));
    }

    void sixTasks()
    {
        WorkspaceFixture fixture;
        writeProject(fixture.projectPath());
        write(fixture.path(QStringLiteral("typed.py")), "count: int = \"three\"\n");
        CorvelExternalHelperClient* client = m_noHelper.get();
        CorvelWorkspaceSubsystems::installed().tests = [client](CorvelNativeWorkspaceModel& model) {
            return std::make_unique<CorvelWorkspaceTestRuns>(model, client);
        };
        auto model = fixture.makeModel();
        // The last snapshot knows the tools (the toolchain runs them here).
        model->updateProject([](CorvelWorkspaceProjectState& project) {
            CorvelProjectSnapshot snapshot = project.projectNeedSnapshot.value_or(CorvelProjectSnapshot());
            CorvelProjectToolStatus& tools = snapshot.projectToolStatus;
            tools.pytestAvailable = tools.ruffAvailable = tools.mypyAvailable = tools.pyrightAvailable = true;
            project.projectNeedSnapshot = snapshot;
        });
        // The four flags above do not cover the build module that the package task runs, so it is
        // listed as an installed package, name and version in one string.
        updatePackages(*model, [](CorvelWorkspacePackagesState& packages) { packages.installedPackages = {"build 0.9.0"}; });
        // These arguments take the place of a default target: the command line checked below ends
        // in calc.py. Without --no-error-summary mypy would print its closing success line, and
        // the "completed without output" text would not appear.
        model->projectStore().project.projectTaskArguments.insert(
            QStringLiteral("mypy"), {QStringLiteral("--no-error-summary"), QStringLiteral("calc.py")});

        // Analyze fills Problems from pyright's report.
        model->runProjectTask(CorvelProjectTask::analyze);
        QCOMPARE(model->layout().resultsSurface, std::optional(CorvelResultsSurface::problems));
        QCOMPARE(model->runs().state().output, QStringLiteral("Running Analyze Project…\n"));
        // A second task while one runs is ignored.
        model->runProjectTask(CorvelProjectTask::ruff);
        QCOMPARE(model->diagnostics().runningProjectTask, std::optional(CorvelProjectTask::analyze));
        // Analyze is awaited by hand, not through runTask, because the second task has to be tried
        // while it is still running.
        QTRY_VERIFY_WITH_TIMEOUT(!model->diagnostics().runningProjectTask, 240000);
        const auto analyzed = model->projectStore().project.lastTaskResult;
        QCOMPARE(analyzed->commandLine, std::optional(QStringLiteral("python -m pyright --outputjson .")));
        QVERIFY(!model->diagnostics().diagnostics.isEmpty());
        // Other findings may stand beside this one, so one match is enough; only the end of the
        // path is compared.
        const bool typedFinding = std::any_of(
            model->diagnostics().diagnostics.cbegin(), model->diagnostics().diagnostics.cend(),
            [](const CorvelProjectDiagnostic& diagnostic) { return diagnostic.filePath.endsWith("typed.py") && diagnostic.line == 1; });
        QVERIFY(typedFinding);
        QVERIFY(!model->diagnostics().analysisError);
        QVERIFY(!model->runs().state().runSegments.isEmpty());

        // Every other task empties Problems and shows its output in Run.
        runTask(*model, CorvelProjectTask::mypy);
        QCOMPARE(model->layout().resultsSurface, std::optional(CorvelResultsSurface::run));
        QCOMPARE(model->runs().state().output, QStringLiteral("Mypy Check completed without output.\n"));
        // Analyze left segments and findings behind, so both empty checks show that the mypy run
        // cleared them.
        QVERIFY(model->runs().state().runSegments.isEmpty());
        QVERIFY(model->diagnostics().diagnostics.isEmpty());
        QCOMPARE(model->projectStore().project.lastTaskResult->commandLine,
                 std::optional(QStringLiteral("python -m mypy --no-error-summary calc.py")));
        QCOMPARE(model->projectStore().project.lastTaskResult->arguments,
                 std::optional(QStringList{"--no-error-summary", "calc.py"}));
        QVERIFY(model->projectStore().project.lastTaskResult->ok);

        struct Expected {
            CorvelProjectTask task;
            QString commandLine;
            QString inOutput;
        };
        // The raw string keeps both backslashes of each pair, so the recorded command line must
        // contain them doubled. The sample tests hold one failing assertion, and pytest counts the
        // fixture error and the xfail apart, hence "1 failed". A null inOutput matches whatever
        // the task prints, as an empty string is contained in any other.
        const QList<Expected> others{
            {CorvelProjectTask::compile, QStringLiteral(R"(python -m compileall -q -x "\\.venv|\\.git|__pycache__" .)"),
             QStringLiteral("Compile Project completed without output.\n")},
            {CorvelProjectTask::ruff, QStringLiteral("python -m ruff check ."), QString()},
            {CorvelProjectTask::test, QStringLiteral("python -m pytest"), QStringLiteral("1 failed")},
            {CorvelProjectTask::package, QStringLiteral("python -m build"), QString()},
        };
        for (const Expected& expected : others) {
            // The mypy run already emptied the list, so a stale finding is planted before each
            // task; otherwise the empty check below would pass even if the task cleared nothing.
            model->updateDiagnostics([](CorvelWorkspaceDiagnosticsState& state) {
                state.diagnostics = {CorvelProjectDiagnostic{"x", "/p/x.py", std::nullopt, 1, 1, "error", "stale", std::nullopt}};
            });
            runTask(*model, expected.task);
            const auto record = model->projectStore().project.lastTaskResult;
            QCOMPARE(record->commandLine, std::optional(expected.commandLine));
            QVERIFY2(!model->runs().state().output.startsWith(QStringLiteral("Running ")), qPrintable(model->runs().state().output));
            QVERIFY2(model->runs().state().output.contains(expected.inOutput), qPrintable(model->runs().state().output));
            QVERIFY(model->diagnostics().diagnostics.isEmpty());
        }
        // The test task here is not the Tests surface's run.
        QVERIFY(model->testing().state().testResults.isEmpty());
        QVERIFY(!model->testing().state().testsRunning);
    }

    void smallActions()
    {
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();

        // Clearing the Run output.
        updateRun(*model, [](CorvelWorkspaceRunState& run) {
            // All three fields get a value first, so the checks after clearRunOutput can tell a
            // reset from a field that was empty from the start.
            run.output = QStringLiteral("old\n");
            run.runSegments = {{0, QStringLiteral("old"), false}};
            run.lastRunDuration = 1.5;
        });
        model->runs().clearRunOutput();
        QVERIFY(model->runs().state().output.isEmpty());
        QVERIFY(model->runs().state().runSegments.isEmpty());
        QVERIFY(!model->runs().state().lastRunDuration);

        // The clone sheet waits for the helper's set-up.
        model->presentCloneRepository();
        // With no helper available, the request to clone opens the helper's set-up in place of the
        // clone sheet.
        QVERIFY(model->helperSetup().state().presented);
        QVERIFY(!model->project().cloneRepositoryPresented);
        // Once the helper is available and the set-up dismissed, the same call opens the clone
        // sheet and leaves the set-up closed.
        model->updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperAvailable = true; });
        model->helperSetup().dismiss();
        model->presentCloneRepository();
        QVERIFY(model->project().cloneRepositoryPresented);
        QVERIFY(!model->helperSetup().state().presented);

        // Edit Configurations opens Project Settings on its run section.
        model->projectSetup().presentProjectSettings(CorvelProjectSettingsSection::run);
        QVERIFY(model->projectSetup().state().projectSettingsPresented);
        QCOMPARE(model->projectSetup().state().projectSettingsInitialSection, CorvelProjectSettingsSection::run);
    }
};

CORVEL_TEST_CLASS(TestProjectTaskRuns)
#include "tst_project_tasks_runs.moc"
