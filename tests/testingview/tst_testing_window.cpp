// The three surfaces where a user meets them: in the results dock of a
// project window, registered as the application registers them, beside
// the native editor. The end-to-end suite takes the docs' pictures of the
// set-up, the results, the profiler and the coverage in the editor of the
// real window.
#include "CorvelTest.h"
#include "CorvelControllerTestAccess.h"

#include "TestingViewTestSupport.h"
#include "WorkspaceTestSupport.h"

#include "CorvelCoverageSurface.h"
#include "CorvelNativeCodeTextView.h"
#include "CorvelNativeResultsDock.h"
#include "CorvelNativeTextEditor.h"
#include "CorvelProfilerSurface.h"
#include "CorvelRecoveryCard.h"
#include "CorvelTestingViews.h"
#include "CorvelTestsSurface.h"
#include "CorvelTesterTicketsTip.h"
#include "CorvelUserDefaults.h"
#include "CorvelWorkspaceWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QPlainTextEdit>

using namespace TestingViewTest;

namespace {

constexpr int kWait = 10000;

struct ProjectWindow {
    ProjectWindow()
    {
        fixture.write(QStringLiteral("tests/test_app.py"),
                      "import pytest\n\ndef test_login():\n    assert 1 + 1 == 3\n\ndef test_ok():\n    assert True\n");
        fixture.write(QStringLiteral("app/core.py"), "def parse(value):\n    if value:\n        return int(value)\n"
                                                     "    return None\n\n\ndef unused():\n    return 0\n");
        fixture.write(QStringLiteral("main.py"), "from app.core import parse\n\n\ndef fib(n):\n"
                                                 "    return n if n < 2 else fib(n - 1) + fib(n - 2)\n\n\n"
                                                 "print(fib(parse('20')))\n");
        // The first-start tip would cover the dock in the pictures.
        CorvelUserDefaults::standard().setValue(CorvelTesterTicketsTip::dismissedKey, true);
        // The tests expect main.py in the editor without having opened it, so the files have to be
        // on disk before the window opens the project.
        window = std::make_unique<CorvelWorkspaceWindow>(fixture.projectURL());
        window->setExternalChangeCheckInterval(3600 * 1000);
        window->resize(1200, 760);
        window->show();
    }
    CorvelNativeWorkspaceModel& model() { return window->model(); }
    // Shows a surface and waits until a widget of its type exists in the window and is visible. On
    // a timeout the result is null, even if a hidden widget was found, so callers check it before
    // use.
    template <typename Surface>
    Surface* surface(CorvelResultsSurface which)
    {
        model().showResultsSurface(which);
        Surface* found = nullptr;
        const bool shown = CorvelTest::waitFor([&] { return (found = window->findChild<Surface*>()) && found->isVisible(); },
                                           kWait);
        return shown ? found : nullptr;
    }
    // The editor shows `relative` with the caret on `line`.
    bool editorShows(const QString& relative, int line)
    {
        const QString text = QString::fromUtf8(fixture.read(relative));
        return CorvelTest::waitFor(
            [&] {
                QPlainTextEdit* view = window->editor()->textView();
                return view && view->toPlainText() == text && view->textCursor().blockNumber() + 1 == line;
            },
            kWait);
    }

    // Declared before the window so that it is destroyed after it: the fixture has to outlast the
    // window that has its project open.
    WorkspaceFixture fixture;
    std::unique_ptr<CorvelWorkspaceWindow> window;
};


}  // namespace

// The tests start no pytest, coverage or profiler run. Results are written straight into the
// testing state, and the checks are on what the surface then shows and where a click takes the
// editor.
class TestTestingWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the tests. The views have to be installed before a window is asked for a
    // surface, as surface() looks them up by type inside the window.
    void initTestCase()
    {
        CorvelThemeManager::applyDarkAppearance();
        CorvelTestingViews::install();
    }

    void testsInTheDockOpenAFailureAtItsLine()
    {
        ProjectWindow project;
        QVERIFY(CorvelTest::waitForWindowExposed(project.window.get()));
        makeReady(project.model());
        updateTesting(project.model(), [](CorvelWorkspaceTestingState& testing) {
            // Row order is relied on below: FAILED is row 0, PASSED row 1, SKIPPED row 2 and the
            // Cart test row 5. The 4 given for test_login is the line its click has to reach.
            testing.testResults = {result("test_login", "FAILED", 0.01, 4), result("test_ok", "PASSED", 0.002),
                                   result("test_skip", "SKIPPED", 0.0), result("test_fixture", "ERROR", 0.003, 1),
                                   result("test_known_bug", "XFAIL", 0.02),
                                   result("Cart › test_total", "PASSED", 1234.5, {}, QStringLiteral("tests/test_cart.py"))};
            testing.testExitCode = 1;
            testing.testOutput = QStringLiteral("tests/test_app.py::test_login FAILED\n");
        });
        auto* surface = project.surface<CorvelTestsSurface>(CorvelResultsSurface::tests);
        QVERIFY(surface);
        QCOMPARE(surface->currentPage(), surface->list());
        // Row 5 is the last of six, so a valid rectangle for it means the list is laid out; the
        // colour checks and the click need the rows' real positions.
        QTRY_VERIFY(surface->list()->visualRect(surface->list()->model()->index(5, 0)).isValid());
        QVERIFY(project.editorShows(QStringLiteral("main.py"), 1));
        const QImage picture = grab(project.window.get());
        // The FAILED row's status in red, the PASSED row's in green.
        const auto rowArea = [&](int row) {
            // visualRect() is in viewport coordinates while the picture is of the whole window, so
            // the corner is mapped and the size kept.
            const QRect rect = surface->list()->visualRect(surface->list()->model()->index(row, 0));
            return QRect(surface->list()->viewport()->mapTo(project.window.get(), rect.topLeft()), rect.size());
        };
        QVERIFY(shows(picture, rowArea(0), CorvelResultsColours::failed()));
        QVERIFY(!shows(picture, rowArea(0), CorvelResultsColours::passed()));
        QVERIFY(shows(picture, rowArea(1), CorvelResultsColours::passed()));
        QVERIFY(shows(picture, rowArea(2), ink().palette.gold));

        clickRow(surface->list(), 0);
        QVERIFY(project.editorShows(QStringLiteral("tests/test_app.py"), 4));
    }

    // No results are written: a project whose interpreter mode points at a missing environment is
    // enough to bring up the card and disable Run, and the editor stays on main.py.
    void testsSetUpCard()
    {
        ProjectWindow project;
        QVERIFY(CorvelTest::waitForWindowExposed(project.window.get()));
        // The project runs with its .venv, which does not exist yet.
        project.model().projectStore().project.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
        makeReady(project.model());
        auto* surface = project.surface<CorvelTestsSurface>(CorvelResultsSurface::tests);
        QVERIFY(surface);
        QCOMPARE(surface->setupTitle()->text(), QStringLiteral("Tests need project setup"));
        QTRY_VERIFY(surface->setupCard()->isVisible());
        QVERIFY(!surface->runButton()->isEnabled());
        QVERIFY(project.editorShows(QStringLiteral("main.py"), 1));
    }

    void coverageBesideTheEditorsMarks()
    {
        ProjectWindow project;
        QVERIFY(CorvelTest::waitForWindowExposed(project.window.get()));
        makeReady(project.model());
        CorvelNativeWorkspaceModel& model = project.model();
        model.openFile(project.fixture.url(QStringLiteral("app/core.py")), 1);
        QVERIFY(project.editorShows(QStringLiteral("app/core.py"), 1));
        updateTesting(model, [](CorvelWorkspaceTestingState& testing) {
            // The figures agree with each other: a count of 6 with 2 missed leaves 4 of 6, or 67
            // percent, and the total of 10 with 2 missed gives the 80% the summary must show.
            testing.coverageEntries = {{QStringLiteral("app/core.py"), 6, 2, 67, QStringLiteral("4, 7-8")},
                                       {QStringLiteral("main.py"), 4, 0, 100, QString()},
                                       {QStringLiteral("TOTAL"), 10, 2, 80, QString()}};
            // Keyed by the path within the project, yet looked up further down by file URL. The
            // second set is the one that comes back as uncovered.
            testing.coverageLineData.insert(QStringLiteral("app/core.py"),
                                            CorvelCoverageLineData{{1, 3}, {4, 7, 8}, {2}});
        });
        CorvelTestingControllerTestAccess::setCoverageEditorRevision(model.testing(), model.editor().editorRevision);
        auto* surface = project.surface<CorvelCoverageSurface>(CorvelResultsSurface::coverage);
        QVERIFY(surface);
        QCOMPARE(surface->summaryLabel()->text(), QStringLiteral("Project coverage · 80%"));
        QVERIFY(surface->editorToggle()->isEnabled());
        QVERIFY(!surface->editorToggle()->isChecked());
        const QRect editor(project.window->editor()->mapTo(project.window.get(), QPoint(0, 0)),
                           project.window->editor()->size());
        // Taken before the toggle and cut to the editor, because the toggle in the dock changes
        // its own look too and would make whole-window pictures differ.
        const QImage unmarked = project.window->grab().toImage().copy(editor);
        surface->editorToggle()->click();
        QVERIFY(model.testing().state().showCoverageInEditor);
        QCOMPARE(model.testing().coverageLineData(project.fixture.url(QStringLiteral("app/core.py"))).uncovered,
                 (QSet<qint64>{4, 7, 8}));
        // The editor (above the dock) now draws the marks.
        QTRY_VERIFY(project.window->grab().toImage().copy(editor) != unmarked);
        // Its picture in docs/ is the end-to-end suite's, of the real window.

        // A row opens its file at the first missed line.
        clickRow(surface->list(), 0);
        QVERIFY(project.editorShows(QStringLiteral("app/core.py"), 4));
    }

    void profilerTableOpensACallSite()
    {
        ProjectWindow project;
        QVERIFY(CorvelTest::waitForWindowExposed(project.window.get()));
        makeReady(project.model());
        const QString root = project.fixture.projectPath();
        updateTesting(project.model(), [&](CorvelWorkspaceTestingState& testing) {
            // Five entries go in and three rows come out: the system library lies outside the
            // project, and six.py lies under its root but inside .venv. fib(20) makes 21891 calls,
            // and with the other 1 + 2 + 1 + 3 the total is 21898, which the summary shows in full
            // although two entries have no row.
            testing.profilerEntries = {
                {root + QStringLiteral("/main.py"), 1, QStringLiteral("<module>"), 1, 1, 0.0002, 0.0151},
                {root + QStringLiteral("/main.py"), 4, QStringLiteral("fib"), 21891, 1, 0.0142, 0.0142},
                {QStringLiteral("/usr/lib/python3.11/json/encoder.py"), 182, QStringLiteral("encode"), 2, 2, 0.0003,
                 0.0009},
                {root + QStringLiteral("/app/core.py"), 1, QStringLiteral("parse"), 1, 1, 0.00001, 0.00002},
                {root + QStringLiteral("/.venv/lib/python3.11/site-packages/six.py"), 5, QStringLiteral("vendored"), 3, 3,
                 0.0001, 0.0001},
            };
            testing.profilerDuration = 0.0151;
            testing.profilerTotalCalls = 21898;
        });
        // Another file is open, as after reading the profile's code.
        project.model().openFile(project.fixture.url(QStringLiteral("app/core.py")), 1);
        QVERIFY(project.editorShows(QStringLiteral("app/core.py"), 1));
        auto* surface = project.surface<CorvelProfilerSurface>(CorvelResultsSurface::profiler);
        QVERIFY(surface);
        QCOMPARE(surface->summaryLabel()->text(), QStringLiteral("15.1ms · 21898 calls"));
        QCOMPARE(surface->rows()->rowCount(), 3);
        QCOMPARE(surface->rows()->entries().at(1).function, QStringLiteral("fib"));
        QTRY_VERIFY(surface->list()->visualRect(surface->list()->model()->index(2, 0)).isValid());
        clickRow(surface->list(), 1, true);
        QVERIFY(project.editorShows(QStringLiteral("main.py"), 4));
    }
};

CORVEL_TEST_CLASS(TestTestingWindow)
#include "tst_testing_window.moc"
