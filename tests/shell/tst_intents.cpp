// The six intents, their texts and errors, and `corvel --intent` through
// the running instance.
#include "CorvelRunActions.h"
#include "CorvelRunController.h"
#include "CorvelProjectNeeds.h"
#include "CorvelTest.h"
#include "CorvelControllerTestAccess.h"

#include "ShellTestSupport.h"

#include "CorvelAppIntents.h"
#include "CorvelBundle.h"
#include "CorvelBundledToolchain.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectLaunch.h"
#include "CorvelRecentProjectStore.h"
#include "CorvelShellLaunch.h"
#include "CorvelSingleInstance.h"
#include "CorvelWorkspaceRegistry.h"
#include "CorvelWorkspaceSubsystems.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <map>
#include <memory>

namespace {

// A run action that refuses as a busy window does, or runs the model's own
// Run.
class ScriptedRunActions final : public CorvelWorkspaceRunActions {
public:
    // Static because the factory in initTestCase makes the objects and the tests hold none of
    // them. While it is set, runScript refuses with this text; cleanup() resets it so that no
    // refusal reaches the next test.
    static inline std::optional<QString> refusal;
    explicit ScriptedRunActions(CorvelNativeWorkspaceModel& model) : m_model(&model) {}
    // A refusal is reported only through the model's error message and the task ends normally.
    // That is how the intent has to tell a refused run from one that ran.
    QCoro::Task<> runScript(QUrl fileURL, CorvelRunConfiguration configuration) override
    {
        if (refusal) {
            m_model->setErrorMessage(*refusal);
            co_return;
        }
        // Awaited to its end, so the caller goes on only when the model's run is over and its
        // outcome can be read.
        QCoro::Task<> running = m_model->runs().runScript(std::move(fileURL), std::move(configuration));
        co_await running;
    }
    // No test here stops a run, so this ends at once.
    QCoro::Task<> forceStopEmbeddedRun() override { co_return; }

private:
    QPointer<CorvelNativeWorkspaceModel> m_model;
};

// Turns the event loop until the task is done. The timers that make windows appear and the
// intents' own waits can therefore fire while a test stands on this line.
template <typename T>
T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(task);
}

// Folds both outcomes into one string for QCOMPARE: a success gives its text as it is, a failure
// gets "error: " in front. An answer such as "Tests are already running in demo." without that
// prefix is thus a success.
QString describe(const CorvelAppIntents::Result<QString>& result)
{
    return result ? *result : QStringLiteral("error: ") + result.error().localizedDescription();
}

}  // namespace

// Runs the intents against three project folders in a temporary directory, with workspace models
// in place of windows. A test either makes a model beforehand with window(), so that the project
// counts as open, or leaves that to the openProject hook, which makes it a little later. The
// folders and the recorded projects last for the whole class; the models live for one test.
class TestAppIntents : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Paths of the three project folders, which also serve as keys of m_windows.
    QString m_demo;
    QString m_lab;
    QString m_notes;
    // The project windows the intents opened, standing in for real ones.
    std::map<QString, std::unique_ptr<CorvelNativeWorkspaceModel>> m_windows;
    // Counts the calls of the openProject hook, including those after which no window appears.
    // Models a test makes directly with window() are not counted.
    int m_opened = 0;
    bool m_windowsAppear = true;

    // Finds a recorded project by its name and returns a copy, so a test may change it freely. An
    // unknown name gives a default entity.
    CorvelProjectEntity entity(const QString& name)
    {
        for (const CorvelProjectEntity& entity : CorvelProjectEntity::allEntities())
            if (entity.name == name)
                return entity;
        return {};
    }

    // Returns the model for a folder and makes it on first use. The lookup inserts an empty
    // pointer for a new key, which is what the check below sees. Only a new model is activated;
    // asking again for an existing one leaves the active workspace as it was.
    CorvelNativeWorkspaceModel& window(const QString& root)
    {
        auto& model = m_windows[root];
        if (!model) {
            model = std::make_unique<CorvelNativeWorkspaceModel>(QUrl::fromLocalFile(root));
            model->activate();
        }
        return *model;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(CorvelProjectLaunch::prepare());
        // Installed before any test makes a model, so the runs of these windows go through
        // ScriptedRunActions.
        CorvelWorkspaceSubsystems::installed().runActions = [](CorvelNativeWorkspaceModel& model) {
            return std::make_unique<ScriptedRunActions>(model);
        };
        m_demo = makeFolder(m_dir.filePath(QStringLiteral("demo")));
        m_lab = makeFolder(m_dir.filePath(QStringLiteral("Ünïcode Lab")));
        m_notes = makeFolder(m_dir.filePath(QStringLiteral("notes")));
        QVERIFY(writeTestFile(m_demo + QStringLiteral("/main.py"), "print('hi')\n"));
        QVERIFY(writeTestFile(m_notes + QStringLiteral("/notes.md"), "# notes\n"));
        // The order matters: demo is recorded last and is therefore the project that
        // openLastProject() has to choose.
        for (const QString& root : {m_notes, m_lab, m_demo})
            CorvelRecentProjectStore::shared().recordProject(QUrl::fromLocalFile(root));
        // Stands in for opening a real window. The model appears 300 ms after the call returns, so
        // an intent has to wait for it. With m_windowsAppear off the call is counted and nothing
        // follows.
        CorvelAppIntents::hooks().openProject = [this](const QUrl& folder) {
            ++m_opened;
            // Cleaned so that the path matches the key under which a test may already have made
            // the model.
            const QString root = QDir::cleanPath(folder.toLocalFile());
            if (m_windowsAppear)
                QTimer::singleShot(300, this, [this, root] { window(root); });
        };
    }
    void cleanup()
    {
        // Runs after each test and each data row. The models are torn down while all of them still
        // exist, and only then destroyed.
        for (auto& [root, model] : m_windows)
            model->tearDown();
        m_windows.clear();
        m_opened = 0;
        m_windowsAppear = true;
        ScriptedRunActions::refusal.reset();
    }

    void fileNames_data()
    {
        // An empty "used" stands for a refused name.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("used");
        // The name is trimmed to "script" and then gets ".py". The next rows show that an existing
        // extension is recognised in any letter case, and that another one is kept with ".py"
        // behind it: "notes.txt" becomes "notes.txt.py".
        QTest::newRow("spaces around") << " script \n" << "script.py";
        QTest::newRow("upper-case extension kept") << "Script.PY" << "Script.PY";
        QTest::newRow("other extension") << "notes.txt" << "notes.txt.py";
        QTest::newRow("folder") << "a/b.py" << "";
        QTest::newRow("colon") << "c:d" << "";
        QTest::newRow("only spaces") << "   " << "";
    }
    void fileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, used);
        // A refused name has no value, and value_or turns that into the empty string of the table.
        QCOMPARE(CorvelAppIntents::pythonFileName(name).value_or(QString()), used);
    }

    void anOpenWindowIsActivatedWithoutWaiting()
    {
        CorvelNativeWorkspaceModel& demo = window(m_demo);
        // Made second, so notes is the active workspace and the intent has to bring demo back to
        // the front.
        window(m_notes);
        QCOMPARE(CorvelWorkspaceRegistry::shared().activeWorkspace(), m_windows[m_notes].get());
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(describe(wait(CorvelAppIntents::openProject(entity(QStringLiteral("demo"))))),
                 QStringLiteral("Opened demo in Corvel."));
        // Less than one poll interval has passed, so the intent cannot have waited even once.
        QVERIFY(timer.elapsed() < CorvelAppIntents::kPollMilliseconds);
        QCOMPARE(m_opened, 0);
        QCOMPARE(CorvelWorkspaceRegistry::shared().activeWorkspace(), &demo);
    }

    void aClosedProjectOpensAndIsWaitedFor()
    {
        // No model exists for this folder yet: the intent calls the hook once, polls while the 300
        // ms pass, and answers when the model is there.
        QCOMPARE(describe(wait(CorvelAppIntents::openProject(entity(QStringLiteral("Ünïcode Lab"))))),
                 QStringLiteral("Opened Ünïcode Lab in Corvel."));
        QCOMPARE(m_opened, 1);
        QCOMPARE(CorvelWorkspaceRegistry::shared().activeWorkspace(), m_windows[m_lab].get());
        // The most recently recorded project is the last one.
        QCOMPARE(describe(wait(CorvelAppIntents::openLastProject())), QStringLiteral("Opened demo in Corvel."));
    }

    void aWindowThatNeverAppearsFailsAfterFiftyWaits()
    {
        // The hook still accepts the request, so the intent fails by running out of attempts and
        // not by lacking a way to open the project.
        m_windowsAppear = false;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(describe(wait(CorvelAppIntents::openProject(entity(QStringLiteral("notes"))))),
                 QStringLiteral("error: The project workspace did not finish opening."));
        // Timers may fire a little early; fifty waits are far more than one.
        QVERIFY(timer.elapsed() >= CorvelAppIntents::kPollAttempts * CorvelAppIntents::kPollMilliseconds * 9 / 10);
    }

    void aForgottenProjectIsUnavailable()
    {
        // Keeps the name "demo" but carries an unknown id. The error shows that the id decides,
        // even when a project of that name exists.
        CorvelProjectEntity gone = entity(QStringLiteral("demo"));
        gone.id = QStringLiteral("no-such-project");
        QCOMPARE(describe(wait(CorvelAppIntents::runTests(gone))),
                 QStringLiteral("error: That project is no longer available in Corvel."));
        // The hooks are shared by the whole process, and later tests open projects through
        // openProject, so they are put back below. The notes project has no model at this point,
        // which is why the intent needs the hook.
        CorvelAppIntents::Hooks saved = CorvelAppIntents::hooks();
        CorvelAppIntents::hooks().openProject = nullptr;
        QCOMPARE(describe(wait(CorvelAppIntents::openProject(entity(QStringLiteral("notes"))))),
                 QStringLiteral("error: Corvel could not open the requested project."));
        CorvelAppIntents::hooks() = saved;
    }

    void createPythonFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("trimmed, .py added") << "  tool " << "Created tool.py in demo.";
        // The folder already holds main.py from initTestCase, so the new file gets a number.
        QTest::newRow("taken name gets another") << "main" << "Created main_1.py in demo.";
        QTest::newRow("folder refused") << "a/b.py" << "error: Choose a valid Python file name without folders.";
        QTest::newRow("colon refused") << "c:d" << "error: Choose a valid Python file name without folders.";
        QTest::newRow("blank refused") << " \t " << "error: Choose a valid Python file name without folders.";
    }
    void createPythonFile()
    {
        QFETCH(QString, name);
        QFETCH(QString, dialog);
        QCOMPARE(describe(wait(CorvelAppIntents::createPythonFile(entity(QStringLiteral("demo")), name))), dialog);
        if (!dialog.startsWith(QStringLiteral("error"))) {
            // Cuts the file name out of the answer. "Created " has 8 characters; in "Created
            // tool.py in demo." the " in " begins at 15, so 15 - 8 = 7 characters from position 8
            // give "tool.py".
            const QString created = dialog.mid(8, dialog.indexOf(QStringLiteral(" in ")) - 8);
            QVERIFY(QFileInfo(m_demo + u'/' + created).isFile());
            // Leaves the folder as the next row expects it, with main_1.py free again.
            QFile::remove(m_demo + u'/' + created);
        }
    }

    // "Finished running" only for a run that ran: a refused run answers
    // with the refusal, a failed one names the failure.
    void runCurrentFileTellsWhatHappened()
    {
        // A window with a file open, but not a Python one: the intent has to refuse before
        // anything runs.
        CorvelNativeWorkspaceModel& notes = window(m_notes);
        notes.openFile(QUrl::fromLocalFile(m_notes + QStringLiteral("/notes.md")));
        QCOMPARE(describe(wait(CorvelAppIntents::runCurrentFile(entity(QStringLiteral("notes"))))),
                 QStringLiteral("error: Open a Python file in the project before running this action."));

        CorvelNativeWorkspaceModel& demo = window(m_demo);
        const QString script = m_demo + QStringLiteral("/gone.py");
        QVERIFY(writeTestFile(script, "print(1)\n"));
        demo.openFile(QUrl::fromLocalFile(script));
        // The script has to be on disk and selected before the intents below are asked; the
        // selection may need turns of the event loop.
        QTRY_VERIFY(demo.selectedFileIsPython());

        // The script still exists here, so the refusal is the only thing that can keep it from
        // running.
        ScriptedRunActions::refusal = QStringLiteral("Wait for the current run to finish.");
        QCOMPARE(describe(wait(CorvelAppIntents::runCurrentFile(entity(QStringLiteral("demo"))))),
                 QStringLiteral("error: Wait for the current run to finish."));

        ScriptedRunActions::refusal.reset();
        // The file stays selected in the window but is gone from disk. The run now passes the
        // scripted refusal, reaches the model's own Run and fails there.
        QVERIFY(QFile::remove(script));
        const QString answer = describe(wait(CorvelAppIntents::runCurrentFile(entity(QStringLiteral("demo")))));
        // Only the beginning is fixed; the reason after the colon comes from the failed run.
        QVERIFY2(answer.startsWith(QStringLiteral("error: Corvel could not run gone.py: ")), qPrintable(answer));
        QVERIFY2(answer.contains(QStringLiteral("gone.py")), qPrintable(answer));
    }

    // Without the bundled tools and without Corvel Helper, tests and the
    // analysis cannot run: the window's own reason, and nothing starts.
    void testsAndAnalysisAnswerTheProjectsNeed()
    {
        // An empty resource directory holds no tools. The toolchain is reloaded after this change
        // and again after the directory is put back, so that it does not keep what it found
        // before.
        QTemporaryDir emptyBundle;
        CorvelBundle::setResourceDirectory(emptyBundle.path());
        CorvelBundledToolchain::reloadForTesting();
        CorvelNativeWorkspaceModel& demo = window(m_demo);
        int started = 0;
        // Both hooks count and report success, so a start that should not happen would show both
        // in the answer and in the count.
        CorvelAppIntents::hooks().runTests = [&](CorvelNativeWorkspaceModel&, const QStringList&) { return ++started > 0; };
        CorvelAppIntents::hooks().runProjectTask = [&](CorvelNativeWorkspaceModel&, CorvelProjectTask) { return ++started > 0; };
        const std::optional<CorvelProjectNeed> testNeed =
            demo.needs().projectNeed(CorvelExecutionSubject{CorvelExecutionSubject::Tool::tests});
        const std::optional<CorvelProjectNeed> analyzeNeed =
            demo.needs().projectNeed(CorvelExecutionSubject{CorvelProjectTask::analyze});
        // The answers are taken while the tools are absent, but compared only after the bundle is
        // restored. A failing QCOMPARE leaves the function at once, and later tests would
        // otherwise run with the empty bundle.
        const QString tests = describe(wait(CorvelAppIntents::runTests(entity(QStringLiteral("demo")))));
        const QString analyze = describe(wait(CorvelAppIntents::analyzeProject(entity(QStringLiteral("demo")))));
        CorvelBundle::setResourceDirectory(QString());
        CorvelBundledToolchain::reloadForTesting();
        QVERIFY(testNeed && analyzeNeed);
        // The expected text is taken from the window's own need, so the test holds that both say
        // the same, whatever the wording.
        QCOMPARE(tests, QStringLiteral("error: ") + testNeed->message());
        QCOMPARE(analyze, QStringLiteral("error: ") + analyzeNeed->message());
        QCOMPARE(started, 0);
    }

    void testsAndAnalysisStartOnlyWhenNothingRuns()
    {
        CorvelNativeWorkspaceModel& demo = window(m_demo);
        // With an unmet need the intents would answer with that need and never reach the hooks, so
        // both are ruled out first.
        QVERIFY(!demo.needs().projectNeed(CorvelExecutionSubject{CorvelExecutionSubject::Tool::tests}));
        QVERIFY(!demo.needs().projectNeed(CorvelExecutionSubject{CorvelProjectTask::analyze}));
        QList<QStringList> testRuns;
        QList<CorvelProjectTask> tasks;
        // Captured by reference: setting it to false further down makes the same hooks refuse.
        bool canStart = true;
        CorvelAppIntents::hooks().runTests = [&](CorvelNativeWorkspaceModel&, const QStringList& arguments) {
            testRuns.append(arguments);
            return canStart;
        };
        CorvelAppIntents::hooks().runProjectTask = [&](CorvelNativeWorkspaceModel&, CorvelProjectTask task) {
            tasks.append(task);
            return canStart;
        };
        const CorvelProjectEntity project = entity(QStringLiteral("demo"));

        QCOMPARE(describe(wait(CorvelAppIntents::runTests(project))), QStringLiteral("Started the tests in demo."));
        // One entry shows that the hook was called once, with exactly these pytest arguments.
        QCOMPARE(testRuns, (QList<QStringList>{{QStringLiteral("-vv"), QStringLiteral("--tb=short"), QStringLiteral("--durations=0")}}));
        QCOMPARE(describe(wait(CorvelAppIntents::analyzeProject(project))), QStringLiteral("Started analyzing demo."));
        QCOMPARE(tasks, QList<CorvelProjectTask>{CorvelProjectTask::analyze});

        // The states are set directly, without a real run. A running compile is enough to hold
        // back the analysis: the intent asks whether any project task runs, not whether it is the
        // same one.
        updateTesting(demo, [](CorvelWorkspaceTestingState& testing) { testing.testsRunning = true; });
        demo.updateDiagnostics([](CorvelWorkspaceDiagnosticsState& diagnostics) {
            diagnostics.runningProjectTask = CorvelProjectTask::compile;
        });
        QCOMPARE(describe(wait(CorvelAppIntents::runTests(project))), QStringLiteral("Tests are already running in demo."));
        QCOMPARE(describe(wait(CorvelAppIntents::analyzeProject(project))),
                 QStringLiteral("Another project action is already running in demo."));
        // Still one call each from the first round, so the two answers above came without asking
        // the hooks to start anything.
        QCOMPARE(testRuns.size(), 1);
        QCOMPARE(tasks.size(), 1);

        // A window that cannot start them says so instead of "Started".
        updateTesting(demo, [](CorvelWorkspaceTestingState& testing) { testing.testsRunning = false; });
        // Both running states have to be cleared first, or the intents would again answer that
        // something is running and never ask the hooks.
        demo.updateDiagnostics([](CorvelWorkspaceDiagnosticsState& diagnostics) { diagnostics.runningProjectTask.reset(); });
        canStart = false;
        QCOMPARE(describe(wait(CorvelAppIntents::runTests(project))),
                 QStringLiteral("error: Tests cannot be run in demo by this version of Corvel."));
        QCOMPARE(describe(wait(CorvelAppIntents::analyzeProject(project))),
                 QStringLiteral("error: Projects cannot be analyzed by this version of Corvel."));
        // The hooks refer to local variables of this test and must not be called once it has
        // returned.
        CorvelAppIntents::hooks().runTests = nullptr;
        CorvelAppIntents::hooks().runProjectTask = nullptr;
    }

    void theCommandLineAsksTheRunningInstance()
    {
        // The server lives in the test process and answers with the application's own function.
        // The child's requests therefore work on the recorded projects and models of this class.
        CorvelSingleInstance::Server server(CorvelShellLaunch::answerRequest);
        QVERIFY(server.listen(*CorvelSingleInstance::socketPath()));
        // The instance answers on this thread's event loop while the command runs.
        const auto run = [](const QStringList& arguments, QString& out, QString& err) -> int {
            // Returns the child's exit code, or -1 when it does not end in time; then out and err
            // keep what the previous call left in them.
            QProcess process;
            QSignalSpy finished(&process, &QProcess::finished);
            process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/corvel"), arguments);
            if (!finished.wait(CorvelTest::scaled(60000)))
                return -1;
            out = QString::fromUtf8(process.readAllStandardOutput());
            err = QString::fromUtf8(process.readAllStandardError());
            return process.exitCode();
        };
        QString out;
        QString err;
        QCOMPARE(run({QStringLiteral("--list-projects")}, out, err), 0);
        // Each project is one line with its id, a tab and its name.
        QVERIFY2(out.contains(entity(QStringLiteral("demo")).id + QStringLiteral("\tdemo\n")), qPrintable(out));
        QVERIFY(out.contains(QStringLiteral("\tÜnïcode Lab\n")));

        // The surrounding spaces are given on purpose: " cli " is trimmed and gets its extension,
        // as in the direct call. Success goes to standard output with status 0.
        QCOMPARE(run({QStringLiteral("--intent"), QStringLiteral("Create Python File"), QStringLiteral("--project"),
                      QStringLiteral("demo"), QStringLiteral("--file-name"), QStringLiteral(" cli ")},
                     out, err),
                 0);
        QCOMPARE(out, QStringLiteral("Created cli.py in demo.\n"));
        QVERIFY(QFileInfo(m_demo + QStringLiteral("/cli.py")).isFile());

        // The notes window has no Python file selected. A failed intent ends with status 1 and
        // writes only its message to the error output; the "error: " seen in other tests comes
        // from describe().
        QCOMPARE(run({QStringLiteral("--intent"), QStringLiteral("Run Current Python File"), QStringLiteral("--project"),
                      QStringLiteral("notes")},
                     out, err),
                 1);
        QCOMPARE(out, QString());
        QCOMPARE(err, QStringLiteral("Open a Python file in the project before running this action.\n"));

        // An unknown name gets the same message as the unknown id in
        // aForgottenProjectIsUnavailable().
        QCOMPARE(run({QStringLiteral("--intent"), QStringLiteral("Open Python Project"), QStringLiteral("--project"),
                      QStringLiteral("nowhere")},
                     out, err),
                 1);
        QCOMPARE(err, QStringLiteral("That project is no longer available in Corvel.\n"));
    }
};

CORVEL_TEST_CLASS(TestAppIntents)
#include "tst_intents.moc"
