// The Tests, Coverage and Profiler surfaces over a workspace model: their
// states, header, rows and the model actions their controls call.
#include "CorvelTest.h"
#include "CorvelControllerTestAccess.h"

#include "CorvelProjectNeeds.h"
#include "TestingViewTestSupport.h"
#include "WorkspaceTestSupport.h"

#include "CorvelActionEmptyState.h"
#include "CorvelCoverageSurface.h"
#include "CorvelEditorEngineManager.h"
#include "CorvelLocalBar.h"
#include "CorvelProfilerSurface.h"
#include "CorvelRecoveryCard.h"
#include "CorvelTestsSurface.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTextBlock>

using namespace TestingViewTest;

namespace {

// The arguments each test run is expected to carry. Rerunning the failures puts --last-failed in
// front of them, and running a single test adds "--" and its id behind them.
const QStringList kRunArguments{QStringLiteral("-vv"), QStringLiteral("--tb=short"), QStringLiteral("--durations=0")};


}  // namespace

// Each test that shows a surface builds its own fixture and model first and the surface after
// them, so the surface, which works on the model by reference, is destroyed before it. Changes go
// in through the model, and the surface is compared directly afterwards, so it must follow them at
// once. Opening a file may take longer, and those checks wait with QTRY_COMPARE.
class TestTestingSurfaces : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Walks through the surface before there are results: first with nothing run, then after a run
    // that ended without a single result.
    void testsBeforeAnyRun()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        makeReady(*model);
        // A need would put the setup card in place of the empty page, so the rest of the test
        // depends on this being clear.
        QVERIFY(!model->needs().projectNeed({CorvelExecutionSubject::Tool::tests}));
        CorvelTestsSurface surface(*model, ink());
        surface.resize(700, 300);
        surface.show();
        QCOMPARE(surface.currentPage(), surface.emptyState());
        QCOMPARE(surface.emptyState()->message(), QStringLiteral("No test run yet."));
        QCOMPARE(surface.emptyState()->actions().size(), 1);
        QCOMPARE(surface.emptyState()->actions().first().title, QStringLiteral("Run project tests"));
        QCOMPARE(surface.emptyState()->footnote(), std::nullopt);
        QCOMPARE(surface.resultsTab()->badge(), QStringLiteral("0"));
        QCOMPARE(surface.totalLabel()->text(), QStringLiteral("0 tests"));
        // Counts of zero are hidden, while the total stays visible as "0 tests". The exit code is
        // hidden too until a run has set one.
        QVERIFY(surface.passedLabel()->isHidden());
        QVERIFY(surface.failedLabel()->isHidden());
        QVERIFY(surface.exitLabel()->isHidden());
        QVERIFY(!surface.rerunFailedButton()->isEnabled());
        QVERIFY(surface.runButton()->isEnabled());
        QCOMPARE(surface.runButton()->toolTip(), QStringLiteral("Run project tests"));

        // The action on the empty page and the button in the header must ask for the same run, so
        // both are used and the two records compared below.
        surface.emptyState()->trigger(0);
        QTest::mouseClick(surface.runButton(), Qt::LeftButton);
        QCOMPARE(fixture.tests->runs.size(), 2);
        for (const auto& [arguments, selection] : fixture.tests->runs) {
            QCOMPARE(arguments, kRunArguments);
            // An empty selection means that no single test is picked out, as befits a run of the
            // whole project.
            QVERIFY(selection.isEmpty());
        }

        // A run that left no results shows what pytest printed, and its exit code.
        updateTesting(*model, [](CorvelWorkspaceTestingState& testing) {
            testing.testOutput = QStringLiteral("ERROR collecting tests/test_app.py\nE   SyntaxError: invalid syntax");
            testing.testExitCode = 2;
        });
        // With no rows to show, the empty page carries the output as its message, so the reason
        // for the failure can be read without opening another tab.
        QCOMPARE(surface.emptyState()->message(), model->testing().state().testOutput);
        QVERIFY(!surface.exitLabel()->isHidden());
        QCOMPARE(surface.exitLabel()->text(), QStringLiteral("exit 2"));
    }

    // Follows one finished run through the counts, the rerun button, the context menu and the
    // clicks on rows, then replaces it with a run that has nothing but passes.
    void testsResultsRowsAndActions()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        makeReady(*model);
        CorvelTestsSurface surface(*model, ink());
        surface.resize(700, 300);
        surface.show();
        updateTesting(*model, [](CorvelWorkspaceTestingState& testing) {
            // The four results differ in what they leave out: two have no duration, and just the
            // last one has a line. Row numbers used below follow this order, from 0 for test_ok to
            // 3 for test_db.
            testing.testResults = {result("test_ok", "PASSED", 0.05), result("test_lucky", "XPASS"),
                                   result("test_later", "SKIPPED", 0.0),
                                   result("test_db", "ERROR", 1.5, 7, QStringLiteral("tests/test_db.py"))};
            testing.testExitCode = 1;
        });
        QCOMPARE(surface.currentPage(), surface.list());
        QCOMPARE(surface.list()->model()->rowCount(), 4);
        QCOMPARE(surface.resultsTab()->badge(), QStringLiteral("4"));
        QCOMPARE(surface.totalLabel()->text(), QStringLiteral("4 tests"));
        // XPASS joins PASSED, giving 2, and ERROR is the 1 failure. The skipped test appears in
        // the total alone, so 2 and 1 do not add up to 4.
        QCOMPARE(surface.passedLabel()->text(), QStringLiteral("2 passed"));
        QCOMPARE(surface.failedLabel()->text(), QStringLiteral("1 failed"));
        QCOMPARE(surface.exitLabel()->text(), QStringLiteral("exit 1"));
        // No result says FAILED here: an ERROR is enough to enable the rerun.
        QVERIFY(surface.rerunFailedButton()->isEnabled());
        QCOMPARE(surface.rerunFailedButton()->toolTip(), QStringLiteral("Run pytest --last-failed"));

        // The failed one again, by its id, after "--last-failed".
        QTest::mouseClick(surface.rerunFailedButton(), Qt::LeftButton);
        QCOMPARE(fixture.tests->runs.size(), 1);
        QCOMPARE(fixture.tests->runs.first().first, QStringList{QStringLiteral("--last-failed")} + kRunArguments);
        // The id travels in the selection and not in the arguments, and the two passes and the
        // skipped test are left out of it.
        QCOMPARE(fixture.tests->runs.first().second, QSet<QString>{QStringLiteral("tests/test_db.py::test_db")});

        // The context menu runs one test.
        QMenu* menu = surface.makeContextMenu(0);
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Run test_ok"));
        menu->actions().first()->trigger();
        // The "--" ends pytest's options, so an id that began with a hyphen would still be read as
        // a test.
        const QStringList single{QStringLiteral("--"), QStringLiteral("tests/test_app.py::test_ok")};
        // Here the id is part of the arguments, unlike in the rerun above.
        QCOMPARE(fixture.tests->runs.last().first, kRunArguments + single);
        // The test deletes the menu itself, after the action has been triggered, because the
        // action belongs to the menu.
        delete menu;

        // A click opens the row's file at its line, or at line 1.
        fixture.write(QStringLiteral("tests/test_db.py"), "import pytest\n\n\n\n\n\ndef test_db(): assert 0\n");
        fixture.write(QStringLiteral("tests/test_app.py"), "def test_ok(): pass\n");
        // Row 3 is the result with a line; row 1, clicked next, has none.
        clickRow(surface.list(), 3);
        QTRY_COMPARE(model->documents().selectedFileURL, fixture.url(QStringLiteral("tests/test_db.py")));
        clickRow(surface.list(), 1);
        QTRY_COMPARE(model->documents().selectedFileURL, fixture.url(QStringLiteral("tests/test_app.py")));

        // Only passes: nothing to rerun.
        updateTesting(*model, [](CorvelWorkspaceTestingState& testing) {
            testing.testResults = {result("test_ok", "PASSED")};
        });
        // The new results replace the old ones, and the word stays in the plural for a single
        // test.
        QCOMPARE(surface.totalLabel()->text(), QStringLiteral("1 tests"));
        QVERIFY(surface.failedLabel()->isHidden());
        QVERIFY(!surface.rerunFailedButton()->isEnabled());
    }

    // Follows the output through a run: the tab is chosen before the run starts, the live view
    // takes over while it lasts, and the chosen tab returns at the end.
    void testsRunningShowsTheGrowingOutput()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        makeReady(*model);
        CorvelTestsSurface surface(*model, ink());
        surface.show();
        QTest::mouseClick(surface.outputTab(), Qt::LeftButton);
        QVERIFY(surface.showOutput());
        QCOMPARE(surface.currentPage(), surface.outputView());
        // An empty output shows a placeholder, so the page does not look broken or unfinished.
        QCOMPARE(surface.outputView()->toPlainText(), QStringLiteral("No output."));

        updateTesting(*model, [](CorvelWorkspaceTestingState& testing) {
            testing.testsRunning = true;
            testing.testOutput = QStringLiteral("collected 3 items\n");
        });
        // The run wins over the Raw output tab, and its buttons wait.
        QCOMPARE(surface.runningLabel()->text(), QStringLiteral("Running tests…"));
        // The live output has a view of its own, apart from the one behind the Raw output tab.
        QVERIFY(surface.liveOutputView()->isVisible());
        QVERIFY(!surface.runButton()->isEnabled());
        QTextDocument* document = surface.liveOutputView()->document();
        // Kept to compare after the next update. A QTextBlock is compared by its identity in the
        // document and not by its text, which lets the check tell appending from setting the same
        // text anew.
        const QTextBlock first = document->firstBlock();
        updateTesting(*model, [](CorvelWorkspaceTestingState& testing) {
            testing.testOutput += QStringLiteral("tests/test_app.py::test_ok PASSED\n");
        });
        QCOMPARE(surface.liveOutputView()->toPlainText(),
                 QStringLiteral("collected 3 items\ntests/test_app.py::test_ok PASSED\n"));
        // Appended: the first block is the one laid out before.
        QCOMPARE(document->firstBlock(), first);
        // A shorter text replaces the whole.
        updateTesting(*model, [](CorvelWorkspaceTestingState& testing) { testing.testOutput = QStringLiteral("Stopping tests…"); });
        // The new text does not continue the old one, so appending would leave the earlier lines
        // standing in front of it.
        QCOMPARE(surface.liveOutputView()->toPlainText(), QStringLiteral("Stopping tests…"));

        updateTesting(*model, [](CorvelWorkspaceTestingState& testing) {
            testing.testsRunning = false;
            testing.testOutput = QStringLiteral("Test run stopped.");
        });
        // The tab stayed where the user left it.
        QCOMPARE(surface.currentPage(), surface.outputView());
        QCOMPARE(surface.outputView()->toPlainText(), QStringLiteral("Test run stopped."));
    }

    // Checks that a missing requirement blocks new runs but does not take away results that are
    // already there.
    void testsNeedSetUp()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        // The project runs with its .venv, which does not exist yet.
        model->projectStore().project.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
        // This supplies the helper and the tools but leaves the interpreter mode alone, so the
        // need for the environment remains.
        makeReady(*model);
        const auto need =
            model->needs().projectNeed({CorvelExecutionSubject::Tool::tests}, model->testing().state().testOutput);
        // The need is read through its pointer-like access below, so the test has to stop here if
        // there is none.
        QVERIFY(need);
        CorvelTestsSurface surface(*model, ink());
        surface.show();
        // The card is placed inside a page together with its title, so the current page is the
        // card's parent and not the card.
        QCOMPARE(surface.currentPage(), surface.setupCard()->parentWidget());
        QCOMPARE(surface.setupTitle()->text(), QStringLiteral("Tests need project setup"));
        // The card must show the very need the model reports, which is why the test asks the model
        // with the same tool and the same output.
        QCOMPARE(surface.setupCard()->requirement(), need);
        QVERIFY(!surface.runButton()->isEnabled());
        QVERIFY(!surface.rerunFailedButton()->isEnabled());
        // The tooltip of the disabled button gives the reason it cannot be used.
        QCOMPARE(surface.runButton()->toolTip(), need->message());

        // Results stay usable while the need blocks new runs.
        updateTesting(*model, [](CorvelWorkspaceTestingState& testing) {
            testing.testResults = {result("test_db", "FAILED", 0.1, 3)};
        });
        QCOMPARE(surface.currentPage(), surface.list());
        // There is a failed test now, which would enable this button in a project that is ready.
        // The need comes first.
        QVERIFY(!surface.rerunFailedButton()->isEnabled());
        QVERIFY(!surface.runButton()->isEnabled());
    }

    // Tests the row model without a surface. Results that continue the earlier list are added as
    // new rows, because a reset makes a view drop its selection and its place; any other change of
    // the list resets the model.
    void testsRowsGrowAtTheEnd()
    {
        CorvelTestResultRows rows;
        QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
        rows.setResults({result("a", "PASSED")});
        rows.setResults({result("a", "PASSED"), result("b", "FAILED")});
        // Going from the empty list to one row is an insertion as well, so there are two by now.
        QCOMPARE(inserted.size(), 2);
        // Argument 1 of rowsInserted is the first new row. It is 1 here, so the row already
        // present was not announced again.
        QCOMPARE(inserted.last().at(1).toInt(), 1);
        QCOMPARE(reset.size(), 0);
        rows.setResults({result("a", "PASSED"), result("b", "FAILED")});
        // Setting an equal list sends neither signal, so the sum stays at the 2 from before.
        QCOMPARE(inserted.size() + reset.size(), 2);
        rows.setResults({result("b", "FAILED")});
        // The list no longer starts with the same result, so it cannot be reached by adding rows.
        QCOMPARE(reset.size(), 1);
        QCOMPARE(rows.rowCount(), 1);
    }

    // Takes the coverage surface from the empty page to a report, then through the editor
    // checkbox, the clicks on rows and a new run.
    void coverageStatesAndToggle()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("app.py"), "def f(x):\n    if x:\n        return 1\n    return 2\n");
        const auto model = fixture.makeModel();
        makeReady(*model);
        CorvelEditorEngineManager engines;
        // The embedded interpreter needs no environment in the project, so with the tools marked
        // as present no need is left.
        model->projectStore().project.interpreterMode = CorvelInterpreterMode::embedded;
        const auto need = model->needs().projectNeed({CorvelExecutionSubject::Tool::coverage});
        // On failure this prints what the project lacks. The condition inside is required because
        // without a need there is no message to read.
        QVERIFY2(!need, qPrintable(need ? need->message() : QString()));
        CorvelCoverageSurface surface(*model, engines, ink());
        surface.resize(760, 300);
        surface.show();
        QCOMPARE(surface.currentPage(), surface.emptyState());
        QCOMPARE(surface.emptyState()->message(), QStringLiteral("No coverage report yet."));
        QCOMPARE(surface.emptyState()->actions().first().title, QStringLiteral("Run coverage"));
        QCOMPARE(surface.summaryLabel()->text(), QStringLiteral("Coverage"));
        QCOMPARE(surface.resultsTab()->badge(), QStringLiteral("0"));
        // Without a report there is nothing to mark in the editor, so the checkbox cannot be used
        // yet.
        QVERIFY(!surface.editorToggle()->isEnabled());
        QCOMPARE(surface.editorCaption()->text(), QStringLiteral("Green: covered · Red: missed"));
        QCOMPARE(surface.runButton()->toolTip(), QStringLiteral("Collect project coverage"));

        // Without test files the current file is measured.
        QCOMPARE(model->tree().projectTestFileCount, 0);
        surface.emptyState()->trigger(0);
        // Test files now exist, so the next run measures the project.
        model->updateTree([](CorvelWorkspaceTreeState& tree) { tree.projectTestFileCount = 2; });
        QTest::mouseClick(surface.runButton(), Qt::LeftButton);
        // The recorded value is true for a project run and false for the current file, in the
        // order of the two requests. Both controls must look at the number of test files when
        // used, not when the surface is built.
        QCOMPARE(fixture.tests->coverageRuns, (QList<bool>{false, true}));

        updateTesting(*model, [](CorvelWorkspaceTestingState& testing) {
            testing.coverageEntries = {{QStringLiteral("app.py"), 4, 1, 75, QStringLiteral("2->4, 4")},
                                       {QStringLiteral("TOTAL"), 4, 1, 75, QString()}};
            testing.coverageIsCurrentFile = true;
        });
        QCOMPARE(surface.currentPage(), surface.list());
        // The badge counts the rows of the list, and TOTAL is one of them.
        QCOMPARE(surface.resultsTab()->badge(), QStringLiteral("2"));
        QCOMPARE(surface.summaryLabel()->text(), QStringLiteral("Current file coverage · 75%"));
        QVERIFY(surface.editorToggle()->isEnabled());
        // A QCheckBox reacts to clicks on its indicator and label, not on empty space beside them.
        // The point lies near the left edge, where the indicator is drawn, at half the height.
        QTest::mouseClick(surface.editorToggle(), Qt::LeftButton, {}, QPoint(6, surface.editorToggle()->height() / 2));
        // The click has to reach the model, since the setting is shared with the editor and not
        // private to this checkbox.
        QVERIFY(model->testing().state().showCoverageInEditor);

        // A row opens its file at the first missed line; TOTAL opens nothing.
        clickRow(surface.list(), 1);
        // TOTAL is clicked first on purpose: no file has been selected yet, so a selection at this
        // point could come from that click alone.
        QVERIFY(!model->documents().selectedFileURL);
        clickRow(surface.list(), 0);
        QTRY_COMPARE(model->documents().selectedFileURL, fixture.url(QStringLiteral("app.py")));

        // The web engine: the checkbox stays checked but cannot change.
        engines.setSelectedEngine(CorvelEditorEngine::ace);
        // The choice is kept while the engine cannot show it, so returning to the native engine
        // does not require checking the box again.
        QVERIFY(surface.editorToggle()->isChecked());
        QVERIFY(!surface.editorToggle()->isEnabled());
        QCOMPARE(surface.editorCaption()->text(), QStringLiteral("Editor highlighting needs the Native editor engine"));
        QCOMPARE(surface.editorToggle()->toolTip(),
                 QStringLiteral("Switch the editor engine to Native in Settings to mark coverage in the editor"));

        // A run wins over the Raw output tab.
        surface.setShowOutput(true);
        // Sets the starting point for the next step: the output page is in front when the run
        // begins.
        QCOMPARE(surface.currentPage(), surface.outputView());
        updateTesting(*model, [](CorvelWorkspaceTestingState& testing) { testing.coverageRunning = true; });
        QCOMPARE(surface.runningLabel()->text(), QStringLiteral("Collecting coverage…"));
        QVERIFY(surface.runningLabel()->isVisible());
        QVERIFY(!surface.runButton()->isEnabled());
    }

    // The same missing environment as in the test of the Tests surface, asked for the coverage
    // tool and with the coverage output.
    void coverageNeedsSetUp()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        model->projectStore().project.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
        makeReady(*model);
        const auto need =
            model->needs().projectNeed({CorvelExecutionSubject::Tool::coverage}, model->testing().state().coverageOutput);
        QVERIFY(need);
        // Declared before the surface, which is given a reference to it, so that it is destroyed
        // after the surface.
        CorvelEditorEngineManager engines;
        CorvelCoverageSurface surface(*model, engines, ink());
        surface.show();
        QCOMPARE(surface.setupTitle()->text(), QStringLiteral("Coverage needs project setup"));
        QCOMPARE(surface.currentPage(), surface.setupCard()->parentWidget());
        QVERIFY(!surface.runButton()->isEnabled());
        // As on the Tests surface, the disabled button explains itself with the need's message.
        QCOMPARE(surface.runButton()->toolTip(), need->message());
    }

    // Runs through the profiler surface in one sitting, so each step starts from the filter,
    // search, sort and tab left by the one before. The row numbers in the clicks depend on that
    // state.
    void profilerTableFilterSearchSort()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("app/fib.py"), "def fib(n):\n    return n if n < 2 else fib(n - 1) + fib(n - 2)\n");
        const auto model = fixture.makeModel();
        const QString root = fixture.projectPath();
        CorvelProfilerSurface surface(*model, ink());
        surface.resize(760, 320);
        surface.show();
        QCOMPARE(surface.currentPage(), surface.emptyState());
        QCOMPARE(surface.emptyState()->message(), QStringLiteral("No profiling session yet."));
        QCOMPARE(surface.emptyState()->actions().first().title, QStringLiteral("Profile active configuration"));
        // The profiler's empty page has a footnote, where the one for tests has none.
        QCOMPARE(surface.emptyState()->footnote(),
                 QStringLiteral("Profiler uses Python cProfile and does not modify your project."));
        QCOMPARE(surface.summaryLabel()->text(), QStringLiteral("Python cProfile"));
        QCOMPARE(surface.resultsTab()->badge(), QStringLiteral("0"));
        surface.emptyState()->trigger(0);
        QTest::mouseClick(surface.runButton(), Qt::LeftButton);
        // The action on the page and the button in the header each asked for one run.
        QCOMPARE(fixture.tests->profilerRuns, 2);
        surface.setShowOutput(true);
        QCOMPARE(surface.outputView()->toPlainText(),
                 QStringLiteral("No profiling session yet. Choose Run to profile the active run configuration."));
        // Returns to the results tab, since the table is not shown while the raw output is chosen.
        QTest::mouseClick(surface.resultsTab(), Qt::LeftButton);

        updateTesting(*model, [&](CorvelWorkspaceTestingState& testing) {
            // Each entry gives file, line, function, calls, primitive calls, self time and
            // cumulative time. The calls add up to the total set below: 12 + 1 + 40 + 1 = 54.
            testing.profilerEntries = {
                {root + QStringLiteral("/app/fib.py"), 1, QStringLiteral("fib"), 12, 3, 0.002, 0.004},
                {QStringLiteral("/usr/lib/python3.11/json/encoder.py"), 182, QStringLiteral("encode"), 1, 1, 0.001, 0.01},
                {root + QStringLiteral("/.venv/lib/python3.11/site-packages/six.py"), 5, QStringLiteral("vendored"), 40,
                 40, 0.003, 0.003},
                {root + QStringLiteral("/app/fib.py"), 0, QStringLiteral("<module>"), 1, 1, 0.0001, 1.5},
            };
            testing.profilerDuration = 1.5;
            testing.profilerTotalCalls = 54;
        });
        QCOMPARE(surface.currentPage(), surface.tablePage());
        QCOMPARE(surface.summaryLabel()->text(), QStringLiteral("1.500s · 54 calls"));
        // Project files only: the standard library and the .venv are hidden.
        QVERIFY(surface.projectFilesBox()->isChecked());
        // The badge counts the rows left by the filter, 2 of the 4 entries, while the summary
        // keeps the calls of the whole session.
        QCOMPARE(surface.resultsTab()->badge(), QStringLiteral("2"));
        // The default order is by cumulative time, so the module with 1.5 comes before fib with
        // 0.004, although it was listed last.
        QCOMPARE(surface.rows()->entries().first().function, QStringLiteral("<module>"));
        // Row 1 is fib, a project file that can be opened, so the tooltip says how.
        QCOMPARE(surface.rows()->data(surface.rows()->index(1), Qt::ToolTipRole).toString(),
                 QStringLiteral("Double-click to open this call site"));
        QTest::mouseClick(surface.projectFilesBox(), Qt::LeftButton, {}, QPoint(6, surface.projectFilesBox()->height() / 2));
        QCOMPARE(surface.resultsTab()->badge(), QStringLiteral("4"));
        // With the filter off, encode with 0.01 moves in between the module and fib. It lies
        // outside the project and cannot be opened, so its tooltip gives the path.
        QCOMPARE(surface.rows()->data(surface.rows()->index(1), Qt::ToolTipRole).toString(),
                 QStringLiteral("/usr/lib/python3.11/json/encoder.py"));

        // The leading space and the capitals must not matter. The match comes from the folder json
        // in the path, as the function's name does not contain the word.
        QTest::keyClicks(surface.searchField(), QStringLiteral(" JSON"));
        QCOMPARE(surface.rows()->rowCount(), 1);
        QCOMPARE(surface.rows()->entries().first().function, QStringLiteral("encode"));
        surface.searchField()->clear();
        QTest::keyClicks(surface.searchField(), QStringLiteral("nothing"));
        // A search that matches nothing keeps the table, without rows.
        QCOMPARE(surface.currentPage(), surface.tablePage());
        QCOMPARE(surface.rows()->rowCount(), 0);
        // Clears the search again, because the steps below need all four rows.
        surface.searchField()->clear();

        // The third choice of the picker is the order by calls, which puts vendored with its 40
        // first.
        surface.sortPicker()->setCurrentIndex(2);
        QCOMPARE(surface.sort(), CorvelProfilerSurface::Sort::calls);
        QCOMPARE(surface.rows()->entries().first().function, QStringLiteral("vendored"));
        QCOMPARE(surface.sortPicker()->currentText(), QStringLiteral("Calls"));

        // A double click opens a project row (line 0 at 1); others do nothing.
        surface.setSort(CorvelProfilerSurface::Sort::cumulative);
        // The filter is still off, so the order by cumulative time has encode at row 1.
        clickRow(surface.list(), 1, true);  // the standard library's encode
        QVERIFY(!model->documents().selectedFileURL);
        clickRow(surface.list(), 0, true);
        QTRY_COMPARE(model->documents().selectedFileURL, fixture.url(QStringLiteral("app/fib.py")));

        // A run in progress wins over every tab.
        surface.setShowOutput(true);
        // A session exists by now, so the empty output gets this text and no longer the invitation
        // to run.
        QCOMPARE(surface.outputView()->toPlainText(), QStringLiteral("The profiled program produced no output."));
        updateTesting(*model, [](CorvelWorkspaceTestingState& testing) { testing.profilerRunning = true; });
        QCOMPARE(surface.runningLabel()->text(), QStringLiteral("Profiling the active run configuration…"));
        QVERIFY(surface.runningLabel()->isVisible());
        QVERIFY(!surface.runButton()->isEnabled());
        // The view state survives the run.
        updateTesting(*model, [](CorvelWorkspaceTestingState& testing) {
            // Ends the run with output but without entries, as when the profiled program fails
            // early.
            testing.profilerRunning = false;
            testing.profilerEntries.clear();
            testing.profilerOutput = QStringLiteral("Traceback: boom");
        });
        QVERIFY(surface.showOutput());
        // The checkbox was switched off long before the run, and neither the run nor its empty
        // result turns it on again.
        QVERIFY(!surface.projectFilesOnly());
        surface.setShowOutput(false);
        // Without entries the page shows what the program printed, in place of the text that no
        // session exists.
        QCOMPARE(surface.emptyState()->message(), QStringLiteral("Traceback: boom"));
    }
};

CORVEL_TEST_CLASS(TestTestingSurfaces)
#include "tst_testing_surfaces.moc"
