// The results dock, its gutter and the helper-required state over the real
// model of a temporary project (its subsystems recorded by the fixture's
// fakes), in shown windows.
#include "CorvelControllerTestAccess.h"
#include "CorvelTest.h"
#include "CorvelControllerTestAccess.h"

#include "CorvelHelperSetupController.h"
#include "WindowTestSupport.h"

#include "CorvelActionEmptyState.h"
#include "CorvelDetachedPanelManager.h"
#include "CorvelHelperRequiredView.h"
#include "CorvelHoverLabel.h"
#include "CorvelLocalBar.h"
#include "CorvelPanelHeader.h"
#include "CorvelTerminalController.h"
#include "CorvelWorkspaceViewFactories.h"
#include "CorvelNativeResultsDock.h"
#include "CorvelRecoveryCard.h"
#include "CorvelResultsGutter.h"
#include "CorvelRunSurface.h"
#include "CorvelSymbols.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using Surface = CorvelResultsSurface;
using Panel = CorvelWorkspacePanelID;
using State = CorvelWorkspaceDebugSession::State;

namespace {

// The name must be one of the enum's raw values, since the optional is dereferenced with no test.
// The tables below pass surfaces as strings so that rows stay readable and can name the test; this
// turns them back.
Surface surfaceNamed(const QString& raw)
{
    return *Surface::fromRawValue(raw);
}

// Keeps the order of the list, so joined results record the order of the calls as well as which
// surfaces they named.
QStringList rawValues(const QList<Surface>& surfaces)
{
    QStringList raw;
    for (const Surface surface : surfaces) {
        raw.append(surface.rawValue());
    }
    return raw;
}

// The two flags give the three cases the tests use: (false, false) is a helper not looked for yet,
// (false, true) one known to be missing, and (true, true) one that is there. Leaving out the last
// argument means the check has been done.
void setHelper(CorvelNativeWorkspaceModel& model, bool available, bool checked = true)
{
    model.updateHelper([&](CorvelWorkspaceHelperState& helper) {
        helper.helperAvailable = available;
        helper.helperStatusChecked = checked;
    });
}

// Calls `seen` at each event of `type` reaching `watched`.
class EventWatch : public QObject {
public:
    // Installs itself as a filter on the watched object and takes no parent, so the creator owns
    // it. Qt drops a filter when either object dies, so a watch on the stack may end before the
    // widget it watches.
    EventWatch(QObject* watched, QEvent::Type type, std::function<void()> seen)
        : m_type(type), m_seen(std::move(seen))
    {
        watched->installEventFilter(this);
    }

protected:
    // A filter runs before the watched object handles the event, so the callback sees the state
    // the event is about to act on. Returning false lets the event go on to the widget, so
    // watching changes nothing.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_type) {
            m_seen();
        }
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_seen;
};

// A dock in a shown window of its own, as the window view holds it.
struct ShownDock {
    // Owns the window and, through Qt's parent chain, the dock in it. The widget is on the heap,
    // so moving a ShownDock leaves the raw dock pointer valid; that pointer is good only while the
    // window lives.
    std::unique_ptr<QWidget> window;
    CorvelNativeResultsDock* dock = nullptr;
};

// The caller must keep the model alive longer than the returned value, because the dock works on a
// reference to it. The tests do this by declaring the fixture first, then the model, then the
// ShownDock, which are destroyed in the reverse order.
ShownDock showDock(CorvelNativeWorkspaceModel& model, Surface surface,
                   CorvelPanelDisplayMode mode = CorvelPanelDisplayMode::docked, std::function<void()> close = {})
{
    ShownDock shown;
    shown.window = std::make_unique<QWidget>();
    // The hover label test expects labels to be children of this window, not of the dock or its
    // gutter.
    shown.window->setObjectName(QStringLiteral("workspaceView"));
    auto* layout = new QVBoxLayout(shown.window.get());
    layout->setContentsMargins(7, 7, 7, 7);
    shown.dock = new CorvelNativeResultsDock(model, CorvelWorkspacePanelVisibilityStore::shared(), WindowTest::ink(),
                                             surface, mode, std::move(close));
    // Adding the dock to the layout makes it a child of the window, which deletes it from then on.
    layout->addWidget(shown.dock);
    shown.window->resize(900, 360);
    shown.window->show();
    // QVERIFY leaves with a bare return, which a function with a result can't use. So a window
    // that isn't exposed is only logged here, and the caller's own checks decide whether the test
    // fails.
    if (!CorvelTest::waitForWindowExposed(shown.window.get())) {
        qWarning("the dock's window was not exposed");
    }
    return shown;
}

// Reads the titles from the gutter's live buttons, in the order the gutter gives them, so a
// comparison checks the order as well as the set.
QStringList titles(const CorvelResultsGutter* gutter)
{
    QStringList titles;
    for (const CorvelResultsGutterButton* button : gutter->buttons()) {
        titles.append(button->item().title);
    }
    return titles;
}

// sendEvent delivers at once, so the widget has handled the enter by the time this returns and the
// caller can check the result without waiting. The pointer itself isn't moved; the gutter's hover
// test does that with QTest::mouseMove instead.
void hover(QWidget* widget)
{
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(widget, &enter);
}

void unhover(QWidget* widget)
{
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &leave);
}

// What the fakes and the model's published state say happened, one entry a
// fact; a button's effect is what its click adds.
QStringList observed(const WorkspaceFixture& fixture, const CorvelNativeWorkspaceModel& model)
{
    QStringList facts;
    // QVariant turns each kind of value into text: a bool becomes "true" or "false" and a count
    // its digits. The expected effects in the tables are written in that form, such as
    // "softWrapRun=true" or "runs=1".
    const auto add = [&](const QString& name, const QVariant& value) {
        facts.append(name + u'=' + value.toString());
    };
    add(QStringLiteral("runs"), fixture.runActions->runs.size());
    add(QStringLiteral("forceStops"), fixture.runActions->forceStops);
    add(QStringLiteral("runOutput"), model.runs().state().output);
    add(QStringLiteral("softWrapRun"), model.runs().state().softWrapRunOutput);
    add(QStringLiteral("softWrap"), model.runs().state().softWrapOutput);
    add(QStringLiteral("scroll"), model.runs().state().scrollOutputToken);
    add(QStringLiteral("debugStarts"), fixture.debugger->starts);
    add(QStringLiteral("debugCommands"), fixture.debugger->commands.join(u','));
    add(QStringLiteral("bookmarks"), model.marks().bookmarks().size());
    add(QStringLiteral("bottomTool"),
        model.layout().leftBottomTool ? model.layout().leftBottomTool->rawValue() : QStringLiteral("none"));
    add(QStringLiteral("terminalRevision"), model.terminals().state().terminalRevision);
    QStringList started;
    for (const Surface surface : fixture.terminals->started) {
        started.append(surface.rawValue());
    }
    add(QStringLiteral("started"), started.join(u','));
    add(QStringLiteral("stopped"), rawValues(fixture.terminals->stopped).join(u','));
    add(QStringLiteral("interrupted"), rawValues(fixture.terminals->interrupted).join(u','));
    add(QStringLiteral("cleared"), rawValues(fixture.terminals->cleared).join(u','));
    add(QStringLiteral("consoleRuns"), fixture.terminals->consoleRuns.size());
    add(QStringLiteral("debugReports"), fixture.terminals->debugReports.join(u'|'));
    add(QStringLiteral("variableRefreshes"), fixture.terminals->variableRefreshes);
    QStringList testRuns;
    // Only the size of the selection is kept, after the arguments. A run of the whole suite reads
    // "-vv --tb=short --durations=0 selected 0".
    for (const auto& [arguments, selection] : fixture.tests->runs) {
        testRuns.append(arguments.join(u' ') + QStringLiteral(" selected ") + QString::number(selection.size()));
    }
    add(QStringLiteral("testRuns"), testRuns.join(u';'));
    add(QStringLiteral("testStops"), fixture.tests->stops);
    QStringList coverage;
    // The flag recorded for each coverage run tells the whole project from a single file, so the
    // table can tell the two kinds apart by word.
    for (const bool whole : fixture.tests->coverageRuns) {
        coverage.append(whole ? QStringLiteral("project") : QStringLiteral("file"));
    }
    add(QStringLiteral("coverageRuns"), coverage.join(u','));
    add(QStringLiteral("coverageStops"), fixture.tests->coverageStops);
    add(QStringLiteral("profilerRuns"), fixture.tests->profilerRuns);
    add(QStringLiteral("profilerStops"), fixture.tests->profilerStops);
    add(QStringLiteral("profilerOutput"), model.testing().state().profilerOutput);
    add(QStringLiteral("tasks"), fixture.analysis->tasks.size());
    add(QStringLiteral("docker"), fixture.services->dockerConnections);
    add(QStringLiteral("environment"), fixture.services->environmentRefreshes);
    add(QStringLiteral("gitStatus"), fixture.versionControl->statusRefreshes);
    add(QStringLiteral("gitLog"), fixture.versionControl->logLoads);
    add(QStringLiteral("helperSetup"), model.helperSetup().state().presented);
    add(QStringLiteral("error"), model.errorMessage().value_or(QString()));
    return facts;
}

// Gives the facts of the second snapshot that the first lacks, with their new values. If "runs=0"
// becomes "runs=1" and nothing else moves, the result is just "runs=1". A value that changed and
// then went back to what it was doesn't show.
QStringList added(const QStringList& before, const QStringList& after)
{
    QStringList changes;
    for (const QString& fact : after) {
        if (!before.contains(fact)) {
            changes.append(fact);
        }
    }
    return changes;
}

// The states a row of the tables below sets up before the dock is built.
void arrange(WorkspaceFixture& fixture, CorvelNativeWorkspaceModel& model, const QStringList& setup)
{
    for (const QString& step : setup) {
        if (step == QLatin1String("python file")) {
            // The file on disk and the opened document are given the same text, so the document
            // starts out unmodified against its file.
            fixture.write(QStringLiteral("main.py"), "print('hi')\n");
            WorkspaceFixture::openLoaded(model, fixture.url(QStringLiteral("main.py")), QStringLiteral("print('hi')\n"));
        } else if (step == QLatin1String("test file")) {
            fixture.write(QStringLiteral("tests/test_a.py"), "def test_a():\n    pass\n");
            // Writing the file isn't enough: the tree has to be read again and the wait finished
            // before the model can know of the test file. Without the wait a row could click
            // before the file is seen and get the result for a project with no tests.
            model.reloadProjectTree();
            WorkspaceFixture::waitForTree(model);
        } else if (step == QLatin1String("running")) {
            updateRun(model, [](CorvelWorkspaceRunState& run) { run.isRunning = true; });
        } else if (step == QLatin1String("run output")) {
            updateRun(model, [](CorvelWorkspaceRunState& run) { run.output = QStringLiteral("old"); });
        } else if (step == QLatin1String("tests running")) {
            updateTesting(model, [](CorvelWorkspaceTestingState& testing) { testing.testsRunning = true; });
        } else if (step == QLatin1String("profiler running")) {
            updateTesting(model, [](CorvelWorkspaceTestingState& testing) {
                // Sets the output along with the running flag, while the separate "profile" step
                // gives output with no run going on.
                testing.profilerRunning = true;
                testing.profilerOutput = QStringLiteral("profile");
            });
        } else if (step == QLatin1String("profile")) {
            updateTesting(model, [](CorvelWorkspaceTestingState& testing) { testing.profilerOutput = QStringLiteral("profile"); });
        } else if (step == QLatin1String("paused")) {
            fixture.debugger->current = State::paused;
        } else if (step == QLatin1String("finished")) {
            fixture.debugger->current = State::finished;
        } else if (step == QLatin1String("debug process")) {
            fixture.terminals->running.insert(Surface::debug);
        } else if (step == QLatin1String("console running")) {
            // A running console needs both entries here: the process in the running set and a
            // session id for the same surface. The "debug process" step sets only the first and
            // "debug session" only the second, so rows can test them apart.
            fixture.terminals->running.insert(Surface::console);
            fixture.terminals->sessions.insert(Surface::console, QStringLiteral("console-session"));
        } else if (step == QLatin1String("debug session")) {
            fixture.terminals->sessions.insert(Surface::debug, QStringLiteral("debug-session"));
        } else {
            // A misspelt step fails the test by name. Skipping it silently would leave the row
            // testing the default state. QFAIL returns from this function only.
            QFAIL(qPrintable(QStringLiteral("unknown set-up step ") + step));
        }
    }
}

// A dock in a window of its own on a surface, with the helper there and the
// state a table's row asks for; one of its gutter's buttons.
struct ArrangedGutter {
    // The helper is made available before the set-up steps and the dock, so the gutter holds the
    // surface's own buttons and not the install button. The steps come before the dock, so it is
    // built on the arranged state; following later changes is tested separately.
    ArrangedGutter(const QString& surface, const QStringList& setup, const QString& button)
    {
        model = fixture.makeModel();
        setHelper(*model, true);
        arrange(fixture, *model, setup);
        shown = showDock(*model, surfaceNamed(surface), CorvelPanelDisplayMode::detached);
        target = shown.dock->gutter()->button(button);
    }

    // The order of the members matters. They are destroyed from the last to the first, so the
    // window and dock go before the model they refer to, and the model before the fixture whose
    // fakes it uses. The target belongs to the gutter and is not deleted here.
    WorkspaceFixture fixture;
    std::unique_ptr<CorvelNativeWorkspaceModel> model;
    ShownDock shown;
    CorvelResultsGutterButton* target = nullptr;
};

}  // namespace

// Qt Test runs each private slot as a test, once for each row if a slot of the same name ending in
// _data adds rows. A failed check returns from the slot at once, so later steps may rely on
// earlier ones. Each test builds its own fixture and model, but the panel visibility store, the
// view factories and the detached panel manager are shared, so tests that change them put them
// back.
class TestResultsDock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Before the first helper check only the spinner and its text; then
    // the feature's explanation and the recovery card, switched in place.
    void helperRequiredState_data()
    {
        QTest::addColumn<QString>("feature");
        QTest::newRow("services") << QStringLiteral("Services");
        QTest::newRow("version control") << QStringLiteral("Version control");
        QTest::newRow("terminal") << QStringLiteral("Terminal");
    }

    void helperRequiredState()
    {
        QFETCH(QString, feature);
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        // Neither available nor checked: the one state in which the view may show the spinner. It
        // is set before the view is made, so this is the view's first look.
        setHelper(*model, false, false);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* view = new CorvelHelperRequiredView(*model, WindowTest::ink(), feature);
        layout->addWidget(view);
        window.resize(600, 300);
        window.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        QVERIFY(view->isChecking());
        QVERIFY(view->spinner()->isVisible());
        QCOMPARE(view->checkingLabel()->text(), QStringLiteral("Checking Corvel Helper…"));
        QVERIFY(!view->explanationLabel()->isVisible());
        QVERIFY(!view->recoveryCard()->isVisible());
        // The spinner's ticks are drawn (brighter than the panel behind).
        const QImage spinning = view->spinner()->grab().toImage();
        int bright = 0;
        for (int y = 0; y < spinning.height(); ++y) {
            for (int x = 0; x < spinning.width(); ++x) {
                // The comparison gives 0 or 1, so the sum counts the pixels with a lightness above
                // 100. One is enough: the test asks only that something was drawn, not how the
                // spinner looks at this instant.
                bright += spinning.pixelColor(x, y).lightness() > 100;
            }
        }
        QVERIFY(bright > 0);

        // Only the checked flag changes. The same view has to switch from the spinner to the
        // explanation, with no rebuilding by the test.
        setHelper(*model, false, true);
        QVERIFY(!view->isChecking());
        QVERIFY(!view->spinner()->isVisible());
        QCOMPARE(view->explanationLabel()->text(), feature + QStringLiteral(" runs project tools through Corvel Helper."));
        // With plain text a feature name is shown as written and never read as markup.
        QCOMPARE(view->explanationLabel()->textFormat(), Qt::PlainText);
        QVERIFY(view->recoveryCard()->isVisible());
        QCOMPARE(view->recoveryCard()->title(), QStringLiteral("Corvel Helper is required"));
        // The requirement carries the feature's name, so the card for "Terminal" differs from the
        // one for "Services" even though their titles are the same.
        QCOMPARE(view->recoveryCard()->requirement(), std::optional<CorvelProjectNeed>(CorvelProjectNeed::Helper{feature}));
        // Everything sits at the top left.
        QVERIFY(view->explanationLabel()->mapTo(view, QPoint(0, 0)).y() <= 12);
        // The card leads to the helper set-up.
        view->recoveryCard()->primaryButton()->click();
        QTRY_VERIFY(model->helperSetup().state().presented);
    }

    // The header's tabs from the hidden and detached panels.
    void headerTabs_data()
    {
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QStringList>("detached");
        QTest::addColumn<QStringList>("tabs");
        // The expected order of the tabs as well as their set. Debug and console are not here,
        // since the run tab stands for them; services and ollama have no tab in this header.
        const QStringList all{"run", "tests", "coverage", "profiler", "terminal", "problems", "packages", "gitLog"};
        QTest::newRow("all shown") << QStringList() << QStringList() << all;
        QTest::newRow("execution hidden") << QStringList{"execution"} << QStringList()
                                          << QStringList{"tests", "coverage", "profiler", "terminal", "problems",
                                                         "packages", "gitLog"};
        QTest::newRow("tests detached") << QStringList() << QStringList{"tests"}
                                        << QStringList{"run", "coverage", "profiler", "terminal", "problems",
                                                       "packages", "gitLog"};
        // These two panels have no tab in the results header, so hiding them must leave all eight.
        QTest::newRow("right column panels hidden")
            << QStringList{"services", "ollama"} << QStringList() << all;
        // Hidden and detached panels are taken away together: of the eight tabs, problems and
        // gitLog go as hidden, terminal and run (through the execution panel) as detached, which
        // leaves four.
        QTest::newRow("hidden and detached")
            << QStringList{"problems", "gitLog"} << QStringList{"terminal", "execution"}
            << QStringList{"tests", "coverage", "profiler", "packages"};
    }

    void headerTabs()
    {
        QFETCH(QStringList, hidden);
        QFETCH(QStringList, detached);
        QFETCH(QStringList, tabs);
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        // The dock is built while everything is still shown. Hiding and detaching come afterwards,
        // so the test also proves that an existing header follows both the store and the model.
        ShownDock shown = showDock(*model, Surface::problems);
        QSet<Panel> hiddenPanels;
        for (const QString& raw : hidden) {
            // These are panel names, not surface names. "execution" is a panel whose tab is run,
            // which is why the rows hide "execution" and then miss "run".
            hiddenPanels.insert(*Panel::fromRawValue(raw));
        }
        CorvelWorkspacePanelVisibilityStore::shared().setHiddenPanels(hiddenPanels);
        for (const QString& raw : detached) {
            model->detachPanel(*Panel::fromRawValue(raw));
        }
        QStringList shownTabs;
        for (CorvelResultsHeaderTab* tab : shown.dock->headerTabs()) {
            QVERIFY(tab->isVisible());
            shownTabs.append(tab->surface().rawValue());
        }
        QCOMPARE(shownTabs, tabs);
        // Checks that the rules, given the same two sets, come to the same number of tabs as the
        // widgets did, so the header and the rules can't drift apart unnoticed.
        QCOMPARE(CorvelResultsDockRules::tabSurfaces(CorvelResultsDockRules::visibleSurfaces(
                     hiddenPanels, model->layout().detachedPanels)).size(),
                 tabs.size());
        // The hairline between the groups is drawn whatever they hold.
        QVERIFY(shown.dock->tabDivider()->isVisible());
        QCOMPARE(shown.dock->titleLabel()->text(), QStringLiteral("Results"));
        // The store is shared by the whole process, so the empty set is put back for the tests
        // that run after this one.
        CorvelWorkspacePanelVisibilityStore::shared().setHiddenPanels({});
    }

    // Only the selected tab shows its title (run for every execution
    // surface); clicking run while an execution surface is shown keeps it.
    void selectingASurface_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<QString>("result");
        // With debug or console shown, a click on run finds an execution surface already there and
        // keeps it. With tests shown there is none, so the same click goes to run itself.
        QTest::newRow("run while debug") << "debug" << "run" << "debug";
        QTest::newRow("run while console") << "console" << "run" << "console";
        QTest::newRow("run while tests") << "tests" << "run" << "run";
        QTest::newRow("problems while run") << "run" << "problems" << "problems";
        QTest::newRow("terminal while coverage") << "coverage" << "terminal" << "terminal";
    }

    void selectingASurface()
    {
        QFETCH(QString, shown);
        QFETCH(QString, clicked);
        QFETCH(QString, result);
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        // The model is told of the surface before the dock is built on it, so both start in
        // agreement and the later checks see only what the click changed.
        model->showResultsSurface(surfaceNamed(shown));
        ShownDock dock = showDock(*model, surfaceNamed(shown));
        for (CorvelResultsHeaderTab* tab : dock.dock->headerTabs()) {
            // A tab is selected if it is the shown surface, or if it is run and the shown one is
            // an execution surface. With console shown, the run tab is the selected one by the
            // second clause; with tests shown, only the tests tab is.
            const bool selected = tab->surface() == surfaceNamed(shown) ||
                                  (tab->surface() == Surface::run && surfaceNamed(shown).isExecutionSurface());
            QCOMPARE(tab->isSelected(), selected);
            // The title takes room only on the selected tab.
            QCOMPARE(tab->width() > 40, selected);
            QCOMPARE(tab->toolTip(), tab->surface().title());
        }
        QTest::mouseClick(dock.dock->headerTab(surfaceNamed(clicked)), Qt::LeftButton);
        // The model and the dock are checked apart: a click that moved only one of them would
        // leave the window out of step with the saved layout.
        QCOMPARE(model->layout().resultsSurface, std::optional<Surface>(surfaceNamed(result)));
        QCOMPARE(dock.dock->surface(), surfaceNamed(result));
        QCOMPARE(dock.dock->executionRow()->isVisible(), surfaceNamed(result).isExecutionSurface());
    }

    // The execution row: run, debug and Python Console, the shown one
    // underlined; a click docks that surface.
    void executionRow()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        setHelper(*model, true);
        model->showResultsSurface(Surface::run);
        ShownDock shown = showDock(*model, Surface::run);
        QVERIFY(shown.dock->executionRow()->isVisible());
        QStringList titles;
        // The tabs are read in order, and the indexes below rest on that order: 0 is run, 1 debug
        // and 2 the Python Console. The comparison of titles that follows guards those indexes.
        for (CorvelUnderlineTabButton* tab : shown.dock->executionTabs()) {
            titles.append(tab->title());
        }
        QCOMPARE(titles, (QStringList{"Run", "Debug", "Python Console"}));
        QVERIFY(shown.dock->executionTabs().at(0)->isSelected());
        QTest::mouseClick(shown.dock->executionTabs().at(2), Qt::LeftButton);
        QCOMPARE(model->layout().resultsSurface, std::optional<Surface>(Surface::console));
        QVERIFY(shown.dock->executionTabs().at(2)->isSelected());
        QVERIFY(!shown.dock->executionTabs().at(0)->isSelected());
        // The run tab of the header stays the selected one.
        QVERIFY(shown.dock->headerTab(Surface::run)->isSelected());
    }

    // No diagnostics means no badge at all, not a badge with a zero. The row gives that case as a
    // null string, which the test turns into nullopt.
    void problemsBadge_data()
    {
        QTest::addColumn<int>("diagnostics");
        QTest::addColumn<QString>("badge");
        QTest::newRow("none") << 0 << QString();
        QTest::newRow("one") << 1 << QStringLiteral("1");
        QTest::newRow("twelve") << 12 << QStringLiteral("12");
    }

    void problemsBadge()
    {
        QFETCH(int, diagnostics);
        QFETCH(QString, badge);
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        ShownDock shown = showDock(*model, Surface::run);
        // The diagnostics change after the dock is built, so the badge has to follow the model.
        // Each diagnostic gets its own id, so they stay distinct when counted.
        model->updateDiagnostics([&](CorvelWorkspaceDiagnosticsState& state) {
            state.diagnostics.clear();
            for (int i = 0; i < diagnostics; ++i) {
                CorvelProjectDiagnostic diagnostic;
                diagnostic.id = QString::number(i);
                state.diagnostics.append(diagnostic);
            }
        });
        const std::optional<QString> expected = badge.isEmpty() ? std::nullopt : std::optional<QString>(badge);
        QCOMPARE(shown.dock->headerTab(Surface::problems)->badge(), expected);
        // The count belongs to the problems tab alone; every other tab must have no badge,
        // whatever the number.
        for (CorvelResultsHeaderTab* tab : shown.dock->headerTabs()) {
            if (tab->surface() != Surface::problems) {
                QCOMPARE(tab->badge(), std::nullopt);
            }
        }
    }

    // Without the helper a helper-only surface shows the notice with its
    // title and only the install button; the others keep their own.
    void helperGate_data()
    {
        QTest::addColumn<QString>("surface");
        QTest::addColumn<bool>("gated");
        // A row is made for every surface there is, so a new one is tested without a change here.
        // The expected value comes from the rules themselves, which is why the test also compares
        // it with a list written out by hand.
        for (const Surface surface : Surface::allCases()) {
            QTest::newRow(qPrintable(surface.rawValue())) << surface.rawValue() << CorvelResultsGutterRules::isHelperOnly(surface);
        }
    }

    void helperGate()
    {
        QFETCH(QString, surface);
        QFETCH(bool, gated);
        // The list written out by hand, which has to be changed together with the rules. Without
        // it the test would only compare the rules with themselves.
        const QStringList helperOnly{"debug", "profiler", "terminal", "console", "packages", "services", "gitLog"};
        QCOMPARE(gated, helperOnly.contains(surface));
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        setHelper(*model, false);
        // The surface is given to the dock directly; the model's own results surface is not set in
        // this test.
        ShownDock shown = showDock(*model, surfaceNamed(surface), CorvelPanelDisplayMode::detached);
        CorvelResultsGutter* gutter = shown.dock->gutter();
        if (gated) {
            QCOMPARE(titles(gutter), QStringList{"Install or configure Corvel Helper"});
            CorvelResultsGutterButton* install = gutter->buttons().constFirst();
            QCOMPARE(install->item().symbol, QStringLiteral("shippingbox.and.arrow.backward"));
            QCOMPARE(install->foreground(), WindowTest::ink().palette.blue);
            // Compares pointers: the notice must be the view now in the body, not merely exist
            // somewhere in the dock.
            QCOMPARE(shown.dock->surfaceView(), shown.dock->helperRequiredView());
            QCOMPARE(shown.dock->helperRequiredView()->explanationLabel()->text(),
                     surfaceNamed(surface).title() + QStringLiteral(" runs project tools through Corvel Helper."));
            install->click();
            QVERIFY(model->helperSetup().state().presented);
        } else {
            QVERIFY(!titles(gutter).contains(QStringLiteral("Install or configure Corvel Helper")));
            QVERIFY(shown.dock->surfaceView() != shown.dock->helperRequiredView());
        }
        // The helper arriving brings the surface itself and its buttons.
        setHelper(*model, true);
        QVERIFY(shown.dock->surfaceView() != shown.dock->helperRequiredView());
        QVERIFY(!titles(gutter).contains(QStringLiteral("Install or configure Corvel Helper")));
        if (surface == QLatin1String("run")) {
            QCOMPARE(shown.dock->surfaceView(), shown.dock->runSurface());
        } else {
            // No subsystem has put its view here yet.
            QCOMPARE(shown.dock->surfaceView(), shown.dock->emptyState());
            QCOMPARE(shown.dock->emptyState()->message(), surfaceNamed(surface).title());
        }
    }

    // A surface's factory view replaces the empty state.
    void surfaceFromTheFactory()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        setHelper(*model, true);
        // Records each request to the factory in order, which is how the test tells a view that
        // was kept from one that was made again.
        QList<Surface> asked;
        // The factories are process-wide, and this one holds a reference to a local list. It has
        // to be cleared before the test returns, or a later dock would call it after the list is
        // gone.
        CorvelWorkspaceViewFactories::installed().resultsSurface = [&](CorvelNativeWorkspaceModel&, Surface surface) {
            asked.append(surface);
            auto* view = new QLabel(surface.title());
            view->setObjectName(QStringLiteral("factoryView"));
            return view;
        };
        model->showResultsSurface(Surface::terminal);
        ShownDock shown = showDock(*model, Surface::terminal);
        QCOMPARE(shown.dock->surfaceView()->objectName(), QStringLiteral("factoryView"));
        // Goes away from the terminal and back. The factory must have been asked twice, not three
        // times, since the second visit to the terminal uses the view already made.
        model->showResultsSurface(Surface::tests);
        model->showResultsSurface(Surface::terminal);
        // Made once per surface, kept while the dock lives.
        QCOMPARE(asked, (QList<Surface>{Surface::terminal, Surface::tests}));
        // The text tells which view came back: the object name is the same for every view this
        // factory makes, so it couldn't tell the terminal's from that of the tests.
        QCOMPARE(qobject_cast<QLabel*>(shown.dock->surfaceView())->text(), QStringLiteral("Terminal"));
        // Cleared so that docks in later tests show their empty state again.
        CorvelWorkspaceViewFactories::installed().resultsSurface = {};
    }

    // The run surface and the body's view are made after the first frame of
    // a window whose dock is closed; an open dock has them in that frame.
    void bodyAfterFirstFrame_data()
    {
        QTest::addColumn<bool>("open");
        QTest::newRow("closed dock") << false;
        QTest::newRow("open dock") << true;
    }

    // The window is a local declared after the model, so the dock inside it is destroyed first.
    // The dock is built by hand and not by showDock because its visibility must be set before the
    // window is first shown.
    void bodyAfterFirstFrame()
    {
        QFETCH(bool, open);
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        setHelper(*model, true);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* dock = new CorvelNativeResultsDock(*model, CorvelWorkspacePanelVisibilityStore::shared(), WindowTest::ink(),
                                                 Surface::run, CorvelPanelDisplayMode::docked);
        layout->addWidget(dock);
        // Set before the window is shown. A child hidden explicitly stays hidden when its parent
        // is shown, so this decides whether the dock takes part in the first frame.
        dock->setVisible(open);
        auto* stack = dock->findChild<QStackedWidget*>(QStringLiteral("resultsSurfaceStack"));
        QVERIFY(stack);
        // Building the dock must not build the run surface, whether the dock is going to be open
        // or closed.
        QVERIFY(!dock->findChild<CorvelRunSurface*>());
        // What the dock's first paint shows.
        QPointer<QWidget> painted;
        // Only the first paint is kept, because later ones would hide a placeholder that had been
        // on screen for a frame. The filter runs before the stack paints, so the current widget is
        // the one about to be drawn.
        EventWatch watch(stack, QEvent::Paint, [&] {
            if (!painted) {
                painted = stack->currentWidget();
            }
        });
        window.resize(900, 360);
        window.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        // Waits, since a closed dock gets its run surface only some time after the window's first
        // frame.
        QTRY_VERIFY(dock->findChild<CorvelRunSurface*>());
        auto* run = dock->findChild<CorvelRunSurface*>();
        QCOMPARE(stack->currentWidget(), run);
        // A hidden dock gets no paint, so there is nothing recorded to check for the closed row.
        // For the open one the first painted widget must already be the run surface.
        if (open) {
            QTRY_VERIFY(painted);
            QCOMPARE(painted.data(), run);
        }
        QCOMPARE(dock->runSurface(), run);
        // Asking for runSurface() just before must return the one that exists and not make a
        // second.
        QCOMPARE(dock->findChildren<CorvelRunSurface*>().size(), 1);
    }

    // Each button of each surface, in order, and what its click calls.
    void gutterButtons_data()
    {
        QTest::addColumn<QString>("surface");
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("effect");
        // Builds the row's name from its parts, as in "run: Stop (running)". The set-up is in the
        // name because the same button can appear twice with different states, like "Run coverage"
        // with and without a test file, and the rows must be told apart. The effects are the
        // complete list of facts the click may change.
        const auto row = [](const char* surface, QStringList setup, const char* button, QStringList effect) {
            const QString detail = setup.isEmpty() ? QString() : QStringLiteral(" (") + setup.join(QStringLiteral(", ")) + u')';
            QTest::addRow("%s: %s%s", surface, button, qPrintable(detail))
                << QString::fromLatin1(surface) << setup << QString::fromUtf8(button) << effect;
        };
        row("run", {"python file"}, "Run active configuration", {"runs=1"});
        // The output starts empty here, so the message about the stop is all it holds afterwards.
        // Stopping is counted as a forced stop and the run count doesn't move.
        row("run", {"running"}, "Stop", {"forceStops=1", "runOutput=\nProcess stopped.\n"});
        row("run", {"run output"}, "Clear output", {"runOutput="});
        row("run", {}, "Soft wrap", {"softWrapRun=true"});
        row("run", {}, "Scroll to end", {"scroll=1"});
        // With no Python file open nothing is started: the only change is the message reported to
        // the debug surface, and debugStarts stays as it was.
        row("debug", {}, "Start or restart debugger", {"debugReports=Select a Python file before starting Debug.\n"});
        row("debug", {"python file"}, "Toggle breakpoint at cursor", {"bookmarks=1"});
        row("debug", {}, "Show breakpoints", {"bottomTool=bookmarks"});
        row("debug", {"paused"}, "Continue", {"debugCommands=continue"});
        row("debug", {"paused"}, "Step into", {"debugCommands=step"});
        row("debug", {"paused"}, "Step over", {"debugCommands=next"});
        row("debug", {"paused"}, "Step out", {"debugCommands=return"});
        row("debug", {"paused", "debug session"}, "Quit debugger", {"stopped=debug"});
        row("debug", {}, "Clear debugger output", {"cleared=debug", "terminalRevision=1"});
        row("tests", {}, "Run tests", {"testRuns=-vv --tb=short --durations=0 selected 0"});
        row("tests", {"tests running"}, "Stop", {"testStops=1"});
        // With no test file in the project, coverage falls to the single file; the next row adds a
        // test file and the same button covers the whole project.
        row("coverage", {}, "Run coverage", {"coverageRuns=file"});
        row("coverage", {"test file"}, "Run coverage", {"coverageRuns=project"});
        row("coverage", {}, "Stop", {"coverageStops=1"});
        row("profiler", {}, "Profile active configuration", {"profilerRuns=1"});
        row("profiler", {"profiler running"}, "Stop", {"profilerStops=1"});
        row("profiler", {"profile"}, "Clear profiler results", {"profilerOutput="});
        row("terminal", {}, "New session", {"started=terminal"});
        row("terminal", {}, "Interrupt", {"interrupted=terminal"});
        // Terminal wrapping is on at the start, so the click turns it off. Run output starts
        // unwrapped, so its own button above gives true.
        row("terminal", {}, "Soft wrap", {"softWrap=false"});
        row("terminal", {}, "Scroll to end", {"scroll=1"});
        row("console", {"python file"}, "Run active configuration in Python Console", {"consoleRuns=1"});
        // Without a script to run, the click sets an error and the console run count doesn't
        // change, so no consoleRuns fact is expected.
        row("console", {}, "Run active configuration in Python Console",
            {"error=Choose a Python script in the active run configuration."});
        row("console", {}, "Refresh variables", {"variableRefreshes=1"});
        row("console", {}, "New Python Console", {"started=console"});
        row("console", {}, "Interrupt", {"interrupted=console"});
        row("console", {"console running"}, "Stop Python Console", {"stopped=console", "terminalRevision=1"});
        row("console", {}, "Clear console output", {"cleared=console", "terminalRevision=1"});
        row("console", {}, "Soft wrap", {"softWrap=false"});
        row("console", {}, "Scroll to end", {"scroll=1"});
        row("problems", {}, "Reanalyse", {"tasks=1"});
        row("services", {}, "Refresh Docker services", {"docker=1"});
        // This refresh has two effects, and both must be listed, because a change missing from the
        // row fails the test.
        row("packages", {}, "Refresh", {"environment=1", "gitStatus=1"});
        row("gitLog", {}, "Refresh history", {"gitLog=1"});
    }

    void gutterButtons()
    {
        QFETCH(QString, surface);
        QFETCH(QStringList, setup);
        QFETCH(QString, button);
        QFETCH(QStringList, effect);
        ArrangedGutter arranged(surface, setup, button);
        WorkspaceFixture& fixture = arranged.fixture;
        CorvelNativeWorkspaceModel* model = arranged.model.get();
        CorvelResultsGutterButton* target = arranged.target;
        QVERIFY(target);
        QVERIFY(target->isEnabled());
        // What the model did on its own before (its first Git status, the
        // sessions it ended when the helper check came) is not the click's.
        fixture.versionControl->statusRefreshes = 0;
        fixture.terminals->stopped.clear();
        const QStringList before = observed(fixture, *model);
        QTest::mouseClick(target, Qt::LeftButton);
        QStringList changes = added(before, observed(fixture, *model));
        // The snapshot lists facts in its own order and the rows in theirs: stopping the console
        // gives terminalRevision before stopped, while the row has them the other way round.
        // Sorting both sides leaves only the content to compare.
        changes.sort();
        effect.sort();
        // The snapshot keeps only the number of tasks, so the kind of task is checked here.
        if (surface == QLatin1String("problems")) {
            QCOMPARE(fixture.analysis->tasks, QList<CorvelProjectTask>{CorvelProjectTask::analyze});
        }
        // Compares the whole set, so a click that does something extra fails just like one that
        // does too little. Joined into one string, a failure prints every fact on both sides.
        QCOMPARE(changes.join(u'|'), effect.join(u'|'));
    }

    // The buttons of each surface in order, separators left out.
    void gutterSets_data()
    {
        QTest::addColumn<QString>("surface");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<int>("separators");
        QTest::newRow("run") << "run"
                             << QStringList{"Run active configuration", "Stop", "Clear output", "Soft wrap", "Scroll to end"}
                             << 1;
        QTest::newRow("debug") << "debug"
                               << QStringList{"Start or restart debugger", "Toggle breakpoint at cursor", "Show breakpoints",
                                              "Continue", "Step into", "Step over", "Step out", "Quit debugger",
                                              "Clear debugger output"}
                               << 2;
        QTest::newRow("tests") << "tests" << QStringList{"Run tests", "Stop"} << 0;
        QTest::newRow("coverage") << "coverage" << QStringList{"Run coverage", "Stop"} << 0;
        QTest::newRow("profiler") << "profiler"
                                  << QStringList{"Profile active configuration", "Stop", "Clear profiler results"} << 0;
        QTest::newRow("terminal") << "terminal" << QStringList{"New session", "Interrupt", "Soft wrap", "Scroll to end"}
                                  << 1;
        QTest::newRow("console") << "console"
                                 << QStringList{"Run active configuration in Python Console", "Refresh variables",
                                                "New Python Console", "Interrupt", "Stop Python Console",
                                                "Clear console output", "Soft wrap", "Scroll to end"}
                                 << 1;
        QTest::newRow("problems") << "problems" << QStringList{"Reanalyse"} << 0;
        QTest::newRow("packages") << "packages" << QStringList{"Refresh"} << 0;
        QTest::newRow("services") << "services" << QStringList{"Refresh Docker services"} << 0;
        QTest::newRow("gitLog") << "gitLog" << QStringList{"Refresh history"} << 0;
        // A surface with no buttons at all; the position checks in the test are skipped for it.
        QTest::newRow("ollama") << "ollama" << QStringList() << 0;
    }

    void gutterSets()
    {
        QFETCH(QString, surface);
        QFETCH(QStringList, titles);
        QFETCH(int, separators);
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        setHelper(*model, true);
        ShownDock shown = showDock(*model, surfaceNamed(surface), CorvelPanelDisplayMode::detached);
        // The fetched variable hides the helper function of the same name, so the call needs the
        // scope operator to reach it.
        QCOMPARE(::titles(shown.dock->gutter()), titles);
        // Separators are not among the gutter's buttons, so they are counted by the object name
        // they carry.
        QCOMPARE(shown.dock->gutter()->findChildren<QWidget*>(QStringLiteral("gutterSeparator")).size(), separators);
        QCOMPARE(shown.dock->gutter()->width(), 30);
        // The buttons sit at the top, one under the other.
        const QList<CorvelResultsGutterButton*> buttons = shown.dock->gutter()->buttons();
        if (!buttons.isEmpty()) {
            // Fixed layout values: the first button starts 5 below the top of the gutter and is 22
            // wide, which leaves 8 of the gutter's width of 30 around it.
            QCOMPARE(buttons.constFirst()->y(), 5);
            QCOMPARE(buttons.constFirst()->size(), QSize(22, 20));
        }
    }

    // Every symbol the dock draws is in the symbol table: each surface's
    // buttons with and without the helper, both soft-wrap looks, the tabs.
    void everySymbolIsInTheTable()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        // A set, because many surfaces share symbols and each needs to be looked up only once.
        QSet<QString> symbols;
        for (const bool helper : {false, true}) {
            setHelper(*model, helper);
            for (const bool wrap : {false, true}) {
                model->runs().setSoftWrapOutput(wrap);
                model->runs().setSoftWrapRunOutput(wrap);
                for (const Surface surface : Surface::allCases()) {
                    symbols.insert(surface.systemImage());
                    // Asks the rules directly without building a dock, so all combinations of
                    // helper, wrapping and surface are covered cheaply. Separators are passed
                    // over, as they have no symbol to look up.
                    for (const CorvelResultsGutterItem& item :
                         CorvelResultsGutterRules::items(*model, surface, WindowTest::ink())) {
                        if (!item.isSeparator) {
                            symbols.insert(item.symbol);
                        }
                    }
                }
            }
        }
        // Guards the loop below, which would pass without checking anything if the set were empty.
        QVERIFY(symbols.size() > 20);
        for (const QString& symbol : std::as_const(symbols)) {
            QVERIFY2(CorvelSymbols::contains(symbol), qPrintable(symbol));
        }
    }

    // Enabling follows the model's state.
    void enabling_data()
    {
        QTest::addColumn<QString>("surface");
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("run idle") << "run" << QStringList() << "Run active configuration" << true;
        QTest::newRow("run running") << "run" << QStringList{"running"} << "Run active configuration" << false;
        // Stop is not treated alike everywhere: on run and coverage it can be clicked with nothing
        // running, while on tests and the profiler it is enabled only during a run. The rows for
        // those surfaces below hold that difference.
        QTest::newRow("run stop idle") << "run" << QStringList() << "Stop" << true;
        QTest::newRow("tests stop idle") << "tests" << QStringList() << "Stop" << false;
        QTest::newRow("tests stop running") << "tests" << QStringList{"tests running"} << "Stop" << true;
        // A test run blocks the run button too, even though no program run is going on.
        QTest::newRow("run while tests run") << "run" << QStringList{"tests running"} << "Run active configuration"
                                             << false;
        QTest::newRow("coverage stop idle") << "coverage" << QStringList() << "Stop" << true;
        QTest::newRow("profiler stop idle") << "profiler" << QStringList() << "Stop" << false;
        QTest::newRow("profiler stop running") << "profiler" << QStringList{"profiler running"} << "Stop" << true;
        QTest::newRow("continue idle") << "debug" << QStringList() << "Continue" << false;
        QTest::newRow("continue paused") << "debug" << QStringList{"paused"} << "Continue" << true;
        QTest::newRow("step out paused") << "debug" << QStringList{"paused"} << "Step out" << true;
        QTest::newRow("step over idle") << "debug" << QStringList() << "Step over" << false;
        QTest::newRow("quit idle") << "debug" << QStringList() << "Quit debugger" << false;
        QTest::newRow("quit paused") << "debug" << QStringList{"paused"} << "Quit debugger" << true;
        QTest::newRow("quit finished") << "debug" << QStringList{"finished"} << "Quit debugger" << false;
        // Together with the row before, this shows that a finished session alone turns the button
        // off, but a debug process still running keeps it on so that it can be ended.
        QTest::newRow("quit finished, process runs") << "debug" << QStringList{"finished", "debug process"}
                                                     << "Quit debugger" << true;
        QTest::newRow("console stop idle") << "console" << QStringList() << "Stop Python Console" << false;
        QTest::newRow("console stop running") << "console" << QStringList{"console running"} << "Stop Python Console"
                                              << true;
    }

    void enabling()
    {
        QFETCH(QString, surface);
        QFETCH(QStringList, setup);
        QFETCH(QString, button);
        QFETCH(bool, enabled);
        ArrangedGutter arranged(surface, setup, button);
        WorkspaceFixture& fixture = arranged.fixture;
        CorvelNativeWorkspaceModel* model = arranged.model.get();
        CorvelResultsGutterButton* target = arranged.target;
        QVERIFY(target);
        QCOMPARE(target->isEnabled(), enabled);
        // Ties the look to the state in both directions: the button has the tertiary white exactly
        // when it is disabled.
        QCOMPARE(target->foreground() == CorvelWhite::at(CorvelWhite::tertiary), !enabled);
        // A disabled button ignores clicks.
        const QStringList before = observed(fixture, *model);
        // The click is sent in either case, but its outcome is checked only for a disabled button,
        // where the two snapshots must be the same in every fact. What enabled buttons do is
        // covered by the table of effects.
        QTest::mouseClick(target, Qt::LeftButton);
        if (!enabled) {
            QCOMPARE(observed(fixture, *model), before);
        }
    }

    // The buttons follow the model while the dock stays: a run starting and
    // ending turns "Run active configuration" off and on again.
    void enablingFollowsTheModel()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        // The helper state is left alone here, as the run surface doesn't depend on it.
        ShownDock shown = showDock(*model, Surface::run);
        CorvelResultsGutterButton* run = shown.dock->gutter()->button(QStringLiteral("Run active configuration"));
        QVERIFY(run->isEnabled());
        updateRun(*model, [](CorvelWorkspaceRunState& state) { state.isRunning = true; });
        // Compares pointers: the button must be updated in place and not replaced. The rest of the
        // test goes on using the pointer taken before the run, and a user's hover or press would
        // be lost with a new button.
        QCOMPARE(shown.dock->gutter()->button(QStringLiteral("Run active configuration")), run);
        QVERIFY(!run->isEnabled());
        QVERIFY(shown.dock->gutter()->button(QStringLiteral("Stop"))->isEnabled());
        updateRun(*model, [](CorvelWorkspaceRunState& state) { state.isRunning = false; });
        QVERIFY(run->isEnabled());
    }

    // Terminal and console share one soft wrap; the run output has its own.
    void softWrapIsShared_data()
    {
        QTest::addColumn<QString>("toggled");
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<bool>("console");
        QTest::addColumn<bool>("run");
        // The model starts with terminals wrapped and run output not.
        QTest::newRow("terminal") << "terminal" << false << false << false;
        QTest::newRow("console") << "console" << false << false << false;
        QTest::newRow("run") << "run" << true << true << true;
    }

    void softWrapIsShared()
    {
        QFETCH(QString, toggled);
        QFETCH(bool, terminal);
        QFETCH(bool, console);
        QFETCH(bool, run);
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        setHelper(*model, true);
        ShownDock first = showDock(*model, surfaceNamed(toggled), CorvelPanelDisplayMode::detached);
        first.dock->gutter()->button(QStringLiteral("Soft wrap"))->click();
        const QHash<QString, bool> expected{{"terminal", terminal}, {"console", console}, {"run", run}};
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            // A new gutter is built for each surface, so what it shows is read from the model and
            // not left over from the dock that was clicked. It has no parent and ends with each
            // pass of the loop.
            CorvelResultsGutter gutter(*model, WindowTest::ink(), surfaceNamed(it.key()));
            const CorvelResultsGutterButton* wrap = gutter.button(QStringLiteral("Soft wrap"));
            // The symbol and the colour both tell the state: wrapping on has the left-aligned
            // symbol in gold, off the other symbol in the secondary white.
            QCOMPARE(wrap->item().symbol, it.value() ? QStringLiteral("text.alignleft") : QStringLiteral("text.append"));
            QCOMPARE(wrap->foreground(),
                     it.value() ? WindowTest::ink().palette.gold : CorvelWhite::at(CorvelWhite::secondary));
        }
    }

    // A disabled button keeps its hover label and tooltip; the label hangs
    // in the window view at its natural width, 27 points right of the
    // button, and takes no clicks.
    void hoverLabels_data()
    {
        QTest::addColumn<QString>("surface");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("disabled stop") << "tests" << "Stop" << false;
        QTest::newRow("long title") << "console" << "Run active configuration in Python Console" << true;
    }

    void hoverLabels()
    {
        QFETCH(QString, surface);
        QFETCH(QString, button);
        QFETCH(bool, enabled);
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        setHelper(*model, true);
        model->showResultsSurface(surfaceNamed(surface));
        ShownDock shown = showDock(*model, surfaceNamed(surface));
        CorvelResultsGutterButton* target = shown.dock->gutter()->button(button);
        QVERIFY(target);
        QCOMPARE(target->isEnabled(), enabled);
        QCOMPARE(target->toolTip(), button);
        // The label doesn't exist until the pointer comes in, so the checks below can't be met by
        // one that was there before.
        QVERIFY(!target->hoverLabel());
        // The pointer itself, as the platform moves it: a disabled button
        // must still be told it entered.
        QTest::mouseMove(target);
        // The move goes through the platform's event handling, so the label may come a little
        // later than the call; hence the wait.
        QTRY_VERIFY(target->hoverLabel());
        CorvelHoverLabel* label = target->hoverLabel();
        QVERIFY(label);
        QVERIFY(label->isVisible());
        QCOMPARE(label->parentWidget(), shown.window.get());
        QVERIFY(label->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(label->title(), button);
        const QPoint origin = target->mapTo(shown.window.get(), QPoint(0, 0));
        // The button is 22 wide, so a label that starts 27 from its left edge leaves a gap of 5
        // beside it.
        QCOMPARE(label->x(), origin.x() + 27);
        // The button's geometry is in its parent's coordinates and the label's in the window's.
        // Shifting by origin minus pos converts it: a button at (4, 5) in the gutter and (11, 80)
        // in the window is moved by (7, 75), and the two centres can then be compared.
        QCOMPARE(label->geometry().center().y(), target->geometry().translated(origin - target->pos()).center().y());
        // The natural width is that of the text plus 14 for the padding. The long title of the
        // console's run button needs far more than the gutter's width of 30, so a label squeezed
        // into the gutter would fail here.
        const int natural = label->fontMetrics().horizontalAdvance(button) + 14;
        QVERIFY(label->width() >= natural);
        // Drawn above the surface: the panel colour behind the label's middle
        // row, the label over the dock's body.
        const QImage picture = shown.window->grab().toImage();
        // Samples the grabbed window 3 in from the label's left edge on its centre row. Each
        // colour channel may be a little off, within the tolerance of 8, but the dock's body
        // showing through would not match.
        QVERIFY(WindowTest::near(picture.pixelColor(label->geometry().left() + 3, label->geometry().center().y()),
                                 WindowTest::ink().palette.panel, 8));
        // Takes the pointer to the far corner of the window, away from the gutter, so that the
        // button gets its leave from the platform too.
        QTest::mouseMove(shown.window.get(), QPoint(shown.window->width() - 2, shown.window->height() - 2));
        QTRY_VERIFY(!target->hoverLabel());
        QVERIFY(!label->isVisible());
    }

    // A header tab's title hangs under it while hovered, 27 points down.
    void tabHoverLabel()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        model->showResultsSurface(Surface::run);
        ShownDock shown = showDock(*model, Surface::run);
        // Coverage is not the selected tab, so its title isn't in the header and the label is the
        // only place it is shown in full.
        CorvelResultsHeaderTab* tab = shown.dock->headerTab(Surface::coverage);
        hover(tab);
        CorvelHoverLabel* label = tab->hoverLabel();
        QVERIFY(label && label->isVisible());
        QCOMPARE(label->title(), QStringLiteral("Coverage"));
        // The tab's frame in window coordinates, which are those of the label's geometry.
        const QRect frame(tab->mapTo(shown.window.get(), QPoint(0, 0)), tab->size());
        QCOMPARE(label->geometry().bottom(), frame.bottom() + 27);
        // Centres are whole numbers, so a label and a tab of odd and even widths can differ by one
        // and still be centred.
        QVERIFY(std::abs(label->geometry().center().x() - frame.center().x()) <= 1);
        unhover(tab);
        QVERIFY(!label->isVisible());
    }

    // The options menu's rows and what each does, docked and detached.
    void optionsMenu_data()
    {
        QTest::addColumn<bool>("detached");
        QTest::addColumn<QString>("surface");
        QTest::addColumn<QString>("row");
        QTest::newRow("docked: open in window") << false << "tests" << "Open in Window";
        QTest::newRow("docked: open debug in window") << false << "debug" << "Open in Window";
        QTest::newRow("docked: minimize") << false << "tests" << "Minimize";
        QTest::newRow("docked: remove") << false << "problems" << "Remove from Toolbar";
        QTest::newRow("detached: dock") << true << "tests" << "Dock in Workspace";
        QTest::newRow("detached: minimize") << true << "coverage" << "Minimize";
        QTest::newRow("detached: remove") << true << "terminal" << "Remove from Toolbar";
    }

    void optionsMenu()
    {
        QFETCH(bool, detached);
        QFETCH(QString, surface);
        QFETCH(QString, row);
        WorkspaceFixture fixture;
        // The manager is shared, and holding it by shared_ptr keeps it alive for the whole test.
        // It is installed before the model and any window are made.
        const std::shared_ptr<CorvelDetachedPanelManager> manager = CorvelDetachedPanelManager::shared();
        CorvelDetachedPanelManager::install();
        const auto model = fixture.makeModel();
        setHelper(*model, true);
        const Surface shownSurface = surfaceNamed(surface);
        // The menu acts on panels while the dock shows surfaces, so the panel that belongs to the
        // surface is worked out once for all the checks below.
        const Panel panel(shownSurface);
        model->showResultsSurface(shownSurface);
        // Some of the rows end in the dock and its window being deleted. A QPointer turns null at
        // that point, which the branches below wait for.
        QPointer<CorvelNativeResultsDock> dock;
        QPointer<CorvelDetachedPanelWindow> window;
        // Declared out here and not in the branch, because it owns the window of the docked case
        // and that has to last until the end of the test.
        ShownDock docked;
        if (detached) {
            // The window is opened first and the panel then marked as detached in the model. The
            // dock under test is the one the manager put in that window, found as its child.
            window = manager->show(panel, *model);
            model->detachPanel(panel);
            QVERIFY(CorvelTest::waitForWindowExposed(window));
            dock = window->findChild<CorvelNativeResultsDock*>();
            QVERIFY(dock);
            QCOMPARE(dock->displayMode(), CorvelPanelDisplayMode::detached);
            QCOMPARE(dock->surface(), shownSurface);
            // Alone in its window: no title, no tabs, only the options.
            QVERIFY(!dock->titleLabel());
            QVERIFY(dock->headerTabs().isEmpty());
            QVERIFY(dock->optionsMenu()->isVisible());
        } else {
            docked = showDock(*model, shownSurface);
            dock = docked.dock;
        }
        QStringList rows;
        for (const CorvelMenuRow& menuRow : dock->optionsRows()) {
            // A separator has no title of its own to compare, so a dash stands for it and its
            // place in the order is checked as well.
            rows.append(menuRow.kind == CorvelMenuRow::Kind::separator ? QStringLiteral("—") : menuRow.title);
        }
        QCOMPARE(rows, (QStringList{detached ? "Dock in Workspace" : "Open in Window", "Minimize", "—",
                                    "Remove from Toolbar"}));
        // Taken before the action, since minimizing a detached window must leave the workspace's
        // own surface as it was.
        const std::optional<Surface> surfaceBefore = model->layout().resultsSurface;
        // Runs the row's action directly instead of opening the menu, so no popup has to be
        // driven.
        for (const CorvelMenuRow& menuRow : dock->optionsRows()) {
            if (menuRow.title == row) {
                menuRow.action();
            }
        }
        // Read right after the action and used by the branches below, which differ in whether the
        // panel is now hidden, detached or neither.
        const bool hidden = CorvelWorkspacePanelVisibilityStore::shared().contains(panel);
        const QSet<Panel> detachedPanels = model->layout().detachedPanels;
        if (row == QLatin1String("Open in Window")) {
            QVERIFY(manager->window(model->id(), panel));
            QVERIFY(detachedPanels.contains(panel));
            QCOMPARE(model->layout().resultsSurface, std::nullopt);
            auto* inWindow = manager->window(model->id(), panel)->findChild<CorvelNativeResultsDock*>();
            QVERIFY(inWindow);
            // Compared with the surface the panel stands for and not with the surface of the row,
            // because a window is opened for a panel.
            QCOMPARE(inWindow->surface(), panel.resultsSurface().value());
            // The window is still open here and the model ends with the test, so the manager is
            // told to drop what it holds under this model's id first. The branches in which the
            // window has closed already don't need it.
            manager->tearDown(model->id());
        } else if (row == QLatin1String("Minimize") && !detached) {
            // Minimizing a docked panel closes the dock but remembers the surface, so it can be
            // opened again where it was. Unlike removal, it leaves the panel in the toolbar.
            QCOMPARE(model->layout().resultsSurface, std::nullopt);
            QCOMPARE(model->layout().lastResultsSurface, shownSurface);
            QVERIFY(!hidden);
        } else if (row == QLatin1String("Minimize")) {
            // Window managers report this with some delay, so the test waits. The panel stays
            // detached throughout.
            QTRY_VERIFY(window->isMinimized() || (window->windowState() & Qt::WindowMinimized));
            QCOMPARE(model->layout().resultsSurface, surfaceBefore);
            QVERIFY(detachedPanels.contains(panel));
            manager->tearDown(model->id());
        } else if (row == QLatin1String("Dock in Workspace")) {
            // Waits for the window to be really deleted, and then checks that the workspace shows
            // the surface again and the manager no longer lists the window.
            QTRY_VERIFY(window.isNull());
            QVERIFY(!detachedPanels.contains(panel));
            QCOMPARE(model->layout().resultsSurface, std::optional<Surface>(shownSurface));
            QVERIFY(!manager->window(model->id(), panel));
        } else {
            // Removal is the only row that marks the panel as hidden. Docked or detached, it must
            // also leave the panel out of the detached set and the results dock closed.
            QVERIFY(hidden);
            QVERIFY(!detachedPanels.contains(panel));
            QCOMPARE(model->layout().resultsSurface, std::nullopt);
            if (detached) {
                QTRY_VERIFY(window.isNull());
                QVERIFY(!manager->window(model->id(), panel));
                // A terminal panel's session ends with its window.
                QVERIFY(fixture.terminals->stopped.contains(Surface::terminal));
            }
        }
        // Puts back the shared store, which the removal rows have changed, so that later tests see
        // every panel.
        CorvelWorkspacePanelVisibilityStore::shared().setHiddenPanels({});
    }
};

CORVEL_TEST_CLASS(TestResultsDock)

#include "tst_results_dock.moc"
