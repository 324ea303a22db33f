// What the project lacks before a run, from the mode, the helper, the
// snapshot and a run's output; and what each need's card buttons do.
#include "CorvelControllerTestAccess.h"
#include "CorvelExecutionActivity.h"
#include "CorvelProjectNeeds.h"
#include "CorvelProjectStore.h"
#include "CorvelTest.h"

#include "WorkspaceTestSupport.h"

#include <QTest>

// The declarations let the data table carry these types through QVariant. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(CorvelProjectNeed)
Q_DECLARE_METATYPE(CorvelInterpreterMode)

namespace {

// A model whose project is in `mode` from now on.
std::unique_ptr<CorvelNativeWorkspaceModel> modelIn(WorkspaceFixture& fixture, CorvelInterpreterMode mode,
                                                    std::optional<QString> customInterpreter = std::nullopt)
{
    auto model = fixture.makeModel();
    // The mode is set on the finished model, so each query that follows sees it without a project
    // having been opened in that mode. Leaving out the interpreter path clears it.
    model->projectStore().project.interpreterMode = mode;
    model->projectStore().project.customInterpreterPath = customInterpreter;
    return model;
}

// Needs over a window that only records what it is asked to do.
struct RecordingWindow {
    // Lives in the struct because the projectStore callback hands out a reference to it, so the
    // struct must outlive whatever holds the window.
    CorvelProjectStore store;
    QStringList calls;

    CorvelProjectNeeds::Window window()
    {
        // Returns a callback that appends the given text when it is called, not when it is
        // assigned. The callback keeps the address of this struct, which therefore must not be
        // moved or copied while a window made from it is in use.
        const auto record = [this](const QString& call) { return [this, call] { calls.append(call); }; };
        CorvelProjectNeeds::Window window;
        // The explicit return type matters: a deduced one would drop the reference and return a
        // copy of the store.
        window.projectStore = [this]() -> CorvelProjectStore& { return store; };
        window.presentHelperSetup = record(QStringLiteral("present helper set-up"));
        window.recheckHelper = record(QStringLiteral("check the helper"));
        window.installDependencies = record(QStringLiteral("install dependencies"));
        // Both arguments are recorded, so a swap of package and display name would show, as in
        // "install ruff as Ruff".
        window.installTool = [this](const QString& package, const QString& displayName) {
            calls.append(QStringLiteral("install ") + package + QStringLiteral(" as ") + displayName);
        };
        window.prepareEnvironment = record(QStringLiteral("prepare the environment"));
        window.presentProjectSettings = record(QStringLiteral("project settings"));
        window.showPackages = record(QStringLiteral("packages"));
        return window;
    }
};

}  // namespace

class TestProjectNeeds : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void needs()
    {
        using Subject = CorvelExecutionSubject;
        const Subject run{Subject::Tool::activeRunConfiguration};
        CorvelRunConfiguration named;
        named.id = QStringLiteral("serve");
        named.name = QStringLiteral("Serve");
        WorkspaceFixture fixture;

        auto embedded = modelIn(fixture, CorvelInterpreterMode::embedded);
        embedded->updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperAvailable = false; });
        // An unavailable helper is no obstacle in embedded mode, so the run lacks nothing.
        QCOMPARE(embedded->needs().projectNeed(run), std::nullopt);
        QVERIFY(!embedded->activity().hasActiveExecution());
        // The activity object has already answered once with no execution. Asking again after the
        // state change shows that it reflects the current testing state.
        updateTesting(*embedded, [](CorvelWorkspaceTestingState& testing) { testing.testsRunning = true; });
        QVERIFY(embedded->activity().hasActiveExecution());

        // Without the project's .venv: Run needs the environment; a named
        // configuration goes on and, without the helper, needs the helper.
        auto venv = modelIn(fixture, CorvelInterpreterMode::helperVirtualEnvironment);
        venv->updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperAvailable = false; });
        // Both the environment and the helper are missing here. For a plain run the environment is
        // reported first; the named configuration below skips that check and reports the helper
        // together with its own name.
        QCOMPARE(venv->needs().projectNeed(run), std::optional<CorvelProjectNeed>(CorvelProjectNeed::Environment{}));
        QCOMPARE(venv->needs().projectNeed(Subject{named}),
                 std::optional<CorvelProjectNeed>(CorvelProjectNeed::Helper{QStringLiteral("Serve")}));

        // Needs read from a run's output, the helper available.
        CorvelProjectSnapshot snapshot;
        snapshot.interpreterMode = CorvelInterpreterMode::custom;
        // The requirement is spelt foo-bar with a version bound, while Python's message below says
        // Foo_Bar. Matching has to ignore case, the hyphen or underscore and the version part.
        snapshot.dependencyStatus = CorvelDependencyStatus{2, 0, {QStringLiteral("foo-bar>=1.0"), QStringLiteral("other")}};
        auto custom = modelIn(fixture, CorvelInterpreterMode::custom, QStringLiteral("/usr/bin/python3"));
        custom->updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperAvailable = true; });
        // The assignment copies the snapshot into the project state, so changing the local
        // variable later has no effect until it is assigned again.
        custom->updateProject([&](CorvelWorkspaceProjectState& project) { project.projectNeedSnapshot = snapshot; });
        const QString missing = QStringLiteral("ModuleNotFoundError: No module named 'Foo_Bar'");
        // One missing module from the output brings up the whole list of missing dependencies,
        // "other" included, not just the one that matched.
        QCOMPARE(custom->needs().projectNeed(run, missing),
                 std::optional<CorvelProjectNeed>(CorvelProjectNeed::Dependencies{snapshot.dependencyStatus->missingDependencies}));
        // Without a dependency status the project no longer declares anything missing, which
        // leaves the tool named in the output as the need.
        snapshot.dependencyStatus.reset();
        custom->updateProject([&](CorvelWorkspaceProjectState& project) { project.projectNeedSnapshot = snapshot; });
        const QString noPytest = QStringLiteral("Error: pytest is not installed");
        QCOMPARE(custom->needs().projectNeed(run, noPytest),
                 std::optional<CorvelProjectNeed>(CorvelProjectNeed::Tool{QStringLiteral("pytest"), QStringLiteral("pytest")}));
        updatePackages(*custom, [](CorvelWorkspacePackagesState& packages) {
            // Installed packages are stored as name and version in one string, so pytest must be
            // recognised by the name part. The same output then yields no need, since the tool is
            // there by now.
            packages.installedPackages = {QStringLiteral("pytest 7.2.1")};
        });
        QCOMPARE(custom->needs().projectNeed(run, noPytest), std::nullopt);

        // Without the helper every need read from output is the helper.
        custom->updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperAvailable = false; });
        // The active run configuration carries no name in its subject, so the helper need falls
        // back to a general wording.
        QCOMPARE(custom->needs().projectNeed(run, missing),
                 std::optional<CorvelProjectNeed>(CorvelProjectNeed::Helper{QStringLiteral("this run configuration")}));
    }

    void actions_data()
    {
        QTest::addColumn<CorvelProjectNeed>("need");
        QTest::addColumn<CorvelInterpreterMode>("mode");
        // The text that RecordingWindow notes when the card's first button is pressed; the next
        // column does the same for the second button.
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("secondary");
        const auto venv = CorvelInterpreterMode::helperVirtualEnvironment;
        QTest::newRow("helper") << CorvelProjectNeed(CorvelProjectNeed::Helper{QStringLiteral("Run")}) << venv
                                << "present helper set-up" << "check the helper";
        QTest::newRow("dependencies") << CorvelProjectNeed(CorvelProjectNeed::Dependencies{{QStringLiteral("numpy")}})
                                      << venv << "install dependencies" << "packages";
        QTest::newRow("tool") << CorvelProjectNeed(CorvelProjectNeed::Tool{QStringLiteral("ruff"), QStringLiteral("Ruff")})
                              << venv << "install ruff as Ruff" << "packages";
        QTest::newRow("environment") << CorvelProjectNeed(CorvelProjectNeed::Environment{}) << venv
                                     << "prepare the environment" << "project settings";
        // With a custom interpreter there is no preparing step on the card: both buttons open the
        // project settings.
        QTest::newRow("environment of a custom interpreter")
            << CorvelProjectNeed(CorvelProjectNeed::Environment{}) << CorvelInterpreterMode::custom << "project settings"
            << "project settings";
    }

    void actions()
    {
        QFETCH(CorvelProjectNeed, need);
        QFETCH(CorvelInterpreterMode, mode);
        QFETCH(QString, primary);
        QFETCH(QString, secondary);
        RecordingWindow window;
        // The mode goes into the store before the actions are requested, because the environment
        // card's first button depends on it.
        window.store.project.interpreterMode = mode;
        CorvelProjectNeeds needs(window.window());
        const CorvelProjectNeedActions actions = needs.actions(need);
        actions.primary();
        // Comparing the whole list also shows that the button triggered exactly one call. The list
        // is then cleared so that the second button is judged alone.
        QCOMPARE(window.calls, QStringList{primary});
        window.calls.clear();
        actions.secondary();
        QCOMPARE(window.calls, QStringList{secondary});
    }

    // A card can outlive its window's needs: its buttons then do nothing.
    void actionsOutliveTheirNeeds()
    {
        RecordingWindow window;
        // Held by pointer so that it can be destroyed while the window lives on. A button that
        // still worked would then leave an entry in the window's calls.
        auto needs = std::make_unique<CorvelProjectNeeds>(window.window());
        const CorvelProjectNeedActions actions = needs->actions(CorvelProjectNeed::Helper{QStringLiteral("Run")});
        needs.reset();
        actions.primary();
        actions.secondary();
        QVERIFY(window.calls.isEmpty());
        // The remaining two callbacks must also stay callable: preparing reports false and watch
        // gives a false result.
        QVERIFY(!actions.preparing());
        QVERIFY(!actions.watch([] {}));
    }
};

CORVEL_TEST_CLASS(TestProjectNeeds)
#include "tst_project_needs.moc"
